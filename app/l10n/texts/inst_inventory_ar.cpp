// The institution's inventory (app/institution: the product list, its sheet and catalogues), in Arabic.
// inst_inventory_ar.cpp, inst_inventory_en.cpp and inst_inventory_fr.cpp hold the same keys in the same order.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instInventoryArTexts[] = {
    {"inst_inv_expiry_date_invalid", "تاريخ انتهاء الصلاحية هذا ليس تاريخًا صحيحًا."},
    {"inst_inv_unreadable", "تتعذر قراءة بيانات المنتجات المحفوظة على هذا الجهاز؛ لم يتغير شيء."},
    {"inst_inv_changed", "عُدّلت المنتجات على جهاز آخر في الأثناء. حاول مرة أخرى."},
    {"inst_inv_value", "القيمة"},
    {"inst_inv_no_expiry_rows", "لا يوجد منتج متتبَّع في المخزون"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instInventoryAr = instInventoryArTexts;
