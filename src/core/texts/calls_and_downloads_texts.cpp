// The permission question and the download notifications in six languages; see
// calls_and_downloads_texts.h.
#include "core/texts/calls_and_downloads_texts.h"

#include <initializer_list>
#include <utility>

namespace brisquel {
namespace {

// Quotation marks follow each language's custom. French puts a no-break
// space (U+00A0) before a colon and a narrow one (U+202F) before a question
// mark and inside its guillemets, so none of them is ever left alone at the
// start of a line.

constexpr CallsAndDownloadsTexts kEnglish{
    .permission_title = "Allow access?",
    .asks_camera = "{host} wants to use your camera.",
    .asks_microphone = "{host} wants to use your microphone.",
    .asks_camera_and_microphone = "{host} wants to use your camera and microphone.",
    .asks_screen = "{host} wants to share your screen.",
    .allow = "Allow",
    .deny = "Deny",
    .download_finished = "Download finished",
    .download_finished_body = "\u201C{file}\u201D was saved in {folder}.",
    .download_failed = "Download failed",
    .download_failed_body = "\u201C{file}\u201D could not be downloaded: {reason}",
    .download_cut_short = "the connection ended before the whole file arrived",
};

// The informal address (deine, dein) is kept in the French, Spanish, Italian and Turkish tables
// too. The initializers must follow the order in which the struct declares its fields. The closing
// quotation mark here, U+201C, is the one English opens with.
constexpr CallsAndDownloadsTexts kGerman{
    .permission_title = "Zugriff erlauben?",
    .asks_camera = "{host} möchte deine Kamera verwenden.",
    .asks_microphone = "{host} möchte dein Mikrofon verwenden.",
    .asks_camera_and_microphone = "{host} möchte deine Kamera und dein Mikrofon verwenden.",
    .asks_screen = "{host} möchte deinen Bildschirm teilen.",
    .allow = "Erlauben",
    .deny = "Ablehnen",
    .download_finished = "Download abgeschlossen",
    .download_finished_body = "\u201E{file}\u201C wurde in {folder} gespeichert.",
    .download_failed = "Download fehlgeschlagen",
    .download_failed_body = "\u201E{file}\u201C konnte nicht heruntergeladen werden: {reason}",
    .download_cut_short = "die Verbindung endete, bevor die ganze Datei angekommen war",
};

constexpr CallsAndDownloadsTexts kFrench{
    .permission_title = "Autoriser l\u2019accès\u202F?",
    .asks_camera = "{host} veut utiliser ta caméra.",
    .asks_microphone = "{host} veut utiliser ton microphone.",
    .asks_camera_and_microphone = "{host} veut utiliser ta caméra et ton microphone.",
    .asks_screen = "{host} veut partager ton écran.",
    .allow = "Autoriser",
    .deny = "Refuser",
    .download_finished = "Téléchargement terminé",
    .download_finished_body = "«\u202F{file}\u202F» a été enregistré dans {folder}.",
    .download_failed = "Échec du téléchargement",
    .download_failed_body = "«\u202F{file}\u202F» n\u2019a pas pu être téléchargé\u00A0: {reason}",
    .download_cut_short = "la connexion s\u2019est interrompue avant la fin du fichier",
};

// The failure body names the file after the verb instead of opening with it. fill() goes by where
// a placeholder stands, so a translation may put it wherever its grammar needs.
constexpr CallsAndDownloadsTexts kSpanish{
    .permission_title = "¿Permitir el acceso?",
    .asks_camera = "{host} quiere usar tu cámara.",
    .asks_microphone = "{host} quiere usar tu micrófono.",
    .asks_camera_and_microphone = "{host} quiere usar tu cámara y tu micrófono.",
    .asks_screen = "{host} quiere compartir tu pantalla.",
    .allow = "Permitir",
    .deny = "Denegar",
    .download_finished = "Descarga completada",
    .download_finished_body = "«{file}» se ha guardado en {folder}.",
    .download_failed = "Error en la descarga",
    .download_failed_body = "No se ha podido descargar «{file}»: {reason}",
    .download_cut_short = "la conexión se cortó antes de recibir el archivo completo",
};

// In each table download_cut_short starts in lower case and has no full stop, so it fits after the
// colon of download_failed_body as the reason.
constexpr CallsAndDownloadsTexts kItalian{
    .permission_title = "Consentire l\u2019accesso?",
    .asks_camera = "{host} vuole usare la tua fotocamera.",
    .asks_microphone = "{host} vuole usare il tuo microfono.",
    .asks_camera_and_microphone = "{host} vuole usare la tua fotocamera e il tuo microfono.",
    .asks_screen = "{host} vuole condividere il tuo schermo.",
    .allow = "Consenti",
    .deny = "Nega",
    .download_finished = "Download completato",
    .download_finished_body = "«{file}» è stato salvato in {folder}.",
    .download_failed = "Download non riuscito",
    .download_failed_body = "Impossibile scaricare «{file}»: {reason}",
    .download_cut_short = "la connessione si è interrotta prima che arrivasse l\u2019intero file",
};

// Placeholders must be spelled alike in all tables, braces included: fill() leaves one it does not
// know in the text as it stands.
constexpr CallsAndDownloadsTexts kTurkish{
    .permission_title = "Erişime izin verilsin mi?",
    .asks_camera = "{host} kameranı kullanmak istiyor.",
    .asks_microphone = "{host} mikrofonunu kullanmak istiyor.",
    .asks_camera_and_microphone = "{host} kameranı ve mikrofonunu kullanmak istiyor.",
    .asks_screen = "{host} ekranını paylaşmak istiyor.",
    .allow = "İzin ver",
    .deny = "Reddet",
    .download_finished = "İndirme tamamlandı",
    // "dosyası" and "klasörüne" carry the suffixes, so none has to agree
    // with a name filled in.
    .download_finished_body = "\u201C{file}\u201D dosyası {folder} klasörüne kaydedildi.",
    .download_failed = "İndirme başarısız",
    .download_failed_body = "\u201C{file}\u201D dosyası indirilemedi: {reason}",
    .download_cut_short = "bağlantı, dosyanın tamamı gelmeden kesildi",
};

// Replaces each placeholder by its value in one left-to-right pass; inserted
// values are never searched again.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  std::size_t from = 0;
  // Each round copies the text up to the next placeholder, then its value. Placeholders must not
  // be empty: an empty one would match at once and never move from forward.
  while (from < text.size()) {
    // npos exceeds any position found, so the first hit wins the comparison below, and a
    // placeholder that does not occur, for which find also returns npos, never does.
    std::size_t best = std::string_view::npos;
    const std::pair<std::string_view, std::string_view>* match = nullptr;
    // Takes the placeholder that comes first in the text, not first in the list, so the order of
    // the values does not matter and one may be used several times.
    for (const auto& value : values) {
      const auto at = text.find(value.first, from);
      if (at < best) {
        best = at;
        match = &value;
      }
    }
    if (!match) break;
    filled.append(text, from, best - from);
    filled.append(match->second);
    // Continues behind the placeholder in the template, not in the output: a file named
    // "{folder}.txt" keeps that name in the message instead of having the folder put into it.
    from = best + match->first.size();
  }
  // The rest after the last placeholder. For "{host} wants to use your camera." the first round
  // matches at 0 and sets from to 6, the second finds nothing, and " wants to use your camera." is
  // added here.
  if (from < text.size()) filled.append(text, from);
  return filled;
}

}  // namespace

