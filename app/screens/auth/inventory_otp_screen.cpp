/*
 * Runs a three-step page: enter or confirm a phone, type the code sent to it, then either choose a
 * new password or have the new phone stored. The flow given at construction decides which third
 * step appears and whether the phone can be edited. Methods change the state fields and then call
 * refresh, which redraws the labels, buttons and countdown from them. Sending goes through the OTP
 * service with callbacks, while checking and storing are awaited. The number and its country code
 * are kept when the code goes out, and storeNewPhone reads those copies, not the field.
 */
#include "screens/auth/inventory_otp_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "screens/auth/auth_ui.h"
#include "security/inventory_password.h"
#include "ui/kavlo_button.h"
#include "ui/error_view.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_otp.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_tokens.h"
#include "widgets/compact_options.h"
#include "ui/kavlo_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include "utils/typed_number.h"
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace kavlo::layout;

namespace {

// Moves each letter by its distance from 'A' into the regional indicator block, where a pair of
// symbols is drawn as a flag: "SA" gives 0x1F1E6 + 18 and 0x1F1E6 + 0. The code must be upper-case
// A to Z, since nothing here checks or converts it.
QString flagOf(const QString& iso) {
    QString flag;
    for (const QChar c : iso) flag += QString::fromUcs4(std::u32string(1, char32_t(0x1F1E6 + (c.unicode() - u'A'))).c_str(), 1);
    return flag;
}

}  // namespace

// Built once and kept for the whole run, so references to it stay valid. pickCountry uses a
// position in this list as the picked option, and refresh finds the flag by dialling code, so each
// code must appear once.
const QVector<InventoryOtpScreen::Country>& InventoryOtpScreen::countries() {
    static const QVector<Country> list = {
        {QStringLiteral("+966"), QStringLiteral("SA")},
        {QStringLiteral("+971"), QStringLiteral("AE")},
        {QStringLiteral("+965"), QStringLiteral("KW")},
        {QStringLiteral("+974"), QStringLiteral("QA")},
        {QStringLiteral("+973"), QStringLiteral("BH")},
        {QStringLiteral("+968"), QStringLiteral("OM")},
        {QStringLiteral("+20"), QStringLiteral("EG")},
        {QStringLiteral("+962"), QStringLiteral("JO")},
        {QStringLiteral("+964"), QStringLiteral("IQ")},
        {QStringLiteral("+249"), QStringLiteral("SD")},
        {QStringLiteral("+967"), QStringLiteral("YE")},
        {QStringLiteral("+213"), QStringLiteral("DZ")},
        {QStringLiteral("+212"), QStringLiteral("MA")},
        {QStringLiteral("+216"), QStringLiteral("TN")},
        {QStringLiteral("+218"), QStringLiteral("LY")},
        {QStringLiteral("+222"), QStringLiteral("MR")},
        {QStringLiteral("+961"), QStringLiteral("LB")},
        {QStringLiteral("+963"), QStringLiteral("SY")},
    };
    return list;
}

// Drops the plus sign to form the key: "+966" looks up "country_966".
QString InventoryOtpScreen::Country::name(const QString& language) const {
    return KavloLocalizations::t(language, QStringLiteral("country_") + code.mid(1));
}

// Reads both stored values before building the page, because the constructor cannot wait. The
// handle is taken by value so that it outlives the suspensions. The screen comes back without a
// parent, so the caller has to place it or delete it.
QCoro::Task<InventoryOtpScreen*> InventoryOtpScreen::forRecovery(AppContext& context, QString userHandle) {
    InventoryPasswordService& store = *context.inventoryPassword;
    const std::optional<QString> phone = co_await store.getPhone();
    const QString code = co_await store.recoveryCountryCode();
    co_return new InventoryOtpScreen(context, OtpFlowType::recoverPassword, phone, code, userHandle);
}

