// The institution's documents as one change of the books each: numbers beside the shop's, the stock
// a document holds and the lots it took, payments, the trash, quotes turned into invoices, official
// serials, a client's older credit, the one-time baseline, and stored texts that cannot be read.

#include "institution/core/inst_documents.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"

#include "../services/store_fixture.h"
#include "awaited.h"
#include "held_workers.h"
#include "log_capture.h"
#include "wait.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
using kavlo::Result;
namespace keys = kavlo::books::keys;

class InstDocumentsTest : public kavlo_test::StoreTest {
protected:
    DocBooks in{*context.books, clock};

    LocalDb& inst() { return context.store.named(QStringLiteral("institution")); }
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    std::string storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or("-"); }
    Json stored(kavlo::books::StorageKey key) { return *json::parse(storedText(key)); }
    double qtyOf(const char* productId) {
        for (const Json& p : stored(keys::instProducts))
            if (p["id"] == productId) return p["qty"].get<double>();
        return -1;
    }
    Json storedDocument(const QString& id) {
        for (const Json& d : stored(keys::instDocuments))
            if (d["id"] == id.toStdString()) return d;
        return Json();
    }
    std::string applied(const QString& id) {
        const Json d = storedDocument(id);
        return d.contains("stockApplied") ? json::dump(d["stockApplied"]) : "{}";
    }

    void products(const char* rows) { put(keys::instProducts, rows); }
    void twoProducts() {
        products(R"([{"id":"A","name":"Apples","qty":10.0,"status":"active"},{"id":"B","name":"Bread","qty":10.0,"status":"active"}])");
    }

    static InstDocLine productLine(const char* id, double qty, double price = 1) {
        InstDocLine line;
        line.kind = QStringLiteral("product");
        line.productId = QString::fromLatin1(id);
        line.description = QString::fromLatin1(id);
        line.qty = qty;
        line.unitPrice = price;
        return line;
    }
    InstDocument invoice(std::vector<InstDocLine> lines) {
        InstDocument d = InstDocument::make(QStringLiteral("invoice"), clock);
        d.clientName = QStringLiteral("Client");
        d.lines = std::move(lines);
        return d;
    }
    InstDocument save(InstDocument d, std::optional<QString> actor = std::nullopt) {
        Result<InstDocument, DocRefusal> r = awaited(upsertDocument(in, std::move(d), actor));
        EXPECT_TRUE(r) << (r ? 0 : int(r.error().error));
        return r ? *r : InstDocument{};
    }
    // Marks the one-time baseline as run, for the tests of other rules.
    void baselineDone() { put(keys::instStockBaseline, "1"); }
};

TEST_F(InstDocumentsTest, QuotesAndInvoicesAreNumberedBesideTheShopsInvoices) {
    baselineDone();
    put(keys::docCounters, R"({"SI":41,"QT":2})");
    const InstDocument first = save(invoice({}));
    InstDocument quote = InstDocument::make(QStringLiteral("quote"), clock);
    quote = save(quote);
    const InstDocument second = save(invoice({}));
    EXPECT_EQ(first.docNo, "SI-000042");
    EXPECT_EQ(quote.docNo, "QT-000003");
    EXPECT_EQ(second.docNo, "SI-000043");
    // One set of counters, in the main database: the shop's next invoice follows the institution's.
    EXPECT_EQ(stored(keys::docCounters)["SI"], 43);
    EXPECT_EQ(stored(keys::docCounters)["QT"], 3);
    EXPECT_FALSE(inst().getString(QStringLiteral("kavlo_doc_counters")));
    // A saved document keeps its number at its next save.
    EXPECT_EQ(save(first, QStringLiteral("owner")).docNo, "SI-000042");
}

