// The institution's document stamping tool (app/institution: inst_stamp_*), in Arabic.
// inst_stamp_ar.cpp, inst_stamp_en.cpp and inst_stamp_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instStampArTexts[] = {
    // Why a document could not be stamped
    {"doc_stamp_not_image", "هذا الملف ليس صورة يمكن قراءتها."},
    {"doc_stamp_pdf_damaged", "تعذّرت قراءة ملف PDF هذا: إنه تالف أو ليس ملف PDF."},
    {"doc_stamp_pdf_locked", "ملف PDF هذا محمي بكلمة مرور. أزل الحماية ثم أعد المحاولة."},
    {"doc_stamp_pdf_empty", "لا يحتوي ملف PDF هذا على أي صفحة."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instStampAr = instStampArTexts;
