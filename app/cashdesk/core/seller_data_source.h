#pragma once
// The cash desk talks to one data source: the shop's books (MerchantSellerDataSource) or the
// institution's documents (the institution module's InstitutionSellerDataSource, which the program
// hands over as a SellerSourceMaker: the desk does not know the institution). The desk's screens
// never read a list of the books themselves.
//
// Every operation reads the lists as stored now (through the books' repositories), so a cashier
// sees what the last pull or save left. A sale or a return is one stock::StockChange: the sale (or
// the return), the products, the lots, the stock moves and the customers are written in one
// transaction of the main database, or nothing is, and then the shared lot store and the move
// queue are as they were before the call. The sale's stored form is the books' (SaleWriter::cashDesk).

#include "cashdesk/core/seller_types.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AppState;
class Clock;
namespace kavlo::modules {
struct ModuleServices;
}

namespace kavlo::books {
class Books;
}
namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::cashdesk {

// A sale as the new-sale dialog hands it over.
struct SaleRequest {
    QString paymentMethod = QStringLiteral("cash");  // the payment box key
    QString customerName;
    QString customerPhone;
    QString languageCode = QStringLiteral("ar");
    std::vector<SellerSaleLine> lines;  // at most one stock line per product key
    double paid = 0;                    // read for `partial` only
    SellerPayMethod payMethod = SellerPayMethod::cash;
    QString note;
    QString sellerId;
    QString sellerName;
    SellerPayStatus status = SellerPayStatus::paid;
};

struct ReturnRequest {
    QString invoiceId;
    std::vector<SellerSaleLine> lines;  // qty: base units to take back
    QString note;
    QString sellerId;
    QString sellerName;
};

class SellerDataSource {
public:
    virtual ~SellerDataSource() = default;

    // The database holding the desk's own lists (cash sessions, returns): "kavlo" or "institution".
    virtual QString dbName() const = 0;
    virtual QCoro::Task<SellerBrand> brand() = 0;
    virtual QCoro::Task<std::vector<SellerProduct>> searchProducts(QString query) = 0;
    virtual QCoro::Task<std::vector<SellerCustomerLite>> customers() = 0;
    virtual QCoro::Task<double> oldCreditFor(QString name, QString phone) = 0;
    // The cashier's invoices, newest first, at most 30.
    virtual QCoro::Task<std::vector<SellerInvoiceLite>> recentSellerInvoices(QString sellerId) = 0;
    virtual QCoro::Task<SellerDayTotals> totalsForSeller(QString sellerId, QDateTime since) = 0;
    virtual QCoro::Task<kavlo::Result<void, SaleRefusal>> recordSale(SaleRequest sale) = 0;
    virtual QCoro::Task<kavlo::Result<void, ReturnRefusal>> recordReturn(ReturnRequest request) = 0;
};

// The staff member works in the shop: staff section "merchant"; not "institution"; otherwise
// unless account types are given without "merchant".
bool staffSectionIsMerchant(const QString& staffSection, const QStringList& accountTypes);
bool staffSectionIsMerchant(const AppState& state);

// Makes a data source over the module's services: the institution's, given by the program.
using SellerSourceMaker = std::function<std::unique_ptr<SellerDataSource>(const modules::ModuleServices&)>;

// The data source of a section: the institution's is what `institution` makes (none without it),
// the shop's is over the module's books and the run's stock (`services` must hold the program's).
std::unique_ptr<SellerDataSource> sellerDataSourceFor(bool institutionSection, const modules::ModuleServices& services,
                                                      const SellerSourceMaker& institution = {});

// The data source for the staff member signed in (staffSectionIsMerchant decides the section).
std::unique_ptr<SellerDataSource> resolveSellerDataSource(const modules::ModuleServices& services,
                                                          const SellerSourceMaker& institution = {});

// The stock check of a sale: one text per short product (plain, then expiry), empty when the
// stock covers it. `lots` must be loaded.
QStringList sellerSaleStockShortages(const std::vector<SellerSaleLine>& lines, const std::vector<Json>& products,
                                     const stock::StockBatchStore& lots);

// Holds only references to the run's books, lots and ledger: a copy is the same source, which the
// asynchronous operations take before they wait, so a screen closed meanwhile (taking its source
// with it) leaves them nothing dangling.
class MerchantSellerDataSource final : public SellerDataSource {
public:
    MerchantSellerDataSource(const MerchantSellerDataSource&) = default;
    MerchantSellerDataSource(books::Books& books, stock::StockBatchStore& lots, stock::StockLedger& ledger,
                             const Clock* clock = nullptr);

    QString dbName() const override { return QStringLiteral("kavlo"); }
    QCoro::Task<SellerBrand> brand() override;
    QCoro::Task<std::vector<SellerProduct>> searchProducts(QString query) override;
    QCoro::Task<std::vector<SellerCustomerLite>> customers() override;
    QCoro::Task<double> oldCreditFor(QString name, QString phone) override;
    QCoro::Task<std::vector<SellerInvoiceLite>> recentSellerInvoices(QString sellerId) override;
    QCoro::Task<SellerDayTotals> totalsForSeller(QString sellerId, QDateTime since) override;
    QCoro::Task<kavlo::Result<void, SaleRefusal>> recordSale(SaleRequest sale) override;
    QCoro::Task<kavlo::Result<void, ReturnRefusal>> recordReturn(ReturnRequest request) override;

    // Synchronous forms over lists already loaded (the benches and the tasks above use them).
    std::vector<SellerProduct> searchLoaded(const QString& query) const;
    std::vector<SellerInvoiceLite> recentLoaded(const QString& sellerId) const;
    SellerDayTotals totalsLoaded(const QString& sellerId, const QDateTime& since) const;
    kavlo::Result<void, SaleRefusal> recordSaleLoaded(const SaleRequest& sale);
    kavlo::Result<void, ReturnRefusal> recordReturnLoaded(const ReturnRequest& request);

    static constexpr int kRecentInvoices = 30;

private:
    QString newId(const std::vector<Json>& existing) const;
    QString nowIso() const;

    books::Books& books_;
    stock::StockBatchStore& lots_;
    stock::StockLedger& ledger_;
    const Clock* clock_;
};

}  // namespace kavlo::cashdesk
