// The unified debt engine: open documents with first-in-first-out allocation of earlier account
// payments, recording a payment over a party's documents, names, phones, due dates and parties.

#include "debt/core/unified_debt.h"
#include "platform/doubles/fake_clock.h"
#include "store/store_error.h"
#include "payments/core/invoice_payments.h"

#include <gtest/gtest.h>

#include <limits>

using kavlo::debt::DebtEntry;
using kavlo::debt::DebtEntryCache;
using kavlo::debt::FormatError;
using kavlo::debt::UnifiedDebt;
using kavlo::payments::InvoicePayments;

namespace {

// Copies the elements of a JSON array into the vector form that the engine takes. Elements that
// are not objects, such as "junk", are kept as rows, so tests can feed them in. The entries built
// later point into these vectors, so a test has to keep its vectors alive, and must not grow them,
// while it uses the entries.
std::vector<Json> rowsOf(const char* text) {
    const Json a = Json::parse(text);
    return std::vector<Json>(a.begin(), a.end());
}

// The text must be a readable time, since the parsed value is used without a check. It is turned
// to local time, as the engine compares payments and documents by day.
QDateTime day(const char* text) { return timetext::parseIso(QString::fromLatin1(text))->toLocal(); }

// A customer with two open sales of 100 (1 March) and 50 (5 March) and their invoice debts.
const char* kTwoSales = R"([
  {"id":"s1","docNo":"SI-000001","customerId":"c1","total":100,"paymentStatus":"debt","date":"2024-03-01T10:00:00.000"},
  {"id":"s2","docNo":"SI-000002","customerId":"c1","total":50,"paymentStatus":"debt","date":"2024-03-05T10:00:00.000"}])";

// The extra text is spliced in right after the second debt, so it must be empty or start with a
// comma. to_string writes 30 as 30.000000, which makes the balance a JSON floating-point number.
std::string customerWith(const char* extraTransactions, double balance) {
    return std::string(R"([{"id":"c1","name":"Aicha","balance":)") + std::to_string(balance) +
           R"(,"transactions":[{"amount":100.0,"note":"Invoice No. 1","date":"2024-03-01T10:00:00.000","invoiceId":"s1"},
              {"amount":50.0,"note":"Invoice No. 2","date":"2024-03-05T10:00:00.000","invoiceId":"s2"})" +
           extraTransactions + "]}]";
}

// The clock stands at noon on 20 March 2024, after the payments these tests record, so a date
// taken from the clock by mistake would differ from the payment's own.
class UnifiedDebtTest : public ::testing::Test {
protected:
    UnifiedDebtTest() : clock(*timetext::parseIso(QStringLiteral("2024-03-20T12:00:00.000"))) {}
    FakeClock clock;
};

}  // namespace

