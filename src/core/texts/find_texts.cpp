// The find bar's texts in six languages; see find_texts.h.
#include "core/texts/find_texts.h"

namespace brisquel {
namespace {

// Supplies the find bar's labels and turns match numbers into its counter text. An Environment is
// reduced to a Language by pick_language, and the Language selects one of the constant records
// below. match_position then works on whichever record the caller passes in, so the word order of
// the counter comes from that record's template.
constexpr FindTexts kEnglish{
    .placeholder = "Find in page",
    .previous = "Previous match",
    .next = "Next match",
    .close = "Close",
    .position = "{current} of {count}",
    .no_matches = "No matches",
};

constexpr FindTexts kGerman{
    .placeholder = "Auf der Seite suchen",
    .previous = "Vorheriger Treffer",
    .next = "Nächster Treffer",
    .close = "Schließen",
    .position = "{current} von {count}",
    .no_matches = "Keine Treffer",
};

constexpr FindTexts kFrench{
    .placeholder = "Rechercher dans la page",
    .previous = "Résultat précédent",
    .next = "Résultat suivant",
    .close = "Fermer",
    .position = "{current} sur {count}",
    .no_matches = "Aucun résultat",
};

constexpr FindTexts kSpanish{
    .placeholder = "Buscar en la página",
    .previous = "Coincidencia anterior",
    .next = "Coincidencia siguiente",
    .close = "Cerrar",
    .position = "{current} de {count}",
    .no_matches = "Sin coincidencias",
};

constexpr FindTexts kItalian{
    .placeholder = "Cerca nella pagina",
    .previous = "Corrispondenza precedente",
    .next = "Corrispondenza successiva",
    .close = "Chiudi",
    .position = "{current} di {count}",
    .no_matches = "Nessuna corrispondenza",
};

// Turkish names the whole first: "the 3rd of 12 matches".
constexpr FindTexts kTurkish{
    .placeholder = "Sayfada bul",
    .previous = "Önceki eşleşme",
    .next = "Sonraki eşleşme",
    .close = "Kapat",
    .position = "{count} eşleşmeden {current}.",
    .no_matches = "Eşleşme yok",
};

}  // namespace

const FindTexts& find_texts_for(Language language) {
  // The six arguments share one type, so their order has to follow for_language's parameters: a
  // swapped pair would still compile and show the wrong language.
  return for_language(language, kEnglish, kGerman, kFrench, kSpanish, kItalian, kTurkish);
}

const FindTexts& find_texts(const Environment& env) { return find_texts_for(pick_language(env)); }

std::string match_position(const FindTexts& texts, std::uint32_t current, std::uint32_t count,
                           bool more) {
  // The plus sign marks the count as a lower bound: 100 with more set becomes "100+", giving "3 of
  // 100+" in English.
  const std::string counted = std::to_string(count) + (more ? "+" : "");
  // Filling one placeholder after the other works in either word order because the first value is
  // only digits and cannot contain "{count}". For 3 of 12 the Turkish template gives "12
  // eşleşmeden 3.".
  return fill_template(fill_template(texts.position, "{current}", std::to_string(current)),
                       "{count}", counted);
}

}  // namespace brisquel
