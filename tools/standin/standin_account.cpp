#include "standin_account.h"

#include "standin_google.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>

#include "utils/json_limits.h"

#include <cstdio>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

// Runs when the routes are registered and again in each grant lookup and each helper of the
// account namespace, so those work in any order. IF NOT EXISTS leaves existing tables and rows
// alone, which also means that a changed column list here does not reach a database file that
// already has the table.
void ensureSchema(SQLite::Database& db) {
    // A NULL deletion_scheduled_for means that no deletion is pending. The two reset flags are 0
    // or 1 and go back to 0 once they have been read.
    db.exec("CREATE TABLE IF NOT EXISTS accounts (workspace_id TEXT PRIMARY KEY, email TEXT UNIQUE, phone TEXT,"
            " deletion_scheduled_for TEXT, app_lock_reset INTEGER NOT NULL DEFAULT 0,"
            " inv_pwd_reset INTEGER NOT NULL DEFAULT 0)");
    // The pair is the key, so adding a device a second time can be ignored instead of failing.
    db.exec("CREATE TABLE IF NOT EXISTS account_devices (workspace_id TEXT NOT NULL, device_id TEXT NOT NULL,"
            " PRIMARY KEY (workspace_id, device_id))");
    db.exec("CREATE TABLE IF NOT EXISTS grants (token TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, kind TEXT NOT NULL,"
            " email TEXT, device_id TEXT, created_at TEXT DEFAULT (datetime('now')))");
    // Revoking adds a row here and leaves the grant in its table, which lets a revoked token be
    // told apart from an unknown one.
    db.exec("CREATE TABLE IF NOT EXISTS revoked_grants (token TEXT PRIMARY KEY)");
    db.exec("CREATE TABLE IF NOT EXISTS staff_passwords (workspace_id TEXT NOT NULL, password_sha256 TEXT NOT NULL)");
    // The phone alone is the key, so a number has at most one open code. expires_at is in seconds
    // since the epoch, as nowSecs gives it.
    db.exec("CREATE TABLE IF NOT EXISTS otp_codes (phone TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, code TEXT NOT NULL,"
            " attempts_left INTEGER NOT NULL, expires_at INTEGER NOT NULL)");
    // One row per code sent, with no key, because the limit counts the rows. Both kinds of code
    // are written here and share that limit.
    db.exec("CREATE TABLE IF NOT EXISTS otp_sends (phone TEXT NOT NULL, sent_at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS verified_phones (workspace_id TEXT NOT NULL, phone TEXT NOT NULL,"
            " PRIMARY KEY (workspace_id, phone))");
    // Restore by account handle: a code sent to the account's own phone for one device, and the
    // proof that it was typed back, good for one restore of that device within ten minutes.
    db.exec("CREATE TABLE IF NOT EXISTS restore_codes (workspace_id TEXT NOT NULL, device_id TEXT NOT NULL,"
            " phone TEXT NOT NULL, code TEXT NOT NULL, attempts_left INTEGER NOT NULL, expires_at INTEGER NOT NULL,"
            " PRIMARY KEY (workspace_id, device_id))");
    db.exec("CREATE TABLE IF NOT EXISTS restore_verified (workspace_id TEXT NOT NULL, device_id TEXT NOT NULL,"
            " expires_at INTEGER NOT NULL, PRIMARY KEY (workspace_id, device_id))");
    // AUTOINCREMENT never hands out an old id again, even after rows are deleted, so a client can
    // use the last id it saw as its "since". A NULL device or workspace means the row is not
    // limited to one.
    db.exec("CREATE TABLE IF NOT EXISTS server_notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, device_id TEXT,"
            " workspace_id TEXT, type TEXT, title TEXT, message TEXT NOT NULL)");
}

qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

std::string s(const QString& q) {
    return q.toStdString();
}

// The ordered JSON type keeps the members in the order in which the handlers list them.
Reply jsonReply(const Json& body, int status = 200) {
    return Reply::json(QByteArray::fromStdString(body.dump()), status);
}

// The refusal form of most routes: a code for the program to test, beside the HTTP status. The two
// deletion routes refuse a staff grant with a "message" member instead.
Reply failure(const char* code, int status) {
    return jsonReply(Json{{"success", false}, {"code", code}}, status);
}

