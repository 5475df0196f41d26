#pragma once
// The institution's cash desk: the desk's data source over the institution's documents and products.
// A cashier's sale is an institution invoice ("sent", the cashier's id and name, tax 0, one paid
// payment unless sold on credit) that gets its official serial and takes its stock like any invoice
// (inst_documents: upsertDocument, the dated lots expiry-first); a return is a record of the
// institution's "seller_returns" with the stock it gives back under the invoice's id, written with
// the invoice's lowered "stockApplied" in one change (recordInvoiceReturn). The desk's own lists
// (cash sessions, returns) are in the institution's database.
//
// Every read is a copy of the stored lists read and worked on workers, and every write goes through
// the institution's write lane with its transaction on a worker, so the window is not held by a busy
// institution's tens of thousands of documents. The source holds only references to the run's books
// and clock, which must outlive it; an operation started before the source goes still ends.

#include "cashdesk/core/seller_data_source.h"
#include "institution/core/inst_records.h"

#include <QDate>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Clock;

namespace kavlo::modules {
struct ModuleServices;
}
namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

class InstitutionSellerDataSource final : public cashdesk::SellerDataSource {
public:
    InstitutionSellerDataSource(books::Books& books, const Clock& clock);

    QString dbName() const override { return QStringLiteral("institution"); }
    QCoro::Task<cashdesk::SellerBrand> brand() override;
    QCoro::Task<std::vector<cashdesk::SellerProduct>> searchProducts(QString query) override;
    QCoro::Task<std::vector<cashdesk::SellerCustomerLite>> customers() override;
    QCoro::Task<double> oldCreditFor(QString name, QString phone) override;
    QCoro::Task<std::vector<cashdesk::SellerInvoiceLite>> recentSellerInvoices(QString sellerId) override;
    QCoro::Task<cashdesk::SellerDayTotals> totalsForSeller(QString sellerId, QDateTime since) override;
    QCoro::Task<kavlo::Result<void, cashdesk::SaleRefusal>> recordSale(cashdesk::SaleRequest sale) override;
    QCoro::Task<kavlo::Result<void, cashdesk::ReturnRefusal>> recordReturn(cashdesk::ReturnRequest request) override;

    static constexpr int kRecentInvoices = 30;

private:
    books::Books& books_;
    const Clock& clock_;
};

// What the program hands the cash desk to resolve an institution's staff member's data source.
std::unique_ptr<cashdesk::SellerDataSource> makeInstitutionSellerDataSource(const modules::ModuleServices& services);

// ---- The operations' work over stored rows (run on workers; the benches and tests call them) ------

// The invoice a cashier's sale makes, before the store gives it its serial, number and stock.
InstDocument deskSaleInvoice(const cashdesk::SaleRequest& sale, const Clock& clock);
// The return record of "seller_returns" (keys in their stored order; "docNo" comes at the commit).
Json deskReturnRecord(const cashdesk::ReturnRequest& request, const Clock& clock);

// The live products, by lower-case name, whose lower-case name or code holds the trimmed,
// lower-cased query; each offers its sellable stock and the name of its live shelf.
std::vector<cashdesk::SellerProduct> deskProductsIn(const std::vector<Json>& productRows,
                                                    const std::optional<std::string>& lotsText,
                                                    const std::optional<std::string>& metaText,
                                                    const std::vector<Json>& shelves, const QDate& today,
                                                    const Clock& clock, const QString& query);
// One customer per client of the invoices (not trashed), by trimmed phone, else trimmed name.
std::vector<cashdesk::SellerCustomerLite> deskCustomersIn(const std::vector<Json>& documentRows, const Clock& clock);
// The cashier's invoices, newest first, at most 30; each line offers what is left to give back.
std::vector<cashdesk::SellerInvoiceLite> deskRecentIn(const std::vector<Json>& documentRows,
                                                      const std::vector<Json>& returnRows, const QString& sellerId,
                                                      const Clock& clock);
cashdesk::SellerDayTotals deskTotalsIn(const std::vector<Json>& documentRows, const std::vector<Json>& returnRows,
                                       const QString& sellerId, const QDateTime& since, const Clock& clock);

}  // namespace kavlo::institution
