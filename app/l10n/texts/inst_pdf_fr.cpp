// The institution's printed documents, in French.
// inst_pdf_ar.cpp, inst_pdf_en.cpp and inst_pdf_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPdfFrTexts[] = {
    {"doc_error_barcode", "Le document n’a pas pu être créé : le numéro « {field} » ne peut pas être imprimé en code-barres. Utilisez des lettres latines et des chiffres dans le préfixe des numéros."},
    {"doc_error_read", "Le document n’a pas pu être créé : les enregistrements dont il est fait n’ont pas pu être lus."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instPdfFr = instPdfFrTexts;
