// The refusal dialog's texts in six languages; see sandbox_texts.h.
#include "core/texts/sandbox_texts.h"

namespace brisquel {
namespace {

// Supplies the wording of the dialog shown when the client refuses to start without its sandbox.
// The caller first gets a record for a Language, then passes it with the SandboxCause to
// sandbox_cause_text, which selects the paragraph for the body. Title, label and button are the
// same for both causes and are read from the record directly. The records are constant, and the
// texts contain no placeholders, so they can be shown as they are.
constexpr SandboxTexts kEnglish{
    .title = "brisquel can\u2019t start safely",
    .no_bubblewrap =
        "The sandbox that keeps web pages away from your files needs bubblewrap (bwrap), which "
        "is not installed. Install the bubblewrap package and start brisquel again.",
    .namespaces_refused =
        "The sandbox that keeps web pages away from your files could not be set up: this system "
        "refuses the user namespaces it needs. Ask your administrator to allow them.",
    .details = "Details:",
    .close = "Close",
};

// Each body is one string made of adjacent literals. A piece that ends within a sentence keeps its
// trailing space, since joining adds none: without it "(bwrap), " and "das" would run together.
constexpr SandboxTexts kGerman{
    .title = "brisquel kann nicht sicher starten",
    .no_bubblewrap =
        "Die Sandbox, die Webseiten von deinen Dateien fernhält, braucht bubblewrap (bwrap), "
        "das nicht installiert ist. Installiere das Paket bubblewrap und starte brisquel erneut.",
    .namespaces_refused =
        "Die Sandbox, die Webseiten von deinen Dateien fernhält, ließ sich nicht einrichten: "
        "Dieses System verweigert die Benutzer-Namensräume, die sie braucht. Bitte deine "
        "Administration, sie zu erlauben.",
    .details = "Details:",
    .close = "Schließen",
};

// French sets a no-break space before the colon.
constexpr SandboxTexts kFrench{
    .title = "brisquel ne peut pas démarrer en sécurité",
    .no_bubblewrap =
        "Le bac à sable qui tient les pages web à l\u2019écart de tes fichiers a besoin de "
        "bubblewrap (bwrap), qui n\u2019est pas installé. Ajoute le paquet bubblewrap, puis "
        "relance "
        "brisquel.",
    .namespaces_refused =
        "Le bac à sable qui tient les pages web à l\u2019écart de tes fichiers n\u2019a pas pu "
        "être mis en place\u00a0: ce système refuse les espaces de noms utilisateur nécessaires. "
        "Demande à ton administrateur de les autoriser.",
    .details = "Détails\u00a0:",
    .close = "Fermer",
};

// Each paragraph names the cause first and the remedy last, because the dialog has no separate
// field for the remedy. A reworded text needs to keep both halves.
constexpr SandboxTexts kSpanish{
    .title = "brisquel no puede iniciarse de forma segura",
    .no_bubblewrap =
        "El entorno aislado que mantiene las páginas web lejos de tus archivos necesita "
        "bubblewrap (bwrap), que no está instalado. Instala el paquete bubblewrap y vuelve a "
        "iniciar brisquel.",
    .namespaces_refused =
        "No se pudo preparar el entorno aislado que mantiene las páginas web lejos de tus "
        "archivos: este sistema rechaza los espacios de nombres de usuario que necesita. Pide a "
        "tu administrador que los permita.",
    .details = "Detalles:",
    .close = "Cerrar",
};

// "bubblewrap" and "bwrap" stay untranslated in each language: they are the package and the
// program the user has to look for.
constexpr SandboxTexts kItalian{
    .title = "brisquel non può avviarsi in sicurezza",
    .no_bubblewrap =
        "La sandbox che tiene le pagine web lontane dai tuoi file ha bisogno di bubblewrap "
        "(bwrap), che non è installato. Installa il pacchetto bubblewrap e avvia di nuovo "
        "brisquel.",
    .namespaces_refused =
        "Impossibile predisporre la sandbox che tiene le pagine web lontane dai tuoi file: questo "
        "sistema rifiuta i namespace utente di cui ha bisogno. Chiedi al tuo amministratore di "
        "consentirli.",
    .details = "Dettagli:",
    .close = "Chiudi",
};

constexpr SandboxTexts kTurkish{
    .title = "brisquel güvenli biçimde başlatılamıyor",
    .no_bubblewrap =
        "Web sayfalarını dosyalarından uzak tutan korumalı alan bubblewrap (bwrap) gerektiriyor, "
        "ancak bu program yüklü değil. bubblewrap paketini yükle ve brisquel\u2019i yeniden "
        "başlat.",
    .namespaces_refused =
        "Web sayfalarını dosyalarından uzak tutan korumalı alan kurulamadı: bu sistem, gereken "
        "kullanıcı ad alanlarını reddediyor. Yöneticinden bunlara izin vermesini iste.",
    .details = "Ayrıntılar:",
    .close = "Kapat",
};

}  // namespace

const SandboxTexts& sandbox_texts_for(Language language) {
  // Same argument order as for_language's parameters; the records have one type, so an exchange
  // would go unnoticed by the compiler.
  return for_language(language, kEnglish, kGerman, kFrench, kSpanish, kItalian, kTurkish);
}

std::string_view sandbox_cause_text(const SandboxTexts& texts, SandboxCause cause) {
  // Only NoBubblewrap is tested for, and every other cause gets the namespaces text. A value added
  // to SandboxCause would therefore show that text too until it has a branch here. The returned
  // view refers to the characters behind the record's field, so it does not depend on the record
  // object itself.
  return cause == SandboxCause::NoBubblewrap ? texts.no_bubblewrap : texts.namespaces_refused;
}

}  // namespace brisquel
