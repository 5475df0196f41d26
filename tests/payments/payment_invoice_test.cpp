// Payments inside a sale: the list, what is paid and open, adding payments (the older partial
// payment, the status rule, clamping) and refusing amounts that are no payment.

#include "platform/doubles/fake_clock.h"
#include "payments/core/invoice_payments.h"
#include "payments/core/payment_boxes.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

#include <limits>

using kavlo::payments::InvoicePayments;
using kavlo::payments::PaymentBoxes;

namespace {

// Json::parse throws on malformed text, so a typing error in a case stops the test instead of
// passing as an empty sale.
Json sale(const char* text) { return Json::parse(text); }

// Fixes the time, so that the date written into a new payment can be compared as exact text.
class InvoicePaymentsTest : public ::testing::Test {
protected:
    // The parsed time is dereferenced unchecked, so the text given here must be a readable ISO
    // date.
    InvoicePaymentsTest() : clock(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120"))) {}
    // The options point at the fixture's own clock and must not be kept beyond the test.
    InvoicePayments::AddOptions at() const {
        InvoicePayments::AddOptions o;
        o.clock = &clock;
        return o;
    }
    FakeClock clock;
};

}  // namespace

TEST_F(InvoicePaymentsTest, AddingFollowsTheStatusRule) {
    Json s = sale(R"({"id":"s1","total":100,"paymentStatus":"debt","date":"2024-03-01T10:00:00.000"})");
    InvoicePayments::add(s, QStringLiteral("cash"), 30, at());
    // ASSERT rather than EXPECT, because the lines below index into the list and make no sense if
    // the entry is not there.
    ASSERT_EQ(s["payments"].size(), 1u);
    EXPECT_EQ(s["payments"][0]["amount"].get<double>(), 30.0);
    // A whole amount must still be stored as a floating-point number, 30.0 and not 30, which
    // changes the saved text.
    EXPECT_TRUE(s["payments"][0]["amount"].is_number_float());
    EXPECT_EQ(s["payments"][0]["method"], "cash");
    EXPECT_EQ(s["payments"][0]["date"], "2024-03-05T14:07:09.120");
    EXPECT_EQ(s["paidAmount"].get<double>(), 30.0);
    EXPECT_EQ(s["paymentStatus"], "partial");

    InvoicePayments::add(s, QStringLiteral("sedad"), 80, at());  // only 70 was open
    ASSERT_EQ(s["payments"].size(), 2u);
    EXPECT_EQ(s["payments"][1]["amount"].get<double>(), 70.0);
    EXPECT_EQ(s["paymentStatus"], "paid");
    EXPECT_EQ(s["paidAmount"].get<double>(), 100.0);

    // The keys of an entry, in order.
    std::vector<std::string> keys;
    for (auto it = s["payments"][1].begin(); it != s["payments"][1].end(); ++it) keys.push_back(it.key());
    // Compares the order too, which works because Json keeps keys as inserted. An entry without a
    // note or a prior receipt has just these four.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "amount", "method", "date"}));
}

TEST_F(InvoicePaymentsTest, AmountsThatAreNoPaymentChangeNothing) {
    struct Case {
        const char* what;
        const char* sale;
        double amount;
    };
    // The non-finite values need cases of their own: NaN compares false with everything, so a
    // check for amount <= 0 would let it through, and plus infinity cut down to the open amount
    // would settle the whole sale.
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"paid sale", R"({"total":100,"paymentStatus":"paid"})", 10},
        {"missing status reads paid", R"({"total":100})", 10},
        {"zero", R"({"total":100,"paymentStatus":"debt"})", 0},
        {"negative", R"({"total":100,"paymentStatus":"debt"})", -5},
        {"plus infinity", R"({"total":100,"paymentStatus":"debt"})", inf},
        {"minus infinity", R"({"total":100,"paymentStatus":"partial","paidAmount":40})", -inf},
        {"not a number", R"({"total":100,"paymentStatus":"debt"})", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        Json s = sale(c.sale);
        // Comparing with a full copy also catches side effects such as an empty payments list or a
        // rewritten status, not only a changed amount.
        const Json before = s;
        InvoicePayments::add(s, QStringLiteral("cash"), c.amount, at());
        EXPECT_EQ(s, before) << c.what;
    }
}

