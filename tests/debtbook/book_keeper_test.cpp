// The debt book's changes as the screens make them: each written through the books before it
// answers, nothing kept when the write fails, the figures the book lists by, and changes made on
// another device kept.

#include "books/books.h"
#include "books/books_change.h"
#include "debtbook/core/book_keeper.h"
#include "debtbook/core/book_reports.h"
#include "await.h"
#include "refused_writes.h"
#include "../services/store_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavlo_test;
using namespace kavlo::debtbook;
namespace keys = kavlo::books::keys;

namespace {

// Having no currency name stands for the book's base currency.
const Currency kBase = std::nullopt;
const Currency kUsd = QStringLiteral("USD");

QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0), Qt::LocalTime); }

// Drives the keeper through its own calls and checks two places: what it holds in memory and what
// the store holds. Some tests also write through the books or the store directly, and the keeper
// has to pick those changes up.
class BookKeeperTest : public StoreTest {
protected:
    BookKeeperTest() : keeper(*context.books, clock) {}
    // The load is waited for, so no test acts on a keeper that has not read the books yet.
    void SetUp() override { ASSERT_TRUE(awaitDone(keeper.load())); }

    std::string stored(kavlo::books::StorageKey key) { return db().getString(key.name()).value_or(std::string()); }
    // No id is passed, so the keeper finds or makes the account by name. The true flag adds the
    // amount to the balance; false takes it off. A failed write is recorded as a test failure and
    // gives an empty id.
    QString add(const QString& name, double amount, const Currency& c = kBase, int day = 1) {
        const auto r = keeper.addEntry({}, name, {}, c, at(day), {}, true, amount);
        EXPECT_TRUE(r.ok());
        return r ? *r : QString();
    }
    std::vector<QString> names(const std::vector<std::size_t>& rows) {
        std::vector<QString> out;
        for (std::size_t i : rows) out.push_back(json::text(keeper.accounts()[i], "name"));
        return out;
    }

    BookKeeper keeper;
};

}  // namespace

TEST_F(BookKeeperTest, AnEntryIsWrittenBeforeTheCallAnswersAndANameFindsItsAccount) {
    const QString id = add(QStringLiteral("Ali"), 10);
    const QString again = add(QStringLiteral("  ali "), 5, kUsd);
    EXPECT_EQ(id, again);
    ASSERT_EQ(keeper.accounts().size(), 1u);
    const Json stored = *json::parse(this->stored(keys::bookAccounts));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["transactions"].size(), 2u);
    // The base balance has its own member and the dollar balance sits in a map by currency, so 10
    // and 5 are not added together.
    EXPECT_EQ(json::number(stored[0], "balance"), 10);
    EXPECT_EQ(stored[0]["balances"]["USD"], 5.0);
    EXPECT_EQ(json::text(stored[0], "id"), id);
}

TEST_F(BookKeeperTest, AFailedWriteKeepsNothingAndTheSameCallRetriesIt) {
    const QString id = add(QStringLiteral("Ali"), 10);
    // A copy, so later changes to the keeper's list cannot alter what it is compared with.
    const std::vector<Json> before = keeper.accounts();
    const std::string storedBefore = stored(keys::bookAccounts);
    refuseWrites(db());
    const auto failed = keeper.addEntry(id, {}, {}, kUsd, at(2), QStringLiteral("rent"), false, 7);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), BookError::failed);
    EXPECT_EQ(keeper.accounts(), before);
    EXPECT_EQ(stored(keys::bookAccounts), storedBefore);
    // A transfer to Sara would also have to make her account. The unchanged list shows that
    // neither the movement nor the new account stayed in memory.
    EXPECT_FALSE(keeper.transfer(id, {}, QStringLiteral("Sara"), kBase, 3).ok());
    EXPECT_EQ(keeper.accounts(), before);
    EXPECT_FALSE(keeper.addReminder(id, at(9), {}).ok());
    EXPECT_TRUE(keeper.reminders().empty());
    acceptWrites(db());
    ASSERT_TRUE(keeper.addEntry(id, {}, {}, kUsd, at(2), QStringLiteral("rent"), false, 7).ok());
    // The balance is -7 and not -14, because the refused attempt left nothing for the retry to add
    // to.
    EXPECT_EQ(DebtBook::balanceOf(keeper.accounts()[0], kUsd), -7);
    EXPECT_EQ(keeper.accounts().size(), 1u);
}