// Each case adds one transaction to the same two sales, and checks what is left due, what counts
// as paid and which part of the payment each sale received.
TEST_F(UnifiedDebtTest, EarlierPaymentsCoverTheOldestSalesFirst) {
    struct Case {
        const char* what;
        const char* payment;
        double due1, paid1, due2, paid2;
        // The amounts that the payment gives to each sale, in order; empty when it gives nothing.
        std::vector<double> targets1, targets2;
    };
    // In the first case 120 pays the 100 of s1 in full and 20 of the 50 of s2, leaving 30. Dated 3
    // March, the same 120 still pays s1, but s2 was sold on 5 March, so the other 20 stays
    // unassigned. The remaining cases assign nothing: the payment is used up, marked as
    // distributed or history only, or its date or amount can't be read.
    const Case cases[] = {
        {"120 on 6 March", R"(,{"id":"p1","amount":-120.0,"date":"2024-03-06T09:00:00.000","box":"cash","kind":"payment"})",
         0, 100, 30, 20, {100}, {20}},
        {"120 on 3 March waits for the later sale", R"(,{"id":"p1","amount":-120.0,"date":"2024-03-03T09:00:00.000","box":"cash","kind":"payment"})",
         0, 100, 50, 0, {100}, {}},
        {"fully applied", R"(,{"id":"p1","amount":-120.0,"debtAppliedToInvoices":120,"date":"2024-03-06","box":"cash","kind":"payment"})",
         100, 0, 50, 0, {}, {}},
        {"unreadable date", R"(,{"id":"p1","amount":-120.0,"date":"soon","box":"cash","kind":"payment"})", 100, 0, 50, 0, {}, {}},
        {"distributed already", R"(,{"amount":-120.0,"date":"2024-03-06","box":"cash","kind":"payment","debtDistributed":true})",
         100, 0, 50, 0, {}, {}},
        {"history only", R"(,{"amount":-120.0,"date":"2024-03-06","box":"cash","kind":"payment","historyOnly":true})", 100, 0, 50, 0, {}, {}},
        {"amount as text", R"(,{"amount":"-120","date":"2024-03-06","box":"cash","kind":"payment"},"junk")", 100, 0, 50, 0, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Json> customers = rowsOf(customerWith(c.payment, 30).c_str());
        std::vector<Json> sales = rowsOf(kTwoSales);
        const std::vector<DebtEntry> entries = UnifiedDebt::entries(false, customers, sales);
        ASSERT_EQ(entries.size(), 2u) << c.what;
        // Compared by address: the entry refers to the caller's own row and holds no copy, which
        // is what lets receipts be written back later.
        EXPECT_EQ(entries[0].party, &customers[0]) << c.what;
        EXPECT_NEAR(entries[0].due, c.due1, 1e-9) << c.what;
        EXPECT_NEAR(entries[0].paid, c.paid1, 1e-9) << c.what;
        EXPECT_NEAR(entries[1].due, c.due2, 1e-9) << c.what;
        EXPECT_NEAR(entries[1].paid, c.paid2, 1e-9) << c.what;
        std::vector<double> t1, t2;
        for (const auto& r : entries[0].receipts) t1.push_back(r.target);
        for (const auto& r : entries[1].receipts) t2.push_back(r.target);
        EXPECT_EQ(t1, c.targets1) << c.what;
        EXPECT_EQ(t2, c.targets2) << c.what;
        // A sale's entry is named by its document number.
        EXPECT_EQ(entries[0].name, QStringLiteral("SI-000001"));
    }
}

// A payment of 60 meets four sales of 40, so it covers one in full and half of a second. Which two
// they are shows the order of allocation.
TEST_F(UnifiedDebtTest, SameMomentSalesGoInNameOrderAndSameDaySalesInTimeOrder) {
    std::vector<Json> customers = rowsOf(R"([{"id":"c1","name":"A","balance":80.0,"transactions":[
        {"amount":40.0,"invoiceId":"x10"},{"amount":40.0,"invoiceId":"x2"},{"amount":40.0,"invoiceId":"y2"},{"amount":40.0,"invoiceId":"y1"},
        {"id":"p","amount":-60.0,"date":"2024-03-09T00:00:00.000","box":"cash","kind":"payment"}]}])");
    // x10 and x2 share one moment, and x10 is listed first, so neither the time nor the place in
    // the list can decide between them; only the document number does.
    std::vector<Json> sales = rowsOf(R"([
        {"id":"x10","docNo":"SI-000010","total":40,"paymentStatus":"debt","date":"2024-03-01T10:00:00.000"},
        {"id":"x2","docNo":"SI-000002","total":40,"paymentStatus":"debt","date":"2024-03-01T10:00:00.000"},
        {"id":"y2","docNo":"SI-000003","total":40,"paymentStatus":"debt","date":"2024-03-02T18:00:00.000"},
        {"id":"y1","docNo":"SI-000004","total":40,"paymentStatus":"debt","date":"2024-03-02T08:00:00.000"}])");
    const std::vector<DebtEntry> e = UnifiedDebt::entries(false, customers, sales);
    ASSERT_EQ(e.size(), 4u);
    // The entries keep the order of the documents whatever the order of payment, so e[1] is x2 and
    // e[3] is y1.
    EXPECT_EQ(e[1].paid, 40);  // SI-000002 before SI-000010
    EXPECT_EQ(e[0].paid, 20);
    EXPECT_EQ(e[3].paid, 0);   // then 08:00 before 18:00 of the next day: nothing left

    // At noon on 2 March the first two now fall between y1 (08:00) and y2 (18:00). The 60 gives 40
    // to y1 and 20 to x2; going by day alone could not put y1 first.
    sales[0]["date"] = "2024-03-02T12:00:00.000";
    sales[1]["date"] = "2024-03-02T12:00:00.000";
    const std::vector<DebtEntry> f = UnifiedDebt::entries(false, customers, sales);
    EXPECT_EQ(f[3].paid, 40);  // 2 March 08:00 first
    EXPECT_EQ(f[1].paid, 20);
}

