// What the unified debt screen shows, worked out once per data version: amounts, record keys, due
// states, activity, the accounts' counts and earliest due dates, and the search over kept texts.

#include "debt/core/debt_book_view.h"

#include <gtest/gtest.h>

using namespace kavlo::debt;

namespace {

// Dereferenced without a check, so the text given must be valid JSON.
Json parse(const char* text) { return *json::parse(std::string_view(text)); }
// Copies the elements out, so the vector does not depend on the parsed array, which ends with the
// function.
std::vector<Json> rows(const char* text) {
    const Json a = parse(text);
    return std::vector<Json>(a.begin(), a.end());
}

}  // namespace

// Rounding comes before the sign and the grouping: 0.999 becomes 1, and -0.001 becomes a plain 0
// with no minus left over. Trailing zeros are dropped, so 1234.5 keeps one decimal and 1200 none.
TEST(DebtBookFormat, MoneyIsGroupedWithAtMostTwoDecimalsAndTheCurrency) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1234.5, "1,234.5 USD"},    {1200, "1,200 USD"},       {-50, "-50 USD"},
        {0, "0 USD"},               {1234567.891, "1,234,567.89 USD"}, {0.999, "1 USD"},
        {-0.001, "0 USD"},          {999.05, "999.05 USD"},    {-300, "-300 USD"},
    };
    for (const Case& c : cases) EXPECT_EQ(moneyText(c.value, QStringLiteral("USD")), QString::fromUtf8(c.text)) << c.value;
}

// A numeric id is turned into text, and an empty id counts as missing, so the document number is
// used instead.
TEST(DebtBookFormat, ARecordIsKeyedByIdThenDocNoThenTheDigestOfItsTexts) {
    EXPECT_EQ(recordKey(parse(R"({"id":7,"docNo":"C-000001","name":"Atlas"})")), QStringLiteral("7"));
    EXPECT_EQ(recordKey(parse(R"({"id":"","docNo":"C-000001","name":"Atlas"})")), QStringLiteral("C-000001"));
    // SHA-256 of "Atlas|22 33|2025-01-05|||-300|".
    const Json bare = parse(R"({"name":"Atlas","phone":"22 33","date":"2025-01-05","amount":-300})");
    // Missing fields keep their place as empty texts between the bars, so a value cannot slide
    // into a neighbour's slot and give the same digest. The amount enters as -300, without
    // decimals.
    EXPECT_EQ(recordKey(bare), QStringLiteral("206947d49b842906496a140e0604e76283acb26844ad768feab95303231135b5"));
    // Two such records with the same texts share the key.
    EXPECT_EQ(recordKey(bare), recordKey(parse(R"({"amount":-300,"date":"2025-01-05","phone":"22 33","name":"Atlas"})")));
}

// Today is passed in, so the result does not hang on the machine's date. Nothing left open wins
// over the date: an amount of 0 is paid even with a due day in the past.
TEST(DebtBookFormat, TheDueStateComparesTheDueDayWithToday) {
    const QDate today(2025, 3, 1);
    struct Case {
        double open;
        // Only the day counts: 18:00 on 1 March is still today, and overdue begins the day after
        // the due day. The word "month" and unreadable text give no due date.
        const char* doc;
        DueState::Kind kind;
        QDate date;
    };
    const Case cases[] = {
        {0, R"({"debtDueDate":"2025-02-28"})", DueState::paid, {}},
        {10, R"({})", DueState::none, {}},
        {10, R"({"debtDueDate":""})", DueState::none, {}},
        {10, R"({"debtDueDate":"month"})", DueState::none, {}},
        {10, R"({"debtDueDate":"soon"})", DueState::none, {}},
        {10, R"({"debtDueDate":"2025-02-28"})", DueState::overdue, QDate(2025, 2, 28)},
        {10, R"({"debtDueDate":"2025-03-01T18:00:00"})", DueState::today, QDate(2025, 3, 1)},
        {10, R"({"debtDueDate":"2025-03-02"})", DueState::later, QDate(2025, 3, 2)},
    };
    for (const Case& c : cases) {
        const DueState state = dueStateOf(c.open, parse(c.doc), today);
        EXPECT_EQ(state.kind, c.kind) << c.doc;
        EXPECT_EQ(state.date, c.date) << c.doc;
    }
}

