/*
 * Turns calls on a remote account service into plain results: each operation builds a JSON body or
 * query, awaits it on one shared HTTP client and maps the outcome to an optional, an outcome
 * struct, an error enum or raw JSON. A 2xx status alone rarely counts as success; most operations
 * also need a true "success" in the reply. Grants found in link, restore and staff login replies
 * are stored through the auth object before the caller resumes. The client is made by init or on
 * first use, and the auth object has to be attached to it before requests can carry a grant.
 */
#include "net/kavlo_api.h"

#include "net/drive_sync_service.h"
#include "net/http_client.h"
#include "net/sync_auth.h"
#include "utils/app_config.h"
#include "utils/time_text.h"

#include <memory>

namespace {

using Query = QList<std::pair<QString, QString>>;

// Request bodies are built outside the coroutines (GCC 12 cannot keep brace-initialised JSON with
// string literals in a coroutine frame). Members keep the order given.
struct Field {
    // Read only while fields() runs, so a string literal or any other text that lives through that
    // call will do.
    const char* key;
    QString value;
};

// Every value becomes a JSON string. A key given twice keeps its first place but ends with the
// last value. Optional members are added by the callers afterwards, so that an empty value is left
// out instead of being sent as "".
Json fields(std::initializer_list<Field> list) {
    Json body = Json::object();
    for (const Field& f : list) body[f.key] = json::str(f.value);
    return body;
}

Json networkFailure() {
    // The braces make an object, not an array, because every element is a pair that starts with a
    // string.
    return Json{{"success", false}, {"code", "network"}};
}

// For a refused request this gives, for example, status 403 with "HTTP 403"; when no answer came
// the status stays 0 and only the text tells what happened.
ApiError errorOf(const HttpResponse& response) {
    return ApiError{response.status, response.errorText};
}

// An ISO-8601 text as a local date-time; nothing when it does not parse.
std::optional<QDateTime> localTimeOf(const Json& reply, std::string_view key) {
    const Json* f = json::field(reply, key);
    // The type check has to come before get, which throws on a value that is not a string.
    if (!f || !f->is_string()) return std::nullopt;
    const auto instant = timetext::parseIso(json::qstr(f->get<std::string>()));
    if (!instant) return std::nullopt;
    return instant->toLocal();
}

// Only a failure to reach the service lets a staff login go on from what the device holds; any
// answer the service gave itself is final. A gateway in front of it answering 502, 503 or 504
// speaks for a service it could not reach.
StaffLoginError staffLoginFailure(const HttpResponse& response) {
    // Time-outs and connection errors end here, before the status is looked at, since status is 0
    // when no answer came.
    if (response.error != HttpErrorKind::badStatus) return StaffLoginError::offline;
    const int status = response.status;
    if (status == 502 || status == 503 || status == 504) return StaffLoginError::offline;
    if (status == 401) return StaffLoginError::invalid;
    if (status == 404) return StaffLoginError::unsupported;
    if (status == 429) return StaffLoginError::rateLimited;
    // The codes with a meaning of their own must be tested before this range, or 401, 404 and 429
    // would all come out as refused. What is left, such as 403 or 400, is a refusal.
    if (status >= 400 && status < 500) return StaffLoginError::refused;
    // Takes what no test above matched: 500, but also a status below 400 that is not a success,
    // such as 302.
    return StaffLoginError::serverError;
}

// Does not look at ok(), because the caller needs the service's own words on a refusal: a 429 with
// a JSON object is passed on whole, while a 502 with an HTML page or a 200 with an empty body
// becomes the network failure object.
QCoro::Task<Json> otpPost(HttpClient& client, QString path, Json body) {
    const HttpResponse response = co_await client.postJson(path, std::move(body));
    // A reply that is a map, or an error status whose body is a map, is handed over whatever it says.
    if (auto reply = response.jsonObject()) co_return *reply;
    co_return networkFailure();
}

}  // namespace

KavloApi::KavloApi(SyncAuth& auth) : auth_(auth) {}

// The flag itself lives on in the shared pointers that suspended calls have copied, so they can
// still read false from it once this object is gone.
KavloApi::~KavloApi() { *alive_ = false; }

void KavloApi::init(const QString& baseUrl) {
    auto& slot = client_;
    if (!slot) {
        slot = std::make_unique<HttpClient>(baseUrl, HttpTimeouts{connectTimeout, sendTimeout, receiveTimeout});
    } else {
        // The existing client is kept and only its address changes, so references from client()
        // stay valid and what initAuth attached stays in place.
        slot->setBaseUrl(baseUrl);
    }
}

void KavloApi::init(const AppConfig& config) {
    init(config.accountBase());
}

