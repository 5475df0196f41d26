// Commits saves one after another into a store file and prints "ready" once the list is loaded,
// then "ack <n>" after each save returned, for the test that kills it at random moments. Each save n changes row n % rows and
// appends the row "s<n>"; a run numbers its saves on from those an earlier run got in.
//   kavlo_store_crash_helper <file> <rows> <saves>
// With "books", saves through the device's books instead: each save n writes the new key "k<n>"
// and adds the row "s<n>" to the list "kavlo_sales" of the main database in <folder>.
//   kavlo_store_crash_helper books <folder> <saves>
// With "sales", commits sales as the shop's sale editor does (serial, numbers, sales, products,
// lots, moves in one change), one unit of product n % 3 each, and prints "ack <serial>".
//   kavlo_store_crash_helper sales <folder> <saves>
#include "account/session_actor.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/core/sale_state.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "storage/local_store.h"
#include "storage/record_list.h"
#include "store/list_store.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <exception>
#include <string>

namespace {

int saveThroughTheBooks(const QString& folder, int saves) {
    LocalStore::Environment env;
    env.supportDir = folder;
    env.documentsDir = folder;
    LocalStore books(env);
    LocalDb& db = books.mainDb();
    RecordList sales = db.loadList(QStringLiteral("kavlo_sales"));
    std::printf("ready\n");
    std::fflush(stdout);
    const int next = static_cast<int>(sales.size());
    for (int n = next; n < next + saves; ++n) {
        db.setString(QStringLiteral("k%1").arg(n), "[" + std::to_string(n) + "]");
        sales.rows.push_back(Json{{"id", "s" + std::to_string(n)}, {"n", n}});
        db.saveList(QStringLiteral("kavlo_sales"), sales);
        std::printf("ack %d\n", n);
        std::fflush(stdout);
    }
    std::printf("done\n");
    return 0;
}

namespace keys = kavlo::books::keys;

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

int sellThroughTheBooks(const QString& folder, int saves) {
    LocalStore::Environment env;
    env.supportDir = folder;
    env.documentsDir = folder;
    LocalStore store(env);
    DocNumbering numbering(store);
    SessionActor actor;
    kavlo::books::Books books(store, &numbering);
    kavlo::stock::StockBatchStore lots(books);
    kavlo::stock::StockLedger ledger(books, actor);
    if (books.list(keys::inventory).list().empty()) {
        // Three products with one lot each, enough for every run.
        kavlo::books::BooksChange change(books);
        RecordList& products = change.list(keys::inventory);
        RecordList& stock = change.list(keys::stockBatches);
        for (int p = 0; p < 3; ++p) {
            const std::string name = "Item " + std::to_string(p);
            products.rows.push_back(Json{{"id", "p" + std::to_string(p)}, {"name", name}, {"quantity", 100000}, {"sold", 0},
                                         {"buyPrice", 1.0}, {"sellPrice", 2.0}});
            stock.rows.push_back(Json{{"id", "l" + std::to_string(p)}, {"lot", "LOT-001"}, {"item", name}, {"qty", 100000},
                                      {"consumed", 0}, {"cost", 1.0}, {"date", "2024-01-01T00:00:00.000"}, {"source", "opening"}});
        }
        change.commit();
    }
    lots.load();
    std::printf("ready\n");
    std::fflush(stdout);
    for (int n = 0; n < saves; ++n) {
        kavlo::shop::SaleEditorState editor({books.list(keys::inventory).working(), books.list(keys::sales).working(),
                                             books.list(keys::customers).working(), nullptr, nullptr, {}});
        editor.lines.push_back(Json{{"name", "Item " + std::to_string(n % 3)}, {"maxQty", 999}, {"qty", 1}, {"price", 2.0},
                                    {"total", 2.0}});
        kavlo::shop::SaleCommitServices services{.lots = lots, .ledger = ledger, .actor = actor};
        services.language = QStringLiteral("en");
        kavlo::shop::SaleCommitSteps steps = kavlo::shop::storageSteps(books, lots, ledger);
        steps.loadSuppliers = []() -> QCoro::Task<RecordList> { co_return RecordList(); };
        steps.editorShown = [] { return true; };
        steps.dialogShown = [] { return true; };
        kavlo::shop::SaleCommit commit(editor, services, steps);
        kavlo::shop::SaleAnswers answers;
        answers.invoiceName = QStringLiteral("Till");
        const kavlo::shop::SaleCommitResult result = awaitTask(commit.run(answers));
        if (result.outcome != kavlo::shop::SaleCommitOutcome::saved) {
            std::fprintf(stderr, "a sale was not saved\n");
            return 1;
        }
        std::printf("ack %lld\n", static_cast<long long>(result.record.value("invoiceSerial", qint64(0))));
        std::fflush(stdout);
    }
    std::printf("done\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    if (std::string(argv[1]) == "sales") {
        try {
            return sellThroughTheBooks(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    if (std::string(argv[1]) == "books") {
        try {
            return saveThroughTheBooks(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const int rows = std::stoi(argv[2]);
    const int saves = std::stoi(argv[3]);
    try {
        store::ListStore s(QString::fromLocal8Bit(argv[1]));
        const QString key = QStringLiteral("kavlo_sales");
        store::StoredList list = s.load(key);
        if (list.empty()) {
            for (int i = 0; i < rows; ++i)
                list.append(Json{{"id", "r" + std::to_string(i)}, {"note", ""}, {"total", i * 1.5}, {"text", "سجل " + std::to_string(i)}});
            s.save(list);
        }
        std::printf("ready\n");
        std::fflush(stdout);
        int next = static_cast<int>(list.size()) - rows;
        for (int n = next; n < next + saves; ++n) {
            list.edit(static_cast<std::size_t>(n % rows))["note"] = "save " + std::to_string(n);
            list.append(Json{{"id", "s" + std::to_string(n)}, {"n", n}, {"amount", n * 0.01}});
            s.save(list);
            std::printf("ack %d\n", n);
            std::fflush(stdout);
        }
        std::printf("done\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
