// The institution's cash desk over a real institution database: a sale stored as an invoice that
// takes its stock once (dated lots expiry-first), returns bounded by what the invoice still holds,
// an unknown invoice refused, two quick sales both stored, a write that fails leaving nothing
// half-written, the desk's lookups, and the seller home of an institution's staff member selling;
// the owner's overview of the institution's cash boxes, and the desk's bank accounts and remembered
// free lines kept apart from the shop's.

#include "institution/core/inst_seller_data_source.h"
#include "account/seller_service.h"
#include "books/books.h"
#include "cashdesk/core/desk_sale.h"
#include "cashdesk/ui/seller_cashboxes_overview.h"
#include "modules/module_registry.h"
#include "shop/ui/payment_method_picker.h"
#include "stock/ui/free_line_dialog.h"
#include "books/storage_keys.h"
#include "cashdesk/ui/new_sale_dialog.h"
#include "cashdesk/ui/seller_home_screen.h"
#include "institution/core/inst_documents.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "storage/local_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"

#include "../services/store_fixture.h"
#include "../support/refused_writes.h"
#include "awaited.h"
#include "kit_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
namespace cd = kavlo::cashdesk;
namespace keys = kavlo::books::keys;

// The desk and the document books work on the same books and clock, so a sale made through one can
// be read or saved again through the other. The helpers below read and write the stored text
// directly, so expectations rest on what was really stored and not on what the desk answers.
class InstSellerDataSourceTest : public kavlo_test::StoreTest {
protected:
    InstitutionSellerDataSource desk{*context.books, clock};
    DocBooks in{*context.books, clock};

    LocalDb& inst() { return context.store.named(QStringLiteral("institution")); }
    // The key picks the database as well as the name, so shop keys and institution keys each land
    // in their own store.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // A dash stands for a key that was never written, which lets a test tell that apart from an
    // empty list.
    std::string storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or("-"); }
    // Text that does not parse, the dash included, gives a null value, so reading a key before its
    // first write is not an error.
    Json stored(kavlo::books::StorageKey key) {
        const std::optional<Json> parsed = json::parse(storedText(key));
        return parsed ? *parsed : Json();
    }
    // Returns an empty list when nothing is stored yet. Tests that index into it check the size
    // first or have just made a successful sale.
    std::vector<Json> invoices() {
        const Json all = stored(keys::instDocuments);
        return all.is_array() ? std::vector<Json>(all.begin(), all.end()) : std::vector<Json>{};
    }
    // Gives -1 for a product that is not there, so a lost product cannot pass for one that is sold
    // out.
    double qtyOf(const char* productId) {
        for (const Json& p : stored(keys::instProducts))
            if (p["id"] == productId) return p["qty"].get<double>();
        return -1;
    }

    // Milk tracks its dates (OLD expired on the fixture's day, 2024-03-05; SOON, then LATE), Bread
    // does not.
    void shelf() {
        put(keys::instStockBaseline, "1");
        // The serial counter is stored as text, and the first sale of a test takes 7.
        put(keys::orgInfo, R"({"name":"Clinic","nextSerial":"7"})");
        // Milk counts 10 units, but its lots hold 4 + 2 + 3 = 9. Without the 2 expired ones, 7 can
        // be sold, which is less than the product's own quantity.
        put(keys::instProducts, R"([{"id":"M","name":"Milk","code":"ML1","sellPrice":50.0,"qty":10.0,"status":"active"},)"
                                R"({"id":"B","name":"Bread","code":"BR","sellPrice":5.0,"qty":20.0,"status":"active"}])");
        // The lots are listed out of date order, with LATE first, so taking them in list order
        // would give a different result from taking the earliest expiry.
        put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[)"
                              R"({"id":"LATE","productId":"M","qty":4.0,"consumed":0.0,"expiry":"2024-09-01"},)"
                              R"({"id":"OLD","productId":"M","qty":2.0,"consumed":0.0,"expiry":"2024-03-01"},)"
                              R"({"id":"SOON","productId":"M","qty":3.0,"consumed":0.0,"expiry":"2024-04-01"}],"allocs":{}})");
    }

    // The key also serves as the name. With tracked set to false the line is stored as a service,
    // without a product id and without any effect on the stock.
    static cd::SellerSaleLine line(const char* key, double qty, double price, bool tracked = true) {
        cd::SellerSaleLine l;
        l.key = QString::fromLatin1(key);
        l.name = QString::fromLatin1(key);
        l.qty = qty;
        l.price = price;
        l.tracked = tracked;
        return l;
    }
    // The name, phone and note carry spaces on purpose: the stored invoice must hold them trimmed.
    // No payment method is set here, so the request keeps its default.
    static cd::SaleRequest sale(std::vector<cd::SellerSaleLine> lines, cd::SellerPayStatus status = cd::SellerPayStatus::paid,
                                double paid = 0) {
        cd::SaleRequest r;
        r.lines = std::move(lines);
        r.status = status;
        r.paid = paid;
        r.customerName = QStringLiteral("  Omar ");
        r.customerPhone = QStringLiteral(" 2233 ");
        r.note = QStringLiteral(" quick ");
        r.sellerId = QStringLiteral("s1");
        r.sellerName = QStringLiteral("Sara");
        return r;
    }
    kavlo::Result<void, cd::SaleRefusal> record(const cd::SaleRequest& r) { return awaited(desk.recordSale(r)); }
    // The note is padded too, to be found trimmed in the stored return.
    kavlo::Result<void, cd::ReturnRefusal> giveBack(const QString& invoiceId, std::vector<cd::SellerSaleLine> lines) {
        return awaited(desk.recordReturn(cd::ReturnRequest{invoiceId, std::move(lines), QStringLiteral(" back "),
                                                           QStringLiteral("s1"), QStringLiteral("Sara")}));
    }
};

