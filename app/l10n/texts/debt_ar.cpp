// The unified debt module (app/debt), in Arabic.
// debt_en.cpp and debt_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry debtArTexts[] = {
    // Debt terms
    {"debt_term_none", "بدون موعد"},
    {"debt_term_month", "نهاية كل شهر"},
    {"debt_term_choose", "تحديد تاريخ السداد"},
    // Unified debt screen and its open-account dialog
    {"unified_debt", "دفتر الديون"},
    {"udebt_title", "دفتر الديون"},
    {"udebt_caption", "مساحة التاجر"},
    {"udebt_side_customers", "لي عند العملاء"},
    {"udebt_side_suppliers", "عليّ للموردين"},
    {"udebt_new_sale", "فاتورة بيع"},
    {"udebt_new_purchase", "فاتورة شراء"},
    {"udebt_open_account", "فتح حساب"},
    {"udebt_tab_invoices", "الفواتير"},
    {"udebt_tab_accounts", "الحسابات"},
    {"udebt_heading_invoices", "الفواتير المستحقة"},
    {"udebt_col_account", "الحساب"},
    {"udebt_col_account_no", "رقم الحساب"},
    {"udebt_col_phone", "الهاتف"},
    {"udebt_col_open", "فواتير مستحقة"},
    {"udebt_col_next_due", "أقرب موعد سداد"},
    {"udebt_col_balance", "الرصيد"},
    {"udebt_empty_search", "لا توجد نتائج"},
    {"udebt_empty_account", "لا توجد عمليات بعد"},
    {"udebt_empty_accounts", "لا توجد حسابات بعد"},
    {"udebt_empty_invoices", "لا توجد فواتير مستحقة"},
    {"udebt_failed", "تعذّر إتمام العملية. حاول مرة أخرى."},
    {"udebt_col_customer", "العميل"},
    {"udebt_col_supplier", "المورد"},
    {"udebt_col_invoice", "الفاتورة"},
    {"udebt_col_date", "التاريخ"},
    {"udebt_due_date", "موعد السداد"},
    {"udebt_col_paid", "المدفوع"},
    {"udebt_outstanding", "المتبقي"},
    {"udebt_needs_review", "للمراجعة · خارج الإجمالي"},
    {"udebt_due_paid", "مسدّدة"},
    {"udebt_due_overdue", "متأخرة"},
    {"udebt_due_today", "مستحقة اليوم"},
    {"udebt_review_note", "لم يُتحقق من ربط هذه الفاتورة القديمة بالحساب. مبلغها معروض للمراجعة ولا يُضاف إلى إجمالي القسم."},
    {"udebt_choose_due", "تحديد تاريخ السداد"},
    {"udebt_save", "حفظ"},
    {"udebt_sell_to", "بيع لهذا العميل"},
    {"udebt_buy_from", "شراء من هذا المورد"},
    {"udebt_record_payment", "تسجيل دفعة"},
    {"udebt_pay_supplier", "تسديد للمورد"},
    {"udebt_for_new", "للعمليات الجديدة"},
    {"udebt_call_failed", "تعذّر فتح تطبيق الاتصال"},
    {"udebt_statement", "كشف الحساب"},
    {"udebt_activity", "الحركات"},
    {"udebt_col_activity", "الحركة"},
    {"udebt_col_amount", "المبلغ"},
    {"udebt_mv_settlement", "سداد فواتير"},
    {"udebt_mv_other", "حركة حساب"},
    {"udebt_acc_title_supplier", "فتح حساب مورّد"},
    {"udebt_acc_title_customer", "فتح حساب عميل"},
    {"udebt_acc_name_caption", "الاسم"},
    {"udebt_acc_name_label", "الاسم الكامل"},
    {"udebt_acc_phone_caption", "رقم الهاتف"},
    {"udebt_acc_phone_label", "اختياري"},
    {"udebt_acc_taken", "هذا الاسم مسجّل بالفعل"},
    {"udebt_acc_open_existing", "فتح الحساب الموجود"},
    {"udebt_acc_both_hint", "يمكن استخدام الحساب نفسه في القسمين، ولكل قسم رصيده."},
    {"udebt_acc_use_as_supplier", "استخدام الحساب نفسه كمورّد"},
    {"udebt_acc_use_as_customer", "استخدام الحساب نفسه كعميل"},
    {"udebt_acc_retry", "إعادة المحاولة"},
    {"udebt_acc_save", "حفظ الحساب"},
    {"udebt_acc_bad_phone", "راجع رقم الهاتف"},
    {"udebt_acc_save_failed", "تعذّر حفظ الحساب. أعد المحاولة."},
    {"udebt_acc_check_name", "تعذّر فتح الحساب. راجع الاسم والحسابات المسجّلة."},
    // Recording a payment on a debt
    {"debt_changed_balance", "تحقّق من الرصيد المستحق قبل تسجيل هذه الدفعة"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::debtAr = debtArTexts;