// Attaches to the client that exists now. After shutdown the next client is a new object, so this
// has to be called again for it. Called before init, it makes the client with an empty address,
// and a later init only fills the address in.
void KavloApi::initAuth() {
    auth_.attach(client());
}

HttpClient& KavloApi::client() {
    if (!client_) init(QString());
    return *client_;
}

// References handed out by client() end here.
void KavloApi::shutdown() {
    client_.reset();
}

bool KavloApi::isSuccess(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object()) return false;
    const Json* success = json::field(*reply, "success");
    // A "success" of 1 or "true" does not count. The boolean test also guards get<bool>, which
    // throws on another type.
    return success && success->is_boolean() && success->get<bool>();
}

// Gives nothing on any failure, without saying which. The texts are taken by value so that the
// coroutine keeps its own copies while it is suspended.
QCoro::Task<std::optional<AccountLinkResult>> KavloApi::googleLink(QString deviceId, QString email, QString idToken,
                                                                   QString userHandle) {
    Json body = fields({{"email", email},
                        {"device_id", deviceId},
                        {"user_handle", userHandle},
                        {"platform", QStringLiteral("desktop")}});
    if (!idToken.isEmpty()) body["id_token"] = json::str(idToken);

    const HttpResponse response = co_await client().postJson(QStringLiteral("/auth/google-link"), std::move(body));
    if (!response.ok()) co_return std::nullopt;
    auto reply = response.jsonObject();
    if (!isSuccess(reply)) co_return std::nullopt;
    // The reply can be dereferenced because isSuccess is false for an empty one.
    AccountLinkResult result{*reply};
    // A reply without a grant leaves the stored one as it is; saving an empty text would replace
    // it.
    if (const QString grant = result.linkGrant(); !grant.isEmpty()) co_await auth_.saveGrant(grant);
    co_return std::optional<AccountLinkResult>(std::move(result));
}

// The response is dropped, so the caller learns only that the exchange is over, not whether the
// handle was registered.
QCoro::Task<> KavloApi::registerHandle(QString deviceId, QString userHandle) {
    Json body = fields({{"device_id", deviceId}, {"user_handle", userHandle}});
    co_await client().postJson(QStringLiteral("/subscriptions/register-handle"), std::move(body));
}

QCoro::Task<> KavloApi::refreshGrantSilently(DriveSyncService& drive, QString deviceId, QString userHandle) {
    // Copied into the coroutine's frame before the first suspension, because alive_ itself is a
    // member and may be gone on resumption.
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<GoogleIdentity> identity = co_await drive.desktopSilentIdentity();
    // Must stay the first step after the await: googleLink below uses members of this object.
    if (!*alive) co_return;
    if (!identity) co_return;
    // googleLink would send the request even without a token, merely leaving "id_token" out, so
    // the renewal stops here.
    if (!identity->idToken || identity->idToken->isEmpty()) co_return;
    // The new grant is stored inside googleLink; its result is not needed here.
    co_await googleLink(deviceId, identity->email, *identity->idToken, userHandle);
}

QCoro::Task<ApiOutcome<AccountLinkResult>> KavloApi::restoreAccount(QString deviceId, QString userHandle) {
    Json body = fields({{"user_handle", userHandle}, {"device_id", deviceId}});
    const HttpResponse response = co_await client().postJson(
        QStringLiteral("/subscriptions/restore"), std::move(body));
    ApiOutcome<AccountLinkResult> outcome;
    if (!response.ok()) {
        // A 404 leaves both value and error empty, which callers read as "no such account". A
        // time-out has status 0 and so sets the error.
        if (response.status != 404) outcome.error = errorOf(response);
        co_return outcome;
    }
    auto reply = response.jsonObject();
    if (!isSuccess(reply)) co_return outcome;
    AccountLinkResult result{*reply};
    if (const QString grant = result.linkGrant(); !grant.isEmpty()) co_await auth_.saveGrant(grant);
    outcome.value = std::move(result);
    co_return outcome;
}

QCoro::Task<kavlo::Result<void, StaffLoginError>> KavloApi::staffLogin(QString deviceId, QString password,
                                                                        QString workspaceId) {
    Json body = fields({{"workspace_id", workspaceId},
                                                                     {"password", password},
                                                                     {"device_id", deviceId},
                                                                     {"platform", QStringLiteral("desktop")},
                                                                     {"os", QStringLiteral("windows")}});
    const HttpResponse response = co_await client().postJson(QStringLiteral("/auth/staff-login"), std::move(body));
    if (!response.ok()) co_return kavlo::fail(staffLoginFailure(response));
    const auto reply = response.jsonObject();
    const Json* grant = reply ? json::field(*reply, "staff_grant") : nullptr;
    // A reply may say success and still lack a usable grant; without one the login has nothing to
    // store, so it counts as invalid, not as success.
    if (!isSuccess(reply) || !grant || !grant->is_string()) co_return kavlo::fail(StaffLoginError::invalid);
    co_await auth_.saveGrant(json::qstr(grant->get<std::string>()));
    co_return kavlo::success;
}