// Follows one sale through everything it writes: the invoice, the serial counter, the product
// quantity and the lots. A second sale then shows that the first one is not applied again.
TEST_F(InstSellerDataSourceTest, ASaleIsAnInvoiceThatTakesItsStockOnceExpiryFirst) {
    shelf();
    // 4 Milk and a service; 90 passed with a paid sale is ignored: the whole 4 x 50 + 30 is paid.
    ASSERT_TRUE(record(sale({line("M", 4, 50), line("Delivery", 1, 30, false)}, cd::SellerPayStatus::paid, 90)));
    ASSERT_EQ(invoices().size(), 1u);
    const Json d = invoices()[0];
    EXPECT_EQ(d["docType"], "invoice");
    EXPECT_EQ(d["status"], "sent");
    // The serial is the year of the fixture's clock followed by the counter padded to four digits.
    // The counter then moves to 8 and stays text.
    EXPECT_EQ(d["serial"], "2024-0007");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "8");
    EXPECT_TRUE(QString::fromStdString(d["docNo"].get<std::string>()).startsWith(QStringLiteral("SI-")));
    EXPECT_EQ(d["clientName"], "Omar");
    EXPECT_EQ(d["clientPhone"], "2233");
    EXPECT_EQ(d["notes"], "quick");
    EXPECT_EQ(d["sellerId"], "s1");
    EXPECT_EQ(d["seller"], "Sara");
    // The request named no method, so this is the default of the desk.
    EXPECT_EQ(d["payMethod"], "cash");
    EXPECT_EQ(d["paymentMode"], "full");
    EXPECT_EQ(d["taxRate"], 0.0);
    EXPECT_TRUE(d.contains("createdAt"));
    ASSERT_EQ(d["lines"].size(), 2u);
    EXPECT_EQ(d["lines"][0]["kind"], "product");
    EXPECT_EQ(d["lines"][0]["productId"], "M");
    EXPECT_EQ(d["lines"][1]["kind"], "service");
    EXPECT_FALSE(d["lines"][1].contains("productId"));
    ASSERT_EQ(d["payments"].size(), 1u);
    // 4 x 50 + 30 = 230, the whole total, not the 90 that was passed.
    EXPECT_EQ(d["payments"][0]["amount"], 230.0);
    // The invoice records how much stock it has taken per product. Later saves and returns work
    // from this record, and the service has no entry in it.
    EXPECT_EQ(json::dump(d["stockApplied"]), R"({"M":4.0})");
    // The expired lot is passed over: SOON first, then LATE.
    EXPECT_EQ(json::dump(stored(keys::instExpiry)["allocs"][d["id"].get<std::string>()]),
              R"([{"lot":"SOON","qty":3.0},{"lot":"LATE","qty":1.0}])");
    EXPECT_EQ(qtyOf("M"), 6);

    // Later writes do not take the sale's stock again.
    clock.advanceMs(1);
    // Storing a second sale writes the list of invoices again. If the first invoice were applied
    // afresh, Milk would fall from 6 to 2.
    ASSERT_TRUE(record(sale({line("B", 2, 5)})));
    EXPECT_EQ(qtyOf("M"), 6);
    EXPECT_EQ(qtyOf("B"), 18);
}

