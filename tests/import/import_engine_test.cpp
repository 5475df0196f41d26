#include "import/core/import_engine.h"

#include "../services/store_fixture.h"
#include "await.h"
#include "wait.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "import/core/table_reader.h"
#include "import_fixture.h"
#include "l10n/kavlo_localizations.h"
#include "refused_writes.h"
#include "stock/core/stock_services.h"
#include "store/list_store.h"
#include "store/store_error.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

using namespace kavlo::import;
namespace bk = kavlo::books::keys;

namespace {

class ImportEngineTest : public kavlo_test::StoreTest {
protected:
    void store(kavlo::books::StorageKey key, const std::string& text) { db().setString(key.name(), text); }
    std::vector<Json> rows(kavlo::books::StorageKey key) { return kavlo_test::rowsOf(db().getString(key.name()).value_or("[]")); }
    const Json* named(const std::vector<Json>& list, const char* name, const char* field = "name") {
        for (const Json& r : list)
            if (json::text(r, field) == QString::fromUtf8(name)) return &r;
        return nullptr;
    }

    // A sheet of the given kind with headers mapped by detection (or the given mapping).
    SheetPlan plan(ImportKind kind, std::vector<QStringList> table, const char* sheetName = "Sheet") {
        auto sheet = std::make_shared<const ImportSheet>(ImportSheet{QString::fromLatin1(sheetName), std::move(table)});
        SheetPlan p;
        p.sheet = sheet;
        p.setKind(kind);
        return p;
    }

    // The one sheet of a workbook as read from its bytes, with the kind's columns mapped by its headers.
    SheetPlan plan(ImportKind kind, const QByteArray& workbook) {
        auto sheets = TableReader::read(QStringLiteral("file.xlsx"), workbook);
        EXPECT_TRUE(sheets && sheets->size() == 1);
        SheetPlan p;
        p.sheet = std::make_shared<const ImportSheet>(sheets && !sheets->empty() ? std::move(sheets->front()) : ImportSheet{});
        p.setKind(kind);
        return p;
    }

    ImportServices services() {
        kavlo::stock::StockServices& stock = kavlo_test::stockOf(context);
        return ImportServices{*context.books, stock.lots, stock.ledger, &clock};
    }
    static ImportTexts english() { return textsIn(QStringLiteral("en")); }
    static ImportTexts textsIn(const QString& language) {
        return ImportTexts{KavloLocalizations::t(language, "imp_label"), language,
                           [language](const QString& key) { return KavloLocalizations::t(language, key); }};
    }
    ImportResult run(std::vector<SheetPlan> plans, ImportOptions options = {}, bool dryRun = false, ImportTexts texts = english()) {
        auto result = kavlo_test::await(ImportEngine::apply(services(), std::move(plans), texts, options, dryRun, QStringLiteral("file.xlsx")));
        EXPECT_TRUE(result && *result) << "the import failed: " << (result ? int(result->error()) : -1);
        return result && *result ? **result : ImportResult{};
    }
    UndoResult undo(const QString& batch) {
        auto result = kavlo_test::await(ImportEngine::undo(services(), batch));
        EXPECT_TRUE(result && *result);
        return result && *result ? **result : UndoResult{};
    }
    std::vector<Json> moves() { return rows(bk::stockMoves); }
    qint64 lotsOf(const char* name) { return kavlo_test::stockOf(context).lots.remainingFor(QString::fromUtf8(name)); }
};

// Cells of a bare workbook's row: inline texts, numbers (in a style of the workbook's when given),
// formulas without a saved value. Style 1 pads to 13 digits, style 2 to 10.
QByteArray text(const char* t) { return "<c t=\"inlineStr\"><is><t>" + QByteArray(t) + "</t></is></c>"; }
QByteArray number(const char* v, int style = 0) { return "<c s=\"" + QByteArray::number(style) + "\"><v>" + QByteArray(v) + "</v></c>"; }
QByteArray unsaved() { return "<c><f>SUM(Z1:Z9)</f></c>"; }
QByteArray row(std::initializer_list<QByteArray> cells) {
    QByteArray out = "<row>";
    for (const QByteArray& c : cells) out += c;
    return out + "</row>";
}
QByteArray workbook(std::initializer_list<QByteArray> rows) {
    QByteArray data;
    for (const QByteArray& r : rows) data += r;
    return import_test::bareWorkbook(data, {},
                                     "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0000000000000\"/>"
                                     "<numFmt numFmtId=\"165\" formatCode=\"0000000000\"/></numFmts>"
                                     "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>");
}

}  // namespace

