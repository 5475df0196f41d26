// The institution's import: the kinds its type offers, each kind written in the institution's own
// stored forms, the warnings, a run stored whole or not at all, the undo of one batch, a big run in
// one change, and what an untrusted file may hold.

#include "import/core/inst_import_engine.h"

#include "../services/store_fixture.h"
#include "await.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "import/core/import_values.h"
#include "import/core/table_reader.h"
#include "import_fixture.h"
#include "institution/core/inst_records.h"
#include "institution/core/institution_state.h"
#include "l10n/kavlo_localizations.h"
#include "refused_writes.h"
#include "wait.h"
#include "storage/local_store.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kavlo::import;
using kavlo::Result;
using kavlo::institution::InstDocument;
using kavlo::institution::InstProduct;
namespace bk = kavlo::books::keys;

namespace {

// Optional because the engine also takes an institution without a type. This type offers products,
// so it serves as the default for the runs below.
const std::optional<QString> kCommercial = QStringLiteral("commercial");

// The same members with the same values, whatever their order (the numbering adds "docNo" last).
bool sameMap(const Json& a, const Json& b) {
    // The sizes are compared first because the loop only looks for a's members in b; an extra
    // member of b would go unnoticed. Nested values are compared with !=, so the order inside
    // arrays still counts.
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || b[it.key()] != *it) return false;
    return true;
}

// Fixture for the import tests. A test seeds lists with put, builds sheets with plan, calls run or
// attempt and then undo, and reads the outcome from the store through rows, products and
// documents. The checks therefore see what was stored, not what the engine holds in memory.
class InstImportTest : public kavlo_test::StoreTest {
protected:
    // The tests that refuse writes of the batch list do so through this database, which relies on
    // the batches being kept in the same one as the products.
    LocalDb& instDb() { return context.store.of(bk::instProducts); }
    // Stores the text as given, without parsing it, which lets a test put malformed text in a
    // list.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // A key with nothing stored reads as an empty list.
    std::string storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or("[]"); }
    std::vector<Json> rows(kavlo::books::StorageKey key) { return kavlo_test::rowsOf(storedText(key)); }
    // Maps that fromMap refuses are left out, so a test that counts what is stored should count
    // rows instead.
    std::vector<InstProduct> products() {
        std::vector<InstProduct> out;
        for (const Json& map : rows(bk::instProducts))
            if (auto p = InstProduct::fromMap(map, clock)) out.push_back(*p);
        return out;
    }
    std::vector<InstDocument> documents() {
        std::vector<InstDocument> out;
        for (const Json& map : rows(bk::instDocuments))
            if (auto d = InstDocument::fromMap(map, clock)) out.push_back(*d);
        return out;
    }
    // Matches the exact name and not the comparison key: "Tea" does not find a product stored as
    // "tea". Callers dereference the result only where the product must exist.
    std::optional<InstProduct> product(const char* name) {
        for (const InstProduct& p : products())
            if (p.name == QString::fromUtf8(name)) return p;
        return std::nullopt;
    }

    // A sheet whose header row names the fields it feeds, column by column.
    static SheetPlan plan(ImportKind kind, const QStringList& fields, std::vector<QStringList> data, const char* sheetName = "Sheet") {
        // The field names themselves form the header row and column c is mapped to fields[c], so
        // no detection takes part. A data row may be shorter than the header: {"Tea", "5"} gives a
        // name and a buy price and nothing else.
        std::vector<QStringList> table{fields};
        for (QStringList& row : data) table.push_back(std::move(row));
        SheetPlan p;
        p.sheet = std::make_shared<const ImportSheet>(ImportSheet{QString::fromLatin1(sheetName), std::move(table)});
        p.kind = kind;
        for (int c = 0; c < fields.size(); ++c) p.mapping.emplace_back(c, fields[c]);
        return p;
    }

    static ImportTexts english() {
        // Captured by value in the lambda below, because the returned texts are used after this
        // function has ended.
        const QString en = QStringLiteral("en");
        return ImportTexts{KavloLocalizations::t(en, "imp_label"), en, [en](const QString& key) { return KavloLocalizations::t(en, key); }};
    }
    static QString w(const char* key) { return KavloLocalizations::t(QStringLiteral("en"), key); }

    // For tests that expect a refusal or a failed write: the engine's error comes back to the
    // caller instead of failing the test.
    Result<ImportResult, ImportError> attempt(std::vector<SheetPlan> plans, ImportOptions options = {}, bool dryRun = false,
                                              std::optional<QString> type = kCommercial) {
        // Each run its own batch id (the id is the run's millisecond).
        clock.advanceMs(1000);
        // There are two layers here: the awaited optional is empty when the work did not finish,
        // and the Result inside it carries the engine's own success or error.
        auto result = kavlo_test::await(InstImportEngine::apply(InstImportServices{*context.books, &clock}, std::move(plans), english(),
                                                                type, options, dryRun, QStringLiteral("file.xlsx")));
        // Thrown because a run that never finished has no ImportError to report, and returning one
        // would look like an answer of the engine.
        if (!result) throw std::runtime_error("the import did not finish");
        return *result;
    }
    // For tests that expect success. A failure is recorded with its error number and an empty
    // result is returned, so the checks that follow still run, against zero counts.
    ImportResult run(std::vector<SheetPlan> plans, ImportOptions options = {}, bool dryRun = false,
                     std::optional<QString> type = kCommercial) {
        const Result<ImportResult, ImportError> result = attempt(std::move(plans), options, dryRun, type);
        EXPECT_TRUE(result) << "the import failed: " << (result ? -1 : int(result.error()));
        return result ? *result : ImportResult{};
    }
    Result<UndoResult, ImportError> undo(const QString& batch) {
        // Puts the undo at a later moment than the run it takes back.
        clock.advanceMs(1000);
        auto result = kavlo_test::await(InstImportEngine::undo(InstImportServices{*context.books, &clock}, batch));
        if (!result) throw std::runtime_error("the undo did not finish");
        return *result;
    }
};

// The order of the names in these lists is the column order of the data rows in the tests.
// Inserting or moving a name shifts the meaning of the cells in each sheet built from that list.
const QStringList kProductFields{"name", "buyPrice", "sellPrice", "quantity", "minStock", "barcode", "code", "unit"};
const QStringList kSalesFields{"invoiceNo", "date", "party", "total", "paid", "remaining", "product", "qty", "price", "lineTotal"};
const QStringList kPaymentFields{"party", "amount", "date", "note", "method"};
const QStringList kCustomerFields{"name", "balance", "phone"};
const QStringList kExpenseFields{"amount", "category", "title", "date"};

}  // namespace

