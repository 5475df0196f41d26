// The debt book module (app/debtbook), in Arabic.
// debtbook_en.cpp and debtbook_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry debtbookArTexts[] = {
    // Debt book and debt-book import
    {"daftar_import", "استيراد من «دفتر الحسابات»"},
    {"debt_book", "دفتر الحسابات"},
    {"book_add", "إضافة مبلغ"},
    {"book_owes_me", "لي عنده"},
    {"book_i_owe", "له عندي"},
    {"book_total_owes_me", "إجمالي ما لي"},
    {"book_total_i_owe", "إجمالي ما عليّ"},
    {"book_net", "الصافي"},
    {"book_entries", "{n} عملية"},
    {"book_entry_one", "عملية واحدة"},
    {"book_name", "الاسم"},
    {"book_name_required", "اكتب الاسم"},
    {"book_amount", "المبلغ"},
    {"book_amount_invalid", "اكتب مبلغاً أكبر من صفر"},
    {"book_currency", "العملة"},
    {"book_add_currency", "إضافة عملة"},
    {"book_currency_name", "اسم العملة (مثال: دولار)"},
    {"book_note", "البيان"},
    {"book_date", "التاريخ"},
    {"book_statement", "كشف الحساب"},
    {"book_transfer", "تحويل إلى حساب آخر"},
    {"book_transfer_to", "إلى الحساب"},
    {"book_close", "إغلاق الحساب"},
    {"book_close_confirm", "تُجمع كل عمليات هذه العملة في عملية رصيد واحدة، ويبقى الرصيد كما هو. حركات الفواتير لا تُمسّ. متابعة؟"},
    {"book_closing_note", "رصيد مُرحّل"},
    {"book_share", "مشاركة الكشف"},
    {"book_balance", "الرصيد"},
    {"book_reminders", "التذكيرات"},
    {"book_add_reminder", "تذكير بالتحصيل"},
    {"book_no_reminders", "لا توجد تذكيرات"},
    {"book_done", "تم"},
    {"book_reports", "التقارير"},
    {"book_overdue", "متأخرون: عليهم رصيد ولا حركة منذ 30 يوماً"},
    {"book_monthly", "الحركة الشهرية"},
    {"book_invoice_entry", "عملية فاتورة — عدّلها من الفواتير"},
    {"book_empty", "لا توجد حسابات بعد — اضغط «إضافة مبلغ»"},
    {"book_edit_entry", "تعديل العملية"},
    {"book_delete_entry", "حذف العملية"},
    // Debt book: changes made elsewhere, phone and currency input, sharing the statement
    {"book_account_gone", "لم يعد هذا الحساب في الدفتر؛ ربما تغيّر على جهاز آخر."},
    {"book_entry_gone", "لم تعد هذه العملية في الحساب؛ ربما تغيّرت على جهاز آخر."},
    {"book_phone_invalid", "أدخل رقم الهاتف بالأرقام فقط"},
    {"book_currency_name_required", "أدخل اسم العملة"},
    {"book_statement_copied", "تم نسخ كشف الحساب — الصقه حيث تريد إرساله"},
    {"book_share_failed", "تعذّرت مشاركة كشف الحساب."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::debtbookAr = debtbookArTexts;