TEST_F(BookKeeperTest, EditsAndDeletesOfGoneOrInvoiceEntriesSaySo) {
    const QString id = add(QStringLiteral("Ali"), 10);
    {
        kavlo::books::BooksChange change(*context.books);
        RecordList& list = change.list(keys::bookAccounts);
        // The entry is put in without touching the balance, which stays at 10. The figures below
        // depend on that.
        list[0]["transactions"].push_back(Json{{"id", "inv"}, {"amount", 4.0}, {"invoiceId", "S1"}});
        change.commit();
    }
    EXPECT_EQ(keeper.editEntry(id, QStringLiteral("nope"), at(3), {}, true, 1).error(), BookError::entryGone);
    EXPECT_EQ(keeper.deleteEntry(id, QStringLiteral("nope")).error(), BookError::entryGone);
    EXPECT_EQ(keeper.deleteEntry(id, QStringLiteral("inv")).error(), BookError::invoiceEntry);
    // The account is looked up first, so an entry id that exists elsewhere does not change the
    // answer.
    EXPECT_EQ(keeper.editEntry(QStringLiteral("no account"), QStringLiteral("inv"), at(3), {}, true, 1).error(), BookError::accountGone);
    const QString entry = json::text(keeper.accounts()[0]["transactions"][0], "id");
    ASSERT_TRUE(keeper.editEntry(id, entry, at(4), QStringLiteral("n"), false, 3).ok());
    // Taking out the old 10 and putting in -3 gives -3. The invoice entry's 4 plays no part, or
    // this would be 1. Deleting the entry then takes the -3 out again and leaves 0.
    EXPECT_EQ(json::number(keeper.accounts()[0], "balance"), -3);
    ASSERT_TRUE(keeper.deleteEntry(id, entry).ok());
    EXPECT_EQ(json::number(keeper.accounts()[0], "balance"), 0);
    EXPECT_EQ(keeper.deleteEntry(id, entry).error(), BookError::entryGone);
}

TEST_F(BookKeeperTest, TransfersToItselfChangeNothingAndToANewNameMakeTheAccount) {
    const QString ali = add(QStringLiteral("Ali"), 40);
    const auto self = keeper.transfer(ali, {}, QStringLiteral("ALI"), kBase, 10);
    ASSERT_TRUE(self.ok());
    // Success with a false value means nothing was moved, as ALI is Ali. Callers have to look at
    // the value as well as at ok().
    EXPECT_FALSE(*self);
    EXPECT_EQ(json::number(keeper.accounts()[0], "balance"), 40);
    const auto moved = keeper.transfer(ali, {}, QStringLiteral("Sara"), kBase, 40);
    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(*moved);
    ASSERT_EQ(keeper.accounts().size(), 2u);
    EXPECT_EQ(json::number(keeper.accounts()[0], "balance"), 0);
    EXPECT_EQ(json::number(keeper.accounts()[1], "balance"), 40);
    const QString closedId = json::text(keeper.accounts()[1], "id");
    ASSERT_TRUE(keeper.closeAccount(closedId, kBase, QStringLiteral("Carried balance")).ok());
    EXPECT_EQ(json::text(keeper.accounts()[1]["transactions"][0], "kind"), QStringLiteral("closing"));
}

TEST_F(BookKeeperTest, RowsFollowCurrencyFilterAndSearchLatestMovementFirst) {
    add(QStringLiteral("Old"), 5, kBase, 1);
    add(QStringLiteral("Dollar only"), 3, kUsd, 5);
    const QString neg = keeper.addEntry({}, QStringLiteral("Neg"), QStringLiteral("٤٤٥٥"), kBase, at(9), {}, false, 2).value();
    {
        kavlo::books::BooksChange change(*context.books);
        RecordList& list = change.list(keys::bookAccounts);
        // Three edge cases for the order and the filters: an account without entries, a deleted
        // one, and one with a zero dollar balance but a dollar entry.
        list.rows.push_back(Json{{"id", "u"}, {"name", "Undated"}, {"balance", 1.0}});
        list.rows.push_back(Json{{"id", "d"}, {"name", "Gone"}, {"balance", 9.0}, {"status", "deleted"}});
        list.rows.push_back(Json{{"id", "z"}, {"name", "Zero usd"}, {"balances", {{"USD", 0.0}}},
                                 {"transactions", Json::array({Json{{"id", "e"}, {"amount", 0.0}, {"currency", "USD"}, {"date", "2024-03-02"}}})}});
        change.commit();
    }
    // The order follows the last movement: March 9, 5, 2 and 1, then the account with no date. The
    // base currency also lists accounts whose entries are in dollars, while the dollar list keeps
    // to accounts with a dollar entry, a zero balance included.
    EXPECT_EQ(names(keeper.rows(kBase, BookFilter::all, {})),
              (std::vector<QString>{"Neg", "Dollar only", "Zero usd", "Old", "Undated"}));
    EXPECT_EQ(names(keeper.rows(kUsd, BookFilter::all, {})), (std::vector<QString>{"Dollar only", "Zero usd"}));
    // These filters go by the sign of the balance in the chosen currency: Old has 5, Undated 1 and
    // Neg -2. Accounts at zero appear in neither.
    EXPECT_EQ(names(keeper.rows(kBase, BookFilter::owesMe, {})), (std::vector<QString>{"Old", "Undated"}));
    EXPECT_EQ(names(keeper.rows(kBase, BookFilter::iOwe, {})), (std::vector<QString>{"Neg"}));
    EXPECT_EQ(names(keeper.rows(kBase, BookFilter::all, QStringLiteral(" 4455"))), (std::vector<QString>{"Neg"}));
    EXPECT_EQ(names(keeper.rows(kBase, BookFilter::all, QStringLiteral("DOLL"))), (std::vector<QString>{"Dollar only"}));
    EXPECT_EQ(keeper.currencies(), (std::vector<Currency>{kBase, kUsd}));
    // A new movement moves the account up.
    ASSERT_TRUE(keeper.addEntry(json::text(keeper.accounts()[0], "id"), {}, {}, kBase, at(20), {}, true, 1).ok());
    // Old came after the other dated accounts with March 1; an entry on March 20 now beats Neg's
    // March 9.
    EXPECT_EQ(names(keeper.rows(kBase, BookFilter::all, {})).front(), QStringLiteral("Old"));
    EXPECT_EQ(keeper.entryCount(0, kBase), 2);
    EXPECT_EQ(neg.isEmpty(), false);
}

