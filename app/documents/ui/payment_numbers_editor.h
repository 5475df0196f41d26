#pragma once
// The page on which the owner chooses which wallets and other accounts are printed at the foot of
// the documents and types their numbers. It edits one payment-numbers record (the shop's, or the
// institution's) and writes exactly its five keys on save.

#include "documents/core/payment_numbers.h"
#include "storage/record_list.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QValidator>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class KavloButton;
class KavloField;
namespace kavlo::books {
class Books;
}
class QAbstractButton;
class QVBoxLayout;

namespace kavlo::documents {

// What a number field lets through ([0-9A-Za-z +-], at most 40): other characters are dropped
// as they are typed or pasted.
class PaymentNumberValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class PaymentNumbersEditor : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString language;
        TextMap record;
        bool institution = false;
    };
    PaymentNumbersEditor(Inputs inputs, books::Books& books, QWidget* parent = nullptr);

    QAbstractButton* walletSwitch(int wallet) const { return switches_[std::size_t(wallet)]; }
    KavloField* walletNumber(int wallet) const { return numbers_[std::size_t(wallet)]; }
    int otherCount() const { return int(others_.size()); }
    KavloField* otherName(int row) const { return others_[std::size_t(row)].name; }
    KavloField* otherNumber(int row) const { return others_[std::size_t(row)].number; }
    void removeOther(int row);
    void addOther();
    KavloButton* saveButton() const { return save_; }
    KavloButton* addButton() const { return add_; }

    // The form as it stands.
    PaymentNumbersForm form() const;
    // Checks, writes the record and closes the page with true; a missing number or a failed write
    // is shown and keeps the page open.
    void save();

private:
    struct OtherRow {
        QWidget* row = nullptr;
        KavloField* name = nullptr;
        KavloField* number = nullptr;
    };
    QWidget* walletCard(int wallet);
    void appendOther(const PaymentAccount& account);
    void showMessage(const QString& text);

    Inputs in_;
    books::Books& books_;
    bool saving_ = false;
    std::array<QAbstractButton*, 4> switches_{};
    std::array<KavloField*, 4> numbers_{};
    std::vector<OtherRow> others_;
    QVBoxLayout* othersBox_ = nullptr;
    KavloButton* save_ = nullptr;
    KavloButton* add_ = nullptr;
};

// Reads the record and opens the editor over `context`; true when it closed after a save, none
// when it was left otherwise (or `context` went away meanwhile).
QCoro::Task<std::optional<bool>> showPaymentNumbersEditor(QWidget* context, books::Books& books, QString language,
                                                          bool institution = false);

}  // namespace kavlo::documents
