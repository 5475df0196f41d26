/*
 * Signs a person in with a Google account and yields its email and ID token. The interactive path
 * takes credentials from memory, then from secure storage, then from a browser consent answered on
 * a loopback port; the silent path uses stored credentials alone. Both finish by asking the user
 * info endpoint for the email, and a failed step comes back as an empty optional. The service may
 * be destroyed while a coroutine is suspended, so a coroutine that needs its members after an
 * await checks a QPointer to it first.
 */
#include "net/drive_sync_service.h"

#include "platform/secure_storage.h"
#include "platform/url_launcher.h"
#include "net/google_loopback_server.h"
#include "utils/app_config.h"
#include "utils/clock.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <memory>

namespace {

const SystemClock& systemClock() {
    static const SystemClock clock;
    return clock;
}

// Encodes names and values before joining them, so a separator inside a value cannot split the
// field: the pair "a b" and "c&d" becomes a%20b=c%26d. It serves both the token requests and the
// query of the consent address.
QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [k, v] : fields) {
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    return body;
}

// A missing field, a null and a value that is not text all read as absent. An empty string counts
// as present, so callers that need real text check for that themselves.
std::optional<QString> optionalText(const Json& object, std::string_view key) {
    const Json* f = json::field(object, key);
    if (f && f->is_string()) return json::qstr(f->get<std::string>());
    return std::nullopt;
}

}  // namespace

// ---- credentials ---------------------------------------------------------------------------

Json GoogleCredentials::toJson() const {
    Json scopeList = Json::array();
    for (const QString& s : scopes) scopeList.push_back(json::str(s));
    Json out;
    out["at_type"] = json::str(accessTokenType);
    out["at_data"] = json::str(accessToken);
    out["at_exp"] = json::str(timetext::utcIso(expiry));
    // An absent token is written as null, which fromJson reads back as absent.
    out["refresh"] = refreshToken ? Json(json::str(*refreshToken)) : Json(nullptr);
    out["idToken"] = idToken ? Json(json::str(*idToken)) : Json(nullptr);
    out["scopes"] = std::move(scopeList);
    return out;
}

// Rejects the whole entry when a required part is missing or of the wrong type, so a damaged store
// leads to a new sign-in and not to half-filled credentials.
std::optional<GoogleCredentials> GoogleCredentials::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    GoogleCredentials c;
    const Json* type = json::field(object, "at_type");
    const Json* data = json::field(object, "at_data");
    const Json* exp = json::field(object, "at_exp");
    if (!type || !type->is_string() || !data || !data->is_string() || !exp || !exp->is_string()) return std::nullopt;
    c.accessTokenType = json::qstr(type->get<std::string>());
    c.accessToken = json::qstr(data->get<std::string>());
    const auto expiry = timetext::parseIso(json::qstr(exp->get<std::string>()));
    if (!expiry) return std::nullopt;
    c.expiry = *expiry;

    // These two may be missing or null and then stay empty; any other type that is not text fails
    // the whole read.
    for (auto [key, target] : {std::pair{"refresh", &c.refreshToken}, std::pair{"idToken", &c.idToken}}) {
        const Json* f = json::field(object, key);
        if (!f || f->is_null()) continue;
        if (!f->is_string()) return std::nullopt;
        *target = json::qstr(f->get<std::string>());
    }
    // The list itself is required, though it may be empty.
    const Json* scopeList = json::field(object, "scopes");
    if (!scopeList || !scopeList->is_array()) return std::nullopt;
    for (const Json& s : *scopeList) {
        if (!s.is_string()) return std::nullopt;
        c.scopes << json::qstr(s.get<std::string>());
    }
    return c;
}

// The test for credentials worth keeping: desktopClientOrConsent applies it to the stored ones and
// to those of a fresh consent. Expiry plays no part, since an expired access token can be renewed
// as long as the refresh token is there.
bool GoogleCredentials::refreshable() const {
    return refreshToken && !refreshToken->isEmpty() && accessTokenType == QLatin1String("Bearer");
}

// ---- service -------------------------------------------------------------------------------

DriveSyncService::DriveSyncService(const AppConfig& config, SecureStorage& secure, UrlLauncher& launcher,
                                   const Clock* clock, QObject* parent)
    : QObject(parent), config_(config), secure_(secure), launcher_(launcher), clock_(clock) {}