// The request's JSON object body; nothing when it is not one.
std::optional<Json> bodyOf(const QHttpServerRequest& r) {
    // Held in a local because the view and the iterators below point into its bytes.
    const QByteArray raw = r.body();
    // Refused before parsing: a copy or an encoding of a deep value recurses once per level.
    if (json::nestedDeeperThan(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())))) {
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line tests.
    Json parsed = Json::parse(raw.constBegin(), raw.constEnd(), nullptr, false);
    // A bare number or an array is valid JSON too, but the handlers look members up by name.
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// A missing member and one of another type both read as empty, so {"device_id": 5} is the same as
// no device_id and the handlers only have to test for an empty text.
QString text(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Decodes the percent escapes, so "%2B222" comes back as "+222"; an argument that is not there
// gives an empty text.
QString queryArg(const QHttpServerRequest& r, const char* key) {
    return r.query().queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Takes upper-case digits only: KVL-12AB-09FF matches, KVL-12ab-09FF does not. The restore code
// paths therefore raise the case before asking, while the Google link takes the handle as it was
// sent.
bool isHandle(const QString& h) {
    static const QRegularExpression form(QStringLiteral("^KVL-[0-9A-F]{4}-[0-9A-F]{4}$"));
    return form.match(h).hasMatch();
}

// Removes plain spaces and nothing else, so "+222 12 34 56 78" becomes "+22212345678", while a
// number written with hyphens keeps them and fails phoneProblem.
QString compactPhone(QString phone) {
    phone.remove(u' ');
    return phone;
}

// "" when the number is a well-formed Mauritanian number, else the refusal code.
const char* phoneProblem(const QString& phone) {
    // The prefix is tested first so that the two refusals differ: "+33123" is not_mauritanian,
    // "+222123" is invalid_phone. The result is never null, which lets callers test its first
    // character.
    if (!phone.startsWith(QLatin1String("+222"))) return "not_mauritanian";
    static const QRegularExpression form(QStringLiteral("^\\+222[0-9]{8}$"));
    return form.match(phone).hasMatch() ? "" : "invalid_phone";
}

QString randomGrant() {
    QByteArray raw(32, Qt::Uninitialized);
    // Eight 32-bit values fill exactly the 32 bytes reserved above, so none stays uninitialised.
    // The two numbers have to change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 8);
    // The URL alphabet without padding turns 32 bytes into 43 characters that need no escaping in
    // a header or a URL.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Adds a new token on each call and leaves the device's earlier ones usable until they are
// revoked. The kind is "owner" or "staff", and ownerOnly and the deletion routes decide by it. No
// expiry is stored.
QString issueGrant(SQLite::Database& db, const QString& workspace, const char* kind, const QString& email,
                   const QString& device) {
    const QString token = QStringLiteral("kvg_") + randomGrant();
    SQLite::Statement insert(db, "INSERT INTO grants(token, workspace_id, kind, email, device_id) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, s(token));
    insert.bind(2, s(workspace));
    insert.bind(3, kind);
    insert.bind(4, s(email));
    insert.bind(5, s(device));
    insert.exec();
    return token;
}

// A copy of one row at the time it was read; changing a field does not change the database. SQL
// NULL becomes an empty text, so an empty phone means none is set.
struct Account {
    QString workspaceId;
    QString email;
    QString phone;
    QString deletionScheduledFor;
};

// A column name cannot be bound as a parameter, so it is joined into the SQL and must be a literal
// from this code, never request text. The callers use workspace_id and email, both unique, so one
// step finds the only possible row.
std::optional<Account> accountWhere(SQLite::Database& db, const char* column, const QString& value) {
    SQLite::Statement q(db, std::string("SELECT workspace_id, email, phone, deletion_scheduled_for FROM accounts WHERE ") +
                                column + " = ?");
    q.bind(1, s(value));
    if (!q.executeStep()) return std::nullopt;
    // The null test keeps an unset column empty whatever its declared type.
    auto col = [&](int i) { return q.getColumn(i).isNull() ? QString() : QString::fromStdString(q.getColumn(i).getString()); };
    return Account{col(0), col(1), col(2), col(3)};
}

bool knownDevice(SQLite::Database& db, const QString& workspace, const QString& device) {
    SQLite::Statement q(db, "SELECT 1 FROM account_devices WHERE workspace_id = ? AND device_id = ?");
    q.bind(1, s(workspace));
    q.bind(2, s(device));
    return q.executeStep();
}

// Can be repeated: a pair that is already there is left as it is.
void addDevice(SQLite::Database& db, const QString& workspace, const QString& device) {
    SQLite::Statement q(db, "INSERT OR IGNORE INTO account_devices(workspace_id, device_id) VALUES (?, ?)");
    q.bind(1, s(workspace));
    q.bind(2, s(device));
    q.exec();
}

// The success reply of the Google link and the restore.
Reply linkReply(SQLite::Database& db, const Account& account, const QString& device, const QString& grant) {
    // Has to be asked before addDevice, or each device would already be known and is_new_device
    // would always be false. When the Google link opens an account it adds the device beforehand,
    // to get that false on purpose.
    const bool newDevice = !knownDevice(db, account.workspaceId, device);
    addDevice(db, account.workspaceId, device);
    Json body{{"success", true},
              {"link_grant", s(grant)},
              {"is_new_device", newDevice},
              {"workspace_id", s(account.workspaceId)},
              {"account_email", s(account.email)}};
    // The member is left out when the account has no phone, so a client must not expect it.
    if (!account.phone.isEmpty()) body["phone"] = s(account.phone);
    return jsonReply(body);
}

// Gives 64 lower-case hex digits. Staff passwords are compared in this form as plain text, so a
// synced digest in upper case would not match.
QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The workspace a request acts on: its "user_handle" when given, else the grant's own.
struct Acting {
    std::optional<GrantInfo> grant;
    // When set, the handler must return it and do nothing else. When empty, grant is filled and
    // was accepted for the workspace and the device.
    std::optional<Reply> refusal;
};

// Lets a request leave its handle out: the grant's own workspace is then checked against itself
// and passes, while the device must still match. Handlers go on with grant->workspaceId, which
// equals the handle if one was given.
Acting actingFor(Server& server, const QHttpServerRequest& r, const QString& handle, const QString& device) {
    Acting a;
    a.grant = grantOf(server, r);
    // Tested here although checkGrant tests it as well, because the fallback below reads the
    // grant's workspace.
    if (!a.grant) {
        a.refusal = failure("unauthorized", 401);
        return a;
    }
    a.refusal = checkGrant(server, r, handle.isEmpty() ? a.grant->workspaceId : handle, device);
    return a;
}

// Looks at the kind alone, so it belongs after checkGrant, which settles revocation, workspace and
// device.
std::optional<Reply> ownerOnly(const GrantInfo& grant) {
    if (grant.kind != QLatin1String("owner")) return failure("forbidden_role", 403);
    return std::nullopt;
}

// A text parsed as JSON within the program's own nesting limit; nothing otherwise.
std::optional<Json> parseLimited(const std::string& text) {
    if (json::nestedDeeperThan(text)) return std::nullopt;
    Json parsed = Json::parse(text, nullptr, false);
    // Unlike bodyOf this lets arrays and plain values through; the caller checks for the shape it
    // needs.
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Whether the password belongs to a staff member of the workspace: one the owner registered here,
// or the digest of a staff account in the staff list the owner's devices synced.
bool staffPasswordMatches(SQLite::Database& db, const QString& workspace, const QString& password) {
    const std::string digest = s(sha256Hex(password));
    SQLite::Statement registered(db, "SELECT 1 FROM staff_passwords WHERE workspace_id = ? AND password_sha256 = ?");
    registered.bind(1, s(workspace));
    registered.bind(2, digest);
    if (registered.executeStep()) return true;
    // ensureSchema does not create sync_blobs. Preparing a statement on a table that does not
    // exist throws, so its absence is answered as "no match" first.
    if (!db.tableExists("sync_blobs")) return false;
    SQLite::Statement synced(db, "SELECT data FROM sync_blobs WHERE workspace_id = ? AND db_name = 'kavlo'"
                                 " AND key = 'kavlo_app_users'");
    synced.bind(1, s(workspace));
    if (!synced.executeStep()) return false;
    const auto accounts = parseLimited(synced.getColumn(0).getString());
    // A staff list that cannot be read, or is not a list, matches nobody; the login is then
    // refused like any other wrong password.
    if (!accounts || !accounts->is_array()) return false;
    for (const Json& account : *accounts) {
        if (!account.is_object()) continue;
        const auto it = account.find("password");
        // get_ref throws when the value is not a string, so the is_string test has to come before
        // it.
        if (it != account.end() && it->is_string() && it->get_ref<const std::string&>() == digest) return true;
    }
    return false;
}

}  // namespace

// Only looks the token up. A revoked grant is still returned, with its flag set, so a caller that
// wants to act on the result must go through checkGrant or test the flag itself.
std::optional<GrantInfo> grantOf(Server& server, const QHttpServerRequest& request) {
    ensureSchema(server.db());
    const QByteArray auth = request.value("Authorization");
    // The scheme is matched with its exact case and one space; its 7 characters are what mid(7)
    // skips below.
    if (!auth.startsWith("Bearer ")) return std::nullopt;
    // The LEFT JOIN keeps grants that have no row in revoked_grants: for those r.token is NULL and
    // the fifth column is 0.
    SQLite::Statement q(server.db(), "SELECT g.workspace_id, g.kind, g.email, g.device_id, r.token IS NOT NULL"
                                     " FROM grants g LEFT JOIN revoked_grants r ON r.token = g.token WHERE g.token = ?");
    q.bind(1, auth.mid(7).toStdString());
    if (!q.executeStep()) return std::nullopt;
    auto col = [&](int i) { return q.getColumn(i).isNull() ? QString() : QString::fromStdString(q.getColumn(i).getString()); };
    return GrantInfo{col(0), col(1), col(2), col(3), q.getColumn(4).getInt() != 0};
}

// Returns the refusal, or nothing when the request may go on. The order decides the answer: an
// unknown or revoked token is 401, since a new login is needed, and a good token used for another
// workspace or device is 403.
std::optional<Reply> checkGrant(Server& server, const QHttpServerRequest& request, const QString& workspaceId,
                                const QString& deviceId) {
    const auto grant = grantOf(server, request);
    if (!grant) return failure("unauthorized", 401);
    if (grant->revoked) return failure("grant_revoked", 401);
    if (grant->workspaceId != workspaceId) return failure("forbidden_workspace", 403);
    // The test for empty matters because a request without a device_id also reads as empty;
    // without it, a grant with no device would match such a request.
    if (grant->deviceId.isEmpty() || grant->deviceId != deviceId) return failure("forbidden_device", 403);
    return std::nullopt;
}

// Covers the grants this device holds in this workspace at the time of the call, owner and staff
// alike. One issued later is not affected, so the device can log in again. OR IGNORE skips tokens
// that were revoked before.
void revokeDeviceGrants(Server& server, const QString& workspaceId, const QString& deviceId) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "INSERT OR IGNORE INTO revoked_grants(token) SELECT token FROM grants"
                                     " WHERE workspace_id = ? AND device_id = ?");
    q.bind(1, s(workspaceId));
    q.bind(2, s(deviceId));
    q.exec();
}

namespace {

// Separates the two uses of the /api/otp routes. It is asked before checkGrant because a device
// that is restoring has no grant to show.
bool isRestore(const Json& body) { return text(body, "purpose") == QLatin1String("restore"); }

// The code of a restore by handle. The answer is the same whether or not the handle names an
// account and the phone is that account's: nothing about an account is told before its code was
// typed back. The code goes only to the phone the account holds.
Reply sendRestoreCode(SQLite::Database& db, const Json& body, const AccountOptions& options) {
    // Typed by a person, so " kvl-12ab-09ff " is accepted and becomes KVL-12AB-09FF, the form
    // under which code and proof are stored.
    const QString handle = text(body, "user_handle").trimmed().toUpper();
    const QString device = text(body, "device_id");
    const QString phone = compactPhone(text(body, "phone"));
    const QString channel = text(body, "channel");
    if (device.isEmpty() || !isHandle(handle)) return failure("invalid_request", 400);
    if (const char* problem = phoneProblem(phone); *problem) return failure(problem, 400);
    if (channel != QLatin1String("sms") && channel != QLatin1String("whatsapp")) return failure("invalid_channel", 400);
    // A sliding window of 600 seconds. With a limit of 3, a fourth send is refused until the
    // oldest of the three is ten minutes old.
    SQLite::Statement count(db, "SELECT COUNT(*) FROM otp_sends WHERE phone = ? AND sent_at > ?");
    count.bind(1, s(phone));
    count.bind(2, static_cast<int64_t>(nowSecs() - 600));
    // COUNT gives one row even when nothing matches, so the result of the step needs no test.
    count.executeStep();
    if (count.getColumn(0).getInt() >= options.otpSendsPerWindow) return failure("otp_rate_limited", 429);
    // Recorded before the account is looked up, so a handle without an account uses up the limit
    // too. Otherwise the 429 would show which handles exist.
    SQLite::Statement sent(db, "INSERT INTO otp_sends(phone, sent_at) VALUES (?, ?)");
    sent.bind(1, s(phone));
    sent.bind(2, static_cast<int64_t>(nowSecs()));
    sent.exec();
    const auto account = accountWhere(db, "workspace_id", handle);
    // The stored phone is compacted as well, because setAccountPhone keeps a number just as it was
    // given, spaces included.
    if (account && !account->phone.isEmpty() && compactPhone(account->phone) == phone) {
        // Draws from 0 to 999999 and pads with zeros to six digits, so 42 becomes "000042". The
        // code stays a text from here on, or those zeros would be lost.
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // The key is workspace and device, so asking again replaces the earlier code and starts
        // its attempts and ten minutes afresh.
        SQLite::Statement keep(db, "INSERT OR REPLACE INTO restore_codes(workspace_id, device_id, phone, code, attempts_left,"
                                   " expires_at) VALUES (?, ?, ?, ?, ?, ?)");
        keep.bind(1, s(handle));
        keep.bind(2, s(device));
        keep.bind(3, s(phone));
        keep.bind(4, s(code));
        keep.bind(5, options.otpAttempts);
        keep.bind(6, static_cast<int64_t>(nowSecs() + 600));
        keep.exec();
        if (options.announceCodes) {
            std::printf("kavlo_standin: restore code for %s by %s: %s\n", qPrintable(phone), qPrintable(channel), qPrintable(code));
            // Flushed at once so that whoever reads the output through a pipe sees the code while
            // it is still valid.
            std::fflush(stdout);
        }
    }
    return jsonReply(Json{{"success", true}, {"channel", s(channel)}});
}

// Takes the code that sendRestoreCode stored and, when it is typed back correctly, trades it for
// the proof that takeRestoreProof spends. The handle and phone are brought to the same form as on
// sending, or the row would not be found.
Reply verifyRestoreCode(SQLite::Database& db, const Json& body) {
    const QString handle = text(body, "user_handle").trimmed().toUpper();
    const QString device = text(body, "device_id");
    const QString phone = compactPhone(text(body, "phone"));
    SQLite::Statement find(db, "SELECT code, attempts_left, expires_at FROM restore_codes"
                               " WHERE workspace_id = ? AND device_id = ? AND phone = ?");
    find.bind(1, s(handle));
    find.bind(2, s(device));
    find.bind(3, s(phone));
    // No code for this handle, device and phone reads as a wrong code: it tells nothing either.
    if (!find.executeStep()) return jsonReply(Json{{"success", true}, {"verified", false}, {"retriesLeft", 0}});
    const QString code = QString::fromStdString(find.getColumn(0).getString());
    const int attempts = find.getColumn(1).getInt();
    const int64_t expires = find.getColumn(2).getInt64();
    // Ends the read before the same table is written below. The three values have to be copied out
    // first, since a reset statement no longer has a row.
    find.reset();
    // The last second is already too late: a code sent at 1000 expires at 1600 and is refused at
    // 1600.
    if (expires <= nowSecs()) return failure("otp_expired", 400);
    // Tested before the code is compared, so with no attempts left even the right code is refused.
    if (attempts <= 0) return failure("otp_rate_limited", 429);
    // Compared as text: "42" is not "000042", and a code sent as a JSON number reads as empty and
    // counts as wrong.
    if (text(body, "otp") != code) {
        SQLite::Statement spend(db, "UPDATE restore_codes SET attempts_left = attempts_left - 1 WHERE workspace_id = ? AND device_id = ?");
        spend.bind(1, s(handle));
        spend.bind(2, s(device));
        spend.exec();
        // attempts was read before the update, so one less is what the row now holds: from 3 the
        // answer is 2.
        return jsonReply(Json{{"success", true}, {"verified", false}, {"retriesLeft", attempts - 1}});
    }
    // A code works once. Its row goes before the proof is written, and a second verify finds
    // nothing.
    SQLite::Statement used(db, "DELETE FROM restore_codes WHERE workspace_id = ? AND device_id = ?");
    used.bind(1, s(handle));
    used.bind(2, s(device));
    used.exec();
    // Replaces an older proof of the same device, so the ten minutes count from the latest code
    // typed back.
    SQLite::Statement proof(db, "INSERT OR REPLACE INTO restore_verified(workspace_id, device_id, expires_at) VALUES (?, ?, ?)");
    proof.bind(1, s(handle));
    proof.bind(2, s(device));
    proof.bind(3, static_cast<int64_t>(nowSecs() + 600));
    proof.exec();
    return jsonReply(Json{{"success", true}, {"verified", true}});
}

// Spends the proof of a typed-back restore code of this device; false when there is none.
bool takeRestoreProof(SQLite::Database& db, const QString& handle, const QString& device) {
    // Check and removal are one statement, so a proof cannot be found and then left behind. An
    // expired row does not match and stays until a new proof replaces it.
    SQLite::Statement take(db, "DELETE FROM restore_verified WHERE workspace_id = ? AND device_id = ? AND expires_at > ?");
    take.bind(1, s(handle));
    take.bind(2, s(device));
    take.bind(3, static_cast<int64_t>(nowSecs()));
    // exec gives the number of rows deleted: 1 when a valid proof was there, 0 otherwise.
    return take.exec() > 0;
}

}  // namespace

// The handlers keep a pointer to the server and a reference to its database, so they must not run
// after the server is gone. The options are copied into the handler that needs them; later changes
// by the caller have no effect.
void registerAccountRoutes(Server& server, AccountOptions options) {
    ensureSchema(server.db());
    Server* sv = &server;
    SQLite::Database& db = server.db();

    server.route(Method::Post, QStringLiteral("/api/auth/google-link"), [sv, &db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        // Lower-cased here and in the token comparison, because accounts are stored and found by
        // the lower-case form.
        const QString email = text(*body, "email").trimmed().toLower();
        const QString device = text(*body, "device_id");
        const QString handle = text(*body, "user_handle");
        if (email.isEmpty() || device.isEmpty() || !isHandle(handle)) return failure("invalid_request", 400);
        // The identity token must be one Google (here: the stand-in) issued for this very e-mail.
        const auto tokenEmail = google::emailOfIdToken(*sv, text(*body, "id_token"));
        if (!tokenEmail || tokenEmail->toLower() != email) return failure("invalid_token", 401);

        // The e-mail decides, not the handle: a reinstalled program that sends a new handle gets
        // its old workspace back, and must take the workspace_id from the reply.
        std::optional<Account> account = accountWhere(db, "email", email);
        if (!account) {
            // The e-mail is new but the handle is in use, so it belongs to another account.
            // Without this test the insert would break the primary key and throw.
            if (accountWhere(db, "workspace_id", handle)) return failure("handle_taken", 409);
            SQLite::Statement insert(db, "INSERT INTO accounts(workspace_id, email) VALUES (?, ?)");
            insert.bind(1, s(handle));
            insert.bind(2, s(email));
            insert.exec();
            addDevice(db, handle, device);  // the device that opened the account is not new to it
            account = Account{handle, email, {}, {}};
        }
        // Reads the workspace from the account, which need not be the handle in the body.
        const QString grant = issueGrant(db, account->workspaceId, "owner", email, device);
        return linkReply(db, *account, device, grant);
    });

    server.route(Method::Post, QStringLiteral("/api/subscriptions/restore"), [&db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        const QString handle = text(*body, "user_handle").trimmed().toUpper();
        const QString device = text(*body, "device_id");
        if (device.isEmpty() || !isHandle(handle)) return failure("invalid_request", 400);
        // The handle is shown to sellers: alone it proves nothing. A restore is a login, granted
        // only after a code sent to the account's phone was typed back on this device.
        if (!takeRestoreProof(db, handle, device)) return failure("verification_required", 403);
        const auto account = accountWhere(db, "workspace_id", handle);
        if (!account) return failure("not_found", 404);
        // The account's own e-mail goes into the grant, as this request carries none.
        const QString grant = issueGrant(db, account->workspaceId, "owner", account->email, device);
        return linkReply(db, *account, device, grant);
    });

    server.route(Method::Post, QStringLiteral("/api/auth/staff-login"), [&db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        const QString workspace = text(*body, "workspace_id");
        const QString password = text(*body, "password");
        const QString device = text(*body, "device_id");
        // An unknown workspace gets the same answer as a wrong password, so the reply does not
        // tell which of the two was wrong.
        if (device.isEmpty() || password.isEmpty() || !accountWhere(db, "workspace_id", workspace)) {
            return failure("invalid_credentials", 401);
        }
        if (!staffPasswordMatches(db, workspace, password)) return failure("invalid_credentials", 401);
        // Bound to the device like an owner's grant, so it passes checkGrant, but ownerOnly stops
        // it. The device is not added to account_devices and no e-mail is stored.
        const QString grant = issueGrant(db, workspace, "staff", {}, device);
        return jsonReply(Json{{"success", true}, {"staff_grant", s(grant)}});
    });

    server.route(Method::Post, QStringLiteral("/api/subscriptions/register-handle"), [sv, &db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        const QString handle = text(*body, "user_handle");
        const QString device = text(*body, "device_id");
        // Also covers an empty handle or device: neither equals what a grant holds, so no test of
        // their own is needed.
        if (auto refusal = checkGrant(*sv, r, handle, device)) return *refusal;
        addDevice(db, handle, device);
        return jsonReply(Json{{"success", true}});
    });

    server.route(Method::Post, QStringLiteral("/api/otp/send"), [sv, &db, options](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        // Must come before checkGrant, which would refuse a restoring device as unauthorized.
        if (isRestore(*body)) return sendRestoreCode(db, *body, options);
        const QString handle = text(*body, "user_handle");
        if (auto refusal = checkGrant(*sv, r, handle, text(*body, "device_id"))) return *refusal;
        const QString phone = compactPhone(text(*body, "phone"));
        if (const char* problem = phoneProblem(phone); *problem) return failure(problem, 400);
        const QString channel = text(*body, "channel");
        if (channel != QLatin1String("sms") && channel != QLatin1String("whatsapp")) {
            return failure("invalid_channel", 400);
        }
        // Counts the sends to this number for any workspace, restore codes among them.
        SQLite::Statement count(db, "SELECT COUNT(*) FROM otp_sends WHERE phone = ? AND sent_at > ?");
        count.bind(1, s(phone));
        count.bind(2, static_cast<int64_t>(nowSecs() - 600));
        count.executeStep();
        if (count.getColumn(0).getInt() >= options.otpSendsPerWindow) return failure("otp_rate_limited", 429);

        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // Recorded only once the request has passed all checks, so a refused request does not
        // count towards the limit.
        SQLite::Statement sent(db, "INSERT INTO otp_sends(phone, sent_at) VALUES (?, ?)");
        sent.bind(1, s(phone));
        sent.bind(2, static_cast<int64_t>(nowSecs()));
        sent.exec();
        // A second send replaces code, attempts and expiry together; the code sent before it stops
        // working.
        SQLite::Statement keep(db, "INSERT OR REPLACE INTO otp_codes(phone, workspace_id, code, attempts_left, expires_at)"
                                   " VALUES (?, ?, ?, ?, ?)");
        keep.bind(1, s(phone));
        keep.bind(2, s(handle));
        keep.bind(3, s(code));
        keep.bind(4, options.otpAttempts);
        keep.bind(5, static_cast<int64_t>(nowSecs() + 600));
        keep.exec();
        if (options.announceCodes) {
            std::printf("kavlo_standin: one-time code for %s by %s: %s\n", qPrintable(phone), qPrintable(channel),
                        qPrintable(code));
            std::fflush(stdout);
        }
        return jsonReply(Json{{"success", true}, {"channel", s(channel)}});
    });

    server.route(Method::Post, QStringLiteral("/api/otp/verify"), [sv, &db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        if (isRestore(*body)) return verifyRestoreCode(db, *body);
        const QString handle = text(*body, "user_handle");
        if (auto refusal = checkGrant(*sv, r, handle, text(*body, "device_id"))) return *refusal;
        const QString phone = compactPhone(text(*body, "phone"));
        // Asks for the workspace as well as the phone, so a code requested by one workspace reads
        // as no_code in another.
        SQLite::Statement find(db, "SELECT code, attempts_left, expires_at FROM otp_codes WHERE phone = ? AND workspace_id = ?");
        find.bind(1, s(phone));
        find.bind(2, s(handle));
        if (!find.executeStep()) return failure("no_code", 400);
        const QString code = QString::fromStdString(find.getColumn(0).getString());
        const int attempts = find.getColumn(1).getInt();
        const int64_t expires = find.getColumn(2).getInt64();
        // As in verifyRestoreCode, the read is finished before the row is changed.
        find.reset();
        if (expires <= nowSecs()) return failure("otp_expired", 400);
        if (attempts <= 0) return failure("otp_rate_limited", 429);
        if (text(*body, "otp") != code) {
            SQLite::Statement spend(db, "UPDATE otp_codes SET attempts_left = attempts_left - 1 WHERE phone = ?");
            spend.bind(1, s(phone));
            spend.exec();
            return jsonReply(Json{{"success", true}, {"verified", false}, {"retriesLeft", attempts - 1}});
        }
        SQLite::Statement used(db, "DELETE FROM otp_codes WHERE phone = ?");
        used.bind(1, s(phone));
        used.exec();
        // The mark that /api/account/phone asks for. It has no expiry, and verifying the same
        // number again leaves it as it is.
        SQLite::Statement verified(db, "INSERT OR IGNORE INTO verified_phones(workspace_id, phone) VALUES (?, ?)");
        verified.bind(1, s(handle));
        verified.bind(2, s(phone));
        verified.exec();
        return jsonReply(Json{{"success", true}, {"verified", true}});
    });

    server.route(Method::Post, QStringLiteral("/api/account/phone"), [sv, &db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        const QString handle = text(*body, "user_handle");
        if (auto refusal = checkGrant(*sv, r, handle, text(*body, "device_id"))) return *refusal;
        // The result can be dereferenced without a test because checkGrant has just found the same
        // token.
        if (auto refusal = ownerOnly(*grantOf(*sv, r))) return *refusal;
        const QString phone = compactPhone(text(*body, "phone"));
        if (const char* problem = phoneProblem(phone); *problem) return failure(problem, 400);
        // Verified for this very workspace; another workspace's verification does not count. The
        // row is only read, so an owner can return to an earlier number without a new code.
        SQLite::Statement verified(db, "SELECT 1 FROM verified_phones WHERE workspace_id = ? AND phone = ?");
        verified.bind(1, s(handle));
        verified.bind(2, s(phone));
        if (!verified.executeStep()) return failure("phone_not_verified", 403);
        SQLite::Statement update(db, "UPDATE accounts SET phone = ? WHERE workspace_id = ?");
        update.bind(1, s(phone));
        update.bind(2, s(handle));
        update.exec();
        return jsonReply(Json{{"success", true}});
    });

    // Builds the handler of both reset routes, which differ only in the column they read and the
    // member they answer with. The names are captured as pointers and the column is joined into
    // the SQL, so both must be string literals.
    auto flagRoute = [sv, &db](const char* column, const char* member) {
        return [sv, &db, column, member](const QHttpServerRequest& r) {
            const Acting a = actingFor(*sv, r, queryArg(r, "user_handle"), queryArg(r, "device_id"));
            if (a.refusal) return *a.refusal;
            if (auto refusal = ownerOnly(*a.grant)) return *refusal;  // support's resets are the owner's
            SQLite::Statement q(db, std::string("SELECT ") + column + " FROM accounts WHERE workspace_id = ?");
            q.bind(1, s(a.grant->workspaceId));
            // A workspace without an account row reads as false, not as an error.
            const bool flag = q.executeStep() && q.getColumn(0).getInt() != 0;
            // The SELECT has to be finished before the UPDATE of the same row.
            q.reset();
            if (flag) {  // support's reset is handed out once
                SQLite::Statement clear(db, std::string("UPDATE accounts SET ") + column + " = 0 WHERE workspace_id = ?");
                clear.bind(1, s(a.grant->workspaceId));
                clear.exec();
            }
            // Reports the value from before the clearing: the first call after a reset answers
            // true, the next one false.
            return jsonReply(Json{{"success", true}, {member, flag}});
        };
    };
    server.route(Method::Get, QStringLiteral("/api/subscriptions/app-lock-reset"), flagRoute("app_lock_reset", "app_lock_reset"));
    server.route(Method::Get, QStringLiteral("/api/subscriptions/inv-pwd-reset"), flagRoute("inv_pwd_reset", "inv_pwd_reset"));

    // Open to staff grants too; only requesting and cancelling a deletion need the owner.
    server.route(Method::Get, QStringLiteral("/api/account/deletion-status"), [sv, &db](const QHttpServerRequest& r) {
        const Acting a = actingFor(*sv, r, queryArg(r, "user_handle"), queryArg(r, "device_id"));
        if (a.refusal) return *a.refusal;
        const auto account = accountWhere(db, "workspace_id", a.grant->workspaceId);
        Json body{{"success", true}, {"pending", account && !account->deletionScheduledFor.isEmpty()}};
        // Present only while a deletion is pending, so a client should read "pending" first.
        if (account && !account->deletionScheduledFor.isEmpty()) body["scheduled_for"] = s(account->deletionScheduledFor);
        return jsonReply(body);
    });

    server.route(Method::Post, QStringLiteral("/api/account/delete-request"), [sv, &db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        const Acting a = actingFor(*sv, r, text(*body, "user_handle"), text(*body, "device_id"));
        if (a.refusal) return *a.refusal;
        if (a.grant->kind != QLatin1String("owner")) {
            return jsonReply(Json{{"success", false}, {"message", "proof_required"}}, 403);
        }
        auto account = accountWhere(db, "workspace_id", a.grant->workspaceId);
        if (!account) return failure("not_found", 404);
        // Asking again does not move the date: a request on day 1 sets day 31, and one on day 10
        // still answers day 31, with already_requested true.
        const bool already = !account->deletionScheduledFor.isEmpty();
        if (!already) {
            // Formatted from UTC, which is what makes the literal Z at the end true. The 30 here
            // and the grace_days of the reply have to stay equal.
            account->deletionScheduledFor =
                QDateTime::currentDateTimeUtc().addDays(30).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
            SQLite::Statement update(db, "UPDATE accounts SET deletion_scheduled_for = ? WHERE workspace_id = ?");
            update.bind(1, s(account->deletionScheduledFor));
            update.bind(2, s(account->workspaceId));
            update.exec();
        }
        return jsonReply(Json{{"success", true},
                              {"scheduled_for", s(account->deletionScheduledFor)},
                              {"grace_days", 30},
                              {"already_requested", already}});
    });

    server.route(Method::Post, QStringLiteral("/api/account/delete-cancel"), [sv, &db](const QHttpServerRequest& r) {
        const auto body = bodyOf(r);
        if (!body) return failure("invalid_request", 400);
        const Acting a = actingFor(*sv, r, text(*body, "user_handle"), text(*body, "device_id"));
        if (a.refusal) return *a.refusal;
        if (a.grant->kind != QLatin1String("owner")) {
            return jsonReply(Json{{"success", false}, {"message", "proof_required"}}, 403);
        }
        const auto account = accountWhere(db, "workspace_id", a.grant->workspaceId);
        // Nothing pending, or no account at all, is still a success, with "cancelled" false. So a
        // repeated cancel does no harm, and the request differs from delete-request, which answers
        // 404 without an account.
        const bool pending = account && !account->deletionScheduledFor.isEmpty();
        if (pending) {
            // Back to NULL, which accountWhere reads as empty and so as not pending.
            SQLite::Statement update(db, "UPDATE accounts SET deletion_scheduled_for = NULL WHERE workspace_id = ?");
            update.bind(1, s(account->workspaceId));
            update.exec();
        }
        return jsonReply(Json{{"success", true}, {"cancelled", pending}});
    });

    server.route(Method::Get, QStringLiteral("/api/version"), [](const QHttpServerRequest&) {
        return jsonReply(Json{{"success", true}, {"service", "kavlo-standin"}, {"version", "1.1.10"}});
    });

    server.route(Method::Get, QStringLiteral("/api/notifications"), [sv, &db](const QHttpServerRequest& r) {
        const QString device = queryArg(r, "device_id");
        if (device.isEmpty()) return failure("invalid_request", 400);
        bool sinceOk = false;
        // A missing or empty "since" fails to convert and is refused; a client that has seen
        // nothing must send 0.
        const qint64 since = queryArg(r, "since").toLongLong(&sinceOk);
        if (!sinceOk) return failure("invalid_request", 400);
        // Without a grant only the broadcasts; a grant that is not known is refused.
        QString workspace;
        if (!r.value("Authorization").isEmpty()) {
            const auto grant = grantOf(*sv, r);
            if (!grant) return failure("unauthorized", 401);
            // The workspace is the grant's own and always matches, so what this tests is the
            // revocation and the device.
            if (auto refusal = checkGrant(*sv, r, grant->workspaceId, device)) return *refusal;
            workspace = grant->workspaceId;
        }
        // A row is returned when each of its two targets is NULL or equals the caller's. Without a
        // grant the workspace is empty and equals no real one, so rows meant for a workspace stay
        // out. "since" itself is excluded: 7 gives rows from 8 on, in rising order.
        SQLite::Statement q(db, "SELECT id, type, title, message FROM server_notifications WHERE id > ?"
                                " AND (device_id IS NULL OR device_id = ?)"
                                " AND (workspace_id IS NULL OR workspace_id = ?) ORDER BY id");
        q.bind(1, static_cast<int64_t>(since));
        q.bind(2, s(device));
        q.bind(3, s(workspace));
        Json items = Json::array();
        while (q.executeStep()) {
            Json item{{"id", q.getColumn(0).getInt64()}};
            // Type and title may be NULL and are then left out; the message column is NOT NULL and
            // is always sent.
            if (!q.getColumn(1).isNull()) item["type"] = q.getColumn(1).getString();
            if (!q.getColumn(2).isNull()) item["title"] = q.getColumn(2).getString();
            item["message"] = q.getColumn(3).getString();
            items.push_back(std::move(item));
        }
        return jsonReply(Json{{"success", true}, {"notifications", std::move(items)}});
    });
}

namespace account {

// Makes staff-login accept the password without a synced staff list. The login also needs an
// account row for the workspace, which this does not create.
void addStaffPassword(Server& server, const QString& workspaceId, const QString& password) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "INSERT INTO staff_passwords(workspace_id, password_sha256) VALUES (?, ?)");
    q.bind(1, s(workspaceId));
    q.bind(2, s(sha256Hex(password)));
    q.exec();
}

// Writes both flags, so setting one with false for the other takes back a reset that was not yet
// read. A workspace without an account changes nothing and raises no error.
void setResetFlags(Server& server, const QString& workspaceId, bool appLockReset, bool invPwdReset) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "UPDATE accounts SET app_lock_reset = ?, inv_pwd_reset = ? WHERE workspace_id = ?");
    q.bind(1, appLockReset ? 1 : 0);
    q.bind(2, invPwdReset ? 1 : 0);
    q.bind(3, s(workspaceId));
    q.exec();
}