// Eight sales give five entries: a sale is listed when it is open, or when it is paid and has a
// customer.
TEST_F(UnifiedDebtTest, WhichDocumentsAreOpenForWhom) {
    // s3 and s4 each have 70 unpaid (100 - 30). The return credits point to them by srcInvoiceId,
    // 40 for s3 and 90 for s4.
    std::vector<Json> customers = rowsOf(R"([{"id":"c1","name":"Aicha","transactions":[{"amount":70.0,"invoiceId":"s3"},
         {"amount":-40.0,"kind":"seller_return_credit","srcInvoiceId":"s3"},{"amount":-90.0,"kind":"seller_return_credit","srcInvoiceId":"s4"},
         {"amount":90.0,"invoiceId":"s4"}]},
        {"id":"c2","name":"Gone","status":"trashed","transactions":[{"amount":5.0,"invoiceId":"s5"}]}])");
    std::vector<Json> sales = rowsOf(R"([
        {"id":"s1","total":100,"paymentStatus":"debt","customerId":"c1","date":"2024-03-01"},
        {"id":"s2","total":100,"paymentStatus":"paid","customerId":"c1","date":"2024-03-01"},
        {"id":"s3","total":100,"paymentStatus":"partial","paidAmount":30,"date":"2024-03-01"},
        {"id":"s4","total":100,"paymentStatus":"partial","paidAmount":30,"date":"2024-03-01"},
        {"id":"s5","total":5,"paymentStatus":"debt"},
        {"id":"s6","total":5,"paymentStatus":"paid"},
        {"id":"s7","total":5,"paymentStatus":"debt","status":"trashed"},
        "junk"])");
    const std::vector<DebtEntry> e = UnifiedDebt::entries(false, customers, sales);
    // Left out are s6, paid and without a customer, s7, which is trashed, and the row that is not
    // an object.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].party, nullptr);  // a credit sale with only a customerId needs review
    EXPECT_EQ(e[1].party, &customers[0]);  // a paid sale finds its party by customerId
    EXPECT_EQ(e[1].due, 0);
    EXPECT_EQ(e[2].due, 30);  // 70 open minus a return credit of 40
    EXPECT_EQ(e[3].due, 0);   // a larger credit leaves 0
    EXPECT_EQ(e[4].party, nullptr);  // held by a trashed customer only
    // A sale without a date gets instant 0, so its order among other documents is still defined.
    EXPECT_EQ(e[4].date, timetext::Instant{0});

    // Bis and bis have the same name key, so a purchase that gives only that name can't be tied to
    // either.
    std::vector<Json> suppliers = rowsOf(R"([{"id":"u1","name":"Atlas Trading","debt":90.0},{"id":"u2","name":"Bis"},{"id":"u3","name":"bis"}])");
    // Only purchases that are received and on credit are listed, which drops p4 (pending) and p5
    // (not on credit).
    std::vector<Json> purchases = rowsOf(R"([
        {"id":"p1","supplier":"ATLAS  trading","status":"received","onCredit":true,"total":50,"receivedDate":"2024-03-02","date":"2024-01-01"},
        {"id":"p2","supplier":"Bis","status":"received","onCredit":true,"total":40,"debtAllocated":10},
        {"id":"p3","supplierId":"u9","supplier":"Atlas Trading","status":"received","onCredit":true,"total":40},
        {"id":"p4","supplier":"Atlas Trading","status":"pending","onCredit":true,"total":40},
        {"id":"p5","supplier":"Atlas Trading","status":"received","total":40}])");
    const std::vector<DebtEntry> s = UnifiedDebt::entries(true, suppliers, purchases);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].party, &suppliers[0]);
    // The day comes from receivedDate, 2 March, and not from the earlier date of 1 January.
    EXPECT_EQ(s[0].day, QDate(2024, 3, 2));
    // A purchase's entry shows the supplier text as it is stored, with its capitals and two
    // spaces; only the matching ignores them.
    EXPECT_EQ(s[0].name, QStringLiteral("ATLAS  trading"));
    EXPECT_EQ(s[1].party, nullptr);  // two suppliers of that name
    // The 10 in debtAllocated is what has been paid, so 40 - 10 = 30 is still due.
    EXPECT_EQ(s[1].due, 30);
    EXPECT_EQ(s[1].paidAmount(true), 10);
    // The name alone would match Atlas Trading, but a supplier id that is present decides, even
    // when nobody has it.
    EXPECT_EQ(s[2].party, nullptr);  // its supplier id names nobody
}