// A number cell's value is stored as that number, a text by the text rules; a code in a
// zero-padding format keeps its zeros; a row with a formula the file holds no value for is not
// imported, and the run says which cells, in which columns, and how to make their values.
TEST_F(ImportEngineTest, WorkbookCellsAreStoredAsTheyShow) {
    const SheetPlan products = plan(ImportKind::products, workbook({
        row({text("Name"), text("Barcode"), text("Cost"), text("Price"), text("Quantity")}),
        row({text("Saffron"), number("12345678905", 1), number("12.345"), text("12.345"), number("2")}),
        row({text("Rice"), number("0", 1), text("1.250"), number("2.125"), number("4")}),
        row({text("Tea"), text("T-1"), unsaved(), number("5"), unsaved()}),
        row({text("Sugar"), text(""), number("3"), number("3.375"), number("1")}),
    }));
    const SheetPlan customers = plan(ImportKind::customers, workbook({
        row({text("Name"), text("Phone"), text("Balance")}),
        row({text("Amina"), number("612345678", 2), number("10.125")}),
        row({text("Omar"), number("698765432", 2), unsaved()}),
    }));
    const SheetPlan sales = plan(ImportKind::sales, workbook({
        row({text("Invoice"), text("Product"), text("Qty"), text("Amount")}),
        row({text("F1"), text("Tea"), number("1"), number("4.5")}),
        row({text("F1"), text("Mint"), number("2"), unsaved()}),
        row({text("F2"), text("Tea"), number("1"), number("1.125")}),
    }));
    const ImportResult result = run({products, customers, sales});
    EXPECT_EQ(result.of(ImportKind::products), (KindCount{4, 0, 1}));  // the sale's new "Tea" is the fourth
    EXPECT_EQ(result.of(ImportKind::customers), (KindCount{1, 0, 1}));
    EXPECT_EQ(result.of(ImportKind::sales), (KindCount{1, 0, 1}));

    const std::vector<Json> stock = rows(bk::inventory);
    const Json& saffron = *named(stock, "Saffron");
    EXPECT_EQ(saffron["buyPrice"], 12.345);
    EXPECT_EQ(saffron["sellPrice"], 12345.0);  // typed as a text: read as a text
    EXPECT_EQ(saffron["barcode"], "0012345678905");
    const Json& rice = *named(stock, "Rice");
    EXPECT_EQ(rice["buyPrice"], 1250.0);
    EXPECT_EQ(rice["sellPrice"], 2.125);
    EXPECT_EQ(rice["barcode"], "0000000000000");
    EXPECT_EQ(named(stock, "Sugar")->at("sellPrice"), 3.375);
    // "Tea" comes from the sale F2 alone, with neither the file's barcode nor its cost.
    const Json& tea = *named(stock, "Tea");
    EXPECT_FALSE(tea.contains("barcode"));
    EXPECT_EQ(tea["buyPrice"], 0.0);
    EXPECT_EQ(named(stock, "Mint"), nullptr);

    const std::vector<Json> parties = rows(bk::customers);
    ASSERT_EQ(parties.size(), 1u);
    EXPECT_EQ(parties[0]["phone"], "0612345678");
    EXPECT_EQ(parties[0]["balance"], 10.125);
    const std::vector<Json> saved = rows(bk::sales);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["importRef"], "F2");
    EXPECT_EQ(saved[0]["total"], 1.125);

    ASSERT_GE(result.warnings.size(), 3);
    const auto said = [](const char* sheet, int cells, const char* columns, int refused) {
        return KavloLocalizations::fill(KavloLocalizations::t(QStringLiteral("en"), "imp_w_unsaved_formulas"),
                                        {{"name", QString::fromLatin1(sheet)}, {"n", QString::number(cells)},
                                         {"fields", QString::fromLatin1(columns)}, {"count", QString::number(refused)}});
    };
    EXPECT_EQ(result.warnings.mid(0, 3), (QStringList{said("Data", 2, "Cost and Quantity", 1), said("Data", 1, "Balance", 1), said("Data", 1, "Amount", 1)}));
}

// The dry run says the formulas without a value in the user's language, and stores nothing.
TEST_F(ImportEngineTest, TheDryRunSaysTheFormulasWithoutAValueInEachLanguage) {
    const SheetPlan products = plan(ImportKind::products, workbook({
        row({text("Nom"), text("Prix"), text("Qté")}),
        row({text("Thé"), unsaved(), unsaved()}),
        row({text("Menthe"), unsaved(), number("2")}),
        row({text("Sucre"), number("2.125"), number("1")}),
    }));
    const struct {
        const char* language;
        const char* columns;
        const char* hint;  // words of the message that must be there
    } cases[] = {
        {"fr", "Prix et Qté", "Ouvrez le fichier dans votre tableur et enregistrez-le"},
        {"en", "Prix and Qté", "Open the file in your spreadsheet program and save it"},
        {"ar", "Prix \u0648Qté", "\u0627\u0641\u062A\u062D \u0627\u0644\u0645\u0644\u0641"},
    };
    for (const auto& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        const ImportResult dry = run({products}, {}, true, textsIn(language));
        EXPECT_EQ(dry.of(ImportKind::products), (KindCount{1, 0, 2})) << c.language;
        ASSERT_FALSE(dry.warnings.isEmpty()) << c.language;
        const QString expected = KavloLocalizations::fill(KavloLocalizations::t(language, "imp_w_unsaved_formulas"),
                                                          {{"name", QStringLiteral("Data")}, {"n", QStringLiteral("3")},
                                                           {"fields", QString::fromUtf8(c.columns)}, {"count", QStringLiteral("2")}});
        EXPECT_EQ(dry.warnings[0], expected) << c.language << ": " << dry.warnings[0].toStdString();
        EXPECT_TRUE(dry.warnings[0].contains(QString::fromUtf8(c.hint))) << c.language;
    }
    EXPECT_TRUE(rows(bk::inventory).empty());
}

