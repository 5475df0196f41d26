// The reports sheet's figures and the reminders.

#include "debtbook/core/book_reports.h"
#include "platform/doubles/fake_clock.h"

#include <gtest/gtest.h>

using namespace kavlo::debtbook;

namespace {

// Checks the report figures and the reminder rules on hand-built JSON records, with no store and
// no window. The functions under test take the current time as an argument, so the expected months
// and due counts do not depend on the day the tests run. Dates are built in local time, at noon
// unless an hour is given, and turned into the stored text form where a record needs one. The
// reports take a list of accounts, the reminders a list of their own.
QDateTime local(int y, int m, int d, int h = 12, int mi = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi), Qt::LocalTime); }
std::string iso(const QDateTime& t) { return timetext::localIso(t).toStdString(); }

}  // namespace

// Keys run oldest first and end with the month of the given date. The second check starts on the
// 31st: stepping back from there must not skip a shorter month, so January 2025 still reaches back
// to August 2024.
TEST(BookReportsTest, SixMonthKeysRollOverTheYear) {
    const std::vector<QString> feb = BookReports::monthKeys(local(2025, 2, 14));
    EXPECT_EQ(feb, (std::vector<QString>{"2024-09", "2024-10", "2024-11", "2024-12", "2025-01", "2025-02"}));
    EXPECT_EQ(BookReports::monthKeys(local(2025, 1, 31)).front(), QStringLiteral("2024-08"));
}

TEST(BookReportsTest, MonthlyMovementSplitsInAndOutPerCurrency) {
    // For the base currency in February 2025, -30 counts as 30 going out and 0 adds nothing. The
    // 12 falls in the oldest month of the window, the 99 one month before it. "2025-0" names no
    // month, the 8 belongs to USD, and the 1000 sits in a deleted account.
    const std::vector<Json> accounts{
        Json{{"transactions", Json::array({Json{{"amount", -30.0}, {"date", "2025-02-03T10:00:00.000"}},
                                           Json{{"amount", 0.0}, {"date", "2025-02-04"}},
                                           Json{{"amount", 12.0}, {"date", "2024-09-30"}},
                                           Json{{"amount", 99.0}, {"date", "2024-08-30"}},
                                           Json{{"amount", 5.0}, {"date", "2025-0"}},
                                           Json{{"amount", 8.0}, {"date", "2025-02-05"}, {"currency", "USD"}}})}},
        Json{{"status", "deleted"}, {"transactions", Json::array({Json{{"amount", 1000.0}, {"date", "2025-02-01"}}})}}};
    const auto months = BookReports::monthly(accounts, std::nullopt, local(2025, 2, 14));
    ASSERT_EQ(months.size(), 6u);
    EXPECT_EQ(months[5].month, QStringLiteral("2025-02"));
    EXPECT_EQ(months[5].inn, 0);
    EXPECT_EQ(months[5].out, 30);
    EXPECT_EQ(months[0].inn, 12);
    const auto usd = BookReports::monthly(accounts, QStringLiteral("USD"), local(2025, 2, 14));
    EXPECT_EQ(usd[5].inn, 8);
}

// The limit is inclusive: 29 days is not overdue, 30 is. A negative balance is not overdue however
// old, and a positive one with no dated entry is. The result holds positions in the list passed
// in, hence 1 and 3.
TEST(BookReportsTest, OverdueAfterThirtyWholeDaysWithAPositiveBalance) {
    FakeClock clock(timetext::Instant::fromDateTime(local(2025, 3, 1, 12)));
    const timetext::Instant now = clock.now();
    auto withLast = [&](double balance, int daysAgo) {
        const QDateTime when = now.toLocal().addDays(-daysAgo);
        return Json{{"name", "x"}, {"balance", balance}, {"transactions", Json::array({Json{{"amount", balance}, {"date", iso(when)}}})}};
    };
    const std::vector<Json> accounts{withLast(10, 29), withLast(10, 30), withLast(-10, 400),
                                     Json{{"balance", 5.0}},                          // no dated entry
                                     Json{{"balance", 5.0}, {"status", "deleted"}}};  // not in the book
    EXPECT_EQ(BookReports::overdue(accounts, std::nullopt, now), (std::vector<std::size_t>{1, 3}));
    // Another currency: none of them carries a balance there.
    EXPECT_TRUE(BookReports::overdue(accounts, QStringLiteral("USD"), now).empty());
}

TEST(BookRemindersTest, DueAtTheChosenTimeOrNineOClock) {
    // Nine is the default hour. A chosen time loses its seconds, so 17:45:12 becomes 17:45.
    EXPECT_EQ(BookReminders::dueAt(QDate(2025, 3, 4), std::nullopt), local(2025, 3, 4, 9, 0));
    EXPECT_EQ(BookReminders::dueAt(QDate(2025, 3, 4), QTime(17, 45, 12)), local(2025, 3, 4, 17, 45));
    const Json account{{"name", "Ali"}, {"id", "a1"}};
    const Json r = BookReminders::make(account, local(2025, 3, 4, 9, 0), QStringLiteral("  call  "));
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "customerId", "name", "date", "note", "done"}));
    EXPECT_EQ(json::text(r, "customerId"), QStringLiteral("a1"));
    EXPECT_EQ(json::text(r, "note"), QStringLiteral("call"));
    EXPECT_EQ(json::text(r, "date").left(16), QStringLiteral("2025-03-04T09:00"));
    // The fallback is true, so a missing "done" field would fail here instead of passing as false.
    EXPECT_FALSE(json::boolean(r, "done", true));
}

TEST(BookRemindersTest, DueCountsOnlyOpenRemindersWhoseTimeCame) {
    const timetext::Instant now = timetext::Instant::fromDateTime(local(2025, 3, 4, 10));
    // At 10:00 the first is due, the second is ticked, the third is an hour away and the fourth
    // has no readable date.
    std::vector<Json> list{Json{{"id", "1"}, {"date", iso(local(2025, 3, 4, 9))}, {"done", false}},
                           Json{{"id", "2"}, {"date", iso(local(2025, 3, 4, 9))}, {"done", true}},
                           Json{{"id", "3"}, {"date", iso(local(2025, 3, 4, 11))}},
                           Json{{"id", "4"}, {"date", "someday"}}};
    EXPECT_EQ(BookReminders::dueCount(list, now), 1);
    list[1]["done"] = false;  // unticked: due again
    EXPECT_EQ(BookReminders::dueCount(list, now), 2);
}

TEST(BookRemindersTest, SortedByDateTextAndShownWithTheirTimeUnlessMidnight) {
    const std::vector<Json> list{Json{{"id", "b"}, {"date", "2025-03-05T00:00:00.000"}},
                                 Json{{"id", "a"}, {"date", "2025-03-04T09:00:00.000"}},
                                 Json{{"id", "c"}, {"date", "x"}}};
    // The order is that of the raw text, so the unreadable "x" lands after dates that start with a
    // digit. It is kept, and shown as a dash.
    const auto sorted = BookReminders::sorted(list);
    EXPECT_EQ(json::text(sorted[0], "id"), QStringLiteral("a"));
    EXPECT_EQ(json::text(sorted[2], "id"), QStringLiteral("c"));
    EXPECT_EQ(BookReminders::dateText(list[0]), QStringLiteral("2025-03-05"));
    EXPECT_EQ(BookReminders::dateText(list[1]), QStringLiteral("2025-03-04 09:00"));
    EXPECT_EQ(BookReminders::dateText(list[2]), QStringLiteral("—"));
}