// The documents of one party, found without the entries of every document, are those the whole
// walk ties to it: a sale named by two accounts goes to the later one, a paid sale to its
// customerId, a purchase to its supplier id or its one supplier of that name.
TEST_F(UnifiedDebtTest, ThePartysOwnDocumentsAreThoseTheWholeWalkGivesIt) {
    struct Side {
        bool isSupplier;
        std::vector<Json> parties;
        std::vector<Json> docs;
    };
    // Both sides are complete before any entries are built, because the entries point to rows
    // inside them.
    std::vector<Side> sides;
    sides.push_back({false,
                     rowsOf(R"([{"id":"c1","name":"Aicha","transactions":[{"amount":70.0,"invoiceId":"s3"},{"amount":9.0,"invoiceId":"s8"}]},
        {"id":"c2","name":"Brahim","transactions":[{"amount":5.0,"invoiceId":"s8"},{"amount":5.0,"invoiceId":"s1"}]},
        {"name":"No id","transactions":[{"amount":5.0,"invoiceId":"s9"}]},
        {"id":"c3","name":"Gone","status":"trashed","transactions":[{"amount":5.0,"invoiceId":"s5"}]}])"),
                     rowsOf(R"([
        {"id":"s1","total":100,"paymentStatus":"debt","customerId":"c1","date":"2024-03-01"},
        {"id":"s2","total":100,"paymentStatus":"paid","customerId":"c1","date":"2024-03-01"},
        {"id":"s3","total":100,"paymentStatus":"partial","paidAmount":30,"date":"2024-03-01"},
        {"id":"s5","total":5,"paymentStatus":"debt","customerId":"c3"},
        {"id":"s8","total":9,"paymentStatus":"debt","customerId":"c1"},
        {"id":"s9","total":5,"paymentStatus":"debt"},
        {"id":"s10","total":5,"paymentStatus":"paid","customerId":"c2","status":"deleted"},
        "junk"])")});
    sides.push_back({true,
                     rowsOf(R"([{"id":"u1","name":"Atlas Trading"},{"id":"u2","name":"Bis"},{"id":"u3","name":"bis"},{"name":"Cedre"}])"),
                     rowsOf(R"([
        {"id":"p1","supplier":"ATLAS  trading","status":"received","onCredit":true,"total":50},
        {"id":"p2","supplier":"Bis","status":"received","onCredit":true,"total":40},
        {"id":"p3","supplierId":"u2","supplier":"Atlas Trading","status":"received","onCredit":true,"total":40},
        {"id":"p4","supplier":"Cedre","status":"received","onCredit":true,"total":40},
        {"id":"p5","supplierId":"u1","status":"pending","onCredit":true,"total":40}])")});
    for (const Side& side : sides) {
        // The whole walk is the reference here: for each party, its entries are compared with what
        // docsOf finds by itself.
        const std::vector<DebtEntry> all = UnifiedDebt::entriesToRead(side.isSupplier, side.parties, side.docs);
        for (const Json& party : side.parties) {
            SCOPED_TRACE(party.dump());
            // An entry points to its document, so subtracting the start of the list gives the
            // index. The indexes come in document order, and docsOf must return them in that order
            // too.
            std::vector<std::size_t> expected;
            for (const DebtEntry& e : all)
                if (e.party == &party) expected.push_back(static_cast<std::size_t>(e.doc - side.docs.data()));
            EXPECT_EQ(UnifiedDebt::docsOf(side.isSupplier, side.parties, side.docs, party), expected);
        }
    }
    // The cases above are not all empty: the later account holds s8, the paid sale is Aicha's.
    const Side& c = sides[0];
    // s2 by its customerId and s3 by its transaction. Neither s1 nor s8 is here, although both
    // name this customer.
    EXPECT_EQ(UnifiedDebt::docsOf(false, c.parties, c.docs, c.parties[0]), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(UnifiedDebt::docsOf(false, c.parties, c.docs, c.parties[1]), (std::vector<std::size_t>{0, 4}));
    const Side& u = sides[1];
    // p5 has the right supplier id but is still pending, so only p1 remains.
    EXPECT_EQ(UnifiedDebt::docsOf(true, u.parties, u.docs, u.parties[0]), (std::vector<std::size_t>{0}));
    // Only p3, by id. p2 says Bis, which two suppliers share, so it belongs to neither of them.
    EXPECT_EQ(UnifiedDebt::docsOf(true, u.parties, u.docs, u.parties[1]), (std::vector<std::size_t>{2}));
    EXPECT_EQ(UnifiedDebt::docsOf(true, u.parties, u.docs, u.parties[3]), (std::vector<std::size_t>{3}));
}

// The version is the caller's word that nothing changed. The cache can't see an edit made in
// place, so whoever edits rows must raise the version.
TEST_F(UnifiedDebtTest, TheSameDataVersionReusesTheEntries) {
    DebtEntryCache cache;
    std::vector<Json> customers = rowsOf(customerWith("", 150).c_str());
    std::vector<Json> sales = rowsOf(kTwoSales);
    EXPECT_EQ(cache.entries(false, customers, sales, 3)[0].due, 100);
    // Under version 3 the kept 100 still answers after this edit; version 4 brings the 70.
    sales[0]["total"] = 70;
    EXPECT_EQ(cache.entries(false, customers, sales, 3)[0].due, 100);
    EXPECT_EQ(cache.entries(false, customers, sales, 4)[0].due, 70);
    // The same lists asked as suppliers and purchases give nothing, as no sale is a received
    // purchase on credit. Had the side been ignored, the customers' two entries would come back.
    EXPECT_EQ(cache.entries(true, customers, sales, 4).size(), 0u);  // the side is part of the key
    // Adding a row may move the vector's storage, which would leave kept entries pointing to freed
    // memory. So a change of size counts as a change even under the same version.
    sales.push_back(Json{{"id", "s3"}, {"total", 5}, {"paymentStatus", "debt"}});
    EXPECT_EQ(cache.entries(false, customers, sales, 4).size(), 3u);  // a grown list is walked again
}

TEST_F(UnifiedDebtTest, EachSideAndEachHolderKeepsItsOwnEntries) {
    // The customers' entries stay kept while the suppliers' are asked, and a second holder over
    // other lists does not push the first one's out.
    DebtEntryCache cache;
    DebtEntryCache other;
    std::vector<Json> customers = rowsOf(customerWith("", 150).c_str());
    std::vector<Json> sales = rowsOf(kTwoSales);
    // Copies live at other addresses, so the second holder works on lists of its own with the same
    // contents.
    std::vector<Json> otherCustomers = customers;
    std::vector<Json> otherSales = rowsOf(kTwoSales);
    EXPECT_EQ(cache.entries(false, customers, sales, 5)[0].due, 100);
    std::vector<Json> suppliers;
    std::vector<Json> purchases;
    EXPECT_EQ(cache.entries(true, suppliers, purchases, 5).size(), 0u);
    EXPECT_EQ(other.entries(false, otherCustomers, otherSales, 5)[0].due, 100);
    sales[0]["total"] = 70;  // in place, under the same version: the kept entries answer
    // Still 100 proves that the entries were kept: had the suppliers or the second holder pushed
    // them out, a new walk would read 70.
    EXPECT_EQ(cache.entries(false, customers, sales, 5)[0].due, 100);
    // After clear() the next call walks the rows again, even though the version is still 5.
    cache.clear();
    EXPECT_EQ(cache.entries(false, customers, sales, 5)[0].due, 70);
}

// Until this step the split of an earlier payment is only worked out in the entries. Materializing
// writes it into the sales and marks the payment as used, so that later walks read it from the
// sale instead of working it out again.
TEST_F(UnifiedDebtTest, MaterializingReceiptsRecordsThemOnTheSale) {
    // The payment of 120 has no id and will be split as 100 for s1 and 20 for s2.
    std::vector<Json> customers = rowsOf(customerWith(R"(,{"amount":-120.0,"note":"advance","date":"2024-03-06T09:00:00.000","box":"sedad","kind":"payment"})", 30).c_str());
    std::vector<Json> sales = rowsOf(kTwoSales);
    std::vector<DebtEntry> e = UnifiedDebt::entries(false, customers, sales);
    // Both entries share the one payment row, and each call adds its own part to
    // debtAppliedToInvoices: 100, then 120. The entries point into the two vectors, so neither may
    // grow between the calls.
    UnifiedDebt::materializePriorReceipts(e[0], &clock);
    UnifiedDebt::materializePriorReceipts(e[1], &clock);
    EXPECT_TRUE(e[0].receipts.empty());
    Json& receipt = customers[0]["transactions"][2];
    // The payment receives an id here, because the sale's payment record refers back to it by
    // partyReceiptId.
    ASSERT_TRUE(receipt.contains("id"));
    EXPECT_EQ(receipt["debtAppliedToInvoices"].get<double>(), 120.0);
    EXPECT_EQ(sales[0]["paymentStatus"], "paid");
    EXPECT_EQ(sales[0]["payments"][0]["method"], "sedad");
    EXPECT_EQ(sales[0]["payments"][0]["note"], "advance");
    // The method, note and date are those of the original payment; the clock's 20 March must not
    // appear.
    EXPECT_EQ(sales[0]["payments"][0]["date"], "2024-03-06T09:00:00.000");
    EXPECT_EQ(sales[0]["payments"][0]["partyReceiptId"], receipt["id"]);
    // The 20 given to s2 counts as an amount that came from the party's account.
    EXPECT_DOUBLE_EQ(InvoicePayments::priorPartyAmount(sales[1]), 20);
    // Nothing left to assign afterwards, and doing it again adds nothing.
    std::vector<DebtEntry> again = UnifiedDebt::entries(false, customers, sales);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].due, 0);  // listed as paid, through its customer id
    // 50 - 20 = 30, now read from the sale itself, and so there are no receipts left to work out.
    EXPECT_EQ(again[1].due, 30);
    EXPECT_TRUE(again[1].receipts.empty());

    DebtEntry orphan = e[0];
    orphan.party = nullptr;
    // The receipt of 5 is real, so only the missing party can be the reason why nothing happens.
    // It stays in the list because it was not recorded.
    orphan.receipts.push_back({&receipt, 5});
    UnifiedDebt::materializePriorReceipts(orphan, &clock);
    EXPECT_EQ(orphan.receipts.size(), 1u);  // an entry without a party is left alone
}

