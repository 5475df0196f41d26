#include "services/otp_service.h"

#include "services/kavlo_api.h"
#include "utils/json_util.h"

#include <QHash>

namespace {
using Table = QHash<QString, QString>;

// This service's own three-language table: its texts reach the screens as finished messages.
const QHash<QString, Table>& messages() {
    static const QHash<QString, Table> tables{
        {QStringLiteral("ar"),
         {{QStringLiteral("unsupported"), QStringLiteral("إرسال الرمز غير مدعوم على هذا الجهاز لهذا الرقم")},
          {QStringLiteral("invalid"), QStringLiteral("رقم الهاتف غير صحيح")},
          {QStringLiteral("rate"), QStringLiteral("تجاوزت عدد المحاولات. حاول لاحقاً")},
          {QStringLiteral("unavailable"), QStringLiteral("خدمة الرسائل غير متاحة الآن. حاول لاحقاً أو تواصل مع الدعم")},
          {QStringLiteral("network"), QStringLiteral("تعذّر الاتصال. تحقّق من الإنترنت")},
          {QStringLiteral("no_code"), QStringLiteral("لم يتم إرسال رمز بعد")}}},
        {QStringLiteral("en"),
         {{QStringLiteral("unsupported"), QStringLiteral("Sending a code is not supported on this device for this number")},
          {QStringLiteral("invalid"), QStringLiteral("Invalid phone number")},
          {QStringLiteral("rate"), QStringLiteral("Too many attempts. Try again later")},
          {QStringLiteral("unavailable"), QStringLiteral("SMS service unavailable. Try again later or contact support")},
          {QStringLiteral("network"), QStringLiteral("Could not connect. Check the internet")},
          {QStringLiteral("no_code"), QStringLiteral("No code has been sent yet")}}},
        {QStringLiteral("fr"),
         {{QStringLiteral("unsupported"),
           QStringLiteral("L'envoi du code n'est pas pris en charge sur cet appareil pour ce numéro")},
          {QStringLiteral("invalid"), QStringLiteral("Numéro de téléphone invalide")},
          {QStringLiteral("rate"), QStringLiteral("Trop de tentatives. Réessayez plus tard")},
          {QStringLiteral("unavailable"),
           QStringLiteral("Service SMS indisponible. Réessayez plus tard ou contactez le support")},
          {QStringLiteral("network"), QStringLiteral("Connexion impossible. Vérifiez Internet")},
          {QStringLiteral("no_code"), QStringLiteral("Aucun code n'a encore été envoyé")}}},
    };
    return tables;
}
}  // namespace

bool OtpService::isMauritanian(const QString& phone) {
    QString compact = phone;
    compact.remove(u' ');
    return compact.startsWith(QLatin1String("+222"));
}

QString OtpService::msg(const QString& language, const QString& key) {
    const auto& tables = messages();
    auto table = tables.constFind(language);
    if (table == tables.constEnd()) table = tables.constFind(QStringLiteral("ar"));
    return table->value(key, key);
}

QString OtpService::reason(const QString& code) {
    if (code == QLatin1String("otp_rate_limited")) return QStringLiteral("rate");
    if (code == QLatin1String("invalid_phone") || code == QLatin1String("not_mauritanian")) {
        return QStringLiteral("invalid");
    }
    if (code == QLatin1String("network")) return QStringLiteral("network");
    return QStringLiteral("unavailable");
}

QCoro::Task<> OtpService::sendOtp(QString deviceId, QString language, std::function<void()> onSent,
                                  std::function<void(const QString&)> onError, QString phone, QString userHandle,
                                  QString channel) {
    if (!isMauritanian(phone)) {
        sentPhone_.reset();
        onError(msg(language, QStringLiteral("unsupported")));
        co_return;
    }
    if (deviceId.isEmpty() || userHandle.isEmpty()) {
        onError(msg(language, QStringLiteral("unavailable")));
        co_return;
    }
    const Json reply = co_await api_.otpSend(channel, deviceId, language, phone, userHandle);
    if (KavloApi::isSuccess(reply)) {
        sentPhone_ = phone;
        channel_ = channel;
        deviceId_ = deviceId;
        userHandle_ = userHandle;
        onSent();
        co_return;
    }
    onError(msg(language, reason(json::text(reply, "code"))));
}

QCoro::Task<OtpVerifyResult> OtpService::verifyCode(QString code, QString language) {
    if (!sentPhone_) {
        co_return OtpVerifyResult{OtpVerifyResult::Kind::noCode, msg(language, QStringLiteral("no_code"))};
    }
    const Json reply = co_await api_.otpVerify(channel_, deviceId_.value_or(QString()), code, *sentPhone_,
                                                    userHandle_.value_or(QString()));
    if (KavloApi::isSuccess(reply)) {
        if (json::boolean(reply, "verified", false)) co_return OtpVerifyResult{OtpVerifyResult::Kind::verified, {}};
        co_return OtpVerifyResult{OtpVerifyResult::Kind::wrongCode, {}};
    }
    co_return OtpVerifyResult{OtpVerifyResult::Kind::unavailable, msg(language, reason(json::text(reply, "code")))};
}

QCoro::Task<std::optional<QString>> OtpService::firebaseIdToken() {
    co_return std::nullopt;
}
