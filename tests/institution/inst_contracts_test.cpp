// The institution's contracts and their entries: the status and the list's figures by the clock,
// the form written over the stored record, rows found again by what they are (never by position),
// amounts refused, the deal's figures, and the official serial an entry takes once from the counter
// the institution's invoices share.

#include "institution/core/inst_contracts.h"
#include "institution/core/inst_documents.h"
#include "institution/core/inst_format.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
using kavlo::Result;
namespace keys = kavlo::books::keys;

// 2024-03-05T14:07:09.120, the fixture's clock.
QDateTime fixtureNow() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120)); }

class InstContractsTest : public kavlo_test::StoreTest {
protected:
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    Json stored(kavlo::books::StorageKey key) {
        return *json::parse(context.store.of(key).getString(key.name()).value_or("null"));
    }
    static RecordList listOf(const char* text) { return RecordList(json::parse(std::string(text))->get<std::vector<Json>>()); }
    static ContractForm form(const char* client, const char* title, const char* value) {
        ContractForm f;
        f.client = QString::fromUtf8(client);
        f.title = QString::fromUtf8(title);
        f.valueText = QString::fromUtf8(value);
        f.start = QDateTime(QDate(2024, 1, 2), QTime(9, 30));
        return f;
    }
    static InstalmentForm entryForm(const char* amount, bool paid = true) {
        InstalmentForm f;
        f.amountText = QString::fromUtf8(amount);
        f.note = QStringLiteral("deposit");
        f.date = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
        f.paid = paid;
        return f;
    }
};

TEST_F(InstContractsTest, StatusFollowsTheSevenDayRuleAndTheListCountsEachStatusOnce) {
    const QDateTime now = fixtureNow();
    struct Case {
        QString end;
        const char* status;
    };
    const std::vector<Case> cases{
        {QString(), "active"},
        {QStringLiteral("31/12/2025"), "active"},  // not ISO-8601
        {QStringLiteral("2024-03-04"), "expired"},  // yesterday
        {QStringLiteral("2024-03-05"), "expiring"},  // today, before now
        {timetext::localIso(now.addDays(6)), "expiring"},
        {timetext::localIso(now.addDays(7)), "expiring"},
        {timetext::localIso(now.addDays(8)), "active"},
        {QStringLiteral("2024-03-13"), "expiring"},  // eight calendar days ahead, at midnight: 7 whole days and some hours
        {QStringLiteral("2024-04-04"), "active"},
    };
    std::vector<Json> contracts;
    int active = 0, expiring = 0;
    for (const Case& c : cases) {
        Json contract{{"title", "T"}, {"value", 100}};
        if (!c.end.isNull()) contract["endDate"] = c.end.toStdString();
        EXPECT_EQ(contractStatus(contract, now), QString::fromLatin1(c.status)) << c.end.toStdString();
        active += QLatin1String(c.status) == QLatin1String("active");
        expiring += QLatin1String(c.status) == QLatin1String("expiring");
        contracts.push_back(contract);
    }
    const ContractListFigures figures = contractListFigures(contracts, now);
    EXPECT_EQ(figures.count, static_cast<int>(cases.size()));
    EXPECT_EQ(figures.active, active);
    EXPECT_EQ(figures.expiring, expiring);
    EXPECT_EQ(figures.totalValue, 100.0 * static_cast<double>(cases.size()));  // an integer value sums as a double
}

TEST(InstContractsSearch, TheListFindsAContractByItsNumberClientTitleOrPhone) {
    const std::vector<Json> contracts{
        Json{{"client", "Atlas Trading"}, {"phone", "+222 44"}, {"title", "Office fit-out"}, {"docNo", "CTR-000001"}},
        Json{{"client", "Nour"}, {"title", "Audit"}, {"docNo", "CTR-000002"}},
        Json{{"client", "Clinique Atlas"}, {"title", "Cleaning"}, {"docNo", "CTR-000012"}},
    };
    struct Case {
        const char* query;
        std::vector<std::size_t> found;
    };
    const Case cases[] = {
        {"nour", {1}},                 // the client alone names it
        {"atlas", {0, 2}},             // a client's word, wherever it stands in the name
        {"ATLAS office", {0}},         // the words may come from the client and the title
        {"clinique audit", {}},        // every word must be found in the same contract
        {"ctr-12", {2}},               // the number, as typed short
        {"+222 44", {0}},              // the phone
        {"   ", {0, 1, 2}},            // no words: every contract
    };
    for (const Case& c : cases) EXPECT_EQ(contractsFound(contracts, QString::fromUtf8(c.query)), c.found) << c.query;
}