// The status, not the amount passed, decides the mode and whether a payment is stored. The amount
// matters only for a partial payment.
TEST_F(InstSellerDataSourceTest, ThePaymentFollowsThePaymentStatus) {
    shelf();
    struct Case {
        const char* what;
        cd::SellerPayStatus status;
        double passed;
        const char* mode;
        std::optional<double> payment;
    };
    // Each total is 2 x 50 = 100. The price comes from the line of the sale, since the shelf has
    // Bread at 5.
    const Case cases[] = {
        {"paid ignores the passed amount", cd::SellerPayStatus::paid, 90, "full", 100.0},
        {"on credit: no payment", cd::SellerPayStatus::debt, 0, "deferred", std::nullopt},
        {"partly paid", cd::SellerPayStatus::partial, 30, "partial", 30.0},
    };
    for (const Case& c : cases) {
        clock.advanceMs(1);
        ASSERT_TRUE(record(sale({line("B", 2, 50)}, c.status, c.passed))) << c.what;
        // New invoices are appended, so the last one is the sale just made. The list of returns is
        // the other way round, with the newest first.
        const Json d = invoices().back();
        EXPECT_EQ(d["paymentMode"], c.mode) << c.what;
        if (c.payment) {
            ASSERT_EQ(d["payments"].size(), 1u) << c.what;
            EXPECT_EQ(d["payments"][0]["amount"], *c.payment) << c.what;
            EXPECT_EQ(d["payments"][0]["paidDate"], d["issueDate"]) << c.what;
        } else {
            // A sale on credit may leave the payments out or store an empty list, and both are
            // accepted.
            EXPECT_TRUE(!d.contains("payments") || d["payments"].empty()) << c.what;
        }
    }
    // A partial payment that is not below the total is refused before anything is written.
    const std::string before = storedText(keys::instDocuments);
    // 50 paid on a total of 50 is the boundary: a partial payment must be strictly below the
    // total.
    const auto refused = record(sale({line("B", 1, 50)}, cd::SellerPayStatus::partial, 50));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, cd::SaleRefusal::Kind::badPaid);
    EXPECT_EQ(storedText(keys::instDocuments), before);
}

