// The institution's printed documents, in Arabic.
// inst_pdf_ar.cpp, inst_pdf_en.cpp and inst_pdf_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPdfArTexts[] = {
    {"doc_error_barcode", "تعذّر إنشاء المستند: لا يمكن طباعة الرقم «{field}» في رمز شريطي. استعمل حروفًا لاتينية وأرقامًا في بادئة الأرقام."},
    // The labels of the quote, invoice and commercial invoice pages
    {"ipdf_branch", "فرع"},
    {"ipdf_nif", "النيف الجبائي"},
    {"ipdf_rc", "السجل التجاري"},
    {"ipdf_email", "البريد الإلكتروني"},
    {"ipdf_phone", "الهاتف"},
    {"ipdf_whatsapp", "واتساب"},
    {"ipdf_quote", "عرض سعر"},
    {"ipdf_invoice", "فاتورة"},
    {"ipdf_serial", "رقم"},
    {"ipdf_date", "التاريخ"},
    {"ipdf_valid_until", "صالح حتى"},
    {"ipdf_due_date", "تاريخ الاستحقاق"},
    {"ipdf_terms", "شروط الدفع"},
    {"ipdf_client", "العميل"},
    {"ipdf_project", "المشروع/العقد"},
    {"ipdf_description", "الوصف"},
    {"ipdf_unit", "الوحدة"},
    {"ipdf_qty", "الكمية"},
    {"ipdf_unit_price", "سعر الوحدة"},
    {"ipdf_line_total", "المجموع"},
    {"ipdf_subtotal", "المبلغ قبل الضريبة"},
    {"ipdf_tax", "الضريبة"},
    {"ipdf_total_with_tax", "المبلغ شامل الضريبة"},
    {"ipdf_words", "المبلغ كتابةً"},
    {"ipdf_schedule", "جدول الدفعات"},
    {"ipdf_payment", "الدفعة"},
    {"ipdf_amount", "المبلغ"},
    {"ipdf_status", "الحالة"},
    {"ipdf_paid_status", "مدفوعة"},
    {"ipdf_due_status", "مستحقّة"},
    {"ipdf_collected", "المحصّل"},
    {"ipdf_remaining", "المتبقّي"},
    {"ipdf_signature", "التوقيع"},
    {"ipdf_short_phone", "الهاتف"},
    {"ipdf_city", "المدينة"},
    {"ipdf_customer", "الزبون"},
    {"ipdf_item", "الصنف"},
    {"ipdf_short_unit_price", "سعر الوحدة"},
    {"ipdf_articles", "إجمالي القطع"},
    {"ipdf_served_by", "قدّمها"},
    {"ipdf_total", "الإجمالي"},
    {"ipdf_old_credit", "دين سابق"},
    {"ipdf_new_total", "المجموع الجديد"},
    {"ipdf_paid", "المدفوع"},
    {"ipdf_left_to_pay", "المتبقّي"},
    {"doc_error_read", "تعذّر إنشاء المستند: تعذّرت قراءة السجلات التي يُبنى منها."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instPdfAr = instPdfArTexts;
