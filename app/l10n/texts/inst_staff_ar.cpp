// The institution's staff, expenses, fixed assets and accounts (app/institution), in Arabic.
// inst_staff_ar.cpp, inst_staff_en.cpp and inst_staff_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instStaffArTexts[] = {
    {"inst_row_changed", "تم تعديل هذا السجل أو حذفه على جهاز آخر: لم يتغير شيء. افتحه من جديد."},
    {"inst_date_unreadable", "لا يمكن قراءة هذا التاريخ: اختره من جديد."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instStaffAr = instStaffArTexts;
