// The institution's document stamping tool (app/institution: inst_stamp_*), in English.
// inst_stamp_ar.cpp, inst_stamp_en.cpp and inst_stamp_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instStampEnTexts[] = {
    // Why a document could not be stamped
    {"doc_stamp_not_image", "This file is not an image that can be read."},
    {"doc_stamp_pdf_damaged", "This PDF cannot be read: it is damaged or is not a PDF."},
    {"doc_stamp_pdf_locked", "This PDF is protected by a password. Remove the protection and try again."},
    {"doc_stamp_pdf_empty", "This PDF has no pages."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instStampEn = instStampEnTexts;
