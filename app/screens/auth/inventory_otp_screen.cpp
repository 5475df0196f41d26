#include "screens/auth/inventory_otp_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "layouts/navigator.h"
#include "models/app_state.h"
#include "screens/auth/auth_ui.h"
#include "services/inventory_password.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"
#include "widgets/compact_options.h"
#include "ui/kavlo_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString flagOf(const QString& iso) {
    QString flag;
    for (const QChar c : iso) flag += QString::fromUcs4(std::u32string(1, char32_t(0x1F1E6 + (c.unicode() - u'A'))).c_str(), 1);
    return flag;
}

}  // namespace

const QVector<InventoryOtpScreen::Country>& InventoryOtpScreen::countries() {
    static const QVector<Country> list = {
        {QStringLiteral("+966"), QStringLiteral("السعودية"), QStringLiteral("SA")},
        {QStringLiteral("+971"), QStringLiteral("الإمارات"), QStringLiteral("AE")},
        {QStringLiteral("+965"), QStringLiteral("الكويت"), QStringLiteral("KW")},
        {QStringLiteral("+974"), QStringLiteral("قطر"), QStringLiteral("QA")},
        {QStringLiteral("+973"), QStringLiteral("البحرين"), QStringLiteral("BH")},
        {QStringLiteral("+968"), QStringLiteral("عُمان"), QStringLiteral("OM")},
        {QStringLiteral("+20"), QStringLiteral("مصر"), QStringLiteral("EG")},
        {QStringLiteral("+962"), QStringLiteral("الأردن"), QStringLiteral("JO")},
        {QStringLiteral("+964"), QStringLiteral("العراق"), QStringLiteral("IQ")},
        {QStringLiteral("+249"), QStringLiteral("السودان"), QStringLiteral("SD")},
        {QStringLiteral("+967"), QStringLiteral("اليمن"), QStringLiteral("YE")},
        {QStringLiteral("+213"), QStringLiteral("الجزائر"), QStringLiteral("DZ")},
        {QStringLiteral("+212"), QStringLiteral("المغرب"), QStringLiteral("MA")},
        {QStringLiteral("+216"), QStringLiteral("تونس"), QStringLiteral("TN")},
        {QStringLiteral("+218"), QStringLiteral("ليبيا"), QStringLiteral("LY")},
        {QStringLiteral("+222"), QStringLiteral("موريتانيا"), QStringLiteral("MR")},
        {QStringLiteral("+961"), QStringLiteral("لبنان"), QStringLiteral("LB")},
        {QStringLiteral("+963"), QStringLiteral("سوريا"), QStringLiteral("SY")},
    };
    return list;
}

QCoro::Task<InventoryOtpScreen*> InventoryOtpScreen::forRecovery(AppContext& context, QString userHandle) {
    InventoryPasswordService& store = *context.inventoryPassword;
    const std::optional<QString> phone = co_await store.getPhone();
    const QString code = co_await store.recoveryCountryCode();
    co_return new InventoryOtpScreen(context, OtpFlowType::recoverPassword, phone, code, userHandle);
}

