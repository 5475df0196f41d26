#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// What the inventory-password one-time-code screen is doing.
class KavloApi;

enum class OtpFlowType {
    recoverPassword,  // recover the inventory password through a code sent to the recovery phone
    changePhone,      // change the recovery phone through a code sent to the new number
};

// Why a code could not be sent or checked. Screens word it: otpErrorKey gives its key in the text
// table.
enum class OtpError {
    unsupported,  // not a number this service sends to
    invalid,      // the service judged the number invalid
    rate,         // too many sends or tries
    unavailable,  // the service refused for another reason, or ids are missing
    network,      // no readable answer
    noCode,       // nothing was sent in this run
};
const char* otpErrorKey(OtpError error);  // "otp_rate" ...

// The outcome of checking a typed code.
struct OtpVerifyResult {
    enum class Kind {
        verified,
        wrongCode,    // the service judged the code and it is wrong
        unavailable,  // the service did not judge it (rate limit, invalid number, network ...): see `error`
        noCode,       // no code was sent in this run ("no-verification-id"); screens treat it as a wrong code
    };
    Kind kind = Kind::unavailable;
    OtpError error = OtpError::unavailable;  // why, for unavailable and noCode

    bool ok() const { return kind == Kind::verified; }
};

// Sends a one-time code to a Mauritanian phone number through the account service and checks the
// code the user types. Remembers the number, channel and ids of its last successful send for the
// rest of the run (nothing on disk), so the check goes to the same number. The application context
// owns the one object of a run.
class OtpService {
public:
    // Sends and checks through `api`, which must outlive this object.
    explicit OtpService(KavloApi& api) : api_(api) {}

    static constexpr auto noVerificationIdCode = "no-verification-id";

    static bool isMauritanian(const QString& phone);  // starts with "+222" once spaces are removed
    static bool supportsNumber(const QString& phone) { return isMauritanian(phone); }

    // Calls exactly one of the two callbacks, then completes. `language` is the language of the
    // message the person receives.
    // `purpose` is handed to the service with the send and the check that follows ("restore": the
    // code of a restore by handle, see KavloApi::otpSend).
    QCoro::Task<> sendOtp(QString deviceId, QString language, std::function<void()> onSent,
                          std::function<void(OtpError)> onError, QString phone, QString userHandle,
                          QString channel = QStringLiteral("sms"), QString purpose = {});
    QCoro::Task<OtpVerifyResult> verifyCode(QString code);
    // There is no separate phone identity token: the account service's own check is the proof.
    static QCoro::Task<std::optional<QString>> firebaseIdToken();

    // The error for the "code" of a failed reply.
    static OtpError reason(const QString& code);

    const std::optional<QString>& sentPhone() const { return sentPhone_; }
    const QString& channel() const { return channel_; }
    const std::optional<QString>& deviceId() const { return deviceId_; }
    const std::optional<QString>& userHandle() const { return userHandle_; }

private:
    KavloApi& api_;
    std::optional<QString> sentPhone_;
    QString channel_ = QStringLiteral("sms");
    std::optional<QString> deviceId_;
    std::optional<QString> userHandle_;
    QString purpose_;
};
