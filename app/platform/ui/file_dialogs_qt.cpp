#include "platform/file_dialogs.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace {
QCoro::Task<std::optional<QString>> runDialog(FileDialogOptions options, QFileDialog::AcceptMode mode) {
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), options.title, options.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!options.filters.isEmpty()) dialog->setNameFilters(options.filters);
    if (!options.suggestedName.isEmpty()) dialog->selectFile(options.suggestedName);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return std::nullopt;
    std::optional<QString> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().first();
    dialog->deleteLater();
    co_return chosen;
}
}  // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(FileDialogOptions options) {
    co_return co_await runDialog(std::move(options), QFileDialog::AcceptOpen);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(FileDialogOptions options) {
    co_return co_await runDialog(std::move(options), QFileDialog::AcceptSave);
}
