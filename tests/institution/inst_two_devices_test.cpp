// Two devices of one institution, in one process, against the stand-in that checks each push's base
// and against a server that keeps the last write of each key and checks nothing: each saves an
// invoice of the same product before it saw the other's, and after their pulls both hold the same
// documents and products, with no document number given twice and the product's stock taken by both
// invoices; each gives an official serial apart, and after their pulls no serial is held twice and
// both profiles' counters are one past them (an instalment's serial and an invoice's alike). Each
// changes the dated lots apart (uses of one lot, a lot added, a use given back, the lots trimmed),
// and both end with every use of both devices counted once. Then, per family of the institution's
// keys, both devices write the same key while apart (each write answered as done) and both end with
// the same books holding both.

#include "institution/core/inst_documents.h"
#include "books/books_change.h"
#include "institution/core/inst_accounts.h"
#include "institution/core/inst_contract_finance.h"
#include "institution/core/inst_contracts.h"
#include "institution/core/inst_format.h"
#include "institution/core/inst_private_store.h"
#include "institution/core/inst_products.h"
#include "institution/core/inst_staff.h"
#include "institution/core/inst_staff_assets.h"
#include "institution/core/inst_staff_expenses.h"
#include "institution/core/inst_staff_rows.h"
#include "institution/core/institution_state.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"

#include "../sync/sync_fixture.h"
#include "awaited.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
namespace keys = kavlo::books::keys;
using kavlo_test::Device;
using kavlo::Result;

enum class Server { checking, lastWrite };

std::string serverName(Server server) { return server == Server::lastWrite ? "LastWriteServer" : "CheckingServer"; }

class InstTwoDevicesBase : public kavlo_test::SyncTest {
protected:
    virtual Server server() const = 0;
    standin::SyncOptions serverOptions() const override { return standin::SyncOptions{.lastWriteWins = server() == Server::lastWrite}; }

    void SetUp() override {
        SyncTest::SetUp();
        numberingB = std::make_unique<DocNumbering>(b.store());
        booksB = std::make_unique<kavlo::books::Books>(b.store(), numberingB.get());
        // B settles the numbers of what it pulls as the program does.
        b.sync().setPulledListHook([numbering = numberingB.get()](QString db, QString key, SyncOutbox::SharedText pulled,
                                                                  std::shared_ptr<void> ahead) -> QCoro::Task<> {
            co_await numbering->settlePulled(std::move(db), std::move(key), std::move(pulled),
                                             std::static_pointer_cast<DocNumbering::PulledRead>(std::move(ahead)));
        });
        b.sync().setPulledListAhead([](const QString& db, const QString& key, const SyncOutbox::SharedText& pulled) {
            return std::shared_ptr<void>(DocNumbering::readPulledAhead(db, key, pulled));
        });
    }
    void TearDown() override {
        b.sync().setPulledListHook({});
        b.sync().setPulledListAhead({});
        booksB.reset();
        numberingB.reset();
        SyncTest::TearDown();
    }

    std::optional<std::string> readers(Device& d, kavlo::books::StorageKey key) {
        const std::optional<std::string> text = textOn(d, key.name(), key.databaseName());
        return text ? std::optional<std::string>(kavlo_test::readersText(*text)) : std::nullopt;
    }

    InstDocument invoiceOf(Device& d, double qty) {
        InstDocument document = InstDocument::make(QStringLiteral("invoice"), d.clock);
        InstDocLine line;
        line.kind = QStringLiteral("product");
        line.productId = QStringLiteral("milk");
        line.description = QStringLiteral("Milk");
        line.qty = qty;
        line.unitPrice = 2;
        document.lines = {line};
        return document;
    }

    std::unique_ptr<DocNumbering> numberingB;
    std::unique_ptr<kavlo::books::Books> booksB;
};

class InstTwoDevicesTest : public InstTwoDevicesBase, public ::testing::WithParamInterface<Server> {
protected:
    Server server() const override { return GetParam(); }
};