// ---- Kinds --------------------------------------------------------------------------------------

TEST(InstImportKindsTest, TheTypeDecidesWhetherProductsAreOffered) {
    // The vectors are compared in order, so the sequence is part of what is checked, with skip
    // last. Suppliers and purchases are absent for each type tried here.
    const std::vector<ImportKind> withoutProducts{ImportKind::customers, ImportKind::sales, ImportKind::customerPayments,
                                                  ImportKind::expenses, ImportKind::skip};
    std::vector<ImportKind> withProducts{ImportKind::products};
    withProducts.insert(withProducts.end(), withoutProducts.begin(), withoutProducts.end());
    // No type and an unknown type are treated like services: products are offered only for the two
    // types that name them.
    const std::vector<std::pair<std::optional<QString>, std::vector<ImportKind>>> cases{
        {QStringLiteral("commercial"), withProducts},
        {QStringLiteral("both"), withProducts},
        {QStringLiteral("services"), withoutProducts},
        {std::nullopt, withoutProducts},
        {QStringLiteral("unknown"), withoutProducts},
    };
    for (const auto& [type, kinds] : cases) EXPECT_EQ(InstImportEngine::kindsFor(type), kinds) << type.value_or("none").toStdString();
}

// Products are not offered to a services institution, and suppliers to none of the types. Each row
// of such a sheet counts as skipped, 3 and 1 here, while the warning comes once for each sheet and
// starts with the sheet's name.
TEST_F(InstImportTest, AKindTheInstitutionLacksIsSkippedWholeWithOneWarning) {
    const SheetPlan stock = plan(ImportKind::products, kProductFields, {{"Tea", "5"}, {"Rice", "9"}, {"Oil", "4"}}, "Stock");
    const SheetPlan suppliers = plan(ImportKind::suppliers, {"name"}, {{"Acme"}}, "Vendors");
    const ImportResult result = run({stock, suppliers}, {}, false, QStringLiteral("services"));
    EXPECT_EQ(result.of(ImportKind::products).skipped, 3);
    EXPECT_EQ(result.of(ImportKind::suppliers).skipped, 1);
    EXPECT_EQ(result.warnings, (QStringList{"Stock: " + w("imp_w_not_in_institution"), "Vendors: " + w("imp_w_not_in_institution")}));
    EXPECT_TRUE(rows(bk::instProducts).empty());
}

// ---- Products -----------------------------------------------------------------------------------

TEST_F(InstImportTest, ProductsFromAWorkbookAreStoredAsTheInstitutionsProducts) {
    // Goes through a real workbook, the reader and the detector, unlike the tests that build their
    // plans by hand, so the column mapping under test comes from the headers Name, Cost, Price and
    // Quantity.
    const QByteArray workbook = import_test::textWorkbook(
        {{QStringLiteral("Products"), {{"Name", "Cost", "Price", "Quantity"}, {"Green tea", "4", "6.5", "12"}, {"Rice", "10", "", "-3"}}}});
    auto sheets = TableReader::read(QStringLiteral("stock.xlsx"), workbook);
    ASSERT_TRUE(sheets && sheets->size() == 1);
    SheetPlan products = ImportDetect::detect(std::make_shared<const ImportSheet>(std::move(sheets->front())), QStringLiteral("stock.xlsx"));
    // Fixes the kind whatever detection chose, so the checks below do not depend on that choice.
    products.setKind(ImportKind::products);

    const ImportResult result = run({products});
    // A KindCount reads added, updated, skipped.
    EXPECT_EQ(result.of(ImportKind::products), (KindCount{2, 0, 0}));
    EXPECT_EQ(result.warnings, QStringList{"Rice: " + w("imp_w_negative_qty")});
    const std::vector<Json> stored = rows(bk::instProducts);
    ASSERT_EQ(stored.size(), 2u);
    for (const Json& map : stored) {
        // The stored form is the records' own: read back and written again, it is the same map
        // (numbered by the write).
        const std::optional<InstProduct> p = InstProduct::fromMap(map, clock);
        ASSERT_TRUE(p);
        EXPECT_TRUE(sameMap(p->toMap(), map)) << json::dump(map);
        EXPECT_FALSE(p->docNo.isEmpty());
        EXPECT_EQ(p->importBatch, result.batchId);
        EXPECT_EQ(p->status, "active");
    }
    const InstProduct tea = *product("Green tea");
    EXPECT_EQ(tea.buyPrice, 4);
    EXPECT_EQ(tea.sellPrice, 6.5);
    EXPECT_EQ(tea.qty, 12);
    const InstProduct rice = *product("Rice");
    EXPECT_EQ(rice.sellPrice, 10);  // no sell price: the buy price
    EXPECT_EQ(rice.qty, 0);         // a negative quantity: 0, with the warning

    // A run leaves one batch record, whose id is the tag put on the products it made. The created
    // ids are listed in row order, Green tea before Rice.
    const std::vector<Json> batches = rows(bk::instImportBatches);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(json::text(batches[0], "id"), result.batchId);
    EXPECT_EQ(json::text(batches[0], "file"), "file.xlsx");
    EXPECT_EQ(batches[0]["createdProducts"], (Json::array({tea.id.toStdString(), rice.id.toStdString()})));
    // Only the kind that took part has a count. The outer parentheses keep the commas inside the
    // braces from being read as separators of the macro's arguments.
    EXPECT_EQ(batches[0]["counts"], (Json{{"products", {{"added", 2}, {"updated", 0}, {"skipped", 0}}}}));
}

