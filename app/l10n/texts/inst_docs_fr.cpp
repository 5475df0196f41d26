// The institution's documents list and document page (app/institution), in French.
// inst_docs_ar.cpp and inst_docs_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instDocsFrTexts[] = {
    // Institution documents: a write refused
    {"inst_docs_changed_elsewhere", "Ce document a été modifié sur un autre appareil depuis son ouverture. Il est affiché à nouveau tel qu’il est ; réessayez si besoin."},
    {"inst_docs_write_failed", "Le document n’a pas pu être enregistré. Rien n’a été écrit ; réessayez."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instDocsFr = instDocsFrTexts;
