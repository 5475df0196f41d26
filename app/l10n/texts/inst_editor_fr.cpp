// The institution's document editor (app/institution/ui/inst_document_editor), in French.
// inst_editor_ar.cpp, inst_editor_en.cpp and inst_editor_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instEditorFrTexts[] = {
    {"inst_doc_client_required", "Saisissez le nom du client avant d'enregistrer"},
    {"inst_doc_tax_invalid", "Taux de TVA : saisissez un nombre de 0 à 100 (chiffres et un point seulement)"},
    {"inst_doc_qty_positive", "La quantité doit être supérieure à zéro"},
    {"inst_doc_changed_elsewhere", "Ce document a été modifié sur un autre appareil depuis son ouverture. Rien n'a été enregistré : fermez-le, rouvrez-le et refaites votre modification."},
    {"inst_doc_unreadable", "Les données enregistrées de ce document ne peuvent pas être lues par cette version du programme : rien n'a été enregistré par-dessus."},
    {"inst_doc_print_failed", "Impossible d'imprimer ou de partager le document"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instEditorFr = instEditorFrTexts;