TEST_F(InstImportTest, ExistingProductsAreSkippedOrUpdatedAndTheirEarlierStateKeptOnce) {
    // The stored product has values the sheet has no column for, such as its category, and a batch
    // tag of an earlier import; both have to survive an update.
    put(bk::instProducts, R"([{"id":"P1","name":"Tea","code":"T-1","unit":"box","buyPrice":3,"sellPrice":5,"qty":8,"minQty":2,"category":"Drinks","importBatch":"IMP1"}])");
    const QStringList fields{"name", "buyPrice", "sellPrice", "quantity", "barcode"};
    // The same product twice (by its comparison key), then a new one twice.
    const std::vector<QStringList> data{{"tea", "4", "", "-3", ""}, {" TEA ", "7", "9", "1", "999"}, {"Salt", "1", "2", "5", ""}, {"salt", "1", "3", "5", ""}};

    // The prices and quantity are those of Tea after the run in the given mode.
    struct Case {
        ExistingMode mode;
        KindCount counts;
        double buy, sell, qty;
    };
    // Skip: Salt made by its first row, its second row made in this run. Update: each row changes its
    // product, Salt of the run before included.
    for (const Case& c : {Case{ExistingMode::skip, {1, 0, 3}, 3, 5, 8}, Case{ExistingMode::update, {0, 4, 0}, 7, 9, 1}}) {
        // Both runs share one store, so the order of the cases matters. With skip, the two tea
        // rows and the second salt row are the 3 skipped. With update, all four rows count, and
        // Tea ends at 7, 9 and 1 from its second row.
        const ImportResult result = run({plan(ImportKind::products, fields, data)}, {c.mode, ExistingMode::skip});
        EXPECT_EQ(result.of(ImportKind::products), c.counts) << int(c.mode);
        EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join('\n').toStdString();  // -3 on an existing product: no warning
        const InstProduct tea = *product("Tea");
        EXPECT_EQ(tea.buyPrice, c.buy);
        EXPECT_EQ(tea.sellPrice, c.sell);
        EXPECT_EQ(tea.qty, c.qty);
        EXPECT_EQ(tea.category, "Drinks");
        EXPECT_EQ(tea.importBatch, "IMP1");  // an update keeps the product's batch
    }
    EXPECT_EQ(products().size(), 2u);  // Salt made once, by the first run
    // The update run read Salt's two rows in order, so the price 3 of the later row stands.
    EXPECT_EQ(product("Salt")->sellPrice, 3);
    // The update run kept Tea as it was before its first change in that run.
    const Json prev = rows(bk::instImportBatches)[0]["prevProducts"];
    // The newest batch is first in the list, so index 0 is the update run. Its two tea rows
    // changed the buy price from 3 to 4 and then to 7; the kept state must be the 3, since going
    // back to 4 would undo only half of the run.
    ASSERT_TRUE(prev.contains("P1"));
    EXPECT_EQ(json::number(prev["P1"], "qty"), 8);
    EXPECT_EQ(json::number(prev["P1"], "buyPrice"), 3);
    // The barcode column feeds the product's code: 999 from the second row replaces T-1.
    EXPECT_EQ(product("Tea")->code, "999");
}

// ---- Sales --------------------------------------------------------------------------------------

TEST_F(InstImportTest, SalesRowsBecomeSentInvoicesWithServiceLinesAndTheirPayments) {
    // An invoice with the reference F-9 is already stored, so the sheet's F-9 row must be
    // recognised by it.
    put(bk::instDocuments, R"([{"id":"D0","docType":"invoice","status":"sent","clientName":"Old","importRef":"F-9","lines":[{"description":"x","qty":1,"unitPrice":5}]}])");
    // Rows with the same invoice number form one invoice, and a row without a number is an invoice
    // of its own. Seven rows thus give four new ones: F-1 from two rows, Bilal, Chadi and F-2.
    const SheetPlan sales = plan(ImportKind::sales, kSalesFields,
                                 {
                                     {"F-1", "2024-02-01", "Amina", "", "", "", "Pens", "2", "25", ""},
                                     {"F-1", "2024-02-09", "Other", "105", "", "", "Ink", "1", "", "50"},
                                     {"", "2024-02-02", "Bilal", "100", "", "40", "", "", "", ""},
                                     {"", "2024-02-03", "Chadi", "100", "0", "", "", "", "", ""},
                                     {"F-2", "", "Dina", "100", "", "", "Desk", "2", "49.9975", ""},
                                     {"F-3", "", "Eve", "0", "", "", "", "", "", ""},
                                     {"F-9", "", "Old", "10", "", "", "", "", "", ""},
                                 });
    const ImportResult result = run({sales});
    EXPECT_EQ(result.of(ImportKind::sales), (KindCount{4, 0, 1}));  // F-3 dropped without a count, F-9 known

    // Keyed by client, which works because each invoice here has a different one; two invoices of
    // one client would replace each other. The four new ones and the seeded Old make 5.
    QHash<QString, InstDocument> byClient;
    for (const InstDocument& d : documents()) byClient.insert(d.clientName, d);
    ASSERT_EQ(byClient.size(), 5);
    const QString label = english().label;

    // Two rows, one invoice: date and party of its first row; the lines and the total's extra line.
    const InstDocument f1 = byClient.value("Amina");
    EXPECT_EQ(f1.serial, "F-1");
    EXPECT_EQ(f1.importRef, "F-1");
    EXPECT_EQ(f1.status, "sent");
    EXPECT_TRUE(f1.issueDate.startsWith("2024-02-01"));
    EXPECT_EQ(f1.notes, label + " F-1");
    // Pens is 2 x 25 = 50 and Ink is 50 / 1 = 50, which makes 100. The total of 105 stands on the
    // second row, so a third line carries the missing 5.
    ASSERT_EQ(f1.lines.size(), 3u);
    EXPECT_EQ(f1.lines[0].description, "Pens");
    EXPECT_EQ(f1.lines[0].kind, "service");
    EXPECT_FALSE(f1.lines[0].productId);
    EXPECT_EQ(f1.lines[1].unitPrice, 50);  // the line total over the quantity
    EXPECT_EQ(f1.lines[2].description, label);
    EXPECT_EQ(f1.lines[2].unitPrice, 5);
    EXPECT_EQ(f1.total(), 105);

    struct Case {
        const char* client;
        std::vector<double> payments;
        const char* mode;
    };
    // What was paid is taken from the paid cell, or else from the total less the remaining:
    // Bilal's 100 - 40 gives 60. Dina's line is 2 x 49.9975 = 99.995, which is 0.005 short of 100
    // and too little for an extra line.
    const std::vector<Case> cases{
        {"Amina", {105}, "full"},     // neither paid nor remaining: paid whole
        {"Bilal", {60}, "partial"},   // remaining 40 of 100
        {"Chadi", {}, "deferred"},    // paid 0
        {"Dina", {100}, "full"},  // within a cent of the lines: no extra line
    };
    for (const Case& c : cases) {
        const InstDocument d = byClient.value(c.client);
        std::vector<double> amounts;
        for (const auto& p : d.payments) {
            amounts.push_back(p.amount);
            EXPECT_EQ(p.label, label);
            // The batch id at the start ties the payment to its run, also where the payment sits
            // on an invoice the run did not create.
            EXPECT_TRUE(p.id.startsWith(result.batchId + "_")) << p.id.toStdString();
            EXPECT_EQ(p.paidDate, d.issueDate);
        }
        EXPECT_EQ(amounts, c.payments) << c.client;
        EXPECT_EQ(d.paymentMode, c.mode) << c.client;
        EXPECT_EQ(d.importBatch, result.batchId);
        EXPECT_FALSE(d.docNo.isEmpty());
    }
    EXPECT_EQ(byClient.value("Dina").lines.size(), 1u);
    // Without an invoice number there is no reference to recognise the row by, and the note is the
    // bare label.
    EXPECT_FALSE(byClient.value("Bilal").importRef);
    EXPECT_EQ(byClient.value("Bilal").notes, label);

    // Again: the numbered invoices are known, the rows without a number come in again.
    const ImportResult again = run({sales});
    // Bilal and Chadi are added a second time. F-1, F-2 and F-9 are the 3 skipped, counted by
    // invoice and not by row, and F-3 is again left out of the count.
    EXPECT_EQ(again.of(ImportKind::sales), (KindCount{2, 0, 3}));
}

