#pragma once
// The cashier's home: a sidebar with three pages (sales, cash box, customers), the new-sale
// dialog, a silent pull every 120 s (never two within 30 s), and the way out: the sign-out on the
// seller's own device (grant dropped, nothing wiped), the user switch on the owner's device. Every
// page reads through one cash-desk data source, chosen once; each is rebuilt after a pull, a sale
// or a return (Books::changed).

#include "cashdesk/core/seller_data_source.h"
#include "cashdesk/core/seller_cash_sessions.h"
#include "modules/module_registry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KavloButton;
class KavloField;
class KavloLogo;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTimer;

namespace kavlo::cashdesk {

// The program's steps the home takes, besides its services.
struct SellerHomeInputs {
    std::unique_ptr<SellerDataSource> source;  // none: resolveSellerDataSource
    // The institution's data source, for an institution's staff member (the program's: the desk does
    // not know the institution).
    SellerSourceMaker institutionSource;
    // A pull of the books now; true when it ran and succeeded. None: no pull.
    std::function<QCoro::Task<bool>()> pull;
    // On the owner's device, the user switch; none: the button does nothing there.
    std::function<void(QWidget* from)> openSwitchUser;
    // On the seller's own device, forgets the sync grant before the sign-out; none: nothing to forget.
    std::function<QCoro::Task<>()> dropGrant;
};

class SellerHomeScreen : public QWidget {
    Q_OBJECT
public:
    // `services`: the module's, the program's among them.
    explicit SellerHomeScreen(modules::ModuleServices services, SellerHomeInputs inputs = {}, QWidget* parent = nullptr);
    ~SellerHomeScreen() override;

    static constexpr int kPullEveryMs = 120'000;
    static constexpr int kPullGapMs = 30'000;

    void showPage(int index);
    int page() const { return index_; }
    QCoro::Task<> reload();
    // The business's name and logo in the sidebar, as the data source gives them.
    QCoro::Task<> showBrand();
    // A pull unless one started less than 30 s ago; true when a pull ran and succeeded.
    QCoro::Task<bool> pullQuietly();
    QCoro::Task<> openNewSale();
    QCoro::Task<> openSession();
    QCoro::Task<> closeSession();
    QCoro::Task<> signOut();

    SellerDataSource* source() const { return source_.get(); }
    QLabel* totalsLabel() const { return totals_; }
    QLabel* sessionLabel() const { return session_; }
    KavloField* floatField() const { return float_; }
    QListWidget* invoiceList() const { return invoices_; }
    QListWidget* customerList() const { return customers_; }

private:
    QString t(const char* key) const;

    modules::ModuleServices services_;
    SellerHomeInputs inputs_;
    std::unique_ptr<SellerDataSource> source_;
    std::unique_ptr<SellerCashboxService> box_;
    QString language_;
    QString currency_;
    QString sellerId_;
    QString sellerName_;
    int index_ = 0;
    std::optional<QDateTime> lastPull_;
    QTimer* timer_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::vector<KavloButton*> nav_;
    QLabel* totals_ = nullptr;
    QListWidget* invoices_ = nullptr;
    QLabel* session_ = nullptr;
    QLabel* expected_ = nullptr;
    KavloField* float_ = nullptr;
    KavloButton* openButton_ = nullptr;
    KavloButton* closeButton_ = nullptr;
    QListWidget* customers_ = nullptr;
    KavloButton* signOut_ = nullptr;
    QLabel* brand_ = nullptr;
    KavloLogo* logo_ = nullptr;
};

}  // namespace kavlo::cashdesk