InventoryOtpScreen::InventoryOtpScreen(AppContext& context, OtpFlowType flow, std::optional<QString> phone,
                                       std::optional<QString> countryCode, QString userHandle, QWidget* parent)
    : QWidget(parent), context_(context), flow_(flow), userHandle_(std::move(userHandle)),
      selectedCode_(countryCode.value_or(QStringLiteral("+222"))) {
    setObjectName(QStringLiteral("inventoryOtpScreen"));
    setAutoFillBackground(true);
    const bool recover = flow_ == OtpFlowType::recoverPassword;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 24);
    auto* bar = new QHBoxLayout;
    auto* back = new KavloButton(QString(), this);
    back->setObjectName(QStringLiteral("otpBack"));
    back->setIcon(kavlo::Icon::chevronLeft);
    back->setVariant(KavloButtonVariant::outline);
    back->setTone(KavloTone::neutral);
    back->setOnPressed([this] {
        Navigator* nav = Navigator::of(this);
        if (nav && nav->top() == this) nav->pop();
    });
    bar->addWidget(back);
    bar->addWidget(auth_ui::label(recover ? t("inv_pwd_title_recover") : t("inv_pwd_title_change_phone"), 18, 700,
                                  kavlo::color(kavlo::Token::ink), this), 1);
    outer->addLayout(bar);
    steps_ = new QStackedWidget(this);
    outer->addWidget(steps_, 1);

    // Step 0: the phone.
    auto* s0 = new QWidget;
    auto* c0 = new QVBoxLayout(s0);
    c0->addWidget(auth_ui::label(QStringLiteral("📱"), 48, 400, kavlo::color(kavlo::Token::accent), s0, Qt::AlignCenter));
    c0->addWidget(auth_ui::label(recover ? t("inv_pwd_enter_phone_hint") : t("inv_pwd_enter_new_phone_hint"), 14, 500,
                                 kavlo::color(kavlo::Token::ink), s0, Qt::AlignCenter));
    auto* row = new QHBoxLayout;
    codeButton_ = new KavloButton(QString(), s0);
    codeButton_->setObjectName(QStringLiteral("countryCodeButton"));
    codeButton_->setVariant(KavloButtonVariant::outline);
    codeButton_->setOnPressed([this] { pickCountry(); });
    codeButton_->setEnabled(!recover);
    phone_ = new KavloField(kavloInputDecoration(QStringLiteral("22 12 34 56 78")), s0);
    phone_->setObjectName(QStringLiteral("recoveryPhoneField"));
    phone_->setHelperText(t("inv_pwd_phone_label"));
    phone_->setText(phone.value_or(QString()));
    phone_->lineEdit()->setReadOnly(recover);
    row->addWidget(codeButton_);
    row->addWidget(phone_, 1);
    c0->addLayout(row);
    willSend_ = auth_ui::label(QString(), 12, 400, kavlo::color(kavlo::Token::muted), s0, Qt::AlignCenter);
    c0->addWidget(willSend_);
    connect(phone_->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    sendButton_ = new KavloButton(t("inv_pwd_send_code"), s0);
    sendButton_->setObjectName(QStringLiteral("sendRecoveryCode"));
    sendButton_->setOnPressed([this] { sendFirst(); });
    c0->addWidget(sendButton_);
    c0->addStretch();
    steps_->addWidget(s0);

    // Step 1: the code.
    auto* s1 = new QWidget;
    auto* c1 = new QVBoxLayout(s1);
    c1->addWidget(auth_ui::label(QStringLiteral("💬"), 48, 400, kavlo::color(kavlo::Token::accent), s1, Qt::AlignCenter));
    otpHint_ = auth_ui::label(QString(), 14, 500, kavlo::color(kavlo::Token::ink), s1, Qt::AlignCenter);
    c1->addWidget(otpHint_);
    auto* boxes = new QWidget(s1);
    boxes->setLayoutDirection(Qt::LeftToRight);
    auto* boxRow = new QHBoxLayout(boxes);
    boxRow->addStretch();
    for (int i = 0; i < 6; ++i) {
        auto* box = new QLineEdit(boxes);
        box->setObjectName(QStringLiteral("digit%1").arg(i));
        box->setFixedSize(44, 54);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), box));
        QFont f = box->font();
        f.setPixelSize(22);
        f.setBold(true);
        box->setFont(f);
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (text.size() == 1 && i < 5) digits_[i + 1]->setFocus();
            if (text.isEmpty() && i > 0) digits_[i - 1]->setFocus();
            bool full = true;
            for (QLineEdit* d : digits_) full = full && d->text().size() == 1;
            if (full) verifyCode();
        });
        digits_ << box;
        boxRow->addWidget(box);
    }
    boxRow->addStretch();
    c1->addWidget(boxes);
    verifyButton_ = new KavloButton(t("inv_pwd_verify_btn"), s1);
    verifyButton_->setObjectName(QStringLiteral("verifyRecoveryCode"));
    verifyButton_->setOnPressed([this] { verifyCode(); });
    c1->addWidget(verifyButton_);
    resendAfter_ = auth_ui::label(QString(), 12, 400, kavlo::color(kavlo::Token::muted), s1, Qt::AlignCenter);
    c1->addWidget(resendAfter_);
    resendButton_ = new KavloButton(t("inv_pwd_resend"), s1);
    resendButton_->setObjectName(QStringLiteral("resendRecoveryCode"));
    resendButton_->setVariant(KavloButtonVariant::soft);
    resendButton_->setOnPressed([this] { resend(QStringLiteral("sms")); });
    c1->addWidget(resendButton_);
    whatsappButton_ = new KavloButton(t("otp_send_whatsapp"), s1);
    whatsappButton_->setObjectName(QStringLiteral("resendRecoveryWhatsapp"));
    whatsappButton_->setVariant(KavloButtonVariant::soft);
    whatsappButton_->setOnPressed([this] { resend(QStringLiteral("whatsapp")); });
    c1->addWidget(whatsappButton_);
    auto* notReceived = new KavloButton(t("inv_pwd_not_received"), s1);
    notReceived->setObjectName(QStringLiteral("notReceived"));
    notReceived->setVariant(KavloButtonVariant::soft);
    notReceived->setTone(KavloTone::neutral);
    notReceived->setOnPressed([this] { showSupport(); });
    c1->addWidget(notReceived);
    c1->addStretch();
    steps_->addWidget(s1);

    // Step 2: the new password (recovery) or the store of the new phone.
    passwordStep_ = new QWidget;
    auto* c2 = new QVBoxLayout(passwordStep_);
    c2->addWidget(auth_ui::label(QStringLiteral("🔓"), 48, 400, kavlo::color(kavlo::Token::success), passwordStep_, Qt::AlignCenter));
    c2->addWidget(auth_ui::label(t("inv_pwd_set_new"), 16, 700, kavlo::color(kavlo::Token::ink), passwordStep_, Qt::AlignCenter));
    newPassword_ = auth_ui::secretField(t("inv_pwd_new_label"), false, 0, passwordStep_);
    newPassword_->setObjectName(QStringLiteral("newInvPassword"));
    confirm_ = auth_ui::secretField(t("inv_pwd_confirm_label"), false, 0, passwordStep_);
    confirm_->setObjectName(QStringLiteral("confirmInvPassword"));
    c2->addWidget(newPassword_);
    c2->addWidget(confirm_);
    auto* eye = new KavloButton(QStringLiteral("👁"), passwordStep_);
    eye->setVariant(KavloButtonVariant::soft);
    eye->setOnPressed([this] {
        const bool hidden = newPassword_->lineEdit()->echoMode() == QLineEdit::Password;
        for (KavloField* f : {newPassword_, confirm_}) f->lineEdit()->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    });
    c2->addWidget(eye, 0, Qt::AlignLeading);
    saveButton_ = new KavloButton(t("inv_pwd_save"), passwordStep_);
    saveButton_->setObjectName(QStringLiteral("saveInvPassword"));
    saveButton_->setIcon(kavlo::Icon::check);
    saveButton_->setOnPressed([this] { savePassword(); });
    c2->addWidget(saveButton_);
    c2->addStretch();
    steps_->addWidget(passwordStep_);
    savingStep_ = new QWidget;
    auto* c3 = new QVBoxLayout(savingStep_);
    auto* retry = new KavloButton(KavloLocalizations::t(context_.appState->locale(), "retry"), savingStep_);
    retry->setObjectName(QStringLiteral("retryStorePhone"));
    retry->setOnPressed([this] { storeNewPhone(); });
    c3->addStretch();
    c3->addWidget(retry, 0, Qt::AlignHCenter);
    c3->addStretch();
    steps_->addWidget(savingStep_);

    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &InventoryOtpScreen::tick);
    refresh();
}