// ---- Payments and opening balances ---------------------------------------------------------------

TEST_F(InstImportTest, APaymentIsSpreadOverTheOpenInvoicesOldestFirst) {
    // N is stored before O although O is older, so the order must come from the issue date and not
    // from the list. "sara " must match Sara through the comparison key, and neither the cancelled
    // invoice nor the quote may take a payment.
    put(bk::instDocuments, R"([
        {"id":"N","docType":"invoice","status":"sent","clientName":"Sara","issueDate":"2024-02-10T00:00:00.000","paymentMode":"deferred","lines":[{"description":"b","unitPrice":80}]},
        {"id":"O","docType":"invoice","status":"sent","clientName":"sara ","issueDate":"2024-01-10T00:00:00.000","paymentMode":"deferred","lines":[{"description":"a","unitPrice":100}]},
        {"id":"C","docType":"invoice","status":"cancelled","clientName":"Sara","issueDate":"2024-01-01T00:00:00.000","lines":[{"description":"c","unitPrice":70}]},
        {"id":"Q","docType":"quote","status":"sent","clientName":"Sara","issueDate":"2024-01-02T00:00:00.000","lines":[{"description":"q","unitPrice":70}]}
    ])");
    // Sara's first 150 pays the 100 of O and puts the other 50 on N, leaving 30 of its 80 open.
    // The second 150 has the same party, date and amount and puts nothing more on the invoices.
    const SheetPlan payments = plan(ImportKind::customerPayments, kPaymentFields,
                                    {{"Sara", "150", "2024-03-01", "first", "cash"}, {"Nobody", "-20", "2024-03-01", "", ""},
                                     {"Sara", "150", "2024-03-01", "", ""}, {"", "5", "", "", ""}, {"Sara", "0", "", "", ""}});
    const ImportResult result = run({payments});
    EXPECT_EQ(result.of(ImportKind::customerPayments), (KindCount{2, 0, 1}));
    // Nobody has no invoice to take the money, so the whole amount is left over. The warning shows
    // it without its sign, with two decimals.
    EXPECT_EQ(result.warnings, QStringList{"Nobody: " + w("imp_w_payment_exceeds") + " (20.00)"});
    QHash<QString, InstDocument> byId;
    for (const InstDocument& d : documents()) byId.insert(d.id, d);
    ASSERT_EQ(byId.value("O").payments.size(), 1u);
    EXPECT_EQ(byId.value("O").payments[0].amount, 100);
    // The note and the method share the payment's one note field, joined by a middle dot.
    EXPECT_EQ(byId.value("O").payments[0].note, QStringLiteral("first · cash"));
    EXPECT_EQ(byId.value("O").paymentMode, "full");
    ASSERT_EQ(byId.value("N").payments.size(), 1u);
    EXPECT_EQ(byId.value("N").payments[0].amount, 50);
    EXPECT_EQ(byId.value("N").paymentMode, "deferred");  // not paid off: its mode stays
    EXPECT_TRUE(byId.value("C").payments.empty());
    EXPECT_TRUE(byId.value("Q").payments.empty());
    // The written documents are still the records' stored form.
    // The documents the import wrote are the records' stored form.
    for (const Json& map : rows(bk::instDocuments))
        if (json::text(map, "id") == "O" || json::text(map, "id") == "N")
            EXPECT_TRUE(sameMap(InstDocument::fromMap(map, clock)->toMap(), map)) << json::dump(map);
}

TEST_F(InstImportTest, ACustomersBalanceBecomesAnOpeningInvoiceForWhatItsInvoicesDoNotHold) {
    // Each of the two clients already owes 200 on an invoice. The imported balance is a total, so
    // only the part above that 200 may become a new invoice.
    put(bk::instDocuments, R"([{"id":"A","docType":"invoice","status":"sent","clientName":"Amal","lines":[{"description":"a","unitPrice":200}]},
                               {"id":"B","docType":"invoice","status":"sent","clientName":"Badr","lines":[{"description":"b","unitPrice":200}]}])");
    // Amal's 300 leaves 100 to open. Badr's 150 is below his 200 and Chams's -10 is below nothing
    // owed, so both get a warning. Badr's 200 leaves exactly 0: skipped with no warning. The row
    // without a name is not counted.
    const SheetPlan customers = plan(ImportKind::customers, kCustomerFields,
                                     {{"Amal", "300", "0600"}, {"Badr", "150", ""}, {"Chams", "-10", ""}, {"Dalia", "", ""}, {"", "90", ""}, {"Badr", "200", ""}});
    const ImportResult result = run({customers});
    EXPECT_EQ(result.of(ImportKind::customers), (KindCount{1, 0, 4}));
    EXPECT_EQ(result.warnings, (QStringList{"Badr: " + w("imp_w_balance_below_invoices"), "Chams: " + w("imp_w_balance_below_invoices")}));
    // The seeded invoices have no batch tag, so the tag alone singles out the invoice made by the
    // run.
    std::optional<InstDocument> opening;
    for (const InstDocument& d : documents())
        if (d.importBatch) opening = d;
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->clientName, "Amal");
    EXPECT_EQ(opening->clientPhone, "0600");
    EXPECT_EQ(opening->total(), 100);
    EXPECT_EQ(opening->paymentMode, "deferred");
    EXPECT_EQ(opening->notes, w("imp_w_opening_balance"));
    // The reference is built from the comparison key, here "amal", so a later file that spells the
    // name in other case still meets the same opening invoice.
    EXPECT_EQ(opening->importRef, "OPEN|" + ImportValues::key("Amal"));
    EXPECT_TRUE(opening->payments.empty());
    // A second import of the row is known by its reference.
    EXPECT_EQ(run({customers}).of(ImportKind::customers), (KindCount{0, 0, 5}));
}

