// The institution's document editor (app/institution/ui/inst_document_editor), in Arabic.
// inst_editor_ar.cpp, inst_editor_en.cpp and inst_editor_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instEditorArTexts[] = {
    {"inst_doc_client_required", "أدخل اسم العميل قبل الحفظ"},
    {"inst_doc_tax_invalid", "نسبة الضريبة: أدخل رقماً من 0 إلى 100 (أرقام ونقطة فقط)"},
    {"inst_doc_qty_positive", "يجب أن تكون الكمية أكبر من صفر"},
    {"inst_doc_changed_elsewhere", "عُدّل هذا المستند من جهاز آخر منذ فتحته. لم يُحفظ شيء: أغلقه ثم افتحه من جديد وأعد تعديلك."},
    {"inst_doc_unreadable", "لا يستطيع هذا الإصدار من البرنامج قراءة بيانات هذا المستند المحفوظة: لم يُحفظ شيء فوقها."},
    {"inst_doc_print_failed", "تعذّرت طباعة المستند أو مشاركته"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instEditorAr = instEditorArTexts;
