// The debt book's operations over its records: signs, balances per currency, edits, deletes,
// closing, transfers, the figures the screens read and the statement text.

#include "debtbook/core/debt_book.h"
#include "platform/doubles/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kavlo::debtbook;
namespace DB = kavlo::debtbook::DebtBook;

namespace {

const Currency kBase = std::nullopt;
const Currency kUsd = QStringLiteral("USD");
const Currency kDollar = QStringLiteral("دولار");

QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Starts without a "balances" map, as an account with no other currency does. The id comes from
// the name, so two accounts in one test differ.
Json account(const char* name = "Ali") {
    return Json{{"name", name}, {"phone", ""}, {"balance", 0.0}, {"transactions", Json::array()}, {"id", std::string("a_") + name}};
}

// Each currency's balance equals the sum of its entries.
void expectInvariant(const Json& a) {
    // The tolerance is needed because other currencies store a balance rounded to six decimals,
    // while the sum here is raw.
    for (const Currency& c : DB::currenciesOf(a)) {
        double sum = 0;
        for (const Json& e : DB::entriesOf(a, c)) sum += json::number(e, "amount");
        EXPECT_NEAR(DB::balanceOf(a, c), sum, 1e-6) << (c ? c->toStdString() : "base");
    }
}

// Reads the keys in stored order. The expected lists hold only if the JSON type keeps insertion
// order; a sorted one would put "amount" before "id".
std::vector<std::string> keysOf(const Json& o) {
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(DebtBookTest, TheDirectionDecidesTheSign) {
    struct Case {
        bool owesMe;
        double typed;
        double stored;
    };
    for (const Case c : {Case{false, 100, -100}, Case{true, -100, 100}, Case{true, 100, 100}, Case{false, -7.5, -7.5}}) {
        Json a = account();
        const Json e = DB::addEntry(a, kBase, at("2025-01-05T14:30:00"), {}, c.owesMe, c.typed);
        EXPECT_EQ(json::number(e, "amount"), c.stored);
        EXPECT_EQ(DB::balanceOf(a, kBase), c.stored);
    }
}

TEST(DebtBookTest, AnEntryIsStoredInItsKeyOrderWithTheChosenTime) {
    Json a = account();
    // Extra fields go after the fixed ones. "currency" is written for a non-base entry alone and
    // comes before them.
    const Json extra = {{"srcRef", "r1"}, {"importBatch", "b1"}};
    const Json base = DB::addEntry(a, kBase, at("2025-01-05T14:30:00"), QStringLiteral("rent"), true, 12);
    const Json other = DB::addEntry(a, kUsd, at("2025-01-05T14:30:00"), {}, true, 3, QStringLiteral("daftar"), extra);
    EXPECT_EQ(keysOf(base), (std::vector<std::string>{"id", "amount", "note", "date", "kind"}));
    EXPECT_EQ(keysOf(other), (std::vector<std::string>{"id", "amount", "note", "date", "kind", "currency", "srcRef", "importBatch"}));
    // Sixteen characters reach the minutes, so the test does not depend on how seconds are
    // written.
    EXPECT_EQ(json::text(base, "date").left(16), QStringLiteral("2025-01-05T14:30"));
    EXPECT_EQ(json::text(base, "kind"), QStringLiteral("book"));
    EXPECT_EQ(json::text(other, "currency"), QStringLiteral("USD"));
    // The base currency must not end up in the map under an empty key.
    EXPECT_FALSE(a.contains("balances") && a["balances"].contains(""));
    EXPECT_EQ(a["transactions"].size(), 2u);
}

TEST(DebtBookTest, BaseBalancesAreRawSumsOtherCurrenciesAreRoundedToSixDecimals) {
    Json a = account();
    DB::addEntry(a, kBase, at("2025-01-05T10:00:00"), {}, true, 0.1);
    DB::addEntry(a, kBase, at("2025-01-05T10:00:00"), {}, true, 0.2);
    DB::addEntry(a, kUsd, at("2025-01-05T10:00:00"), {}, true, 0.1);
    DB::addEntry(a, kUsd, at("2025-01-05T10:00:00"), {}, true, 0.2);
    // Compared exactly on purpose. In doubles 0.1 + 0.2 is slightly more than 0.3, and the base
    // balance keeps that difference while the USD one is rounded to 0.3.
    EXPECT_EQ(DB::balanceOf(a, kBase), 0.1 + 0.2);
    EXPECT_NE(DB::balanceOf(a, kBase), 0.3);
    EXPECT_EQ(DB::balanceOf(a, kUsd), 0.3);
    EXPECT_FALSE(a.contains("currency"));
    EXPECT_EQ(a["balances"].size(), 1u);
}

TEST(DebtBookTest, CurrenciesAreComparedExactly) {
    Json a = account();
    DB::addEntry(a, QStringLiteral("usd"), at("2025-01-05T10:00:00"), {}, true, 5);
    // The trailing space makes this a currency of its own. Neither "usd" nor "USD " answers for
    // "USD", which therefore reads 0.
    DB::addEntry(a, QStringLiteral("USD "), at("2025-01-05T10:00:00"), {}, true, 7);
    DB::addEntry(a, kDollar, at("2025-01-05T10:00:00"), {}, false, 2);
    EXPECT_EQ(DB::balanceOf(a, QStringLiteral("usd")), 5);
    EXPECT_EQ(DB::balanceOf(a, QStringLiteral("USD ")), 7);
    EXPECT_EQ(DB::balanceOf(a, kUsd), 0);
    EXPECT_EQ(DB::balanceOf(a, kDollar), -2);
    // The base currency is listed first even though this account has no base entry, and the others
    // follow in the order they were added.
    EXPECT_EQ(DB::currenciesOf(a), (std::vector<Currency>{kBase, QStringLiteral("usd"), QStringLiteral("USD "), kDollar}));
    EXPECT_EQ(DB::currenciesOf(account()), (std::vector<Currency>{kBase}));
}

TEST(DebtBookTest, EditingMovesTheBalanceByTheChangeAndKeepsCurrencyKindAndUnknownFields) {
    Json a = account();
    Json e = DB::addEntry(a, kUsd, at("2025-01-05T10:00:00"), QStringLiteral("x"), true, 50, QStringLiteral("daftar"),
                          Json{{"srcRef", "s"}});
    const QString id = json::text(e, "id");
    // The currency is not an argument, so an edit cannot move an entry to another one. The balance
    // moves by new minus old: -30 - 50 = -80, which takes 50 to -30.
    EXPECT_FALSE(DB::editEntry(a, id, at("2025-02-01T09:15:00"), QStringLiteral("y"), false, 30).has_value());
    EXPECT_EQ(DB::balanceOf(a, kUsd), -30);  // moved by -80
    const Json& edited = a["transactions"][0];
    // The entry is updated in place, so fields the edit knows nothing about, such as "srcRef",
    // survive in their position.
    EXPECT_EQ(keysOf(edited), (std::vector<std::string>{"id", "amount", "note", "date", "kind", "currency", "srcRef"}));
    EXPECT_EQ(json::text(edited, "kind"), QStringLiteral("daftar"));
    EXPECT_EQ(json::text(edited, "currency"), QStringLiteral("USD"));
    EXPECT_EQ(json::text(edited, "date").left(16), QStringLiteral("2025-02-01T09:15"));
    expectInvariant(a);
}

TEST(DebtBookTest, InvoiceEntriesAndMissingEntriesAreRefusedUnchanged) {
    Json a = account();
    // An "invoiceId" is what makes an entry an invoice entry; its kind is the ordinary "book". The
    // bare string checks that the search for an id gets past elements that are not objects.
    a["transactions"] = Json::array({Json{{"id", "inv"}, {"amount", 40.0}, {"note", ""}, {"date", "2025-01-01"}, {"kind", "book"}, {"invoiceId", "S1"}},
                                     "not an entry"});
    a["balance"] = 40.0;
    const Json before = a;
    EXPECT_EQ(DB::editEntry(a, QStringLiteral("inv"), at("2025-01-02T00:00:00"), {}, true, 1), EntryRefusal::invoiceEntry);
    EXPECT_EQ(DB::deleteEntry(a, QStringLiteral("inv")), EntryRefusal::invoiceEntry);
    EXPECT_EQ(DB::editEntry(a, QStringLiteral("gone"), at("2025-01-02T00:00:00"), {}, true, 1), EntryRefusal::notFound);
    EXPECT_EQ(DB::deleteEntry(a, QStringLiteral("gone")), EntryRefusal::notFound);
    // Comparing whole records shows that a refusal touches neither the entries nor the balance.
    EXPECT_EQ(a, before);
    EXPECT_TRUE(DB::isInvoiceEntry(a["transactions"][0]));
}

TEST(DebtBookTest, DeletingTakesTheAmountOffItsCurrency) {
    Json a = account();
    DB::addEntry(a, kBase, at("2025-01-05T10:00:00"), {}, true, 10);
    const Json usd = DB::addEntry(a, kUsd, at("2025-01-05T10:00:00"), {}, false, 4);
    EXPECT_FALSE(DB::deleteEntry(a, json::text(usd, "id")).has_value());
    // Taking off an amount of -4 adds 4 back, so USD returns to 0 while the base 10 is untouched.
    EXPECT_EQ(DB::balanceOf(a, kUsd), 0);
    EXPECT_EQ(DB::balanceOf(a, kBase), 10);
    EXPECT_EQ(a["transactions"].size(), 1u);
}

TEST(DebtBookTest, ClosingFoldsOneCurrencyKeepingInvoiceEntriesAndOtherCurrenciesInPlace) {
    Json a = account();
    DB::addEntry(a, kUsd, at("2025-01-01T10:00:00"), {}, true, 10);
    DB::addEntry(a, kBase, at("2025-01-02T10:00:00"), {}, true, 5);
    a["transactions"].push_back(Json{{"id", "inv"}, {"amount", 7.0}, {"note", ""}, {"date", "2025-01-03"}, {"kind", "book"}, {"currency", "USD"}, {"invoiceId", "S9"}});
    // The invoice entry was pushed by hand, so its 7 has to be added to the balance by hand too:
    // 10 + 7 = 17. The next entry brings it to 14.5.
    a["balances"]["USD"] = 17.0;
    DB::addEntry(a, kUsd, at("2025-01-04T10:00:00"), {}, false, 2.5);
    const double before = DB::balanceOf(a, kUsd);
    // The two plain USD entries, 10 and -2.5, become one closing entry of 7.5 at the end of the
    // list. The invoice entry's 7 stays outside that sum, so the balance is 14.5 before and after.
    DB::closeAccount(a, kUsd, QStringLiteral("Carried balance"), at("2025-03-01T08:00:00"));
    const Json& list = a["transactions"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(DB::currencyOf(list[0]), kBase);
    EXPECT_EQ(json::text(list[1], "id"), QStringLiteral("inv"));
    EXPECT_EQ(json::text(list[2], "kind"), QStringLiteral("closing"));
    EXPECT_EQ(json::text(list[2], "note"), QStringLiteral("Carried balance"));
    EXPECT_EQ(json::number(list[2], "amount"), 7.5);
    EXPECT_EQ(json::text(list[2], "currency"), QStringLiteral("USD"));
    EXPECT_EQ(DB::balanceOf(a, kUsd), before);
    expectInvariant(a);
}

TEST(DebtBookTest, ClosingASumWithinAMillionthWritesNoEntry) {
    Json a = account();
    a["transactions"] = Json::array({Json{{"id", "1"}, {"amount", 0.0000004}, {"date", "2025-01-01"}}});
    a["balance"] = 0.0000004;
    // The sum of 0.0000004 is below the limit, so the entry is removed and nothing replaces it.
    // The stored balance is left as it was, not set to zero.
    DB::closeAccount(a, kBase, QStringLiteral("c"), at("2025-03-01T08:00:00"));
    EXPECT_TRUE(a["transactions"].empty());
    EXPECT_EQ(json::number(a, "balance"), 0.0000004);
}

TEST(DebtBookTest, ATransferOf40WritesTwoLegsWithOneReference) {
    Json from = account("Ali");
    Json to = account("Sara");
    // The first account goes down by 40 and the second up by 40. Each note names the other side,
    // and the arrow gives the direction.
    DB::transfer(from, to, kUsd, 40, at("2025-01-05T14:30:00"));
    const Json& out = from["transactions"][0];
    const Json& in = to["transactions"][0];
    EXPECT_EQ(DB::balanceOf(from, kUsd), -40);
    EXPECT_EQ(DB::balanceOf(to, kUsd), 40);
    EXPECT_EQ(json::text(out, "note"), QStringLiteral("→ Sara"));
    EXPECT_EQ(json::text(in, "note"), QStringLiteral("← Ali"));
    EXPECT_EQ(json::text(out, "kind"), QStringLiteral("transfer"));
    EXPECT_EQ(json::text(in, "kind"), QStringLiteral("transfer"));
    EXPECT_FALSE(json::text(out, "transferRef").isEmpty());
    EXPECT_EQ(json::text(out, "transferRef"), json::text(in, "transferRef"));
    EXPECT_EQ(json::text(out, "date"), json::text(in, "date"));
    // The legs share a reference but have their own ids, so one can be edited or deleted by
    // itself.
    EXPECT_NE(json::text(out, "id"), json::text(in, "id"));
    // Deleting one leg leaves the other.
    EXPECT_FALSE(DB::deleteEntry(from, json::text(out, "id")).has_value());
    EXPECT_EQ(DB::balanceOf(to, kUsd), 40);
}

TEST(DebtBookTest, FindOrCreateMatchesTrimmedCaselessActiveNamesAndFillsOnlyAnEmptyPhone) {
    RecordList list({account("Ali"), Json{{"name", "Sara"}, {"phone", "222"}, {"id", "s"}},
                     Json{{"name", "Omar"}, {"status", "deleted"}, {"id", "o"}}});
    // The result is a position in the list. Ali's phone was empty and takes the new number;
    // Sara's, below, is already set and keeps 222.
    EXPECT_EQ(DB::findOrCreate(list, QStringLiteral("  aLI "), QStringLiteral("3311")), 0u);
    EXPECT_EQ(json::text(list[0], "phone"), QStringLiteral("3311"));
    EXPECT_EQ(DB::findOrCreate(list, QStringLiteral("sara"), QStringLiteral("999")), 1u);
    EXPECT_EQ(json::text(list[1], "phone"), QStringLiteral("222"));
    // The deleted Omar is passed over, so a new record is appended at position 3 with the name
    // trimmed.
    const std::size_t omar = DB::findOrCreate(list, QStringLiteral(" Omar "), {});
    EXPECT_EQ(omar, 3u);
    EXPECT_EQ(keysOf(list[3]), (std::vector<std::string>{"name", "phone", "balance", "transactions", "id"}));
    EXPECT_EQ(json::text(list[3], "name"), QStringLiteral("Omar"));
}

TEST(DebtBookTest, EntriesAreNewestFirstAndTheLastMovementIsTheLatestReadableDate) {
    Json a = account();
    a["transactions"] = Json::array({Json{{"id", "1"}, {"amount", 1.0}, {"date", "2025-01-05T14:30:00.000"}},
                                     Json{{"id", "2"}, {"amount", 1.0}, {"date", "2025-03-01"}},
                                     Json{{"id", "3"}, {"amount", 1.0}, {"date", "garbage"}},
                                     Json{{"id", "4"}, {"amount", 1.0}, {"date", "2025-02-10 08:00"}},
                                     Json{{"id", "5"}, {"amount", 1.0}, {"date", "2025-02-31"}},
                                     "not an entry"});
    std::vector<QString> ids;
    for (const Json& e : DB::entriesOf(a, kBase)) ids.push_back(json::text(e, "id"));
    // The order is by date text, descending. "garbage" sorts above the digits and comes first, and
    // "2025-02-31" sits between March 1 and February 10 though no such day exists. The bare string
    // is neither listed nor counted.
    EXPECT_EQ(ids, (std::vector<QString>{"3", "2", "5", "4", "1"}));
    EXPECT_EQ(DB::entryCount(a, kBase), 5);
    const auto last = DB::lastMovement(a);
    ASSERT_TRUE(last.has_value());
    // Here dates are parsed, not compared as text. "garbage" is ignored and February 31 is not
    // rolled over into March, which would have made it the latest. A date without a time reads as
    // local midnight.
    EXPECT_EQ(timetext::localIso(*last).left(16), QStringLiteral("2025-03-01T00:00"));
    EXPECT_FALSE(DB::lastMovement(account()).has_value());
    // A zoned date later than every local one wins.
    a["transactions"].push_back(Json{{"id", "6"}, {"amount", 1.0}, {"date", "2030-01-01T00:00:00Z"}});
    EXPECT_EQ(*DB::lastMovement(a), *timetext::parseIso(QStringLiteral("2030-01-01T00:00:00Z")));
}

TEST(DebtBookTest, TotalsSkipDeletedAccountsAndFollowTheCurrency) {
    // In the base currency the accounts give 30 and -10. The deleted 500 is skipped and "150" is
    // text, so it counts as 0. Both totals are positive amounts, and the net is their difference:
    // 30 - 10 = 20.
    std::vector<Json> accounts{Json{{"balance", 30.0}, {"balances", {{"USD", -4.0}}}},
                               Json{{"balance", -10.0}},
                               Json{{"balance", 500.0}, {"status", "deleted"}},
                               Json{{"balance", "150"}, {"balances", "not a map"}}};
    const Totals base = DB::totals(accounts, kBase);
    EXPECT_EQ(base.owesMe, 30);
    EXPECT_EQ(base.iOwe, 10);
    EXPECT_EQ(base.net(), 20);
    const Totals usd = DB::totals(accounts, kUsd);
    EXPECT_EQ(usd.owesMe, 0);
    EXPECT_EQ(usd.iOwe, 4);
    const Totals none = DB::totals({}, kBase);
    EXPECT_EQ(none.owesMe, 0);
    EXPECT_EQ(none.iOwe, 0);
}

TEST(DebtBookTest, StoredValuesOfTheWrongKindReadAsZeroAndAreRepairedByTheNextMove) {
    Json a = Json{{"name", "X"}, {"balance", "150"}, {"balances", "not a map"}, {"transactions", Json::array({"junk", 3})}};
    EXPECT_EQ(DB::balanceOf(a, kBase), 0);
    EXPECT_EQ(DB::balanceOf(a, kUsd), 0);
    // The first move in each currency starts from 0 and replaces the unusable value: the text in
    // "balances" gives way to a map, and "150" to the number 3.
    DB::addEntry(a, kUsd, at("2025-01-05T10:00:00"), {}, true, 2);
    DB::addEntry(a, kBase, at("2025-01-05T10:00:00"), {}, true, 3);
    EXPECT_EQ(DB::balanceOf(a, kUsd), 2);
    EXPECT_EQ(DB::balanceOf(a, kBase), 3);
    // The elements that are not entries stay.
    EXPECT_EQ(a["transactions"].size(), 4u);
    EXPECT_EQ(a["transactions"][0], "junk");
}

TEST(DebtBookTest, TheStatementListsOldestFirstAndEndsWithTheBalance) {
    Json a = account("Ali");
    // Stored newest first, so the text has to be sorted the other way. The third entry has no
    // currency and stays out of a USD statement.
    a["transactions"] = Json::array({Json{{"id", "2"}, {"amount", -20.4}, {"note", ""}, {"date", "2025-01-06T09:00:00.000"}, {"currency", "USD"}},
                                     Json{{"id", "1"}, {"amount", 7.8}, {"note", "rent"}, {"date", "2025-01-05T14:30:00.000"}, {"currency", "USD"}},
                                     Json{{"id", "3"}, {"amount", 99.0}, {"note", ""}, {"date", "2025-01-07"}}});
    a["balances"] = {{"USD", -12.6}};
    const StatementLabels labels{QStringLiteral("USD"), QStringLiteral("Balance"), QStringLiteral("I owe"), QStringLiteral("Owes me")};
    // Each figure is rounded by itself: 7.8 to 8, 20.4 to 20, 12.6 to 13. The last line comes from
    // the balance, not from the rounded lines, which would give 12. A note is added after a dash
    // when there is one.
    EXPECT_EQ(DB::statementText(a, kUsd, labels),
              QStringLiteral("Ali\n2025-01-05  Owes me 8  — rent\n2025-01-06  I owe 20\nBalance: 13 USD (I owe)\n"));
    // With no entries the name and the balance line remain, and a zero balance takes the "Owes me"
    // label.
    EXPECT_EQ(DB::statementText(account("Sara"), kUsd, labels), QStringLiteral("Sara\nBalance: 0 USD (Owes me)\n"));
}
