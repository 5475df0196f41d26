// The institution's import (app/import: inst_import_*), in French.
// inst_import_ar.cpp, inst_import_en.cpp and inst_import_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instImportFrTexts[] = {
    // Why an institution import or undo was refused
    {"inst_imp_unreadable", "Certaines données enregistrées de l'établissement ne peuvent pas être lues sur cet appareil : rien n'a été importé ni annulé, et rien n'a été écrit par-dessus."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instImportFr = instImportFrTexts;
