// The institution's staff, expenses, fixed assets and accounts (app/institution), in English.
// inst_staff_ar.cpp, inst_staff_en.cpp and inst_staff_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instStaffEnTexts[] = {
    {"inst_row_changed", "This record was changed or removed on another device: nothing was changed. Open it again."},
    {"inst_date_unreadable", "This date cannot be read: pick it again."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instStaffEn = instStaffEnTexts;