TEST_P(InstTwoDevicesTest, BothDevicesNumberAndTakeStockAndEndWithTheSameBooks) {
    // The product and the baseline mark reach both devices first.
    write(a, keys::instProducts.name(), R"([{"id":"milk","name":"Milk","qty":10.0,"status":"active"}])",
          keys::instProducts.databaseName());
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(readers(b, keys::instProducts), readers(a, keys::instProducts));

    // Each device saves an invoice of the same product before it has seen the other's.
    a.clock.advanceMs(1000);
    const Result<InstDocument, DocRefusal> onA = awaited(upsertDocument(DocBooks{*context.books, a.clock}, invoiceOf(a, 3)));
    ASSERT_TRUE(onA);
    b.clock.advanceMs(2000);
    const Result<InstDocument, DocRefusal> onB = awaited(upsertDocument(DocBooks{*booksB, b.clock}, invoiceOf(b, 2)));
    ASSERT_TRUE(onB);
    EXPECT_EQ(onA->docNo, "SI-000001");
    EXPECT_EQ(onB->docNo, "SI-000001");  // apart, both devices gave the first number
    settle();

    // Their pulls meet: B takes A's invoice and numbers its own anew, A takes B's.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pull(b));
        ASSERT_TRUE(pull(a));
    }
    for (const kavlo::books::StorageKey key : {keys::instDocuments, keys::instProducts})
        EXPECT_EQ(readers(a, key), readers(b, key)) << key.key;

    const Json documents = *json::parse(*readers(a, keys::instDocuments));
    ASSERT_EQ(documents.size(), 2u);
    std::set<std::string> numbers;
    for (const Json& d : documents) numbers.insert(d["docNo"].get<std::string>());
    EXPECT_EQ(numbers, (std::set<std::string>{"SI-000001", "SI-000002"}));
    // Both invoices took their stock: 10 - 3 - 2.
    EXPECT_EQ((*json::parse(*readers(a, keys::instProducts)))[0]["qty"], 5.0);
}

TEST_P(InstTwoDevicesTest, OfficialSerialsGivenApartAreNeverHeldTwiceAndTheCountersMeet) {
    write(a, keys::orgInfo.name(), R"({"name":"Clinic","nextSerial":"7"})", keys::orgInfo.databaseName());
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));

    // Each device gives its invoice the next serial before it has seen the other's; the second
    // export of A's invoice (a copy made before the first returned) keeps the serial given.
    a.clock.advanceMs(1000);
    InstDocument onA = invoiceOf(a, 1);
    InstDocument exportedTwice = onA;
    ASSERT_EQ(*awaited(assignSerial(DocBooks{*context.books, a.clock}, onA)), "2024-0007");
    ASSERT_TRUE(awaited(upsertDocument(DocBooks{*context.books, a.clock}, onA)));
    EXPECT_EQ(*awaited(assignSerial(DocBooks{*context.books, a.clock}, exportedTwice)), "2024-0007");
    b.clock.advanceMs(2000);
    InstDocument onB = invoiceOf(b, 1);
    ASSERT_EQ(*awaited(assignSerial(DocBooks{*booksB, b.clock}, onB)), "2024-0007");
    ASSERT_TRUE(awaited(upsertDocument(DocBooks{*booksB, b.clock}, onB)));
    settle();

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pull(b));
        ASSERT_TRUE(pull(a));
    }
    EXPECT_EQ(readers(a, keys::instDocuments), readers(b, keys::instDocuments));
    const auto profileOn = [this](Device& d) {
        return *json::parse(*textOn(d, keys::orgInfo.name(), keys::orgInfo.databaseName()));
    };
    EXPECT_EQ(profileOn(a), profileOn(b));
    EXPECT_EQ(profileOn(a)["nextSerial"], "9");

    // The invoice pushed first keeps its serial; the other, not pushed when it met it, takes the next.
    const Json documents = *json::parse(*readers(a, keys::instDocuments));
    std::set<std::string> serials;
    for (const Json& d : documents) serials.insert(d["serial"].get<std::string>());
    EXPECT_EQ(serials, (std::set<std::string>{"2024-0007", "2024-0008"}));

    // The next serial on either device follows both.
    InstDocument next = invoiceOf(a, 1);
    EXPECT_EQ(*awaited(assignSerial(DocBooks{*context.books, a.clock}, next)), "2024-0009");
}

