#include "standin_google.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

void ensureSchema(SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS google_sessions (id TEXT PRIMARY KEY, client_id TEXT, redirect_uri TEXT,"
            " state TEXT, challenge TEXT, scope TEXT)");
    db.exec("CREATE TABLE IF NOT EXISTS google_codes (code TEXT PRIMARY KEY, client_id TEXT, redirect_uri TEXT,"
            " challenge TEXT, email TEXT, scope TEXT, expires_at INTEGER)");
    db.exec("CREATE TABLE IF NOT EXISTS google_tokens (token TEXT PRIMARY KEY, kind TEXT NOT NULL, email TEXT,"
            " client_id TEXT, scope TEXT, expires_at INTEGER)");
}

qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

QString randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray b64url(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString htmlEscape(const QString& s) {
    return s.toHtmlEscaped();
}

Reply page(const QString& html, int status = 200) {
    return Reply{status, html.toUtf8(), "text/html; charset=utf-8", {}};
}

Reply oauthError(const char* error, int status) {
    Json body{{"error", error}};
    return Reply::json(QByteArray::fromStdString(body.dump()), status);
}

bool isLoopbackRedirect(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")) && url.port() > 0;
}

QString issueToken(SQLite::Database& db, const char* kind, const QString& email, const QString& clientId,
                   const QString& scope, qint64 lifetimeSecs) {
    QString token = randomToken(32);
    if (std::string_view(kind) == "id") {
        // Shaped like a signed JWT; the account stand-in checks it by looking it up here.
        Json header{{"alg", "HS256"}, {"typ", "JWT"}};
        Json claims{{"iss", "kavlo-standin"},
                    {"aud", clientId.toStdString()},
                    {"sub", QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Sha256).toHex().left(21).toStdString()},
                    {"email", email.toStdString()},
                    {"email_verified", true},
                    {"iat", nowSecs()},
                    {"exp", nowSecs() + lifetimeSecs}};
        token = QString::fromLatin1(b64url(QByteArray::fromStdString(header.dump())) + '.' +
                                    b64url(QByteArray::fromStdString(claims.dump())) + '.' +
                                    b64url(token.toLatin1()));
    }
    SQLite::Statement insert(db, "INSERT INTO google_tokens(token, kind, email, client_id, scope, expires_at)"
                                 " VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, token.toStdString());
    insert.bind(2, kind);
    insert.bind(3, email.toStdString());
    insert.bind(4, clientId.toStdString());
    insert.bind(5, scope.toStdString());
    insert.bind(6, static_cast<int64_t>(lifetimeSecs > 0 ? nowSecs() + lifetimeSecs : 0));
    insert.exec();
    return token;
}

struct TokenRow {
    QString email;
    QString clientId;
    QString scope;
};

std::optional<TokenRow> findToken(SQLite::Database& db, const QString& token, const char* kind) {
    SQLite::Statement q(db, "SELECT email, client_id, scope, expires_at FROM google_tokens WHERE token = ? AND kind = ?");
    q.bind(1, token.toStdString());
    q.bind(2, kind);
    if (!q.executeStep()) return std::nullopt;
    const int64_t expires = q.getColumn(3).getInt64();
    if (expires != 0 && expires <= nowSecs()) return std::nullopt;
    return TokenRow{QString::fromStdString(q.getColumn(0).getString()), QString::fromStdString(q.getColumn(1).getString()),
                    QString::fromStdString(q.getColumn(2).getString())};
}

Reply tokenReply(SQLite::Database& db, const GoogleOptions& o, const QString& email, const QString& scope,
                 bool withRefresh) {
    Json body;
    body["access_token"] = issueToken(db, "access", email, o.clientId, scope, o.accessTokenSeconds).toStdString();
    body["expires_in"] = o.accessTokenSeconds;
    if (withRefresh) body["refresh_token"] = issueToken(db, "refresh", email, o.clientId, scope, 0).toStdString();
    body["scope"] = scope.toStdString();
    body["token_type"] = "Bearer";
    body["id_token"] = issueToken(db, "id", email, o.clientId, scope, 3600).toStdString();
    return Reply::json(QByteArray::fromStdString(body.dump()));
}

}  // namespace