TEST_F(InstContractsTest, TheFormWritesOverTheStoredRecordAndRefusesWhatIsNoAmount) {
    RecordList contracts = listOf(R"([{"client":"Atlas","phone":"","title":"Fit-out","value":1500,"startDate":"2024-01-01T00:00:00.000","endDate":"","monthlyRecurring":false,"invoices":[{"amount":10.0,"note":"","paid":true,"date":"2024-01-05T00:00:00.000","serial":"2024-0003"}],"id":"c1","docNo":"CTR-000004","importBatch":"b7"}])");
    const ContractRef ref = ContractRef::of(contracts[0]);
    const ContractForm shown = contractFormOf(&contracts[0], fixtureNow());
    EXPECT_EQ(shown.valueText, "1500.0");
    EXPECT_EQ(shown.start, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    EXPECT_FALSE(shown.end);

    ContractForm edited = shown;
    edited.title = QStringLiteral("Fit-out, phase 2");
    edited.valueText = QStringLiteral("2000");
    ASSERT_TRUE(editContract(contracts, ref, edited));
    // Its number, its id, its entries and the keys another writer added stay, each where it stood.
    EXPECT_EQ(json::dump(contracts[0]),
              R"({"client":"Atlas","phone":"","title":"Fit-out, phase 2","value":2000.0,"startDate":"2024-01-01T00:00:00.000","endDate":"","monthlyRecurring":false,"invoices":[{"amount":10.0,"note":"","paid":true,"date":"2024-01-05T00:00:00.000","serial":"2024-0003"}],"id":"c1","docNo":"CTR-000004","importBatch":"b7"})");

    // A new contract: the form's keys in their order, no entries yet, the start as opened.
    const ContractForm fresh = contractFormOf(nullptr, fixtureNow());
    ContractForm added = fresh;
    added.client = QStringLiteral("Nour");
    added.title = QStringLiteral("Audit");
    ASSERT_TRUE(addContract(contracts, added));
    EXPECT_EQ(json::dump(contracts[1]),
              R"({"client":"Nour","phone":"","title":"Audit","value":0.0,"startDate":"2024-03-05T14:07:09.120","endDate":"","monthlyRecurring":false,"invoices":[]})");

    struct Case {
        const char* client;
        const char* title;
        const char* value;
        std::optional<ContractError> refused;
        double stored;
    };
    const std::vector<Case> cases{
        {"A", "T", "", std::nullopt, 0},
        {"A", "T", " 250.5 ", std::nullopt, 250.5},
        {"A", "T", "-5", std::nullopt, -5},  // a negative value is kept as typed
        {"A", "T", "abc", ContractError::amountInvalid, 0},
        {"A", "T", "1e999", ContractError::amountInvalid, 0},
        {"A", "T", "1,5", ContractError::amountInvalid, 0},
        {"  ", "T", "1", ContractError::requiredMissing, 0},
        {"A", " ", "1", ContractError::requiredMissing, 0},
    };
    for (const Case& c : cases) {
        const std::size_t before = contracts.size();
        const Result<ContractRef, ContractError> r = addContract(contracts, form(c.client, c.title, c.value));
        if (c.refused) {
            ASSERT_FALSE(r) << c.value;
            EXPECT_EQ(r.error(), *c.refused) << c.value;
            EXPECT_EQ(contracts.size(), before);
        } else {
            ASSERT_TRUE(r) << c.value;
            EXPECT_EQ(contracts.rows.back()["value"].get<double>(), c.stored);
        }
    }
}

TEST_F(InstContractsTest, RowsAreFoundAgainByWhatTheyAreAndAStaleEditIsRefused) {
    RecordList contracts = listOf(R"([{"client":"A","title":"First","value":1.0},{"client":"B","title":"Second","value":2.0,"docNo":"CTR-000002"},{"client":"C","title":"Third","value":3.0,"id":"c3"}])");
    const ContractRef second = ContractRef::of(contracts[1]);
    const ContractRef third = ContractRef::of(contracts[2]);
    const ContractRef first = ContractRef::of(contracts[0]);
    // Another tab removed the first contract: the second is edited, not whatever now sits at index 1.
    ASSERT_TRUE(removeContract(contracts, first));
    ASSERT_TRUE(editContract(contracts, second, form("B", "Second, renamed", "2")));
    EXPECT_EQ(contracts[0]["title"], "Second, renamed");
    EXPECT_EQ(contracts[1]["title"], "Third");

    // The save numbered a contract shown before it had a number: still the same contract.
    RecordList fresh = listOf(R"([{"client":"N","title":"New","value":5.0}])");
    const ContractRef unnumbered = ContractRef::of(fresh[0]);
    fresh[0]["docNo"] = "CTR-000009";
    EXPECT_TRUE(locateContract(fresh.rows, unnumbered));

    struct Case {
        const char* what;
        std::function<void(RecordList&)> meanwhile;
        ContractError refused;
    };
    const std::vector<Case> cases{
        {"changed on another device", [](RecordList& l) { l[1]["value"] = 30.0; }, ContractError::changedElsewhere},
        {"removed on another device", [](RecordList& l) { l.rows.erase(1); }, ContractError::vanished},
    };
    for (const Case& c : cases) {
        RecordList list = contracts;
        c.meanwhile(list);
        const RecordList before = list;
        const Result<ContractRef, ContractError> r = editContract(list, third, form("C", "Overwritten", "3"));
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.refused) << c.what;
        EXPECT_EQ(list.rows.view(), before.rows.view()) << c.what;
        const InstalmentRef entry{third, 0, Json()};
        EXPECT_FALSE(addInstalment(list, third, entryForm("5"))) << c.what;
        EXPECT_FALSE(removeInstalment(list, entry)) << c.what;
        EXPECT_EQ(list.rows.view(), before.rows.view()) << c.what;
    }
}

