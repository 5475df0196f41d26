/*
 * Checks the conversion between instants, held as microseconds since the Unix epoch, and ISO text,
 * then the wording unit for elapsed time and the two clocks. Expected local times are built by
 * localAt in the machine's own time zone, so those tests do not depend on where they run. The UTC
 * cases use fixed counts instead.
 */
#include "platform/doubles/fake_clock.h"
#include "utils/clock.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

using timetext::Instant;

namespace {

// QTime goes no finer than milliseconds, so the microseconds are added after scaling: ms 120 and
// us 456 give a fraction of .120456. Keep us within 0 to 999, or it spills into the milliseconds.
Instant localAt(int y, int mo, int d, int h, int mi, int s, int ms, int us = 0) {
    const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
    return Instant{dt.toMSecsSinceEpoch() * 1000 + us};
}

TEST(TimeText, LocalIsoHasMillisAlwaysAndMicrosOnlyWhenNonZero) {
    EXPECT_EQ(timetext::localIso(localAt(2024, 3, 5, 14, 7, 9, 0)), QStringLiteral("2024-03-05T14:07:09.000"));
    EXPECT_EQ(timetext::localIso(localAt(2024, 3, 5, 14, 7, 9, 120)), QStringLiteral("2024-03-05T14:07:09.120"));
    EXPECT_EQ(timetext::localIso(localAt(2024, 3, 5, 14, 7, 9, 120, 456)), QStringLiteral("2024-03-05T14:07:09.120456"));
    EXPECT_EQ(timetext::localIso(localAt(2024, 3, 5, 14, 7, 9, 0, 7)), QStringLiteral("2024-03-05T14:07:09.000007"));
}

TEST(TimeText, UtcIsoEndsInZ) {
    EXPECT_EQ(timetext::utcIso(Instant{0}), QStringLiteral("1970-01-01T00:00:00.000Z"));
    // 1500 microseconds are 1 ms and 500 more, hence .001500: once the microseconds are not zero,
    // all six digits are written.
    EXPECT_EQ(timetext::utcIso(Instant{946684800000000LL + 1500}), QStringLiteral("2000-01-01T00:00:00.001500Z"));
}

TEST(TimeText, ParseReadsTheFormsItWritesAndCommonOthers) {
    const Instant t = localAt(2024, 3, 5, 14, 7, 9, 120, 456);
    // The local form carries no zone, so parsing must read it as local time to get the same
    // instant back.
    EXPECT_EQ(timetext::parseIso(timetext::localIso(t)), t);
    EXPECT_EQ(timetext::parseIso(timetext::utcIso(t)), t);
    EXPECT_EQ(timetext::parseIso(QStringLiteral("2000-01-01T00:00:00.000Z")), Instant{946684800000000LL});
    EXPECT_EQ(timetext::parseIso(QStringLiteral("2000-01-01T02:00:00+02:00")), Instant{946684800000000LL});
    EXPECT_EQ(timetext::parseIso(QStringLiteral("2024-03-05")), localAt(2024, 3, 5, 0, 0, 0, 0));
    EXPECT_EQ(timetext::parseIso(QStringLiteral("2024-03-05 14:07")), localAt(2024, 3, 5, 14, 7, 0, 0));
    // The seventh digit is cut, not rounded: .1234567 becomes 123 ms and 456 microseconds, not
    // 457.
    EXPECT_EQ(timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.1234567")), localAt(2024, 3, 5, 14, 7, 9, 123, 456));
    for (const char* bad : {"", "yesterday", "2024-13-01", "2024-02-30", "2024-03-05T25:00", "12345"}) {
        EXPECT_FALSE(timetext::parseIso(QString::fromLatin1(bad))) << bad;
    }
}

TEST(TimeText, ElapsedIsCountedInTheLargestWholeUnit) {
    using Unit = timetext::Elapsed::Unit;
    struct Case {
        qint64 seconds;  // from the moment to now
        Unit unit;
        qint64 count;
    };
    // The pairs 59/60, 3599/3600 and 86399/86400 sit on either side of each change of unit. Counts
    // are cut down: 90 seconds are 1 minute and 25 hours are 1 day.
    const Case cases[] = {
        {-3600, Unit::justNow, 0},  // a moment after now (a clock set back)
        {0, Unit::justNow, 0},      {59, Unit::justNow, 0},     {60, Unit::minutes, 1},
        {90, Unit::minutes, 1},     {3599, Unit::minutes, 59},  {3600, Unit::hours, 1},
        {86399, Unit::hours, 23},   {86400, Unit::days, 1},     {25 * 3600, Unit::days, 1},
        {8 * 86400 + 5, Unit::days, 8},
    };
    const Instant now{1'700'000'000'000'000};
    for (const Case& c : cases) {
        // The seconds are taken away from now, so the negative case puts the moment an hour after
        // it.
        const timetext::Elapsed elapsed = timetext::elapsedSince(Instant{now.microsSinceEpoch - c.seconds * 1'000'000}, now);
        EXPECT_EQ(elapsed, (timetext::Elapsed{c.unit, c.count})) << c.seconds;
    }
    // Part of a second does not make a whole unit.
    EXPECT_EQ(timetext::elapsedSince(Instant{now.microsSinceEpoch - 60'000'000 + 1}, now).unit, Unit::justNow);
}

TEST(FakeClock, MovesOnlyWhenTold) {
    FakeClock clock(Instant{1000});
    EXPECT_EQ(clock.now(), Instant{1000});
    // The clock counts microseconds: 2 ms add 2000 to the starting 1000.
    clock.advanceMs(2);
    EXPECT_EQ(clock.now(), Instant{3000});
    SystemClock system;
    // The bound lies in September 2020 when read as microseconds; a clock answering in
    // milliseconds would fall far below it.
    EXPECT_GT(system.now().microsSinceEpoch, 1'600'000'000'000'000LL);
}

}  // namespace