DriveSyncService::~DriveSyncService() = default;

timetext::Instant DriveSyncService::now() const {
    return (clock_ ? *clock_ : static_cast<const Clock&>(systemClock())).now();
}

QString DriveSyncService::randString(int length) {
    static const QByteArray alphabet(pkceAlphabet);
    QString out;
    out.reserve(length);
    auto* random = QRandomGenerator::system();
    // The index runs from 0 to 65, so the alphabet must hold at least 66 characters. The system
    // generator is used because these strings serve as the PKCE verifier and the state, which must
    // not be predictable.
    for (int i = 0; i < length; ++i) out += QLatin1Char(alphabet.at(static_cast<qsizetype>(random->bounded(66))));
    return out;
}

// The S256 challenge of PKCE: the 32 bytes of the SHA-256 digest become 43 characters of URL-safe
// base64 once the padding is dropped. The browser carries only this value; the verifier itself
// goes out later, with the code exchange.
QString DriveSyncService::codeChallenge(const QString& verifier) {
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl DriveSyncService::consentUrl(const QString& authUrl, const QString& clientId, const QString& redirectUri,
                                  const QString& state, const QString& challenge) {
    // Offline access together with the consent prompt makes Google send a refresh token even to an
    // account that agreed before; without one the result would fail refreshable().
    const QList<std::pair<QString, QString>> params{
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QString::fromLatin1(scopes)},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent select_account")},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    };
    QUrl url(authUrl);
    // The text is already percent-encoded by formBody, so it is set as an encoded query.
    url.setQuery(QString::fromLatin1(formBody(params)), QUrl::StrictMode);
    return url;
}

// Ends a consent under way as if the person had declined: the waiting coroutine resumes with no
// code and returns nothing. With no consent running it does nothing.
void DriveSyncService::cancelDesktopConsent() {
    if (running_) running_->complete(std::nullopt);
}

// Forgets the credentials in memory at once and those in the store a little later. The storage is
// passed as a parameter, not captured, because the temporary lambda is gone at the end of the
// statement while its coroutine may still be suspended.
void DriveSyncService::unbind() {
    cached_.reset();
    // Started, not awaited: the task finishes on its own.
    [](SecureStorage& secure) -> QCoro::Task<> {
        co_await secure.remove(QString::fromLatin1(credsKey));
    }(secure_);
}

// Turns a token reply into credentials, for a first exchange (no previous ones) and for a refresh
// alike. Without a non-empty access token there is no result. Refresh token and scopes fall back
// to the previous ones when the reply leaves them out.
std::optional<GoogleCredentials> DriveSyncService::credentialsFromTokenReply(
    const Json& reply, const std::optional<GoogleCredentials>& previous) const {
    const auto accessToken = optionalText(reply, "access_token");
    if (!accessToken || accessToken->isEmpty()) return std::nullopt;
    GoogleCredentials c;
    c.accessToken = *accessToken;
    c.accessTokenType = optionalText(reply, "token_type").value_or(QStringLiteral("Bearer"));
    const qint64 expiresIn = json::integer(reply, "expires_in", 3600);
    // The reply gives a lifetime in seconds, while instants count microseconds: 3600 becomes
    // 3,600,000,000 added to the present time.
    c.expiry = timetext::Instant{now().microsSinceEpoch + expiresIn * 1'000'000};
    c.refreshToken = optionalText(reply, "refresh_token");
    if (!c.refreshToken && previous) c.refreshToken = previous->refreshToken;  // a refresh keeps the old one
    // Not carried over from the previous credentials: a refresh reply without an ID token leaves
    // the identity without one.
    c.idToken = optionalText(reply, "id_token");
    if (const auto scope = optionalText(reply, "scope")) {
        c.scopes = scope->split(u' ', Qt::SkipEmptyParts);
    } else if (previous) {
        c.scopes = previous->scopes;
    }
    return c;
}

QCoro::Task<std::optional<GoogleCredentials>> DriveSyncService::exchangeCode(QString code, QString verifier,
                                                                              QString redirectUri, QString clientId,
                                                                              QString clientSecret) {
    HttpRequest request;
    request.method = "POST";
    request.path = config_.googleTokenUrl();
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("code_verifier"), verifier},
                             {QStringLiteral("redirect_uri"), redirectUri},
                             {QStringLiteral("client_id"), clientId},
                             {QStringLiteral("client_secret"), clientSecret}});
    // Reading the reply takes the service's clock, so a service destroyed during the request ends
    // the exchange here.
    QPointer<DriveSyncService> self(this);
    const HttpResponse response = co_await http_.send(std::move(request));
    if (!self || !response.ok()) co_return std::nullopt;
    const auto reply = response.jsonObject();
    if (!reply) co_return std::nullopt;
    co_return credentialsFromTokenReply(*reply, std::nullopt);
}

