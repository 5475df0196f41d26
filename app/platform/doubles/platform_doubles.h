#pragma once
// The platform services' test doubles: in memory, recording, scripted. They live in the
// `kavlo_doubles` library, which only tests and benchmarks link, so the program does not carry them.

#include "platform/clipboard.h"
#include "platform/document_printer.h"
#include "platform/file_dialogs.h"
#include "platform/installer_launcher.h"
#include "platform/local_auth.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

// Kept in memory only.
class MemoryPreferences final : public Preferences {
public:
    bool contains(const QString& key) const override { return values_.contains(key); }
    bool remove(const QString& key) override;
    QStringList keys() const override { return values_.keys(); }

protected:
    std::optional<QVariant> read(const QString& key) const override;
    bool write(const QString& key, const QVariant& value) override;

private:
    QHash<QString, QVariant> values_;
};

// Kept in memory. `failing` makes every call fail, like a system without a secret service.
class MemorySecureStorage final : public SecureStorage {
public:
    bool failing = false;
    const QHash<QString, QString>& values() const { return values_; }

protected:
    QCoro::Task<Answer> readEntry(QString key) override;
    QCoro::Task<bool> writeEntry(QString key, QString value) override;
    QCoro::Task<bool> removeEntry(QString key) override;

private:
    QHash<QString, QString> values_;
};

// Records what was launched; `handler`, when set, plays the system (a browser following a link, say).
class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl& url) const override;
    QCoro::Task<bool> launch(QUrl url) override;

    QList<QUrl> launched;
    QStringList launchableSchemes{QStringLiteral("http"), QStringLiteral("https")};
    std::function<void(const QUrl&)> handler;
};

class MemoryClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { text_ = text; }
    QString text() const override { return text_; }

private:
    QString text_;
};

// Answers from a queue (nothing once it is empty) and records what was asked.
class ScriptedFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(FileDialogOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(FileDialogOptions options) override;

    QList<std::optional<QString>> answers;
    QList<FileDialogOptions> asked;

private:
    std::optional<QString> next(FileDialogOptions options);
};

// Answers as scripted; a request stays open until `finish` when `holdRequests`.
class FakeLocalAuth final : public QObject, public LocalAuth {
    Q_OBJECT
public:
    bool biometrics = true;
    bool deviceSupported = true;
    bool result = true;          // the answer of a request
    bool throwOnRequest = false; // the request breaks
    std::optional<LocalAuthError> error;  // the request cannot be put
    bool holdRequests = false;   // requests wait for finish()
    int requests = 0;
    QString lastReason;

    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<kavlo::Result<bool, LocalAuthError>> authenticate(QString reason, LocalAuthOptions options) override;
    // Ends the held request with `ok`.
    void finish(bool ok);
    bool pending() const { return pending_; }

signals:
    void finished(bool ok);

private:
    bool pending_ = false;
};

// Remembers what it was asked to start and answers as told.
class RecordingInstallerLauncher final : public InstallerLauncher {
public:
    InstallerStart start(const QString& program, const QStringList& arguments) override {
        calls.append({program, arguments});
        return answer;
    }
    InstallerStart answer = InstallerStart::started;
    QList<std::pair<QString, QStringList>> calls;
};

// Writes down every print job; answers `outcome`, or fails when `failing`.
class RecordingDocumentPrinter final : public DocumentPrinter {
public:
    struct Job {
        QString name;
        QByteArray pdf;
    };
    QCoro::Task<PrintOutcome> print(QString jobName, QByteArray pdf) override;

    QList<Job> jobs;
    PrintOutcome outcome = PrintOutcome::printed;
    bool failing = false;
};

// Writes down what was shared; answers `shared`, or fails when `failing`.
class RecordingShareSheet final : public ShareSheet {
public:
    QCoro::Task<bool> shareFile(QString path, QString subject) override;
    QCoro::Task<bool> shareText(QString text) override;

    QList<std::pair<QString, QString>> files;  // path, subject
    QStringList texts;
    bool shared = true;
    bool failing = false;
};
