// The inventory password's wait after wrong passwords, on a fake clock: the owner PIN's rule,
// kept across restarts under the inventory's own keys.

#include "inventory/core/inventory_lock.h"
#include "await.h"
#include "kavlo_test.h"
#include "platform/doubles/fake_clock.h"
#include "platform/preferences.h"
#include "security/inventory_password.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::inventory::InventoryLock;

namespace {

class InventoryLockTest : public KavloTest {
protected:
    InventoryLockTest() { clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120"))); }
    InventoryLock lock() {
        InventoryLock::Steps steps;
        steps.isEnabled = []() -> QCoro::Task<bool> { co_return true; };
        steps.verify = [this](QString typed) -> QCoro::Task<bool> {
            ++compared;
            co_return InventoryPasswordService::hash(typed) == digest;
        };
        return InventoryLock(*context.platform.preferences, clock, std::move(steps));
    }
    InventoryLock::Answer attempt(InventoryLock& l, const char* typed) { return *await(l.tryPassword(QString::fromLatin1(typed))); }
    void pass(qint64 ms) { clock.set(timetext::Instant{clock.now().microsSinceEpoch + ms * 1000}); }

    FakeClock clock;
    QString digest = InventoryPasswordService::hash(QStringLiteral("s3cret"));
    int compared = 0;
};

TEST_F(InventoryLockTest, WrongPasswordsWaitDoublingUpToFifteenMinutes) {
    InventoryLock l = lock();
    EXPECT_EQ(attempt(l, "a"), InventoryLock::Answer::wrong);
    EXPECT_EQ(attempt(l, "b"), InventoryLock::Answer::wrong);
    EXPECT_EQ(l.waitMs(), 0);
    EXPECT_EQ(attempt(l, "c"), InventoryLock::Answer::wrong);
    EXPECT_EQ(l.waitMs(), 30'000);
    // While the wait runs even the right password is not compared.
    EXPECT_EQ(attempt(l, "s3cret"), InventoryLock::Answer::waiting);
    EXPECT_EQ(compared, 3);
    pass(30'000);
    EXPECT_EQ(attempt(l, "d"), InventoryLock::Answer::wrong);
    EXPECT_EQ(l.waitMs(), 60'000);
    for (int i = 0; i < 10; ++i) {
        pass(l.waitMs());
        attempt(l, "e");
    }
    EXPECT_EQ(l.waitMs(), 15 * 60 * 1000);
}

TEST_F(InventoryLockTest, TheWaitOutlivesARestartAndARightPasswordEndsIt) {
    {
        InventoryLock l = lock();
        for (const char* typed : {"a", "b", "c"}) attempt(l, typed);
    }
    InventoryLock again = lock();  // a new run on the same device
    EXPECT_EQ(again.waitMs(), 30'000);
    pass(10'000);
    EXPECT_EQ(again.waitMs(), 20'000);
    pass(20'000);
    EXPECT_EQ(attempt(again, "s3cret"), InventoryLock::Answer::granted);
    EXPECT_EQ(attempt(again, "x"), InventoryLock::Answer::wrong);
    EXPECT_EQ(again.waitMs(), 0);  // the count started again from the right one
    // The owner PIN's own count is another one.
    EXPECT_FALSE(context.platform.preferences->getInt(QStringLiteral("ownerPinFailedTries")).has_value());
}

}  // namespace
