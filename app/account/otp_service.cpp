/*
 * Sends a one-time code through the account service and checks the typed one against the last
 * successful send. sendOtp stores the number, purpose, channel and ids once the service reports
 * success, and verifyCode hands them back with the code. Failed replies become an OtpError through
 * reason.
 */
#include "account/otp_service.h"

#include "net/kavlo_api.h"
#include "utils/json_util.h"

bool OtpService::isMauritanian(const QString& phone) {
    QString compact = phone;
    // Removes plain spaces only, so "+222 22 12" passes while "00222..." does not.
    compact.remove(u' ');
    return compact.startsWith(QLatin1String("+222"));
}

const char* otpErrorKey(OtpError error) {
    switch (error) {
    case OtpError::unsupported: return "otp_unsupported";
    case OtpError::invalid: return "otp_invalid";
    case OtpError::rate: return "otp_rate";
    case OtpError::unavailable: return "otp_unavailable";
    case OtpError::network: return "otp_network";
    case OtpError::noCode: return "otp_no_code";
    }
    // Reached only by a value outside the enumerators.
    return "otp_unavailable";
}

OtpError OtpService::reason(const QString& code) {
    if (code == QLatin1String("otp_rate_limited")) return OtpError::rate;
    if (code == QLatin1String("invalid_phone") || code == QLatin1String("not_mauritanian")) return OtpError::invalid;
    if (code == QLatin1String("network")) return OtpError::network;
    // Codes not listed above, an empty one included, count as unavailable.
    return OtpError::unavailable;
}

QCoro::Task<> OtpService::sendOtp(QString deviceId, QString language, std::function<void()> onSent,
                                  std::function<void(OtpError)> onError, QString phone, QString userHandle,
                                  QString channel, QString purpose) {
    if (!isMauritanian(phone)) {
        // Forgetting the earlier number makes verifyCode answer noCode. The failures further down
        // keep it, so a code sent before can still be checked.
        sentPhone_.reset();
        onError(OtpError::unsupported);
        co_return;
    }
    if (deviceId.isEmpty() || userHandle.isEmpty()) {
        onError(OtpError::unavailable);
        co_return;
    }
    const Json reply = co_await api_.otpSend(channel, deviceId, language, phone, userHandle, purpose);
    if (KavloApi::isSuccess(reply)) {
        // Stored before onSent runs, so a callback that starts verifyCode already finds this send.
        sentPhone_ = phone;
        purpose_ = purpose;
        channel_ = channel;
        deviceId_ = deviceId;
        userHandle_ = userHandle;
        onSent();
        co_return;
    }
    onError(reason(json::text(reply, "code")));
}

QCoro::Task<OtpVerifyResult> OtpService::verifyCode(QString code) {
    if (!sentPhone_) {
        co_return OtpVerifyResult{OtpVerifyResult::Kind::noCode, OtpError::noCode};
    }
    const Json reply = co_await api_.otpVerify(channel_, deviceId_.value_or(QString()), code, *sentPhone_,
                                                    userHandle_.value_or(QString()), purpose_);
    if (KavloApi::isSuccess(reply)) {
        // A successful reply without a true "verified" means a wrong code. The stored send stays,
        // so the user can type again.
        if (json::boolean(reply, "verified", false)) co_return OtpVerifyResult{OtpVerifyResult::Kind::verified};
        co_return OtpVerifyResult{OtpVerifyResult::Kind::wrongCode};
    }
    co_return OtpVerifyResult{OtpVerifyResult::Kind::unavailable, reason(json::text(reply, "code"))};
}

QCoro::Task<std::optional<QString>> OtpService::firebaseIdToken() {
    co_return std::nullopt;
}
