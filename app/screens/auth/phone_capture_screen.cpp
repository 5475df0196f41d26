#include "screens/auth/phone_capture_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "services/device_services.h"
#include "layouts/navigator.h"
#include "screens/auth/auth_ui.h"
#include "services/account_phone.h"
#include "services/otp_service.h"
#include "services/phone_rules.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {


QString digitsOf(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c.isDigit()) out += c;
    }
    return out;
}

}  // namespace

QString PhoneCaptureScreen::text(const QString& language, const char* key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("phone_"), QString::fromLatin1(key));
}

PhoneCaptureScreen::PhoneCaptureScreen(AppContext& context, QString language, QString deviceId, QString userHandle,
                                       QWidget* parent)
    : QWidget(parent), context_(context), language_(std::move(language)), deviceId_(std::move(deviceId)),
      userHandle_(std::move(userHandle)) {
    setObjectName(QStringLiteral("phoneCaptureScreen"));
    setAutoFillBackground(true);
    setLayoutDirection(language_ == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    auto* col = new QVBoxLayout(column);
    col->setSpacing(12);
    col->addWidget(new KavloLogo(68, column), 0, Qt::AlignHCenter);
    title_ = auth_ui::label(QString(), 22, 800, QColor::fromRgba(kavlo::kInk), column, Qt::AlignCenter);
    subtitle_ = auth_ui::label(QString(), 14, 400, QColor::fromRgba(auth_ui::kGrey), column, Qt::AlignCenter);
    col->addWidget(title_);
    col->addWidget(subtitle_);

    // Number card.
    numberCard_ = new QWidget(column);
    auto* nc = new QVBoxLayout(numberCard_);
    nc->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QWidget(numberCard_);
    fields->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(fields);
    row->setContentsMargins(0, 0, 0, 0);
    countryCode_ = new KavloField(kavloInputDecoration(t("code")), fields);
    countryCode_->setObjectName(QStringLiteral("countryCodeField"));
    countryCode_->setFixedWidth(92);
    countryCode_->setText(QStringLiteral("+222"));
    countryCode_->lineEdit()->setMaxLength(4);
    countryCode_->lineEdit()->setAlignment(Qt::AlignCenter);
    countryCode_->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+]*")), countryCode_));
    number_ = new KavloField(kavloInputDecoration(QString()), fields);
    number_->setObjectName(QStringLiteral("phoneNumberField"));
    number_->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), number_));
    row->addWidget(countryCode_);
    row->addWidget(number_, 1);
    nc->addWidget(fields);
    sendButton_ = new KavloButton(t("send"), numberCard_);
    sendButton_->setObjectName(QStringLiteral("sendCode"));
    sendButton_->setOnPressed([this] { send(); });
    nc->addWidget(sendButton_);
    col->addWidget(numberCard_);
    auto onCodeChanged = [this] {
        setError(QString());
        // 8 digits for a Mauritanian number, 14 elsewhere.
        const bool mr = digitsOf(countryCode_->text()) == QLatin1String("222");
        number_->lineEdit()->setMaxLength(mr ? 8 : 14);
        number_->setDecoration(kavloInputDecoration(mr ? QStringLiteral("2X XX XX XX") : t("hint")));
    };
    connect(countryCode_->lineEdit(), &QLineEdit::textEdited, this, onCodeChanged);
    connect(number_->lineEdit(), &QLineEdit::textEdited, this, [this] { setError(QString()); });
    connect(number_->lineEdit(), &QLineEdit::returnPressed, this, [this] { send(); });
    onCodeChanged();

    // Code card.
    otpCard_ = new QWidget(column);
    auto* oc = new QVBoxLayout(otpCard_);
    oc->setContentsMargins(0, 0, 0, 0);
    otp_ = new KavloField(kavloInputDecoration(t("otp_hint")), otpCard_);
    otp_->setObjectName(QStringLiteral("otpField"));
    otp_->lineEdit()->setMaxLength(6);
    otp_->lineEdit()->setAlignment(Qt::AlignCenter);
    otp_->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    otp_->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), otp_));
    connect(otp_->lineEdit(), &QLineEdit::textEdited, this, [this] { setError(QString()); });
    connect(otp_->lineEdit(), &QLineEdit::returnPressed, this, [this] { verify(); });
    oc->addWidget(otp_);
    verifyButton_ = new KavloButton(t("verify"), otpCard_);
    verifyButton_->setObjectName(QStringLiteral("verifyCode"));
    verifyButton_->setOnPressed([this] { verify(); });
    oc->addWidget(verifyButton_);
    auto* links = new QHBoxLayout;
    resend_ = new KavloButton(QString(), otpCard_);
    resend_->setObjectName(QStringLiteral("resendCode"));
    resend_->setVariant(KavloButtonVariant::soft);
    resend_->setOnPressed([this] { send(); });
    whatsapp_ = new KavloButton(t("whatsapp"), otpCard_);
    whatsapp_->setObjectName(QStringLiteral("resendWhatsapp"));
    whatsapp_->setVariant(KavloButtonVariant::soft);
    whatsapp_->setOnPressed([this] { send(QStringLiteral("whatsapp")); });
    change_ = new KavloButton(t("change"), otpCard_);
    change_->setObjectName(QStringLiteral("changeNumber"));
    change_->setVariant(KavloButtonVariant::soft);
    change_->setTone(KavloTone::neutral);
    change_->setOnPressed([this] { changeNumber(); });
    // Resend takes a row of its own: its countdown text would not fit beside the other two.
    oc->addWidget(resend_);
    links->addWidget(whatsapp_);
    links->addWidget(change_);
    oc->addLayout(links);
    col->addWidget(otpCard_);

    errorLabel_ = auth_ui::label(QString(), 13, 500, QColor::fromRgba(auth_ui::kDanger), column, Qt::AlignCenter);
    errorLabel_->setObjectName(QStringLiteral("phoneError"));
    col->addWidget(errorLabel_);
    later_ = new KavloButton(t("later"), column);
    later_->setObjectName(QStringLiteral("phoneLater"));
    later_->setVariant(KavloButtonVariant::soft);
    later_->setTone(KavloTone::neutral);
    later_->setOnPressed([this] { later(); });
    col->addWidget(later_);
    col->addWidget(auth_ui::label(QStringLiteral("🔒 ") + t("note"), 12, 400, QColor::fromRgba(auth_ui::kGrey), column,
                                  Qt::AlignCenter));
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    outer->addLayout(centre);
    outer->addStretch();

    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &PhoneCaptureScreen::tick);
    refresh();
}