// ---- Expenses -----------------------------------------------------------------------------------

TEST_F(InstImportTest, ExpensesTakeTheInstitutionsCategoriesAndComeInOnce) {
    struct Case {
        const char* category;
        const char* expected;
    };
    // The category is found by words in the text, in more than one language, and text without a
    // known word falls to "other".
    const std::vector<Case> cases{
        {"Loyer", "rent"},       {"\u0643\u0631\u0627\u0621 \u0627\u0644\u0645\u062D\u0644", "rent"},
        {"Internet", "utilities"}, {"\u00C9lectricit\u00E9", "other"},  // only the unaccented word is sought
        {"Salaires", "other"},   {"Entretien", "maintenance"},
        {"", "other"},
    };
    std::vector<QStringList> data;
    // Amount and date both change with i, so two rows of the same category are not taken for a
    // repeat. The date is built with a fixed zero before the day, which holds for up to nine
    // cases.
    for (int i = 0; i < int(cases.size()); ++i)
        data.push_back({QString::number(10 + i), QString::fromUtf8(cases[i].category), "", "2024-01-0" + QString::number(i + 1)});
    data.push_back(data.front());  // a repeated row of the file: once
    const ImportResult result = run({plan(ImportKind::expenses, kExpenseFields, data)});
    EXPECT_EQ(result.of(ImportKind::expenses), (KindCount{int(cases.size()), 0, 1}));
    const std::vector<Json> stored = rows(bk::instExpenses);
    ASSERT_EQ(stored.size(), cases.size());
    // Relies on the expenses being stored in file order: case i has the amount 10 + i, so 10 for
    // the first Loyer row.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(json::text(stored[i], "category"), cases[i].expected) << cases[i].category;
        EXPECT_EQ(json::number(stored[i], "amount"), 10 + double(i));
        EXPECT_EQ(json::text(stored[i], "importBatch"), result.batchId);
        EXPECT_TRUE(json::text(stored[i], "docNo").startsWith("EXP")) << json::dump(stored[i]);
    }
    // The last case is the one with neither a title nor a category, which is why the last stored
    // row is looked at.
    EXPECT_EQ(json::text(stored.back(), "title"), english().label);  // no title nor category: the label
    // The seven stored expenses and the repeated row are all recognised, so the second run skips 8
    // and adds nothing.
    EXPECT_EQ(run({plan(ImportKind::expenses, kExpenseFields, data)}).of(ImportKind::expenses), (KindCount{0, 0, int(cases.size()) + 1}));
}

// ---- Whole or nothing -----------------------------------------------------------------------------

TEST_F(InstImportTest, ADryRunCountsAsTheImportAndStoresNothing) {
    // The quantity of -1 is there to raise a warning, so that comparing the warnings of the two
    // runs compares something.
    const std::vector<SheetPlan> plans{plan(ImportKind::products, kProductFields, {{"Tea", "", "", "-1"}}),
                                       plan(ImportKind::expenses, kExpenseFields, {{"40", "rent", "", ""}})};
    const ImportResult preview = run(plans, {}, true);
    // Runs after the preview on the same store. Had the preview stored Tea or the expense, this
    // run would find them present and its counts would differ.
    const ImportResult imported = run(plans);
    EXPECT_EQ(preview.counts, imported.counts);
    EXPECT_EQ(preview.warnings, imported.warnings);
    EXPECT_EQ(rows(bk::instProducts).size(), 1u);
    EXPECT_EQ(rows(bk::instImportBatches).size(), 1u);
}

TEST_F(InstImportTest, AWriteFailingHalfWayLeavesNothingAndTheNextGoesThroughWhole) {
    put(bk::instDocuments, R"([{"id":"O","docType":"invoice","status":"sent","clientName":"Sara","lines":[{"description":"a","unitPrice":100}]}])");
    const std::string documentsBefore = storedText(bk::instDocuments);
    // Each plan changes a different list: products, documents through the payment, and expenses.
    // The rollback therefore has to cover new rows as well as a change to an existing invoice.
    const std::vector<SheetPlan> plans{plan(ImportKind::products, kProductFields, {{"Tea", "4", "5", "1"}}),
                                       plan(ImportKind::customerPayments, kPaymentFields, {{"Sara", "30", "", "", ""}}),
                                       plan(ImportKind::expenses, kExpenseFields, {{"40", "rent", "", ""}})};
    // The batch list is the last written: its failure must take the lists written before it back.
    kavlo_test::refuseWritesOf(instDb(), "inst_import_batches");
    // Uses attempt because the failure is the expected outcome here.
    const Result<ImportResult, ImportError> failed = attempt(plans);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ImportError::storage);
    // Writes have to be accepted again before the second run, which then starts from the untouched
    // lists.
    kavlo_test::acceptWrites(instDb());
    EXPECT_TRUE(rows(bk::instProducts).empty());
    EXPECT_TRUE(rows(bk::instExpenses).empty());
    EXPECT_TRUE(rows(bk::instImportBatches).empty());
    // Compares the raw text, so even a rewrite with the same content but another form would show.
    EXPECT_EQ(storedText(bk::instDocuments), documentsBefore);

    // The same plans again. One product, one expense and one payment prove that the failed run
    // left nothing that counts as known or is added to.
    const ImportResult result = run(plans);
    EXPECT_EQ(rows(bk::instProducts).size(), 1u);
    EXPECT_EQ(rows(bk::instExpenses).size(), 1u);
    EXPECT_EQ(documents().front().payments.size(), 1u);
    EXPECT_EQ(json::text(rows(bk::instImportBatches)[0], "id"), result.batchId);
}

