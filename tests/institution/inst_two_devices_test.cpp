// Two devices of one institution, in one process against the stand-in: each saves an invoice of the
// same product before it saw the other's, and after their pulls both hold the same documents and
// products, with no document number given twice and the product's stock taken by both invoices;
// each gives an official serial apart, and after their pulls no serial is held twice and both
// profiles' counters are one past them (an instalment's serial and an invoice's alike); each takes from the same dated lot, and both end with
// the lot's uses of both devices.

#include "institution/core/inst_contracts.h"
#include "institution/core/inst_documents.h"
#include "books/books_change.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"

#include "../sync/sync_fixture.h"
#include "awaited.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
namespace keys = kavlo::books::keys;
using kavlo_test::Device;
using kavlo::Result;

class InstTwoDevicesTest : public kavlo_test::SyncTest {
protected:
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

TEST_F(InstTwoDevicesTest, BothDevicesNumberAndTakeStockAndEndWithTheSameBooks) {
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

TEST_F(InstTwoDevicesTest, OfficialSerialsGivenApartAreNeverHeldTwiceAndTheCountersMeet) {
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
TEST_F(InstTwoDevicesTest, AnInstalmentAndAnInvoiceNumberedApartNeverHoldOneSerial) {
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

TEST_F(InstTwoDevicesTest, DatedLotsUsedOnBothDevicesAddUpAndEndTheSame) {
    write(a, keys::instProducts.name(), R"([{"id":"milk","name":"Milk","qty":10.0,"status":"active"}])",
          keys::instProducts.databaseName());
    write(a, keys::instExpiry.name(),
          R"({"tracked":{"milk":true},"lots":[)"
          R"({"id":"L1","productId":"milk","qty":4.0,"consumed":0.0,"expiry":"2024-06-01","createdAt":"2024-03-01T10:00:00.000"},)"
          R"({"id":"L2","productId":"milk","qty":6.0,"consumed":0.0,"expiry":"2024-09-01","createdAt":"2024-03-01T10:00:00.000"}],)"
          R"("allocs":{}})",
          keys::instExpiry.databaseName());
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));

    // Each device's invoice takes from the earliest lot before it has seen the other's.
    a.clock.advanceMs(1000);
    const Result<InstDocument, DocRefusal> onA = awaited(upsertDocument(DocBooks{*context.books, a.clock}, invoiceOf(a, 1)));
    ASSERT_TRUE(onA);
    b.clock.advanceMs(2000);
    const Result<InstDocument, DocRefusal> onB = awaited(upsertDocument(DocBooks{*booksB, b.clock}, invoiceOf(b, 2)));
    ASSERT_TRUE(onB);
    settle();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pull(b));
        ASSERT_TRUE(pull(a));
    }

    const auto lotsOn = [this](Device& d) {
        return *json::parse(*textOn(d, keys::instExpiry.name(), keys::instExpiry.databaseName()));
    };
    const Json lots = lotsOn(a);
    EXPECT_EQ(lots, lotsOn(b));
    // Both uses of the first lot count, each document's allocation is kept, the later lot untouched.
    EXPECT_EQ(lots["lots"][0]["consumed"], 3.0);
    EXPECT_EQ(lots["lots"][1]["consumed"], 0.0);
    EXPECT_EQ(lots["allocs"][onA->id.toStdString()], Json::parse(R"([{"lot":"L1","qty":1.0}])"));
    EXPECT_EQ(lots["allocs"][onB->id.toStdString()], Json::parse(R"([{"lot":"L1","qty":2.0}])"));
    EXPECT_EQ(lots["tracked"], Json::parse(R"({"milk":true})"));
    EXPECT_EQ((*json::parse(*readers(a, keys::instProducts)))[0]["qty"], 7.0);
}

// The device that first pushed the lots (without a base: the key was new to the server) loses the
// race of the next pushes: its push of a sale fails, the other's is taken, and its own use is then
// merged over the other's text, which started from the lots it pushed. Both uses count.
TEST_F(InstTwoDevicesTest, TheDeviceThatMadeTheLotsAndLostThePushMergesTheOthersUse) {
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

TEST_F(InstTwoDevicesTest, ALotGivenBackOnOneDeviceStaysGivenBackWhileTheOtherSells) {
    write(a, keys::instProducts.name(), R"([{"id":"milk","name":"Milk","qty":10.0,"status":"active"}])",
          keys::instProducts.databaseName());
    write(a, keys::instExpiry.name(),
          R"({"tracked":{"milk":true},"lots":[)"
          R"({"id":"L1","productId":"milk","qty":10.0,"consumed":0.0,"expiry":"2024-06-01","createdAt":"2024-03-01T10:00:00.000"}],)"
          R"("allocs":{}})",
          keys::instExpiry.databaseName());
    write(a, keys::instStockBaseline.name(), "1", keys::instStockBaseline.databaseName());
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    // A sells, and B sees it.
    a.clock.advanceMs(1000);
    const Result<InstDocument, DocRefusal> first = awaited(upsertDocument(DocBooks{*context.books, a.clock}, invoiceOf(a, 3)));
    ASSERT_TRUE(first);
    settle();
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));

    // Then, apart: A trashes that invoice (its lot use given back), B sells again.
    a.clock.advanceMs(1000);
    ASSERT_TRUE(awaited(trashDocument(DocBooks{*context.books, a.clock}, first->id, QStringLiteral("owner"))));
    b.clock.advanceMs(2000);
    const Result<InstDocument, DocRefusal> second = awaited(upsertDocument(DocBooks{*booksB, b.clock}, invoiceOf(b, 2)));
    ASSERT_TRUE(second);
    settle();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pull(b));
        ASSERT_TRUE(pull(a));
    }
    const auto lotsOn = [this](Device& d) {
        return *json::parse(*textOn(d, keys::instExpiry.name(), keys::instExpiry.databaseName()));
    };
    const Json lots = lotsOn(a);
    EXPECT_EQ(lots, lotsOn(b));
    EXPECT_EQ(lots["lots"][0]["consumed"], 2.0);
    EXPECT_FALSE(lots["allocs"].contains(first->id.toStdString())) << lots.dump();
    EXPECT_EQ(lots["allocs"][second->id.toStdString()], Json::parse(R"([{"lot":"L1","qty":2.0}])"));
    EXPECT_EQ((*json::parse(*readers(a, keys::instProducts)))[0]["qty"], 8.0);
}

}  // namespace