// Instalments and invoices share one sequence of serials but travel in two lists: whichever device
// gives which, after the pulls every serial is held once, the invoice keeping its own.
TEST_P(InstTwoDevicesTest, AnInstalmentAndAnInvoiceNumberedApartNeverHoldOneSerial) {
    write(a, keys::orgInfo.name(), R"({"name":"Clinic","nextSerial":"7"})", keys::orgInfo.databaseName());
    write(a, keys::contracts.name(),
          R"([{"client":"Atlas","title":"Fit-out","value":1000.0,"startDate":"2024-01-01T00:00:00.000","endDate":"","monthlyRecurring":false,)"
          R"("invoices":[{"amount":100.0,"note":"first","paid":true,"date":"2024-02-01T00:00:00.000"},)"
          R"({"amount":200.0,"note":"second","paid":true,"date":"2024-02-02T00:00:00.000"}],"id":"k1","docNo":"CTR-000001"}])",
          keys::contracts.databaseName());
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));

    // As the contract screens do: the serial written into the module's list, then the list saved.
    const auto giveInstalment = [](Device& d, kavlo::books::Books& books, std::size_t entry) {
        RecordList contracts = awaited(books.readAsync(keys::contracts));
        const Result<QString, ContractError> serial =
            awaited(assignInstalmentSerial(SerialBooks{books, d.clock, contracts}, instalmentRef(contracts[0], entry)));
        kavlo::books::BooksChange change(books);
        change.include(keys::contracts, contracts);
        EXPECT_TRUE(kavlo_test::awaitDone(change.commitAsync()));
        EXPECT_TRUE(change.committed());
        return serial ? serial.value() : QStringLiteral("refused");
    };
    const auto giveInvoice = [this](Device& d, kavlo::books::Books& books) {
        InstDocument document = invoiceOf(d, 1);
        const Result<QString, DocRefusal> serial = awaited(assignSerial(DocBooks{books, d.clock}, document));
        EXPECT_TRUE(awaited(upsertDocument(DocBooks{books, d.clock}, document)));
        return serial ? serial.value() : QStringLiteral("refused");
    };
    // Every serial the device's documents and instalments hold, each as often as it is held.
    const auto serialsOn = [this](Device& d) {
        std::multiset<std::string> out;
        const Json documents = *json::parse(*readers(d, keys::instDocuments));
        for (const Json& document : documents)
            if (document.contains("serial")) out.insert(document["serial"].get<std::string>());
        const Json contracts = *json::parse(*readers(d, keys::contracts));
        for (const Json& entry : contracts[0]["invoices"])
            if (entry.contains("serial")) out.insert(entry["serial"].get<std::string>());
        return out;
    };

    struct Round {
        bool instalmentOnA;  // else A gives the invoice and B the instalment
        std::size_t entry;
        std::multiset<std::string> after;
    };
    const Round rounds[] = {
        {true, 0, {"2024-0007", "2024-0008"}},
        {false, 1, {"2024-0007", "2024-0008", "2024-0009", "2024-0010"}},
    };
    std::string counterBefore = "7";
    for (const Round& r : rounds) {
        const std::string expected = "2024-" + QStringLiteral("%1").arg(std::stoi(counterBefore), 4, 10, QLatin1Char('0')).toStdString();
        a.clock.advanceMs(1000);
        const QString onA = r.instalmentOnA ? giveInstalment(a, *context.books, r.entry) : giveInvoice(a, *context.books);
        b.clock.advanceMs(2000);
        const QString onB = r.instalmentOnA ? giveInvoice(b, *booksB) : giveInstalment(b, *booksB, r.entry);
        // Apart, both took the same number.
        EXPECT_EQ(onA.toStdString(), expected);
        EXPECT_EQ(onB.toStdString(), expected);
        settle();
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(pull(b));
            ASSERT_TRUE(pull(a));
        }
        for (const kavlo::books::StorageKey key : {keys::instDocuments, keys::contracts, keys::orgInfo})
            EXPECT_EQ(textOn(a, key.name(), key.databaseName()), textOn(b, key.name(), key.databaseName())) << key.key;
        EXPECT_EQ(serialsOn(a), r.after);
        EXPECT_EQ(serialsOn(b), r.after);
        // The counter stands one past every serial either list holds.
        const Json profile = *json::parse(*textOn(a, keys::orgInfo.name(), keys::orgInfo.databaseName()));
        counterBefore = profile["nextSerial"].get<std::string>();
        EXPECT_EQ(counterBefore, std::to_string(r.after.size() + 7));
    }
    // The invoice given on B in the first round kept its serial; the instalment took the next.
    const Json entries = (*json::parse(*readers(a, keys::contracts)))[0]["invoices"];
    EXPECT_EQ(entries[0]["serial"], "2024-0008");
}

