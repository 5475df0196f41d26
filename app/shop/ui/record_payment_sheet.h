#pragma once
// The two screens around a payment on a customer's or supplier's account: the sheet that asks for
// the amount, the box, the date and a note, and the dialog that confirms the recorded payment and
// sends or prints its receipt. Neither changes a record; the flow between them does.

#include "shop/ui/invoice_export_service.h"
#include "payments/core/party_payments.h"
#include "payments/core/payment_boxes.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class KavloButton;
class KavloChoiceChip;
class KavloDialog;
class KavloField;
class UrlLauncher;
namespace kavlo::books {
class Books;
}

namespace kavlo::shop {

class PaymentMethodPicker;

// What the sheet gives back.
struct RecordedPayment {
    double amount = 0;  // finite, above 0
    QString method;     // the payment box
    QDateTime date;
    QString note;  // trimmed, possibly empty
    // The accounts the sheet held (loaded when it opened, plus any made in it), so that a just
    // created account can be named.
    std::vector<payments::BankAccount> banks;
};

// What the two screens reach beyond their arguments.
struct PaymentScreensServices {
    books::Books& books;  // the stored bank accounts
    const Clock* clock = nullptr;
    UrlLauncher* launcher = nullptr;
    ReceiptOutlets* outlets = nullptr;
    payments::ReceiptPdfBuilder* receiptPdf = nullptr;
};

// The sheet's content.
class RecordPaymentSheet : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString currency;
        bool isCustomer = true;
        QString lang;
        QString partyName;
        double balance = 0;
        std::vector<payments::BankAccount> banks;
        // The caller's refusal of a readable amount, shown under the field while the sheet stays
        // open with what was typed; empty: the amount is taken. None: every amount above 0 is.
        std::function<QString(double amount)> refuse = {};
    };
    RecordPaymentSheet(Inputs inputs, PaymentScreensServices services, QWidget* parent = nullptr);

    // The amount as typed: blanks dropped, a comma read as the decimal point; none unless a finite
    // number above 0.
    static std::optional<double> readAmount(const QString& text);

    KavloField* amountField() const { return amount_; }
    KavloField* noteField() const { return note_; }
    // Null when the balance is 0.004 or less.
    KavloChoiceChip* fullBalanceChip() const { return full_; }
    PaymentMethodPicker* picker() const { return picker_; }
    KavloButton* dateButton() const { return dateButton_; }
    KavloButton* saveButton() const { return save_; }
    KavloButton* cancelButton() const { return cancel_; }
    const QString& selectedBox() const { return box_; }
    const QDateTime& chosenDate() const { return date_; }
    const std::vector<payments::BankAccount>& banks() const { return in_.banks; }

    // "save": closes the sheet with the payment, or shows "enter_valid_amount" or the caller's
    // refusal under the amount and stays open.
    void save();
    // Opens the date picker; a picked day takes the hour and minute of the moment of picking.
    QCoro::Task<> chooseDate();
    // The picker's add-account step: the dialog, then the sheet's accounts with the new one.
    QCoro::Task<std::optional<payments::BankAccount>> addAccount();

private:
    void showDate();

    Inputs in_;
    PaymentScreensServices services_;
    QString box_ = QStringLiteral("cash");
    QDateTime date_;
    KavloField* amount_ = nullptr;
    KavloField* note_ = nullptr;
    KavloChoiceChip* full_ = nullptr;
    PaymentMethodPicker* picker_ = nullptr;
    KavloButton* dateButton_ = nullptr;
    KavloButton* save_ = nullptr;
    KavloButton* cancel_ = nullptr;
};

// Loads the bank accounts and opens the sheet; none when it is closed without a payment. `refuse`
// as the sheet's input of that name.
QCoro::Task<std::optional<RecordedPayment>> showRecordPaymentSheet(QWidget* context, PaymentScreensServices services,
                                                                   QString currency, bool isCustomer, QString lang,
                                                                   QString partyName, double balance,
                                                                   std::function<QString(double amount)> refuse = {});

// The done dialog's content.
class PaymentDoneView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString currency;
        bool isCustomer = true;
        QString lang;
        QString partyName;
        QString phone;
        double remaining = 0;
        RecordedPayment payment;
        QString shopName;
    };
    PaymentDoneView(Inputs inputs, PaymentScreensServices services, QWidget* parent = nullptr);

    // The WhatsApp link for a phone with 8 digits or more, else none.
    static std::optional<QUrl> whatsAppLink(const QString& phone, const QString& text);

    payments::PaymentReceipt receipt() const;
    QString boxLabel() const;
    QString amountLine() const;
    QString remainingLine() const;
    KavloButton* sendButton() const { return send_; }
    KavloButton* printButton() const { return print_; }
    KavloButton* closeButton() const { return close_; }

    // Sized as its card: the modal host places its content by these, and a plain widget around a
    // dialog answers none of them from its layout before it is shown (the page showed only its shade).
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // WhatsApp with the receipt text, else the share sheet; a failure shows a red message.
    QCoro::Task<> sendReceipt();
    // The receipt page to the print dialog; a failure shows a red message.
    QCoro::Task<> printReceipt();

private:
    void showFailure();

    Inputs in_;
    PaymentScreensServices services_;
    KavloDialog* dialog_ = nullptr;
    KavloButton* send_ = nullptr;
    KavloButton* print_ = nullptr;
    KavloButton* close_ = nullptr;
};

// Completes when the dialog is closed.
QCoro::Task<> showPaymentDoneDialog(QWidget* context, PaymentScreensServices services, QString currency,
                                    bool isCustomer, QString lang, QString partyName, QString phone, double remaining,
                                    RecordedPayment payment, QString shopName);

}  // namespace kavlo::shop

Q_DECLARE_METATYPE(kavlo::shop::RecordedPayment)
