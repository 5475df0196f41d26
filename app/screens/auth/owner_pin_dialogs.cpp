/*
 * Sets and checks the owner's PIN in modal dialogs, written as coroutines that resume when the
 * dialog closes. Each dialog hands back its result as the value it is closed with, and the code
 * after the wait tests that value's type, so closing in another way counts as not done. Storing
 * the PIN, checking it and timing the wait after wrong entries all belong to AppState. PinWaitGate
 * shares the entry field and button with askOwnerPin() and locks them while that wait runs.
 */
#include "screens/auth/owner_pin_dialogs.h"
#include "ui/kavlo_tokens.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/auth/auth_ui.h"
#include "security/owner_pin.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// Returns the key of a message, or an empty string when the entry is accepted. Length is tested
// first: "123" with "124" gives "mu_pin_len", "1234" with "1235" gives "mu_pin_mismatch", and "
// 1234 " with "1234" passes because both are trimmed.
QString ownerPinEntryError(const QString& pin, const QString& confirmation) {
    const QString p = pin.trimmed();
    if (p.size() < 4 || p.size() > 6) return QStringLiteral("mu_pin_len");
    if (p != confirmation.trimmed()) return QStringLiteral("mu_pin_mismatch");
    return {};
}

void focusOnEntry(QWidget* dialog, QWidget* field) {
    // The tab order leaves out a widget that takes no focus; the dialog takes it only for this.
    const Qt::FocusPolicy policy = dialog->focusPolicy();
    dialog->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(dialog, field);
    dialog->setFocusPolicy(policy);
    // The callers ask for this before the dialog is shown; Qt remembers the request and gives the
    // field the focus once it can take it.
    field->setFocus();
}