TEST_P(InstTwoDevicesTest, TheDeviceThatMadeTheLotsAndLostThePushMergesTheOthersUse) {
    write(a, keys::instProducts.name(), R"([{"id":"milk","name":"Milk","qty":10.0,"status":"active"}])",
          keys::instProducts.databaseName());
    write(a, keys::instExpiry.name(),
          R"({"tracked":{"milk":true},"lots":[)"
          R"({"id":"L1","productId":"milk","qty":4.0,"consumed":0.0,"expiry":"2024-06-01","createdAt":"2024-03-01T10:00:00.000"}],)"
          R"("allocs":{}})",
          keys::instExpiry.databaseName());
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));

    scriptReply(503, "busy", 1, QStringLiteral("/api/sync/push"));
    a.clock.advanceMs(1000);
    const Result<InstDocument, DocRefusal> onA = awaited(upsertDocument(DocBooks{*context.books, a.clock}, invoiceOf(a, 1)));
    ASSERT_TRUE(onA);
    settle();
    b.clock.advanceMs(2000);
    const Result<InstDocument, DocRefusal> onB = awaited(upsertDocument(DocBooks{*booksB, b.clock}, invoiceOf(b, 2)));
    ASSERT_TRUE(onB);
    settle();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
    }
    const Json lots = *json::parse(*textOn(a, keys::instExpiry.name(), keys::instExpiry.databaseName()));
    EXPECT_EQ(lots, *json::parse(*textOn(b, keys::instExpiry.name(), keys::instExpiry.databaseName())));
    EXPECT_EQ(lots["lots"][0]["consumed"], 3.0) << lots.dump();
    EXPECT_EQ(lots["allocs"].size(), 2u) << lots.dump();
    EXPECT_EQ((*json::parse(*readers(b, keys::instProducts)))[0]["qty"], 7.0);
}

INSTANTIATE_TEST_SUITE_P(BothServers, InstTwoDevicesTest, ::testing::Values(Server::checking, Server::lastWrite),
                         [](const ::testing::TestParamInfo<Server>& info) { return serverName(info.param); });

// ---- The dated lots changed on both devices while apart --------------------------------------------

// What one device does to the lots while apart, through the writes the program makes: its
// documents (by label, both devices') and its product sheet.
struct LotsSide {
    Device& device;
    kavlo::books::Books& books;
    std::map<std::string, QString>& documents;
    DocBooks docs() const { return DocBooks{books, device.clock}; }
};

// An invoice of `qty` milk, saved with its stock.
void sellMilk(LotsSide& side, const std::string& label, double qty) {
    InstDocument document = InstDocument::make(QStringLiteral("invoice"), side.device.clock);
    InstDocLine line;
    line.kind = QStringLiteral("product");
    line.productId = QStringLiteral("milk");
    line.description = QStringLiteral("Milk");
    line.qty = qty;
    line.unitPrice = 2;
    document.lines = {line};
    const Result<InstDocument, DocRefusal> saved = awaited(upsertDocument(side.docs(), document));
    ASSERT_TRUE(saved);
    side.documents[label] = saved->id;
}

// The invoice trashed: the stock it took given back to the lots it came from.
void giveBackInvoice(LotsSide& side, const std::string& label) {
    ASSERT_TRUE(awaited(trashDocument(side.docs(), side.documents.at(label), QStringLiteral("owner"))));
}

// The product sheet's count: stock added with its date becomes a lot, stock counted lower trims the lots.
void countMilk(LotsSide& side, double from, double to, std::optional<QString> addedExpiry = std::nullopt) {
    ProductForm form;
    form.id = QStringLiteral("milk");
    form.name = QStringLiteral("Milk");
    form.buyPrice = QStringLiteral("1");
    form.sellPrice = QStringLiteral("2");
    form.counted = to;
    form.startingQty = from;
    form.tracked = true;
    form.addedExpiry = std::move(addedExpiry);
    ASSERT_TRUE(awaited(saveProduct(side.docs(), form)));
}

struct LotsCase {
    const char* name;
    const char* lots;  // the product's lots both devices hold before they part
    double stock;      // its stock then
    std::function<void(LotsSide&)> shared;  // on A, pulled by both before they part
    std::function<void(LotsSide&)> onA;
    std::function<void(LotsSide&)> onB;
    std::map<std::string, double> consumed;         // per lot, by its expiry date, as both devices end
    std::map<std::string, std::string> allocations;  // per document label; a label left out has none
    double stockAfter;
};

const char* const kTwoLots =
    R"([{"id":"L1","productId":"milk","qty":4.0,"consumed":0.0,"expiry":"2024-06-01","createdAt":"2024-03-01T10:00:00.000"},)"
    R"({"id":"L2","productId":"milk","qty":6.0,"consumed":0.0,"expiry":"2024-09-01","createdAt":"2024-03-01T10:00:00.000"}])";