TEST_F(ImportEngineTest, ProductsRowsNewAndUpdated) {
    store(bk::inventory, R"([{"name":"Old Tea","buyPrice":5,"sellPrice":7,"quantity":10,"sold":4,"docNo":"P-000001"},)"
                         R"({"name":"Rice","buyPrice":2,"sellPrice":3,"quantity":5,"sold":0,"docNo":"P-000002"}])");
    const SheetPlan products = plan(ImportKind::products, {{"Name", "Cost", "Price", "Quantity"},
                                                           {"No Price", "", "", "1"},
                                                           {"Only Cost", "4", "", ""},
                                                           {"Minus", "1", "2", "-3"},
                                                           {"Half", "2", "3", "2.5"},
                                                           {"Half", "9", "9", "9"},
                                                           {"old tea", "", "8", "6"},
                                                           {"Rice", "", "", "9"},
                                                           {"RICE", "2.5", "", ""}});
    kavlo_test::settle();  // the notice of the lists stored above
    QSignalSpy told(context.books.get(), &kavlo::books::Books::changed);
    const ImportResult dry = run({products}, {ExistingMode::update, ExistingMode::skip}, true);
    EXPECT_EQ(rows(bk::inventory).size(), 2u);  // a dry run stores nothing
    EXPECT_EQ(told.count(), 0);
    const ImportResult result = run({products}, {ExistingMode::update, ExistingMode::skip});
    // One notice with every list written, so open screens reload them.
    ASSERT_EQ(told.count(), 1);
    const QStringList keys = told[0][0].toStringList();
    for (const kavlo::books::StorageKey key : {bk::inventory, bk::stockBatches, bk::stockMoves, bk::importBatches, bk::sales})
        EXPECT_TRUE(keys.contains(key.name())) << key.key;
    EXPECT_EQ(dry.of(ImportKind::products), result.of(ImportKind::products));
    EXPECT_EQ(dry.warnings, result.warnings);
    EXPECT_EQ(result.of(ImportKind::products), (KindCount{4, 3, 1}));
    const auto en = [](const char* key) { return KavloLocalizations::t(QStringLiteral("en"), key); };
    EXPECT_EQ(result.warnings, (QStringList{"No Price: " + en("imp_w_no_price"), "Minus: " + en("imp_w_negative_qty"),
                                            "Rice: " + en("imp_w_no_price")}));

    const std::vector<Json> inventory = rows(bk::inventory);
    ASSERT_EQ(inventory.size(), 6u);
    EXPECT_EQ(named(inventory, "Only Cost")->at("sellPrice"), 4.0);
    EXPECT_EQ(named(inventory, "Minus")->at("quantity"), 0);
    EXPECT_EQ(named(inventory, "Half")->at("quantity"), 3);
    EXPECT_EQ(named(inventory, "Half")->at("docNo"), "P-000006");
    EXPECT_EQ(lotsOf("Half"), 3);
    EXPECT_EQ(lotsOf("Minus"), 0);
    // On hand already 6: stock unchanged, price updated.
    EXPECT_EQ(named(inventory, "Old Tea")->at("quantity"), 10);
    EXPECT_EQ(named(inventory, "Old Tea")->at("sellPrice"), 8.0);
    // 5 on hand to 9: +4; the second row changes only the cost, and the state before the run is kept.
    EXPECT_EQ(named(inventory, "Rice")->at("quantity"), 9);
    EXPECT_EQ(named(inventory, "Rice")->at("buyPrice"), 2.5);
    EXPECT_EQ(named(inventory, "Rice")->at("importUpdated"), result.batchId.toStdString());
    const std::vector<Json> batches = rows(bk::importBatches);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(json::dump(batches[0]["prevProducts"]["Rice"]), R"({"buyPrice":2,"sellPrice":3,"left":5})");
    EXPECT_EQ(json::dump(batches[0]["createdProducts"]), R"(["No Price","Only Cost","Minus","Half"])");
    EXPECT_EQ(json::dump(batches[0]["counts"]), R"({"products":{"added":4,"updated":3,"skipped":1}})");
    EXPECT_EQ(batches[0]["file"], "file.xlsx");
    // Moves: four creations and three adjustments.
    int creates = 0, adjusts = 0;
    for (const Json& m : moves()) {
        if (m["type"] == "create") ++creates;
        if (m["type"] == "adjust") ++adjusts;
    }
    EXPECT_EQ(creates, 4);
    EXPECT_EQ(adjusts, 3);  // No Price +1, Half +3, Rice +4
}

