// The institution's printed documents, in French.
// inst_pdf_ar.cpp, inst_pdf_en.cpp and inst_pdf_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPdfFrTexts[] = {
    {"doc_error_barcode", "Le document n’a pas pu être créé : le numéro « {field} » ne peut pas être imprimé en code-barres. Utilisez des lettres latines et des chiffres dans le préfixe des numéros."},
    // The labels of the quote, invoice and commercial invoice pages
    {"ipdf_branch", "Succursale"},
    {"ipdf_nif", "NIF"},
    {"ipdf_rc", "RC"},
    {"ipdf_email", "Email"},
    {"ipdf_phone", "Téléphone"},
    {"ipdf_whatsapp", "WhatsApp"},
    {"ipdf_quote", "DEVIS"},
    {"ipdf_invoice", "FACTURE"},
    {"ipdf_serial", "N°"},
    {"ipdf_date", "Date"},
    {"ipdf_valid_until", "Valable jusqu'au"},
    {"ipdf_due_date", "Échéance"},
    {"ipdf_terms", "Conditions"},
    {"ipdf_client", "Client"},
    {"ipdf_project", "Projet/Contrat"},
    {"ipdf_description", "Désignation"},
    {"ipdf_unit", "Unité"},
    {"ipdf_qty", "Qté"},
    {"ipdf_unit_price", "Prix unit."},
    {"ipdf_line_total", "Total"},
    {"ipdf_subtotal", "Montant HT"},
    {"ipdf_tax", "TVA"},
    {"ipdf_total_with_tax", "Montant TTC"},
    {"ipdf_words", "Montant en lettres"},
    {"ipdf_schedule", "Échéancier"},
    {"ipdf_payment", "Paiement"},
    {"ipdf_amount", "Montant"},
    {"ipdf_status", "Statut"},
    {"ipdf_paid_status", "Payée"},
    {"ipdf_due_status", "Dû"},
    {"ipdf_collected", "Encaissé"},
    {"ipdf_remaining", "Restant"},
    {"ipdf_signature", "Signature"},
    {"ipdf_short_phone", "Tél"},
    {"ipdf_city", "Ville"},
    {"ipdf_customer", "Client"},
    {"ipdf_item", "Article"},
    {"ipdf_short_unit_price", "P.U."},
    {"ipdf_articles", "Total Articles"},
    {"ipdf_served_by", "Servi par"},
    {"ipdf_total", "Total"},
    {"ipdf_old_credit", "Ancien Crédit"},
    {"ipdf_new_total", "Nouveau Total"},
    {"ipdf_paid", "Versé"},
    {"ipdf_left_to_pay", "Reste à Régler"},
    {"doc_error_read", "Le document n’a pas pu être créé : les enregistrements dont il est fait n’ont pas pu être lus."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instPdfFr = instPdfFrTexts;