TEST_F(InvoicePaymentsTest, AnOlderPartialPaymentBecomesTheFirstEntry) {
    struct Case {
        const char* what;
        const char* sale;
        const char* olderMethod;
        const char* olderDate;
    };
    // Each sale has 40 paid but no entries. The older payment takes the sale's own box, trimmed,
    // and the sale's date; a blank or absent box stays blank instead of turning into cash, and an
    // unreadable date is replaced by the clock's time.
    const Case cases[] = {
        {"named box", R"({"total":100,"paymentStatus":"partial","paidAmount":40,"paymentMethod":" sedad ","date":"2024-02-01T09:30:00.000"})",
         "sedad", "2024-02-01T09:30:00.000"},
        {"blank box", R"({"total":100,"paymentStatus":"partial","paidAmount":40,"paymentMethod":"  ","date":"2024-02-01T09:30:00.000"})",
         "", "2024-02-01T09:30:00.000"},
        {"unreadable date", R"({"total":100,"paymentStatus":"partial","paidAmount":40,"date":"yesterday"})", "",
         "2024-03-05T14:07:09.120"},
    };
    for (const Case& c : cases) {
        Json s = sale(c.sale);
        InvoicePayments::add(s, QStringLiteral("cash"), 10, at());
        ASSERT_EQ(s["payments"].size(), 2u) << c.what;
        EXPECT_EQ(s["payments"][0]["amount"].get<double>(), 40.0) << c.what;
        EXPECT_EQ(s["payments"][0]["method"], c.olderMethod) << c.what;
        EXPECT_EQ(s["payments"][0]["date"], c.olderDate) << c.what;
        EXPECT_FALSE(s["payments"][0].contains("note")) << c.what;
        EXPECT_EQ(s["payments"][1]["amount"].get<double>(), 10.0) << c.what;
        // 40 + 10. Without the entry made for the older money, the list would add up to 10 and the
        // earlier 40 would be lost.
        EXPECT_EQ(s["paidAmount"].get<double>(), 50.0) << c.what;
        EXPECT_EQ(s["paymentStatus"], "partial") << c.what;
    }
    // Its blank box puts the older money in no box.
    std::vector<Json> sales{sale(R"({"total":100,"paymentStatus":"partial","paidAmount":40})")};
    InvoicePayments::add(sales[0], QStringLiteral("cash"), 10, at());
    kavlo::payments::BoxSources sources;
    sources.sales = &sales;
    EXPECT_EQ(PaymentBoxes::balances(sources).valueOf(QStringLiteral("cash")), 10.0);
}

TEST_F(InvoicePaymentsTest, StatusToleranceAndReadings) {
    struct Case {
        const char* sale;
        double paid;
        double remaining;
    };
    // The status decides which figure is read. "paid" means the whole total even if the entries
    // add up to 30, and "debt" means nothing paid even with a paidAmount of 20. "partial" adds up
    // the entries, or takes paidAmount when there are none. Overpaying by 30 leaves 0 open, not
    // -30.
    const Case cases[] = {
        {R"({"total":100,"paymentStatus":"paid","payments":[{"amount":30}]})", 100, 0},
        {R"({"total":100,"paymentStatus":"partial","payments":[{"amount":60},{"amount":70}]})", 130, 0},
        {R"({"total":100,"paymentStatus":"debt","paidAmount":20})", 0, 100},
        {R"({"total":100,"paymentStatus":"partial","paidAmount":25})", 25, 75},
        {R"({"total":"100","paymentStatus":"partial","paidAmount":"25"})", 0, 0},  // texts count 0
        {R"({"total":100,"paymentStatus":"partial","payments":[{"amount":30},"junk",7]})", 30, 70},
    };
    for (const Case& c : cases) {
        const Json s = sale(c.sale);
        EXPECT_DOUBLE_EQ(InvoicePayments::paidOf(s), c.paid) << c.sale;
        EXPECT_DOUBLE_EQ(InvoicePayments::remainingOf(s), c.remaining) << c.sale;
    }

    // A rest too small to matter closes the sale: 99.997 leaves 0.003 and reads paid, while 99.99
    // leaves a full 0.01 and stays partial.
    Json nearly = sale(R"({"total":100,"paymentStatus":"debt"})");
    InvoicePayments::add(nearly, QStringLiteral("cash"), 99.997, at());
    EXPECT_EQ(nearly["paymentStatus"], "paid");
    Json short_ = sale(R"({"total":100,"paymentStatus":"debt"})");
    InvoicePayments::add(short_, QStringLiteral("cash"), 99.99, at());
    EXPECT_EQ(short_["paymentStatus"], "partial");
}

