// The institution's document stamping tool (app/institution: inst_stamp_*), in French.
// inst_stamp_ar.cpp, inst_stamp_en.cpp and inst_stamp_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instStampFrTexts[] = {
    // Why a document could not be stamped
    {"doc_stamp_not_image", "Ce fichier n’est pas une image lisible."},
    {"doc_stamp_pdf_damaged", "Ce PDF est illisible : il est endommagé ou n’est pas un PDF."},
    {"doc_stamp_pdf_locked", "Ce PDF est protégé par un mot de passe. Retirez la protection puis réessayez."},
    {"doc_stamp_pdf_empty", "Ce PDF ne contient aucune page."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instStampFr = instStampFrTexts;
