#pragma once
// The program's self-update: a small manifest on the download host announces a newer build; its
// installer is downloaded into a private folder made for this run, checked against the
// manifest's SHA-256 digest, and only then started.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppFolders;
class Clock;
class HttpClient;
class InstallerLauncher;
class QNetworkAccessManager;
class QTemporaryDir;

struct UpdateOffer {
    QString version;
    QString url;
    QString sha256;  // lower case
    bool force = false;
    bool operator==(const UpdateOffer&) const = default;
};

struct UpdateInstallResult {
    enum class Kind {
        started,         // the verified installer runs; the program should exit with code 0
        failed,          // errorText says why ("HTTP 404", a network or file error)
        digestMismatch,  // the file did not verify and was deleted
        unsupported,     // this system cannot run the installer
    };
    Kind kind = Kind::failed;
    QString errorText;
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    static constexpr int currentBuild = 4120;
    static constexpr auto manifestPath = "/downloads/windows/windows-version.json";
    static const QStringList& installerArguments();  // "/SILENT", "/SUPPRESSMSGBOXES", ...

    // downloadBase: the download host's origin (AppConfig downloadBase()).
    UpdateService(QString downloadBase, AppFolders& folders, const Clock& clock, InstallerLauncher& launcher,
                  QObject* parent = nullptr);
    ~UpdateService() override;

    // The offer in a manifest body, when it announces a build above this one with an installer
    // on the download host and a 64-character digest; nothing otherwise.
    static std::optional<UpdateOffer> parseManifest(const QByteArray& body, const QString& downloadBase);
    // Same scheme, host and port as the download host.
    static bool onDownloadHost(const QString& url, const QString& downloadBase);
    // "kavlo-setup-" + the version with anything but letters, digits, ".", "-" and "_" made "_".
    static QString installerFileName(const QString& version);
    // received / total when the total is known (at least 1); nothing otherwise.
    static std::optional<double> progressFraction(qint64 received, qint64 total);

    // Fetches the manifest (10 s limit); nothing on any failure.
    QCoro::Task<std::optional<UpdateOffer>> check();
    // Downloads, verifies and starts the installer. `progress` gets the fraction after each chunk
    // (nothing while the size is unknown).
    QCoro::Task<UpdateInstallResult> install(UpdateOffer offer, std::function<void(std::optional<double>)> progress);

    // The folder this run downloads into (made on first use); empty until then.
    QString downloadFolder() const;

private:
    QString downloadBase_;
    AppFolders& folders_;
    const Clock& clock_;
    InstallerLauncher& launcher_;
    HttpClient* http_;
    QNetworkAccessManager* nam_;
    std::unique_ptr<QTemporaryDir> folder_;
};