void registerGoogleRoutes(Server& server, GoogleOptions options) {
    ensureSchema(server.db());
    Server* s = &server;

    server.route(Method::Get, QStringLiteral("/google/auth"), [s, options](const QHttpServerRequest& r) {
        const QUrlQuery q = r.query();
        auto arg = [&](const char* name) { return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
        if (arg("client_id") != options.clientId) {
            return page(QStringLiteral("<h1>invalid_client</h1><p>The OAuth client was not found.</p>"), 401);
        }
        if (!isLoopbackRedirect(arg("redirect_uri"))) {
            return page(QStringLiteral("<h1>redirect_uri_mismatch</h1>"), 400);
        }
        if (arg("response_type") != QLatin1String("code") || arg("code_challenge_method") != QLatin1String("S256") ||
            arg("code_challenge").size() != 43) {
            return page(QStringLiteral("<h1>invalid_request</h1><p>PKCE with S256 is required.</p>"), 400);
        }
        const QString id = randomToken(16);
        SQLite::Statement insert(s->db(), "INSERT INTO google_sessions(id, client_id, redirect_uri, state, challenge, scope)"
                                          " VALUES (?, ?, ?, ?, ?, ?)");
        insert.bind(1, id.toStdString());
        insert.bind(2, options.clientId.toStdString());
        insert.bind(3, arg("redirect_uri").toStdString());
        insert.bind(4, arg("state").toStdString());
        insert.bind(5, arg("code_challenge").toStdString());
        insert.bind(6, arg("scope").toStdString());
        insert.exec();

        const QString link = QStringLiteral("/google/auth/continue?session=") + id;
        return page(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in - Kavlo stand-in</title>"
                                   "</head><body style=\"font-family:sans-serif\"><h2>Choose an account</h2>"
                                   "<p>to continue to Kavlo (local stand-in)</p>"
                                   "<p><a id=\"continue\" href=\"%1\">Continue as %2 (%3)</a></p>"
                                   "<p><a id=\"deny\" href=\"%1&amp;deny=1\">Cancel</a></p></body></html>")
                        .arg(link, htmlEscape(options.demoName), htmlEscape(options.demoEmail)));
    });

    server.route(Method::Get, QStringLiteral("/google/auth/continue"), [s, options](const QHttpServerRequest& r) {
        const QUrlQuery q = r.query();
        const QString id = q.queryItemValue(QStringLiteral("session"));
        SQLite::Statement find(s->db(), "SELECT redirect_uri, state, challenge, scope FROM google_sessions WHERE id = ?");
        find.bind(1, id.toStdString());
        if (!find.executeStep()) return page(QStringLiteral("<h1>This sign-in has expired</h1>"), 400);
        const QString redirect = QString::fromStdString(find.getColumn(0).getString());
        const QString state = QString::fromStdString(find.getColumn(1).getString());
        const QString challenge = QString::fromStdString(find.getColumn(2).getString());
        const QString scope = QString::fromStdString(find.getColumn(3).getString());
        find.reset();
        SQLite::Statement drop(s->db(), "DELETE FROM google_sessions WHERE id = ?");
        drop.bind(1, id.toStdString());
        drop.exec();

        QUrlQuery back;
        if (q.hasQueryItem(QStringLiteral("deny"))) {
            back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        } else {
            const QString code = randomToken(24);
            SQLite::Statement insert(s->db(), "INSERT INTO google_codes(code, client_id, redirect_uri, challenge, email,"
                                              " scope, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
            insert.bind(1, code.toStdString());
            insert.bind(2, options.clientId.toStdString());
            insert.bind(3, redirect.toStdString());
            insert.bind(4, challenge.toStdString());
            insert.bind(5, options.demoEmail.toStdString());
            insert.bind(6, scope.toStdString());
            insert.bind(7, static_cast<int64_t>(nowSecs() + 600));
            insert.exec();
            back.addQueryItem(QStringLiteral("code"), code);
        }
        if (!state.isEmpty()) back.addQueryItem(QStringLiteral("state"), state);
        QUrl target(redirect);
        target.setQuery(back);
        Reply reply = page(QStringLiteral("<p>Redirecting...</p>"), 302);
        reply.headers.append({"Location", target.toString(QUrl::FullyEncoded).toUtf8()});
        return reply;
    });

    server.route(Method::Post, QStringLiteral("/google/token"), [s, options](const QHttpServerRequest& r) {
        const QUrlQuery form(QString::fromUtf8(r.body()));
        auto arg = [&](const char* name) { return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
        if (arg("client_id") != options.clientId || arg("client_secret") != options.clientSecret) {
            return oauthError("invalid_client", 401);
        }
        const QString grantType = arg("grant_type");
        if (grantType == QLatin1String("authorization_code")) {
            SQLite::Statement find(s->db(), "SELECT redirect_uri, challenge, email, scope, expires_at, client_id"
                                             " FROM google_codes WHERE code = ?");
            find.bind(1, arg("code").toStdString());
            if (!find.executeStep()) return oauthError("invalid_grant", 400);
            const QString redirect = QString::fromStdString(find.getColumn(0).getString());
            const QString challenge = QString::fromStdString(find.getColumn(1).getString());
            const QString email = QString::fromStdString(find.getColumn(2).getString());
            const QString scope = QString::fromStdString(find.getColumn(3).getString());
            const int64_t expires = find.getColumn(4).getInt64();
            find.reset();
            SQLite::Statement used(s->db(), "DELETE FROM google_codes WHERE code = ?");  // single use
            used.bind(1, arg("code").toStdString());
            used.exec();
            const QString verifier = arg("code_verifier");
            const QString computed = QString::fromLatin1(
                b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
            if (expires <= nowSecs() || redirect != arg("redirect_uri") || verifier.size() < 43 ||
                computed != challenge) {
                return oauthError("invalid_grant", 400);
            }
            return tokenReply(s->db(), options, email, scope, true);
        }
        if (grantType == QLatin1String("refresh_token")) {
            const auto row = findToken(s->db(), arg("refresh_token"), "refresh");
            if (!row || row->clientId != options.clientId) return oauthError("invalid_grant", 400);
            return tokenReply(s->db(), options, row->email, row->scope, false);
        }
        return oauthError("unsupported_grant_type", 400);
    });

    server.route(Method::Get, QStringLiteral("/google/userinfo"), [s, options](const QHttpServerRequest& r) {
        const QByteArray auth = r.value("Authorization");
        const std::optional<TokenRow> row =
            auth.startsWith("Bearer ") ? findToken(s->db(), QString::fromUtf8(auth.mid(7)), "access") : std::nullopt;
        if (!row) return oauthError("invalid_token", 401);
        Json body{{"sub", QCryptographicHash::hash(row->email.toUtf8(), QCryptographicHash::Sha256).toHex().left(21).toStdString()},
                  {"email", row->email.toStdString()},
                  {"email_verified", true},
                  {"name", row->email == options.demoEmail ? options.demoName.toStdString() : row->email.toStdString()}};
        return Reply::json(QByteArray::fromStdString(body.dump()));
    });
}

namespace google {

std::optional<QString> emailOfIdToken(Server& server, const QString& idToken) {
    ensureSchema(server.db());
    const auto row = findToken(server.db(), idToken, "id");
    if (!row) return std::nullopt;
    return row->email;
}

QString issueIdToken(Server& server, const QString& email, const QString& clientId) {
    ensureSchema(server.db());
    return issueToken(server.db(), "id", email, clientId, QStringLiteral("openid email"), 3600);
}

void expireAccessTokens(Server& server) {
    ensureSchema(server.db());
    SQLite::Statement expire(server.db(), "UPDATE google_tokens SET expires_at = ? WHERE kind = 'access'");
    expire.bind(1, static_cast<int64_t>(nowSecs() - 1));
    expire.exec();
}

}  // namespace google

}  // namespace standin
