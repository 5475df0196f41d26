// The institution's inventory (app/institution: the product list, its sheet and catalogues), in French.
// inst_inventory_ar.cpp, inst_inventory_en.cpp and inst_inventory_fr.cpp hold the same keys in the same order.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instInventoryFrTexts[] = {
    {"inst_inv_expiry_date_invalid", "Cette date d’expiration n’est pas une date valide."},
    {"inst_inv_unreadable", "Les données enregistrées des produits sont illisibles sur cet appareil ; rien n’a été modifié."},
    {"inst_inv_changed", "Les produits ont été modifiés entre-temps sur un autre appareil. Réessayez."},
    {"inst_inv_value", "Valeur"},
    {"inst_inv_no_expiry_rows", "Aucun produit suivi en stock"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instInventoryFr = instInventoryFrTexts;
