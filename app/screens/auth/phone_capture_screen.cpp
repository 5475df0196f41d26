#include "screens/auth/phone_capture_screen.h"

#include "app_context.h"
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

struct Row {
    const char* en;
    const char* fr;
    const char* ar;
};

const QHash<QString, Row>& rows() {
    static const QHash<QString, Row> table = {
        {QStringLiteral("title"), {"Your phone number", "Votre numéro", "رقم هاتفك"}},
        {QStringLiteral("subtitle"), {"We need your number to confirm your account with support.", "Nous avons besoin de votre numéro pour confirmer votre compte au support.", "نحتاج رقمك لتأكيد حسابك عند التواصل مع الدعم الفني."}},
        {QStringLiteral("code"), {"Code", "Indicatif", "الرمز"}},
        {QStringLiteral("hint"), {"Phone number", "Numéro de téléphone", "رقم الهاتف"}},
        {QStringLiteral("send"), {"Send verification code", "Envoyer le code", "إرسال رمز التحقق"}},
        {QStringLiteral("bad"), {"Invalid number. Mauritanian numbers have 8 digits starting with 2, 3 or 4.", "Numéro invalide. Un numéro mauritanien a 8 chiffres commençant par 2, 3 ou 4.", "رقم غير صحيح. الرقم الموريتاني 8 أرقام يبدأ بـ 2 أو 3 أو 4."}},
        {QStringLiteral("bad_intl"), {"Invalid number. Check the country code and number of digits.", "Numéro invalide. Vérifiez l'indicatif et le nombre de chiffres.", "رقم غير صحيح. تحقق من رمز الدولة وعدد الأرقام."}},
        {QStringLiteral("unsupported"), {"International number verification is not available on this device. Use a Mauritanian number or add it later from your phone.", "La vérification des numéros internationaux n'est pas disponible sur cet appareil. Utilisez un numéro mauritanien ou ajoutez-le plus tard depuis votre téléphone.", "التحقق من الأرقام الدولية غير متاح على هذا الجهاز. استعمل رقماً موريتانياً أو أضفه لاحقاً من الهاتف."}},
        {QStringLiteral("otp_title"), {"Enter the verification code", "Saisissez le code", "أدخل رمز التحقق"}},
        {QStringLiteral("otp_sent"), {"We sent a 6-digit code to", "Nous avons envoyé un code à 6 chiffres au", "أرسلنا رمزاً من 6 أرقام إلى"}},
        {QStringLiteral("otp_hint"), {"Code (6 digits)", "Code (6 chiffres)", "الرمز (6 أرقام)"}},
        {QStringLiteral("verify"), {"Verify and save", "Vérifier et enregistrer", "تحقق وحفظ"}},
        {QStringLiteral("wrong"), {"Wrong or expired code.", "Code incorrect ou expiré.", "الرمز غير صحيح أو انتهت صلاحيته."}},
        {QStringLiteral("resend"), {"Resend", "Renvoyer", "إعادة الإرسال"}},
        {QStringLiteral("resend_in"), {"Resend in", "Renvoyer dans", "إعادة الإرسال بعد"}},
        {QStringLiteral("whatsapp"), {"Via WhatsApp", "Par WhatsApp", "عبر واتساب"}},
        {QStringLiteral("change"), {"Change number", "Changer de numéro", "تغيير الرقم"}},
        {QStringLiteral("rejected"), {"Could not confirm the number. Please try again.", "Impossible de confirmer le numéro. Réessayez.", "تعذّر تأكيد الرقم. أعد المحاولة."}},
        {QStringLiteral("later"), {"Later", "Plus tard", "لاحقاً"}},
        {QStringLiteral("note"), {"Your number is stored securely and used only for support.", "Votre numéro est stocké en sécurité et sert uniquement au support.", "يُحفظ الرقم بأمان ويُستخدم للدعم فقط."}},
    };
    return table;
}

QString digitsOf(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c.isDigit()) out += c;
    }
    return out;
}

}  // namespace

QString PhoneCaptureScreen::text(const QString& language, const char* key) {
    const auto it = rows().constFind(QString::fromLatin1(key));
    if (it == rows().constEnd()) return QString::fromLatin1(key);
    const char* v = language == QLatin1String("en") ? it->en : language == QLatin1String("fr") ? it->fr : it->ar;
    return QString::fromUtf8(v);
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
    title_ = auth_ui::label(QString(), 22, 800, kavlo::color(kavlo::Token::ink), column, Qt::AlignCenter);
    subtitle_ = auth_ui::label(QString(), 14, 400, kavlo::color(kavlo::Token::muted), column, Qt::AlignCenter);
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

    errorLabel_ = auth_ui::label(QString(), 13, 500, kavlo::color(kavlo::Token::danger), column, Qt::AlignCenter);
    errorLabel_->setObjectName(QStringLiteral("phoneError"));
    col->addWidget(errorLabel_);
    later_ = new KavloButton(t("later"), column);
    later_->setObjectName(QStringLiteral("phoneLater"));
    later_->setVariant(KavloButtonVariant::soft);
    later_->setTone(KavloTone::neutral);
    later_->setOnPressed([this] { later(); });
    col->addWidget(later_);
    col->addWidget(auth_ui::label(QStringLiteral("🔒 ") + t("note"), 12, 400, kavlo::color(kavlo::Token::muted), column,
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
    std::function<void(const QString&)> onError = [self](const QString& message) {
            if (!self) return;
            self->busy_ = false;
            self->setError(message);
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
    auto verified = context_.otp->verifyCode(code, language_);
    const OtpVerifyResult checked = co_await kavlo::guarded(this, std::move(verified));
    if (!checked.ok()) {
        busy_ = false;
        setError(checked.kind == OtpVerifyResult::Kind::unavailable ? checked.message : t("wrong"));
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
