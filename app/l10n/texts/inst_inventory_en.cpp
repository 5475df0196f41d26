// The institution's inventory (app/institution: the product list, its sheet and catalogues), in English.
// inst_inventory_ar.cpp, inst_inventory_en.cpp and inst_inventory_fr.cpp hold the same keys in the same order.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instInventoryEnTexts[] = {
    {"inst_inv_expiry_date_invalid", "This expiry date is not a valid date."},
    {"inst_inv_unreadable", "The stored product data cannot be read on this device; nothing was changed."},
    {"inst_inv_changed", "The products were changed on another device meanwhile. Try again."},
    {"inst_inv_value", "Value"},
    {"inst_inv_no_expiry_rows", "No tracked product in stock"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instInventoryEn = instInventoryEnTexts;
