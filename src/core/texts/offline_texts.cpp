// The offline page's texts in six languages; see offline_texts.h.
#include "core/texts/offline_texts.h"

namespace brisquel {
namespace {

// Supplies the wording of the offline page as constant records, one per language. The process
// environment leads to an Environment, that to a Language through pick_language, and the Language
// to a record, so each overload only adds one step in front of the next. The records hold views of
// string literals and are never modified, so callers may keep the returned reference.
constexpr OfflineTexts kEnglish{
    .lang = "en",
    .heading = "brisquel can\u2019t be reached",
    .hint = "Check your connection. The page comes back by itself as soon as brisquel answers.",
    .reason = "Reason:",
    .try_again = "Try again",
    .certificate = "The service\u2019s certificate is not valid",
};

// The two pieces of the hint are joined by the compiler with nothing in between, so the space
// before the closing quote of the first piece is what separates the words.
constexpr OfflineTexts kGerman{
    .lang = "de",
    .heading = "brisquel ist nicht erreichbar",
    .hint =
        "Prüfe deine Verbindung. Die Seite kommt von selbst zurück, sobald brisquel "
        "antwortet.",
    .reason = "Grund:",
    .try_again = "Erneut versuchen",
    .certificate = "Das Zertifikat des Dienstes ist ungültig",
};

// French sets a no-break space before the colon, so the colon never starts
// a line of its own.
constexpr OfflineTexts kFrench{
    .lang = "fr",
    .heading = "Impossible de joindre brisquel",
    .hint = "Vérifie ta connexion. La page revient d\u2019elle-même dès que brisquel répond.",
    .reason = "Raison\u00a0:",
    .try_again = "Réessayer",
    .certificate = "Le certificat du service n\u2019est pas valide",
};

constexpr OfflineTexts kSpanish{
    .lang = "es",
    .heading = "No se puede conectar con brisquel",
    .hint = "Comprueba tu conexión. La página volverá sola en cuanto brisquel responda.",
    .reason = "Motivo:",
    .try_again = "Reintentar",
    .certificate = "El certificado del servicio no es válido",
};

constexpr OfflineTexts kItalian{
    .lang = "it",
    .heading = "Impossibile raggiungere brisquel",
    .hint = "Controlla la connessione. La pagina torna da sola non appena brisquel risponde.",
    .reason = "Motivo:",
    .try_again = "Riprova",
    .certificate = "Il certificato del servizio non è valido",
};

// The apostrophe joins a case ending to the name, as Turkish does with proper nouns; the ending
// belongs to this name and sentence and would have to change with either.
constexpr OfflineTexts kTurkish{
    .lang = "tr",
    .heading = "brisquel\u2019ya ulaşılamıyor",
    .hint = "Bağlantını kontrol et. brisquel yanıt verir vermez sayfa kendiliğinden geri gelir.",
    .reason = "Neden:",
    .try_again = "Tekrar dene",
    .certificate = "Hizmetin sertifikası geçerli değil",
};

}  // namespace

const OfflineTexts& offline_texts_for(Language language) {
  return for_language(language, kEnglish, kGerman, kFrench, kSpanish, kItalian, kTurkish);
}

// The environment is needed only while the language is picked; the result refers to a static
// record and outlives env.
const OfflineTexts& offline_texts(const Environment& env) {
  return offline_texts_for(pick_language(env));
}

const OfflineTexts& offline_texts() { return offline_texts(Environment::process()); }

}  // namespace brisquel