void PhoneCaptureScreen::refresh() {
    if (!later_) return;  // still being built
    const bool codeStage = sentPhone_.has_value();
    title_->setText(codeStage ? t("otp_title") : t("title"));
    subtitle_->setText(codeStage ? t("otp_sent") + u' ' + QChar(0x2066) + *sentPhone_ + QChar(0x2069) : t("subtitle"));
    numberCard_->setVisible(!codeStage);
    otpCard_->setVisible(codeStage);
    errorLabel_->setText(error_);
    errorLabel_->setVisible(!error_.isEmpty());
    sendButton_->setLoading(busy_);
    sendButton_->setEnabled(!busy_);
    verifyButton_->setLoading(busy_);
    verifyButton_->setEnabled(!busy_);
    resend_->setLabel(secondsLeft_ == 0 ? t("resend") : t("resend_in") + u' ' + QString::number(secondsLeft_));
    resend_->setEnabled(!busy_ && secondsLeft_ == 0);
    whatsapp_->setVisible(context_.otp->sentPhone().has_value());
    whatsapp_->setEnabled(!busy_ && secondsLeft_ == 0);
    change_->setEnabled(!busy_);
    later_->setEnabled(!busy_);
}

void PhoneCaptureScreen::setError(const QString& error) {
    error_ = error;
    refresh();
}

void PhoneCaptureScreen::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

void PhoneCaptureScreen::close(const QVariant& result) {
    countdown_.stop();
    Navigator* nav = Navigator::of(this);
    if (nav && nav->top() == this) nav->pop(result);
}

QCoro::Task<> PhoneCaptureScreen::send(QString channel) {
    if (busy_) co_return;
    std::optional<QString> phone = sentPhone_;
    if (!phone) phone = phone_rules::normalize(countryCode_->text(), number_->text());
    if (!phone) {
        const QString code = countryCode_->text().trimmed();
        setError(code.isEmpty() || digitsOf(code) == QLatin1String("222") ? t("bad") : t("bad_intl"));
        co_return;
    }
    if (!OtpService::supportsNumber(*phone)) {
        setError(t("unsupported"));
        co_return;
    }
    busy_ = true;
    setError(QString());
    QPointer<PhoneCaptureScreen> self(this);
    const QString target = *phone;
    std::function<void()> onSent = [self, target] {
            if (!self) return;
            self->busy_ = false;
            self->sentPhone_ = target;
            self->startCountdown();
        };
    std::function<void(OtpError)> onError = [self](OtpError error) {
            if (!self) return;
            self->busy_ = false;
            self->setError(KavloLocalizations::t(self->language_, otpErrorKey(error)));
        };
    co_await context_.otp->sendOtp(deviceId_, language_, std::move(onSent), std::move(onError), target, userHandle_, channel);
}

void PhoneCaptureScreen::startCountdown() {
    countdown_.stop();
    secondsLeft_ = 60;
    countdown_.start();
    refresh();
}

void PhoneCaptureScreen::tick() {
    if (secondsLeft_ > 1) {
        --secondsLeft_;
    } else {
        countdown_.stop();
        secondsLeft_ = 0;
    }
    refresh();
}

void PhoneCaptureScreen::changeNumber() {
    if (busy_) return;
    countdown_.stop();
    secondsLeft_ = 0;
    sentPhone_.reset();
    otp_->setText(QString());
    setError(QString());
}

QCoro::Task<> PhoneCaptureScreen::verify() {
    if (busy_ || !sentPhone_) co_return;
    const QString code = digitsOf(otp_->text());
    if (code.size() != 6) {
        setError(t("wrong"));
        co_return;
    }
    busy_ = true;
    setError(QString());
    auto verified = context_.otp->verifyCode(code);
    const OtpVerifyResult checked = co_await kavlo::guarded(this, std::move(verified));
    if (!checked.ok()) {
        busy_ = false;
        setError(checked.kind == OtpVerifyResult::Kind::unavailable ? KavloLocalizations::t(language_, otpErrorKey(checked.error)) : t("wrong"));
        co_return;
    }
    auto tokenAsked = OtpService::firebaseIdToken();
    const std::optional<QString> token = co_await kavlo::guarded(this, std::move(tokenAsked));
    const QString phone = *sentPhone_;
    auto saved = account_phone::save(context_.api, *context_.platform.preferences, deviceId_, token, phone, userHandle_);
    const auto result = co_await kavlo::guarded(this, std::move(saved));
    if (result.errorIfAny() == PhoneSaveError::rejected) {
        busy_ = false;
        setError(t("rejected"));
        co_return;
    }
    close(phone);
}

QCoro::Task<> PhoneCaptureScreen::later() {
    if (busy_) co_return;
    account_phone::skip(*context_.platform.preferences);
    close(QVariant());
}
