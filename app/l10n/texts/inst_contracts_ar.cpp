// The institution's contracts and their finance (app/institution: contracts, customer box, deal
// expenses and report), in Arabic.
// inst_contracts_ar.cpp, inst_contracts_en.cpp and inst_contracts_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instContractsArTexts[] = {
    {"ic_amount_invalid", "أدخل مبلغاً صحيحاً (أرقام ونقطة فقط)."},
    {"ic_record_vanished", "حُذف هذا السجل على جهاز أو تبويب آخر: لم يُحفظ شيء."},
    {"ic_record_changed", "تغيّر هذا السجل على جهاز أو تبويب آخر: أُعيد عرضه ولم يُحفظ شيء."},
    {"ic_save_failed", "تعذّر الحفظ. حاول مجدداً."},
    {"ic_header_title", "إعداد رأس الفاتورة"},
    {"ic_header_text", "أكمل بيانات رأس المؤسسة (الاسم على الأقل) أولاً لإصدار فاتورة رسمية."},
    {"ic_open_settings", "فتح الإعدادات"},
    // The official invoice of a contract's instalment
    {"ic_inv_branch", "فرع"},
    {"ic_inv_nif", "النيف الجبائي"},
    {"ic_inv_rc", "السجل التجاري"},
    {"ic_inv_email", "البريد الإلكتروني"},
    {"ic_inv_phone", "الهاتف"},
    {"ic_inv_whatsapp", "واتساب"},
    {"ic_inv_title", "فاتورة"},
    {"ic_inv_serial", "رقم"},
    {"ic_inv_date", "التاريخ"},
    {"ic_inv_due", "تاريخ الاستحقاق"},
    {"ic_inv_terms", "شروط الدفع"},
    {"ic_inv_client", "العميل"},
    {"ic_inv_contract", "العقد"},
    {"ic_inv_designation", "البيان"},
    {"ic_inv_amount", "المبلغ"},
    {"ic_inv_service", "خدمة"},
    {"ic_inv_total", "الإجمالي"},
    {"ic_inv_paid", "مدفوعة"},
    {"ic_inv_unpaid", "غير مدفوعة"},
    {"ic_inv_signature", "التوقيع"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instContractsAr = instContractsArTexts;
