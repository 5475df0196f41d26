// The institution's document editor (app/institution/ui/inst_document_editor), in English.
// inst_editor_ar.cpp, inst_editor_en.cpp and inst_editor_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instEditorEnTexts[] = {
    {"inst_doc_client_required", "Enter the client's name before saving"},
    {"inst_doc_tax_invalid", "Tax rate: enter a number from 0 to 100 (digits and a point only)"},
    {"inst_doc_qty_positive", "Quantity must be greater than zero"},
    {"inst_doc_changed_elsewhere", "This document was changed on another device since you opened it. Nothing was saved: close it, open it again and redo your change."},
    {"inst_doc_unreadable", "This document's stored data cannot be read by this version of the program: nothing was saved over it."},
    {"inst_doc_print_failed", "The document could not be printed or shared"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instEditorEn = instEditorEnTexts;