const std::vector<LotsCase>& lotsCases() {
    static const std::vector<LotsCase> all{
        {"BothUseOneLot", kTwoLots, 10, nullptr,
         [](LotsSide& a) { sellMilk(a, "a", 1); },
         [](LotsSide& b) { sellMilk(b, "b", 2); },
         {{"2024-06-01", 3.0}, {"2024-09-01", 0.0}},
         {{"a", R"([{"lot":"L1","qty":1.0}])"}, {"b", R"([{"lot":"L1","qty":2.0}])"}},
         7},
        // A's sheet adds a lot that expires last while B's invoice takes from the first.
        {"OneAddsALotTheOtherUsesAnother", kTwoLots, 10, nullptr,
         [](LotsSide& a) { countMilk(a, 10, 15, QStringLiteral("2024-12-01")); },
         [](LotsSide& b) { sellMilk(b, "b", 2); },
         {{"2024-06-01", 2.0}, {"2024-09-01", 0.0}, {"2024-12-01", 0.0}},
         {{"b", R"([{"lot":"L1","qty":2.0}])"}},
         13},
        // A's invoice, seen by both, is trashed on A (its use given back) while B sells again.
        {"AUseThenAReturn", kTwoLots, 10,
         [](LotsSide& a) { sellMilk(a, "first", 3); },
         [](LotsSide& a) { giveBackInvoice(a, "first"); },
         [](LotsSide& b) { sellMilk(b, "second", 2); },
         // B's invoice, saved before it saw the return, took the one unit it saw left in L1.
         {{"2024-06-01", 1.0}, {"2024-09-01", 1.0}},
         {{"second", R"([{"lot":"L1","qty":1.0},{"lot":"L2","qty":1.0}])"}},
         8},
        // A counts less stock (the lots trimmed, earliest first) while B's invoice takes from the same lot.
        {"ATrimAndAUse",
         R"([{"id":"L1","productId":"milk","qty":10.0,"consumed":0.0,"expiry":"2024-06-01","createdAt":"2024-03-01T10:00:00.000"},)"
         R"({"id":"L2","productId":"milk","qty":6.0,"consumed":0.0,"expiry":"2024-09-01","createdAt":"2024-03-01T10:00:00.000"}])",
         16, nullptr,
         [](LotsSide& a) { countMilk(a, 16, 12); },
         [](LotsSide& b) { sellMilk(b, "b", 2); },
         {{"2024-06-01", 6.0}, {"2024-09-01", 0.0}},
         {{"b", R"([{"lot":"L1","qty":2.0}])"}},
         10},
    };
    return all;
}

class InstLotsChangedApart : public InstTwoDevicesBase, public ::testing::WithParamInterface<std::tuple<Server, int>> {
protected:
    Server server() const override { return std::get<0>(GetParam()); }
    const LotsCase& lotsCase() const { return lotsCases().at(std::size_t(std::get<1>(GetParam()))); }
};

// Each device changes the lots before it has seen the other's change (each write answered as done);
// after their pulls both hold the same lots, every use of both devices counted once.
TEST_P(InstLotsChangedApart, BothDevicesUsesCountOnceAndBothEndTheSame) {
    const LotsCase& c = lotsCase();
    write(a, keys::instProducts.name(),
          R"([{"id":"milk","name":"Milk","qty":)" + std::to_string(c.stock) + R"(,"status":"active"}])",
          keys::instProducts.databaseName());
    write(a, keys::instExpiry.name(), std::string(R"({"tracked":{"milk":true},"lots":)") + c.lots + R"(,"allocs":{}})",
          keys::instExpiry.databaseName());
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    std::map<std::string, QString> documents;
    LotsSide sideA{a, *context.books, documents};
    LotsSide sideB{b, *booksB, documents};
    if (c.shared) {
        a.clock.advanceMs(1000);
        c.shared(sideA);
        if (HasFatalFailure()) return;
        settle();
    }
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));

    a.clock.advanceMs(1000);
    c.onA(sideA);
    if (HasFatalFailure()) return;
    b.clock.advanceMs(2000);
    c.onB(sideB);
    if (HasFatalFailure()) return;
    settle();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pull(b));
        ASSERT_TRUE(pull(a));
    }

    const auto lotsOn = [this](Device& d) { return *json::parse(*textOn(d, keys::instExpiry.name(), keys::instExpiry.databaseName())); };
    const Json lots = lotsOn(a);
    EXPECT_EQ(lots, lotsOn(b));
    EXPECT_FALSE(isPending(a, keys::instExpiry.name(), keys::instExpiry.databaseName()));
    EXPECT_FALSE(isPending(b, keys::instExpiry.name(), keys::instExpiry.databaseName()));
    EXPECT_EQ(onServer(keys::instExpiry.name(), keys::instExpiry.databaseName()), textOn(a, keys::instExpiry.name(), keys::instExpiry.databaseName()));

    std::map<std::string, double> consumed;
    for (const Json& lot : lots["lots"]) consumed[lot["expiry"].get<std::string>()] += lot["consumed"].get<double>();
    EXPECT_EQ(consumed, c.consumed) << lots.dump();
    for (const auto& [label, id] : documents) {
        const Json* held = json::field(lots["allocs"], id.toStdString());
        const auto expected = c.allocations.find(label);
        if (expected == c.allocations.end()) EXPECT_EQ(held, nullptr) << label << " " << lots.dump();
        else EXPECT_EQ(held ? json::dump(*held) : std::string("none"), expected->second) << label;
    }
    EXPECT_EQ(lots["allocs"].size(), c.allocations.size()) << lots.dump();
    EXPECT_EQ(lots["tracked"], Json::parse(R"({"milk":true})"));
    EXPECT_EQ((*json::parse(*readers(a, keys::instProducts)))[0]["qty"], c.stockAfter);
    EXPECT_EQ(readers(a, keys::instProducts), readers(b, keys::instProducts));
}

