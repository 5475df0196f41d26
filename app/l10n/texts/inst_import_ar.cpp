// The institution's import (app/import: inst_import_*), in Arabic.
// inst_import_ar.cpp, inst_import_en.cpp and inst_import_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instImportArTexts[] = {
    // Why an institution import or undo was refused
    {"inst_imp_unreadable", "تعذّرت قراءة بعض بيانات المؤسسة المحفوظة على هذا الجهاز: لم يُستورد أو يُلغَ شيء، ولم يُكتب فوقها شيء."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instImportAr = instImportArTexts;