TEST_F(InvoicePaymentsTest, PriorReceiptsNotesAndCashRows) {
    Json s = sale(R"({"total":100,"paymentStatus":"debt"})");
    // These options serve two payments, so id and note are both replaced before the second. The
    // third payment takes fresh ones from at() and therefore carries no receipt mark.
    InvoicePayments::AddOptions prior = at();
    prior.priorPartyReceiptId = QStringLiteral("r1");
    prior.note = QStringLiteral("  advance ");
    InvoicePayments::add(s, QStringLiteral("bank:7"), 20, prior);
    prior.priorPartyReceiptId = QStringLiteral("r2");
    prior.note = QStringLiteral("   ");
    InvoicePayments::add(s, QStringLiteral("cash"), 15, prior);
    InvoicePayments::add(s, QStringLiteral("cash"), 30, at());

    EXPECT_EQ(s["payments"][0]["note"], "advance");
    // A note of spaces only is trimmed to nothing, and then the key is left out altogether.
    EXPECT_FALSE(s["payments"][1].contains("note"));
    EXPECT_EQ(s["payments"][0]["priorPartyReceipt"], true);
    EXPECT_EQ(s["payments"][0]["partyReceiptId"], "r1");
    EXPECT_FALSE(s["payments"][2].contains("priorPartyReceipt"));
    // With no id given, the amounts of all prior receipts are added, 20 + 15; with an id only the
    // matching entry counts, and an unknown id gives 0.
    EXPECT_DOUBLE_EQ(InvoicePayments::priorPartyAmount(s), 35);
    EXPECT_DOUBLE_EQ(InvoicePayments::priorPartyAmount(s, QStringLiteral("r1")), 20);
    EXPECT_DOUBLE_EQ(InvoicePayments::priorPartyAmount(s, QStringLiteral("nope")), 0);
    const std::vector<Json> cash = InvoicePayments::cashRows(s);
    // What matters is the receipt mark, not the box: the 15 also names "cash" but is left out as a
    // prior receipt, so only the 30 remains.
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cash[0]["amount"].get<double>(), 30.0);

    // The copies of list() are copies.
    std::vector<Json> copies = InvoicePayments::list(s);
    copies[0]["amount"] = 1.0;
    EXPECT_EQ(s["payments"][0]["amount"].get<double>(), 20.0);
    EXPECT_TRUE(InvoicePayments::list(sale(R"({"payments":"x"})")).empty());
    EXPECT_FALSE(InvoicePayments::has(sale(R"({"payments":[]})")));
    // has() asks only whether the list holds anything, so even an element that is no payment
    // counts.
    EXPECT_TRUE(InvoicePayments::has(sale(R"({"payments":[3]})")));
}

TEST_F(InvoicePaymentsTest, BoxesRefuseWhatIsNotAnAmount) {
    kavlo::payments::BoxBalances balances;
    // Only cash gets a balance. "sedad" stays absent, so its cases show that a missing box counts
    // as 0.
    balances[QStringLiteral("cash")] = 10;
    struct Case {
        const char* key;
        double amount;
        bool ok;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The balance may be exceeded by less than half a hundredth: with 10 in cash, 10.003 passes
    // and 10.005 does not, and the empty sedad box passes 0.004 but not 0.005. Negative and
    // non-finite amounts are refused whatever the balance.
    const Case cases[] = {
        {"cash", 10, true},       {"cash", 10.003, true},  {"cash", 10.005, false}, {"cash", -0.01, false},
        {"cash", inf, false},     {"cash", -inf, false},   {"cash", std::numeric_limits<double>::quiet_NaN(), false},
        {"sedad", 0.004, true},   {"sedad", 0.005, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaymentBoxes::canPay(balances, QLatin1String(c.key), c.amount), c.ok) << c.key << " " << c.amount;
    }
}