// 130 goes to the oldest sale first: 100 closes s1 and the remaining 30 makes s2 partly paid.
TEST_F(UnifiedDebtTest, ApplyingACustomerPayment) {
    std::vector<Json> customers = rowsOf(customerWith("", 150).c_str());
    std::vector<Json> sales = rowsOf(kTwoSales);
    // The party is passed as an element of the very list given before it, so the changes land in
    // that list.
    UnifiedDebt::applyPayment(false, customers, sales, customers[0], 130, QStringLiteral("cash"), day("2024-03-10T09:00:00.000"),
                              QStringLiteral("n"), {&clock, nullptr});
    EXPECT_EQ(sales[0]["paymentStatus"], "paid");
    EXPECT_EQ(sales[1]["paidAmount"].get<double>(), 30.0);
    const Json& txs = customers[0]["transactions"];
    // The debts behind the sales go down with them, from 100 to 0 and from 50 to 20, and so the
    // transactions still add up to the balance.
    EXPECT_EQ(txs[0]["amount"].get<double>(), 0.0);
    EXPECT_EQ(txs[1]["amount"].get<double>(), 20.0);
    ASSERT_EQ(txs.size(), 3u);  // one settlement, no account payment
    // The settlement has amount 0 because the debts above were already lowered; a -130 here would
    // count the payment twice. Comparing the dumped text also fixes the order of the keys and the
    // way numbers are written.
    EXPECT_EQ(json::dump(txs[2]), R"({"kind":"invoice_settlement","amount":0.0,"settledAmount":130.0,"date":"2024-03-10T09:00:00.000","note":"n","box":"cash"})");
    EXPECT_EQ(customers[0]["balance"].get<double>(), 20.0);
}

// Here the customer owes 50 that belongs to no sale, so a payment can be larger than all the open
// sales together and still be within the balance.
TEST_F(UnifiedDebtTest, ALeftOverBecomesADistributedAccountPayment) {
    std::vector<Json> customers = rowsOf(customerWith(R"(,{"amount":50.0,"note":"manual"})", 200).c_str());
    std::vector<Json> sales = rowsOf(kTwoSales);
    // 210 is above the balance of 200. The refusal leaves the rows as they were, so the next call
    // can start from them.
    EXPECT_THROW(UnifiedDebt::applyPayment(false, customers, sales, customers[0], 210, QStringLiteral("cash"),
                                           day("2024-03-10T09:00:00.000"), {}, {&clock, nullptr}),
                 StateError);
    // 150 of the 170 closes both sales, and the 20 left over goes against the manual debt as a
    // payment on the account.
    UnifiedDebt::applyPayment(false, customers, sales, customers[0], 170, QStringLiteral("bank:4"), day("2024-03-10T09:00:00.000"),
                              {}, {&clock, nullptr});
    const Json& txs = customers[0]["transactions"];
    // The three debts, then the account payment of 20, then the settlement of 150.
    ASSERT_EQ(txs.size(), 5u);
    EXPECT_EQ(txs[3]["amount"].get<double>(), -20.0);
    EXPECT_EQ(txs[3]["kind"], "payment");
    EXPECT_EQ(txs[3]["box"], "bank:4");
    // Without this mark the next walk would take the -20 for an earlier payment and give it to
    // whichever sale is open.
    EXPECT_EQ(txs[3]["debtDistributed"], true);
    EXPECT_EQ(txs[4]["settledAmount"].get<double>(), 150.0);
    EXPECT_EQ(customers[0]["balance"].get<double>(), 30.0);
    // Reopens s2 by hand: its debt, its status and its payments all have to go back, or the sale
    // would still read as partly or fully paid.
    customers[0]["transactions"][1]["amount"] = 50.0;  // a later sale of 50 opens again
    sales[1]["paymentStatus"] = "debt";
    sales[1].erase("payments");
    const std::vector<DebtEntry> after = UnifiedDebt::entries(false, customers, sales);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].due, 50);
    EXPECT_EQ(after[1].paid, 0);  // the 20 are not assigned again
}