// A settlement may carry amount 0 with the real figure in settledAmount; it is read as minus that
// figure, here -300. Entries that are not objects are skipped, which leaves three of the five.
TEST(DebtBookFormat, ActivityReadsSettlementsAsNegativeAndKeepsUnreadableDatesEmpty) {
    const Json party = parse(R"({"transactions":[
        {"kind":"invoice_settlement","amount":0,"settledAmount":300,"date":"2025-01-05T10:00:00"},
        "not a movement", 12,
        {"kind":"payment","amount":-200,"date":"2025-02-01T09:00:00","note":"  cash  "},
        {"kind":"payment","amount":"lots","date":"yesterday"}]})");
    const std::vector<Movement> m = movementsOf(party);
    ASSERT_EQ(m.size(), 3u);
    // Newest date text first: "yesterday" > "2025-...".
    EXPECT_EQ(m[0].day, QString());
    // An amount that is text reads as 0, and the movement is still listed.
    EXPECT_EQ(m[0].amount, 0);
    EXPECT_EQ(m[1].amount, -200);
    EXPECT_EQ(m[1].note, QStringLiteral("cash"));
    EXPECT_EQ(m[1].day, QStringLiteral("2025-02-01"));
    EXPECT_TRUE(m[2].settlement);
    EXPECT_EQ(moneyText(m[2].amount, QStringLiteral("USD")), QStringLiteral("-300 USD"));
    // Stored parties whose transactions are not a list show no activity.
    EXPECT_TRUE(movementsOf(parse(R"({"transactions":"none"})")).empty());
}

// The view gets pointers to these four vectors, so a test can edit a record in place and then
// decide, through the version number, whether the view should notice.
class DebtBookViewTest : public ::testing::Test {
protected:
    // Odd records are mixed in on purpose: c2 has a text for a balance and unusable transactions,
    // c3 is trashed. Neither may stop the others from being worked out. Zed's debts add up to 170
    // while his balance says 150, which shows that the total comes from the balance.
    std::vector<Json> customers = rows(R"([
        {"id":"c1","name":"Zed","balance":150,"transactions":[
            {"kind":"debt","invoiceId":"s1","amount":100},{"kind":"debt","invoiceId":"s2","amount":50},
            {"kind":"debt","invoiceId":"s3","amount":20}]},
        {"id":"c2","name":"Atlas","balance":"a lot","transactions":[{"oops":1},"x"]},
        {"id":"c3","name":"Gone","balance":99,"status":"trashed"}])");
    std::vector<Json> suppliers;
    // Sales reach an account in two ways: s1 to s3 through the invoice ids in Zed's transactions,
    // s5 through its customerId. s4 has neither, only a name, so it belongs to no account.
    std::vector<Json> sales = rows(R"([
        {"id":"s1","docNo":"SI-000001","date":"2025-01-01T10:00:00","total":100,"paymentStatus":"debt","debtDueDate":"2025-03-10"},
        {"id":"s2","docNo":"SI-000002","date":"2025-01-02T10:00:00","total":50,"paymentStatus":"debt","debtDueDate":"2025-02-28"},
        {"id":"s3","docNo":"SI-000003","date":"2025-01-03T10:00:00","total":20,"paymentStatus":"debt"},
        {"id":"s4","docNo":"SI-000004","date":"2025-01-04T10:00:00","total":150,"paymentStatus":"partial","paidAmount":0,"customerName":"Walk-in"},
        {"id":"s5","docNo":"SI-000005","date":"2025-01-05T10:00:00","total":70,"paymentStatus":"paid","customerId":"c1"}])");
    std::vector<Json> purchases;
    DebtBookView::Lists lists() { return {&customers, &suppliers, &sales, &purchases}; }
    DebtBookView view;
};

