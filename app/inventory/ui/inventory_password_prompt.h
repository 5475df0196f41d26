#pragma once
// The inventory password's question before a protected action, and the support's reset check
// when the product list opens.

#include "inventory/core/inventory_lock.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class KavloField;

namespace kavlo::inventory {

// What a check offers beyond the password: the support's contacts after the third wrong password
// of a check, and the way to a new password through a one-time code ("inv_pwd_forgot").
struct PasswordHelp {
    QString accountHandle;  // "KVL-…", shown to send to the support
    QString whatsapp;
    QString email;
    // Opens the recovery; true once a new password was set. None: no "forgot" button.
    std::function<QCoro::Task<bool>(QWidget* context)> recover;
};

class PasswordPrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTriesPerCheck = 3;
    PasswordPrompt(InventoryLock& lock, QString language, bool canRecover = false, QWidget* parent = nullptr);
    KavloField* field() const { return field_; }
    int wrongTries() const { return wrong_; }
    // Compares what was typed; closes the dialog with true when it was right.
    QCoro::Task<> submit();

private:
    void showWait();
    InventoryLock& lock_;
    QString language_;
    KavloField* field_ = nullptr;
    bool busy_ = false;
    int wrong_ = 0;
};

// True when the action may go on: the lock is off, or the right password was typed. The third
// wrong password of a check closes it and shows the support's contacts; "forgot" drops the action
// and runs the recovery (a green message once a new password is set).
QCoro::Task<bool> askInventoryPassword(QWidget* context, InventoryLock& lock, QString language, PasswordHelp help = {});
// The support's message after the third wrong password.
QString inventorySupportText(const QString& language, const PasswordHelp& help);

}  // namespace kavlo::inventory