QString InventoryOtpScreen::t(const char* key) const { return KavloLocalizations::t(context_.appState->locale(), key); }

QString InventoryOtpScreen::fullNumber() const { return selectedCode_ + phone_->text().trimmed(); }

void InventoryOtpScreen::setSelectedCode(const QString& code) {
    selectedCode_ = code;
    refresh();
}

void InventoryOtpScreen::refresh() {
    QString flag = QStringLiteral("🌍");
    for (const Country& c : countries()) {
        if (c.code == selectedCode_) flag = flagOf(c.iso);
    }
    codeButton_->setLabel(flag + u' ' + selectedCode_);
    willSend_->setText(t("inv_pwd_will_send_to") + u' ' + QChar(0x2066) + selectedCode_ + phone_->text() + QChar(0x2069));
    sendButton_->setLabel(sending_ ? t("inv_pwd_sending") : t("inv_pwd_send_code"));
    sendButton_->setLoading(sending_);
    otpHint_->setText(t("inv_pwd_otp_hint") + u' ' + QChar(0x2066) + selectedCode_ + phone_->text() + QChar(0x2069));
    verifyButton_->setLoading(verifying_);
    resendAfter_->setVisible(secondsLeft_ > 0);
    resendAfter_->setText(t("inv_pwd_resend_after") + u' ' + QString::number(secondsLeft_) + u' ' + t("inv_pwd_seconds"));
    resendButton_->setVisible(secondsLeft_ == 0);
    whatsappButton_->setVisible(secondsLeft_ == 0 && context_.otp->sentPhone().has_value());
}

void InventoryOtpScreen::showMessage(const QString& text, bool failure) {
    emit messageShown(text, failure);
    if (failure) auth_ui::failure(this, text);
    else auth_ui::success(this, text);
}

void InventoryOtpScreen::goTo(int step) {
    step_ = step;
    if (step == 2) steps_->setCurrentWidget(flow_ == OtpFlowType::recoverPassword ? passwordStep_ : savingStep_);
    else steps_->setCurrentIndex(step);
    refresh();
}

void InventoryOtpScreen::startCountdown() {
    countdown_.stop();
    secondsLeft_ = 60;
    countdown_.start();
    refresh();
}

void InventoryOtpScreen::tick() {
    if (secondsLeft_ > 1) {
        --secondsLeft_;
    } else {
        countdown_.stop();
        secondsLeft_ = 0;
    }
    refresh();
}

