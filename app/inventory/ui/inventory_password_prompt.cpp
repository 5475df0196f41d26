#include "inventory/ui/inventory_password_prompt.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"

#include <QLineEdit>
#include <QPointer>

namespace kavlo::inventory {

using namespace kavlo::layout;

PasswordPrompt::PasswordPrompt(InventoryLock& lock, QString language, QWidget* parent)
    : QWidget(parent), lock_(lock), language_(std::move(language)) {
    setObjectName(QStringLiteral("inventoryPasswordPrompt"));
    field_ = new KavloField(kavloInputDecoration(KavloLocalizations::t(language_, "inv_pwd_enter"), kavlo::icon(kavlo::Icon::lock)));
    field_->setObjectName(QStringLiteral("inventoryPasswordField"));
    field_->lineEdit()->setEchoMode(QLineEdit::Password);
    connect(field_->lineEdit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    auto* cancel = new KavloButton(KavloLocalizations::t(language_, "cancel"), [this] { closeKavloModal(this, false); });
    cancel->setVariant(KavloButtonVariant::outline);
    auto* enter = new KavloButton(KavloLocalizations::t(language_, "inv_pwd_enter_btn"), [this] { submit(); });
    enter->setObjectName(QStringLiteral("inventoryPasswordEnter"));
    Column{field_, Row{Stretch{}, cancel, enter}.spacing(gap::sm)}.spacing(gap::md).attach(this);
    showWait();
}

void PasswordPrompt::showWait() {
    const qint64 wait = lock_.waitMs();
    field_->setErrorText(wait > 0 ? KavloLocalizations::t(language_, "inv_pwd_wait", {{"time", owner_pin::waitText(wait)}}) : QString());
}

QCoro::Task<> PasswordPrompt::submit() {
    if (busy_) co_return;
    busy_ = true;
    const QString typed = field_->text();
    const InventoryLock::Answer answer = co_await kavlo::guarded(this, lock_.tryPassword(typed));
    busy_ = false;
    if (answer == InventoryLock::Answer::granted) {
        closeKavloModal(this, true);
        co_return;
    }
    field_->setText({});
    if (answer == InventoryLock::Answer::wrong && lock_.waitMs() == 0) {
        field_->setErrorText(KavloLocalizations::t(language_, "inv_pwd_wrong_title"));
        co_return;
    }
    showWait();
}

QCoro::Task<bool> askInventoryPassword(QWidget* context, InventoryLock& lock, QString language) {
    QPointer<QWidget> from(context);
    const bool on = co_await lock.enabled();
    if (!on) co_return true;
    if (!from) co_return false;
    const QVariant v = co_await showKavloDialogValue(from, [&lock, language]() -> QWidget* {
        KavloDialog::Options o;
        o.title = KavloLocalizations::t(language, "inv_pwd_lock_title");
        o.icon = kavlo::icon(kavlo::Icon::lock);
        o.body = new PasswordPrompt(lock, language);
        o.maxWidth = 380;
        return new KavloDialog(o);
    });
    co_return v.isValid() && v.toBool();
}

}  // namespace kavlo::inventory
