#pragma once
// A shop book on a real main database in the test's folder, the shared lists as the module root
// holds them, the run's lots and move queue, a sale editor over them and a commit whose waits are
// the real ones (serial counter, products read again, suppliers, the one atomic write), each
// written down in `steps` as it is taken.

#include "../services/store_fixture.h"
#include "await.h"
#include "books/storage_keys.h"
#include "refused_writes.h"
#include "services/doc_numbering.h"
#include "services/session_actor.h"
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
    SaleBookTest() : stock(kavlo::stock::servicesOf(context)) {}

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
    void refill(RecordList& list, kavlo::books::StorageKey key) {
        RecordList loaded = db().loadList(key.name());
        list.rows = std::move(loaded.rows);
        LocalDb::markSynced(list);
    }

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
        services.shopInfo = Json::parse(R"({"name":"Dar","phone":"","address":"","logo":"","whatsapp":""})");
        services.sellerReturns = &returns;
        commit = std::make_unique<kavlo::shop::SaleCommit>(*editor, services, liveSteps());
    }

    kavlo::shop::SaleCommitSteps liveSteps() {
        kavlo::shop::SaleCommitSteps s;
        s.nextInvoiceSerial = [this]() -> QCoro::Task<qint64> {
            steps.push_back("serial");
            const qint64 next = qint64(db().loadDouble(QStringLiteral("kavlo_invoice_seq"))) + 1;
            db().saveDouble(QStringLiteral("kavlo_invoice_seq"), double(next));
            co_return next;
        };
        s.syncInventoryInPlace = [this](RecordList& list) -> QCoro::Task<> {
            steps.push_back("products");
            RecordList loaded = db().loadList(bk::inventory.name());
            if (!(loaded.empty() && !list.empty())) {
                list.rows = std::move(loaded.rows);
                LocalDb::markSynced(list);
                if (!stock.lots.dirty()) stock.lots.load(true);
            }
            co_return;
        };
        s.loadSuppliers = [this]() -> QCoro::Task<RecordList> {
            steps.push_back("suppliers");
            co_return db().loadList(bk::suppliers.name());
        };
        s.write = [this]() -> QCoro::Task<> {
            steps.push_back("write");
            if (beforeWrite) beforeWrite();
            auto writing = kavlo::shop::writeSaleBooks(context.store, *context.docNumbering, stock.lots, stock.ledger,
                                                       {sales, inventory, customers});
            co_await writing;
        };
        s.reload = [this]() -> QCoro::Task<> {
            steps.push_back("reload");
            loadBook();
            co_return;
        };
        s.editorShown = [] { return true; };
        s.dialogShown = [] { return true; };
        s.markUnsaved = [this](bool value) { unsaved = value; };
        s.inventoryUnsaved = [this] { return unsaved; };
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
    RecordList inventory, sales, customers, suppliers;
    std::vector<Json> returns;
    std::unique_ptr<kavlo::shop::SaleEditorState> editor;
    std::unique_ptr<kavlo::shop::SaleCommit> commit;
    std::vector<std::string> steps;
    std::function<void()> beforeWrite;
    bool unsaved = false;
};

}  // namespace kavlo_test
