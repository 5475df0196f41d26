#pragma once
// The update offer: `checkAndShowUpdate` asks the download host whether a newer build exists and,
// if so, shows `UpdateDialog`, from which the user downloads, verifies and starts the installer;
// the program then ends. A mandatory update can only be left through a successful installation.
// The dialog's texts are its own, in Arabic, English or French by the app's language.

#include "services/update_service.h"
#include "ui/kavlo_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class KavloButton;
class QLabel;
class QProgressBar;

class UpdateDialog : public KavloDialog {
    Q_OBJECT
public:
    // Ends the program with an exit code once the installer runs (the application's exit unless given).
    using ExitProgram = std::function<void(int)>;

    struct Texts {
        QString title;
        QString body;         // before the download
        QString downloading;  // while downloading
        QString later;
        QString updateNow;
        QString mismatch;     // the file did not verify
        QString unsupported;  // this system cannot run the installer
        QString failed;       // the download or the start of the installer failed
    };
    // What a failed download says: the sentence in the language, with the refusing server's
    // status after it ("HTTP 404"); the other technical reasons are diagnostics for the log.
    static QString failureText(const Texts& texts, const QString& errorText);
    // "fr" French, "en" English, any other language Arabic.
    static Texts texts(const QString& language, const QString& version);

    ~UpdateDialog() override;

    static UpdateDialog* create(UpdateOffer offer, UpdateService& service, QString language, ExitProgram exitProgram = {});

    bool downloading() const { return downloading_; }
    std::optional<double> progress() const { return progress_; }
    std::optional<QString> error() const { return error_; }
    // Whether a tap outside or Escape may close it now.
    bool dismissible() const { return !offer_.force && !downloading_; }

    QString bodyText() const;
    QProgressBar* progressBar() const { return bar_; }
    KavloButton* laterButton() const { return later_; }
    KavloButton* updateButton() const { return update_; }

    // Download, verify, start, exit; failures stay in the dialog.
    QCoro::Task<> install();

protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts {
        QLabel* body;
        QProgressBar* bar;
        QLabel* error;
        KavloButton* later;
        KavloButton* update;
    };
    UpdateDialog(const Options& options, Parts parts, UpdateOffer offer, UpdateService& service, QString language,
                 ExitProgram exitProgram);
    void refresh();

    UpdateOffer offer_;
    UpdateService& service_;
    QString language_;
    ExitProgram exit_;
    Texts texts_;
    QLabel* body_;
    QProgressBar* bar_;
    QLabel* errorLabel_;
    KavloButton* later_;
    KavloButton* update_;
    bool downloading_ = false;
    std::optional<double> progress_;
    std::optional<QString> error_;
    QPointer<QWidget> watchedHost_;  // the page whose Escape key this dialog holds back
};

// Fetches the manifest and, when it offers a newer build and `context` is still shown, shows the
// dialog and waits until it is closed. Fails silently.
QCoro::Task<> checkAndShowUpdate(QWidget* context, UpdateService& service, UpdateDialog::ExitProgram exitProgram = {});
