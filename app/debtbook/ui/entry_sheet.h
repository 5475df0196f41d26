#pragma once
// The entry sheet: asks for one debt-book amount (who, which direction, how much, in which
// currency, on which day, with which note) and checks it; the caller applies it. Opened without
// an account it asks for the name (with suggestions from the book) and the phone; opened for an
// account it shows the name; opened with an entry it edits that entry (its currency is fixed).

#include "debtbook/core/debt_book.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class Clock;
class KavloField;
class KavloSegmented;
class QComboBox;
class QLabel;
class KavloButton;

namespace kavlo::shop {
class CustomerNameField;
}

namespace kavlo::debtbook {

struct EntrySheetInputs {
    std::vector<Currency> currencies;   // offered for a new amount, the base first
    QString baseLabel;                  // the base currency's label
    const std::vector<Json>* accounts = nullptr;  // suggestions for the name
    std::optional<Json> account;        // the account the amount is for, if known
    std::optional<Json> editing;        // the entry being edited
    Currency initialCurrency;           // preselected for a new amount
    QString language;
    const Clock* clock = nullptr;
};

struct EntryResult {
    double amount = 0;
    Currency currency;
    QDateTime date;
    QString name;
    QString note;
    QString phone;
    bool owesMe = true;
};

class EntrySheet : public QWidget {
    Q_OBJECT
public:
    explicit EntrySheet(EntrySheetInputs inputs, QWidget* parent = nullptr);

    // Checks the fields; the result, or nothing with the error shown.
    std::optional<EntryResult> check();
    // The date as the sheet holds it.
    QDateTime date() const { return date_; }
    void setDate(const QDateTime& date);
    void setOwesMe(bool owesMe);

    // Parts, for tests.
    KavloField* amountField() const { return amount_; }
    KavloField* noteField() const { return note_; }
    KavloField* phoneField() const { return phone_; }
    shop::CustomerNameField* nameField() const { return name_; }
    QComboBox* currencyBox() const { return currency_; }
    QLabel* errorLabel() const { return error_; }
    KavloButton* saveButton() const { return save_; }
    KavloButton* dateButton() const { return dateButton_; }
    QString titleText() const;

signals:
    void saved(const kavlo::debtbook::EntryResult& result);

private:
    QCoro::Task<> pickDate();
    void showDate();

    EntrySheetInputs in_;
    bool owesMe_ = true;
    QDateTime date_;
    QLabel* title_ = nullptr;
    shop::CustomerNameField* name_ = nullptr;
    KavloField* phone_ = nullptr;
    KavloSegmented* direction_ = nullptr;
    KavloField* amount_ = nullptr;
    QComboBox* currency_ = nullptr;
    KavloButton* dateButton_ = nullptr;
    KavloField* note_ = nullptr;
    QLabel* error_ = nullptr;
    KavloButton* save_ = nullptr;
};

// Opens the sheet; the checked result, or nothing when it was closed without saving.
QCoro::Task<std::optional<EntryResult>> showEntrySheet(QWidget* context, EntrySheetInputs inputs);

}  // namespace kavlo::debtbook
