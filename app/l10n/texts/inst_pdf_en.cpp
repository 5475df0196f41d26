// The institution's printed documents, in English.
// inst_pdf_ar.cpp, inst_pdf_en.cpp and inst_pdf_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPdfEnTexts[] = {
    {"doc_error_barcode", "The document could not be made: the serial \"{field}\" cannot be written as a barcode. Use Latin letters and digits in the serial prefix."},
    {"doc_error_read", "The document could not be made: the records it is made from could not be read."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instPdfEn = instPdfEnTexts;