TEST_F(InstDocumentsTest, StockFollowsTheProductLinesByDifference) {
    baselineDone();
    twoProducts();
    struct Step {
        const char* what;
        std::vector<InstDocLine> lines;
        const char* status;
        double a;
        double b;
        const char* applied;
    };
    const std::vector<Step> steps{
        {"A x 3 and B x 2", {productLine("A", 3), productLine("B", 2)}, "draft", 7, 8, R"({"A":3.0,"B":2.0})"},
        {"A x 5, no B", {productLine("A", 5)}, "draft", 5, 10, R"({"A":5.0})"},
        {"saved again unchanged", {productLine("A", 5)}, "draft", 5, 10, R"({"A":5.0})"},
        {"lowered to A x 1 plus a service line", {productLine("A", 1), InstDocLine{}}, "draft", 9, 10, R"({"A":1.0})"},
        {"two lines of one product", {productLine("A", 1), productLine("A", 2)}, "draft", 7, 10, R"({"A":3.0})"},
        {"cancelled", {productLine("A", 3)}, "cancelled", 10, 10, "{}"},
        {"sent again", {productLine("A", 3)}, "sent", 7, 10, R"({"A":3.0})"},
    };
    InstDocument d = invoice({});
    for (const Step& s : steps) {
        d.lines = s.lines;
        d.status = QString::fromLatin1(s.status);
        d = save(d, QStringLiteral("owner"));
        EXPECT_EQ(qtyOf("A"), s.a) << s.what;
        EXPECT_EQ(qtyOf("B"), s.b) << s.what;
        EXPECT_EQ(applied(d.id), s.applied) << s.what;
    }
    ASSERT_TRUE(awaited(trashDocument(in, d.id, QStringLiteral("owner"))));
    EXPECT_EQ(qtyOf("A"), 10);
    EXPECT_EQ(applied(d.id), "{}");
    EXPECT_EQ(storedDocument(d.id)["status"], "trashed");
    EXPECT_EQ(storedDocument(d.id)["deletedBy"], "owner");
    // A quote holds no stock.
    InstDocument quote = InstDocument::make(QStringLiteral("quote"), clock);
    quote.lines = {productLine("A", 4)};
    quote = save(quote);
    EXPECT_EQ(qtyOf("A"), 10);
    EXPECT_EQ(applied(quote.id), "{}");
}

TEST_F(InstDocumentsTest, DatedLotsAreTakenExpiryFirstGivenBackOnTrashAndARefusalWritesNothing) {
    baselineDone();
    products(R"([{"id":"M","name":"Milk","qty":10.0,"status":"active"}])");
    // The fixture's day is 2024-03-05: lot OLD expired, SOON and LATE good.
    put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[)"
                          R"({"id":"LATE","productId":"M","qty":4.0,"consumed":0.0,"expiry":"2024-09-01"},)"
                          R"({"id":"OLD","productId":"M","qty":2.0,"consumed":0.0,"expiry":"2024-03-01"},)"
                          R"({"id":"SOON","productId":"M","qty":3.0,"consumed":0.0,"expiry":"2024-04-01"}],"allocs":{}})");
    const std::string before = storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instDocuments);
    const Result<InstDocument, DocRefusal> refused = awaited(upsertDocument(in, invoice({productLine("M", 8)})));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, DocError::stockRefused);
    EXPECT_EQ(refused.error().items, QStringList{QStringLiteral("Milk (7)")});
    EXPECT_EQ(storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instDocuments), before);

    const InstDocument d = save(invoice({productLine("M", 5)}));
    Json lots = stored(keys::instExpiry);
    EXPECT_EQ(json::dump(lots["allocs"][d.id.toStdString()]), R"([{"lot":"SOON","qty":3.0},{"lot":"LATE","qty":2.0}])");
    EXPECT_EQ(qtyOf("M"), 5);
    ASSERT_TRUE(awaited(trashDocument(in, d.id, QStringLiteral("owner"))));
    lots = stored(keys::instExpiry);
    EXPECT_FALSE(lots["allocs"].contains(d.id.toStdString()));
    for (const Json& lot : lots["lots"]) EXPECT_EQ(lot["consumed"], 0.0) << lot["id"];
    EXPECT_EQ(qtyOf("M"), 10);
}