qint64 addNotification(Server& server, const QString& title, const QString& message, const QString& type,
                       const QString& deviceId, const QString& workspaceId) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "INSERT INTO server_notifications(device_id, workspace_id, type, title, message)"
                                     " VALUES (?, ?, ?, ?, ?)");
    // Empty means "not given" and must be stored as NULL: the notifications query tests IS NULL,
    // so a row with an empty device text would reach no device.
    auto bindOrNull = [&](int i, const QString& v) {
        // bind with an index and no value binds NULL.
        if (v.isEmpty()) q.bind(i);
        else q.bind(i, s(v));
    };
    bindOrNull(1, deviceId);
    bindOrNull(2, workspaceId);
    bindOrNull(3, type);
    bindOrNull(4, title);
    q.bind(5, s(message));
    q.exec();
    // Has to be read straight after the insert on the same connection, before another insert
    // changes it. The id is what clients compare with "since".
    return server.db().getLastInsertRowid();
}

// Skips the form check and the verification that the route asks for, and stores the text
// unchanged.
void setAccountPhone(Server& server, const QString& workspaceId, const QString& phone) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "UPDATE accounts SET phone = ? WHERE workspace_id = ?");
    q.bind(1, s(phone));
    q.bind(2, s(workspaceId));
    q.exec();
}