// The product's quantity of 10 would cover the 8 asked for, so the refusal comes from the dates
// alone.
TEST_F(InstSellerDataSourceTest, ExpiredStockRefusesTheSaleAndTheDialogSaysWhy) {
    shelf();
    const std::string before = storedText(keys::instProducts) + storedText(keys::instExpiry);
    // 8 Milk: only 7 are dated and unexpired.
    const auto refused = record(sale({line("M", 8, 50)}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, cd::SaleRefusal::Kind::expiryBlocked);
    // The refusal names the product with the quantity that can still be sold: 3 from SOON and 4
    // from LATE.
    EXPECT_EQ(refused.error().items, QStringList{QStringLiteral("Milk (7)")});
    EXPECT_TRUE(invoices().empty());
    // The quantity and the lots are compared as stored text, so even a partial deduction before
    // the refusal would show.
    EXPECT_EQ(storedText(keys::instProducts) + storedText(keys::instExpiry), before);
    // The message is built from the refusal alone, without opening a dialog. The placeholder must
    // be gone once the items are filled in.
    const QString said = cd::NewSaleDialog::saleMessage(QStringLiteral("en"), refused.error());
    EXPECT_TRUE(said.contains(QStringLiteral("Milk (7)"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("{items}")));
}

// The limit is what the invoice still holds after earlier returns, summed per product and not line
// by line.
TEST_F(InstSellerDataSourceTest, AReturnIsBoundedByWhatTheInvoiceStillHolds) {
    shelf();
    // Bread in two lines of one product (2 + 3) and a service.
    ASSERT_TRUE(record(sale({line("B", 2, 5), line("B", 3, 5), line("Wrap", 1, 2, false)})));
    const QString id = QString::fromStdString(invoices()[0]["id"].get<std::string>());
    // The two lines of Bread are taken together: 20 - 2 - 3 = 15.
    EXPECT_EQ(qtyOf("B"), 15);
    // Each step starts from the state the previous one left, so their order matters. The expected
    // values are the Bread in stock, the stock record of the invoice (a dash once it is gone) and
    // the number of stored returns.
    struct Step {
        const char* what;
        std::vector<cd::SellerSaleLine> lines;
        bool taken;
        double bread;
        const char* applied;
        std::size_t returns;
    };
    // Of 5 sold, 2 come back and 3 remain. Asking for 4 is refused, as is 2 + 2 over two lines.
    // The service holds no stock but is still bounded by the single one sold. The last 3 bring the
    // stock back to 20, and after that even 1 is too many.
    const std::vector<Step> steps{
        {"2 back", {line("B", 2, 5)}, true, 17, R"({"B":3.0})", 1},
        {"4 is above the 3 held", {line("B", 4, 5)}, false, 17, R"({"B":3.0})", 1},
        {"two lines of 2 are summed: above", {line("B", 2, 5), line("B", 2, 5)}, false, 17, R"({"B":3.0})", 1},
        {"the service twice", {line("Wrap", 1, 2, false), line("Wrap", 1, 2, false)}, false, 17, R"({"B":3.0})", 1},
        {"the last 3 and the service", {line("B", 3, 5), line("Wrap", 1, 2, false)}, true, 20, "-", 2},
        {"nothing left", {line("B", 1, 5)}, false, 20, "-", 2},
    };
    for (const Step& s : steps) {
        const auto r = giveBack(id, s.lines);
        EXPECT_EQ(bool(r), s.taken) << s.what;
        if (!r) EXPECT_EQ(r.error().kind, cd::ReturnRefusal::Kind::aboveSold) << s.what;
        EXPECT_EQ(qtyOf("B"), s.bread) << s.what;
        const Json d = invoices()[0];
        // A product that reaches zero leaves the record, and the record itself disappears with its
        // last product.
        EXPECT_EQ(d.contains("stockApplied") ? json::dump(d["stockApplied"]) : "-", s.applied) << s.what;
        EXPECT_EQ(stored(keys::instSellerReturns).size(), s.returns) << s.what;
    }
    // Returns are stored newest first, so this is the one with the last 3 Bread and the service:
    // 15 + 2 = 17.
    const Json newest = stored(keys::instSellerReturns)[0];
    EXPECT_EQ(newest["invoiceId"], id.toStdString());
    EXPECT_EQ(newest["note"], "back");
    EXPECT_EQ(newest["sellerId"], "s1");
    EXPECT_EQ(newest["total"], 17.0);
    EXPECT_EQ(json::dump(newest["items"]), R"([{"name":"B","price":5.0,"qty":3.0,"total":15.0},{"name":"Wrap","price":2.0,"qty":1.0,"total":2.0}])");
    EXPECT_TRUE(QString::fromStdString(newest["docNo"].get<std::string>()).startsWith(QStringLiteral("SR-")));
    // The invoice keeps its lines and payment; the desk offers nothing more to give back.
    EXPECT_EQ(invoices()[0]["lines"].size(), 3u);
    const auto recent = awaited(desk.recentSellerInvoices(QStringLiteral("s1")));
    ASSERT_EQ(recent.size(), 1u);
    // The invoice lines keep their sold quantities, but the most that can be given back is now 0
    // for each of them.
    for (const cd::SellerSaleLine& l : recent[0].items) EXPECT_EQ(l.maxQty, 0) << l.name.toStdString();
    // Saving the invoice again (the owner's editor) keeps the returned stock back.
    std::optional<InstDocument> again = documentById(in, id);
    // The invoice is read and saved through the document functions, the path that does not pass
    // through the desk.
    ASSERT_TRUE(again);
    again->notes = QStringLiteral("seen by the owner");
    // The lines still say 5 Bread. Working out the stock from them again would bring it down to
    // 15, so the save has to respect what was returned.
    ASSERT_TRUE(awaited(upsertDocument(in, *again, QStringLiteral("owner"))));
    EXPECT_EQ(qtyOf("B"), 20);
}

TEST_F(InstSellerDataSourceTest, AReturnOfDatedStockGoesBackToTheLotsItCameFrom) {
    shelf();
    // Takes all 3 of SOON and 1 of LATE, so the sale has two allocations to undo.
    ASSERT_TRUE(record(sale({line("M", 4, 50)})));
    const std::string id = invoices()[0]["id"].get<std::string>();
    ASSERT_TRUE(giveBack(QString::fromStdString(id), {line("M", 1, 50)}));
    // Newest allocation first: the one taken from LATE.
    EXPECT_EQ(json::dump(stored(keys::instExpiry)["allocs"][id]), R"([{"lot":"SOON","qty":3.0}])");
    // The quantity of the product moves together with its lots: 10 - 4 + 1 = 7.
    EXPECT_EQ(qtyOf("M"), 7);
}

TEST_F(InstSellerDataSourceTest, AnUnknownInvoiceIsRefusedAndWritesNothing) {
    shelf();
    // A real sale comes first, so that there is an invoice and stock which a wrong match could
    // change.
    ASSERT_TRUE(record(sale({line("B", 2, 5)})));
    const std::string before = storedText(keys::instProducts) + storedText(keys::instDocuments) + storedText(keys::instExpiry);
    // The empty id is tried as well: it must be refused like any unknown one and not match some
    // invoice by accident.
    for (const char* id : {"nope", ""}) {
        const auto r = giveBack(QString::fromLatin1(id), {line("B", 1, 5)});
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error().kind, cd::ReturnRefusal::Kind::saleMissing) << id;
    }
    // The list of returns was not even created.
    EXPECT_EQ(storedText(keys::instSellerReturns), "-");
    // Unlike a return at the desk, lowering the stock record of an unknown invoice reports success
    // and simply changes nothing.
    ASSERT_TRUE(awaited(reduceStockApplied(in, QStringLiteral("nope"), {{QStringLiteral("B"), 1.0}})));
    EXPECT_EQ(storedText(keys::instProducts) + storedText(keys::instDocuments) + storedText(keys::instExpiry), before);
}

// Calls the function behind the record directly, without going through a return.
TEST_F(InstSellerDataSourceTest, ReduceStockAppliedLowersWhatTheInvoiceHolds) {
    shelf();
    ASSERT_TRUE(record(sale({line("B", 5, 5)})));
    const QString id = QString::fromStdString(invoices()[0]["id"].get<std::string>());
    // The map gives the amounts to subtract, not the new values: 5 - 2 = 3. The second call takes
    // the remaining 3, and the record is removed instead of staying at zero.
    ASSERT_TRUE(awaited(reduceStockApplied(in, id, {{QStringLiteral("B"), 2.0}})));
    EXPECT_EQ(json::dump(invoices()[0]["stockApplied"]), R"({"B":3.0})");
    ASSERT_TRUE(awaited(reduceStockApplied(in, id, {{QStringLiteral("B"), 3.0}})));
    EXPECT_FALSE(invoices()[0].contains("stockApplied"));
}

TEST_F(InstSellerDataSourceTest, TwoQuickSalesAreBothStored) {
    shelf();
    // Started together within the same microsecond (the clock stands still).
    QCoro::Task<kavlo::Result<void, cd::SaleRefusal>> first = desk.recordSale(sale({line("B", 2, 5)}));
    // A QCoro task starts running when it is called, not when it is awaited. Both sales are
    // therefore under way before either result is collected, and each must see the other's writes.
    QCoro::Task<kavlo::Result<void, cd::SaleRefusal>> second = desk.recordSale(sale({line("B", 3, 5)}));
    ASSERT_TRUE(awaited(std::move(first)));
    ASSERT_TRUE(awaited(std::move(second)));
    const std::vector<Json> all = invoices();
    ASSERT_EQ(all.size(), 2u);
    // With the clock standing still, the time alone cannot tell the two sales apart, yet the id,
    // the serial and the document number must all differ.
    EXPECT_NE(all[0]["id"], all[1]["id"]);
    EXPECT_NE(all[0]["serial"], all[1]["serial"]);
    EXPECT_NE(all[0]["docNo"], all[1]["docNo"]);
    // 20 - 2 - 3 = 15. If one sale had written over the other's stock, this would read 18 or 17.
    EXPECT_EQ(qtyOf("B"), 15);
}

// Covers a failure on each side, first a sale and then a return. In both cases the stored text
// must be the same as before the attempt.
TEST_F(InstSellerDataSourceTest, AFailedWriteLeavesNothingHalfWritten) {
    shelf();
    const std::string stock = storedText(keys::instProducts) + storedText(keys::instExpiry);
    // The transaction of the invoice, its products and its lots fails at the products.
    kavlo_test::refuseWritesOf(inst(), "inst_products");
    const auto failed = record(sale({line("M", 2, 50)}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, cd::SaleRefusal::Kind::writeFailed);
    // The invoice belongs to the same transaction as the products, so the refusal at the products
    // takes the invoice back too.
    EXPECT_TRUE(invoices().empty());
    EXPECT_EQ(storedText(keys::instProducts) + storedText(keys::instExpiry), stock);
    kavlo_test::acceptWrites(inst());
    // The same sale goes through once writes are accepted, and takes its 2 Milk a single time: 10
    // - 2 = 8.
    ASSERT_TRUE(record(sale({line("M", 2, 50)})));
    EXPECT_EQ(qtyOf("M"), 8);
    // The serial taken by the failed sale is never given again.
    EXPECT_EQ(invoices()[0]["serial"], "2024-0008");

    // A return whose list of returns cannot be written gives no stock back and lowers nothing.
    const QString id = QString::fromStdString(invoices()[0]["id"].get<std::string>());
    // The invoices are part of this snapshot because a return would also lower the stock record
    // kept on the invoice.
    const std::string before = storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instDocuments);
    kavlo_test::refuseWritesOf(inst(), "seller_returns");
    const auto refused = giveBack(id, {line("M", 1, 50)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, cd::ReturnRefusal::Kind::writeFailed);
    EXPECT_EQ(storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instDocuments), before);
    // No return is stored either, so the failure leaves no trace on any of the four keys checked
    // here.
    EXPECT_EQ(storedText(keys::instSellerReturns), "-");
}

// Reads only: the data is put in place by hand, with rows that each lookup must leave out.
TEST_F(InstSellerDataSourceTest, TheLookupsReadTheInstitutionsProductsInvoicesAndReturns) {
    shelf();
    // The shelf name takes two steps: the extra data of the product gives the shelf id, and the
    // list of shelves gives its name.
    put(keys::instProductMeta, R"({"B":{"shelfId":"sh1"}})");
    put(keys::instShelves, R"([{"id":"sh1","name":"Front"}])");
    // Products: by name; sellable Milk is its 7 dated, unexpired units.
    const auto all = awaited(desk.searchProducts(QStringLiteral("  ")));
    // A search text of spaces alone counts as empty and gives every product.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Bread");
    EXPECT_EQ(all[0].shelf.value_or("-"), "Front");
    EXPECT_EQ(all[1].available, 7);
    // The institution has a single selling price, and it shows here as well.
    EXPECT_EQ(all[1].price3, 50);
    EXPECT_FALSE(all[1].raw.is_object());
    // The text is trimmed and matched without regard to case. It finds Milk by its code ML1, since
    // the name does not contain these letters.
    EXPECT_EQ(awaited(desk.searchProducts(QStringLiteral(" ml"))).size(), 1u);

    // Sara's sales at 08:00 and later count; one of 07:59 does not.
    put(keys::instDocuments, R"([)"
        R"({"id":"d1","docType":"invoice","status":"sent","clientName":"Ali","clientPhone":"1","issueDate":"2024-03-05T07:59:00","sellerId":"s1","payMethod":"cash","lines":[{"kind":"service","description":"x","qty":1,"unitPrice":10.0}],"payments":[{"id":"p","amount":10.0,"paidDate":"2024-03-05"}]},)"
        R"({"id":"d2","docType":"invoice","status":"sent","clientName":"Ali B","clientPhone":"1","issueDate":"2024-03-05T09:00:00","sellerId":"s1","payMethod":"card","lines":[{"kind":"service","description":"x","qty":1,"unitPrice":100.0}],"payments":[{"id":"p","amount":80.0,"paidDate":"2024-03-05"}]},)"
        R"({"id":"d3","docType":"invoice","status":"sent","clientName":"","issueDate":"2024-03-05T10:00:00","sellerId":"s2","lines":[{"kind":"service","description":"x","qty":1,"unitPrice":5.0}]},)"
        R"({"id":"d4","docType":"invoice","status":"trashed","clientName":"Ali","clientPhone":"1","issueDate":"2024-03-05T11:00:00","sellerId":"s1","lines":[{"kind":"service","description":"x","qty":1,"unitPrice":500.0}]})"
        R"(])");
    // Two returns on the same invoice, 15 + 5, check that they are added up.
    put(keys::instSellerReturns, R"([{"id":"r1","invoiceId":"d2","date":"2024-03-05T09:30:00","sellerId":"s1","total":15.0,"items":[]},)"
                                 R"({"id":"r2","invoiceId":"d2","date":"2024-03-05T09:40:00","sellerId":"s1","total":5.0,"items":[]}])");
    // Only d2 counts: d1 is a minute too early, d3 belongs to another seller and d4 is trashed. It
    // gives 80 by card, 100 - 80 = 20 left unpaid, 20 in returns, one invoice, and no cash, since
    // the one cash sale was d1.
    const cd::SellerDayTotals day = awaited(desk.totalsForSeller(QStringLiteral("s1"), QDateTime(QDate(2024, 3, 5), QTime(8, 0))));
    EXPECT_EQ(day, (cd::SellerDayTotals{0, 80, 20, 20, 1}));
    // One customer for the phone "1", its balance over both invoices; the oldest invoice's name.
    const auto people = awaited(desk.customers());
    // d1 and d2 share a phone and become one customer despite their different names. d3 has
    // neither name nor phone and makes no customer.
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].name, "Ali");
    // d1 is fully paid and d2 lacks 20. The trashed invoice adds nothing, and the returns of 20 do
    // not lower the balance.
    EXPECT_EQ(people[0].balance, 20);
    EXPECT_EQ(awaited(desk.oldCreditFor(QStringLiteral("Ali"), QStringLiteral("1"))), 20);
    const auto recent = awaited(desk.recentSellerInvoices(QStringLiteral("s1")));
    // The trashed invoice and the other seller's are left out. The invoice of 07:59 stays, because
    // this list has no starting time.
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id, "d2");
    EXPECT_EQ(recent[0].invoiceName, "Ali B");  // no serial: named by its client
}

