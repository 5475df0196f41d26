// The institution's printed documents, in Arabic.
// inst_pdf_ar.cpp, inst_pdf_en.cpp and inst_pdf_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPdfArTexts[] = {
    {"doc_error_barcode", "تعذّر إنشاء المستند: لا يمكن طباعة الرقم «{field}» في رمز شريطي. استعمل حروفًا لاتينية وأرقامًا في بادئة الأرقام."},
    {"doc_error_read", "تعذّر إنشاء المستند: تعذّرت قراءة السجلات التي يُبنى منها."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instPdfAr = instPdfArTexts;
