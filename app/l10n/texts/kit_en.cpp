// The UI kit and the shared controls (app/ui, app/widgets), in English.
// kit_ar.cpp and kit_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry kitEnTexts[] = {
    // Program lock
    {"lock_title", "App locked"},
    {"lock_unlock", "Unlock"},
    // Stock count fields
    {"stock_full_packs", "Full packs ({unit})"},
    {"stock_loose_pieces", "Loose units ({unit})"},
    {"stock_count_total", "Total on hand"},
    // Search bar and document numbers
    {"search_hint", "Search"},
    {"search_clear", "Clear search"},
    {"doc_not_found", "No record with this number"},
    {"doc_copy_number", "Copy number"},
    {"doc_number_copied", "Number copied"},
    // Barcode and scanner
    {"scan_barcode", "Scan Barcode"},
    {"barcode", "Barcode"},
    {"barcode_hint", "Scan or type the barcode"},
    {"enable_torch", "Turn on flashlight"},
    {"switch_camera", "Switch camera"},
    {"barcode_exists", "Barcode already registered: {name}"},
    {"camera_permission_required", "Camera permission required"},
    {"scanner_hid_title", "Scanner ready to receive"},
    {"scanner_hid_hint", "Point the scanner at the barcode, then press Enter"},
    {"scanner_com_port", "COM Port"},
    {"scanner_select_port", "Select port"},
    {"scanner_baud", "Baud rate"},
    {"scanner_connect", "Connect"},
    {"scanner_disconnect", "Disconnect"},
    {"scanner_ready", "Scanner connected and ready"},
    {"scanner_port_error", "Failed to open port"},
    {"scanner_connecting", "Connecting…"},
    {"scanner_idle", "Not connected"},
    // Secure store
    {"secure_store_unavailable", "The system's secure store (keyring or Credential Manager) is not available, so Kavlo cannot keep your sign-in: you stay signed in for this session only, and syncing may be refused. Make sure the secure store is running and unlocked, then restart Kavlo."},
    // Table pager (Arabic whatever the interface language)
    {"table_previous", "السابق"},
    {"table_next", "التالي"},
    {"table_rows", "صفوف"},
    // Update dialog
    {"update_title", "Update Available"},
    {"update_body", "Version {version} is ready. It will be downloaded and installed, then the app restarts."},
    {"update_downloading", "Downloading version {version}…"},
    {"update_later", "Later"},
    {"update_now", "Update Now"},
    {"update_mismatch", "File integrity check failed"},
    {"update_unsupported", "Installing updates is not supported on this system."},
    {"update_failed", "The update could not be downloaded"},
    // Cash box guard
    {"cashbox_restricted", "Restricted section"},
    // Private amounts
    {"private_amount_show", "Show"},
    {"private_amount_hide", "Hide"},
    // Date and time pickers
    {"picker_title_date", "Select date"},
    {"picker_title_time", "Select time"},
    {"picker_title_range", "Select period"},
    // Books that could not be read
    {"book_unreadable_pulled", "The server sent a copy of {book} that could not be read. Your book was kept as it is; the copy was set aside and goes into your next backup export."},
    {"book_unreadable_stored", "{book} could not be read on this device. It was set aside for your next backup export, and the book was emptied so you can go on; the server's copy comes back at the next sync."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::kitEn = kitEnTexts;