INSTANTIATE_TEST_SUITE_P(BothServers, InstLotsChangedApart,
                         ::testing::Combine(::testing::Values(Server::checking, Server::lastWrite),
                                            ::testing::Range(0, int(lotsCases().size()))),
                         [](const ::testing::TestParamInfo<std::tuple<Server, int>>& info) {
                             return std::string(lotsCases().at(std::size_t(std::get<1>(info.param))).name) + "_" +
                                    serverName(std::get<0>(info.param));
                         });


// ---- Each family of keys written on both devices while apart ---------------------------------------

// One device's side of a write made apart: its books, the module's state over them and the label
// its records carry, so the end can tell whose write is there.
struct Side {
    Device& device;
    kavlo::books::Books& books;
    InstitutionState& state;
    std::string label;
    QString text() const { return QString::fromStdString(label); }
    InstLists lists() { return InstLists{state, device.clock}; }
    DocBooks docs() { return DocBooks{books, device.clock}; }
};

// How many times `label` stands as a whole text somewhere in the value.
int countOf(const Json& value, const std::string& label) {
    if (value.is_string()) return value.get<std::string>() == label ? 1 : 0;
    int count = 0;
    if (value.is_array() || value.is_object())
        for (const Json& member : value) count += countOf(member, label);
    return count;
}

struct Family {
    const char* name;
    std::vector<kavlo::books::StorageKey> keys;  // what both devices must end holding alike
    std::function<void(Side&)> seed;             // on the first device, pulled by both before they part
    std::function<void(Side&)> write;            // on each device while apart
    // The records both writes made, found in the books as they end (keyed by storage key).
    std::function<void(const std::map<std::string, Json>&)> check;
};

QDateTime nowOf(const Side& side) { return side.device.clock.nowLocal(); }

