// The institution's import (app/import: inst_import_*), in English.
// inst_import_ar.cpp, inst_import_en.cpp and inst_import_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instImportEnTexts[] = {
    // Why an institution import or undo was refused
    {"inst_imp_unreadable", "Some of the institution's stored data cannot be read on this device: nothing was imported or undone, and nothing was written over it."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instImportEn = instImportEnTexts;
