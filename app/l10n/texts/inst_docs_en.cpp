// The institution's documents list and document page (app/institution), in English.
// inst_docs_ar.cpp and inst_docs_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instDocsEnTexts[] = {
    // Institution documents: a write refused
    {"inst_docs_changed_elsewhere", "This document changed on another device since it was opened. It is shown again as it is now; try again if needed."},
    {"inst_docs_write_failed", "The document could not be saved. Nothing was written; try again."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instDocsEn = instDocsEnTexts;