// The credentials come by value: the coroutine's frame keeps its own copy across the await,
// whatever happens to the caller's or to the cache. It saves nothing; the callers store the
// result.
QCoro::Task<std::optional<GoogleCredentials>> DriveSyncService::refresh(GoogleCredentials credentials) {
    if (!credentials.refreshToken || credentials.refreshToken->isEmpty()) co_return std::nullopt;
    HttpRequest request;
    request.method = "POST";
    request.path = config_.googleTokenUrl();
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formBody({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                             {QStringLiteral("refresh_token"), *credentials.refreshToken},
                             {QStringLiteral("client_id"), config_.googleClientId()},
                             {QStringLiteral("client_secret"), config_.googleClientSecret()}});
    QPointer<DriveSyncService> self(this);
    const HttpResponse response = co_await http_.send(std::move(request));
    if (!self || !response.ok()) co_return std::nullopt;
    const auto reply = response.jsonObject();
    if (!reply) co_return std::nullopt;
    // The old credentials go along so that a reply without a refresh token does not lose the one
    // in use.
    co_return credentialsFromTokenReply(*reply, credentials);
}

QCoro::Task<std::optional<QString>> DriveSyncService::userInfoEmail(QString accessToken) {
    HttpRequest request;
    request.path = config_.googleUserInfoUrl();
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    QPointer<DriveSyncService> self(this);
    const HttpResponse response = co_await http_.send(std::move(request));
    if (!self || response.status != 200 || !response.ok()) co_return std::nullopt;
    const auto body = response.jsonObject();
    if (!body || !json::hasText(*body, "email")) co_return std::nullopt;
    co_return json::text(*body, "email");
}

QCoro::Task<> DriveSyncService::saveDesktopCreds(GoogleCredentials credentials) {
    // A store that fails is ignored: the sign-in still succeeds and the next start finds the old entry.
    co_await secure_.write(QString::fromLatin1(credsKey), json::qstr(json::dump(credentials.toJson())));
}

QCoro::Task<std::optional<GoogleCredentials>> DriveSyncService::loadDesktopCreds() {
    const std::optional<QString> stored = co_await secure_.read(QString::fromLatin1(credsKey));
    if (!stored) co_return std::nullopt;
    const auto parsed = json::parse(*stored);
    if (!parsed) co_return std::nullopt;
    co_return GoogleCredentials::fromJson(*parsed);
}

QCoro::Task<std::optional<GoogleCredentials>> DriveSyncService::consentViaLoopbackIPv4(QString clientId,
                                                                                        QString clientSecret) {
    QPointer<DriveSyncService> self(this);
    // PKCE allows a verifier of 43 to 128 characters. The state is a separate value, compared when
    // the browser comes back.
    const QString verifier = randString(64);
    const QString challenge = codeChallenge(verifier);
    const QString state = randString(24);

    // Declared before the listener so that the listener goes first when the frame ends.
    auto wait = std::make_unique<GoogleConsentWait>();
    GoogleConsentWait* waitPtr = wait.get();
    // The handler holds copies of the state and the page builder and a pointer to the wait, so it
    // does not touch the service, which may be gone when the browser answers.
    auto listener = std::make_unique<GoogleLoopbackServer>([waitPtr, state, page = browserPage_](const QUrl& target) {
        const QUrlQuery query(target);
        // A reply succeeds only with no error, a code and the state of this very attempt;
        // otherwise the wait completes without a code.
        const bool success = !query.hasQueryItem(QStringLiteral("error")) &&
                             query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state &&
                             query.hasQueryItem(QStringLiteral("code"));
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        GoogleLoopbackServer::Answer answer;
        answer.page = page ? page(success) : QByteArray();
        answer.then = [waitPtr, success, code] {
            waitPtr->complete(success ? std::optional<QString>(code) : std::nullopt);
        };
        return answer;
    });
    if (!listener->listen()) co_return std::nullopt;
    // The port is known only once the listener is up, so the address is built after listen().
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1").arg(listener->port());
    const QUrl url = consentUrl(config_.googleAuthUrl(), clientId, redirectUri, state, challenge);

    running_ = waitPtr;
    co_await launcher_.launch(url);  // whether the browser opened is not awaited further
    // The answer or a cancel may arrive while the launch is still awaited. The signal has then
    // already been sent, and waiting for it would last until the time limit.
    if (self && !waitPtr->done()) {
        co_await qCoro(waitPtr, &GoogleConsentWait::completed, consentLimit_);
    }
    // Also reached when the service went away and the wait was skipped; from here on the wait is
    // done in every case.
    if (!waitPtr->done()) waitPtr->complete(std::nullopt);  // the time limit
    // A later consent may have put its own wait here meanwhile, so only this one's is cleared.
    if (self && running_ == waitPtr) running_.clear();
    listener->stopListening();

    const std::optional<QString> code = waitPtr->code();
    if (!self || !code) {
        listener->close();
        co_return std::nullopt;
    }
    // The exchange must repeat the redirect address sent with the consent and bring the verifier
    // behind its challenge.
    auto credentials = co_await exchangeCode(*code, verifier, redirectUri, clientId, clientSecret);
    listener->close();
    co_return credentials;
}