TEST_F(InstDocumentsTest, PaymentsAreReplacedByIdOrAppended) {
    baselineDone();
    InstDocument d = save(invoice({InstDocLine{QStringLiteral("service"), QStringLiteral("Audit"), {}, 1, {}, 100}}));
    InstPayment advance;
    advance.id = QStringLiteral("p1");
    advance.amount = 40;
    ASSERT_TRUE(awaited(savePayment(in, d.id, advance)));
    advance.paidDate = QStringLiteral("2024-03-05");
    ASSERT_TRUE(awaited(savePayment(in, d.id, advance)));
    InstPayment rest;
    rest.id = QStringLiteral("p2");
    rest.amount = 60;
    ASSERT_TRUE(awaited(savePayment(in, d.id, rest)));
    ASSERT_TRUE(awaited(savePayment(in, QStringLiteral("nobody"), rest)));
    const InstDocument read = *documentById(in, d.id);
    ASSERT_EQ(read.payments.size(), 2u);
    EXPECT_EQ(read.paidTotal(), 40);
    EXPECT_EQ(read.paymentState(), "partial");
}

TEST_F(InstDocumentsTest, AQuoteBecomesADraftInvoiceThatTakesStockOnlyWhenSaved) {
    baselineDone();
    twoProducts();
    InstDocument quote = InstDocument::make(QStringLiteral("quote"), clock);
    quote.lines = {productLine("A", 2)};
    quote.taxRate = 19;
    quote.serial = QStringLiteral("DEV-2024-0001");
    quote = save(quote);
    const Result<InstDocument, DocRefusal> made = awaited(convertQuoteToInvoice(in, quote));
    ASSERT_TRUE(made);
    EXPECT_NE(made->id, quote.id);
    EXPECT_EQ(made->status, "draft");
    EXPECT_TRUE(made->serial.isEmpty());
    EXPECT_EQ(made->quoteSourceId, quote.id);
    EXPECT_EQ(made->taxRate, 19);
    EXPECT_TRUE(made->docNo.startsWith(QStringLiteral("SI-")));
    EXPECT_EQ(storedDocument(quote.id)["status"], "converted");
    EXPECT_EQ(storedDocument(quote.id)["convertedToId"], made->id.toStdString());
    EXPECT_EQ(qtyOf("A"), 10);
    save(*made);
    EXPECT_EQ(qtyOf("A"), 8);
}

TEST_F(InstDocumentsTest, OfficialSerialsAreGivenOnceFromTheProfilesCounters) {
    baselineDone();
    put(keys::orgInfo, R"({"name":"Clinic","nextSerial":"7","serialPrefix":" ABC "})");
    InstDocument d = save(invoice({}));
    InstDocument copy = d;  // a second export of the same document, started before the first ended
    ASSERT_EQ(*awaited(assignSerial(in, d)), "ABC-2024-0007");
    EXPECT_EQ(*awaited(assignSerial(in, d)), "ABC-2024-0007");
    EXPECT_EQ(*awaited(assignSerial(in, copy)), "ABC-2024-0007");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "8");
    EXPECT_EQ(storedDocument(d.id)["serial"], "ABC-2024-0007");
    EXPECT_EQ(stored(keys::orgInfo)["name"], "Clinic");

    InstDocument quote = InstDocument::make(QStringLiteral("quote"), clock);
    EXPECT_EQ(*awaited(assignSerial(in, quote)), "ABC-DEV-2024-0001");
    put(keys::orgInfo, R"({"nextSerial":"x"})");
    InstDocument other = invoice({});
    EXPECT_EQ(*awaited(assignSerial(in, other)), "2024-0001");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "2");
}

