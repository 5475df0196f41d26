// Customer and supplier accounts: their figures (days late, last payment, paid totals, payments by
// box), the add/edit/delete writes with the name identity rules, manual entries with their sign,
// role and amount checks, and an account payment read back as the account page shows it.

#include "parties_fixture.h"

#include "debt/core/debt_actions.h"
#include "debt/core/debt_book_view.h"
#include "parties/core/party_actions.h"
#include "parties/core/party_rules.h"

#include <gtest/gtest.h>

using namespace kavlo::parties;
namespace keys = kavlo::books::keys;

namespace {

// The text must be a valid ISO time, because the parsed value is taken without a check.
timetext::Instant at(const char* text) { return *timetext::parseIso(QString::fromLatin1(text)); }

// ---- Figures ---------------------------------------------------------------------------------------

TEST(PartyFigures, DaysLateCountWholeDaysAboveThirty) {
    // 2024 is a leap year, so from 3 February to 5 March is 26 + 5 = 31 days. The cases below
    // depend on this fixed noon: their limits are met to the microsecond.
    const timetext::Instant now = at("2024-03-05T12:00:00.000");
    struct Case {
        const char* party;
        // A count is given only above 30. At 30 days or fewer there is no value, rather than a
        // small number.
        std::optional<qint64> late;
    } cases[] = {
        // Last payment exactly 31 and 30 whole days ago.
        {R"({"balance":50,"transactions":[{"amount":-10,"kind":"payment","box":"cash","date":"2024-02-03T12:00:00.000"}]})", 31},
        {R"({"balance":50,"transactions":[{"amount":-10,"kind":"payment","box":"cash","date":"2024-02-04T12:00:00.000"}]})", std::nullopt},
        // One microsecond short of 31 days is still 30.
        {R"({"balance":50,"transactions":[{"amount":-10,"date":"2024-02-03T12:00:00.000001"}]})", std::nullopt},
        // No payment: the earliest debit, 40 days ago; none at all: not late.
        {R"({"balance":50,"transactions":[{"amount":20,"date":"2024-02-10T12:00:00"},{"amount":30,"date":"2024-01-25T12:00:00"}]})", 40},
        {R"({"balance":50,"transactions":[]})", std::nullopt},
        // A settlement yesterday ends the lateness; a payment in the future too; a zero balance is never late.
        {R"({"balance":50,"transactions":[{"amount":50,"date":"2023-01-01"},{"kind":"invoice_settlement","amount":0,"settledAmount":60,"date":"2024-03-04T09:00:00"}]})", std::nullopt},
        {R"({"balance":50,"transactions":[{"amount":50,"date":"2023-01-01"},{"amount":-5,"date":"2024-06-01"}]})", std::nullopt},
        {R"({"balance":0,"transactions":[{"amount":50,"date":"2023-01-01"}]})", std::nullopt},
        // A balance stored as text reads 0: not late.
        {R"({"balance":"50","transactions":[{"amount":50,"date":"2023-01-01"}]})", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(daysLate(*json::parse(std::string(c.party)), now), c.late) << c.party;
}

// Total debts are 100 + 50 = 150, leaving out the supplier at -20. The paid sum is 10 + 15 + 5 =
// 30: every negative entry counts, with or without a kind, and the positive 40 does not.
TEST(PartyFigures, SupplierCardsSumPositiveDebtsAndNegativeEntries) {
    const std::vector<Json> suppliers{
        *json::parse(std::string(R"({"debt":100,"transactions":[{"amount":-10,"date":"2024-01-01"},{"amount":40}]})")),
        *json::parse(std::string(R"({"debt":50,"transactions":[{"amount":-15,"kind":"payment","box":"cash"}]})")),
        *json::parse(std::string(R"({"debt":-20,"transactions":[{"amount":-5,"purchaseId":"p1","date":"2024-02-01"}]})")),
    };
    PartiesView view(true);
    view.update(suppliers, 1, at("2024-03-05T12:00:00"));
    EXPECT_DOUBLE_EQ(view.summary().positive, 150);  // total debts, and the "remaining" card
    EXPECT_DOUBLE_EQ(view.summary().paid, 30);
    // The row keeps its sign although the summary skips it, so a supplier who owes the shop can
    // still be told apart.
    EXPECT_DOUBLE_EQ(view.rows()[2].total, -20);
    // A purchase removal's reversal is that supplier's last payment.
    EXPECT_EQ(view.rows()[2].lastPayment, at("2024-02-01"));
}

// Rows are rebuilt only when the version number changes, so whoever changes a record must also
// pass a new version. The filters work on those kept rows and take the records again only for the
// text search and the names.
TEST(PartyFigures, CustomerViewIsKeptPerVersionAndFiltersByChip) {
    std::vector<Json> customers{
        *json::parse(std::string(R"({"name":"Atlas","balance":12.5,"transactions":[{"amount":12.5,"date":"2024-01-01"}]})")),
        *json::parse(std::string(R"({"name":"Nour","balance":-20,"type":"wholesale"})")),
        *json::parse(std::string(R"({"name":"Zed","balance":0})")),
    };
    PartiesView view(false);
    view.update(customers, 7, at("2024-03-05T12:00:00"));
    EXPECT_DOUBLE_EQ(view.summary().positive, 12.5);
    // Only the first customer is late: no payment, and a debit 64 days before the given time. The
    // count below takes in all three, the one at zero included.
    EXPECT_EQ(view.summary().overdueCount, 1u);
    EXPECT_EQ(view.summary().count, 3u);
    // A row holds the index of its record and not the record, so the list given here must be in
    // the same order as the one passed to update.
    const auto names = [&](PartyFilter f, const QString& q = {}) {
        QStringList out;
        for (const PartyRow* r : view.filtered(customers, q, f)) out << json::text(customers[r->index], "name");
        return out.join(u',');
    };
    EXPECT_EQ(names(PartyFilter::all), QStringLiteral("Atlas,Nour,Zed"));
    EXPECT_EQ(names(PartyFilter::owesMe), QStringLiteral("Atlas"));
    // The two debt chips split by sign, so the customer at 0 appears under neither of them and is
    // reached only through the full list.
    EXPECT_EQ(names(PartyFilter::iOwe), QStringLiteral("Nour"));
    EXPECT_EQ(names(PartyFilter::overdue), QStringLiteral("Atlas"));
    // The search also looks at the customer type: this word is in no name. A query of spaces, as
    // in the next check, counts as no query.
    EXPECT_EQ(names(PartyFilter::all, QStringLiteral("wholesale")), QStringLiteral("Nour"));
    EXPECT_EQ(names(PartyFilter::all, QStringLiteral("   ")), QStringLiteral("Atlas,Nour,Zed"));
    // Same version: the kept rows, even though the record changed behind the view's back.
    customers[0]["balance"] = 0.0;
    // The time given is ten seconds later, which does not cause a rebuild while the version stays
    // 7. With version 8 the changed balance of 0 is read.
    view.update(customers, 7, at("2024-03-05T12:00:10"));
    EXPECT_DOUBLE_EQ(view.rows()[0].total, 12.5);
    view.update(customers, 8, at("2024-03-05T12:00:10"));
    EXPECT_DOUBLE_EQ(view.rows()[0].total, 0);
}

// Payments are gathered first and settlements after them, so the settlement's box comes last
// although it stands before two of the payments in the list. The manual entry of 25 belongs to no
// box and is left out.
TEST(PartyFigures, PaymentTotalsAddSettlementsAfterPaymentsInOrderOfAppearance) {
    const Json txs = *json::parse(std::string(R"([
        {"amount":-20,"kind":"payment","box":"cash"},
        {"amount":25,"note":"manual"},
        {"amount":0,"kind":"invoice_settlement","settledAmount":40,"box":"bankily"},
        {"amount":-30,"kind":"payment","box":" cash "},
        {"amount":-15,"kind":"payment","box":"bank:gone"}])"));
    const auto totals = paymentTotals(&txs);
    ASSERT_EQ(totals.size(), 3u);
    // The box name is trimmed before grouping: "cash" with 20 and " cash " with 30 make one total
    // of 50, not two.
    EXPECT_EQ(totals[0], std::make_pair(QStringLiteral("cash"), 50.0));
    EXPECT_EQ(totals[1], std::make_pair(QStringLiteral("bank:gone"), 15.0));
    EXPECT_EQ(totals[2], std::make_pair(QStringLiteral("bankily"), 40.0));
    // The empty last argument means no account is known, so the box of the missing bank gets the
    // general label. An entry without a box shows its note instead.
    EXPECT_EQ(entrySubtitle(txs[4], QStringLiteral("en"), {}), QStringLiteral("Deleted account"));
    EXPECT_EQ(entrySubtitle(txs[1], QStringLiteral("en"), {}), QStringLiteral("manual"));
    // A settlement is stored with amount 0, so the page takes settledAmount and turns its sign: 40
    // becomes -40.
    EXPECT_DOUBLE_EQ(statementAmount(txs[2]), -40);
}

// Both records have the wanted id, but the first is deleted, so the answer is index 1. A trashed
// record still counts as live. With only the deleted one in the list there is no match.
TEST(PartyFigures, LivePartyFindsTheReloadedRecordAndSkipsDeletedOnly) {
    const Json opened = *json::parse(std::string(R"({"id":"c1","name":"Old"})"));
    const std::vector<Json> list{*json::parse(std::string(R"({"id":"c1","status":"deleted"})")),
                                 *json::parse(std::string(R"({"id":"c1","name":"New","status":"trashed"})"))};
    EXPECT_EQ(liveParty(list, opened), std::optional<std::size_t>(1));
    EXPECT_FALSE(liveParty({list[0]}, opened));
    // The opened record has no id, so it is matched by its document number, even though the record
    // in the list has an id of its own.
    const Json byNumber = *json::parse(std::string(R"({"docNo":"C-000004"})"));
    EXPECT_EQ(liveParty({*json::parse(std::string(R"({"id":"x","docNo":"C-000004"})"))}, byNumber), std::optional<std::size_t>(0));
}

// ---- Writes ----------------------------------------------------------------------------------------

class PartyWritesTest : public kavlo_test::PartiesTest {
protected:
    // The id c1 is in both lists on purpose: it is one person in two roles, while s1 is a supplier
    // only. The name checks and the shared rename rest on this difference. The stored numbers also
    // decide which one a new record gets next.
    void SetUp() override {
        store(keys::customers, R"([{"id":"c1","docNo":"C-000001","name":"أحمد","phone":"","balance":100,"transactions":[]}])");
        store(keys::suppliers, R"([{"id":"s1","docNo":"S-000001","name":"Nour","debt":50,"transactions":[]},
                                   {"id":"c1","docNo":"S-000002","name":"أحمد","debt":0,"transactions":[]}])");
    }
    // An empty key adds a party and any other key edits the one it names. On success the result is
    // the key of the saved record, which can be passed back in to edit it.
    kavlo::Result<QString, PartyWriteError> save(bool supplier, QString key, QString name, QString phone = {}, bool wholesale = false) {
        PartyDraft d;
        d.isSupplier = supplier;
        d.key = std::move(key);
        d.name = std::move(name);
        d.phone = std::move(phone);
        d.wholesale = wholesale;
        return saveParty(books, d, &clock);
    }
};

// Names are compared by a folded key that ignores case, outer spaces and the different forms of
// the Arabic alef, and the comparison covers customers and suppliers together. A name holding only
// spaces and a vowel mark folds to nothing and counts as empty. A key that matches no record is
// reported as changed instead of adding a new party.
TEST_F(PartyWritesTest, NameKeyIdentityAndPhoneRefusalsWriteNothing) {
    const std::string before = storedText(keys::customers) + storedText(keys::suppliers);
    struct Case {
        bool supplier;
        const char* key;
        const char* name;
        const char* phone;
        PartyWriteError error;
    } cases[] = {
        {false, "", "احمد  ", "", PartyWriteError::nameTaken},    // same key as "أحمد"
        {false, "", "nour", "", PartyWriteError::nameTaken},     // a supplier of another identity
        {true, "s1", "إحمد", "", PartyWriteError::nameTaken},    // another supplier
        {false, "", "  \u064B ", "", PartyWriteError::emptyName},
        {false, "", "Sara", "12", PartyWriteError::badPhone},
        {false, "", "Sara", "call me", PartyWriteError::badPhone},
        {false, "gone", "Sara", "", PartyWriteError::changed},
    };
    for (const Case& c : cases) {
        // The names hold Arabic text and must be read as UTF-8; the keys are plain ASCII, so
        // Latin-1 is enough for them.
        const auto r = save(c.supplier, QString::fromLatin1(c.key), QString::fromUtf8(c.name), QString::fromUtf8(c.phone));
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // Both lists are compared as raw text, so even a rewrite that only moved a field or a space
    // would be noticed.
    EXPECT_EQ(storedText(keys::customers) + storedText(keys::suppliers), before);
}

// The name is trimmed when saved, but the phone keeps its spaces exactly as typed. The new record
// goes to the end of the list and gets number 2, following the stored C-000001.
TEST_F(PartyWritesTest, NewCustomerIsNumberedAndKeepsThePhoneAsTyped) {
    const auto key = save(false, {}, QStringLiteral("Sara  "), QStringLiteral(" 22 33 44 "), true);
    ASSERT_TRUE(key);
    const Json sara = stored(keys::customers).back();
    EXPECT_EQ(sara["name"], "Sara");
    EXPECT_EQ(sara["phone"], " 22 33 44 ");
    EXPECT_EQ(sara["type"], "wholesale");
    // The starting balance must be written as 0.0: a whole-number 0 would read back as another
    // JSON type.
    EXPECT_TRUE(sara["balance"].is_number_float());
    EXPECT_EQ(sara["transactions"], Json::array());
    EXPECT_EQ(sara["docNo"], "C-000002");
    // The returned key equals the one computed from the stored record, and the edit below relies
    // on that.
    EXPECT_EQ(kavlo::debt::recordKey(sara), *key);
    // Turning to retail removes the type.
    ASSERT_TRUE(save(false, *key, QStringLiteral("Sara"), QStringLiteral(" 22 33 44 "), false));
    // Retail is expressed by having no type field, so the field is removed and not set to another
    // word.
    EXPECT_FALSE(stored(keys::customers).back().contains("type"));
}

TEST_F(PartyWritesTest, RenamingOneRoleRenamesTheSameIdentityAndUnchangedNameIsAccepted) {
    // The supplier list has the same name, but under the same id c1, so it is not a clash. Under
    // another id this save would be refused as nameTaken.
    ASSERT_TRUE(save(false, QStringLiteral("c1"), QStringLiteral("أحمد")));  // unchanged name, same identity on the supplier side
    ASSERT_TRUE(save(false, QStringLiteral("c1"), QStringLiteral("Ahmed Ali")));
    EXPECT_EQ(stored(keys::customers)[0]["name"], "Ahmed Ali");
    // The customer's new name also reaches the supplier record with the same id. The other
    // supplier keeps its name, so the match is by identity and not by list.
    EXPECT_EQ(stored(keys::suppliers)[1]["name"], "Ahmed Ali");
    EXPECT_EQ(stored(keys::suppliers)[0]["name"], "Nour");
    ASSERT_TRUE(deleteParty(books, true, QStringLiteral("s1")));
    EXPECT_EQ(stored(keys::suppliers).size(), 1u);
}

TEST_F(PartyWritesTest, ManualEntriesAreSignedByPageAndFlag) {
    struct Case {
        bool supplier;
        const char* key;
        bool flag;
        const char* amount;
        double entry;
        double total;
    } cases[] = {
        {false, "c1", false, "30", -30, 70},    // "I owe them"
        {false, "c1", true, " 12.5 ", 12.5, 82.5},  // "They owe me"
        {true, "s1", true, "80", -80, -30},     // "paid to supplier"
        {true, "s1", false, "20", 20, -10},     // "owed to supplier"
    };
    for (const Case& c : cases) {
        ManualEntry e;
        e.isSupplier = c.supplier;
        e.key = QString::fromLatin1(c.key);
        e.flag = c.flag;
        e.amountText = QString::fromLatin1(c.amount);
        // The spaces around the note must survive, while those around the amount " 12.5 " are
        // ignored.
        e.note = QStringLiteral("  kept  ");
        const auto total = addManualEntry(books, e, &clock);
        ASSERT_TRUE(total) << c.amount;
        EXPECT_DOUBLE_EQ(*total, c.total);
        const Json party = stored(c.supplier ? keys::suppliers : keys::customers)[0];
        const Json& last = party["transactions"].back();
        EXPECT_DOUBLE_EQ(last["amount"].get<double>(), c.entry);
        EXPECT_EQ(last["note"], "  kept  ");
        // The date comes from the fixture's clock, to the millisecond, so it can be compared as
        // plain text.
        EXPECT_EQ(last["date"], "2024-03-05T14:07:09.120");
        EXPECT_EQ(last.size(), 3u);  // amount, note, date: no kind, box or id
        EXPECT_DOUBLE_EQ(party[c.supplier ? "debt" : "balance"].get<double>(), c.total);
    }
}

// The amount must be a finite number above zero. The overflowing 1e999, the words for infinity and
// not-a-number, and a decimal comma are refused like plain letters, so none of them can reach a
// stored balance.
TEST_F(PartyWritesTest, ManualEntryRefusesBadAmountsTheSellerAndAGoneAccount) {
    const std::string before = storedText(keys::customers);
    for (const char* bad : {"", "0", "-5", "abc", "1e999", "12,5", "Infinity", "nan"}) {
        ManualEntry e;
        e.key = QStringLiteral("c1");
        e.amountText = QString::fromLatin1(bad);
        const auto r = addManualEntry(books, e, &clock);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), PartyWriteError::badAmount) << bad;
    }
    ManualEntry seller;
    seller.key = QStringLiteral("c1");
    seller.amountText = QStringLiteral("5");
    // The amount and the key are both valid here, so only the role can be the cause of the
    // refusal.
    seller.role = UserRole::employee;
    EXPECT_EQ(addManualEntry(books, seller, &clock).error(), PartyWriteError::notAllowed);
    // Copied from the entry above to keep its valid amount. A supervisor passes the role check,
    // which leaves the unknown key c9 as the only reason to refuse.
    ManualEntry gone = seller;
    gone.role = UserRole::supervisor;
    gone.key = QStringLiteral("c9");
    EXPECT_EQ(addManualEntry(books, gone, &clock).error(), PartyWriteError::changed);
    EXPECT_EQ(storedText(keys::customers), before);
}

// The balance is the text "100" and there is no transaction list. The total starts from 0, giving
// 25 and not 125, and is stored as a number from then on; the missing list is created with this
// one entry.
TEST_F(PartyWritesTest, ManualEntryOnAPartyWithoutTotalsStartsTheList) {
    store(keys::customers, R"([{"id":"c2","name":"Bare","balance":"100"}])");
    ManualEntry e;
    e.key = QStringLiteral("c2");
    e.flag = true;
    e.amountText = QStringLiteral("25");
    ASSERT_TRUE(addManualEntry(books, e, &clock));
    const Json bare = stored(keys::customers)[0];
    EXPECT_DOUBLE_EQ(bare["balance"].get<double>(), 25);  // a text total read as 0
    EXPECT_EQ(bare["transactions"].size(), 1u);
}

// The payment of 50 first settles the unpaid sale of 40 and leaves 10 as an ordinary payment. The
// balance falls by the full 50, from 100 to 50, although the money is recorded in two entries.
TEST_F(PartyWritesTest, AccountPaymentOfFiftyWithFortyAppliedReadsAsTheAccountPageShowsIt) {
    store(keys::customers, R"([{"id":"c1","name":"Atlas","balance":100,"transactions":[
        {"amount":40,"note":"","date":"2024-03-01T10:00:00","invoiceId":"s1"},
        {"amount":60,"note":"","date":"2024-03-01T11:00:00"}]}])");
    store(keys::sales, R"([{"id":"s1","date":"2024-03-01T10:00:00","total":40,"paymentStatus":"debt","customerId":"c1"}])");
    kavlo::debt::DebtPayment p;
    p.partyKey = QStringLiteral("c1");
    p.seenBalance = 100;
    p.amount = 50;
    p.box = QStringLiteral("bankily");
    // Noon is earlier than the fixture clock's 14:07, so the last check can tell the chosen
    // payment date from the time of writing.
    p.date = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    p.actor.clock = &clock;
    ASSERT_TRUE(kavlo::debt::recordDebtPayment(books, p));
    const Json atlas = stored(keys::customers)[0];
    EXPECT_DOUBLE_EQ(atlas["balance"].get<double>(), 50);
    const Json& txs = atlas["transactions"];
    // Newest first on the page: the settlement (-40) and the unapplied rest (-10).
    std::vector<double> shown;
    // Walks back from the end and takes only the two new entries, leaving out the older debits of
    // 40 and 60. Sorting them afterwards keeps the test from depending on which of the two was
    // stored last.
    for (auto it = txs.rbegin(); it != txs.rend() && shown.size() < 2; ++it) shown.push_back(statementAmount(*it));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<double>{-40, -10}));
    const auto totals = paymentTotals(&txs);
    // Both parts went into the same box, so they join in one total of 40 + 10 = 50, equal to what
    // was handed over.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0], std::make_pair(QStringLiteral("bankily"), 50.0));
    EXPECT_EQ(lastPaymentAt(atlas, false), timetext::Instant::fromDateTime(p.date));
}

}  // namespace
