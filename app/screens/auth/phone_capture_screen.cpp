/*
 * Takes a phone number, has a one-time code sent to it, checks the code and saves the number to
 * the account. Whether `sentPhone_` is set decides the step: without it the number card shows,
 * with it the code card. The actions change `sentPhone_`, `busy_` and `error_`, and refresh()
 * redraws all widgets from these and the countdown. `busy_` lets one action run at a time, and
 * close() hands the result to whoever pushed the screen.
 */
#include "screens/auth/phone_capture_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "sync/device_services.h"
#include "navigation/navigator.h"
#include "screens/auth/auth_ui.h"
#include "account/account_phone.h"
#include "account/otp_service.h"
#include "account/phone_rules.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_otp.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include "ui/kavlo_digits.h"
#include <QVBoxLayout>

using namespace kavlo::layout;

namespace {


// "+222" gives "222". Digits are kept as they are, without converting those of other scripts.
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
      userHandle_(std::move(userHandle)), countdown_(new KavloCountdown(*context.clock, 60, this)) {
    setObjectName(QStringLiteral("phoneCaptureScreen"));
    setAutoFillBackground(true);
    setLayoutDirection(language_ == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    title_ = kavlo::label(QString(), 22, 800, kavlo::color(kavlo::Token::ink), column, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    subtitle_ = kavlo::label(QString(), 14, 400, kavlo::color(kavlo::Token::muted), column, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    errorLabel_ = kavlo::label(QString(), 13, 500, kavlo::color(kavlo::Token::danger), column, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    errorLabel_->setObjectName(QStringLiteral("phoneError"));
    later_ = softButton(t("later"), QStringLiteral("phoneLater"), KavloTone::neutral, column);
    later_->setOnPressed([this] { later(); });
    // The privacy note after the kit's lock icon.
    auto* note = new QWidget(column);
    note->setObjectName(QStringLiteral("phoneNote"));
    auto* lock = new kavlo::IconView(kavlo::Icon::lock, 14, kavlo::color(kavlo::Token::muted), note);
    Row{Stretch{}, aligned(lock, Qt::AlignTop),
        kavlo::label(t("note"), 12, 400, kavlo::color(kavlo::Token::muted), note, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}),
        Stretch{}}
        .spacing(6)
        .attach(note);
    // Braced lists are evaluated from left to right, so numberCard() runs before otpCard(). It
    // already calls setError(), and so refresh(), while `otpCard_` is still null; the check at the
    // top of refresh() is there for this.
    Column{aligned(new KavloLogo(68, column), Qt::AlignHCenter), title_, subtitle_, numberCard(column), otpCard(column),
           errorLabel_, later_, note}
        .spacing(12)
        .margins(9)
        .attach(column);
    Column{Stretch{}, Row{Stretch{}, grow(column), Stretch{}}.spacing(6), Stretch{}}.spacing(6).margins(9).attach(this);

    connect(countdown_, &KavloCountdown::changed, this, [this] { refresh(); });
    // The first complete redraw, now that both cards and the "later" button exist.
    refresh();
}

QWidget* PhoneCaptureScreen::numberCard(QWidget* column) {
    numberCard_ = new QWidget(column);
    auto* fields = new QWidget(numberCard_);
    // Kept left to right in Arabic too, so that the country code stays to the left of the number.
    fields->setLayoutDirection(Qt::LeftToRight);
    countryCode_ = new KavloField(kavloInputDecoration(t("code")), fields);
    countryCode_->setObjectName(QStringLiteral("countryCodeField"));
    countryCode_->setFixedWidth(92);
    countryCode_->setText(QStringLiteral("+222"));
    // Room for a plus sign and three digits, as in "+222".
    countryCode_->lineEdit()->setMaxLength(4);
    countryCode_->lineEdit()->setAlignment(Qt::AlignCenter);
    kavlo::acceptDigits(countryCode_->lineEdit(), true);
    number_ = new KavloField(kavloInputDecoration(QString()), fields);
    number_->setObjectName(QStringLiteral("phoneNumberField"));
    kavlo::acceptDigits(number_->lineEdit());
    Row{countryCode_, grow(number_)}.spacing(6).attach(fields);
    sendButton_ = new KavloButton(t("send"), numberCard_);
    sendButton_->setObjectName(QStringLiteral("sendCode"));
    sendButton_->setOnPressed([this] { send(); });
    Column{fields, sendButton_}.spacing(6).attach(numberCard_);
    auto onCodeChanged = [this] {
        setError(QString());
        // 8 digits for a Mauritanian number, 14 elsewhere.
        const bool mr = digitsOf(countryCode_->text()) == QLatin1String("222");
        // QLineEdit cuts text that is longer than a new limit: ten digits typed under another code
        // shrink to eight once the code becomes 222.
        number_->lineEdit()->setMaxLength(mr ? 8 : 14);
        number_->setDecoration(kavloInputDecoration(mr ? QStringLiteral("2X XX XX XX") : t("hint")));
    };
    connect(countryCode_->lineEdit(), &QLineEdit::textEdited, this, onCodeChanged);
    connect(number_->lineEdit(), &QLineEdit::textEdited, this, [this] { setError(QString()); });
    connect(number_->lineEdit(), &QLineEdit::returnPressed, this, [this] { send(); });
    // `textEdited` comes only from typing, not from setText(), so the preset "+222" needs this
    // call to get its limit and hint.
    onCodeChanged();
    return numberCard_;
}

QWidget* PhoneCaptureScreen::otpCard(QWidget* column) {
    otpCard_ = new QWidget(column);
    code_ = new KavloCodeEntry(KavloCodeEntry::Style::field, t("otp_hint"), 6, otpCard_);
    connect(code_, &KavloCodeEntry::edited, this, [this] { setError(QString()); });
    connect(code_, &KavloCodeEntry::submitted, this, [this] { verify(); });
    verifyButton_ = new KavloButton(t("verify"), otpCard_);
    verifyButton_->setObjectName(QStringLiteral("verifyCode"));
    verifyButton_->setOnPressed([this] { verify(); });
    resend_ = softButton(QString(), QStringLiteral("resendCode"), KavloTone::primary, otpCard_);
    // The same send() as on the number card; with `sentPhone_` set it goes to that number again
    // and does not read the fields.
    resend_->setOnPressed([this] { send(); });
    whatsapp_ = softButton(t("whatsapp"), QStringLiteral("resendWhatsapp"), KavloTone::primary, otpCard_);
    whatsapp_->setOnPressed([this] { send(QStringLiteral("whatsapp")); });
    change_ = softButton(t("change"), QStringLiteral("changeNumber"), KavloTone::neutral, otpCard_);
    change_->setOnPressed([this] { changeNumber(); });
    // Resend takes a row of its own: its countdown text would not fit beside the other two.
    Column{code_, verifyButton_, resend_, Row{whatsapp_, change_}.spacing(6)}.spacing(6).attach(otpCard_);
    return otpCard_;
}

KavloButton* PhoneCaptureScreen::softButton(const QString& label, const QString& name, KavloTone tone, QWidget* parent) {
    auto* button = new KavloButton(label, parent);
    button->setObjectName(name);
    button->setVariant(KavloButtonVariant::soft);
    button->setTone(tone);
    return button;
}

KavloField* PhoneCaptureScreen::otpField() const { return code_->field(); }

int PhoneCaptureScreen::secondsLeft() const { return countdown_->secondsLeft(); }

// Safe to call at any time and as often as needed, since it only copies state into the widgets;
// the countdown calls it on each change.
void PhoneCaptureScreen::refresh() {
    if (!later_ || !otpCard_) return;  // still being built
    const bool codeStage = sentPhone_.has_value();
    title_->setText(codeStage ? t("otp_title") : t("title"));
    // U+2066 and U+2069 isolate the number as left-to-right text; in an Arabic sentence the plus
    // sign could otherwise land at the wrong end.
    subtitle_->setText(codeStage ? t("otp_sent") + u' ' + QChar(0x2066) + *sentPhone_ + QChar(0x2069) : t("subtitle"));
    numberCard_->setVisible(!codeStage);
    otpCard_->setVisible(codeStage);
    errorLabel_->setText(error_);
    errorLabel_->setVisible(!error_.isEmpty());
    sendButton_->setLoading(busy_);
    sendButton_->setEnabled(!busy_);
    verifyButton_->setLoading(busy_);
    verifyButton_->setEnabled(!busy_);
    const int secondsLeft = countdown_->secondsLeft();
    // With 42 seconds left the label ends in "42" and the button is off; at 0 it turns into the
    // plain resend text and can be pressed.
    resend_->setLabel(secondsLeft == 0 ? t("resend") : t("resend_in") + u' ' + QString::number(secondsLeft));
    resend_->setEnabled(!busy_ && secondsLeft == 0);
    // Depends on the number the OTP service remembers, not on this screen's `sentPhone_`.
    whatsapp_->setVisible(context_.otp->sentPhone().has_value());
    whatsapp_->setEnabled(!busy_ && secondsLeft == 0);
    change_->setEnabled(!busy_);
    later_->setEnabled(!busy_);
    // Each step, once on show, takes the keyboard at its own entry: the number, then the code.
    if (isVisible() && focusedCodeStage_ != codeStage) {
        // Remembered so that later refreshes, such as those of the countdown, do not pull the
        // focus back from where the user put it. The unset start value differs from both steps, so
        // the first show sets the focus as well.
        focusedCodeStage_ = codeStage;
        if (codeStage) code_->focusEntry();
        else number_->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

void PhoneCaptureScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The refresh in the constructor ran while the screen was hidden and set no focus; this one
    // does.
    refresh();
}

// Also the way other changes get drawn: send() and verify() set `busy_` first and then call this,
// so one redraw shows both. An empty text hides the error label.
void PhoneCaptureScreen::setError(const QString& error) {
    error_ = error;
    refresh();
}

void PhoneCaptureScreen::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

void PhoneCaptureScreen::close(const QVariant& result) {
    countdown_->stop();
    Navigator* nav = Navigator::of(this);
    // Pops only when this screen is on top, so that a late close cannot take away another screen.
    if (nav && nav->top() == this) nav->pop(result);
}

QCoro::Task<> PhoneCaptureScreen::send(QString channel) {
    if (busy_) co_return;
    // After a first successful send the number is fixed until changeNumber() clears it, so a
    // resend cannot pick up a different one.
    std::optional<QString> phone = sentPhone_;
    if (!phone) phone = phone_rules::normalize(countryCode_->text(), number_->text());
    if (!phone) {
        const QString code = countryCode_->text().trimmed();
        // An empty code counts as the local case: "" and "+222" give the "bad" text, "+33" gives
        // "bad_intl".
        setError(code.isEmpty() || digitsOf(code) == QLatin1String("222") ? t("bad") : t("bad_intl"));
        co_return;
    }
    if (!OtpService::supportsNumber(*phone)) {
        setError(t("unsupported"));
        co_return;
    }
    // Set before the wait, so that a second press or the Return key is turned away at the top.
    busy_ = true;
    setError(QString());
    // The service may call back after the screen was deleted, so both callbacks hold this pointer
    // and check it before touching a member.
    QPointer<PhoneCaptureScreen> self(this);
    const QString target = *phone;
    std::function<void()> onSent = [self, target] {
            if (!self) return;
            self->busy_ = false;
            // Setting the number is what moves the screen to the code step. Nothing here calls
            // refresh() itself; the redraw comes with the countdown's `changed` signal.
            self->sentPhone_ = target;
            self->countdown_->start();
        };
    // `sentPhone_` is left alone: a failed first send stays on the number card, a failed resend on
    // the code card.
    std::function<void(OtpError)> onError = [self](OtpError error) {
            if (!self) return;
            self->busy_ = false;
            self->setError(KavloLocalizations::t(self->language_, otpErrorKey(error)));
        };
    co_await context_.otp->sendOtp(deviceId_, language_, std::move(onSent), std::move(onError), target, userHandle_, channel);
}

void PhoneCaptureScreen::tick() { countdown_->tick(); }

void PhoneCaptureScreen::changeNumber() {
    if (busy_) return;
    countdown_->stop();
    // Brings back the number card at the next refresh, which setError() below triggers. The typed
    // number stays in its field, while the old code is cleared because it belongs to the earlier
    // send.
    sentPhone_.reset();
    code_->clear();
    setError(QString());
}

QCoro::Task<> PhoneCaptureScreen::verify() {
    if (busy_ || !sentPhone_) co_return;
    const QString code = digitsOf(code_->code());
    // Checked here without asking the service: "12 34 56" passes as "123456", while "12345" is
    // reported as wrong.
    if (code.size() != 6) {
        setError(t("wrong"));
        co_return;
    }
    busy_ = true;
    setError(QString());
    auto verified = context_.otp->verifyCode(code);
    // Members are used after each of the three waits, so each goes through kavlo::guarded with
    // this screen as its owner.
    const OtpVerifyResult checked = co_await kavlo::guarded(this, std::move(verified));
    if (!checked.ok()) {
        busy_ = false;
        // An unavailable service gets its own text, so that the user is not told the code was
        // wrong. The code step stays open for another try.
        setError(checked.kind == OtpVerifyResult::Kind::unavailable ? KavloLocalizations::t(language_, otpErrorKey(checked.error)) : t("wrong"));
        co_return;
    }
    auto tokenAsked = OtpService::firebaseIdToken();
    const std::optional<QString> token = co_await kavlo::guarded(this, std::move(tokenAsked));
    // Still set after the waits, because changeNumber() does nothing while `busy_` is true.
    const QString phone = *sentPhone_;
    auto saved = account_phone::save(context_.api, *context_.platform.preferences, deviceId_, token, phone, userHandle_);
    const auto result = co_await kavlo::guarded(this, std::move(saved));
    // Only a rejection keeps the screen open; any other outcome of the save goes on to close with
    // the phone.
    if (result.errorIfAny() == PhoneSaveError::rejected) {
        busy_ = false;
        setError(t("rejected"));
        co_return;
    }
    close(phone);
}

QCoro::Task<> PhoneCaptureScreen::later() {
    if (busy_) co_return;
    // Recorded before closing, so the choice is stored by the time the waiting flow goes on. The
    // empty QVariant tells the caller that no phone was confirmed.
    account_phone::skip(*context_.platform.preferences);
    close(QVariant());
}