// The list of recent invoices is capped, and the cap must drop the oldest ones.
TEST_F(InstSellerDataSourceTest, ThirtyNewestInvoicesOfTheCashierAreOffered) {
    std::string rows = "[";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        // The number of the row is also the second of its issue date, padded to two digits so that
        // the time stays valid. The rows are stored oldest first, the reverse of the order
        // expected back.
        rows += std::string(i ? "," : "") + R"({"id":"d)" + n + R"(","docType":"invoice","status":"sent","serial":"S)" + n +
                R"(","issueDate":"2024-03-05T10:00:)" + (i < 10 ? "0" + n : n) + R"(","sellerId":"s1","lines":[]})";
    }
    rows += "]";
    put(keys::instDocuments, rows);
    const auto recent = awaited(desk.recentSellerInvoices(QStringLiteral("s1")));
    ASSERT_EQ(recent.size(), 30u);
    // Of S0 to S39, the thirty newest run from S39 down to S10, and the ten before them are left
    // out.
    EXPECT_EQ(recent.front().invoiceName, "S39");
    EXPECT_EQ(recent.back().invoiceName, "S10");
}

// ---- The seller home of an institution's staff member ----------------------------------------------

class InstSellerHomeTest : public InstSellerDataSourceTest {
protected:
    // The window goes first, because the screens in it were built on the fixture's context, which
    // the base class then takes down.
    void TearDown() override {
        window.reset();
        InstSellerDataSourceTest::TearDown();
    }
    std::unique_ptr<QWidget> window;
};