TEST_F(InstDocumentsTest, OldCreditMatchesByPhoneElseByNameAndLeavesOutCancelledAndTrashed) {
    baselineDone();
    auto owed = [&](const char* name, const char* phone, double price, const char* status = "draft") {
        InstDocument d = invoice({InstDocLine{QStringLiteral("service"), QStringLiteral("x"), {}, 1, {}, price}});
        d.clientName = QString::fromLatin1(name);
        d.clientPhone = QString::fromLatin1(phone);
        d.status = QString::fromLatin1(status);
        return save(d);
    };
    const InstDocument mine = owed("Sara", "0600", 100);
    owed("Other name", " 0600 ", 20);
    owed("Sara", "0700", 400);
    owed("Sara", "0600", 1000, "cancelled");
    const InstDocument trashed = owed("Sara", "0600", 3000);
    ASSERT_TRUE(awaited(trashDocument(in, trashed.id, QStringLiteral("owner"))));
    EXPECT_EQ(oldCreditForClient(in, QStringLiteral("Sara"), QStringLiteral("0600")), 120);
    EXPECT_EQ(oldCreditForClient(in, QStringLiteral("Sara"), QStringLiteral("0600"), mine.id), 20);
    EXPECT_EQ(oldCreditForClient(in, QStringLiteral(" Sara "), QString()), 500);
    EXPECT_EQ(oldCreditForClient(in, QString(), QStringLiteral("  ")), 0);
}

TEST_F(InstDocumentsTest, TheBaselineTakesOlderInvoicesStockOnceAndRecordsTheDesksSales) {
    products(R"([{"id":"A","name":"Apples","qty":10.0},{"id":"M","name":"Milk","qty":10.0}])");
    // M is tracked with only 1 unexpired unit: the invoice wanting 4 is refused and left.
    put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[{"id":"L","productId":"M","qty":1.0,"consumed":0.0,"expiry":"2099-01-01"}],"allocs":{}})");
    put(keys::instDocuments,
        R"([{"id":"old","docType":"invoice","lines":[{"kind":"product","productId":"A","qty":3}]},)"
        R"({"id":"short","docType":"invoice","lines":[{"kind":"product","productId":"M","qty":4}]},)"
        R"({"id":"desk","docType":"invoice","sellerId":"s1","lines":[{"kind":"product","productId":"A","description":"Apples","qty":5}]},)"
        R"({"id":"gone","docType":"invoice","status":"cancelled","lines":[{"kind":"product","productId":"A","qty":9}]},)"
        R"({"id":"q","docType":"quote","lines":[{"kind":"product","productId":"A","qty":9}]}])");
    put(keys::instSellerReturns, R"([{"id":"r1","invoiceId":"desk","items":[{"name":" Apples ","qty":2}]}])");

    ASSERT_TRUE(awaited(ensureStockBaseline(in)));
    EXPECT_EQ(qtyOf("A"), 7);  // only the old invoice took stock: the desk's sale had taken its own
    EXPECT_EQ(qtyOf("M"), 10);
    EXPECT_EQ(applied(QStringLiteral("old")), R"({"A":3.0})");
    EXPECT_EQ(applied(QStringLiteral("desk")), R"({"A":3.0})");
    EXPECT_EQ(applied(QStringLiteral("short")), "{}");
    EXPECT_EQ(applied(QStringLiteral("gone")), "{}");
    EXPECT_EQ(storedText(keys::instStockBaseline), "1");

    // Run again, even on books that forgot it ran (a new run with the mark lost): nothing is taken twice.
    ASSERT_TRUE(awaited(ensureStockBaseline(in)));
    kavlo::books::Books again(context.store, context.docNumbering.get());
    put(keys::instStockBaseline, "");
    ASSERT_TRUE(awaited(ensureStockBaseline(DocBooks{again, clock})));
    EXPECT_EQ(qtyOf("A"), 7);
    EXPECT_EQ(applied(QStringLiteral("old")), R"({"A":3.0})");
}