// Suppliers keep their debt in the other field, and a purchase counts what was paid in
// debtAllocated. 70 fills p1 with 50 and leaves 20 for p2.
TEST_F(UnifiedDebtTest, ApplyingASupplierPayment) {
    std::vector<Json> suppliers = rowsOf(R"([{"id":"u1","name":"Atlas","debt":90.0}])");
    std::vector<Json> purchases = rowsOf(R"([
        {"id":"p1","supplierId":"u1","status":"received","onCredit":true,"total":50,"date":"2024-03-01"},
        {"id":"p2","supplierId":"u1","status":"received","onCredit":true,"total":40,"date":"2024-03-02"}])");
    UnifiedDebt::applyPayment(true, suppliers, purchases, suppliers[0], 70, QStringLiteral("cash"), day("2024-03-10T09:00:00.000"),
                              {}, {&clock, nullptr});
    EXPECT_EQ(purchases[0]["debtAllocated"].get<double>(), 50.0);
    EXPECT_EQ(purchases[1]["debtAllocated"].get<double>(), 20.0);
    // The supplier had no list of transactions, so one is made. It gets the whole 70 as a single
    // payment, with no separate settlement as on the customers' side.
    ASSERT_EQ(suppliers[0]["transactions"].size(), 1u);
    EXPECT_EQ(suppliers[0]["transactions"][0]["amount"].get<double>(), -70.0);
    // Marks the 70 as already shared out, so it isn't assigned to purchases a second time.
    EXPECT_EQ(suppliers[0]["transactions"][0]["debtDistributed"], true);
    EXPECT_EQ(suppliers[0]["debt"].get<double>(), 20.0);
}

// Every refused case compares both lists with copies taken beforehand, because a half-applied
// payment would leave the sales and the balance in disagreement.
TEST_F(UnifiedDebtTest, RefusalsChangeNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double amount;
        const char* box;
        const char* status;
        const char* date;
        const char* error;  // nullptr: accepted
    };
    // On 3 March only s1 existed, so 100 was payable then: 120 is refused for its date although
    // the balance is 150, while exactly 100 passes. An excess of 0.01 is too much, but 0.0000005
    // is taken as rounding.
    const Case cases[] = {
        {"zero", 0, "cash", "", "2024-03-10", "invalid payment"},
        {"negative", -5, "cash", "", "2024-03-10", "invalid payment"},
        {"infinite", inf, "cash", "", "2024-03-10", "invalid payment"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "cash", "", "2024-03-10", "invalid payment"},
        {"blank box", 10, "   ", "", "2024-03-10", "invalid payment"},
        {"trashed party", 10, "cash", "trashed", "2024-03-10", "invalid payment"},
        {"above the balance", 150.01, "cash", "", "2024-03-10", "invalid payment"},
        {"predates the later sale", 120, "cash", "", "2024-03-03", "payment predates debt"},
        {"what is payable then", 100, "cash", "", "2024-03-03", nullptr},
        {"within the tolerance", 150.0000005, "cash", "", "2024-03-10", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<Json> customers = rowsOf(customerWith("", 150).c_str());
        // An empty status adds no field at all, so these cases run on the customer as built.
        if (*c.status) customers[0]["status"] = c.status;
        std::vector<Json> sales = rowsOf(kTwoSales);
        const std::vector<Json> customersBefore = customers;
        const std::vector<Json> salesBefore = sales;
        try {
            UnifiedDebt::applyPayment(false, customers, sales, customers[0], c.amount, QLatin1String(c.box),
                                      day((std::string(c.date) + "T12:00:00.000").c_str()), {}, {&clock, nullptr});
            // Reached only when nothing was thrown, so a case that expects an error fails here.
            EXPECT_EQ(c.error, nullptr) << c.what;
        } catch (const StateError& e) {
            // Must stop the test when no error was expected, since the next line compares with
            // that text.
            ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error) << c.what;
            // Callers tell the refusals apart by their code.
            EXPECT_EQ(e.refusal(), std::string(c.error) == "invalid payment" ? StateRefusal::invalidPayment
                                                                             : StateRefusal::paymentPredatesDebt)
                << c.what;
            EXPECT_EQ(customers, customersBefore) << c.what;
            EXPECT_EQ(sales, salesBefore) << c.what;
        }
    }
    // A stored list of transactions that is not a list is refused, not replaced.
    std::vector<Json> customers = rowsOf(R"([{"id":"c1","name":"A","balance":10.0,"transactions":"[broken"}])");
    std::vector<Json> sales;
    EXPECT_THROW(UnifiedDebt::applyPayment(false, customers, sales, customers[0], 5, QStringLiteral("cash"), day("2024-03-10"), {}),
                 StateError);
    EXPECT_EQ(customers[0]["transactions"], "[broken");
}

