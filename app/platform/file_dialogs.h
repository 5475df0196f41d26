#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FileDialogOptions {
    QString title;
    QString directory;       // start folder; empty for the system's choice
    QString suggestedName;   // save dialogs
    QStringList filters;     // e.g. "Spreadsheets (*.xlsx *.csv)"
};

// Open and save dialogs; nothing when the person cancels.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<std::optional<QString>> openFile(FileDialogOptions options) = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(FileDialogOptions options) = 0;
};

class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(FileDialogOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(FileDialogOptions options) override;
};