TEST_F(InstImportTest, WhatCannotBeReadIsNeverWrittenOver) {
    // A product map of the wrong kinds is carried on as it is, beside the rows written.
    const std::string odd = R"({"id":"X","docNo":"P-000001","name":7,"qty":"many"})";
    // Both rows already have a docNo, so the numbering has nothing to add to them and the odd one
    // can be compared as text, member order included.
    put(bk::instProducts, "[" + odd + R"(,{"id":"P","docNo":"P-000002","name":"Tea","buyPrice":1,"sellPrice":2}])");
    // Tea is updated and Salt added, which with the odd row makes three.
    run({plan(ImportKind::products, kProductFields, {{"Tea", "3"}, {"Salt", "1"}})}, {ExistingMode::update, ExistingMode::skip});
    const std::vector<Json> stored = rows(bk::instProducts);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(json::dump(stored[0]), odd);
    EXPECT_EQ(product("Tea")->buyPrice, 3);

    // A list whose stored text cannot be read refuses the preview, the import and the undo.
    const std::string productsBefore = storedText(bk::instProducts);
    // Only the expense list is broken, yet the product rows of the same run may not go in either:
    // the lists are read before anything is written.
    put(bk::instExpenses, "this is not a list");
    const std::vector<SheetPlan> plans{plan(ImportKind::products, kProductFields, {{"Rice", "3"}}),
                                       plan(ImportKind::expenses, kExpenseFields, {{"40", "rent", "", ""}})};
    for (const bool dryRun : {true, false}) {
        const Result<ImportResult, ImportError> refused = attempt(plans, {}, dryRun);
        ASSERT_FALSE(refused) << dryRun;
        EXPECT_EQ(refused.error(), ImportError::unreadableStored);
    }
    // The batch to undo made no expense, but the undo is still refused while that list is
    // unreadable.
    const Result<UndoResult, ImportError> undone = undo(json::text(rows(bk::instImportBatches)[0], "id"));
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(), ImportError::unreadableStored);
    EXPECT_EQ(storedText(bk::instProducts), productsBefore);
    EXPECT_EQ(rows(bk::instImportBatches).size(), 1u);
    // A refused undo must not mark the batch, or a later attempt would find it already undone and
    // do nothing.
    EXPECT_FALSE(json::boolean(rows(bk::instImportBatches)[0], "undone"));
}

// ---- Undo ---------------------------------------------------------------------------------------

TEST_F(InstImportTest, UndoTakesOutExactlyTheBatchAndKeepsWhatWasUsedSince) {
    // Each list starts with something the batch did not make: Tea from an earlier import, an
    // invoice of Sara and an expense. All three must be there after the undo.
    put(bk::instProducts, R"([{"id":"P1","name":"Tea","buyPrice":3,"sellPrice":5,"qty":8,"importBatch":"IMP1"}])");
    put(bk::instDocuments, R"([{"id":"O","docType":"invoice","status":"sent","clientName":"Sara","issueDate":"2024-01-01T00:00:00.000","lines":[{"description":"a","unitPrice":100}]}])");
    put(bk::instExpenses, R"([{"title":"Own","amount":5,"category":"other","date":"2024-01-01T00:00:00.000"}])");
    // One batch with each sort of change: Tea updated, Salt and Sugar made, three invoices, a
    // payment on the older invoice O, and an expense.
    const ImportResult imported = run({plan(ImportKind::products, kProductFields, {{"Tea", "4", "6", "2"}, {"Salt", "1"}, {"Sugar", "2"}}),
                                       plan(ImportKind::sales, kSalesFields,
                                            {{"F-1", "", "Ali", "30", "", "", "", "", "", ""},
                                             {"F-2", "", "Badr", "40", "0", "", "", "", "", ""},
                                             {"F-3", "", "Chams", "50", "", "", "", "", "", ""}}),
                                       plan(ImportKind::customerPayments, kPaymentFields, {{"Sara", "30", "", "", ""}}),
                                       plan(ImportKind::expenses, kExpenseFields, {{"40", "rent", "", ""}})},
                                      {ExistingMode::update, ExistingMode::skip});
    const QString batch = imported.batchId;

    // Since the import: F-2 took a payment of its own, F-3 was edited, a new invoice uses Sugar.
    std::vector<Json> docs = rows(bk::instDocuments);
    QString sugarId;
    for (const InstProduct& p : products())
        if (p.name == "Sugar") sugarId = p.id;
    // Edits the stored maps directly, as later use would leave them. F-2 was imported with 0 paid,
    // so the payment "own" is its only one; F-3 was paid whole by the import and now differs only
    // in its modification time.
    for (Json& d : docs) {
        if (json::text(d, "serial") == "F-2")
            d["payments"].push_back(Json{{"id", "own"}, {"label", "cash"}, {"amount", 10}, {"paidDate", "2024-03-06"}});
        if (json::text(d, "serial") == "F-3") d["modifiedAt"] = "2024-03-06T10:00:00.000";
    }
    // The product line names Sugar by its id, and even this draft counts as use: Sugar has to
    // stay.
    docs.push_back(Json{{"id", "U"}, {"docType", "invoice"}, {"status", "draft"}, {"clientName", "Zed"},
                        {"lines", Json::array({Json{{"kind", "product"}, {"description", "Sugar"}, {"productId", sugarId.toStdString()}, {"unitPrice", 2}}})}});
    put(bk::instDocuments, kavlo_test::textOf(docs));

    const Result<UndoResult, ImportError> undone = undo(batch);
    ASSERT_TRUE(undone);
    // Removed: F-1, the expense, Salt. Kept: F-2, F-3 (untagged), Sugar (untagged).
    EXPECT_EQ(undone->removed, 3);
    // Tea and the invoice O are in neither count: they existed before the batch and are only put
    // back to what they were.
    EXPECT_EQ(undone->kept, 3);

    // The seeded invoices have no serial, so they are found by their id.
    QHash<QString, InstDocument> bySerial;
    for (const InstDocument& d : documents()) bySerial.insert(d.serial.isEmpty() ? d.id : d.serial, d);
    EXPECT_FALSE(bySerial.contains("F-1"));
    ASSERT_TRUE(bySerial.contains("F-2") && bySerial.contains("F-3"));
    EXPECT_FALSE(bySerial.value("F-2").importBatch);
    ASSERT_EQ(bySerial.value("F-2").payments.size(), 1u);
    // The user's payment stays when the batch's own are taken out.
    EXPECT_EQ(bySerial.value("F-2").payments[0].id, "own");
    EXPECT_TRUE(bySerial.value("F-3").payments.empty());  // the batch's payment went
    EXPECT_FALSE(bySerial.value("F-3").importBatch);
    // The invoice is older than the batch, so it stays and loses only the 30 the batch had put on
    // it.
    EXPECT_TRUE(bySerial.value("O").payments.empty());
    EXPECT_TRUE(bySerial.contains("U"));

    const std::vector<Json> expenses = rows(bk::instExpenses);
    ASSERT_EQ(expenses.size(), 1u);
    EXPECT_EQ(json::text(expenses[0], "title"), "Own");

    EXPECT_FALSE(product("Salt"));
    // Kept but without its batch tag, so it now belongs to no import.
    ASSERT_TRUE(product("Sugar"));
    EXPECT_FALSE(product("Sugar")->importBatch);
    // Tea has its earlier fields back, its earlier batch tag included.
    const InstProduct tea = *product("Tea");
    EXPECT_EQ(tea.buyPrice, 3);
    EXPECT_EQ(tea.sellPrice, 5);
    EXPECT_EQ(tea.qty, 8);
    EXPECT_EQ(tea.importBatch, "IMP1");

    // The record is marked and not deleted; the mark is what makes a second undo do nothing.
    const Json record = rows(bk::instImportBatches)[0];
    EXPECT_TRUE(json::boolean(record, "undone"));
    EXPECT_FALSE(json::text(record, "undoneAt").isEmpty());
    // Once only; an unknown batch changes nothing.
    const std::string after = storedText(bk::instDocuments);
    // Both ids give success with zero counts: asking again, or for a batch that does not exist, is
    // not an error.
    for (const QString& id : {batch, QStringLiteral("IMP0")}) {
        const Result<UndoResult, ImportError> again = undo(id);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->removed + again->kept, 0);
    }
    EXPECT_EQ(storedText(bk::instDocuments), after);
    // An undone batch still appears in the history.
    const std::vector<Json> history = kavlo_test::await(InstImportEngine::history(*context.books)).value();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(json::text(history[0], "id"), batch);
}