const CallsAndDownloadsTexts& calls_and_downloads_texts(Language language) {
  // The tables are told apart by position alone. All six have the same type, so swapping two would
  // compile and show the wrong language.
  return for_language(language, kEnglish, kGerman, kFrench, kSpanish, kItalian, kTurkish);
}

const CallsAndDownloadsTexts& calls_and_downloads_texts(const Environment& env) {
  return calls_and_downloads_texts(pick_language(env));
}

const CallsAndDownloadsTexts& calls_and_downloads_texts() {
  // The language is picked again on each call; nothing is remembered here.
  return calls_and_downloads_texts(Environment::process());
}

std::string permission_question(const CallsAndDownloadsTexts& texts, PermissionKind kind,
                                std::string_view host) {
  std::string_view question;
  switch (kind) {
    case PermissionKind::Camera:
      question = texts.asks_camera;
      break;
    case PermissionKind::Microphone:
      question = texts.asks_microphone;
      break;
    case PermissionKind::CameraAndMicrophone:
      question = texts.asks_camera_and_microphone;
      break;
    case PermissionKind::Screen:
      question = texts.asks_screen;
      break;
    default:
      // A kind without a question of its own gives an empty string, so a new PermissionKind needs
      // a case here and a text in each of the six tables.
      return {};
  }
  return fill(question, {{"{host}", host}});
}

std::string download_finished_body(const CallsAndDownloadsTexts& texts, std::string_view file,
                                   std::string_view folder) {
  return fill(texts.download_finished_body, {{"{file}", file}, {"{folder}", folder}});
}

std::string download_failed_body(const CallsAndDownloadsTexts& texts, std::string_view file,
                                 std::string_view reason) {
  return fill(texts.download_failed_body, {{"{file}", file}, {"{reason}", reason}});
}

// file and folder are views into final_path, which has to stay valid only during the call: the
// notice returned holds its own strings.
Notice download_finished_notice(const CallsAndDownloadsTexts& texts, std::string_view final_path) {
  const auto slash = final_path.rfind('/');
  std::string_view file = final_path;
  std::string_view folder;
  // Without a slash the whole text counts as the file name and the folder stays empty.
  if (slash != std::string_view::npos) {
    file = final_path.substr(slash + 1);
    // "/srv/files/a.pdf" has its last slash at 10, giving "a.pdf" and "/srv/files". For "/a.pdf"
    // the slash is at 0, and cutting before it would leave no folder to name, so the root's own
    // "/" is kept.
    folder = slash == 0 ? final_path.substr(0, 1) : final_path.substr(0, slash);
  }
  return {std::string(texts.download_finished), download_finished_body(texts, file, folder)};
}

// Unlike the finished notice, this one does not split a path: file is shown exactly as passed, so
// the caller gives the name it wants displayed.
Notice download_failed_notice(const CallsAndDownloadsTexts& texts, std::string_view file,
                              std::string_view reason) {
  return {std::string(texts.download_failed), download_failed_body(texts, file, reason)};
}

}  // namespace brisquel