QCoro::Task<std::optional<GoogleCredentials>> DriveSyncService::desktopClientOrConsent() {
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return.
    if (cached_) co_return std::optional<GoogleCredentials>(cached_);
    QPointer<DriveSyncService> self(this);

    // A stored entry that cannot be refreshed is passed over, and the browser consent follows.
    if (auto stored = co_await loadDesktopCreds(); self && stored && stored->refreshable()) {
        cached_ = stored;
        co_return stored;
    }
    if (!self) co_return std::nullopt;

    auto fresh = co_await consentViaLoopbackIPv4(config_.googleClientId(), config_.googleClientSecret());
    if (!self || !fresh || !fresh->refreshable()) co_return std::nullopt;
    cached_ = fresh;
    // Nothing of the service is used after this await, so no further check is needed.
    co_await saveDesktopCreds(*fresh);
    co_return fresh;
}

QCoro::Task<std::optional<GoogleIdentity>> DriveSyncService::desktopSignInForLogin() {
    QPointer<DriveSyncService> self(this);
    std::optional<GoogleCredentials> credentials = co_await desktopClientOrConsent();
    if (!self || !credentials) co_return std::nullopt;

    // Like a self-refreshing client: an access token at (or about to reach) its expiry is renewed first.
    if (credentials->expiry.microsSinceEpoch <= now().microsSinceEpoch + 60'000'000) {
        auto renewed = co_await refresh(*credentials);
        if (!self || !renewed) co_return std::nullopt;
        credentials = renewed;
        cached_ = renewed;
        co_await saveDesktopCreds(*renewed);
        if (!self) co_return std::nullopt;
    }
    const std::optional<QString> email = co_await userInfoEmail(credentials->accessToken);
    if (!self || !email) co_return std::nullopt;
    co_return GoogleIdentity{*email, credentials->idToken};
}

// Never opens the browser: without a stored refresh token it gives up. The token is renewed on
// each call, however long the stored one would still last, and the identity carries the ID token
// of that renewal.
QCoro::Task<std::optional<GoogleIdentity>> DriveSyncService::desktopSilentIdentity() {
    QPointer<DriveSyncService> self(this);
    const std::optional<GoogleCredentials> stored = co_await loadDesktopCreds();
    if (!self || !stored || !stored->refreshToken || stored->refreshToken->isEmpty()) co_return std::nullopt;

    const std::optional<GoogleCredentials> renewed = co_await refresh(*stored);
    if (!self || !renewed) co_return std::nullopt;
    co_await saveDesktopCreds(*renewed);
    if (!self) co_return std::nullopt;
    // Only a cache already in use is brought up to date; an empty one stays empty, and the next
    // interactive sign-in reads the entry just saved.
    if (cached_) cached_ = renewed;

    const std::optional<QString> email = co_await userInfoEmail(renewed->accessToken);
    if (!self || !email) co_return std::nullopt;
    co_return GoogleIdentity{*email, renewed->idToken};
}