// The baseline reads, works out and writes off the window: while the workers are held nothing is
// stored, the calling thread writes nothing at all, and what it changed (the documents numbered
// and holding their stock, the products, the lots, the mark) is one change, told once.
TEST_F(InstDocumentsTest, TheBaselineIsOneChangeWrittenOffTheWindow) {
    products(R"([{"id":"A","name":"Apples","qty":10.0},{"id":"M","name":"Milk","qty":10.0}])");
    put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[{"id":"L","productId":"M","qty":5.0,"consumed":0.0,"expiry":"2099-01-01"}],"allocs":{}})");
    put(keys::instDocuments,
        R"([{"id":"one","docType":"invoice","lines":[{"kind":"product","productId":"A","qty":3}]},)"
        R"({"id":"two","docType":"invoice","lines":[{"kind":"product","productId":"M","qty":2}]}])");
    put(keys::docCounters, R"({"SI":7})");
    kavlo_test::settle();
    QLoggingCategory::setFilterRules(QStringLiteral("kavlo.store.debug=true"));
    QSignalSpy told(context.books.get(), &kavlo::books::Books::changed);

    std::optional<Result<void, DocRefusal>> done;
    const QStringList lines = kavlo_test::logged([&] {
        kavlo_test::HeldWorkers held;
        auto running = ensureStockBaseline(in);
        kavlo_test::settle();
        EXPECT_EQ(qtyOf("A"), 10);
        EXPECT_EQ(storedText(keys::instStockBaseline), "-");
        EXPECT_EQ(storedText(keys::docCounters), R"({"SI":7})");
        held.let();
        done = kavlo_test::await(std::move(running));
    });
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(done && *done);
    EXPECT_EQ(lines.filter(QStringLiteral("written on the calling thread")), QStringList());

    EXPECT_EQ(qtyOf("A"), 7);
    EXPECT_EQ(qtyOf("M"), 8);
    EXPECT_EQ(applied(QStringLiteral("one")), R"({"A":3.0})");
    EXPECT_EQ(applied(QStringLiteral("two")), R"({"M":2.0})");
    EXPECT_EQ(json::dump(stored(keys::instExpiry)["allocs"]["two"]), R"([{"lot":"L","qty":2.0}])");
    EXPECT_EQ(storedDocument(QStringLiteral("one"))["docNo"], "SI-000008");
    EXPECT_EQ(storedDocument(QStringLiteral("two"))["docNo"], "SI-000009");
    EXPECT_EQ(storedText(keys::instStockBaseline), "1");

    // One change: the documents, the products, the lots and the mark told together, once.
    int withDocuments = 0;
    for (const QList<QVariant>& signal : told) {
        const QStringList keysTold = signal.at(0).toStringList();
        if (!keysTold.contains(keys::instDocuments.name())) continue;
        ++withDocuments;
        for (const kavlo::books::StorageKey key : {keys::instProducts, keys::instExpiry, keys::instStockBaseline})
            EXPECT_TRUE(keysTold.contains(key.name())) << key.key;
    }
    EXPECT_EQ(withDocuments, 1);
}

