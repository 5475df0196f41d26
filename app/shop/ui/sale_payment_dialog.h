#pragma once
// The dialog in which a sale is named and paid: the invoice name, the total, the payment status
// (paid, partial, on credit), the payment box, the paid amount of a partial payment, the customer's
// name and phone and the due date of the unpaid part. Its save runs the sale commit and shows the
// commit's refusals in its error line; after a failed write its button offers the retry, which
// writes the kept change. It closes on a saved sale and reports the result.

#include "payments/core/payment_boxes.h"
#include "shop/core/sale_commit.h"
#include "shop/core/sale_payment_form.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class Clock;
class KavloButton;
class KavloChoiceChip;
class KavloField;
class KavloModalHost;
class QLabel;

namespace kavlo::books {
class Books;
}
namespace kavlo {
class DebtTermField;
}

namespace kavlo::shop {

class CustomerNameField;
class PaymentMethodPicker;

class SalePaymentDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        SaleEditorState* editor = nullptr;
        SaleCommit* commit = nullptr;
        QString currency;
        QString lang;
        std::vector<payments::BankAccount> banks;      // the editor's accounts
        books::Books* books = nullptr;       // where a new account is stored
        const Clock* clock = nullptr;
        int screenWidth = 1280;              // 700 and more: the wide form
        // An account made in the dialog: the editor's accounts with it.
        std::function<void(const std::vector<payments::BankAccount>&)> onBanksChanged;
        // The commit's result once it saved (before the dialog closes).
        std::function<void(const SaleCommitResult&)> onSaved;
    };

    explicit SalePaymentDialog(Inputs inputs, QWidget* parent = nullptr);

    // Whether the dialog can open again for `inputs` (the same editor, language, currency and
    // width), and opening it so: every field, the status and the messages as a new dialog has them.
    bool opensAgainFor(const Inputs& inputs) const;
    void startAgain(Inputs inputs);

    const SalePaymentForm& form() const { return form_; }
    KavloField* invoiceNameField() const { return name_; }
    KavloChoiceChip* statusChip(const QString& status) const;
    PaymentMethodPicker* boxPicker() const { return picker_; }
    KavloField* paidField() const { return paid_; }
    CustomerNameField* customerField() const { return customer_; }
    KavloField* phoneField() const { return phone_; }
    DebtTermField* dueField() const { return due_; }
    QLabel* errorLabel() const { return error_; }
    KavloButton* saveButton() const { return save_; }
    QLabel* totalLabel() const { return totalLine_; }
    double totalShown() const { return total_; }
    QWidget* boxSection() const { return boxSection_; }
    QWidget* customerSection() const { return customerSection_; }

    // The save button: the commit (or, after a failed write, its retry).
    QCoro::Task<> save();
    void tapStatus(const QString& status);

protected:
    // Ctrl+S saves here as it opened the dialog from the editor; Enter in a field saves too.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showState();
    void showMessages(const std::vector<SaleMessage>& messages);
    void rebuildDueField();
    QCoro::Task<std::optional<payments::BankAccount>> addAccount();

    QString totalText() const;

    Inputs in_;
    SalePaymentForm form_;
    // The total shown: the one the person confirms, and the one a save stores.
    double total_ = 0;
    QLabel* totalLine_ = nullptr;
    KavloField* name_ = nullptr;
    QLabel* error_ = nullptr;
    std::vector<std::pair<QString, KavloChoiceChip*>> chips_;
    QWidget* boxSection_ = nullptr;
    PaymentMethodPicker* picker_ = nullptr;
    QWidget* paidSection_ = nullptr;
    KavloField* paid_ = nullptr;
    QWidget* customerSection_ = nullptr;
    CustomerNameField* customer_ = nullptr;
    KavloField* phone_ = nullptr;
    QWidget* dueHolder_ = nullptr;
    DebtTermField* due_ = nullptr;
    KavloButton* save_ = nullptr;
};

// Opens the dialog on the editor's own navigation stack; completes when it closes.
QCoro::Task<> showSalePaymentDialog(QWidget* context, SalePaymentDialog::Inputs inputs);

// The payment dialog of one editor: made at its first opening and kept, hidden, in its page, then
// opened again with its fields as new at every later sale. Ctrl+S otherwise built dozens of
// controls under the application's style sheet each time, which held the window longest of all a
// sale does. Its page goes with it.
class SalePaymentSheet {
public:
    SalePaymentSheet() = default;
    SalePaymentSheet(const SalePaymentSheet&) = delete;
    SalePaymentSheet& operator=(const SalePaymentSheet&) = delete;
    ~SalePaymentSheet();

    // As showSalePaymentDialog; a second call while the dialog is open does nothing.
    QCoro::Task<> show(QWidget* context, SalePaymentDialog::Inputs inputs);
    SalePaymentDialog* dialog() const;

private:
    QPointer<KavloModalHost> page_;
};

}  // namespace kavlo::shop