QCoro::Task<kavlo::Result<void, PhoneSaveError>> KavloApi::saveAccountPhone(QString deviceId,
                                                                            std::optional<QString> phoneIdToken,
                                                                            QString phone, QString userHandle) {
    Json body = fields({{"device_id", deviceId}, {"user_handle", userHandle}, {"phone", phone}});
    // Without a token the member is left out altogether, for an absent and an empty one alike.
    if (phoneIdToken && !phoneIdToken->isEmpty()) body["firebase_id_token"] = json::str(*phoneIdToken);
    const HttpResponse response = co_await client().postJson(QStringLiteral("/account/phone"), std::move(body));
    if (!response.ok()) {
        // Only 400 and 403 are the service's verdict on the phone. A 500, a 404 or a time-out all
        // become offline, as does a 2xx reply without a true "success" below.
        co_return kavlo::fail(response.status == 400 || response.status == 403 ? PhoneSaveError::rejected
                                                                                : PhoneSaveError::offline);
    }
    if (!isSuccess(response.jsonObject())) co_return kavlo::fail(PhoneSaveError::offline);
    co_return kavlo::success;
}

namespace {
// Reads one boolean from the reply without asking for "success". An outage, an error status, a
// body that is not an object and a missing flag all give false, so the caller cannot tell them
// from a flag that is not set.
QCoro::Task<bool> checkFlag(HttpClient& client, QString path, QString deviceId, QString userHandle, std::string flag) {
    Query query;
    query.append({QStringLiteral("device_id"), deviceId});
    query.append({QStringLiteral("user_handle"), userHandle});
    const HttpResponse response = co_await client.get(path, std::move(query));
    if (!response.ok()) co_return false;
    const auto reply = response.jsonObject();
    co_return reply && json::boolean(*reply, flag, false);
}
}  // namespace

QCoro::Task<bool> KavloApi::checkAppLockReset(QString deviceId, QString userHandle) {
    co_return co_await checkFlag(client(), QStringLiteral("/subscriptions/app-lock-reset"), deviceId, userHandle,
                                 "app_lock_reset");
}

QCoro::Task<bool> KavloApi::checkInvPwdReset(QString deviceId, QString userHandle) {
    co_return co_await checkFlag(client(), QStringLiteral("/subscriptions/inv-pwd-reset"), deviceId, userHandle,
                                 "inv_pwd_reset");
}

QCoro::Task<std::optional<DeletionStatus>> KavloApi::fetchDeletionStatus(QString deviceId, QString userHandle) {
    Query query;
    query.append({QStringLiteral("device_id"), deviceId});
    // The device id alone is enough for this query; the handle is sent only when there is one.
    if (!userHandle.isEmpty()) query.append({QStringLiteral("user_handle"), userHandle});
    const HttpResponse response = co_await client().get(QStringLiteral("/account/deletion-status"), query);
    if (!response.ok()) co_return std::nullopt;
    const auto reply = response.jsonObject();
    if (!isSuccess(reply)) co_return std::nullopt;

    DeletionStatus status;
    status.pending = json::boolean(*reply, "pending", false);
    // A missing date is fine and leaves scheduledFor empty. A date that is there but does not
    // parse voids the whole status, even when pending was true, so the caller never gets a status
    // with its date silently lost.
    if (json::field(*reply, "scheduled_for")) {
        status.scheduledFor = localTimeOf(*reply, "scheduled_for");
        if (!status.scheduledFor) co_return std::nullopt;
    }
    co_return std::optional<DeletionStatus>(status);
}

namespace {
// Shared by the deletion request and its cancellation, so both name the account in the same way.
Json deletionBody(const QString& deviceId, const QString& userHandle) {
    Json body = fields({{"device_id", deviceId}});
    if (!userHandle.isEmpty()) body["user_handle"] = json::str(userHandle);
    return body;
}

// The service's "message" when the refusal carries one, else `fallback`.
ApiError refusal(const std::optional<Json>& reply, int status, const char* fallback) {
    const Json* message = reply ? json::field(*reply, "message") : nullptr;
    if (message && message->is_string()) return ApiError{status, json::qstr(message->get<std::string>())};
    // A message of another type is shown as its JSON text: 42 gives "42".
    if (message) return ApiError{status, json::qstr(message->dump())};
    return ApiError{status, QString::fromLatin1(fallback)};
}
}  // namespace