// Every write reads the documents it edits on workers in its turn: books that never read them (a
// run's first save, from an editor that read its own copy) neither read nor parse the stored
// documents on the calling thread.
TEST_F(InstDocumentsTest, AWritesFirstReadOfTheDocumentsIsMadeOnWorkers) {
    baselineDone();
    std::vector<Json> rows;
    for (int i = 0; i < 1500; ++i) {
        InstDocument d = invoice({});
        d.id = QStringLiteral("doc-%1").arg(i);
        d.docNo = QStringLiteral("SI-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        rows.push_back(d.toMap());
    }
    put(keys::instDocuments, RecordList::encodeRows(rows));
    kavlo::books::Books fresh(context.store, context.docNumbering.get());
    QLoggingCategory::setFilterRules(QStringLiteral("kavlo.store.debug=true"));
    struct Write {
        const char* name;
        std::function<bool(DocBooks)> run;
    };
    const std::vector<Write> writes{
        {"save", [this](DocBooks books) { return bool(awaited(upsertDocument(books, invoice({})))); }},
        {"payment", [](DocBooks books) {
             InstPayment payment;
             payment.id = QStringLiteral("p1");
             payment.amount = 5;
             return bool(awaited(savePayment(books, QStringLiteral("doc-7"), payment)));
         }},
        {"trash", [](DocBooks books) { return bool(awaited(trashDocument(books, QStringLiteral("doc-8"), QStringLiteral("owner")))); }},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        // Written around these books meanwhile, as a pull writes: their kept list is stale again.
        put(keys::instProducts, "[]");
        context.store.of(keys::instDocuments).setString(keys::instDocuments.name(), storedText(keys::instDocuments));
        kavlo_test::settle();
        bool written = false;
        const QStringList lines = kavlo_test::logged([&] { written = write.run(DocBooks{fresh, clock}); });
        EXPECT_TRUE(written);
        EXPECT_EQ(lines.filter(QStringLiteral("reading a list where it is asked for: inst_documents")), QStringList());
        EXPECT_EQ(lines.filter(QStringLiteral("on the window's thread")), QStringList());
    }
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(stored(keys::instDocuments).size(), 1501u);
    EXPECT_EQ(storedDocument(QStringLiteral("doc-7"))["payments"].size(), 1u);
    EXPECT_EQ(storedDocument(QStringLiteral("doc-8"))["status"], "trashed");
}

TEST_F(InstDocumentsTest, StoredDocumentsThatCannotBeReadAreCarriedOnAsStored) {
    baselineDone();
    const std::string odd1 = R"({"id":"bad1","docType":"invoice","taxRate":"abc","clientName":"Kept"})";
    const std::string odd2 = R"({"id":"bad2","lines":[3],"issueDate":"soon"})";
    put(keys::instDocuments, "[" + odd1 + R"(,{"id":"good","docType":"quote","clientName":"Fine"},)" + odd2 + "]");
    EXPECT_EQ(documents(in).size(), 1u);
    EXPECT_EQ(unreadableDocuments(in), 2);
    save(invoice({}));
    // Every member of the unreadable ones is kept as stored; like every row of the list, each takes
    // a document number.
    const auto keptAsStored = [](const Json& row, const std::string& text) {
        Json without = row;
        without.erase("docNo");
        return json::dump(without) == text && row.contains("docNo");
    };
    const Json all = stored(keys::instDocuments);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(keptAsStored(all[0], odd1)) << json::dump(all[0]);
    EXPECT_EQ(all[1]["clientName"], "Fine");
    EXPECT_TRUE(keptAsStored(all[2], odd2)) << json::dump(all[2]);
    // A write over an unreadable stored document is refused: what it held cannot be known.
    InstDocument over = invoice({});
    over.id = QStringLiteral("bad1");
    const Result<InstDocument, DocRefusal> refused = awaited(upsertDocument(in, over));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, DocError::unreadableStored);
    EXPECT_TRUE(keptAsStored(stored(keys::instDocuments)[0], odd1));
    // Unreadable lots refuse a stock move and stay as stored.
    products(R"([{"id":"A","name":"Apples","qty":10.0}])");
    put(keys::instExpiry, "{broken");
    const Result<InstDocument, DocRefusal> lots = awaited(upsertDocument(in, invoice({productLine("A", 1)})));
    ASSERT_FALSE(lots);
    EXPECT_EQ(lots.error().error, DocError::unreadableStored);
    EXPECT_EQ(storedText(keys::instExpiry), "{broken");
    EXPECT_EQ(qtyOf("A"), 10);
}

// The transaction and its wait for the disk run on a worker: the write hands the event loop back
// before it is over (nothing told yet; the worker may be storing meanwhile), and its end has
// stored the document, its stock and its lots, told once.
TEST_F(InstDocumentsTest, ASaveLeavesTheWindowFreeWhileItsWorkerWrites) {
    baselineDone();
    products(R"([{"id":"M","name":"Milk","qty":10.0,"status":"active"}])");
    put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[{"id":"L","productId":"M","qty":6.0,"consumed":0.0,"expiry":"2099-01-01"}],"allocs":{}})");
    QCoreApplication::processEvents();  // the fixture's own writes are told first
    QSignalSpy told(context.books.get(), &kavlo::books::Books::changed);
    const InstDocument d = invoice({productLine("M", 2)});
    QCoro::Task<Result<InstDocument, DocRefusal>> writing = upsertDocument(in, d);
    EXPECT_FALSE(writing.isReady());
    EXPECT_EQ(told.count(), 0);

    const Result<InstDocument, DocRefusal> written = awaited(std::move(writing));
    ASSERT_TRUE(written);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(qtyOf("M"), 8);
    EXPECT_EQ(applied(d.id), R"({"M":2.0})");
    EXPECT_EQ(json::dump(stored(keys::instExpiry)["allocs"][d.id.toStdString()]), R"([{"lot":"L","qty":2.0}])");
    EXPECT_EQ(storedDocument(d.id)["docNo"], written->docNo.toStdString());
}

