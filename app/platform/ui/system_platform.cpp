#include "platform/platform.h"

#include <QDir>

Platform Platform::system() {
    Platform p;
    p.folders = std::make_unique<QtAppFolders>();
    p.preferences = std::make_unique<IniPreferences>(QDir(p.folders->support()).filePath(QStringLiteral("preferences.ini")));
    p.secureStorage = std::make_unique<KeychainSecureStorage>(QStringLiteral("Kavlo"));
    p.urlLauncher = std::make_unique<QtUrlLauncher>();
    p.clipboard = std::make_unique<QtClipboard>();
    p.fileDialogs = std::make_unique<QtFileDialogs>();
    p.localAuth = LocalAuth::system();
    p.printer = std::make_unique<QtDocumentPrinter>();
    p.shareSheet = std::make_unique<DesktopShareSheet>(*p.fileDialogs, *p.clipboard);
    p.rasterizer = std::make_unique<LibraryPdfRasterizer>();
    return p;
}
