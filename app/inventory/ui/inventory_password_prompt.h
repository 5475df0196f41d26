#pragma once
// The inventory password's question before a protected action, and the support's reset check
// when the product list opens.

#include "inventory/core/inventory_lock.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class KavloField;

namespace kavlo::inventory {

class PasswordPrompt : public QWidget {
    Q_OBJECT
public:
    PasswordPrompt(InventoryLock& lock, QString language, QWidget* parent = nullptr);
    KavloField* field() const { return field_; }
    // Compares what was typed; closes the dialog with true when it was right.
    QCoro::Task<> submit();

private:
    void showWait();
    InventoryLock& lock_;
    QString language_;
    KavloField* field_ = nullptr;
    bool busy_ = false;
};

// True when the action may go on: the lock is off, or the right password was typed.
QCoro::Task<bool> askInventoryPassword(QWidget* context, InventoryLock& lock, QString language);

}  // namespace kavlo::inventory
