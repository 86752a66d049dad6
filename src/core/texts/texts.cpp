// The user-facing texts in six languages and the choice of language from the locale.
#include "core/texts/texts.h"

#include <optional>

#include "core/base/utf8.h"

namespace brisquel {
namespace {

// Chooses the interface language from the locale variables and supplies the main interface texts
// in it. pick_language takes the first usable locale tag, compares its first two letters with the
// known languages and falls back to English; for_language then maps the result to a constant
// record. fill_template is the separate last step that puts values into a text's placeholders. The
// environment is read on each call and nothing is cached, so the functions share no mutable state.
constexpr UiStrings kEnglish{
    .tray_open = "Open brisquel",
    .tray_keep_running = "Keep running when the window is closed",
    .tray_quit = "Quit",
    .tray_unread = "brisquel: {n} unread",
    .tray_update = "Update to {version}",
    .update_available =
        "Version {version} is available. You can download it from the menu of the tray icon.",
    .home = "Home",
    .back = "Back",
    .forward = "Forward",
    .reload = "Reload",
    .minimize = "Minimize",
    .maximize = "Maximize",
    .restore = "Restore",
    .close = "Close",
    .update = "Update to {version}",
    .updating = "Downloading the update \u2026",
    .update_failed = "Update failed",
};

// "Verkleinern" is the counterpart of "Maximieren", returning the window to its smaller size, and
// is distinct from "Minimieren".
constexpr UiStrings kGerman{
    .tray_open = "brisquel öffnen",
    .tray_keep_running = "Nach dem Schließen weiterlaufen",
    .tray_quit = "Beenden",
    .tray_unread = "brisquel: {n} ungelesen",
    .tray_update = "Update auf {version}",
    .update_available =
        "Version {version} ist da. Du kannst sie über das Menü des Symbols im Infobereich "
        "herunterladen.",
    .home = "Startseite",
    .back = "Zurück",
    .forward = "Vorwärts",
    .reload = "Neu laden",
    .minimize = "Minimieren",
    .maximize = "Maximieren",
    .restore = "Verkleinern",
    .close = "Schließen",
    .update = "Update auf {version}",
    .updating = "Update wird geladen \u2026",
    .update_failed = "Update fehlgeschlagen",
};

constexpr UiStrings kFrench{
    .tray_open = "Ouvrir brisquel",
    .tray_keep_running = "Continuer après la fermeture de la fenêtre",
    .tray_quit = "Quitter",
    .tray_unread = "brisquel : {n} non lus",
    .tray_update = "Mettre à jour vers {version}",
    .update_available =
        "La version {version} est disponible. Tu peux la télécharger depuis le menu de "
        "l\u2019icône dans la zone de notification.",
    .home = "Accueil",
    .back = "Retour",
    .forward = "Suivant",
    .reload = "Actualiser",
    .minimize = "Réduire",
    .maximize = "Agrandir",
    .restore = "Restaurer",
    .close = "Fermer",
    .update = "Mettre à jour vers {version}",
    .updating = "Téléchargement de la mise à jour \u2026",
    .update_failed = "Échec de la mise à jour",
};

constexpr UiStrings kSpanish{
    .tray_open = "Abrir brisquel",
    .tray_keep_running = "Seguir en marcha al cerrar la ventana",
    .tray_quit = "Salir",
    .tray_unread = "brisquel: {n} sin leer",
    .tray_update = "Actualizar a {version}",
    .update_available =
        "La versión {version} está disponible. Puedes descargarla desde el menú del icono en el "
        "área de notificación.",
    .home = "Inicio",
    .back = "Atrás",
    .forward = "Adelante",
    .reload = "Recargar",
    .minimize = "Minimizar",
    .maximize = "Maximizar",
    .restore = "Restaurar",
    .close = "Cerrar",
    .update = "Actualizar a {version}",
    .updating = "Descargando la actualización \u2026",
    .update_failed = "Error al actualizar",
};

constexpr UiStrings kItalian{
    .tray_open = "Apri brisquel",
    .tray_keep_running = "Resta attivo dopo la chiusura della finestra",
    .tray_quit = "Esci",
    .tray_unread = "brisquel: {n} da leggere",
    .tray_update = "Aggiorna a {version}",
    .update_available =
        "La versione {version} è disponibile. Puoi scaricarla dal menu dell\u2019icona "
        "nell\u2019area di notifica.",
    .home = "Home",
    .back = "Indietro",
    .forward = "Avanti",
    .reload = "Ricarica",
    .minimize = "Riduci a icona",
    .maximize = "Ingrandisci",
    .restore = "Ripristina",
    .close = "Chiudi",
    .update = "Aggiorna a {version}",
    .updating = "Download dell\u2019aggiornamento \u2026",
    .update_failed = "Aggiornamento non riuscito",
};

// The version is followed by "sürümüne" or "sürümü", which carry the grammatical endings, so any
// version number can be inserted without adjusting a suffix.
constexpr UiStrings kTurkish{
    .tray_open = "brisquel\u2019yu aç",
    .tray_keep_running = "Pencere kapatılınca çalışmaya devam et",
    .tray_quit = "Çık",
    .tray_unread = "brisquel: {n} okunmamış",
    .tray_update = "{version} sürümüne güncelle",
    .update_available =
        "{version} sürümü hazır. Bildirim alanındaki simgenin menüsünden indirebilirsin.",
    .home = "Ana sayfa",
    .back = "Geri",
    .forward = "İleri",
    .reload = "Yeniden yükle",
    .minimize = "Simge durumuna küçült",
    .maximize = "Ekranı kapla",
    .restore = "Önceki boyutuna getir",
    .close = "Kapat",
    .update = "{version} sürümüne güncelle",
    .updating = "Güncelleme indiriliyor \u2026",
    .update_failed = "Güncelleme başarısız",
};
// A locale variable that takes part in the choice: set, UTF-8 and non-empty.
std::optional<std::string> usable(const Environment& env, const char* name) {
  auto value = env.get(name);
  // Unset, empty and malformed values are treated alike, so the caller moves on to the next
  // variable: an empty LC_ALL does not hide LANG. The test for a missing value has to come first,
  // since the other two dereference it.
  if (!value || value->empty() || !utf8::is_valid(*value)) return std::nullopt;
  return value;
}

// A POSIX locale name as a tag: encoding and modifier dropped, "_" to "-".
std::string to_tag(std::string_view name) {
  // Cuts at whichever of "." and "@" comes first: "de_DE.UTF-8" and "de_DE@euro" both leave
  // "de_DE", which the loop turns into "de-DE". Without either character find_first_of returns
  // npos and substr keeps the whole name.
  std::string tag(name.substr(0, name.find_first_of(".@")));
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

// Only the first tag of the list decides, so the rest is never built.
std::string first_tag(const Environment& env) {
  if (auto language = usable(env, "LANGUAGE")) {
    // "fr:de" gives "fr"; without a colon, npos keeps the whole value. A value such as ":de" gives
    // an empty tag, and the other variables are not consulted then. The view points into language,
    // which lives until the end of this if, and to_tag returns a string of its own.
    return to_tag(std::string_view(*language).substr(0, language->find(':')));
  }
  // The order is the POSIX precedence for message texts. The first usable value ends the search
  // even if it names no supported language: LC_ALL=C with LANG=de_DE.UTF-8 yields "C", and so
  // English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = usable(env, name)) return to_tag(*value);
  }
  return {};
}

// Works on ASCII alone and independently of the C locale, under which std::tolower could give
// other results. Bytes of multi-byte UTF-8 characters fall outside A to Z and pass unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Language pick_language(const Environment& env) {
  const std::string tag = first_tag(env);
  // Unicode lower-casing maps no character beyond ASCII onto the ASCII
  // letters that name a language here ("İ" becomes "i" followed by a
  // combining dot), so lowering the first two bytes as ASCII decides alike.
  if (tag.size() < 2) return Language::English;
  // The braces build a string from two characters; parentheses would select the constructor taking
  // a count and a character. "DE-AT" becomes "de". The size check above makes both indexes valid.
  const std::string prefix{ascii_lower(tag[0]), ascii_lower(tag[1])};
  // Region and script play no part, as just two letters are compared: "de-DE", "de-AT" and "deu"
  // all select German.
  if (prefix == "de") return Language::German;
  if (prefix == "fr") return Language::French;
  if (prefix == "es") return Language::Spanish;
  if (prefix == "it") return Language::Italian;
  if (prefix == "tr") return Language::Turkish;
  // Reached by "en" and by tags of unsupported languages; "POSIX" also ends here, as "po".
  return Language::English;
}

const UiStrings& strings_for(Language language) {
  return for_language(language, kEnglish, kGerman, kFrench, kSpanish, kItalian, kTurkish);
}

const UiStrings& ui_strings(const Environment& env) { return strings_for(pick_language(env)); }

const UiStrings& ui_strings() { return ui_strings(Environment::process()); }

std::string fill_template(std::string_view text, std::string_view placeholder,
                          std::string_view value) {
  // An empty placeholder would match at every position without moving from forward, so the loop
  // below would never end. The text is returned unchanged instead.
  if (placeholder.empty()) return std::string(text);
  std::string filled;
  std::size_t from = 0;
  // Each round searches the original text and resumes behind the placeholder just found, so
  // inserted values are not scanned. For "Update to {version}" with "1.2", at is 10; "Update to "
  // and "1.2" are appended, and from becomes 19, the text's length.
  for (std::size_t at; (at = text.find(placeholder, from)) != std::string_view::npos;
       from = at + placeholder.size()) {
    // The third argument is a length, not an end position; it is 0 when two placeholders are
    // adjacent, and nothing is appended.
    filled.append(text, from, at - from);
    filled.append(value);
  }
  // Adds what follows the last match, or the whole text if there was none. from is at most the
  // text's length, which append accepts as an empty rest.
  filled.append(text, from);
  return filled;
}

}  // namespace brisquel
