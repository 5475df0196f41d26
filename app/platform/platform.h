#pragma once

#include "platform/app_folders.h"
#include "platform/clipboard.h"
#include "platform/document_printer.h"
#include "platform/file_dialogs.h"
#include "platform/local_auth.h"
#include "platform/pdf_rasterizer.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"

#include <memory>

// The system services the program reaches: each an interface with a Qt implementation; the test
// doubles are in platform/doubles/ (the `kavlo_doubles` library, which the program does not link).
struct Platform {
    std::unique_ptr<AppFolders> folders;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SecureStorage> secureStorage;
    std::unique_ptr<UrlLauncher> urlLauncher;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<FileDialogs> fileDialogs;
    std::unique_ptr<LocalAuth> localAuth;
    std::unique_ptr<DocumentPrinter> printer;  // the print dialog for finished documents
    std::unique_ptr<ShareSheet> shareSheet;    // sharing a file or a text
    std::unique_ptr<PdfRasterizer> rasterizer; // the pages of a PDF as pictures (the stamping tool)

    // The real services; the preferences live in "preferences.ini" in the support folder.
    static Platform system();
};
