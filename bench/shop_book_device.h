#pragma once
// The shop module's benchmarks start from one device whose main book holds the generated shop
// (shop_generator.h: 100,000 sales, 20,000 products, 50,000 lots, 5,000 customers ...), and await
// the module's tasks from the benchmark's thread.

#include "sync/device_services.h"
#include "books/doc_numbering.h"
#include "storage/local_db.h"
#include "storage/record_list.h"
#include "account/session_actor.h"
#include "books/books.h"
#include "books/books_change.h"
#include "shop_generator.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace bench {

// Runs the task to its end in an event loop of its own.
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::optional<T> value;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        value.emplace(co_await std::move(task));
        loop.quit();
    };
    run();
    if (!value) loop.exec();
    return std::move(*value);
}

// Stores every list of the generated book and the shop information in `db`.
inline void storeShopBook(LocalDb& db, const ShopBook& book) {
    const auto write = [&db](const char* key, const std::vector<Json>& rows) {
        RecordList list(rows);
        db.saveList(QString::fromLatin1(key), list);
    };
    write("kavlo_inventory", book.stock.products);
    write("kavlo_stock_batches", book.stock.lots);
    write("kavlo_sales", book.trade.sales);
    write("kavlo_customers", book.trade.customers);
    write("kavlo_suppliers", book.trade.suppliers);
    write("kavlo_purchases", book.trade.purchases);
    write("kavlo_expenses", book.trade.expenses);
    write("kavlo_cash_transactions", book.trade.movements);
    db.setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"Bench shop","logo":""})");
}

// A device with the generated book in its main database, in a folder of its own, and the services
// the shop's data manager works with.
struct ShopBookDevice {
    QTemporaryDir dir;
    DeviceServices device;
    DocNumbering numbering{device.store};
    SessionActor actor;
    kavlo::books::Books books{device.store, &numbering};
    kavlo::stock::StockBatchStore lots{books};
    kavlo::stock::StockLedger ledger{books, actor};

    ShopBookDevice() {
        LocalDb::Environment env;
        env.supportDir = dir.path();
        env.documentsDir = dir.path();
        device.store.setUp(env);
        storeShopBook(device.store.mainDb(), shopBook());
        // A book in use holds its series' counters past every number it gave. The generated rows
        // carry their numbers; this change stores the counters past them (and numbers any row
        // still without one), as the program's first save of each list would.
        namespace keys = kavlo::books::keys;
        kavlo::books::BooksChange change(books);
        change.list(keys::inventory);
        change.list(keys::customers);
        change.list(keys::sales);
        change.commit();
    }
};

// The names of `count` products that do not track expiry, each with stock for every iteration of a
// benchmark that sells them: those of the book with 1,000 units or more left, else the first ones
// given 100,000 units more than they sold (one change).
inline std::vector<QString> productsWithRoom(ShopBookDevice& book, std::size_t count) {
    namespace keys = kavlo::books::keys;
    std::vector<QString> names;
    const RecordList stock = book.device.store.mainDb().loadList(keys::inventory.name());
    for (const Json& product : stock.rows) {
        if (product.value("trackExpiry", false)) continue;
        if (product.value("quantity", 0) - product.value("sold", 0) < 1000) continue;
        names.push_back(QString::fromStdString(product.value("name", "")));
        if (names.size() == count) return names;
    }
    names.clear();
    kavlo::books::BooksChange change(book.books);
    RecordList& products = change.list(keys::inventory);
    for (std::size_t i = 0; names.size() < count && i < products.size(); ++i) {
        if (std::as_const(products)[i].value("trackExpiry", false)) continue;
        Json& product = products[i];
        product["quantity"] = product.value("sold", 0) + 100000;
        names.push_back(QString::fromStdString(product.value("name", "")));
    }
    change.commit();
    return names;
}

}  // namespace bench