TEST_F(InstContractsTest, EntriesAreWrittenInPlaceAndTheDealFiguresFollowThem) {
    RecordList contracts = listOf(R"([{"client":"A","title":"Deal","value":1000}])");
    ContractRef ref = ContractRef::of(contracts[0]);
    // Amounts of an entry: a finite number above 0.
    for (const char* bad : {"", "0", "-5", "abc", "1,5", "1e999", "nan"}) {
        const Result<ContractRef, ContractError> r = addInstalment(contracts, ref, entryForm(bad));
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), ContractError::amountInvalid) << bad;
    }
    EXPECT_FALSE(contracts[0].contains("invoices"));
    // The first entry makes the list; each new one goes to the top, whatever its date.
    ref = *addInstalment(contracts, ref, entryForm(" 600 "));
    InstalmentForm later = entryForm("500");
    later.date = QDateTime(QDate(2023, 1, 1), QTime(0, 0));
    ref = *addInstalment(contracts, ref, later);
    ref = *addInstalment(contracts, ref, entryForm("200", false));
    EXPECT_EQ(json::dump(contracts[0]["invoices"][0]), R"({"amount":200.0,"note":"deposit","paid":false,"date":"2024-02-01T00:00:00.000"})");
    EXPECT_EQ(contracts[0]["invoices"][2]["amount"], 600.0);

    // Paid entries above the deal's value are kept: the client owes a negative amount.
    DealFigures deal = dealFigures(contracts[0], 1200);
    EXPECT_EQ(deal.collected, 1100);
    EXPECT_EQ(deal.remaining, -100);
    EXPECT_EQ(deal.netProfit, -200);
    InstalmentTotals totals = instalmentTotals(contracts[0]);
    EXPECT_EQ(totals.invoiced, 1300);
    EXPECT_EQ(totals.collected, 1100);
    EXPECT_EQ(totals.pending, 200);

    // Marking the 600 pending moves it from collected to pending; an edit keeps the entry's serial.
    contracts[0]["invoices"][2]["serial"] = "2024-0001";
    ref = ContractRef::of(contracts[0]);
    ref = *setInstalmentPaid(contracts, instalmentRef(contracts[0], 2), false);
    totals = instalmentTotals(contracts[0]);
    EXPECT_EQ(totals.invoiced, 1300);
    EXPECT_EQ(totals.collected, 500);
    EXPECT_EQ(totals.pending, 800);
    InstalmentForm corrected = instalmentFormOf(&contracts[0]["invoices"][2], fixtureNow());
    EXPECT_EQ(corrected.amountText, "600.0");
    corrected.amountText = QStringLiteral("650");
    ref = *editInstalment(contracts, instalmentRef(contracts[0], 2), corrected);
    EXPECT_EQ(json::dump(contracts[0]["invoices"][2]),
              R"({"amount":650.0,"note":"deposit","paid":false,"date":"2024-02-01T00:00:00.000","serial":"2024-0001"})");
    // An entry sheet opened before another entry was removed is refused, not written elsewhere.
    const InstalmentRef stale = instalmentRef(contracts[0], 1);
    ref = *removeInstalment(contracts, instalmentRef(contracts[0], 0));
    const Result<ContractRef, ContractError> r = editInstalment(contracts, stale, entryForm("1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(contracts[0]["invoices"].size(), 2u);
    EXPECT_EQ(contracts[0]["invoices"][0]["amount"], 500.0);
}

TEST_F(InstContractsTest, AnEntryTakesItsOfficialSerialOnceFromTheCounterTheInvoicesShare) {
    put(keys::orgInfo, R"({"name":"Atlas","serialPrefix":" AB ","nextSerial":"7"})");
    put(keys::instDocuments, R"([{"id":"d1","docType":"invoice","serial":"AB-2024-0008"}])");
    RecordList contracts = listOf(R"([{"client":"A","title":"Deal","value":10.0,"invoices":[{"amount":5.0,"note":"","paid":true,"date":"2024-01-01T00:00:00.000"},{"amount":5.0,"note":"","paid":true,"date":"2024-01-02T00:00:00.000"}]}])");
    SerialBooks in{*context.books, clock, contracts};

    // Two prints of one entry started together: one serial, the counter raised once.
    auto print = assignInstalmentSerial(in, instalmentRef(contracts[0], 0));
    auto printAgain = assignInstalmentSerial(in, instalmentRef(contracts[0], 0));
    const Result<QString, ContractError> first = awaited(std::move(print));
    ASSERT_TRUE(first) << int(first.error());
    EXPECT_EQ(*first, "AB-2024-0007");
    EXPECT_EQ(*awaited(std::move(printAgain)), "AB-2024-0007");
    EXPECT_EQ(contracts[0]["invoices"][0]["serial"], "AB-2024-0007");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "8");
    // Printing again changes nothing.
    EXPECT_EQ(*awaited(assignInstalmentSerial(in, instalmentRef(contracts[0], 0))), "AB-2024-0007");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "8");

    // The next entry passes over the number an invoice holds; an invoice given its serial after it
    // takes the next number of the same counter.
    EXPECT_EQ(*awaited(assignInstalmentSerial(in, instalmentRef(contracts[0], 1))), "AB-2024-0009");
    InstDocument invoice;
    invoice.id = QStringLiteral("d2");
    EXPECT_EQ(*awaited(assignSerial(DocBooks{*context.books, clock}, invoice)), "AB-2024-0010");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "11");

    // An invoice passes over the numbers the stored contracts' instalments hold as well.
    put(keys::contracts, R"([{"client":"B","title":"Other","invoices":[{"amount":1.0,"serial":"AB-2024-0011"}]}])");
    InstDocument later;
    later.id = QStringLiteral("d3");
    EXPECT_EQ(*awaited(assignSerial(DocBooks{*context.books, clock}, later)), "AB-2024-0012");
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "13");
}

TEST_F(InstContractsTest, NoSerialIsGivenWithoutTheOrganisationsName) {
    put(keys::orgInfo, R"({"name":"  ","nextSerial":"3"})");
    RecordList contracts = listOf(R"([{"client":"A","title":"Deal","invoices":[{"amount":5.0,"paid":false}]}])");
    SerialBooks in{*context.books, clock, contracts};
    const Result<QString, ContractError> r = awaited(assignInstalmentSerial(in, instalmentRef(contracts[0], 0)));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ContractError::noOrganisationName);
    EXPECT_FALSE(contracts[0]["invoices"][0].contains("serial"));
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "3");
}

}  // namespace
