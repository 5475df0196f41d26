#include "services/update_service.h"

#include "platform/app_folders.h"
#include "platform/installer_launcher.h"
#include "net/http_client.h"
#include "utils/clock.h"
#include "utils/json_util.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

constexpr int manifestTimeoutMs = 10000;
constexpr int downloadStartTimeoutMs = 30000;

// "any, taken as text": a text as it is, absent or null as "", anything else in its JSON form.
QString anyAsText(const Json& object, const char* key) {
    const Json* v = json::field(object, key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    return QString::fromStdString(json::dump(*v));
}

int defaultPort(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
}

QString sha256Of(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *ok = hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

const QStringList& UpdateService::installerArguments() {
    static const QStringList args{QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                  QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RESTARTAPPLICATIONS")};
    return args;
}

UpdateService::UpdateService(QString downloadBase, AppFolders& folders, const Clock& clock,
                             InstallerLauncher& launcher, QObject* parent)
    : QObject(parent),
      downloadBase_(std::move(downloadBase)),
      folders_(folders),
      clock_(clock),
      launcher_(launcher),
      http_(new HttpClient(downloadBase_, HttpTimeouts{}, this)),
      nam_(new QNetworkAccessManager(this)) {}

UpdateService::~UpdateService() = default;

bool UpdateService::onDownloadHost(const QString& url, const QString& downloadBase) {
    const QUrl u(url);
    const QUrl base(downloadBase);
    if (!u.isValid() || !base.isValid() || u.host().isEmpty()) return false;
    return u.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           u.host().compare(base.host(), Qt::CaseInsensitive) == 0 && defaultPort(u) == defaultPort(base) &&
           u.userInfo().isEmpty();
}

std::optional<UpdateOffer> UpdateService::parseManifest(const QByteArray& body, const QString& downloadBase) {
    const auto text = QString::fromUtf8(body);
    if (text.toUtf8() != body) return std::nullopt;  // not UTF-8
    const auto parsed = json::parse(std::string_view(body.constData(), body.size()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& m = *parsed;

    qint64 build = 0;
    if (const Json* b = json::field(m, "build")) {
        if (!b->is_number()) return std::nullopt;
        const double d = b->get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        build = b->is_number_integer() ? b->get<qint64>() : static_cast<qint64>(std::trunc(d));
    }
    UpdateOffer offer;
    offer.url = anyAsText(m, "url");
    offer.sha256 = anyAsText(m, "sha256").toLower();
    offer.version = anyAsText(m, "version");
    const Json* force = json::field(m, "force");
    offer.force = force && force->is_boolean() && force->get<bool>();

    if (build <= currentBuild || offer.url.isEmpty() || offer.sha256.size() != 64) return std::nullopt;
    // Only an installer on the configured download host is ever fetched and run.
    if (!onDownloadHost(offer.url, downloadBase)) return std::nullopt;
    return offer;
}

QString UpdateService::installerFileName(const QString& version) {
    QString safe = version;
    for (QChar& c : safe) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'.' || c == u'-' || c == u'_';
        if (!ok) c = u'_';
    }
    return QStringLiteral("kavlo-setup-") + safe + QStringLiteral(".exe");
}

std::optional<double> UpdateService::progressFraction(qint64 received, qint64 total) {
    if (total < 1) return std::nullopt;
    return static_cast<double>(received) / static_cast<double>(total);
}

QString UpdateService::downloadFolder() const {
    return folder_ ? folder_->path() : QString();
}

QCoro::Task<std::optional<UpdateOffer>> UpdateService::check() {
    if (downloadBase_.isEmpty()) co_return std::nullopt;
    QPointer<UpdateService> self(this);
    HttpRequest request;
    request.path = QString::fromLatin1(manifestPath);
    request.query = {{QStringLiteral("t"), QString::number(clock_.now().msecs())}};
    request.totalTimeout = std::chrono::milliseconds(manifestTimeoutMs);
    const HttpResponse response = co_await http_->send(std::move(request));
    if (!self) co_return std::nullopt;
    if (!response.ok() || response.status != 200) co_return std::nullopt;
    co_return parseManifest(response.body, downloadBase_);
}

QCoro::Task<UpdateInstallResult> UpdateService::install(UpdateOffer offer,
                                                       std::function<void(std::optional<double>)> progress) {
    QPointer<UpdateService> self(this);
    UpdateInstallResult result;
    if (!onDownloadHost(offer.url, downloadBase_)) {
        result.errorText = QStringLiteral("The installer is not on the download host");
        co_return result;
    }
    if (!folder_) {
        // A folder only this user can read and write, so nobody can swap the file between the
        // check and the start.
        auto dir = std::make_unique<QTemporaryDir>(QDir(folders_.temp()).filePath(QStringLiteral("kavlo-update-XXXXXX")));
        if (!dir->isValid()) {
            result.errorText = dir->errorString();
            co_return result;
        }
        folder_ = std::move(dir);
    }
    const QString path = QDir(folder_->path()).filePath(installerFileName(offer.version));

    QNetworkRequest nr{QUrl(offer.url)};
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QPointer<QNetworkReply> reply = nam_->get(nr);

    QFile file(path);
    bool started = false;
    bool timedOut = false;
    int status = 0;
    qint64 received = 0;
    qint64 total = 0;
    QString writeError;
    QObject context;
    QTimer startTimer;
    startTimer.setSingleShot(true);
    QObject::connect(&startTimer, &QTimer::timeout, &context, [&] {
        if (started || !reply) return;
        timedOut = true;
        reply->abort();
    });
    auto onMeta = [&] {
        if (started || !reply) return;
        started = true;
        startTimer.stop();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (status == 200 && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            writeError = file.errorString();
            reply->abort();
        }
    };
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, &context, onMeta);
    QObject::connect(reply.data(), &QNetworkReply::readyRead, &context, [&] {
        onMeta();
        if (!reply || status != 200 || !file.isOpen()) return;
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            reply->abort();
            return;
        }
        received += chunk.size();
        if (self && progress) {
            if (const auto f = progressFraction(received, total)) progress(*f);
        }
    });
    startTimer.start(downloadStartTimeoutMs);
    if (!reply->isFinished()) co_await qCoro(reply.data()).waitForFinished();
    startTimer.stop();
    if (!self) co_return result;
    if (!reply) {
        result.errorText = QStringLiteral("The download was dropped");
        co_return result;
    }
    onMeta();
    if (status == 200 && file.isOpen() && reply->isOpen()) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && file.write(rest) != rest.size()) writeError = file.errorString();
    }
    const auto networkError = reply->error();
    const QString networkErrorText = reply->errorString();
    reply->disconnect(&context);
    reply->deleteLater();
    const bool flushed = !file.isOpen() || file.flush();
    file.close();

    if (timedOut) {
        result.errorText = QStringLiteral("The download did not start within 30 s");
    } else if (!writeError.isEmpty()) {
        result.errorText = writeError;
    } else if (status != 0 && status != 200) {
        result.errorText = QStringLiteral("HTTP %1").arg(status);
    } else if (networkError != QNetworkReply::NoError || status == 0) {
        result.errorText = networkErrorText;
    } else if (!flushed) {
        result.errorText = QStringLiteral("The installer could not be written");
    }
    if (!result.errorText.isEmpty()) co_return result;

    bool readOk = false;
    const QString digest = sha256Of(path, &readOk);
    if (!readOk) {
        result.errorText = QStringLiteral("The installer could not be read back");
        co_return result;
    }
    if (digest != offer.sha256.toLower()) {
        QFile::remove(path);
        result.kind = UpdateInstallResult::Kind::digestMismatch;
        co_return result;
    }
    switch (launcher_.start(path, installerArguments())) {
    case InstallerStart::started:
        folder_->setAutoRemove(false);  // the installer runs from there after this program ends
        result.kind = UpdateInstallResult::Kind::started;
        break;
    case InstallerStart::unsupported:
        result.kind = UpdateInstallResult::Kind::unsupported;
        break;
    case InstallerStart::failed:
        result.errorText = QStringLiteral("The installer could not be started");
        break;
    }
    co_return result;
}