// A product the undo removes takes what was kept beside it since the import (its shelf, its dated
// lots, its tracking mark, what was recorded as taken from those lots); a product a document uses
// keeps all of it, and so does every other product. All of it is one change with the rest.
TEST_F(InstImportTest, UndoTakesAwayTheSideEntriesAndLotsOfTheProductsItRemoves) {
    // Two products from one batch with different fates: Salt will be unused when the undo comes,
    // Sugar will be on an invoice. OTHER, which appears only in the side tables, stands for the
    // products outside the batch.
    const ImportResult imported = run({plan(ImportKind::products, kProductFields, {{"Salt", "1", "2", "3"}, {"Sugar", "1", "2", "5"}})});
    const std::string salt = product("Salt")->id.toStdString();
    const std::string sugar = product("Sugar")->id.toStdString();
    // Since the import: both got a shelf and dated lots; an invoice sold Sugar from its lot; an
    // older reference still names a part of Salt's lot (the ids of the lots tell whose they are).
    put(bk::instProductMeta, R"({")" + salt + R"(":{"shelfId":"sh1"},")" + sugar + R"(":{"shelfId":"sh1"},"OTHER":{"cartonSize":6}})");
    // The ids are given at import, so they are spliced into the text. The three allocations cover
    // the cases: OLD draws only on Salt's lot, U only on Sugar's, and MIX on Salt's and on another
    // product's.
    put(bk::instExpiry, R"({"tracked":{")" + salt + R"(":true,")" + sugar + R"(":true,"OTHER":true},"lots":[)"
                        R"({"id":"L-SALT","productId":")" + salt + R"(","qty":3,"consumed":1,"expiry":"2024-09-01"},)"
                        R"({"id":"L-SUGAR","productId":")" + sugar + R"(","qty":5,"consumed":2,"expiry":"2024-09-01"},)"
                        R"({"id":"L-OTHER","productId":"OTHER","qty":4,"consumed":1,"expiry":"2024-09-01"}],)"
                        R"("allocs":{"OLD":[{"lot":"L-SALT","qty":1}],"U":[{"lot":"L-SUGAR","qty":2}],)"
                        R"("MIX":[{"lot":"L-SALT","qty":0.5},{"lot":"L-OTHER","qty":1}]}})");
    put(bk::instDocuments, R"([{"id":"U","docType":"invoice","status":"sent","clientName":"Zed","lines":[{"kind":"product",)"
                           R"("description":"Sugar","productId":")" + sugar + R"(","qty":2,"unitPrice":2}],"stockApplied":{")" + sugar + R"(":2}}])");
    const std::string metaBefore = storedText(bk::instProductMeta);
    const std::string lotsBefore = storedText(bk::instExpiry);

    // A write failing at the last list takes nothing away, beside the lists or in them.
    kavlo_test::refuseWritesOf(instDb(), "inst_import_batches");
    // The batch list is refused, so the undo fails after it had the other changes to make; the
    // shelf entries, the lots and Salt itself must all still be there.
    const Result<UndoResult, ImportError> failed = undo(imported.batchId);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ImportError::storage);
    kavlo_test::acceptWrites(instDb());
    EXPECT_EQ(storedText(bk::instProductMeta), metaBefore);
    EXPECT_EQ(storedText(bk::instExpiry), lotsBefore);
    EXPECT_TRUE(product("Salt"));

    // The failed attempt did not mark the batch, so the same undo can now go through.
    const Result<UndoResult, ImportError> undone = undo(imported.batchId);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->removed, 1);
    EXPECT_EQ(undone->kept, 1);
    EXPECT_FALSE(product("Salt"));
    ASSERT_TRUE(product("Sugar"));

    const Json meta = *json::parse(storedText(bk::instProductMeta));
    EXPECT_FALSE(meta.contains(salt));
    EXPECT_EQ(meta[sugar]["shelfId"], "sh1");
    EXPECT_EQ(meta["OTHER"]["cartonSize"], 6);
    const Json lots = *json::parse(storedText(bk::instExpiry));
    EXPECT_FALSE(lots["tracked"].contains(salt));
    EXPECT_EQ(lots["tracked"][sugar], true);
    EXPECT_EQ(lots["tracked"]["OTHER"], true);
    QStringList lotIds;
    for (const Json& lot : lots["lots"]) lotIds << json::text(lot, "id");
    // The lots left keep their order.
    EXPECT_EQ(lotIds, QStringList({"L-SUGAR", "L-OTHER"}));
    // The consumed 2 of Sugar's lot is not given back, since the invoice that took it still
    // stands.
    EXPECT_EQ(lots["lots"][0]["consumed"], 2);
    // An allocation whose last part goes is removed with its key, not left as an empty list.
    EXPECT_FALSE(lots["allocs"].contains("OLD"));
    EXPECT_EQ(json::dump(lots["allocs"]["U"]), R"([{"lot":"L-SUGAR","qty":2}])");
    // Only Salt's 0.5 is taken out; the part drawn from the other product's lot is untouched.
    EXPECT_EQ(json::dump(lots["allocs"]["MIX"]), R"([{"lot":"L-OTHER","qty":1}])");
}

