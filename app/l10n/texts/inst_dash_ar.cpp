// The institution's dashboard and period report (app/institution: inst_dash_*), in Arabic.
// inst_dash_ar.cpp, inst_dash_en.cpp and inst_dash_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instDashArTexts[] = {
    // The report's period moves
    {"inst_dash_previous_period", "الفترة السابقة"},
    {"inst_dash_next_period", "الفترة التالية"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instDashAr = instDashArTexts;