TEST_F(ImportEngineTest, PartiesBalancesAndTheAmbiguousRule) {
    store(bk::customers, R"([{"id":"c1","name":"Sara","phone":"1"},{"id":"c2","name":"Sara","phone":"2"}])");
    store(bk::suppliers, R"([{"id":"s1","name":"Depot","debt":100,"transactions":[]},{"id":"s2","name":"Omar"}])");
    const SheetPlan customers = plan(ImportKind::customers, {{"Name", "Phone", "Balance"}, {"Sara", "", "5"}, {"Omar", "", "7"}, {"Nadia", "", "500"}});
    const SheetPlan suppliers = plan(ImportKind::suppliers, {{"Name", "Phone", "Balance"}, {"Depot", "", "250"}, {"New Co", "9", "0"}});
    const SheetPlan sales = plan(ImportKind::sales, {{"Invoice", "Customer", "Total", "Paid"}, {"A1", "Nadia", "100", "40"}});
    const SheetPlan payments = plan(ImportKind::customerPayments, {{"Date", "Customer", "Amount"}, {"2024-03-01", "Nadia", "150"}});
    const ImportResult result = run({customers, suppliers, sales, payments}, {ExistingMode::skip, ExistingMode::update});
    EXPECT_EQ(result.of(ImportKind::customers), (KindCount{1, 0, 2}));
    EXPECT_EQ(result.of(ImportKind::suppliers), (KindCount{1, 1, 0}));
    ASSERT_EQ(result.warnings.size(), 2);
    EXPECT_EQ(result.warnings[0], QStringLiteral("Sara — Ambiguous account or name registered in the other section. Check the debt book."));
    EXPECT_TRUE(result.warnings[1].startsWith(QStringLiteral("Omar — ")));

    const std::vector<Json> sup = rows(bk::suppliers);
    const Json& depot = *named(sup, "Depot");
    EXPECT_EQ(depot["debt"], 250.0);
    ASSERT_EQ(depot["transactions"].size(), 1u);
    EXPECT_EQ(depot["transactions"][0]["amount"], 150.0);
    EXPECT_EQ(depot["transactions"][0]["kind"], "opening");
    EXPECT_EQ(depot["transactions"][0]["note"], KavloLocalizations::t(QStringLiteral("en"), "imp_w_balance_adjust").toStdString());
    EXPECT_EQ(named(sup, "New Co")->at("debt"), 0.0);
    EXPECT_TRUE(named(sup, "New Co")->at("transactions").empty());
    // The sale's unpaid 60 and the opening 440 make the file's 500; the payment is history only.
    const Json nadia = *named(rows(bk::customers), "Nadia");
    EXPECT_EQ(nadia["balance"], 500.0);
    ASSERT_EQ(nadia["transactions"].size(), 3u);
    EXPECT_EQ(nadia["transactions"][0]["amount"], 60.0);
    EXPECT_EQ(nadia["transactions"][1]["amount"], 440.0);
    EXPECT_EQ(nadia["transactions"][2]["amount"], -150.0);
    EXPECT_EQ(nadia["transactions"][2]["historyOnly"], true);
    const Json sale = rows(bk::sales).at(0);
    EXPECT_EQ(sale["paymentStatus"], "partial");
    EXPECT_EQ(sale["paidAmount"], 40.0);
    EXPECT_EQ(sale["customerId"], nadia["id"]);
    EXPECT_EQ(nadia["transactions"][0]["invoiceId"], sale["id"]);
}