// Two names are the same person when their keys are equal, so the pairs are compared with each
// other and no exact key is fixed.
TEST(UnifiedDebtNamesTest, NameKeys) {
    // The pairs differ in spacing, letter case, Arabic vowel marks, direction marks, the written
    // form of the alef, or the stretching stroke inside a word.
    const struct {
        const char* a;
        const char* b;
    } same[] = {
        {" إدارة   المبيعات ", "ادارة المبيعات"},
        {"Atlas Trading", "ATLAS  TRADING"},
        {"مُحَمَّد", "محمد"},
        {"\u200FAtlas\u202C", "atlas"},
        {"ٱلنور", "النور"},
        {"آمنة", "امنة"},
        {"عـــلي", "علي"},
    };
    for (const auto& s : same) EXPECT_EQ(UnifiedDebt::nameKey(QString::fromUtf8(s.a)), UnifiedDebt::nameKey(QString::fromUtf8(s.b))) << s.a;
    // A name made only of direction marks looks blank to the user, and its key is empty as well.
    EXPECT_EQ(UnifiedDebt::nameKey(QString::fromUtf8("\u200F\u200F")), QString());
    EXPECT_EQ(UnifiedDebt::nameKey(QStringLiteral("   ")), QString());

    const std::vector<Json> parties = rowsOf(R"([{"name":"Atlas"},{"name":"ATLAS ","status":"deleted"},{"name":" atlas"},{"name":"Other"},{}])");
    const std::vector<const Json*> m = UnifiedDebt::matches(QStringLiteral("ATLAS"), parties);
    // The deleted account is skipped although its name fits. The results point into the given list
    // and keep its order.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], &parties[0]);
    EXPECT_EQ(m[1], &parties[2]);
    // An empty key matches nothing, not even the row without a name, whose key would be empty too.
    EXPECT_TRUE(UnifiedDebt::matches(QStringLiteral(" "), parties).empty());
}

// Turns a typed phone into what can be dialled: Arabic and Persian digits become 0 to 9, and
// spaces, brackets, dashes and dots are dropped.
TEST(UnifiedDebtNamesTest, DialNumbers) {
    // Three digits pass and two don't; sixteen are too many. A plus sign is kept at the front and
    // refused inside the number.
    const struct {
        const char* text;
        const char* number;  // nullptr: refused
    } cases[] = {
        {"123", "123"},
        {"١٢٣", "123"},
        {"۱۲۳", "123"},
        {" (022) 45-67.89 ", "022456789"},
        {"+22245678901", "+22245678901"},
        {"12", nullptr},
        {"1234567890123456", nullptr},
        {"22+345", nullptr},
        {"abc", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> got = UnifiedDebt::dialNumber(QString::fromUtf8(c.text));
        if (c.number) {
            // Stops before the value is read if there is none.
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(*got, QLatin1String(c.number)) << c.text;
        } else {
            EXPECT_FALSE(got.has_value()) << c.text;
        }
    }
}

TEST(UnifiedDebtNamesTest, BalancesTotalsAndDueDates) {
    // Only 40 and 15.5 count, which makes 55.5. The negative balance isn't subtracted, the text
    // "99" reads as 0 and the trashed party is left out.
    const std::vector<Json> parties = rowsOf(R"([{"balance":40},{"debt":15.5},{"balance":-10},{"balance":"99"},{"balance":30,"status":"trashed"},
                                               {"balance":null,"debt":7}])");
    EXPECT_EQ(UnifiedDebt::balance(parties[1]), 15.5);
    EXPECT_EQ(UnifiedDebt::balance(parties[3]), 0);
    // A balance that is there but null reads as 0; the debt of 7 is used only when there is no
    // balance field, as in the second row.
    EXPECT_EQ(UnifiedDebt::balance(parties[5]), 0);
    EXPECT_EQ(UnifiedDebt::total(parties), 55.5);

    // 2024 is a leap year, so the term "month", which means the end of the current month, gives 29
    // February.
    FakeClock clock(*timetext::parseIso(QStringLiteral("2024-02-14T10:00:00.000")));
    const struct {
        const char* party;
        const char* due;
    } cases[] = {
        {R"({"debtTerm":"month"})", "2024-02-29"},
        {R"({"debtTerm":"2025-07-01"})", "2025-07-01"},
        {R"({"debtTerm":"soon"})", ""},
        {R"({"debtTerm":7})", ""},
        {R"({})", ""},
    };
    for (const auto& c : cases) {
        const Json party = Json::parse(c.party);
        EXPECT_EQ(UnifiedDebt::dueFor(&party, &clock), QLatin1String(c.due)) << c.party;
    }
    // A document may have no party, and then it has no due date.
    EXPECT_EQ(UnifiedDebt::dueFor(nullptr, &clock), QString());

    DebtEntry e;
    e.day = QDate(2024, 3, 5);
    // Only the day counts: one minute past midnight on the document's day is enough, while 23:59
    // the evening before is too early.
    EXPECT_TRUE(UnifiedDebt::payableOn(e, QDateTime(QDate(2024, 3, 5), QTime(0, 1))));
    EXPECT_FALSE(UnifiedDebt::payableOn(e, QDateTime(QDate(2024, 3, 4), QTime(23, 59))));
}

