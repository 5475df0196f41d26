// The institution's contracts and their finance (app/institution: contracts, customer box, deal
// expenses and report), in French.
// inst_contracts_ar.cpp, inst_contracts_en.cpp and inst_contracts_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instContractsFrTexts[] = {
    {"ic_amount_invalid", "Saisissez un montant valide (chiffres et point seulement)."},
    {"ic_record_vanished", "Cet enregistrement a été supprimé sur un autre appareil ou onglet : rien n’a été enregistré."},
    {"ic_record_changed", "Cet enregistrement a changé sur un autre appareil ou onglet : il est affiché de nouveau et rien n’a été enregistré."},
    {"ic_save_failed", "Enregistrement impossible. Réessayez."},
    {"ic_header_title", "Configurer l'en-tête"},
    {"ic_header_text", "Complétez l'en-tête (au moins le nom) avant d'émettre une facture."},
    {"ic_open_settings", "Ouvrir"},
    // The official invoice of a contract's instalment
    {"ic_inv_branch", "Succursale"},
    {"ic_inv_nif", "NIF"},
    {"ic_inv_rc", "RC"},
    {"ic_inv_email", "Email"},
    {"ic_inv_phone", "Téléphone"},
    {"ic_inv_whatsapp", "WhatsApp"},
    {"ic_inv_title", "FACTURE"},
    {"ic_inv_serial", "N°"},
    {"ic_inv_date", "Date"},
    {"ic_inv_due", "Échéance"},
    {"ic_inv_terms", "Conditions"},
    {"ic_inv_client", "Client"},
    {"ic_inv_contract", "Contrat"},
    {"ic_inv_designation", "Désignation"},
    {"ic_inv_amount", "Montant"},
    {"ic_inv_service", "Service"},
    {"ic_inv_total", "Total"},
    {"ic_inv_paid", "Payée"},
    {"ic_inv_unpaid", "Impayée"},
    {"ic_inv_signature", "Signature"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instContractsFr = instContractsFrTexts;