TEST_F(ImportEngineTest, DocumentsGroupLinkAndAreImportedOnce) {
    const SheetPlan sales = plan(ImportKind::sales, {{"Invoice", "Date", "Customer", "Product", "Qty", "Price", "Amount", "Total"},
                                                     {"F1", "05/10/2026", "", "Tea", "2", "", "30", ""},
                                                     {"F1", "", "", "Sugar", "1.5", "10", "", ""},
                                                     {"F1", "", "", "Tea", "1", "15", "", ""},
                                                     {"F2", "06/10/2026", "", "", "", "", "", "250"},
                                                     {"F3", "", "", "", "", "", "", ""}});
    const SheetPlan purchases = plan(ImportKind::purchases, {{"Invoice", "Supplier", "Total", "Remaining"}, {"A-55", "Depot", "300", "100"}});
    const SheetPlan expenses = plan(ImportKind::expenses, {{"Date", "Description", "Amount", "Category"},
                                                           {"01/03/2026", "", "-80", "Loyer mars"},
                                                           {"02/03/2026", "Bill", "20", "électricité"},
                                                           {"03/03/2026", "Bill", "25", "electricity"}});
    const ImportResult first = run({sales, purchases, expenses});
    EXPECT_EQ(first.of(ImportKind::sales), (KindCount{2, 0, 0}));
    const std::vector<Json> saved = rows(bk::sales);
    ASSERT_EQ(saved.size(), 2u);
    const Json& f1 = *named(saved, "F1", "importRef");
    ASSERT_EQ(f1["items"].size(), 3u);
    EXPECT_EQ(json::dump(f1["items"][0]), R"({"name":"Tea","qty":2,"price":15.0,"total":30.0})");
    EXPECT_EQ(f1["items"][1]["qty"], 2);
    EXPECT_EQ(f1["items"][1]["total"], 15.0);
    EXPECT_EQ(f1["total"], 60.0);
    EXPECT_EQ(f1["paymentStatus"], "paid");
    EXPECT_EQ(f1["invoiceName"], "Imported F1");
    EXPECT_EQ(f1["date"], "2026-10-05T00:00:00.000");
    const Json& f2 = *named(saved, "F2", "importRef");
    EXPECT_EQ(json::dump(f2["items"]), R"([{"name":"Imported","qty":1,"price":250.0,"total":250.0,"cost":250.0}])");
    // An imported sale moves no stock.
    EXPECT_EQ(named(rows(bk::inventory), "Tea")->at("quantity"), 0);

    const Json purchase = rows(bk::purchases).at(0);
    EXPECT_EQ(purchase["onCredit"], true);
    EXPECT_EQ(purchase["debtAllocated"], 200.0);
    const Json depot = rows(bk::suppliers).at(0);
    EXPECT_EQ(depot["debt"], 100.0);
    EXPECT_EQ(depot["transactions"][0]["purchaseId"], purchase["id"]);

    const std::vector<Json> spent = rows(bk::expenses);
    ASSERT_EQ(spent.size(), 3u);
    EXPECT_EQ(spent[0]["title"], "Loyer mars");
    EXPECT_EQ(spent[0]["category"], "rent");
    EXPECT_EQ(spent[0]["amount"], 80.0);
    EXPECT_EQ(spent[1]["category"], "other");
    EXPECT_EQ(spent[2]["category"], "utilities");

    // The same file again adds nothing.
    const ImportResult second = run({sales, purchases, expenses});
    EXPECT_EQ(second.of(ImportKind::sales), (KindCount{0, 0, 2}));
    EXPECT_EQ(second.of(ImportKind::purchases), (KindCount{0, 0, 1}));
    EXPECT_EQ(second.of(ImportKind::expenses), (KindCount{0, 0, 3}));
    EXPECT_EQ(rows(bk::sales).size(), 2u);
    EXPECT_EQ(json::dump(rows(bk::importBatches).at(0)["counts"]), "{}");
}

// An imported sale is the books' sale form of the import (books/sale_record_format.h): its keys in
// their order, the customer linked last, neither a due date nor a payment box; the number is given
// by the write, as for every sale.
TEST_F(ImportEngineTest, AnImportedSaleIsStoredInTheImportsForm) {
    const SheetPlan sales = plan(ImportKind::sales, {{"Invoice", "Customer", "Total", "Paid", "Payment method"}, {"A1", "Nadia", "100", "40", "bank"}});
    run({sales});
    const Json sale = rows(bk::sales).at(0);
    std::vector<std::string> keys;
    for (auto it = sale.begin(); it != sale.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "items", "total", "date", "importBatch", "importKind", "importRef",
                                              "importMethod", "invoiceName", "customerName", "customerPhone",
                                              "paymentStatus", "paidAmount", "customerId", "docNo"}));
    EXPECT_EQ(sale["importRef"], "A1");
    EXPECT_EQ(sale["importMethod"], "bank");
    EXPECT_EQ(sale["paymentStatus"], "partial");
    const std::vector<Json> customers = rows(bk::customers);
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(json::text(sale, "customerId"), json::text(customers[0], "id")) << json::dump(sale) << json::dump(customers[0]);
    EXPECT_EQ(sale["docNo"], "SI-000001");
}

TEST_F(ImportEngineTest, AFailedWriteStoresNothing) {
    store(bk::inventory, R"([{"name":"Tea","quantity":1,"sold":0}])");
    const SheetPlan products = plan(ImportKind::products, {{"Name", "Price", "Quantity"}, {"Tea", "5", "4"}, {"Coffee", "9", "2"}});
    kavlo_test::refuseWrites(db());
    auto failed = kavlo_test::await(ImportEngine::apply(services(), {products}, english(), {ExistingMode::update, ExistingMode::skip}, false));
    ASSERT_TRUE(failed);
    ASSERT_FALSE(*failed);
    EXPECT_EQ(failed->error(), ImportError::storage);
    kavlo_test::acceptWrites(db());
    EXPECT_EQ(rows(bk::inventory).size(), 1u);
    EXPECT_TRUE(rows(bk::importBatches).empty());
    EXPECT_TRUE(rows(bk::stockMoves).empty());
    EXPECT_EQ(lotsOf("Coffee"), 0);
    // Then it goes through whole.
    run({products}, {ExistingMode::update, ExistingMode::skip});
    EXPECT_EQ(rows(bk::inventory).size(), 2u);
    EXPECT_EQ(rows(bk::importBatches).size(), 1u);
}

