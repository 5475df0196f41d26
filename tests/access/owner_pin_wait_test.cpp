// The wait after wrong owner PINs as the state keeps it: when it starts and grows, what survives a
// restart, what a clock set back does, and what ends it.

#include "kavlo_test.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "security/owner_pin.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using owner_pin::retryDelayMs;
using owner_pin::waitText;

// Checks the wait rule first as plain functions, from wrong tries to a delay and from milliseconds
// to text, then as the state applies it. The fixture's start builds a new state over the same
// preferences and fake clock, which stands for a restart of the program. Tests move that clock by
// hand and read the time left from the state, so no real time passes.
TEST(OwnerPinWaitRule, TheWaitStartsAtTheThirdWrongPinAndDoublesUpToFifteenMinutes) {
    // From three tries on, the delay is 30,000 ms doubled for each further try. Eight tries would
    // give 960,000, which is cut to 900,000, and 40 shows that the cap holds far beyond it.
    const std::pair<int, qint64> table[] = {
        {0, 0},          {1, 0},          {2, 0},          {3, 30'000},       {4, 60'000},       {5, 120'000},
        {6, 240'000},    {7, 480'000},    {8, 900'000},    {9, 900'000},      {40, 900'000},
    };
    for (const auto& [tries, delay] : table) EXPECT_EQ(retryDelayMs(tries), delay) << tries << " wrong tries";
}

TEST(OwnerPinWaitRule, TimeLeftReadsAsMinutesAndSecondsRoundedUp) {
    // Part of a second counts as a whole one: 29,001 ms reads 0:30 and 29,000 reads 0:29. Negative
    // time reads 0:00.
    const std::pair<qint64, const char*> table[] = {
        {30'000, "0:30"}, {29'001, "0:30"}, {29'000, "0:29"}, {1, "0:01"},         {0, "0:00"},
        {-500, "0:00"},   {61'000, "1:01"}, {120'000, "2:00"}, {900'000, "15:00"},
    };
    for (const auto& [ms, text] : table) EXPECT_EQ(waitText(ms), QString::fromLatin1(text)) << ms << " ms";
}

class OwnerPinWaitTest : public kavlo_test::KavloTest {
protected:
    // The state as the program reads it at start (again after a "restart").
    AppState& start() {
        // The assignment destroys the previous state, so references from an earlier start must not
        // be used after it.
        state = std::make_unique<AppState>(preferences(), context.config, clock);
        state->loadPreferences();
        return *state;
    }
    // Call this with no wait running: during a wait a PIN is refused too, but it is not counted.
    void wrong(AppState& s, int times) {
        for (int i = 0; i < times; ++i) EXPECT_FALSE(s.verifyOwnerPin(QStringLiteral("9999")));
    }
    FakeClock clock;
    std::unique_ptr<AppState> state;
};

TEST_F(OwnerPinWaitTest, EachWrongPinAfterAWaitDoublesTheNextWait) {
    AppState& s = start();
    s.setOwnerPin(QStringLiteral("2580"));
    wrong(s, 3);
    EXPECT_EQ(s.ownerPinRetryAfterMs(), 30'000);
    clock.advanceMs(12'000);
    EXPECT_EQ(s.ownerPinRetryAfterMs(), 18'000);
    EXPECT_FALSE(s.verifyOwnerPin(QStringLiteral("2580"))) << "the right PIN waits too";
    EXPECT_EQ(s.ownerPinRetryAfterMs(), 18'000) << "a PIN typed during the wait is not counted";
    clock.advanceMs(18'000);
    // This is the fourth wrong PIN in a row, so the wait is 60 seconds, not 30 again.
    wrong(s, 1);
    EXPECT_EQ(s.ownerPinRetryAfterMs(), 60'000);
    clock.advanceMs(60'000);
    EXPECT_TRUE(s.verifyOwnerPin(QStringLiteral("2580")));
    // If the right PIN had not cleared the count, these would be the fifth and sixth tries and
    // would start a wait.
    wrong(s, 2);
    EXPECT_EQ(s.ownerPinRetryAfterMs(), 0) << "a right PIN starts the count again";
}

TEST_F(OwnerPinWaitTest, TheWaitSurvivesARestart) {
    start().setOwnerPin(QStringLiteral("2580"));
    wrong(*state, 3);
    clock.advanceMs(30'000);
    wrong(*state, 1);
    EXPECT_EQ(state->ownerPinRetryAfterMs(), 60'000);
    clock.advanceMs(10'000);
    AppState& again = start();
    EXPECT_EQ(again.ownerPinRetryAfterMs(), 50'000);
    EXPECT_FALSE(again.verifyOwnerPin(QStringLiteral("2580")));
}

TEST_F(OwnerPinWaitTest, AClockSetBackDoesNotStretchTheWait) {
    AppState& s = start();
    s.setOwnerPin(QStringLiteral("2580"));
    wrong(s, 3);
    // An end stored as a time of day would now lie a day and 30 seconds ahead, yet the time left
    // stays at the 30,000 ms that three tries earn.
    clock.advanceMs(-24LL * 3600 * 1000);  // the system clock put back a day
    EXPECT_EQ(s.ownerPinRetryAfterMs(), 30'000);
    clock.advanceMs(30'000);
    EXPECT_EQ(s.ownerPinRetryAfterMs(), 0) << "the wait of three wrong PINs is over, whatever end was stored";
    EXPECT_TRUE(s.verifyOwnerPin(QStringLiteral("2580")));
}

TEST_F(OwnerPinWaitTest, ANewPinOrACorrectSupportCodeEndsTheWait) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> end;
    };
    const Case cases[] = {
        {"new PIN", [](AppState& s) { s.setOwnerPin(QStringLiteral("1357")); }},
        {"support code", [](AppState& s) { s.liftOwnerPinWait(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState& s = start();
        s.setOwnerPin(QStringLiteral("2580"));
        wrong(s, 3);
        ASSERT_GT(s.ownerPinRetryAfterMs(), 0);
        c.end(s);
        EXPECT_EQ(s.ownerPinRetryAfterMs(), 0);
        // The stored end is removed, not just passed, so a restart finds no wait to take up.
        EXPECT_FALSE(preferences().contains(QLatin1String(owner_pin::Attempts::retryAtKey)));
        wrong(s, 2);
        EXPECT_EQ(s.ownerPinRetryAfterMs(), 0) << "the count starts again from nothing";
    }
}

}  // namespace