TEST(UnifiedDebtPartiesTest, CreatingAccounts) {
    FakeClock clock(*timetext::parseIso(QStringLiteral("2024-02-14T10:00:00.000")));
    // Atlas has no id, as an older row might, so opening its supplier side has to give it one
    // first.
    std::vector<Json> customers = rowsOf(R"([{"name":"Atlas","status":"active"},{"id":"c9","name":"Old","status":"deleted"}])");
    std::vector<Json> suppliers = rowsOf(R"([{"id":"u1","name":"Bis"}])");
    // Returns the text of the refusal, or an empty string if the account was created. In both
    // kinds of refusal neither list may have changed, not even the phone of the existing account.
    const auto refused = [&](bool supplier, const char* name, const char* phone, Json* existing) {
        const std::vector<Json> c0 = customers, s0 = suppliers;
        try {
            UnifiedDebt::createParty(customers, suppliers, supplier, QString::fromUtf8(name), QLatin1String(phone), existing, &clock);
        } catch (const StateError& e) {
            EXPECT_EQ(customers, c0);
            EXPECT_EQ(suppliers, s0);
            EXPECT_EQ(e.refusal(), StateRefusal::duplicateParty);
            return std::string(e.what());
        } catch (const FormatError& e) {
            EXPECT_EQ(customers, c0);
            EXPECT_EQ(suppliers, s0);
            return std::string(e.what());
        }
        return std::string();
    };
    // Atlas is only a customer, yet a new supplier of that name is refused: the same person must
    // be linked through the existing row, which is the next to last argument.
    EXPECT_EQ(refused(true, "ATLAS", "", nullptr), "duplicate party");
    EXPECT_EQ(refused(false, " atlas ", "", nullptr), "duplicate party");
    // A name with an empty key is refused with the same error as a duplicate.
    EXPECT_EQ(refused(false, "\u200F", "", nullptr), "duplicate party");
    // An existing row is given, but the typed name isn't its name, so the two can't be linked.
    EXPECT_EQ(refused(true, "Other", "", &customers[0]), "duplicate party");
    // The name fits this time, so the check goes on to the phone, which has only two digits.
    EXPECT_EQ(refused(true, "Atlas", "12", &customers[0]), "Invalid contact number");

    // Opens a supplier side for the customer Atlas. The result is the new row's index in the
    // suppliers' list, 1 after Bis.
    const std::size_t i = UnifiedDebt::createParty(customers, suppliers, true, QStringLiteral("atlas"), QStringLiteral(" 22 33 44 "),
                                                   &customers[0], &clock);
    ASSERT_EQ(i, 1u);
    // The customer's new id is the supplier's id as well, and that ties the two rows to one
    // person.
    const std::string id = customers[0]["id"];
    EXPECT_EQ(customers[0]["phone"], "22 33 44");
    // The name is the stored "Atlas" and not the typed "atlas", and the phone is trimmed. The debt
    // starts at 0 and the creation time comes from the clock.
    EXPECT_EQ(json::dump(suppliers[1]), R"({"id":")" + id +
                                            R"(","name":"Atlas","phone":"22 33 44","debt":0.0,"transactions":[],"createdAt":"2024-02-14T10:00:00.000"})");

    // No existing row is given, so this is a new person. The spaces at the ends go and those
    // inside shrink to one.
    const std::size_t j = UnifiedDebt::createParty(customers, suppliers, false, QStringLiteral("  Old   Friend "), QStringLiteral("+222 1"), nullptr, &clock);
    EXPECT_EQ(customers[j]["name"], "Old Friend");
    EXPECT_EQ(customers[j]["balance"].get<double>(), 0.0);
    EXPECT_EQ(customers[j]["phone"], "+222 1");  // a new account's phone is not checked
    // A deleted account's name is free.
    EXPECT_NO_THROW(UnifiedDebt::createParty(customers, suppliers, false, QStringLiteral("old"), {}, nullptr, &clock));
}

// The expected values come from the general parser and aren't written out, so the test holds in
// whatever time zone it runs. The engine must agree with that parser on each text, the unreadable
// ones included.
TEST(UnifiedDebtDatesTest, DocumentDatesReadAsTheStoredTimeTextsRead) {
    // Covers dates alone, a space in place of the T, fractions of different lengths, zone offsets,
    // and texts that are malformed or name a day that doesn't exist.
    const char* texts[] = {
        "2024-03-01",
        "2024-03-01T10:00",
        "2024-03-01 10:00:05",
        "2024-03-01T10:00:05.5",
        "2024-03-01T10:00:05,123456789",
        "2024-03-01T10:00:05.120",
        "2024-03-10T03:30:00.000",  // days with a clock change in some zones
        "2024-11-03T01:30:00.000",
        "2024-03-31T02:30:00.000",
        " 2024-03-01T10:00",
        "2024-03-01T10:00Z",
        "2024-03-01T23:30:00-05:00",
        "2024-02-30",
        "2024-03-01T24:00",
        "2024-03-01T10:00:",
        "2024-3-1",
        "",
    };
    for (const char* text : texts) {
        std::vector<Json> parties = rowsOf(R"([{"id":"c1","name":"A","transactions":[{"amount":5.0,"invoiceId":"s1"}]}])");
        // The sale is open and held by the customer's transaction, so it is listed whatever its
        // date says.
        std::vector<Json> docs{Json{{"id", "s1"}, {"total", 5}, {"paymentStatus", "debt"}, {"date", text}}};
        const std::vector<DebtEntry> e = UnifiedDebt::entries(false, parties, docs);
        ASSERT_EQ(e.size(), 1u);
        const std::optional<timetext::Instant> expected = timetext::parseIso(QString::fromLatin1(text));
        // A text that can't be read counts as instant 0; the sale isn't dropped for it.
        EXPECT_EQ(e[0].date, expected.value_or(timetext::Instant{0})) << text;
        // The day of instant 0 is computed and not written as 1 January 1970, because west of
        // Greenwich that instant still falls on 31 December 1969.
        EXPECT_EQ(e[0].day, expected ? expected->toLocal().date() : QDateTime::fromMSecsSinceEpoch(0).date()) << text;
    }
}
