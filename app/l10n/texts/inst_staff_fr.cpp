// The institution's staff, expenses, fixed assets and accounts (app/institution), in French.
// inst_staff_ar.cpp, inst_staff_en.cpp and inst_staff_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instStaffFrTexts[] = {
    {"inst_row_changed", "Cet enregistrement a été modifié ou supprimé sur un autre appareil : rien n’a été changé. Rouvrez-le."},
    {"inst_date_unreadable", "Cette date est illisible : choisissez-la de nouveau."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instStaffFr = instStaffFrTexts;
