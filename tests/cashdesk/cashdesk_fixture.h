/*
 * Gives the cash desk tests their books and short ways to fill and read them. put and products
 * write rows straight to the database, and line and sale build a request that record or giveBack
 * sends through the desk. stored then reads the database again, so tests check what was written
 * and not what memory holds.
 */
#pragma once
// A shop book on a real main database in the test's folder, the run's lots and move queue, and the
// cash desk's data source over them.

#include "../services/store_fixture.h"
#include "await.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "cashdesk/core/seller_data_source.h"
#include "stock/core/stock_services.h"

#include <string>
#include <vector>

namespace kavlo_test {

namespace bk = kavlo::books::keys;
namespace cd = kavlo::cashdesk;

class CashDeskTest : public StoreTest {
public:
    CashDeskTest()
        : stock(kavlo_test::stockOf(context)), desk(*context.books, stock.lots, stock.ledger, &clock) {}

    void put(kavlo::books::StorageKey key, const std::string& text) { db().setString(key.name(), text); }
    // A key that was never written reads as no rows, so tests can check that nothing was stored.
    std::vector<Json> stored(kavlo::books::StorageKey key) {
        const std::string text = db().getString(key.name()).value_or("");
        return text.empty() ? std::vector<Json>{} : rowsOf(text);
    }

    // Products as another device stored them: name, quantity in, sold.
    void products(const std::string& rows) { put(bk::inventory, rows); }

    static cd::SellerSaleLine line(const QString& key, double qty, double price) {
        cd::SellerSaleLine l;
        l.key = l.name = key;
        l.qty = qty;
        l.price = price;
        // The ceiling is set high so that refusals come from the stock check and not from the
        // line's own limit.
        l.maxQty = 1e9;
        return l;
    }
    cd::SaleRequest sale(std::vector<cd::SellerSaleLine> lines, cd::SellerPayStatus status = cd::SellerPayStatus::paid,
                         const QString& customer = {}) {
        cd::SaleRequest r;
        r.lines = std::move(lines);
        r.status = status;
        r.customerName = customer;
        r.sellerId = QStringLiteral("s1");
        r.sellerName = QStringLiteral("Sara");
        r.languageCode = QStringLiteral("en");
        return r;
    }
    // If the task doesn't finish, await has no value and a default refusal takes its place, so a
    // hanging sale fails the test.
    kavlo::Result<void, cd::SaleRefusal> record(const cd::SaleRequest& r) {
        return await(desk.recordSale(r)).value_or(kavlo::fail(cd::SaleRefusal{}));
    }
    kavlo::Result<void, cd::ReturnRefusal> giveBack(const QString& invoiceId, std::vector<cd::SellerSaleLine> lines) {
        cd::ReturnRequest r{invoiceId, std::move(lines), QStringLiteral("back"), QStringLiteral("s1"), QStringLiteral("Sara")};
        return await(desk.recordReturn(r)).value_or(kavlo::fail(cd::ReturnRefusal{}));
    }

    cd::SellerDataSource* source() { return &desk; }

    // Must stay declared before desk, whose constructor takes the lots and ledger through it.
    kavlo::stock::StockServices& stock;
    cd::MerchantSellerDataSource desk;
};

}  // namespace kavlo_test
