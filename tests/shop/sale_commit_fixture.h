#pragma once
// A shop book on a real main database in the test's folder, the lists as the books hold them (the
// context's repositories), the run's lots and move queue, a sale editor over them and a commit whose
// waits are the real ones (serial counter, products read again, suppliers, the one change), each
// written down in `steps` as it is taken.

#include "../services/store_fixture.h"
#include "await.h"
#include "books/storage_keys.h"
#include "refused_writes.h"
#include "books/doc_numbering.h"
#include "account/session_actor.h"
#include "books/books.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/core/sale_state.h"
#include "stock/core/stock_services.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavlo_test {

namespace bk = kavlo::books::keys;

class SaleBookTest : public StoreTest {
public:
    SaleBookTest()
        : stock(kavlo_test::stockOf(context)), inventory(listOf(bk::inventory)), sales(listOf(bk::sales)),
          customers(listOf(bk::customers)), suppliers(listOf(bk::suppliers)) {}

    RecordList& listOf(kavlo::books::StorageKey key) { return context.books->list(key).working(); }

    // Stores texts as another device would have, before the module reads them.
    void put(kavlo::books::StorageKey key, const std::string& text) { db().setString(key.name(), text); }
    std::string stored(kavlo::books::StorageKey key) { return db().getString(key.name()).value_or(""); }
    std::vector<Json> storedRows(kavlo::books::StorageKey key) {
        const std::string text = stored(key);
        return text.empty() ? std::vector<Json>{} : rowsOf(text);
    }

    // The module's first load: the shared lists and the lots.
    void loadBook() {
        refill(inventory, bk::inventory);
        refill(sales, bk::sales);
        refill(customers, bk::customers);
        refill(suppliers, bk::suppliers);
        stock.lots.load(true);
    }
    void refill(RecordList&, kavlo::books::StorageKey key) { context.books->list(key).reload(); }

    // A new editor (or one editing the sale at `index`), and its commit.
    void openEditor(std::optional<std::size_t> index = std::nullopt, Json* party = nullptr, bool withSuppliers = true) {
        commit.reset();
        editor = std::make_unique<kavlo::shop::SaleEditorState>(
            kavlo::shop::SaleEditorOpening{inventory, sales, customers, withSuppliers ? &suppliers : nullptr, party, index},
            &clock);
        kavlo::shop::SaleCommitServices services{.lots = stock.lots, .ledger = stock.ledger, .actor = *context.actor};
        services.clock = &clock;
        services.language = QStringLiteral("en");
        services.auditName = QStringLiteral("owner@shop.test");
        services.shopInfo = [] { return Json::parse(R"({"name":"Dar","phone":"","address":"","logo":"","whatsapp":""})"); };
        services.sellerReturns = &returns;
        commit = std::make_unique<kavlo::shop::SaleCommit>(*editor, services, liveSteps());
    }

    // The real storage steps over the books, each written down as it is taken.
    kavlo::shop::SaleCommitSteps liveSteps() {
        kavlo::shop::SaleCommitSteps base = kavlo::shop::storageSteps(*context.books, stock.lots, stock.ledger, &clock);
        kavlo::shop::SaleCommitSteps s = base;
        s.nextInvoiceSerial = [this, next = base.nextInvoiceSerial]() -> QCoro::Task<qint64> {
            steps.push_back("serial");
            auto serial = next();
            co_return co_await serial;
        };
        s.syncInventoryInPlace = [this, sync = base.syncInventoryInPlace](RecordList& list) -> QCoro::Task<> {
            steps.push_back("products");
            auto reading = sync(list);
            co_await reading;
            if (afterProducts) afterProducts();
        };
        s.loadSuppliers = [this, load = base.loadSuppliers]() -> QCoro::Task<RecordList> {
            steps.push_back("suppliers");
            auto loading = load();
            co_return co_await loading;
        };
        s.write = [this, write = base.write](std::optional<qint64> serial) -> QCoro::Task<> {
            steps.push_back("write");
            if (beforeWrite) beforeWrite();
            auto writing = write(serial);
            co_await writing;
        };
        s.reload = [this]() -> QCoro::Task<> {
            steps.push_back("reload");
            loadBook();
            co_return;
        };
        s.rememberLines = [this, remember = base.rememberLines](const std::vector<Json>& items) {
            steps.push_back("remember");
            remember(items);
        };
        s.editorShown = [this] { return editorShown; };
        s.dialogShown = [] { return true; };
        return s;
    }

    kavlo::shop::SaleCommitResult save(const kavlo::shop::SaleAnswers& answers) {
        auto result = kavlo_test::await(commit->run(answers));
        return result.value_or(kavlo::shop::SaleCommitResult{});
    }

    static kavlo::shop::SaleAnswers paid(const QString& name = QStringLiteral("Morning")) {
        kavlo::shop::SaleAnswers a;
        a.invoiceName = name;
        return a;
    }
    static kavlo::shop::SaleAnswers onCredit(const QString& customer, const QString& phone = {}) {
        kavlo::shop::SaleAnswers a;
        a.invoiceName = QStringLiteral("Credit");
        a.status = QStringLiteral("debt");
        a.customerName = customer;
        a.phone = phone;
        a.dueDate = QStringLiteral("2024-03-31");
        return a;
    }

    // A stock line as the add sheet makes it.
    static Json line(const std::string& name, qint64 qty, double price, qint64 maxQty = 999) {
        Json l = Json::object();
        l["name"] = name;
        l["maxQty"] = maxQty;
        l["qty"] = qty;
        l["price"] = price;
        l["total"] = double(qty) * price;
        return l;
    }

    kavlo::stock::StockServices& stock;
    RecordList& inventory;
    RecordList& sales;
    RecordList& customers;
    RecordList& suppliers;
    std::vector<Json> returns;
    std::unique_ptr<kavlo::shop::SaleEditorState> editor;
    std::unique_ptr<kavlo::shop::SaleCommit> commit;
    std::vector<std::string> steps;
    std::function<void()> beforeWrite;
    std::function<void()> afterProducts;
    bool editorShown = true;
};

}  // namespace kavlo_test
