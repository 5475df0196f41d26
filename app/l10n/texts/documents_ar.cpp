// The documents module (app/documents), in Arabic.
// documents_en.cpp and documents_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry documentsArTexts[] = {
    // Payment numbers
    {"pay_numbers_hint", "فعّل الوسائل التي يدفع بها زبائنك واكتب الرقم. يظهر شعار كل وسيلة ورقمها أسفل الفواتير وعروض الأسعار."},
    {"pay_number_field", "الرقم"},
    {"pay_number_missing", "اكتب الرقم أو أطفئ الوسيلة"},
    {"pay_numbers_other", "حسابات أخرى"},
    {"pay_add_account", "إضافة حساب"},
    // Invoice and receipt pages
    {"total_pieces", "إجمالي القطع"},
    {"amount_in_words", "المبلغ كتابةً"},
    {"receipt_thanks", "شكراً لتعاملكم معنا"},
    {"remaining_amount", "المتبقي"},
    {"doc_number", "رقم المستند"},
    // Documents: build, print and share failures, payment numbers
    {"doc_error_font", "تعذّر إنشاء المستند: لم يمكن تحميل خطّه."},
    {"doc_error_field", "تعذّر إنشاء المستند: الحقل \"{field}\" في هذا السجل غير مقروء."},
    {"doc_error_line", "تعذّر إنشاء المستند: أحد أسطر هذا السجل غير مقروء."},
    {"doc_error_write", "تعذّرت كتابة المستند."},
    {"doc_error_print", "تعذّرت طباعة المستند."},
    {"doc_error_share", "تعذّرت مشاركة المستند."},
    {"pay_numbers_save_failed", "تعذّر حفظ أرقام الدفع. حاول مرة أخرى."},
    {"pay_numbers_read_failed", "تعذّرت قراءة أرقام الدفع."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::documentsAr = documentsArTexts;
