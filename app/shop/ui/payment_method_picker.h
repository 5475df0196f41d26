#pragma once
// The one control that chooses a payment box: chips for cash, the two mobile payment services and
// the bank, and while a bank account is chosen a drop-down of the accounts with a last entry that
// adds one. The control keeps no choice of its own: the holder stores the key it reports and sets
// the control again (setState) with the key and the accounts. Also the small dialog that creates a
// bank account.

#include "payments/core/payment_boxes.h"
#include "ui/kavlo_icons.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class KavloChoiceChip;
class QComboBox;
class QLabel;
namespace kavlo::books {
class Books;
}

namespace kavlo::shop {

// The drop-down entry that adds an account.
inline constexpr const char* kAddBankEntry = "__add__";

// The colour and icon of a box.
QColor boxColor(const QString& key);
kavlo::Icon boxIcon(const QString& key);

class PaymentMethodPicker : public QWidget {
    Q_OBJECT
public:
    using AddAccount = std::function<QCoro::Task<std::optional<payments::BankAccount>>()>;
    struct Inputs {
        QString selected;
        std::vector<payments::BankAccount> banks;
        QString lang;
        std::function<void(const QString&)> onChanged;
        AddAccount onAddAccount;
    };

    explicit PaymentMethodPicker(Inputs inputs, QWidget* parent = nullptr);

    // Shows another choice and other accounts.
    void setState(const QString& selected, std::vector<payments::BankAccount> banks);

    // The chip of "cash", "bankily", "sedad" or "bank".
    KavloChoiceChip* chip(const QString& key) const;
    // Null unless a bank key is chosen.
    QComboBox* bankDropDown() const { return dropDown_; }

    // What a tap on the bank chip and a choice in the drop-down do.
    QCoro::Task<> tapBank();
    QCoro::Task<> chooseEntry(int index);

private:
    void rebuildDropDown();

    Inputs in_;
    std::vector<std::pair<QString, KavloChoiceChip*>> chips_;
    QWidget* dropDownRow_ = nullptr;
    QComboBox* dropDown_ = nullptr;
};

// Asks for a bank's name; on "save" re-reads the stored accounts, appends the new one (id from the
// clock's microseconds) and stores the list. None when cancelled; a failed store throws.
QCoro::Task<std::optional<payments::BankAccount>> showAddBankAccountDialog(QWidget* context, books::Books& books, QString lang,
                                                                 const Clock* clock = nullptr);
// The same, a failed store told in a red snack over `context` ("save_failed_retry") instead of thrown.
QCoro::Task<std::optional<payments::BankAccount>> addBankAccountOrSay(QWidget* context, books::Books& books, QString lang,
                                                            const Clock* clock = nullptr);

}  // namespace kavlo::shop