TEST_F(ImportEngineTest, ARunOnTheWorkerCountsItsRowsAndLosesNoWriteMadeMeanwhile) {
    store(bk::inventory, R"([{"name":"Tea","quantity":1,"sold":0}])");
    std::vector<QStringList> table{{"Name", "Price", "Quantity"}};
    for (int i = 0; i < 3000; ++i) table.push_back({QStringLiteral("Item %1").arg(i), QStringLiteral("5"), QStringLiteral("2")});
    const SheetPlan products = plan(ImportKind::products, std::move(table));
    kavlo_test::settle();
    // As soon as the run has its copy of the lists, another screen saves a product.
    auto progress = std::make_shared<ImportProgress>();
    bool wrote = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (wrote || progress->total.load() == 0) return;
        wrote = true;
        kavlo::books::BooksChange change(*context.books);
        change.list(bk::inventory).rows.push_back(Json{{"name", "Saved Meanwhile"}, {"quantity", 1}});
        change.commit();
    });
    poll.start();
    auto result = kavlo_test::await(ImportEngine::apply(services(), {products}, english(), {ExistingMode::update, ExistingMode::skip}, false,
                                                        QStringLiteral("file.csv"), progress));
    poll.stop();
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(progress->total.load(), 3000u);
    EXPECT_EQ(progress->done.load(), 3000u);
    EXPECT_EQ((*result)->of(ImportKind::products).added, 3000);
    const std::vector<Json> inventory = rows(bk::inventory);
    EXPECT_EQ(inventory.size(), 3002u);
    EXPECT_NE(named(inventory, "Saved Meanwhile"), nullptr);
    EXPECT_NE(named(inventory, "Tea"), nullptr);
    EXPECT_NE(named(inventory, "Item 2999"), nullptr);
}

// Another screen changes a record the import also changes: while the run works, or once its rows
// are done (the write being prepared or on its worker). Whichever comes first, nothing is lost: a
// write before the import's makes it start again on the lists as they are (refused inside its
// transaction or seen before it), a write after it merges over the rows the import wrote.
TEST_F(ImportEngineTest, ARecordChangedMeanwhileKeepsBothChanges) {
    for (const bool whenDone : {false, true}) {
        SCOPED_TRACE(whenDone ? "once the rows are done" : "while the run works");
        store(bk::suppliers, R"([{"id":"s1","name":"Depot","debt":100,"transactions":[]}])");
        std::vector<QStringList> table{{"Name", "Phone", "Balance"}, {"Depot", "", "250"}};
        for (int i = 0; i < 3000; ++i) table.push_back({QStringLiteral("Co %1").arg(i), QString(), QStringLiteral("0")});
        const SheetPlan suppliers = plan(ImportKind::suppliers, std::move(table));
        kavlo_test::settle();
        auto progress = std::make_shared<ImportProgress>();
        bool wrote = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const std::size_t total = progress->total.load();
            if (wrote || total == 0 || (whenDone && progress->done.load() < total)) return;
            kavlo::books::BooksChange change(*context.books);
            RecordList& list = change.list(bk::suppliers);
            for (std::size_t i = 0; i < list.size(); ++i)
                if (json::text(std::as_const(list)[i], "name") == QLatin1String("Depot")) list[i]["note"] = "called back";
            // The run's own write may land between this read and this commit (it writes on a
            // worker): the store refuses the edit then, as it would a user's, and it is made again
            // on the next tick over what the run wrote.
            try {
                change.commit();
                wrote = true;
            } catch (const StateError& e) {
                ASSERT_EQ(e.refusal(), StateRefusal::changedElsewhere) << e.what();
            }
        });
        poll.start();
        auto result = kavlo_test::await(ImportEngine::apply(services(), {suppliers}, english(), {ExistingMode::skip, ExistingMode::update},
                                                            false, QStringLiteral("file.csv"), progress));
        poll.stop();
        ASSERT_TRUE(result && *result);
        EXPECT_TRUE(wrote);
        const std::vector<Json> stored = rows(bk::suppliers);
        EXPECT_EQ(stored.size(), 3001u);
        const Json& depot = *named(stored, "Depot");
        EXPECT_EQ(depot["debt"], 250.0);
        ASSERT_EQ(depot["transactions"].size(), 1u);
        EXPECT_EQ(depot["note"], "called back");
        EXPECT_EQ(rows(bk::importBatches).size(), 1u);
        store(bk::importBatches, "[]");
    }
}