// Fails in three ways, each with an error set: no 2xx answer, a 2xx reply that is not a success,
// and a success without a readable date. The value is set only when none of them applies.
QCoro::Task<ApiOutcome<DeletionRequest>> KavloApi::requestAccountDeletion(QString deviceId, QString userHandle) {
    Json body = deletionBody(deviceId, userHandle);
    const HttpResponse response =
        co_await client().postJson(QStringLiteral("/account/delete-request"), std::move(body));
    ApiOutcome<DeletionRequest> outcome;
    if (!response.ok()) {
        outcome.error = errorOf(response);
        co_return outcome;
    }
    const auto reply = response.jsonObject();
    if (!isSuccess(reply)) {
        // The status here is within 200..299, so the text, not the number, tells the caller that
        // the request was refused.
        outcome.error = refusal(reply, response.status, "delete_failed");
        co_return outcome;
    }
    const auto scheduledFor = localTimeOf(*reply, "scheduled_for");
    // The date is required because DeletionRequest holds a plain QDateTime and could not show that
    // it is missing.
    if (!scheduledFor) {
        outcome.error = ApiError{response.status, QStringLiteral("delete_failed: no valid scheduled_for")};
        co_return outcome;
    }
    DeletionRequest request;
    request.scheduledFor = *scheduledFor;
    const Json* grace = json::field(*reply, "grace_days");
    // Read as a double so that 14 and 14.0 are both accepted; a fraction is cut off, 14.9 giving
    // 14. A missing or non-numeric member falls back to 30.
    request.graceDays = grace && grace->is_number() ? static_cast<int>(grace->get<double>()) : 30;
    request.alreadyRequested = json::boolean(*reply, "already_requested", false);
    outcome.value = request;
    co_return outcome;
}

QCoro::Task<ApiOutcome<bool>> KavloApi::cancelAccountDeletion(QString deviceId, QString userHandle) {
    Json body = deletionBody(deviceId, userHandle);
    const HttpResponse response =
        co_await client().postJson(QStringLiteral("/account/delete-cancel"), std::move(body));
    ApiOutcome<bool> outcome;
    if (!response.ok()) {
        outcome.error = errorOf(response);
        co_return outcome;
    }
    const auto reply = response.jsonObject();
    if (!isSuccess(reply)) {
        outcome.error = refusal(reply, response.status, "cancel_failed");
        co_return outcome;
    }
    // The value is set even when it is false: the service accepted the call but did not report a
    // cancellation. Callers must check both that there is a value and what it says.
    outcome.value = json::boolean(*reply, "cancelled", false);
    co_return outcome;
}

QCoro::Task<std::optional<Json>> KavloApi::checkForUpdate(std::optional<std::chrono::milliseconds> limit) {
    HttpRequest request;
    request.path = QStringLiteral("/version");
    // Goes through send because get has no parameter for a limit. Without one, only the client's
    // phase time-outs apply.
    request.totalTimeout = limit;
    const HttpResponse response = co_await client().send(std::move(request));
    if (!response.ok()) co_return std::nullopt;
    // The reply is handed over without a look at "success"; a 2xx body that is not a JSON object
    // gives nothing, just like an outage.
    co_return response.jsonObject();
}

QCoro::Task<Json> KavloApi::otpSend(QString channel, QString deviceId, QString language, QString phone,
                                    QString userHandle, QString purpose) {
    Json body = fields({{"phone", phone},
                                                                   {"device_id", deviceId},
                                                                   {"user_handle", userHandle},
                                                                   {"language", language},
                                                                   {"channel", channel}});
    // Left out when empty, so an ordinary code request carries no "purpose" member at all.
    if (!purpose.isEmpty()) body["purpose"] = json::str(purpose);
    co_return co_await otpPost(client(), QStringLiteral("/otp/send"), std::move(body));
}

QCoro::Task<Json> KavloApi::otpVerify(QString channel, QString deviceId, QString code, QString phone,
                                      QString userHandle, QString purpose) {
    // The code travels as "otp", and unlike the send request no language goes with it.
    Json body = fields({{"phone", phone},
                                                                     {"otp", code},
                                                                     {"device_id", deviceId},
                                                                     {"user_handle", userHandle},
                                                                     {"channel", channel}});
    if (!purpose.isEmpty()) body["purpose"] = json::str(purpose);
    co_return co_await otpPost(client(), QStringLiteral("/otp/verify"), std::move(body));
}