// Writes the row that verifyRestoreCode would leave after a correct code, so the next restore of
// this device goes through, once and within ten minutes. The restore route looks the handle up in
// upper case, so it has to be given that way here.
void proveRestore(Server& server, const QString& workspaceId, const QString& deviceId) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "INSERT OR REPLACE INTO restore_verified(workspace_id, device_id, expires_at) VALUES (?, ?, ?)");
    q.bind(1, s(workspaceId));
    q.bind(2, s(deviceId));
    q.bind(3, static_cast<int64_t>(nowSecs() + 600));
    q.exec();
}

// Reads the code without using it up. Nothing is returned before a send or after a correct verify,
// while an expired code is still returned, as expires_at is not looked at.
std::optional<QString> lastRestoreCode(Server& server, const QString& workspaceId, const QString& deviceId) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "SELECT code FROM restore_codes WHERE workspace_id = ? AND device_id = ?");
    q.bind(1, s(workspaceId));
    q.bind(2, s(deviceId));
    if (!q.executeStep()) return std::nullopt;
    return QString::fromStdString(q.getColumn(0).getString());
}

std::optional<QString> lastOtpCode(Server& server, const QString& phone) {
    ensureSchema(server.db());
    SQLite::Statement q(server.db(), "SELECT code FROM otp_codes WHERE phone = ?");
    // Codes are stored under the compacted number, so one passed with spaces is still found.
    q.bind(1, s(compactPhone(phone)));
    if (!q.executeStep()) return std::nullopt;
    return QString::fromStdString(q.getColumn(0).getString());
}

std::optional<QString> accountPhone(Server& server, const QString& workspaceId) {
    ensureSchema(server.db());
    const auto account = accountWhere(server.db(), "workspace_id", workspaceId);
    // An unknown workspace and an account without a phone give the same empty result.
    if (!account || account->phone.isEmpty()) return std::nullopt;
    return account->phone;
}

}  // namespace account

}  // namespace standin
