#include "platform/share_sheet.h"

#include "platform/clipboard.h"
#include "platform/file_dialogs.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

QCoro::Task<bool> DesktopShareSheet::shareFile(QString path, QString subject) {
    if (!QFileInfo(path).isFile()) throw std::runtime_error("the file to share does not exist");
    FileDialogOptions options;
    options.title = subject;
    options.suggestedName = QFileInfo(path).fileName();
    // The save dialog offers the file's own kind (a stamped photo is a PNG).
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) options.filters = {QStringLiteral("PNG (*.png)")};
    else options.filters = {QStringLiteral("PDF (*.pdf)")};
    FileDialogs& dialogs = dialogs_;
    const std::optional<QString> target = co_await dialogs.saveFile(options);
    if (!target || target->isEmpty()) co_return false;
    if (QFileInfo(*target).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) co_return true;
    if (QFile::exists(*target) && !QFile::remove(*target)) throw std::runtime_error("the chosen file cannot be replaced");
    if (!QFile::copy(path, *target)) throw std::runtime_error("the file could not be copied");
    co_return true;
}

QCoro::Task<bool> DesktopShareSheet::shareText(QString text) {
    clipboard_.setText(text);
    co_return true;
}
