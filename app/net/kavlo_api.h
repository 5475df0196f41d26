#pragma once
// The client of the maker's account service (accounts, devices, staff passwords, phone numbers).
//
// Shape: one object per device over its own HttpClient, owned by the application context (screens
// and services reach it through the context). Start-up configures it once with `init(config)`
// (the account service's ".../api" address from AppConfig) and then `initAuth()` (after the
// grant is loaded). Tests point their device's client at the in-process stand-in with
// `init(address)`.
//
// Every operation turns the service's answers and failures into plain results. The few calls
// whose callers must tell a refusal from an outage (the account restore and the two deletion
// calls) give an `ApiOutcome` whose `error` carries the failure's text instead of throwing, so
// no failure can escape to the event loop.

#include "utils/json_util.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppConfig;
class DriveSyncService;
class HttpClient;
class SyncAuth;

// A failure handed to the caller: the transport error's text (which names the status, "HTTP 403")
// or the service's message ("proof_required", "delete_failed" ...).
struct ApiError {
    int status = 0;  // the HTTP status when there was an answer
    QString text;
};

template <typename T>
struct ApiOutcome {
    std::optional<T> value;        // the result, when there is one
    std::optional<ApiError> error; // set when the call failed in a way the caller must report
};

// The success reply of the Google link and the account restore, kept whole.
struct AccountLinkResult {
    Json reply;

    QString linkGrant() const { return json::text(reply, "link_grant"); }
    bool isNewDevice() const { return json::boolean(reply, "is_new_device"); }
    // Empty when the service sent none: the caller keeps the device's own handle / e-mail / asks the phone.
    QString workspaceId() const { return json::text(reply, "workspace_id"); }
    QString accountEmail() const { return json::text(reply, "account_email"); }
    QString phone() const { return json::text(reply, "phone"); }
};

struct DeletionStatus {
    bool pending = false;
    std::optional<QDateTime> scheduledFor;  // local time
};

struct DeletionRequest {
    bool alreadyRequested = false;
    int graceDays = 30;
    QDateTime scheduledFor;  // local time
};

// Why the staff login failed. Only `offline` means the service could not be reached (no
// connection, a time-out, a name that does not resolve, a gateway's 502, 503 or 504); every other
// value is the service's own answer, which the login takes as final.
enum class StaffLoginError {
    invalid,      // 401, or a reply without a grant: the password or the workspace was refused
    refused,      // 403 and any other refusal of the request: the account was revoked or disabled
    rateLimited,  // 429: too many tries for now
    serverError,  // 500 or another answer of a failing server: it could not decide, try later
    unsupported,  // 404: the service has no staff login
    offline,      // no answer from the service itself
};
// Why the account's phone was not saved: refused (400, 403; not confirmed), or no usable answer.
enum class PhoneSaveError { rejected, offline };

class KavloApi {
public:
    // Puts the grant of `auth` on requests once `initAuth` is called; `auth` must outlive this.
    explicit KavloApi(SyncAuth& auth);
    ~KavloApi();
    KavloApi(const KavloApi&) = delete;
    KavloApi& operator=(const KavloApi&) = delete;

    // Connection 15 s, send 60 s, receive 30 s.
    static constexpr std::chrono::milliseconds connectTimeout{15000};
    static constexpr std::chrono::milliseconds sendTimeout{60000};
    static constexpr std::chrono::milliseconds receiveTimeout{30000};

    // Makes the client for `baseUrl`, the account service's address ending in "/api".
    void init(const QString& baseUrl);
    void init(const AppConfig& config);
    // Puts the bearer grant of `SyncAuth` on every request of the client.
    void initAuth();
    // The client (made on first use with an empty address when `init` was not called).
    HttpClient& client();
    // Drops the client; the next `init` makes a new one.
    void shutdown();

    QCoro::Task<std::optional<AccountLinkResult>> googleLink(QString deviceId, QString email, QString idToken,
                                                                    QString userHandle);
    QCoro::Task<> registerHandle(QString deviceId, QString userHandle);
    // Renews the grant from the stored Google identity of `drive`, without any window. Makes no
    // request when there is no stored identity. Every failure is ignored.
    QCoro::Task<> refreshGrantSilently(DriveSyncService& drive, QString deviceId, QString userHandle);
    // value: the account; neither value nor error: not found (404); error: any other failure.
    QCoro::Task<ApiOutcome<AccountLinkResult>> restoreAccount(QString deviceId, QString userHandle);
    // On success the staff grant is saved.
    QCoro::Task<kavlo::Result<void, StaffLoginError>> staffLogin(QString deviceId, QString password,
                                                                        QString workspaceId);
    QCoro::Task<kavlo::Result<void, PhoneSaveError>> saveAccountPhone(QString deviceId,
                                                                             std::optional<QString> phoneIdToken,
                                                                             QString phone, QString userHandle);
    QCoro::Task<bool> checkAppLockReset(QString deviceId, QString userHandle);
    QCoro::Task<bool> checkInvPwdReset(QString deviceId, QString userHandle);
    QCoro::Task<std::optional<DeletionStatus>> fetchDeletionStatus(QString deviceId, QString userHandle);
    QCoro::Task<ApiOutcome<DeletionRequest>> requestAccountDeletion(QString deviceId, QString userHandle);
    QCoro::Task<ApiOutcome<bool>> cancelAccountDeletion(QString deviceId, QString userHandle);
    // The reply map, or nothing. `limit` bounds the whole exchange (the home's 5 s reachability probe).
    QCoro::Task<std::optional<Json>> checkForUpdate(std::optional<std::chrono::milliseconds> limit = {});
    // The reply map whatever it says; {"success": false, "code": "network"} when there is none.
    // `purpose` "restore": the code of a restore by handle, sent without a grant to the account's
    // own phone (the service answers alike whether or not the handle and phone match).
    QCoro::Task<Json> otpSend(QString channel, QString deviceId, QString language, QString phone,
                                     QString userHandle, QString purpose = {});
    QCoro::Task<Json> otpVerify(QString channel, QString deviceId, QString code, QString phone,
                                       QString userHandle, QString purpose = {});

    // A decoded reply counts as successful only when it is an object whose "success" is true.
    static bool isSuccess(const std::optional<Json>& reply);

private:
    SyncAuth& auth_;
    std::unique_ptr<HttpClient> client_;
    // Cleared when this object goes: a call resumed after that touches nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