// Goes through the screens as a cashier would: open the home, search, add to the cart, save, and
// see the sale listed. The stored invoice and stock are checked along the way.
TEST_F(InstSellerHomeTest, AStaffMemberOfTheInstitutionSellsFromTheSellerHome) {
    shelf();
    context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
    context.appState->setLanguage(QStringLiteral("en"));
    context.appState->setCurrency(QStringLiteral("MRU"));
    context.appState->setSellerSession(QStringLiteral("Sara"), QStringLiteral("s1"));
    // The staff section has to be set before the home is built, since the home settles on its data
    // source while it is being constructed.
    context.appState->setStaffSection(QStringLiteral("institution"));
    window = kavlo_test::shownKitWindow(QStringLiteral("en"), {1100, 720});
    auto* nav = new Navigator(window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(nav);
    kavlo::modules::ModuleServices services = kavlo_test::moduleServices(context);
    // The services get the fixture's clock, so the screens and the stored dates agree on the
    // current day.
    services.clock = &clock;
    // As the program builds it: the desk is handed the institution's maker.
    cd::SellerHomeInputs inputs;
    // The function itself is handed over, not a ready source: the home calls it when the section
    // asks for it.
    inputs.institutionSource = makeInstitutionSellerDataSource;
    auto* home = new cd::SellerHomeScreen(services, std::move(inputs));
    nav->push(home);
    ASSERT_NE(dynamic_cast<InstitutionSellerDataSource*>(home->source()), nullptr);
    EXPECT_EQ(home->source()->dbName(), "institution");
    auto* brand = home->findChild<QLabel*>(QStringLiteral("sellerHomeBrand"));
    // The brand is filled in after the home is shown, so the test waits for the name stored in the
    // institution's own data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return brand->text() == QStringLiteral("Clinic"); }, 5000));

    home->openNewSale();
    cd::NewSaleDialog* dialog = nullptr;
    // The wait also stores the dialog it finds, so the pointer is valid once the condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<cd::NewSaleDialog*>()) != nullptr; }, 5000));
    dialog->searchField()->lineEdit()->setText(QStringLiteral("bre"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->results()->count() == 1; }, 5000));
    EXPECT_TRUE(dialog->results()->item(0)->text().startsWith(QStringLiteral("Bread")));
    const auto found = awaited(home->source()->searchProducts(QStringLiteral("bread")));
    ASSERT_EQ(found.size(), 1u);
    // Opens the sheet for a product directly, with the result of a search made through the home's
    // own source.
    dialog->showAddSheet(found[0]);
    QWidget* adding = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (adding = window->findChild<QWidget*>(QStringLiteral("addSheet"))) != nullptr; }, 5000));
    adding->findChild<KavloField*>(QStringLiteral("addSheetQty"))->setText(QStringLiteral("3"));
    // Adding fills the cart of the dialog and writes nothing. The sale is stored by the save
    // below.
    QTest::mouseClick(adding->findChild<KavloButton*>(QStringLiteral("addSheetAdd")), Qt::LeftButton);
    ASSERT_EQ(dialog->cart().size(), 1u);
    // An empty text means the sale was stored. Otherwise it is the message for the cashier, which
    // is printed if the check fails.
    const auto refused = awaited(dialog->save());
    EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    ASSERT_EQ(invoices().size(), 1u);
    EXPECT_EQ(invoices()[0]["sellerId"], "s1");
    EXPECT_EQ(qtyOf("B"), 17);
    // The home lists the invoice under its serial and counts the day.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->invoiceList()->count() == 1 &&
                                             home->invoiceList()->item(0)->text().contains(QStringLiteral("2024-0007")); }, 5000));
    // 3 Bread at 5 each, in the currency set above. The total is refreshed after the sale, hence
    // the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->totalsLabel()->text().contains(QStringLiteral("15 MRU")); }, 5000));
    // Pictures are saved only when the variable names a folder, so an ordinary run skips this.
    if (const QString folder = qEnvironmentVariable("KAVLO_CASHDESK_SHOTS"); !folder.isEmpty()) {
        QTest::qWait(400);
        window->grab().save(folder + QStringLiteral("/inst-seller-home-en.png"));
    }
}

