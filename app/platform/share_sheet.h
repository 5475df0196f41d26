#pragma once
// Sharing a file or a text. On the desktop a file is shared by saving a copy where the person
// chooses (the save dialog) and a text by putting it on the clipboard. Each answers whether it was
// shared (false: the person cancelled); a copy that cannot be written throws.

#include <QCoro/QCoroTask>
#include <QString>

class Clipboard;
class FileDialogs;

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual QCoro::Task<bool> shareFile(QString path, QString subject) = 0;
    virtual QCoro::Task<bool> shareText(QString text) = 0;
};

class DesktopShareSheet final : public ShareSheet {
public:
    // Both must outlive the sheet (the platform owns all three).
    DesktopShareSheet(FileDialogs& dialogs, Clipboard& clipboard) : dialogs_(dialogs), clipboard_(clipboard) {}
    QCoro::Task<bool> shareFile(QString path, QString subject) override;
    QCoro::Task<bool> shareText(QString text) override;

private:
    FileDialogs& dialogs_;
    Clipboard& clipboard_;
};