TEST_F(DebtBookViewTest, AccountsCountTheirOpenInvoicesAndEarliestDueDate) {
    const DebtBookView::Side& side = view.side(false, lists(), 1);
    ASSERT_EQ(side.accounts.size(), 2u);  // the trashed account is not listed
    EXPECT_EQ(side.total, 150);          // a text balance reads 0 and adds nothing
    const DebtBookView::Account& zed = side.accounts[static_cast<std::size_t>(side.accountByKey.value("c1"))];
    EXPECT_EQ(zed.openInvoices, 3);       // the paid sale does not count
    // s2's 28 February comes before s1's 10 March, and s3, which has no due date, is left out of
    // the comparison.
    EXPECT_EQ(zed.nextDue, QDate(2025, 2, 28));
    // By name: Atlas before Zed.
    EXPECT_EQ(side.accounts[static_cast<std::size_t>(side.accountsByName[0])].key, QStringLiteral("c2"));
    // The paid sale is among the account's invoices, not among the book's open ones.
    EXPECT_EQ(side.invoicesOf[static_cast<std::size_t>(side.accountByKey.value("c1"))].size(), 4u);
    const std::vector<int> open = DebtBookView::openInvoices(side, {});
    ASSERT_EQ(open.size(), 4u);
    // Newest first; the sale without account needs review.
    EXPECT_EQ(side.invoices[static_cast<std::size_t>(open[0])].docKey, QStringLiteral("s4"));
    // -1 marks an invoice without an account; check for it before using the value as an index.
    EXPECT_EQ(side.invoices[static_cast<std::size_t>(open[0])].account, -1);
}

TEST_F(DebtBookViewTest, SearchFindsAmountsNamesAndDueWordsAndBlankIsNoSearch) {
    const DebtBookView::Side& side = view.side(false, lists(), 1);
    const auto docOf = [&side](int i) { return side.invoices[static_cast<std::size_t>(i)].docKey; };
    // Only s4 is hit, by its total of 150. Zed's balance is also 150, but an account's balance is
    // not part of its invoices' searched text.
    std::vector<int> hits = DebtBookView::openInvoices(side, QStringLiteral("150"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(docOf(hits[0]), QStringLiteral("s4"));
    EXPECT_EQ(DebtBookView::openInvoices(side, QStringLiteral("   ")).size(), 4u);
    EXPECT_TRUE(DebtBookView::openInvoices(side, QStringLiteral("nothing-like-this")).empty());
    // The due wording comes from the caller at search time and is matched besides the kept texts;
    // an empty string adds nothing for that invoice.
    hits = DebtBookView::openInvoices(side, QStringLiteral("overdue"), [](const DebtBookView::Invoice& inv) {
        return inv.docKey == QLatin1String("s2") ? QStringLiteral("Overdue · 2025-02-28") : QString();
    });
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(docOf(hits[0]), QStringLiteral("s2"));
    EXPECT_EQ(DebtBookView::matchingAccounts(side, QStringLiteral("zed")).size(), 1u);
}

// The version is the only sign of change the view goes by: records edited under the same number
// keep giving the old figures, so whoever changes a list has to raise it.
TEST_F(DebtBookViewTest, FiguresAreKeptPerVersionAndWorkedOutAgainWhenTheVersionMoves) {
    const DebtBookView::Side* first = &view.side(false, lists(), 1);
    sales[1]["paymentStatus"] = "paid";
    sales[1]["customerId"] = "c1";
    sales[0]["debtDueDate"] = "2025-01-15";
    customers[0]["balance"] = 120;
    // Same version: the kept figures.
    const DebtBookView::Side& kept = view.side(false, lists(), 1);
    // The same address shows that the kept side was returned, not an equal one worked out again.
    EXPECT_EQ(&kept, first);
    EXPECT_EQ(kept.total, 150);
    // A change raised the version: the new balance, count and due date.
    const DebtBookView::Side& fresh = view.side(false, lists(), 2);
    EXPECT_EQ(fresh.total, 120);
    const DebtBookView::Account& zed = fresh.accounts[static_cast<std::size_t>(fresh.accountByKey.value("c1"))];
    // s2 is now paid, which leaves s1 and s3 open; the earliest due day is therefore the new one
    // of s1.
    EXPECT_EQ(zed.openInvoices, 2);
    EXPECT_EQ(zed.nextDue, QDate(2025, 1, 15));
    const std::vector<int>& invoices = fresh.invoicesOf[static_cast<std::size_t>(fresh.accountByKey.value("c1"))];
    // Without this flag the loop would pass silently if s2 had dropped out of the account's
    // invoices.
    bool sawPaid = false;
    for (int i : invoices) {
        const DebtBookView::Invoice& inv = fresh.invoices[static_cast<std::size_t>(i)];
        if (inv.docKey != QLatin1String("s2")) continue;
        sawPaid = true;
        // s2's due day, 28 February, lies before the 1 March given here, yet nothing is open on it
        // any more, so it reads as paid and not overdue.
        EXPECT_EQ(dueStateOf(inv.entry.due, *inv.entry.doc, QDate(2025, 3, 1)).kind, DueState::paid);
    }
    EXPECT_TRUE(sawPaid);
}
