// The preferences' texts in six languages; see preferences_texts.h.
#include "core/texts/preferences_texts.h"

namespace brisquel {
namespace {

// Supplies the wording of the preferences window and of notifications with hidden content, one
// constant record per language. An Environment is turned into a Language by pick_language, and
// for_language maps that to a record. The texts are handed out with "{path}" and "{time}" still in
// them, so whoever shows started_by_hand or quiet_until_time has to fill them first. Nothing is
// written after compilation, so lookups share no changing state.
constexpr PreferencesTexts kEnglish{
    .title = "Preferences",
    .startup_group = "Startup",
    .start_at_login = "Start at login",
    .start_at_login_detail = "Opens in the background with only the tray icon",
    .started_by_hand = "Started by a file you put in {path}; remove it to stop",
    .notifications_group = "Notifications",
    .shown = "Notifications show",
    .shown_sender_and_message = "Sender and message",
    .shown_sender_only = "Sender only",
    .shown_nothing = "Nothing",
    .new_message = "New message",
    .quiet_hours = "Quiet hours",
    .quiet_detail = "No notifications and no attention requests",
    .quiet_off = "Off",
    .quiet_one_hour = "For one hour",
    .quiet_until_morning = "Until tomorrow morning",
    .quiet_until_turned_off = "Until turned off",
    .quiet_until_time = "Quiet until {time}",
    .mute_while_quiet = "Mute sounds during quiet hours",
    .spelling_group = "Spelling",
};

// The three shown_ choices complete the phrase in shown, which is why shown_sender_only has the
// accusative "den Absender" as the object of "zeigen". Rewording shown means checking the choices
// against it. The user is addressed informally ("entferne"), as in the other German texts.
constexpr PreferencesTexts kGerman{
    .title = "Einstellungen",
    .startup_group = "Start",
    .start_at_login = "Bei der Anmeldung starten",
    .start_at_login_detail = "Startet im Hintergrund, nur mit dem Symbol im Infobereich",
    .started_by_hand = "Gestartet durch eine Datei in {path}; entferne sie, um das zu beenden",
    .notifications_group = "Benachrichtigungen",
    .shown = "Benachrichtigungen zeigen",
    .shown_sender_and_message = "Absender und Nachricht",
    .shown_sender_only = "Nur den Absender",
    .shown_nothing = "Nichts",
    .new_message = "Neue Nachricht",
    .quiet_hours = "Ruhezeit",
    .quiet_detail = "Keine Benachrichtigungen und keine Hinweise auf das Fenster",
    .quiet_off = "Aus",
    .quiet_one_hour = "Für eine Stunde",
    .quiet_until_morning = "Bis morgen früh",
    .quiet_until_turned_off = "Bis zum Ausschalten",
    .quiet_until_time = "Ruhe bis {time}",
    .mute_while_quiet = "Töne während der Ruhezeit stummschalten",
    .spelling_group = "Rechtschreibung",
};

// French sets a no-break space before a semicolon.
constexpr PreferencesTexts kFrench{
    .title = "Préférences",
    .startup_group = "Démarrage",
    .start_at_login = "Lancer à l\u2019ouverture de session",
    .start_at_login_detail =
        "S\u2019ouvre en arrière-plan, avec seulement l\u2019icône dans la zone de notification",
    .started_by_hand = "Lancé par un fichier placé dans {path}\u00a0; supprime-le pour arrêter",
    .notifications_group = "Notifications",
    .shown = "Les notifications affichent",
    .shown_sender_and_message = "L\u2019expéditeur et le message",
    .shown_sender_only = "L\u2019expéditeur seulement",
    .shown_nothing = "Rien",
    .new_message = "Nouveau message",
    .quiet_hours = "Heures calmes",
    .quiet_detail = "Ni notifications ni demandes d\u2019attention",
    .quiet_off = "Désactivées",
    .quiet_one_hour = "Pendant une heure",
    .quiet_until_morning = "Jusqu\u2019à demain matin",
    .quiet_until_turned_off = "Jusqu\u2019à désactivation",
    .quiet_until_time = "Calme jusqu\u2019à {time}",
    .mute_while_quiet = "Couper le son pendant les heures calmes",
    .spelling_group = "Orthographe",
};

// The answers agree with quiet_hours: "Desactivadas" and the ending of "desactivarlas" are
// feminine plural because they refer to "Horas". A new name for the quiet hours may need new forms
// in quiet_off and quiet_until_turned_off. In quiet_until_time the article "las" stands in front
// of the placeholder, so the inserted value should be the bare time, as in "En silencio hasta las
// 08:00".
constexpr PreferencesTexts kSpanish{
    .title = "Preferencias",
    .startup_group = "Inicio",
    .start_at_login = "Abrir al iniciar sesión",
    .start_at_login_detail = "Se abre en segundo plano, solo con el icono de la bandeja",
    .started_by_hand = "Lo abre un archivo que pusiste en {path}; bórralo para detenerlo",
    .notifications_group = "Notificaciones",
    .shown = "Las notificaciones muestran",
    .shown_sender_and_message = "Remitente y mensaje",
    .shown_sender_only = "Solo el remitente",
    .shown_nothing = "Nada",
    .new_message = "Mensaje nuevo",
    .quiet_hours = "Horas de silencio",
    .quiet_detail = "Sin notificaciones ni avisos de atención",
    .quiet_off = "Desactivadas",
    .quiet_one_hour = "Durante una hora",
    .quiet_until_morning = "Hasta mañana por la mañana",
    .quiet_until_turned_off = "Hasta desactivarlas",
    .quiet_until_time = "En silencio hasta las {time}",
    .mute_while_quiet = "Silenciar los sonidos durante las horas de silencio",
    .spelling_group = "Ortografía",
};

constexpr PreferencesTexts kItalian{
    .title = "Preferenze",
    .startup_group = "Avvio",
    .start_at_login = "Avvia all\u2019accesso",
    .start_at_login_detail =
        "Si apre in background, solo con l\u2019icona nell\u2019area di notifica",
    .started_by_hand = "Avviato da un file che hai messo in {path}; rimuovilo per fermarlo",
    .notifications_group = "Notifiche",
    .shown = "Le notifiche mostrano",
    .shown_sender_and_message = "Mittente e messaggio",
    .shown_sender_only = "Solo il mittente",
    .shown_nothing = "Niente",
    .new_message = "Nuovo messaggio",
    .quiet_hours = "Ore di silenzio",
    .quiet_detail = "Niente notifiche né richieste di attenzione",
    .quiet_off = "Disattivate",
    .quiet_one_hour = "Per un\u2019ora",
    .quiet_until_morning = "Fino a domani mattina",
    .quiet_until_turned_off = "Fino alla disattivazione",
    .quiet_until_time = "Silenzio fino alle {time}",
    .mute_while_quiet = "Disattiva i suoni durante le ore di silenzio",
    .spelling_group = "Ortografia",
};

// Both placeholders open their sentence here, so code that fills them must search for the name
// rather than count on a position. The case endings sit on the fixed words "içine" and "saatine",
// not on the inserted value, so the sentence fits whatever path or time is filled in: "08:00"
// gives "08:00 saatine kadar sessiz". A suffix attached directly to the value would have to change
// with its pronunciation.
constexpr PreferencesTexts kTurkish{
    .title = "Tercihler",
    .startup_group = "Başlangıç",
    .start_at_login = "Oturum açılınca başlat",
    .start_at_login_detail = "Yalnızca bildirim alanındaki simgesiyle arka planda açılır",
    .started_by_hand = "{path} içine koyduğun bir dosya başlatıyor; durdurmak için onu sil",
    .notifications_group = "Bildirimler",
    .shown = "Bildirimlerde gösterilen",
    .shown_sender_and_message = "Gönderen ve mesaj",
    .shown_sender_only = "Yalnızca gönderen",
    .shown_nothing = "Hiçbir şey",
    .new_message = "Yeni mesaj",
    .quiet_hours = "Sessiz saatler",
    .quiet_detail = "Bildirim ve dikkat isteği yok",
    .quiet_off = "Kapalı",
    .quiet_one_hour = "Bir saatliğine",
    .quiet_until_morning = "Yarın sabaha kadar",
    .quiet_until_turned_off = "Kapatılana kadar",
    .quiet_until_time = "{time} saatine kadar sessiz",
    .mute_while_quiet = "Sessiz saatlerde sesleri kapat",
    .spelling_group = "Yazım denetimi",
};

}  // namespace

// Returns a reference to one of the constants above without copying it; the views inside point to
// string literals, so both stay valid until the process ends.
const PreferencesTexts& preferences_texts_for(Language language) {
  // The records are passed by position in for_language's order: English first, which is also its
  // fallback, then German, French, Spanish, Italian and Turkish. Since they have the same type,
  // the compiler cannot notice two that are exchanged.
  return for_language(language, kEnglish, kGerman, kFrench, kSpanish, kItalian, kTurkish);
}

const PreferencesTexts& preferences_texts(const Environment& env) {
  // The language is worked out again on each call and not remembered, so a different env can give
  // a different record. When the locale names none of the supported languages, pick_language
  // returns English and this yields the English texts.
  return preferences_texts_for(pick_language(env));
}

}  // namespace brisquel
