// The institution's contracts and their finance (app/institution: contracts, customer box, deal
// expenses and report), in English.
// inst_contracts_ar.cpp, inst_contracts_en.cpp and inst_contracts_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instContractsEnTexts[] = {
    {"ic_amount_invalid", "Enter a valid amount (digits and a point only)."},
    {"ic_record_vanished", "This record was removed on another device or tab: nothing was saved."},
    {"ic_record_changed", "This record changed on another device or tab: it is shown again and nothing was saved."},
    {"ic_save_failed", "Could not save. Try again."},
    {"ic_header_title", "Set up invoice header"},
    {"ic_header_text", "Complete the institution header (at least the name) first to issue an official invoice."},
    {"ic_open_settings", "Open settings"},
    // The official invoice of a contract's instalment
    {"ic_inv_branch", "Branch"},
    {"ic_inv_nif", "NIF"},
    {"ic_inv_rc", "RC"},
    {"ic_inv_email", "Email"},
    {"ic_inv_phone", "Phone"},
    {"ic_inv_whatsapp", "WhatsApp"},
    {"ic_inv_title", "INVOICE"},
    {"ic_inv_serial", "No"},
    {"ic_inv_date", "Date"},
    {"ic_inv_due", "Due date"},
    {"ic_inv_terms", "Payment terms"},
    {"ic_inv_client", "Client"},
    {"ic_inv_contract", "Contract"},
    {"ic_inv_designation", "Description"},
    {"ic_inv_amount", "Amount"},
    {"ic_inv_service", "Service"},
    {"ic_inv_total", "Total"},
    {"ic_inv_paid", "Paid"},
    {"ic_inv_unpaid", "Unpaid"},
    {"ic_inv_signature", "Signature"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instContractsEn = instContractsEnTexts;