// Another program writing the same book (a connection of its own: the books hear nothing of it)
// changes a product the import updates, after the import read its lists. The import's transaction
// will not write over it: the run starts again on the lists as they are (its batch takes the later
// start's time), and both changes are kept. The lots come out at the sheet's quantities, and the
// lot store holds them as written, with nothing left to save.
TEST_F(ImportEngineTest, AWriteRefusedForAnotherWritersChangeStartsTheRunAgainAndLosesNothing) {
    store(bk::inventory, R"([{"id":"p1","name":"Rice","buyPrice":2,"sellPrice":3,"quantity":5,"sold":0,"docNo":"P-000001"}])");
    store(bk::stockBatches, R"([{"id":"b1","lot":"LOT-001","item":"Rice","qty":5,"consumed":0,"cost":2,"date":"2024-01-01T00:00:00.000","source":"purchase"}])");
    std::vector<QStringList> table{{"Name", "Price", "Quantity"}, {"Rice", "4", "3"}};
    for (int i = 0; i < 1000; ++i) table.push_back({QStringLiteral("Item %1").arg(i), QStringLiteral("5"), QStringLiteral("2")});
    const SheetPlan products = plan(ImportKind::products, std::move(table));
    kavlo_test::settle();
    const timetext::Instant first = clock.now();
    const timetext::Instant later{first.microsSinceEpoch + 60'000'000};
    auto progress = std::make_shared<ImportProgress>();
    bool wrote = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (wrote || progress->total.load() == 0) return;  // the lists are read once there is a total
        wrote = true;
        store::ListStore other(db().filePath());
        store::StoredList inventory = other.load(bk::inventory.name());
        inventory.edit(0)["note"] = "counted";
        other.save(inventory);
        clock.set(later);
    });
    poll.start();
    auto result = kavlo_test::await(ImportEngine::apply(services(), {products}, english(), {ExistingMode::update, ExistingMode::skip}, false,
                                                        QStringLiteral("file.csv"), progress));
    poll.stop();
    ASSERT_TRUE(result && *result);
    ASSERT_TRUE(wrote);
    EXPECT_EQ((*result)->batchId, QStringLiteral("IMP") + QString::number(later.msecs()));
    EXPECT_TRUE(progress->writing.load());
    const std::vector<Json> inventory = rows(bk::inventory);
    ASSERT_EQ(inventory.size(), 1001u);
    const Json& rice = *named(inventory, "Rice");
    EXPECT_EQ(rice["note"], "counted");
    EXPECT_EQ(rice["sellPrice"], 4.0);
    EXPECT_EQ(rice["quantity"], 3);
    EXPECT_EQ(rice["importUpdated"], (*result)->batchId.toStdString());
    const std::vector<Json> batches = rows(bk::importBatches);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["id"], (*result)->batchId.toStdString());
    // Written once, by the run that started again: a creation and an adjustment per new product and
    // Rice's adjustment, the stored lot down by 2, one lot per new product.
    const std::vector<Json> written = moves();
    EXPECT_EQ(written.size(), 2001u);
    for (const Json& move : written) ASSERT_EQ(move["ts"], timetext::localIso(later).toStdString());
    const std::vector<Json> lots = rows(bk::stockBatches);
    ASSERT_EQ(lots.size(), 1001u);
    EXPECT_EQ(lots[0]["consumed"], 2);
    kavlo::stock::StockBatchStore& kept = kavlo_test::stockOf(context).lots;
    EXPECT_FALSE(kept.dirty());
    EXPECT_EQ(kept.batches(), lots);
    EXPECT_EQ(lotsOf("Rice"), 3);
    EXPECT_EQ(lotsOf("Item 999"), 2);
}

// The run numbers its rows on the worker, over its copy; a counter raised meanwhile (another
// document numbered) makes the run start again, so no number is given twice.
TEST_F(ImportEngineTest, NumbersGivenOnTheWorkerNeverRepeatACounterRaisedMeanwhile) {
    store(bk::sales, R"([{"id":"s1","docNo":"SI-000004","total":5},{"id":"s2","total":6,"date":"2024-01-01T10:00:00.000"}])");
    store(bk::docCounters, R"({"SI":7})");
    std::vector<QStringList> table{{"Invoice", "Date", "Total"}};
    for (int i = 0; i < 3000; ++i) table.push_back({QStringLiteral("A%1").arg(i), QStringLiteral("2025-01-01"), QStringLiteral("10")});
    const SheetPlan sales = plan(ImportKind::sales, std::move(table));
    kavlo_test::settle();
    auto progress = std::make_shared<ImportProgress>();
    bool raised = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (raised || progress->total.load() == 0) return;
        raised = true;
        store(bk::docCounters, R"({"SI":20})");
    });
    poll.start();
    auto result = kavlo_test::await(ImportEngine::apply(services(), {sales}, english(), {}, false, QStringLiteral("file.csv"), progress));
    poll.stop();
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE(raised);
    const std::vector<Json> stored = rows(bk::sales);
    ASSERT_EQ(stored.size(), 3002u);
    EXPECT_EQ(stored[0]["docNo"], "SI-000004");
    EXPECT_EQ(stored[1]["docNo"], "SI-000021");  // the stored row without a number, oldest
    QSet<QString> numbers;
    for (const Json& sale : stored) numbers.insert(json::text(sale, "docNo"));
    EXPECT_EQ(numbers.size(), 3002);
    EXPECT_TRUE(numbers.contains(QStringLiteral("SI-003021")));
    EXPECT_FALSE(numbers.contains(QStringLiteral("SI-000008")));
    EXPECT_EQ(json::parse(db().getString(bk::docCounters.name()).value_or("{}")).value_or(Json())["SI"], 3021);
}

