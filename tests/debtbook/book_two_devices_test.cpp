// Two devices keep one debt book: entries made on both at once all survive the sync, and a change
// made on one is not written over by the other's older copy.

#include "books/books.h"
#include "debtbook/core/book_keeper.h"
#include "../sync/sync_fixture.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using namespace kavlo::debtbook;

namespace {

const Currency kBase = std::nullopt;
const Currency kUsd = QStringLiteral("USD");

class BookTwoDevicesTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
        booksB = std::make_unique<kavlo::books::Books>(b.store());
        keeperA = std::make_unique<BookKeeper>(*context.books, a.clock);
        keeperB = std::make_unique<BookKeeper>(*booksB, b.clock);
        ASSERT_TRUE(awaitDone(keeperA->load()));
        // The account is made on A and reaches B.
        a.clock.advanceMs(1000);
        accountId = keeperA->addEntry({}, QStringLiteral("Ali"), {}, kBase, a.clock.nowLocal(), {}, true, 10).value();
        settle();
        ASSERT_TRUE(pull(b));
        ASSERT_TRUE(awaitDone(keeperB->load()));
        ASSERT_NE(keeperB->account(accountId), nullptr);
    }
    void TearDown() override {
        keeperB.reset();
        keeperA.reset();
        booksB.reset();
        SyncTest::TearDown();
    }

    std::vector<QString> entryIds(BookKeeper& keeper) {
        std::vector<QString> ids;
        for (const Json& e : DebtBook::entriesOf(*keeper.account(accountId), kBase)) ids.push_back(json::text(e, "id"));
        for (const Json& e : DebtBook::entriesOf(*keeper.account(accountId), kUsd)) ids.push_back(json::text(e, "id"));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::unique_ptr<kavlo::books::Books> booksB;
    std::unique_ptr<BookKeeper> keeperA;
    std::unique_ptr<BookKeeper> keeperB;
    QString accountId;
};

}  // namespace

TEST_F(BookTwoDevicesTest, EntriesAddedOnBothDevicesAtOnceAllSurvive) {
    a.clock.advanceMs(1000);
    b.clock.advanceMs(1500);
    ASSERT_TRUE(keeperA->addEntry(accountId, {}, {}, kBase, a.clock.nowLocal(), QStringLiteral("on A"), true, 5).ok());
    settle();
    ASSERT_TRUE(keeperB->addEntry(accountId, {}, {}, kUsd, b.clock.nowLocal(), QStringLiteral("on B"), false, 7).ok());
    ASSERT_TRUE(keeperB->addEntry(accountId, {}, {}, kBase, b.clock.nowLocal(), QStringLiteral("on B too"), false, 2).ok());
    settle();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
    }
    ASSERT_TRUE(awaitDone(keeperA->load()));
    ASSERT_TRUE(awaitDone(keeperB->load()));
    EXPECT_EQ(entryIds(*keeperA).size(), 4u);
    EXPECT_EQ(entryIds(*keeperA), entryIds(*keeperB));
    for (BookKeeper* k : {keeperA.get(), keeperB.get()}) {
        EXPECT_DOUBLE_EQ(DebtBook::balanceOf(*k->account(accountId), kBase), 13);
        EXPECT_DOUBLE_EQ(DebtBook::balanceOf(*k->account(accountId), kUsd), -7);
    }
}

TEST_F(BookTwoDevicesTest, AChangeHeardFromTheOtherDeviceIsNotWrittenOver) {
    const QString first = entryIds(*keeperA).front();
    // B adds an entry and deletes the first one; A hears it by a pull but has not reloaded.
    b.clock.advanceMs(1000);
    ASSERT_TRUE(keeperB->addEntry(accountId, {}, {}, kBase, b.clock.nowLocal(), QStringLiteral("on B"), true, 4).ok());
    ASSERT_TRUE(keeperB->deleteEntry(accountId, first).ok());
    settle();
    ASSERT_TRUE(pull(a));
    // A's edit of the entry B deleted says so; A's new entry keeps B's.
    EXPECT_EQ(keeperA->editEntry(accountId, first, a.clock.nowLocal(), {}, true, 99).error(), BookError::entryGone);
    a.clock.advanceMs(1000);
    ASSERT_TRUE(keeperA->addEntry(accountId, {}, {}, kBase, a.clock.nowLocal(), QStringLiteral("on A"), true, 1).ok());
    settle();
    ASSERT_TRUE(pull(b));
    ASSERT_TRUE(awaitDone(keeperB->load()));
    EXPECT_EQ(entryIds(*keeperA).size(), 2u);
    EXPECT_EQ(entryIds(*keeperA), entryIds(*keeperB));
    EXPECT_DOUBLE_EQ(DebtBook::balanceOf(*keeperB->account(accountId), kBase), 5);
}