// Writes started before the one before them is written take turns: each reads what the one before
// it stored, so dated stock is taken once per document and an official serial is given once.
TEST_F(InstDocumentsTest, WritesStartedTogetherTakeTurns) {
    baselineDone();
    products(R"([{"id":"M","name":"Milk","qty":10.0,"status":"active"}])");
    put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[{"id":"L","productId":"M","qty":6.0,"consumed":0.0,"expiry":"2099-01-01"}],"allocs":{}})");
    put(keys::orgInfo, R"({"nextSerial":"7"})");
    const InstDocument first = invoice({productLine("M", 2)});
    const InstDocument second = invoice({productLine("M", 3)});
    InstDocument exported = save(invoice({}));
    InstDocument exportedAgain = exported;

    auto one = upsertDocument(in, first);
    auto two = upsertDocument(in, second);
    auto serial = assignSerial(in, exported);
    auto serialAgain = assignSerial(in, exportedAgain);
    const Result<InstDocument, DocRefusal> oneWritten = awaited(std::move(one));
    const Result<InstDocument, DocRefusal> twoWritten = awaited(std::move(two));
    ASSERT_TRUE(oneWritten);
    ASSERT_TRUE(twoWritten);
    EXPECT_NE(oneWritten->docNo, twoWritten->docNo);
    EXPECT_EQ(qtyOf("M"), 5);
    const Json lots = stored(keys::instExpiry);
    EXPECT_EQ(lots["lots"][0]["consumed"], 5.0);
    EXPECT_EQ(json::dump(lots["allocs"][second.id.toStdString()]), R"([{"lot":"L","qty":3.0}])");

    EXPECT_EQ(*awaited(std::move(serial)), "2024-0007");
    EXPECT_EQ(*awaited(std::move(serialAgain)), "2024-0007");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "8");
}

// The commercial invoice's old credit and product codes are gathered off the window in a write's
// turn: started while a save of the same client's invoice is under way, they count that invoice (the
// gathering waited for it), and the window is not held meanwhile.
TEST_F(InstDocumentsTest, TheCommercialFactsAreGatheredOffTheWindowAfterTheWriteUnderWay) {
    baselineDone();
    products(R"([{"id":"A","name":"Apples","code":" AP-1 ","qty":10.0,"status":"active"},)"
             R"({"id":"B","name":"Bread","code":"","qty":10.0,"status":"active"},)"
             R"({"id":"C","name":"Cheese","code":"CH","qty":10.0,"status":"deleted"}])");
    InstDocument printed = invoice({productLine("A", 1, 50)});
    printed.clientPhone = QStringLiteral("0600");
    printed = save(printed);
    InstDocument earlier = invoice({productLine("A", 2, 30)});
    earlier.clientPhone = QStringLiteral(" 0600 ");

    auto writing = upsertDocument(in, earlier);
    QCoro::Task<CommercialFacts> gathering = commercialFacts(*context.books, printed);
    EXPECT_FALSE(gathering.isReady());
    ASSERT_TRUE(awaited(std::move(writing)));
    const CommercialFacts facts = awaited(std::move(gathering));
    EXPECT_DOUBLE_EQ(facts.oldCredit, 60);  // the earlier invoice, never the printed one itself
    EXPECT_EQ(facts.productCodes, (std::map<QString, QString>{{QStringLiteral("A"), QStringLiteral("AP-1")}}));
}

}  // namespace
