#include "platform/file_dialogs.h"

std::optional<QString> ScriptedFileDialogs::next(FileDialogOptions options) {
    asked.append(std::move(options));
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::openFile(FileDialogOptions options) {
    co_return next(std::move(options));
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::saveFile(FileDialogOptions options) {
    co_return next(std::move(options));
}