TEST_F(BookKeeperTest, CurrenciesAddedByHandAreStoredOnce) {
    // An empty name and the base currency's own label both mean the base currency, so they succeed
    // without a write.
    EXPECT_EQ(keeper.addCurrency(QString(), QStringLiteral("MRU")).value(), kBase);
    EXPECT_EQ(keeper.addCurrency(QStringLiteral("MRU"), QStringLiteral("MRU")).value(), kBase);
    EXPECT_TRUE(stored(keys::bookCurrencies).empty());
    EXPECT_EQ(keeper.addCurrency(QStringLiteral("Dollar"), QStringLiteral("MRU")).value(), Currency(QStringLiteral("Dollar")));
    EXPECT_EQ(keeper.addCurrency(QStringLiteral("Dollar"), QStringLiteral("MRU")).value(), Currency(QStringLiteral("Dollar")));
    EXPECT_EQ(stored(keys::bookCurrencies), R"([{"name":"Dollar"}])");
    EXPECT_EQ(keeper.currencies(), (std::vector<Currency>{kBase, QStringLiteral("Dollar")}));
}

TEST_F(BookKeeperTest, RemindersAreStoredTickedAndDeleted) {
    const QString id = add(QStringLiteral("Ali"), 10);
    ASSERT_TRUE(keeper.addReminder(id, BookReminders::dueAt(QDate(2024, 3, 4), std::nullopt), QStringLiteral(" call ")).ok());
    ASSERT_EQ(keeper.reminders().size(), 1u);
    const QString rid = json::text(keeper.reminders()[0], "id");
    // The reminder was given no time of day. Set for March 4, it is due by the afternoon of March
    // 5.
    EXPECT_EQ(BookReminders::dueCount(keeper.reminders(), clock.now()), 1);  // now is 2024-03-05 14:07
    ASSERT_TRUE(keeper.setReminderDone(rid, true).ok());
    EXPECT_TRUE(json::boolean(json::parse(stored(keys::bookReminders))->at(0), "done"));
    ASSERT_TRUE(keeper.deleteReminder(rid).ok());
    // Deleting the last reminder leaves an empty list under the key, not a missing key.
    EXPECT_EQ(stored(keys::bookReminders), "[]");
    EXPECT_EQ(keeper.deleteReminder(rid).error(), BookError::entryGone);
}

TEST_F(BookKeeperTest, AWriteMadeElsewhereIsHeardAndReadBeforeTheNextChange) {
    const QString id = add(QStringLiteral("Ali"), 10);
    QSignalSpy heard(&keeper, &BookKeeper::changed);
    // Another writer (a second screen, an import) adds an entry to the stored account.
    {
        // This write goes through neither the keeper nor the books, and it sets the balance by
        // hand: 10 + 5 = 15.
        RecordList list = db().loadList(keys::bookAccounts.name());
        list[0]["transactions"].push_back(Json{{"id", "x"}, {"amount", 5.0}, {"note", ""}, {"date", "2024-03-02"}, {"kind", "book"}});
        list[0]["balance"] = 15.0;
        db().saveList(keys::bookAccounts.name(), list);
    }
    ASSERT_TRUE(waitUntil([&] { return heard.count() > 0; }));
    EXPECT_TRUE(heard.last().at(0).toBool());
    ASSERT_TRUE(keeper.addEntry(id, {}, {}, kBase, at(3), {}, true, 1).ok());
    const Json stored = *json::parse(this->stored(keys::bookAccounts));
    EXPECT_EQ(stored[0]["transactions"].size(), 3u);
    // 15 + 1 = 16, with three entries. Working from the keeper's earlier copy would give 11 with
    // two entries and lose what the other writer added.
    EXPECT_EQ(json::number(stored[0], "balance"), 16);
}
