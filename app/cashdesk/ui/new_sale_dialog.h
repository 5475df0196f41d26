#pragma once
// The new-sale dialog, four tabs over one bottom bar (the total and the save). Details: products
// found as the cashier types (or scans), the add sheet that turns a product, a sale unit (the base
// unit or a pack), a price tier and a quantity into a cart line, and the cart. Payment: full,
// partial or debt, the payment box (whose kind gives cash or card), what is paid and left, the
// customer. Note: the sale's note (a return's too). Return: the
// cashier's recent invoices; goods go back against one of them, each line at most what is left of
// it (sold minus returned). A second press while a sale or a
// return is being recorded does nothing.

#include "cashdesk/core/cart_add.h"
#include "cashdesk/core/seller_data_source.h"
#include "payments/core/payment_boxes.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BarcodeWedge;
class Clock;
class KavloButton;
class KavloField;
class KavloSegmented;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;
namespace kavlo::shop {
class PaymentMethodPicker;
}
namespace kavlo::books {
class Books;
}

namespace kavlo::cashdesk {

struct NewSaleInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    QString sellerId;
    QString sellerName;
    std::function<void()> onSaved;  // after every sale or return recorded
    const Clock* clock = nullptr;   // the wedge's timing; none: the system clock
    std::vector<payments::BankAccount> banks;  // the shop's bank accounts, for the payment box
    // The scan button: the code read by the camera or serial scanner, none when cancelled. Without
    // it the button is not shown.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*)> scan;
    // The shop's books, for the free lines: the remembered items offered when one is added, and the
    // free lines of a recorded sale remembered. Without them no free line can be added.
    books::Books* books = nullptr;
    // Where a product is kept, read from its stored record (the shop's shelves); none: not shown.
    std::function<std::optional<QString>(const Json&)> locationOf;
};

class NewSaleDialog : public QWidget {
    Q_OBJECT
public:
    NewSaleDialog(SellerDataSource& source, NewSaleInputs inputs, QWidget* parent = nullptr);
    ~NewSaleDialog() override;

    // ---- reached by tests and the screenshots ----
    KavloField* searchField() const { return search_; }
    QListWidget* results() const { return results_; }
    QListWidget* invoices() const { return invoices_; }
    void showTab(int tab);  // 0 details, 1 payment, 2 return, 3 note
    QCoro::Task<> search(QString query);
    // A scanned code: the first product whose code is the code (blanks around and letter case
    // ignored) opens the add sheet (true); a code no product carries is said in a red message.
    QCoro::Task<bool> handleScannedCode(QString code);
    // The scan button's path: the scanner's code, then as above.
    QCoro::Task<> scanCode();
    // The add sheet for a product; completes when it closes. An out-of-stock product (or one whose
    // whole stock is in the cart) opens nothing and says so.
    QCoro::Task<> showAddSheet(SellerProduct product);
    // The payment box the cashier picked: "cash" records the pay method cash, every other box card.
    void choosePaymentBox(const QString& key);
    QString paymentBox() const { return box_; }
    SellerPayMethod payMethod() const { return method_; }
    SellerPayStatus payStatus() const { return status_; }
    // "Full" fills the paid text with the total, "Debt" with 0; the customer fields show for
    // partial and debt only.
    void chooseStatus(SellerPayStatus status);
    // A line of goods that are not in stock (name, quantity, price, optional cost).
    QCoro::Task<> addFreeLine();
    void appendFreeLine(const Json& entered);
    // What the customer typed owes already (shown on the payment tab when not 0).
    QCoro::Task<> refreshOldCredit();
    QLabel* oldCreditLabel() const { return oldCredit_; }
    std::vector<SellerSaleLine>& cart() { return cart_; }
    QCoro::Task<> refreshInvoices();
    // Records the cart; the message shown when it was refused (empty when saved).
    QCoro::Task<QString> save();
    // Opens the return sheet for an invoice (lines with what is left of each).
    QCoro::Task<> openReturn(SellerInvoiceLite invoice);
    QLabel* totalLabel() const { return total_; }
    QWidget* bottomBar() const { return bottomBar_; }
    QLabel* remainingLabel() const { return payRemaining_; }

    static QString saleMessage(const QString& language, const SaleRefusal& refusal);
    static QString returnMessage(const QString& language, const ReturnRefusal& refusal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's parts, built in this order (the keyboard's Tab follows it).
    QWidget* buildDetailsPage();
    QWidget* buildSearchRow(QWidget* details);
    QWidget* buildPaymentPage();
    void buildBoxPicker(QWidget* pay);
    QWidget* buildReturnPage();
    QWidget* buildNotePage();
    QWidget* buildBottomBar();
    void listenToTheWedge();

    void rebuildCart();
    void refreshSummary();
    double cartTotal() const;
    std::optional<double> typedPaid() const;
    QString t(const char* key) const;
    CartAddWords words() const;
    void say(const QString& text, bool failure = true);

    SellerDataSource& source_;
    NewSaleInputs inputs_;
    std::vector<SellerProduct> found_;
    std::vector<SellerSaleLine> cart_;
    std::vector<SellerInvoiceLite> recent_;
    bool saving_ = false;
    bool returning_ = false;
    SellerPayStatus status_ = SellerPayStatus::paid;
    SellerPayMethod method_ = SellerPayMethod::cash;
    QString box_ = QStringLiteral("cash");

    KavloSegmented* tabs_ = nullptr;
    KavloSegmented* statusChips_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    KavloField* search_ = nullptr;
    QListWidget* results_ = nullptr;
    QWidget* cartBox_ = nullptr;
    QVBoxLayout* cartRows_ = nullptr;
    KavloField* customer_ = nullptr;
    KavloField* phone_ = nullptr;
    KavloField* paid_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QLabel* emptyCart_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* payTotal_ = nullptr;
    QLabel* payPaid_ = nullptr;
    QLabel* payRemaining_ = nullptr;
    QLabel* oldCredit_ = nullptr;
    KavloButton* saveButton_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    shop::PaymentMethodPicker* picker_ = nullptr;
    QListWidget* invoices_ = nullptr;
    std::unique_ptr<BarcodeWedge> wedge_;
};

// Opens the dialog over `context` and completes when it is closed.
QCoro::Task<> openNewSaleDialog(QWidget* context, SellerDataSource& source, NewSaleInputs inputs);

}  // namespace kavlo::cashdesk