const std::vector<Family>& families() {
    namespace k = kavlo::books::keys;
    static const std::vector<Family> all{
        {"EmployeesWithPays", {k::instEmployees},
         [](Side& a) {
             EmployeeForm form;
             form.name = QStringLiteral("Awa");
             form.salary = QStringLiteral("100");
             ASSERT_TRUE(awaited(saveEmployee(a.lists(), std::nullopt, form)));
         },
         [](Side& side) {
             const RowRef row{0, side.state.employees().rows.view().at(0)};
             ASSERT_TRUE(awaited(recordEmployeeEntry(side.lists(), row, QStringLiteral("advance"), QStringLiteral("15"), side.text())));
         },
         [](const std::map<std::string, Json>& books) {
             const Json& employees = books.at("employees");
             ASSERT_EQ(employees.size(), 1u);
             EXPECT_EQ(employees[0]["transactions"].size(), 2u) << employees.dump();
         }},
        {"Expenses", {k::instExpenses},
         nullptr,
         [](Side& side) { ASSERT_TRUE(awaited(addExpense(side.lists(), side.text(), QStringLiteral("40"), QStringLiteral("rent")))); },
         [](const std::map<std::string, Json>& books) {
             const Json& expenses = books.at("expenses");
             ASSERT_EQ(expenses.size(), 2u) << expenses.dump();
             EXPECT_NE(expenses[0]["docNo"], expenses[1]["docNo"]);
         }},
        {"ContractsWithInstalments", {k::contracts},
         [](Side& a) {
             ContractForm form;
             form.client = QStringLiteral("Sidi");
             form.title = QStringLiteral("Hall");
             form.valueText = QStringLiteral("1000");
             form.start = nowOf(a);
             ASSERT_TRUE(addContract(a.state.contracts(), form));
             ASSERT_EQ(awaited(a.state.saveAll()), QStringList());
         },
         [](Side& side) {
             InstalmentForm form;
             form.amountText = QStringLiteral("250");
             form.note = side.text();
             form.date = nowOf(side);
             // A save refused because the other device's push was merged in meanwhile leaves the
             // list as stored: the payment is made again on it, as the screen asks the user to.
             QStringList failed{QStringLiteral("contracts")};
             for (int attempt = 0; attempt < 3 && !failed.isEmpty(); ++attempt) {
                 ASSERT_TRUE(addInstalment(side.state.contracts(), ContractRef::of(side.state.contracts().rows.view().at(0)), form));
                 failed = awaited(side.state.saveAll());
             }
             ASSERT_EQ(failed, QStringList());
         },
         [](const std::map<std::string, Json>& books) {
             const Json& contracts = books.at("contracts");
             ASSERT_EQ(contracts.size(), 1u);
             EXPECT_EQ(contracts[0]["invoices"].size(), 2u) << contracts.dump();
         }},
        {"BanksWithMovements", {k::banks},
         [](Side& a) {
             ASSERT_TRUE(awaited(saveAccount(a.lists(), std::nullopt, AccountForm{QStringLiteral("Main"), QStringLiteral("bank"), QStringLiteral("100")})));
         },
         [](Side& side) {
             Movement deposit;
             deposit.accountId = json::idOf(side.state.banks().rows.view().at(0));
             deposit.kind = QStringLiteral("deposit");
             deposit.amount = QStringLiteral("30");
             deposit.note = side.text();
             ASSERT_TRUE(awaited(recordMovement(side.lists(), deposit)));
         },
         [](const std::map<std::string, Json>& books) {
             const Json& banks = books.at("banks");
             ASSERT_EQ(banks.size(), 1u);
             EXPECT_DOUBLE_EQ(bankBalance(banks[0]), 160) << banks.dump();
         }},
        {"Assets", {k::assets},
         nullptr,
         [](Side& side) {
             AssetForm form;
             form.name = side.text();
             form.category = QStringLiteral("equipment");
             form.cost = QStringLiteral("500");
             form.lifeYears = QStringLiteral("5");
             ASSERT_TRUE(awaited(saveAsset(side.lists(), std::nullopt, form)));
         },
         [](const std::map<std::string, Json>& books) {
             const Json& assets = books.at("assets");
             ASSERT_EQ(assets.size(), 2u) << assets.dump();
             EXPECT_NE(assets[0]["docNo"], assets[1]["docNo"]);
         }},
        {"ContractExpenses", {k::instContractExpenses},
         nullptr,
         [](Side& side) {
             ASSERT_TRUE(awaited(addContractExpense(FinanceBooks{side.books, side.device.clock}, QStringLiteral("c1"), side.text(),
                                                    nowOf(side), 12)));
         },
         [](const std::map<std::string, Json>& books) { EXPECT_EQ(books.at("inst_contract_expenses").size(), 2u); }},
        {"PrivateAccountsAndDeals", {k::privateAccounts, k::privateDeals},
         [](Side& a) {
             PrivateAccount account;
             account.id = QStringLiteral("acc-1");
             account.name = QStringLiteral("Shared");
             ASSERT_TRUE(awaited(upsertPrivateAccount(PrivateBooks{a.books, a.device.clock}, account)));
             PrivateDeal deal;
             deal.id = QStringLiteral("deal-1");
             deal.accountId = account.id;
             deal.title = QStringLiteral("Wheat");
             deal.requestedQty = 10;
             deal.unitPrice = 5;
             ASSERT_TRUE(awaited(upsertPrivateDeal(PrivateBooks{a.books, a.device.clock}, deal)));
         },
         [](Side& side) {
             PrivateAccount account;
             account.id = QStringLiteral("acc-") + side.text();
             account.name = side.text();
             ASSERT_TRUE(awaited(upsertPrivateAccount(PrivateBooks{side.books, side.device.clock}, account)));
             DealEntry entry;
             entry.id = QStringLiteral("entry-") + side.text();
             entry.type = QStringLiteral("pay");
             entry.amount = 7;
             entry.notes = side.text();
             ASSERT_TRUE(awaited(savePrivateEntry(PrivateBooks{side.books, side.device.clock}, QStringLiteral("deal-1"), entry)));
         },
         [](const std::map<std::string, Json>& books) {
             const Json& accounts = books.at("private_accounts");
             ASSERT_EQ(accounts.size(), 3u) << accounts.dump();
             std::set<std::string> numbers;
             for (const Json& a : accounts) numbers.insert(a["docNo"].get<std::string>());
             EXPECT_EQ(numbers.size(), 3u);
             const Json& deals = books.at("private_deals");
             ASSERT_EQ(deals.size(), 1u);
             EXPECT_EQ(deals[0]["entries"].size(), 2u) << deals.dump();
         }},
        {"ProductSideEntries", {k::instProductMeta},
         [](Side& a) {
             a.device.clock.advanceMs(1000);
             a.books.store().of(k::instProducts).setString(k::instProducts.name(),
                 R"([{"id":"P-A","name":"Tea","qty":1.0,"status":"active"},{"id":"P-B","name":"Rice","qty":1.0,"status":"active"}])");
         },
         [](Side& side) {
             ASSERT_TRUE(awaited(setCatalogMembership(side.docs(), {QStringLiteral("P-") + side.text()},
                                                      QStringLiteral("cat-") + side.text(), true)));
         },
         [](const std::map<std::string, Json>& books) {
             const Json& meta = books.at("inst_product_meta");
             EXPECT_EQ(meta.value("P-A", Json()).value("catalogs", Json()), Json::parse(R"(["cat-A"])")) << meta.dump();
             EXPECT_EQ(meta.value("P-B", Json()).value("catalogs", Json()), Json::parse(R"(["cat-B"])")) << meta.dump();
         }},
        {"DocumentPayments", {k::instDocuments},
         [](Side& a) {
             InstDocument invoice = InstDocument::make(QStringLiteral("invoice"), a.device.clock);
             invoice.id = QStringLiteral("inv-1");
             InstDocLine line;
             line.description = QStringLiteral("Cleaning");
             line.qty = 1;
             line.unitPrice = 100;
             invoice.lines = {line};
             ASSERT_TRUE(awaited(upsertDocument(a.docs(), invoice)));
         },
         [](Side& side) {
             InstPayment payment;
             payment.id = QStringLiteral("pay-") + side.text();
             payment.label = side.text();
             payment.amount = 20;
             payment.paidDate = QStringLiteral("2024-03-05");
             ASSERT_TRUE(awaited(savePayment(side.docs(), QStringLiteral("inv-1"), payment)));
         },
         [](const std::map<std::string, Json>& books) {
             const Json& documents = books.at("inst_documents");
             ASSERT_EQ(documents.size(), 1u);
             EXPECT_EQ(documents[0]["payments"].size(), 2u) << documents.dump();
         }},
    };
    return all;
}