// A missing country code falls back to "+222", while a missing phone leaves the field empty. The
// countdown is created with 60 seconds but is started only by sendFirst and resend.
InventoryOtpScreen::InventoryOtpScreen(AppContext& context, OtpFlowType flow, std::optional<QString> phone,
                                       std::optional<QString> countryCode, QString userHandle, QWidget* parent)
    : QWidget(parent), context_(context), flow_(flow), userHandle_(std::move(userHandle)),
      selectedCode_(countryCode.value_or(QStringLiteral("+222"))), countdown_(new KavloCountdown(*context.clock, 60, this)) {
    setObjectName(QStringLiteral("inventoryOtpScreen"));
    setAutoFillBackground(true);
    const bool recover = flow_ == OtpFlowType::recoverPassword;
    auto* back = new KavloButton(QString(), this);
    back->setObjectName(QStringLiteral("otpBack"));
    back->setIcon(kavlo::Icon::chevronLeft);
    back->setMirroredInRtl(true);
    back->setVariant(KavloButtonVariant::outline);
    back->setTone(KavloTone::neutral);
    back->setOnPressed([this] {
        Navigator* nav = Navigator::of(this);
        // Pops only while this page is on top, so a late press cannot close a page that was opened
        // over it. No value is passed, which tells the opener that nothing was saved.
        if (nav && nav->top() == this) nav->pop();
    });
    auto* title = kavlo::label(recover ? t("inv_pwd_title_recover") : t("inv_pwd_title_change_phone"), 18, 700, kavlo::color(kavlo::Token::ink), this, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
    steps_ = new QStackedWidget(this);
    // The order fixes the stack indexes: 0 phone, 1 code, 2 password, 3 saving. goTo passes 0 and
    // 1 straight through as indexes, so these two must stay first.
    steps_->addWidget(phoneStep(phone, recover));
    steps_->addWidget(codeStep());
    steps_->addWidget(passwordStep());
    steps_->addWidget(savingStep());
    Column{Row{back, grow(title)}.spacing(6), grow(steps_)}.spacing(6).margins(QMargins(24, 16, 24, 24)).attach(this);

    // Connected and refreshed only after the steps exist, since refresh writes to widgets of the
    // phone and code steps without checking for null.
    connect(countdown_, &KavloCountdown::changed, this, [this] { refresh(); });
    refresh();
}

QWidget* InventoryOtpScreen::phoneStep(const std::optional<QString>& phone, bool recover) {
    auto* step = new QWidget;
    codeButton_ = new KavloButton(QString(), step);
    codeButton_->setObjectName(QStringLiteral("countryCodeButton"));
    codeButton_->setVariant(KavloButtonVariant::outline);
    codeButton_->setOnPressed([this] { pickCountry(); });
    // In recovery both the country code and the number are locked, so the code goes to the phone
    // the page was opened with and not to one typed in now.
    codeButton_->setEnabled(!recover);
    phone_ = new KavloField(kavloInputDecoration(QStringLiteral("22 12 34 56 78")), step);
    phone_->setObjectName(QStringLiteral("recoveryPhoneField"));
    phone_->setHelperText(t("inv_pwd_phone_label"));
    // The text is set before textChanged is connected. The other way round, filling the field
    // could run refresh while willSend_ and the code step's widgets are still null.
    phone_->setText(phone.value_or(QString()));
    phone_->lineEdit()->setReadOnly(recover);
    connect(phone_->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    willSend_ = kavlo::label(QString(), 12, 400, kavlo::color(kavlo::Token::muted), step, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    sendButton_ = new KavloButton(t("inv_pwd_send_code"), step);
    sendButton_->setObjectName(QStringLiteral("sendRecoveryCode"));
    sendButton_->setOnPressed([this] { sendFirst(); });
    Column{stepIcon(kavlo::Icon::phoneAndroid, kavlo::Token::accent, step),
           kavlo::label(recover ? t("inv_pwd_enter_phone_hint") : t("inv_pwd_enter_new_phone_hint"), 14, 500, kavlo::color(kavlo::Token::ink), step, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}),
           Row{codeButton_, grow(phone_)}.spacing(6), willSend_, sendButton_, Stretch{}}
        .spacing(6)
        .margins(9)
        .attach(step);
    return step;
}

QWidget* InventoryOtpScreen::codeStep() {
    auto* step = new QWidget;
    otpHint_ = kavlo::label(QString(), 14, 500, kavlo::color(kavlo::Token::ink), step, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    code_ = new KavloCodeEntry(KavloCodeEntry::Style::boxes, QString(), 6, step);
    // Filling the last box starts the check without a press. The button below calls the same
    // method, and verifying_ drops whichever call comes second while a check is running.
    connect(code_, &KavloCodeEntry::completed, this, [this] { verifyCode(); });
    verifyButton_ = new KavloButton(t("inv_pwd_verify_btn"), step);
    verifyButton_->setObjectName(QStringLiteral("verifyRecoveryCode"));
    verifyButton_->setOnPressed([this] { verifyCode(); });
    resendAfter_ = kavlo::label(QString(), 12, 400, kavlo::color(kavlo::Token::muted), step, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    resendButton_ = textButton(t("inv_pwd_resend"), QStringLiteral("resendRecoveryCode"), KavloTone::primary, step);
    resendButton_->setOnPressed([this] { resend(QStringLiteral("sms")); });
    whatsappButton_ = textButton(t("otp_send_whatsapp"), QStringLiteral("resendRecoveryWhatsapp"), KavloTone::primary, step);
    whatsappButton_->setOnPressed([this] { resend(QStringLiteral("whatsapp")); });
    auto* notReceived = textButton(t("inv_pwd_not_received"), QStringLiteral("notReceived"), KavloTone::neutral, step);
    notReceived->setOnPressed([this] { showSupport(); });
    Column{stepIcon(kavlo::Icon::pin, kavlo::Token::accent, step), otpHint_, code_, verifyButton_, resendAfter_, resendButton_,
           whatsappButton_, notReceived, Stretch{}}
        .spacing(6)
        .margins(9)
        .attach(step);
    return step;
}

QWidget* InventoryOtpScreen::passwordStep() {
    passwordStep_ = new QWidget;
    newPassword_ = auth_ui::secretField(t("inv_pwd_new_label"), false, 0, passwordStep_);
    newPassword_->setObjectName(QStringLiteral("newInvPassword"));
    confirm_ = auth_ui::secretField(t("inv_pwd_confirm_label"), false, 0, passwordStep_);
    confirm_->setObjectName(QStringLiteral("confirmInvPassword"));
    auto* eye = new KavloButton(QString(), passwordStep_);
    eye->setObjectName(QStringLiteral("showInvPassword"));
    eye->setIcon(kavlo::Icon::eye);
    eye->setVariant(KavloButtonVariant::soft);
    eye->setOnPressed([this, eye] {
        // The first field's mode decides for both, so the two fields are masked or readable
        // together.
        const bool hidden = newPassword_->lineEdit()->echoMode() == QLineEdit::Password;
        for (KavloField* f : {newPassword_, confirm_}) f->lineEdit()->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(hidden ? kavlo::Icon::eyeOff : kavlo::Icon::eye);
    });
    saveButton_ = new KavloButton(t("inv_pwd_save"), passwordStep_);
    saveButton_->setObjectName(QStringLiteral("saveInvPassword"));
    saveButton_->setIcon(kavlo::Icon::check);
    saveButton_->setOnPressed([this] { savePassword(); });
    Column{stepIcon(kavlo::Icon::lockReset, kavlo::Token::success, passwordStep_),
           kavlo::label(t("inv_pwd_set_new"), 16, 700, kavlo::color(kavlo::Token::ink), passwordStep_, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}),
           newPassword_, confirm_, aligned(eye, Qt::AlignLeading), saveButton_, Stretch{}}
        .spacing(6)
        .margins(9)
        .attach(passwordStep_);
    return passwordStep_;
}

QWidget* InventoryOtpScreen::savingStep() {
    // Storing the new phone failed: say so and offer to try again.
    savingStep_ = new QWidget;
    storing_ = new KavloSpinner(30, 3.5, kavlo::color(kavlo::Token::accent), savingStep_);
    storeFailed_ = new ErrorView(t("save_failed_retry"), savingStep_);
    // Retrying goes straight to storing: the code was already accepted, and the number is still
    // held in verifiedPhone_ and verifiedCode_.
    storeFailed_->setRetry(t("retry"), [this] { storeNewPhone(); });
    storeFailed_->retryButton()->setObjectName(QStringLiteral("retryStorePhone"));
    storeFailed_->hide();
    Column{Stretch{}, aligned(storing_, Qt::AlignHCenter), storeFailed_, Stretch{}}.margins(9).attach(savingStep_);
    return savingStep_;
}

QWidget* InventoryOtpScreen::stepIcon(kavlo::Icon icon, kavlo::Token color, QWidget* step) {
    // The step's icon from the kit's catalogue, large and centred above the step.
    auto* holder = new QWidget(step);
    auto* view = new kavlo::IconView(icon, 44, kavlo::color(color), holder);
    view->setTile(kavlo::color(color, 0.1), 72, 20);
    view->setObjectName(QStringLiteral("stepIcon"));
    Row{Stretch{}, view, Stretch{}}.spacing(0).attach(holder);
    return holder;
}

KavloButton* InventoryOtpScreen::textButton(const QString& label, const QString& name, KavloTone tone, QWidget* step) {
    auto* button = new KavloButton(label, step);
    button->setObjectName(name);
    button->setVariant(KavloButtonVariant::soft);
    button->setTone(tone);
    return button;
}

QString InventoryOtpScreen::t(const char* key) const { return KavloLocalizations::t(context_.appState->locale(), key); }

// The form handed to the OTP service on a resend: the code and number joined without a space, so
// "+222" and " 22334455 " give "+22222334455". The labels in refresh show the field's text as
// typed instead.
QString InventoryOtpScreen::fullNumber() const { return selectedCode_ + typed::westernDigits(phone_->text().trimmed()); }

void InventoryOtpScreen::setSelectedCode(const QString& code) {
    selectedCode_ = code;
    refresh();
}

// Safe to call after any state change, as it only reads state and writes widgets. A selected code
// that is not in the list is shown without a flag.
void InventoryOtpScreen::refresh() {
    QString flag;
    for (const Country& c : countries()) {
        if (c.code == selectedCode_) flag = flagOf(c.iso) + u' ';
    }
    codeButton_->setLabel(flag + selectedCode_);
    // The two characters around the number are the Unicode left-to-right isolate and its end mark.
    // Without them, right-to-left text such as Arabic could move the plus sign or reorder the
    // parts of the number.
    willSend_->setText(t("inv_pwd_will_send_to") + u' ' + QChar(0x2066) + selectedCode_ + phone_->text() + QChar(0x2069));
    sendButton_->setLabel(sending_ ? t("inv_pwd_sending") : t("inv_pwd_send_code"));
    sendButton_->setLoading(sending_);
    otpHint_->setText(t("inv_pwd_otp_hint") + u' ' + QChar(0x2066) + selectedCode_ + phone_->text() + QChar(0x2069));
    verifyButton_->setLoading(verifying_);
    const int secondsLeft = countdown_->secondsLeft();
    // The waiting text and the resend buttons exclude each other: at 12 seconds left only the text
    // shows, at 0 only the buttons. WhatsApp also needs the service to hold a phone it has sent
    // to.
    resendAfter_->setVisible(secondsLeft > 0);
    resendAfter_->setText(t("inv_pwd_resend_after") + u' ' + QString::number(secondsLeft) + u' ' + t("inv_pwd_seconds"));
    resendButton_->setVisible(secondsLeft == 0);
    whatsappButton_->setVisible(secondsLeft == 0 && context_.otp->sentPhone().has_value());
}

void InventoryOtpScreen::showMessage(const QString& text, bool failure) {
    emit messageShown(text, failure);
    if (failure) auth_ui::failure(this, text);
    else auth_ui::success(this, text);
}

void InventoryOtpScreen::goTo(int step) {
    step_ = step;
    // Step 2 stands for two pages: the password form in recovery, the saving page in a change of
    // phone. step_ is 2 for both, so it does not tell them apart; flow_ does.
    if (step == 2) steps_->setCurrentWidget(flow_ == OtpFlowType::recoverPassword ? passwordStep_ : savingStep_);
    else steps_->setCurrentIndex(step);
    refresh();
}

int InventoryOtpScreen::secondsLeft() const { return countdown_->secondsLeft(); }

QVector<QLineEdit*> InventoryOtpScreen::digitBoxes() const { return code_->boxes(); }

void InventoryOtpScreen::tick() { countdown_->tick(); }

QCoro::Task<> InventoryOtpScreen::pickCountry() {
    // The button is disabled in recovery, but this method is public, so the rule is repeated here.
    if (flow_ == OtpFlowType::recoverPassword) co_return;
    QVector<CompactOptionView> options;
    for (const Country& c : countries()) {
        CompactOptionView v;
        v.label = c.name(context_.appState->locale());
        v.detail = c.code;
        v.leadingText = flagOf(c.iso);
        v.valueText = c.code;
        v.selected = c.code == selectedCode_;
        options << v;
    }
    CompactOptionsArgs args;
    args.title = t("inv_pwd_phone_label");
    args.searchable = true;
    args.searchLabel = t("search");
    args.emptyLabel = t("no_results");
    args.useDialog = true;
    auto asked = showCompactOptionsIndex(codeButton_, options, args);
    const std::optional<int> picked = co_await kavlo::guarded(this, std::move(asked));
    // Options were added in the order of countries(), so the picked index maps straight back to
    // it. Closing the list without a choice leaves the selected code as it was.
    if (!picked || *picked < 0 || *picked >= countries().size()) co_return;
    setSelectedCode(countries()[*picked].code);
}

QCoro::Task<> InventoryOtpScreen::sendFirst() {
    // sending_ stays set until one of the two callbacks clears it, so further presses in between
    // do not send another code.
    if (sending_) co_return;
    const QString number = typed::westernDigits(phone_->text().trimmed());
    if (number.isEmpty()) {
        showMessage(flow_ == OtpFlowType::recoverPassword ? t("inv_pwd_no_phone") : t("inv_pwd_err_phone"), true);
        co_return;
    }
    sending_ = true;
    refresh();
    QPointer<InventoryOtpScreen> self(this);
    // A handle given at construction wins; otherwise the one from the app state is used.
    const QString handle = userHandle_.isEmpty() ? context_.appState->userHandle() : userHandle_;
    const QString code = selectedCode_;
    // The callbacks can arrive after the page was closed, so they hold a guarded pointer and
    // return when it is null. They also carry copies of the number and code, so what is kept is
    // what was sent to, even if the field changed meanwhile.
    std::function<void()> onSent = [self, number, code] {
            if (!self) return;
            self->sending_ = false;
            // The number is kept for after the check; it is stored only once its code was verified.
            self->verifiedPhone_ = number;
            self->verifiedCode_ = code;
            self->goTo(1);
            self->countdown_->start();
        };
    std::function<void(OtpError)> onError = [self](OtpError error) {
            if (!self) return;
            self->sending_ = false;
            self->refresh();
            self->showMessage(self->t(otpErrorKey(error)), true);
        };
    // Nothing after this wait touches the page, so it may be gone by the time the wait ends.
    co_await context_.otp->sendOtp(context_.appState->deviceId(), context_.appState->locale(), std::move(onSent), std::move(onError), code + number, handle);
}

QCoro::Task<> InventoryOtpScreen::resend(QString channel) {
    // Restarted before the request goes out, which hides the resend buttons at once. The wait
    // therefore also runs when the sending fails.
    countdown_->start();
    QPointer<InventoryOtpScreen> self(this);
    const QString handle = userHandle_.isEmpty() ? context_.appState->userHandle() : userHandle_;
    // Success needs no step change, as the page is already on the code step, and the kept number
    // stays as sendFirst left it.
    std::function<void()> onSent = [] {};
    std::function<void(OtpError)> onError = [self](OtpError error) {
            if (self) self->showMessage(self->t(otpErrorKey(error)), true);
        };
    co_await context_.otp->sendOtp(context_.appState->deviceId(), context_.appState->locale(), std::move(onSent), std::move(onError), fullNumber(), handle, channel);
}

QCoro::Task<> InventoryOtpScreen::verifyCode() {
    if (verifying_) co_return;
    const QString code = code_->code();
    if (code.size() < 6) {
        showMessage(t("inv_pwd_err_code"), true);
        co_return;
    }
    verifying_ = true;
    refresh();
    auto verified = context_.otp->verifyCode(code);
    const OtpVerifyResult result = co_await kavlo::guarded(this, std::move(verified));
    // Cleared before the result is examined, so the refresh in each branch below, or the one
    // inside goTo, takes the button out of its loading state.
    verifying_ = false;
    if (result.ok()) {
        goTo(2);
        // A change of phone has nothing more to ask, so the saving page shown by goTo starts its
        // work right away. Recovery stops here and waits for the password form.
        if (flow_ == OtpFlowType::changePhone) co_await storeNewPhone();
        co_return;
    }
    // Here the code could not be checked, so it says nothing about the digits typed and is not
    // counted as a wrong attempt.
    if (result.kind == OtpVerifyResult::Kind::unavailable) {
        refresh();
        showMessage(t(otpErrorKey(result.error)), true);
        co_return;
    }
    ++wrongAttempts_;
    refresh();
    // Wrong codes 1 and 2 show the count in a message. The third, and each one after it, opens the
    // support dialog instead, because the counter is not reset while the page lives.
    if (wrongAttempts_ < 3) {
        showMessage(t("inv_pwd_wrong_code") + u' ' + QString::number(wrongAttempts_) + u' ' + t("inv_pwd_of_3"), true);
    } else {
        co_await showSupport();
    }
}

QCoro::Task<> InventoryOtpScreen::storeNewPhone() {
    // Resets the saving page first, since a retry arrives with the error view showing and the
    // spinner hidden. On failure the two are swapped back and the page stays open, so the verified
    // number is not lost.
    storeFailed_->hide();
    storing_->show();
    auto storing = context_.inventoryPassword->setRecoveryPhone(verifiedPhone_, verifiedCode_);
    const bool stored = co_await kavlo::guarded(this, std::move(storing));
    if (!stored) {
        storing_->hide();
        storeFailed_->show();
        showMessage(t("save_failed_retry"), true);
        co_return;
    }
    showMessage(t("inv_pwd_phone_updated"), false);
    close(true);
}

QCoro::Task<> InventoryOtpScreen::savePassword() {
    const QString password = newPassword_->text();
    if (password.isEmpty()) {
        showMessage(t("inv_pwd_err_pwd"), true);
        co_return;
    }
    // The passwords are compared exactly as typed, with no trimming, so a trailing space in one of
    // them counts as a mismatch.
    if (confirm_->text() != password) {
        showMessage(t("inv_pwd_no_match"), true);
        co_return;
    }
    QPointer<InventoryOtpScreen> self(this);
    // Taken before the first wait so that the second call does not go through this page, which may
    // have been deleted in between.
    InventoryPasswordService& store = *context_.inventoryPassword;
    const bool stored = co_await store.setPassword(password);
    // Protection is switched on only after the password was stored; a failed first save skips the
    // second call. Success needs both, so either failure leads to the same retry message.
    const bool enabled = stored && co_await store.setEnabled(true);
    // From here on the code uses members again, so it must stop if the page is gone. What was
    // stored before that stays stored.
    if (!self) co_return;
    if (!enabled) {
        showMessage(t("save_failed_retry"), true);
        co_return;
    }
    showMessage(t("inv_pwd_set_success"), false);
    close(true);
}

QCoro::Task<> InventoryOtpScreen::showSupport() {
    const QString whatsapp = context_.config.value(QStringLiteral("support/whatsapp"));
    const QString email = context_.config.value(QStringLiteral("support/email"));
    const QString body = t("inv_pwd_support_not_received") + u' ' + QString::number(wrongAttempts_) + u' ' +
                         t("inv_pwd_support_attempts") + QStringLiteral(".\n\n") + t("inv_pwd_support_send_id") + u'\n' +
                         userHandle_ + QStringLiteral("\n\n") + t("support_whatsapp_label") + whatsapp + u'\n' +
                         t("support_email_label") + email;
    // Sent before the dialog opens, so listeners have the text without waiting for it to be
    // closed.
    emit supportShown(body);
    KavloDialog::Options o;
    o.title = t("inv_pwd_support_title");
    o.accent = kavlo::color(kavlo::Token::accent);
    o.body = kavlo::label(body, 14, 400, kavlo::color(kavlo::Token::ink), nullptr, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
    auto* ok = new KavloButton(t("ok"));
    ok->setObjectName(QStringLiteral("supportOk"));
    o.actions = {ok};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("invSupportDialog"));
    // The button captures the dialog itself, which lets it close the modal without any reference
    // to this page.
    ok->setOnPressed([dialog] { closeKavloModal(dialog); });
    // openDialog takes over the dialog and deletes it if it cannot be shown. A click outside
    // closes it just as OK does, and the value it returns is ignored.
    co_await auth_ui::openDialog(this, dialog, true);
}

void InventoryOtpScreen::close(bool saved) {
    // Stopped first so that no further tick redraws a page on its way out. The pop then hands
    // `saved` to whoever opened the page, but only if the page is still on top; otherwise it stays
    // in the stack.
    countdown_->stop();
    Navigator* nav = Navigator::of(this);
    if (nav && nav->top() == this) nav->pop(saved);
}