// ---- The owner's overview of each section ----------------------------------------------------------

class InstDeskSectionsTest : public InstSellerHomeTest {
protected:
    // The base is set up first, because the app state is built from its preferences, configuration
    // and clock. No seller is signed in here: this is the view of the owner.
    void SetUp() override {
        InstSellerHomeTest::SetUp();
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        context.appState->setLanguage(QStringLiteral("en"));
        context.appState->setCurrency(QStringLiteral("MRU"));
    }
    kavlo::modules::ModuleServices services() {
        kavlo::modules::ModuleServices out = kavlo_test::moduleServices(context);
        out.clock = &clock;
        return out;
    }
    // Each call puts up a new window and destroys the one before, so the pages of two sections
    // never share a window.
    QWidget* shown(QWidget* page) {
        window = kavlo_test::shownKitWindow(QStringLiteral("en"), {1100, 720});
        auto* nav = new Navigator(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
        nav->push(page);
        return page;
    }
};

// Each section's entry shows the cash boxes its own desk keeps: the institution's sessions and
// invoices, or the shop's sessions and sales, never the other's.
TEST_F(InstDeskSectionsTest, TheOwnersOverviewOfEachSectionShowsItsOwnCashBoxes) {
    SellerService staff(*context.books);
    // The id is given when the account is made, so the stored rows below are put together around
    // it. Both sections refer to the same seller, which makes any mixing of their data visible.
    const SellerAccount ali = staff.add(false, QStringLiteral("Ali"), QStringLiteral("ali-pass"), QStringLiteral("seller")).value();
    const std::string id = ali.id.toStdString();
    // The shop: a sale of 999 today, no session. The institution: an open session since 08:00 and an
    // invoice of 40 paid in cash at 10:00.
    put(keys::sales, R"([{"id":"S1","sellerId":")" + id + R"(","date":"2024-03-05T09:00:00.000","total":999,"paidAmount":999,"payMethod":"cash"}])");
    // The opening float of 10 must stay out of the sales, which are expected to be exactly 40.
    put(keys::instSellerCashSessions, R"([{"id":"1","sellerId":")" + id + R"(","sellerName":"Ali","openedAt":"2024-03-05T08:00:00.000","openingFloat":10}])");
    put(keys::instDocuments, R"([{"id":"D1","docType":"invoice","status":"sent","issueDate":"2024-03-05T10:00:00.000","sellerId":")" + id +
                                 R"(","payMethod":"cash","lines":[{"kind":"service","description":"x","qty":2,"unitPrice":20}],)"
                                 R"("payments":[{"id":"p1","label":"x","amount":40,"paidDate":"2024-03-05T10:00:00.000"}]}])");
    struct Case {
        const char* section;
        const char* dbName;
        bool open;
        double sales;
    };
    // The same checks run on both sections. A page that read both desks would show 40 + 999 =
    // 1039, and one that read the wrong desk would have the two figures swapped.
    for (const Case& c : {Case{"institution", "institution", true, 40}, Case{"merchant", "kavlo", false, 999}}) {
        // The page is reached through the registry, as the program does, so the wiring of each
        // section's entry is tested along with the page.
        const kavlo::modules::ModuleEntry* entry = context.modules.find(QString::fromLatin1(c.section), QStringLiteral("seller_cashboxes"));
        ASSERT_NE(entry, nullptr) << c.section;
        // This local name hides the fixture's document books for the rest of the loop.
        const kavlo::modules::ModuleServices in = services();
        kavlo::modules::ModuleRequest request;
        request.id = entry->id;
        auto* page = dynamic_cast<cd::SellerCashboxesOverview*>(
            entry->build(kavlo::modules::ModuleRootContext{in, entry->section, request, nullptr, nullptr}));
        ASSERT_NE(page, nullptr) << c.section;
        shown(page);
        ASSERT_NE(page->source(), nullptr) << c.section;
        // The database name proves which desk is behind the page before any figure is compared.
        EXPECT_EQ(page->source()->dbName(), c.dbName);
        // The rows are loaded after the page is shown. There is one seller, so exactly one row is
        // expected, with or without a session.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 1; }, 5000)) << c.section;
        // The session is stored for the institution alone, so the shop must show the same seller
        // with a closed box.
        EXPECT_EQ(page->rows()[0].open, c.open) << c.section;
        EXPECT_DOUBLE_EQ(page->rows()[0].sales(), c.sales) << c.section;
        if (const QString folder = qEnvironmentVariable("KAVLO_CASHDESK_SHOTS"); !folder.isEmpty()) {
            QTest::qWait(400);
            window->grab().save(folder + QStringLiteral("/overview-%1-en.png").arg(QString::fromLatin1(c.section)));
        }
    }
}

}  // namespace