class InstKeysWrittenApart : public InstTwoDevicesBase, public ::testing::WithParamInterface<std::tuple<Server, int>> {
protected:
    Server server() const override { return std::get<0>(GetParam()); }
    const Family& family() const { return families().at(std::size_t(std::get<1>(GetParam()))); }
};

TEST_P(InstKeysWrittenApart, BothWritesAreKeptAndBothDevicesEndTheSame) {
    const Family& f = family();
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    InstitutionState stateA(*context.books, {});
    InstitutionState stateB(*booksB, {});
    Side sideA{a, *context.books, stateA, "A"};
    Side sideB{b, *booksB, stateB, "B"};
    ASSERT_TRUE(awaited(stateA.loadAll()));
    if (f.seed) {
        f.seed(sideA);
        if (HasFatalFailure()) return;
    }
    settle();
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    ASSERT_TRUE(awaited(stateA.loadAll()));
    ASSERT_TRUE(awaited(stateB.loadAll()));

    // Apart: each device writes the same key before it has seen the other's write.
    a.clock.advanceMs(1000);
    f.write(sideA);
    if (HasFatalFailure()) return;
    b.clock.advanceMs(2000);
    f.write(sideB);
    if (HasFatalFailure()) return;
    settle();

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pull(b));
        ASSERT_TRUE(pull(a));
    }
    std::map<std::string, Json> ended;
    for (const kavlo::books::StorageKey key : f.keys) {
        SCOPED_TRACE(key.key);
        const std::optional<std::string> onA = readers(a, key);
        ASSERT_TRUE(onA);
        EXPECT_EQ(onA, readers(b, key));
        EXPECT_FALSE(isPending(a, key.name(), key.databaseName()));
        EXPECT_FALSE(isPending(b, key.name(), key.databaseName()));
        const Json value = *json::parse(*onA);
        // Nothing either device was told was written is missing.
        EXPECT_GE(countOf(value, "A") + countOf(value, "cat-A"), 1) << *onA;
        EXPECT_GE(countOf(value, "B") + countOf(value, "cat-B"), 1) << *onA;
        ended[key.key] = value;
    }
    f.check(ended);
}

INSTANTIATE_TEST_SUITE_P(BothServers, InstKeysWrittenApart,
                         ::testing::Combine(::testing::Values(Server::checking, Server::lastWrite),
                                            ::testing::Range(0, int(families().size()))),
                         [](const ::testing::TestParamInfo<std::tuple<Server, int>>& info) {
                             return std::string(families().at(std::size_t(std::get<1>(info.param))).name) + "_" +
                                    serverName(std::get<0>(info.param));
                         });

}  // namespace