QCoro::Task<> InventoryOtpScreen::pickCountry() {
    if (flow_ == OtpFlowType::recoverPassword) co_return;
    QVector<CompactOptionView> options;
    for (const Country& c : countries()) {
        CompactOptionView v;
        v.label = c.name;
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
    if (!picked || *picked < 0 || *picked >= countries().size()) co_return;
    setSelectedCode(countries()[*picked].code);
}

QCoro::Task<> InventoryOtpScreen::sendFirst() {
    if (sending_) co_return;
    const QString number = phone_->text().trimmed();
    if (number.isEmpty()) {
        showMessage(flow_ == OtpFlowType::recoverPassword ? t("inv_pwd_no_phone") : t("inv_pwd_err_phone"), true);
        co_return;
    }
    sending_ = true;
    refresh();
    QPointer<InventoryOtpScreen> self(this);
    const QString handle = userHandle_.isEmpty() ? context_.appState->userHandle() : userHandle_;
    const QString code = selectedCode_;
    std::function<void()> onSent = [self, number, code] {
            if (!self) return;
            self->sending_ = false;
            // The number is kept for after the check; it is stored only once its code was verified.
            self->verifiedPhone_ = number;
            self->verifiedCode_ = code;
            self->goTo(1);
            self->startCountdown();
        };
    std::function<void(const QString&)> onError = [self](const QString& message) {
            if (!self) return;
            self->sending_ = false;
            self->refresh();
            self->showMessage(message, true);
        };
    co_await context_.otp->sendOtp(context_.appState->deviceId(), context_.appState->locale(), std::move(onSent), std::move(onError), code + number, handle);
}

QCoro::Task<> InventoryOtpScreen::resend(QString channel) {
    startCountdown();
    QPointer<InventoryOtpScreen> self(this);
    const QString handle = userHandle_.isEmpty() ? context_.appState->userHandle() : userHandle_;
    std::function<void()> onSent = [] {};
    std::function<void(const QString&)> onError = [self](const QString& message) {
            if (self) self->showMessage(message, true);
        };
    co_await context_.otp->sendOtp(context_.appState->deviceId(), context_.appState->locale(), std::move(onSent), std::move(onError), fullNumber(), handle, channel);
}

QCoro::Task<> InventoryOtpScreen::verifyCode() {
    if (verifying_) co_return;
    QString code;
    for (QLineEdit* d : digits_) code += d->text();
    if (code.size() < 6) {
        showMessage(t("inv_pwd_err_code"), true);
        co_return;
    }
    verifying_ = true;
    refresh();
    auto verified = context_.otp->verifyCode(code, context_.appState->locale());
    const OtpVerifyResult result = co_await kavlo::guarded(this, std::move(verified));
    verifying_ = false;
    if (result.ok()) {
        goTo(2);
        if (flow_ == OtpFlowType::changePhone) co_await storeNewPhone();
        co_return;
    }
    if (result.kind == OtpVerifyResult::Kind::unavailable) {
        refresh();
        showMessage(result.message, true);
        co_return;
    }
    ++wrongAttempts_;
    refresh();
    if (wrongAttempts_ < 3) {
        showMessage(t("inv_pwd_wrong_code") + u' ' + QString::number(wrongAttempts_) + u' ' + t("inv_pwd_of_3"), true);
    } else {
        co_await showSupport();
    }
}

QCoro::Task<> InventoryOtpScreen::storeNewPhone() {
    auto storing = context_.inventoryPassword->setRecoveryPhone(verifiedPhone_, verifiedCode_);
    const bool stored = co_await kavlo::guarded(this, std::move(storing));
    if (!stored) {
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
    if (confirm_->text() != password) {
        showMessage(t("inv_pwd_no_match"), true);
        co_return;
    }
    QPointer<InventoryOtpScreen> self(this);
    InventoryPasswordService& store = *context_.inventoryPassword;
    const bool stored = co_await store.setPassword(password);
    const bool enabled = stored && co_await store.setEnabled(true);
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
                         userHandle_ + QStringLiteral("\n\n") + QStringLiteral("واتساب: ") + whatsapp + u'\n' +
                         QStringLiteral("إيميل: ") + email;
    emit supportShown(body);
    KavloDialog::Options o;
    o.title = t("inv_pwd_support_title");
    o.accent = kavlo::color(kavlo::Token::accent);
    o.body = auth_ui::label(body, 14, 400, kavlo::color(kavlo::Token::ink));
    auto* ok = new KavloButton(t("ok"));
    ok->setObjectName(QStringLiteral("supportOk"));
    o.actions = {ok};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("invSupportDialog"));
    ok->setOnPressed([dialog] { closeKavloModal(dialog); });
    co_await auth_ui::openDialog(this, dialog, true);
}

void InventoryOtpScreen::close(bool saved) {
    countdown_.stop();
    Navigator* nav = Navigator::of(this);
    if (nav && nav->top() == this) nav->pop(saved);
}