TEST_F(ImportEngineTest, UndoRestoresRemovesAndKeepsWhatWasUsed) {
    store(bk::inventory, R"([{"name":"Rice","buyPrice":2,"sellPrice":3,"quantity":6,"sold":0}])");
    const SheetPlan products = plan(ImportKind::products, {{"Name", "Cost", "Price", "Quantity"}, {"Rice", "4", "5", "9"}, {"Flour", "1", "2", "3"}, {"Salt", "1", "2", "1"}});
    const SheetPlan sales = plan(ImportKind::sales, {{"Invoice", "Customer", "Product", "Total", "Paid"}, {"S1", "Nadia", "Beans", "100", "0"}});
    const ImportResult result = run({products, sales}, {ExistingMode::update, ExistingMode::skip});
    ASSERT_EQ(named(rows(bk::customers), "Nadia")->at("balance"), 100.0);
    // After the import: 2 Rice sold (on hand 7), Flour sold once.
    {
        std::vector<Json> inventory = rows(bk::inventory);
        for (Json& p : inventory) {
            if (p["name"] == "Rice") p["sold"] = 2;
            if (p["name"] == "Flour") p["sold"] = 1;
        }
        store(bk::inventory, kavlo_test::textOf(inventory));
    }
    const std::size_t movesBefore = moves().size();
    const UndoResult undone = undo(result.batchId);
    // Removed: the sale, the customer, Salt and Beans; kept: Flour.
    EXPECT_EQ(undone.removed, 4);
    EXPECT_EQ(undone.kept, 1);
    const std::vector<Json> inventory = rows(bk::inventory);
    ASSERT_EQ(inventory.size(), 2u);
    const Json& rice = *named(inventory, "Rice");
    EXPECT_EQ(rice["buyPrice"], 2);
    EXPECT_EQ(rice["sellPrice"], 3);
    EXPECT_EQ(rice["quantity"].get<qint64>() - rice["sold"].get<qint64>(), 6);
    EXPECT_FALSE(rice.contains("importUpdated"));
    EXPECT_FALSE(named(inventory, "Flour")->contains("importBatch"));
    EXPECT_TRUE(rows(bk::sales).empty());
    EXPECT_TRUE(rows(bk::customers).empty());
    ASSERT_EQ(moves().size(), movesBefore + 1);
    EXPECT_EQ(moves().back()["delta"], -1);
    EXPECT_EQ(moves().back()["ref"], ("undo " + result.batchId).toStdString());
    EXPECT_EQ(lotsOf("Salt"), 0);
    EXPECT_EQ(rows(bk::importBatches).at(0)["undone"], true);
    // A second undo, or one of a batch that is not there, does nothing.
    const std::string before = db().getString(bk::inventory.name()).value_or("");
    EXPECT_EQ(undo(result.batchId).removed, 0);
    EXPECT_EQ(undo(QStringLiteral("IMP1")).removed, 0);
    EXPECT_EQ(db().getString(bk::inventory.name()).value_or(""), before);
}

// Sale ids stored as numbers (another device, an older version) are read as the ids they are: the
// undo takes off the customer's entry of the batch's sale and keeps the entry of another sale.
TEST_F(ImportEngineTest, UndoReadsSaleIdsStoredAsNumbers) {
    store(bk::sales, R"([{"id":7,"importBatch":"IMP1","total":60},{"id":8,"total":40}])");
    store(bk::customers, R"([{"id":"c1","name":"Nadia","balance":100.0,"transactions":[)"
                         R"({"amount":60.0,"invoiceId":7},{"amount":40.0,"invoiceId":8}]}])");
    store(bk::importBatches, R"([{"id":"IMP1","counts":{}}])");
    EXPECT_EQ(undo(QStringLiteral("IMP1")).removed, 1);
    const std::vector<Json> sales = rows(bk::sales);
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0]["id"], 8);
    const Json nadia = rows(bk::customers).at(0);
    EXPECT_EQ(nadia["balance"], 40.0);
    ASSERT_EQ(nadia["transactions"].size(), 1u);
    EXPECT_EQ(nadia["transactions"][0]["invoiceId"], 8);
}

TEST_F(ImportEngineTest, UndoOfABackupBatchTakesItsEntriesOff) {
    store(bk::bookAccounts, R"([{"id":"a1","name":"Amina","balance":10.0,"balances":{"USD":5.0},"transactions":[)"
                            R"({"id":"e0","amount":10.0},{"id":"e1","amount":7.0,"currency":"USD","importBatch":"daftar_1"}]},)"
                            R"({"id":"a2","name":"Baba","balance":3.0,"importBatch":"daftar_1","transactions":[{"id":"e2","amount":3.0,"importBatch":"daftar_1"}]}])");
    store(bk::bookReminders, R"([{"id":"r1","customerId":"a2","importBatch":"daftar_1"},{"id":"r2","customerId":"a1"}])");
    store(bk::importBatches, R"([{"id":"daftar_1","source":"daftar","counts":{}}])");
    const UndoResult undone = undo(QStringLiteral("daftar_1"));
    EXPECT_EQ(undone.removed, 2);  // Baba and the reminder
    const std::vector<Json> accounts = rows(bk::bookAccounts);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["balance"], 10.0);
    EXPECT_EQ(accounts[0]["balances"]["USD"], -2.0);
    EXPECT_EQ(accounts[0]["transactions"].size(), 1u);
    EXPECT_EQ(rows(bk::bookReminders).size(), 1u);
}
