#pragma once

#include "net/http_client.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class AppConfig;
class Clock;
class SecureStorage;
class UrlLauncher;

// The Google OAuth credentials of the desktop sign-in.
struct GoogleCredentials {
    QString accessTokenType;  // as received ("Bearer")
    QString accessToken;
    timetext::Instant expiry;  // UTC
    std::optional<QString> refreshToken;
    std::optional<QString> idToken;
    QStringList scopes;

    // The stored form: at_type, at_data, at_exp (UTC ISO-8601), refresh, idToken, scopes, in this order.
    Json toJson() const;
    static std::optional<GoogleCredentials> fromJson(const Json& object);
    // Credentials a self-refreshing client can be made from: a refresh token and the "Bearer" type.
    bool refreshable() const;
};

// What the sign-in hands to the account service's Google link.
struct GoogleIdentity {
    QString email;                  // never empty
    std::optional<QString> idToken;
};

// One consent in progress: completed once, by the redirect, a cancel or the time limit.
class GoogleConsentWait : public QObject {
    Q_OBJECT
public:
    void complete(std::optional<QString> code) {
        if (done_) return;
        done_ = true;
        code_ = std::move(code);
        emit completed();
    }
    bool done() const { return done_; }
    const std::optional<QString>& code() const { return code_; }

signals:
    void completed();

private:
    bool done_ = false;
    std::optional<QString> code_;
};

// The desktop Google sign-in: the authorisation-code flow with PKCE through the system browser and
// a loopback listener on 127.0.0.1, the code exchange, the OpenID user-info e-mail, and a silent
// renewal from the credentials kept in the secure storage under "drive_desktop_creds".
// The authorisation, token and user-info addresses and the client id and secret are settings.
//
// The application context owns the one object of a run; its operations never fail towards
// their callers: every failure, cancel or time-out gives nothing.
class DriveSyncService : public QObject {
    Q_OBJECT
public:
    static constexpr auto credsKey = "drive_desktop_creds";
    static constexpr std::chrono::milliseconds defaultConsentLimit{180000};
    static constexpr auto pkceAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    static constexpr auto scopes = "openid email https://www.googleapis.com/auth/drive.appdata";

    // `config`, `secure`, `launcher` and `clock` must outlive the service; no clock: the system's.
    DriveSyncService(const AppConfig& config, SecureStorage& secure, UrlLauncher& launcher,
                     const Clock* clock = nullptr, QObject* parent = nullptr);
    ~DriveSyncService() override;

    // The identity from the cached or stored credentials, else through the browser consent.
    QCoro::Task<std::optional<GoogleIdentity>> desktopSignInForLogin();
    // The identity from the stored credentials after a token refresh; never opens the browser.
    QCoro::Task<std::optional<GoogleIdentity>> desktopSilentIdentity();
    // The page the browser shows once the consent comes back (the screens word it); none: an empty one.
    using BrowserPage = std::function<QByteArray(bool success)>;
    void setBrowserPage(BrowserPage page) { browserPage_ = std::move(page); }

    // Ends a running consent at once with nothing.
    void cancelDesktopConsent();
    // Forgets the cached credentials and deletes the stored ones (started, not awaited).
    void unbind();

    bool consentRunning() const { return !running_.isNull(); }
    std::chrono::milliseconds consentLimit() const { return consentLimit_; }
    void setConsentLimit(std::chrono::milliseconds limit) { consentLimit_ = limit; }

    // The PKCE pieces and the consent address.
    static QString randString(int length);
    static QString codeChallenge(const QString& verifier);  // base64url(SHA-256), no "="
    static QUrl consentUrl(const QString& authUrl, const QString& clientId, const QString& redirectUri,
                           const QString& state, const QString& challenge);

private:
    QCoro::Task<std::optional<GoogleCredentials>> desktopClientOrConsent();
    QCoro::Task<std::optional<GoogleCredentials>> consentViaLoopbackIPv4(QString clientId, QString clientSecret);
    QCoro::Task<std::optional<GoogleCredentials>> exchangeCode(QString code, QString verifier, QString redirectUri,
                                                               QString clientId, QString clientSecret);
    QCoro::Task<std::optional<GoogleCredentials>> refresh(GoogleCredentials credentials);
    QCoro::Task<std::optional<QString>> userInfoEmail(QString accessToken);
    QCoro::Task<> saveDesktopCreds(GoogleCredentials credentials);
    QCoro::Task<std::optional<GoogleCredentials>> loadDesktopCreds();
    std::optional<GoogleCredentials> credentialsFromTokenReply(const Json& reply,
                                                               const std::optional<GoogleCredentials>& previous) const;
    timetext::Instant now() const;

    const AppConfig& config_;
    SecureStorage& secure_;
    UrlLauncher& launcher_;
    const Clock* clock_;
    HttpClient http_;  // Google's token and user-info endpoints (full addresses as paths)
    std::optional<GoogleCredentials> cached_;
    QPointer<GoogleConsentWait> running_;
    std::chrono::milliseconds consentLimit_ = defaultConsentLimit;
    BrowserPage browserPage_;
};