// A side table whose stored text cannot be read is never written over: the removed product's lots
// still go, its unreadable side table stays as stored.
TEST_F(InstImportTest, UndoLeavesAnUnreadableSideTableAsStored) {
    // Unlike the main lists, where unreadable text refuses the undo, an unreadable side table does
    // not stop it.
    const ImportResult imported = run({plan(ImportKind::products, kProductFields, {{"Salt", "1", "2", "3"}})});
    const std::string salt = product("Salt")->id.toStdString();
    put(bk::instProductMeta, "not an object");
    put(bk::instExpiry, R"({"tracked":{},"lots":[{"id":"L1","productId":")" + salt + R"(","qty":3,"consumed":0,"expiry":"2024-09-01"}],"allocs":{}})");
    const Result<UndoResult, ImportError> undone = undo(imported.batchId);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->removed, 1);
    EXPECT_EQ(storedText(bk::instProductMeta), "not an object");
    EXPECT_TRUE((*json::parse(storedText(bk::instExpiry)))["lots"].empty());
}

TEST_F(InstImportTest, TheOpenModuleShowsWhatAnImportAndItsUndoWrote) {
    kavlo::institution::InstitutionState state(*context.books, {});
    state.start();
    // The state loads in the background; changing its rows earlier could be lost to the load.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !state.loading(); }));
    // The module's own save is not news to it.
    state.expenses().rows.insert(0, Json{{"title", "Own"}, {"amount", 5}, {"category", "other"}, {"date", "2024-03-01T00:00:00.000"}});
    ASSERT_TRUE(kavlo_test::await(state.saveAll()).value().isEmpty());
    // Lets pending notices arrive first. Without this the next check could pass merely because the
    // notice of the module's own save had not come yet.
    kavlo_test::settle();
    EXPECT_FALSE(state.reloadWaiting());

    const ImportResult imported = run({plan(ImportKind::expenses, kExpenseFields, {{"40", "rent", "Rent", ""}})});
    // The first pass follows the import, with Own and Rent making 2 rows. It ends by undoing the
    // batch, whose notice the second pass then waits for, with Own alone left.
    for (const std::size_t expected : {std::size_t(2), std::size_t(1)}) {
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.reloadWaiting(); })) << expected;
        // The waiting reload is carried out by this tick, so the new rows are looked for only
        // after it.
        state.reloadTick();
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.expenses().rows.size() == expected; })) << expected;
        if (expected == 2) ASSERT_TRUE(undo(imported.batchId));
    }
    EXPECT_EQ(json::text(state.expenses().rows[0], "title"), "Own");
}

// ---- Size and outside text ------------------------------------------------------------------------

TEST_F(InstImportTest, TenThousandRowsAreWrittenInOneChange) {
    std::vector<QStringList> data;
    for (int i = 0; i < 10000; ++i) data.push_back({"Item " + QString::number(i), "2", "3", "1"});
    // Has to be connected before the import starts, or the announcement could be missed.
    QSignalSpy written(context.books.get(), &kavlo::books::Books::changed);
    auto progress = std::make_shared<ImportProgress>();
    clock.advanceMs(1000);
    // Calls the engine directly because attempt has no parameter for the progress object, which is
    // shared so that it can be read after the run.
    auto result = kavlo_test::await(InstImportEngine::apply(InstImportServices{*context.books, &clock},
                                                            {plan(ImportKind::products, kProductFields, data)}, english(), kCommercial,
                                                            {}, false, {}, progress));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->of(ImportKind::products).added, 10000);
    // Counts the rows gone through, so it ends at the number of rows in the sheet.
    EXPECT_EQ(progress->done.load(), 10000u);
    EXPECT_TRUE(progress->writing.load());
    EXPECT_EQ(rows(bk::instProducts).size(), 10000u);
    // One announcement carries the products and the batch together.
    int withProducts = 0;
    // Each announcement carries the list of changed keys as its first argument. Announcements
    // without the product list are passed over, since only those that show products have to show
    // the batch too.
    for (const QList<QVariant>& call : written) {
        const QStringList keys = call.at(0).toStringList();
        if (!keys.contains("inst_products")) continue;
        ++withProducts;
        EXPECT_TRUE(keys.contains("inst_import_batches"));
    }
    // Exactly one: a listener never sees the 10000 products arrive in parts.
    EXPECT_EQ(withProducts, 1);
}

TEST_F(InstImportTest, OutsideTextOfAnyShapeIsReadWithoutHarm) {
    const QString huge(200000, QChar(u'\u0645'));
    // A 1 followed by 400 zeros is beyond the range of a double, which ends near 1.8e308, so
    // reading it as a plain number would give infinity.
    const QString endless = "1" + QString(400, QChar(u'0'));
    // Puts very long text, numbers too large to hold, words such as "NaN" and "inf", impossible
    // dates, blank names and empty rows into the columns of four kinds in one run, which must
    // still succeed.
    const ImportResult result = run({
        plan(ImportKind::products, kProductFields,
             {{huge, endless, "abc", "NaN"}, {"Tea", "-0", "inf", endless}, {" \uFEFF\u00A0 ", "1", "1", "1"}, {}}),
        plan(ImportKind::sales, kSalesFields, {{"F-1", "31/31/2024", huge, endless, endless, "", huge, endless, endless, ""}, {"", "", "", "", "", "", "", "", "", ""}}),
        plan(ImportKind::customerPayments, kPaymentFields, {{"x", endless, "", "", ""}, {"x", "--5", "2024-99-99", "", ""}}),
        plan(ImportKind::expenses, kExpenseFields, {{"(1,500)", huge, huge, "not a date"}}),
    });
    EXPECT_EQ(result.of(ImportKind::products).added, 2);  // the name of blanks is no name
    EXPECT_EQ(result.of(ImportKind::sales).added, 1);
    EXPECT_EQ(result.of(ImportKind::expenses).added, 1);
    ASSERT_TRUE(product(huge.toUtf8().constData()));
    for (const InstProduct& p : products()) {
        // An infinite or undefined value would spread into each total computed from it, so none
        // may reach the store.
        EXPECT_TRUE(std::isfinite(p.buyPrice) && std::isfinite(p.sellPrice) && std::isfinite(p.qty)) << p.name.left(10).toStdString();
        EXPECT_GE(p.qty, 0);
    }
    for (const InstDocument& d : documents()) EXPECT_TRUE(std::isfinite(d.total()) && std::isfinite(d.paidTotal()));
    const std::vector<Json> expenses = rows(bk::instExpenses);
    ASSERT_EQ(expenses.size(), 1u);
    // The brackets make the amount read as -1500; the expense is stored without the sign.
    EXPECT_EQ(json::number(expenses[0], "amount"), 1500);
    EXPECT_EQ(json::text(expenses[0], "date"), json::text(rows(bk::instImportBatches)[0], "date"));  // no date read: the run's
}
