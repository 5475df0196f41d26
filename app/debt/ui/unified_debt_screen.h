#pragma once
// The shop's receivables and payables: the book (side cards, outstanding invoices or accounts,
// search), one account (balance, call, new document, payment, due term, its invoices and
// activity), the invoice details and the due-date dialog. Everything shown comes from the engine
// over the shop's lists, worked out once per data version (DebtBookView); the screen writes only
// through the debt's use cases (due dates and terms, new accounts) and the shop's payment and
// new-document callbacks.
//
// Below 700 pixels of width one narrow list; from 700 the wide book with its tables.

#include "debt/core/debt_actions.h"
#include "debt/core/debt_book_view.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_table.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class Preferences;
class QScrollArea;
class QVBoxLayout;
class UrlLauncher;

namespace kavlo::books {
class Books;
}

namespace kavlo::debt {

class UnifiedDebtScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 700;

    struct Inputs {
        QString lang;
        QString currency;
        // The shop's four lists as they are now, and the version that moves at each change of them.
        std::function<DebtBookView::Lists()> lists;
        std::function<quint64()> version;
        books::Books* books = nullptr;       // the due-date, due-term and new-account writes
        Preferences* preferences = nullptr;  // the private amounts' choices
        UrlLauncher* launcher = nullptr;     // the "tel:" call
        const Clock* clock = nullptr;
        // A new credit document of the side, for the account with the key ("" none); completes
        // when its page is closed.
        std::function<QCoro::Task<>(bool isSupplier, QString partyKey)> newDoc;
        // Records a payment on the account with the key (its sheet, the write, its messages);
        // false when it failed.
        std::function<QCoro::Task<bool>(bool isSupplier, QString partyKey)> recordPayment;
    };

    explicit UnifiedDebtScreen(Inputs inputs, QWidget* parent = nullptr);

    // The lists changed: the figures are worked out again and shown, the state kept.
    void refresh();

    // State, for the holder and tests.
    bool isSupplier() const { return isSupplier_; }
    bool showsAccounts() const { return showAccounts_; }
    bool showsActivity() const { return showActivity_; }
    bool busy() const { return busy_; }
    QString query() const { return query_; }
    std::optional<QString> selectedKey() const { return selectedKey_; }
    bool wide() const { return width() >= kWideFrom; }

    // The actions as the user's taps run them.
    void showSide(bool isSupplier);
    void showAccounts(bool accounts);
    void showActivity(bool activity);
    void setQuery(const QString& query);
    void openAccount(const QString& key, bool isSupplier);
    void closeAccount();
    QCoro::Task<> newAccount();
    QCoro::Task<> editTerm(QString key, bool isParty, QString from);
    QCoro::Task<> invoiceDetails(int invoice);
    QCoro::Task<> call();

    // What the screen shows now.
    const DebtBookView::Side& side();
    std::vector<int> shownInvoices();  // the book's open invoices, or the open account's
    std::vector<int> shownAccounts();
    int openAccountIndex();  // -1 when none is open (or it is gone)
    QString emptyText();
    QString dueLabel(const DebtBookView::Invoice& invoice) const;
    QString dueLabel(const DebtBookView::Invoice& invoice, const QDate& today) const;
    QString money(double value) const { return moneyText(value, in_.currency); }
    KavloTable* table() const { return table_; }
    QWidget* content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString t(const char* key) const;
    // Runs one action at a time; a failure shows the failed-action message.
    QCoro::Task<> run(std::function<QCoro::Task<bool>()> action);
    void rebuild();
    void refillRows();
    QWidget* wideBook();
    QWidget* narrowList();
    QWidget* accountPage();
    QWidget* sideCards();
    QWidget* bookActions();
    QWidget* bookSwitch();
    QWidget* bookSearch();
    QWidget* accountHeader(int account);
    QWidget* statementHeading();
    KavloTable* makeInvoicesTable(bool inAccount);
    KavloTable* makeAccountsTable();
    KavloTable* makeActivityTable(int account);
    QWidget* amount(const QString& key, const QString& label, double value, int size, bool light = false);
    void fillNarrowRows(QVBoxLayout* rows);
    void growNarrowRowsAtEnd(QScrollArea* scroll);
    QString partyKey(const Json& party) const;
    QString invoiceKey(const DebtBookView::Invoice& invoice) const;
    QString invoiceName(const DebtBookView::Invoice& invoice);

    static constexpr int kNarrowPage = 150;
    struct DueWords {
        quint64 version = 0;
        QDate day;
        const void* side = nullptr;
        std::vector<QString> texts;
    };

    Inputs in_;
    DebtBookView view_;
    DueWords dueWords_[2];
    bool built_ = false;
    int narrowLimit_ = kNarrowPage;
    bool isSupplier_ = false;
    bool showAccounts_ = false;
    bool showActivity_ = false;
    bool busy_ = false;
    QString query_;
    std::optional<QString> selectedKey_;
    int builtLayout_ = -1;  // 0 narrow, 1 wide, 2 account 960+, 3 account 700-960
    QVBoxLayout* root_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<KavloTable> table_;
    QPointer<QWidget> narrowRows_;
    std::vector<QPointer<KavloButton>> actionButtons_;
};

}  // namespace kavlo::debt
