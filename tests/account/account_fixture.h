#pragma once
// The account area's fixture: the in-process stand-in with its account and Google endpoints, the
// program's settings pointed at it, the account-service client and the grant loaded from doubles.

#include "await.h"
#include "kavlo_test.h"
#include "net/http_client.h"
#include "net/kavlo_api.h"
#include "net/sync_auth.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>

namespace kavlo_test {

// Plays the system browser: opens the consent page, follows its "Continue as" (or "Cancel") link
// and then the redirect to the program's loopback address, one request at a time.
class FollowingBrowser : public QObject {
public:
    enum class Choice { continueAs, deny };
    Choice choice = Choice::continueAs;
    QStringList visited;       // every address requested, in order
    QByteArray loopbackPage;   // what the program's listener answered
    int loopbackStatus = 0;

    FollowingBrowser() { nam_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    void open(const QUrl& url) {
        get(url, [this, url](QNetworkReply* reply) {
            const QString page = QString::fromUtf8(reply->readAll());
            const char* id = choice == Choice::continueAs ? "continue" : "deny";
            const QRegularExpression link(QStringLiteral("id=\"%1\" href=\"([^\"]+)\"").arg(QLatin1String(id)));
            const auto match = link.match(page);
            if (!match.hasMatch()) return;
            const QString href = match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            get(url.resolved(QUrl(href)), [this](QNetworkReply* redirect) {
                const QUrl location(QString::fromUtf8(redirect->rawHeader("Location")));
                if (!location.isValid() || location.isEmpty()) return;
                get(location, [this](QNetworkReply* loopback) {
                    loopbackStatus = loopback->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    loopbackPage = loopback->readAll();
                });
            });
        });
    }

    // One plain request (a favicon, a forged redirect ...).
    void fetch(const QUrl& url) {
        get(url, [this](QNetworkReply* reply) {
            loopbackStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            loopbackPage = reply->readAll();
        });
    }

private:
    void get(const QUrl& url, std::function<void(QNetworkReply*)> then) {
        visited << url.toString();
        QNetworkReply* reply = nam_.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, this, [reply, then] {
            then(reply);
            reply->deleteLater();
        });
    }

    QNetworkAccessManager nam_;
};

class AccountTest : public KavloTest {
protected:
    void SetUp() override {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        const QString base = standin.baseUrl();
        context.config.set(QString::fromLatin1(AppConfig::accountBaseKey), base + QStringLiteral("/api"));
        context.config.set(QString::fromLatin1(AppConfig::googleAuthUrlKey), base + QStringLiteral("/google/auth"));
        context.config.set(QString::fromLatin1(AppConfig::googleTokenUrlKey), base + QStringLiteral("/google/token"));
        context.config.set(QString::fromLatin1(AppConfig::googleUserInfoUrlKey), base + QStringLiteral("/google/userinfo"));
        context.config.set(QString::fromLatin1(AppConfig::googleClientIdKey), standin::GoogleOptions().clientId);
        context.config.set(QString::fromLatin1(AppConfig::googleClientSecretKey), standin::GoogleOptions().clientSecret);
        context.api.init(context.config);
        context.api.initAuth();
        ASSERT_TRUE(awaitDone(context.syncAuth.loadGrant(secureStorage(), preferences())));
    }

    void TearDown() override {
        context.api.shutdown();
        context.syncAuth.forget();
    }

    // Signs `email` in through the account service with a valid identity token; the owner grant is then held.
    std::optional<AccountLinkResult> linkOwner(const QString& email, const QString& handle,
                                               const QString& device = QStringLiteral("device-1")) {
        const QString idToken = standin::google::issueIdToken(*standin, email);
        auto result = await(context.api.googleLink(device, email, idToken, handle));
        return result ? *result : std::nullopt;
    }

    // An address on which nothing listens.
    static QString refusedAddress() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
    }

    InProcessStandin standin;
};

}  // namespace kavlo_test
