/*
 * Asks for the inventory password before a protected action and turns the outcome into a yes or
 * no. askInventoryPassword() first asks whether the lock is on, then shows a PasswordPrompt in a
 * dialog and waits for the value it closes with: a bool for entered or cancelled, or the words
 * "support" and "forgot" for the two side ways. The prompt counts the wrong tries of one dialog,
 * while the InventoryLock, borrowed by reference, keeps the wait between tries and must outlive
 * the dialog.
 */
#include "inventory/ui/inventory_password_prompt.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "inventory/ui/inventory_texts.h"

#include <QLineEdit>

namespace kavlo::inventory {

using namespace kavlo::layout;

PasswordPrompt::PasswordPrompt(InventoryLock& lock, QString language, bool canRecover, QWidget* parent)
    : QWidget(parent), lock_(lock), language_(std::move(language)) {
    setObjectName(QStringLiteral("inventoryPasswordPrompt"));
    field_ = new KavloField(kavloInputDecoration(KavloLocalizations::t(language_, "inv_pwd_enter"), kavlo::icon(kavlo::Icon::lock)));
    field_->setObjectName(QStringLiteral("inventoryPasswordField"));
    field_->lineEdit()->setEchoMode(QLineEdit::Password);
    // Return and the enter button lead to the same submit(), whose busy_ flag keeps a second press
    // from starting another check.
    connect(field_->lineEdit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    auto* cancel = new KavloButton(KavloLocalizations::t(language_, "cancel"), [this] { closeKavloModal(this, false); });
    cancel->setVariant(KavloButtonVariant::outline);
    auto* enter = new KavloButton(KavloLocalizations::t(language_, "inv_pwd_enter_btn"), [this] { submit(); });
    enter->setObjectName(QStringLiteral("inventoryPasswordEnter"));
    KavloButton* forgot = nullptr;
    if (canRecover) {
        // Closes with a word instead of a bool, so that askInventoryPassword() can tell this way
        // out from a plain cancel.
        forgot = new KavloButton(KavloLocalizations::t(language_, "inv_pwd_forgot"), [this] { closeKavloModal(this, QStringLiteral("forgot")); });
        forgot->setObjectName(QStringLiteral("inventoryPasswordForgot"));
        forgot->setVariant(KavloButtonVariant::soft);
    }
    auto* eye = new KavloIconButton(kavlo::Icon::eye);
    eye->setObjectName(QStringLiteral("inventoryPasswordEye"));
    eye->setOnPressed([this, eye] {
        const bool hidden = field_->lineEdit()->echoMode() == QLineEdit::Password;
        field_->lineEdit()->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(kavlo::icon(hidden ? kavlo::Icon::eyeOff : kavlo::Icon::eye));
    });
    Column{Row{grow(field_), eye}.spacing(gap::sm), Row{Stretch{}, cancel, forgot, enter}.spacing(gap::sm)}.spacing(gap::md).attach(this);
    // A wait left from an earlier dialog is shown at once, before anything is typed.
    showWait();
}

// With no wait left this sets an empty text, which also clears an earlier error.
void PasswordPrompt::showWait() {
    const qint64 wait = lock_.waitMs();
    field_->setErrorText(wait > 0 ? KavloLocalizations::t(language_, "inv_pwd_wait", {{"time", owner_pin::waitText(wait)}}) : QString());
}

// Hands the typed text to the lock and acts on its answer: granted closes the dialog, wrong counts
// towards the limit, and anything else only shows the wait.
QCoro::Task<> PasswordPrompt::submit() {
    if (busy_) co_return;
    busy_ = true;
    const QString typed = field_->text();
    const InventoryLock::Answer answer = co_await kavlo::guarded(this, lock_.tryPassword(typed));
    // Released before the answer is looked at, since some of the paths below keep the dialog open
    // for another try.
    busy_ = false;
    if (answer == InventoryLock::Answer::granted) {
        closeKavloModal(this, true);
        co_return;
    }
    field_->setText({});
    if (answer == InventoryLock::Answer::wrong) {
        // Three wrong passwords end the check with the support's contacts; the wait after them
        // (kept by the lock across restarts) holds the next check.
        if (++wrong_ >= kTriesPerCheck) {
            // Only a wrong answer raises wrong_, so a try turned away by the wait costs nothing.
            // The first and second leave the dialog open; the third makes wrong_ 3, which reaches
            // kTriesPerCheck.
            closeKavloModal(this, QStringLiteral("support"));
            co_return;
        }
        // The field has room for one message, and a running wait goes before the count. The text
        // shows wrong_ followed by "inv_pwd_of_3", so that wording has to change together with
        // kTriesPerCheck.
        if (lock_.waitMs() == 0) {
            field_->setErrorText(KavloLocalizations::t(language_, "inv_pwd_wrong_title") + QStringLiteral(". ") +
                                 KavloLocalizations::t(language_, "inv_pwd_wrong_attempt") + QLatin1Char(' ') + QString::number(wrong_) +
                                 QLatin1Char(' ') + KavloLocalizations::t(language_, "inv_pwd_of_3"));
            co_return;
        }
    }
    showWait();
}

// Gives the request and the handle on two lines, a blank line, then one line for each contact.
// Labels and contacts are joined without a space, so the label texts must bring their own.
QString inventorySupportText(const QString& language, const PasswordHelp& help) {
    return KavloLocalizations::t(language, "inv_pwd_support_send_id") + QLatin1Char('\n') + help.accountHandle + QStringLiteral("\n\n") +
           KavloLocalizations::t(language, "support_whatsapp_label") + help.whatsapp + QLatin1Char('\n') +
           KavloLocalizations::t(language, "support_email_label") + help.email;
}

QCoro::Task<bool> askInventoryPassword(QWidget* context, InventoryLock& lock, QString language, PasswordHelp help) {
    // A lock that is off answers true without a dialog.
    const bool on = co_await kavlo::guarded(context, lock.enabled());
    if (!on) co_return true;
    const bool canRecover = bool(help.recover);
    const QVariant v = co_await kavlo::guarded(context, showKavloDialogValue(context, [&lock, language, canRecover]() -> QWidget* {
        KavloDialog::Options o;
        o.title = KavloLocalizations::t(language, "inv_pwd_lock_title");
        o.icon = kavlo::icon(kavlo::Icon::lock);
        o.body = new PasswordPrompt(lock, language, canRecover);
        o.maxWidth = 420;
        return new KavloDialog(o);
    }));
    // The words are tested first. A bool read as a string gives "true" or "false", so it matches
    // neither.
    if (v.toString() == QLatin1String("support")) {
        const QString text = inventorySupportText(language, help);
        co_await kavlo::guarded(context, showKavloDialogValue(context, [language, text]() -> QWidget* {
            auto* body = kavlo::label(text, kavlo::kBody);
            body->setWordWrap(true);
            body->setObjectName(QStringLiteral("inventorySupportText"));
            auto* ok = new KavloButton(KavloLocalizations::t(language, "ok"), [body] { closeKavloModal(body); });
            ok->setObjectName(QStringLiteral("inventorySupportOk"));
            KavloDialog::Options o;
            o.title = KavloLocalizations::t(language, "inv_pwd_wrong_title");
            o.body = body;
            o.actions = {ok};
            return new KavloDialog(o);
        }));
        co_return false;
    }
    if (v.toString() == QLatin1String("forgot")) {
        // The action is dropped; the user starts it again with the new password.
        if (help.recover && co_await kavlo::guarded(context, help.recover(context)))
            showAppSnack(context, toneSnack(KavloLocalizations::t(language, "inv_pwd_new_set_retry"), kavlo::Token::success));
        co_return false;
    }
    // The type is tested as well because a QVariant holding other text could also convert to true;
    // an invalid value counts as no.
    co_return v.isValid() && v.typeId() == QMetaType::Bool && v.toBool();
}

}  // namespace kavlo::inventory