QCoro::Task<bool> showSetOwnerPinDialog(QWidget* context, AppState& state, QString bodyKey, bool force) {
    const QString lang = state.locale();
    auto t = [&](const QString& key) { return KavloLocalizations::t(lang, key); };

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("setPinBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(kavlo::label(t(bodyKey), 13, 400, kavlo::color(kavlo::Token::muted), body, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    KavloField* pin = auth_ui::secretField(t(QStringLiteral("mu_pin")), true, 6, body);
    pin->setObjectName(QStringLiteral("pinField"));
    KavloField* confirm = auth_ui::secretField(t(QStringLiteral("mu_pin_confirm")), true, 6, body);
    confirm->setObjectName(QStringLiteral("pinConfirmField"));
    col->addWidget(pin);
    col->addWidget(confirm);

    KavloDialog::Options o;
    o.title = t(QStringLiteral("mu_set_pin_title"));
    o.accent = kavlo::color(kavlo::Token::accent);
    o.body = body;
    QList<QWidget*> actions;
    KavloButton* cancel = nullptr;
    // A forced dialog has no Cancel button, and `cancel` stays null, which is why it is tested
    // again before its handler is set.
    if (!force) {
        cancel = new KavloButton(t(QStringLiteral("cancel")));
        cancel->setObjectName(QStringLiteral("pinCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        actions << cancel;
    }
    auto* save = new KavloButton(t(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("pinSave"));
    save->setIcon(kavlo::Icon::check);
    actions << save;
    o.actions = actions;
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("setOwnerPinDialog"));
    if (cancel) cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
    // A refused entry leaves the dialog open with both texts in place. Either kind of error is
    // shown under the confirmation field.
    save->setOnPressed([dialog, pin, confirm, lang] {
        const QString error = ownerPinEntryError(pin->text(), confirm->text());
        if (!error.isEmpty()) {
            confirm->setErrorText(KavloLocalizations::t(lang, error));
            return;
        }
        // The page closes with the PIN itself; it is stored (hashed) by the caller below.
        closeKavloModal(dialog, pin->text().trimmed());
    });
    // Enter in the PIN goes on to its confirmation; Enter in the confirmation saves.
    QObject::connect(pin->lineEdit(), &QLineEdit::returnPressed, confirm, [confirm] { confirm->lineEdit()->setFocus(Qt::TabFocusReason); });
    // Goes through the button, so Enter meets the same checks as a click.
    QObject::connect(confirm->lineEdit(), &QLineEdit::returnPressed, save, [save] { save->press(); });
    focusOnEntry(dialog, pin->lineEdit());
    // `state` is only a reference and may be gone when the dialog closes, so it is watched through
    // a guarded pointer.
    QPointer<AppState> guard(&state);
    const QVariant v = co_await auth_ui::openDialog(context, dialog, !force);
    // The type is tested, not the text: Cancel closes with a bool, and a QVariant holding false
    // would convert to the string "false" and be taken for a PIN.
    if (!guard || v.typeId() != QMetaType::QString) co_return false;
    guard->setOwnerPin(v.toString());
    co_return true;
}

namespace {

// Keeps the PIN entry closed while the wait after wrong PINs runs: the field and "Continue" are
// disabled and the field's error line tells the time left, redrawn every second from the state's
// clock. Once the wait is over the entry opens again with the line cleared.
class PinWaitGate : public QObject {
public:
    // Owned by `parent`, here the dialog, and the timer is owned by the gate, so the ticks end
    // with the dialog. Nothing is locked until the first refresh().
    PinWaitGate(AppState& state, KavloField* field, KavloButton* go, QString language, QObject* parent)
        : QObject(parent), state_(&state), field_(field), go_(go), language_(std::move(language)) {
        timer_ = new QTimer(this);
        timer_->setObjectName(QStringLiteral("ownerPinWaitTimer"));
        timer_->setInterval(1000);
        connect(timer_, &QTimer::timeout, this, &PinWaitGate::refresh);
    }

    // Serves as the first check, the reaction to a wrong PIN and the timer's tick. The time left
    // is asked anew on each call, so a late tick causes no drift. With 2500 ms left, ticks find
    // about 1500, then 500, then none, and the third one opens the entry.
    void refresh() {
        if (!state_ || !field_ || !go_) return;
        const qint64 left = state_->ownerPinRetryAfterMs();
        const bool waiting = left > 0;
        field_->setEnabled(!waiting);
        go_->setEnabled(!waiting);
        if (waiting) {
            field_->setText(QString());
            field_->setErrorText(
                KavloLocalizations::t(language_, "mu_pin_wait", {{"time", owner_pin::waitText(left)}}));
            // Starting a running timer again would restart its interval, so it is started only
            // once per wait.
            if (!timer_->isActive()) timer_->start();
            showing_ = true;
            return;
        }
        timer_->stop();
        // The error line is cleared only if the gate itself had put up a waiting message; a first
        // call with no wait running leaves the field alone. Focus is given back because a disabled
        // field loses it.
        if (showing_) {
            showing_ = false;
            field_->setErrorText(QString());
            field_->lineEdit()->setFocus();
        }
    }

private:
    QPointer<AppState> state_;
    QPointer<KavloField> field_;
    QPointer<KavloButton> go_;
    QString language_;
    QTimer* timer_ = nullptr;
    bool showing_ = false;
};

}  // namespace

QCoro::Task<OwnerPinAnswer> askOwnerPin(QWidget* context, AppState& state, bool offerForgot) {
    const QString lang = state.locale();
    auto t = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    KavloField* field = auth_ui::secretField(QString(), true, 6, body);
    field->setObjectName(QStringLiteral("verifyPinField"));
    field->lineEdit()->setAlignment(Qt::AlignCenter);
    QFont big = field->lineEdit()->font();
    big.setPixelSize(22);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    field->lineEdit()->setFont(big);
    col->addWidget(field);
    KavloButton* forgot = nullptr;
    if (offerForgot) {
        forgot = new KavloButton(t("mu_forgot"), body);
        forgot->setObjectName(QStringLiteral("verifyPinForgot"));
        forgot->setVariant(KavloButtonVariant::soft);
        forgot->setTone(KavloTone::neutral);
        col->addWidget(forgot, 0, Qt::AlignLeading);
    }
    KavloDialog::Options o;
    o.title = t("mu_enter_owner_pin");
    o.accent = kavlo::color(kavlo::Token::accent);
    o.body = body;
    auto* cancel = new KavloButton(t("cancel"));
    cancel->setObjectName(QStringLiteral("verifyPinCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* go = new KavloButton(t("mu_continue"));
    go->setObjectName(QStringLiteral("verifyPinContinue"));
    o.actions = {cancel, go};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("verifyOwnerPinDialog"));
    auto* gate = new PinWaitGate(state, field, go, lang, dialog);
    QPointer<AppState> s(&state);
    // Shared by the button and Enter in the field. A disabled field means the wait is running, so
    // nothing is checked then.
    auto submit = [dialog, field, gate, s, lang] {
        if (!s || !field->isEnabled()) return;
        // The check comes before the question about the wait, because a wrong PIN may be what
        // starts it.
        if (s->verifyOwnerPin(field->text().trimmed())) {
            closeKavloModal(dialog, static_cast<int>(OwnerPinAnswer::verified));
            return;
        }
        if (s->ownerPinRetryAfterMs() > 0) {
            gate->refresh();  // this PIN started the wait: its time left says more than "wrong"
            return;
        }
        field->setErrorText(KavloLocalizations::t(lang, "mu_wrong"));
        field->setText(QString());
    };
    cancel->setOnPressed([dialog] { closeKavloModal(dialog, static_cast<int>(OwnerPinAnswer::cancelled)); });
    go->setOnPressed(submit);
    if (forgot) forgot->setOnPressed([dialog] { closeKavloModal(dialog, static_cast<int>(OwnerPinAnswer::forgot)); });
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, dialog, submit);
    focusOnEntry(dialog, field->lineEdit());
    // A wait begun in an earlier dialog may still be running, so the entry is locked before it is
    // first shown.
    gate->refresh();
    const QVariant v = co_await auth_ui::openDialog(context, dialog, true);
    // The buttons and a right PIN close with the answer as an int; a close with anything else
    // counts as cancelled.
    if (v.typeId() != QMetaType::Int) co_return OwnerPinAnswer::cancelled;
    co_return static_cast<OwnerPinAnswer>(v.toInt());
}

// With no PIN set there is nothing to ask, and the result is true without a dialog. Otherwise only
// a verified PIN gives true; "forgot" and "cancelled" both give false.
QCoro::Task<bool> verifyOwnerPinDialog(QWidget* context, AppState& state) {
    if (!state.hasOwnerPin()) co_return true;
    const OwnerPinAnswer answer = co_await askOwnerPin(context, state);
    co_return answer == OwnerPinAnswer::verified;
}
