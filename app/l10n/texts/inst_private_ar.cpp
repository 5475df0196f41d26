// The institution's private accounts (app/institution, inst_private*), in Arabic.
// inst_private_ar.cpp, inst_private_en.cpp and inst_private_fr.cpp hold the same keys in the same order.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPrivateArTexts[] = {
    // Private accounts: the deal statement's labels and the messages of its screens
    {"inst_private_st_title", "كشف حساب صفقة"},
    {"inst_private_st_deal_no", "رقم الصفقة"},
    {"inst_private_st_printed", "تاريخ الطباعة"},
    {"inst_private_st_person", "الشخص"},
    {"inst_private_st_account_no", "رقم الحساب"},
    {"inst_private_st_name", "الاسم"},
    {"inst_private_st_phone", "الهاتف"},
    {"inst_private_st_deal", "الصفقة"},
    {"inst_private_st_title_pdf", "الاسم"},
    {"inst_private_st_title_csv", "اسم الصفقة"},
    {"inst_private_st_product", "المنتج"},
    {"inst_private_st_created", "تاريخ الإنشاء"},
    {"inst_private_st_requested", "المطلوبة"},
    {"inst_private_st_received", "المستلمة"},
    {"inst_private_st_remaining", "المتبقية"},
    {"inst_private_st_unit_price_pdf", "سعر الوحدة"},
    {"inst_private_st_unit_price_csv", "سعر الوحدة"},
    {"inst_private_st_unit", "الوحدة"},
    {"inst_private_st_requested_qty", "الكمية المطلوبة"},
    {"inst_private_st_received_qty", "الكمية المستلمة"},
    {"inst_private_st_remaining_qty", "الكمية المتبقية"},
    {"inst_private_st_total_pdf", "إجمالي القيمة"},
    {"inst_private_st_total_csv", "إجمالي قيمة الصفقة"},
    {"inst_private_st_paid", "المدفوع"},
    {"inst_private_st_balance_due", "المتبقي للدفع"},
    {"inst_private_st_progress", "الإنجاز"},
    {"inst_private_st_receipts", "عمليات الاستلام"},
    {"inst_private_st_payments", "عمليات الدفع"},
    {"inst_private_st_col_date", "التاريخ"},
    {"inst_private_st_col_qty", "الكمية"},
    {"inst_private_st_col_notes", "ملاحظات"},
    {"inst_private_st_col_amount", "المبلغ"},
    {"inst_private_st_col_method", "الطريقة"},
    {"inst_private_st_no_receipts", "لا توجد عمليات استلام"},
    {"inst_private_st_no_payments", "لا توجد عمليات دفع"},
    {"inst_private_st_final_balance", "الرصيد النهائي (المتبقي للدفع)"},
    {"inst_private_too_large", "هذا الرقم كبير جدًا"},
    {"inst_private_not_image", "هذا الملف ليس صورة"},
    {"inst_private_unreadable", "لا يمكن قراءة هذا السجل على هذا الجهاز؛ لم يتغير شيء"},
    {"inst_private_changed_elsewhere", "تم تعديله على جهاز آخر في الأثناء؛ أعد المحاولة"},
    {"inst_private_save_failed", "تعذّر الحفظ؛ لم يتغير شيء"},
    {"inst_private_export_failed", "تعذّر إنشاء الكشف"},
    {"inst_private_exported", "تم حفظ الكشف"},
};
// clang-format on

}  // namespace

// Supplies the Arabic wording for the statement of a private deal and for the messages shown
// around it. A table visible only in this source pairs each key with its text, and the list
// defined here is the name through which other sources reach that table. No function here picks a
// language or searches for a key. The statement's labels come first, then the messages about
// figures, images, records, saving and export.
const KavloTextList kavlo::texts::instPrivateAr = instPrivateArTexts;
