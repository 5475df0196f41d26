// The expiry-date rules (reading, normalising, expired, days left, tracked products) and the alert
// periods (cleaning, stages, what is stored and read back).

#include "lot_fixture.h"
#include "refused_writes.h"
#include "store/list_store.h"
#include "stock/core/stock_expiry.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::stock::ExpiryAlerts;
using kavlo::stock::StockExpiry;

namespace {

// Checks the date rules of StockExpiry and the period handling of ExpiryAlerts, mostly through
// tables of input and expected result walked in a loop. The date tests compare optionals, so an
// unreadable date shows up as an empty optional and not as an error. The store tests write raw
// text under the alert key and then go through load and save on the same books, which pins both
// the fallback on reading and the exact text that is written.
struct DateCase {
    const char* text;
    std::optional<QDate> date;
};

TEST(StockExpiryTest, ReadsOnlyExactCalendarDates) {
    // Form and calendar are both tested: 2023-02-29 is well formed but no such day exists, while
    // 2024-2-9 is a real day without its zero padding. The pair 1899-12-31 and 1900-01-01 fixes
    // the lower bound. A time after the date is dropped.
    const std::vector<DateCase> cases{
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2023-02-29", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-2-9", std::nullopt},
        {"20240209", std::nullopt},
        {"1899-12-31", std::nullopt},
        {"1900-01-01", QDate(1900, 1, 1)},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2024-02-09T23:59:59Z", QDate(2024, 2, 9)},
        {"2024-02-09 08:00", QDate(2024, 2, 9)},
        {"  2024-02-09  ", QDate(2024, 2, 9)},
        {"2024/02/09", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StockExpiry::parseDate(QString::fromLatin1(c.text)), c.date);
        // The Json overload has to agree with the text overload on the same characters.
        EXPECT_EQ(StockExpiry::parseDate(Json(c.text)), c.date);
    }
    EXPECT_FALSE(StockExpiry::parseDate(Json()).has_value());
    // The digits would make a date as text, but a Json number gives none.
    EXPECT_FALSE(StockExpiry::parseDate(Json(20240209)).has_value());
    EXPECT_FALSE(StockExpiry::parseDate(Json::object()).has_value());
}

TEST(StockExpiryTest, NormalisesToYearMonthDay) {
    EXPECT_EQ(StockExpiry::normalize(QStringLiteral("2024-02-09 08:00")), QStringLiteral("2024-02-09"));
    EXPECT_EQ(StockExpiry::normalize(Json("1900-01-01T00:00:00.000")), QStringLiteral("1900-01-01"));
    EXPECT_FALSE(StockExpiry::normalize(QStringLiteral("2024-02-30")).has_value());
    EXPECT_FALSE(StockExpiry::normalize(Json()).has_value());
}

TEST(StockExpiryTest, ExpiredAndDaysLeftCountFromToday) {
    // Today is passed in, so the results do not depend on the machine's date. The last day of a
    // month makes one day more cross into April.
    const QDate today(2024, 3, 31);
    struct Case {
        const char* text;
        bool expired;
        std::optional<qint64> days;
    };
    // A lot is still good on its expiry day: 0 days left is not expired, -1 is. The row a year
    // ahead gives 365 because 29 February 2024 is already past. Unreadable text counts as not
    // expired and has no number of days.
    for (const Case& c : std::vector<Case>{{"2024-03-31", false, 0},
                                           {"2024-04-01", false, 1},
                                           {"2024-03-30", true, -1},
                                           {"2025-03-31", false, 365},
                                           {"2024-03-31T23:59:59", false, 0},
                                           {"junk", false, std::nullopt},
                                           {"", false, std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StockExpiry::isExpired(Json(c.text), today), c.expired);
        EXPECT_EQ(StockExpiry::daysUntil(Json(c.text), today), c.days);
    }
}

TEST(StockExpiryTest, OnlyTheBooleanTrueTracksExpiry) {
    struct Case {
        const char* product;
        bool tracked;
    };
    // The last row is an array, so a product that is no object must be answered with false too.
    for (const Case& c : std::vector<Case>{{R"({"trackExpiry":true})", true},
                                           {R"({"trackExpiry":"true"})", false},
                                           {R"({"trackExpiry":1})", false},
                                           {R"({"trackExpiry":false})", false},
                                           {R"({})", false},
                                           {R"([true])", false}}) {
        const Json product = parseJson(c.product);
        EXPECT_EQ(StockExpiry::isTracked(&product), c.tracked) << c.product;
    }
    EXPECT_FALSE(StockExpiry::isTracked(nullptr));
}

// ---- Alert periods ---------------------------------------------------------------------------------

TEST(ExpiryAlertsTest, CleanKeepsOneToSevenHundredThirtyLargestFirst) {
    // The second 30 is dropped, 0 and 731 lie outside the range, and 45 and 30 are left in falling
    // order.
    EXPECT_EQ(ExpiryAlerts::clean({30, 30, 0, 731, 45}), (std::vector<int>{45, 30}));
    EXPECT_EQ(ExpiryAlerts::clean({}), (std::vector<int>{90, 60, 30}));
    // A list with nothing usable in it ends like an empty one: with 90, 60, 30 and not with no
    // periods.
    EXPECT_EQ(ExpiryAlerts::clean({0, 731, -5}), (std::vector<int>{90, 60, 30}));
    EXPECT_EQ(ExpiryAlerts::clean({1, 730, 7}), (std::vector<int>{730, 7, 1}));
}

TEST(ExpiryAlertsTest, AStageIsTheSmallestPeriodThatHoldsTheDaysLeft) {
    const std::vector<int> periods{90, 60, 30};
    struct Case {
        qint64 days;
        std::optional<QString> stage;
    };
    // A limit belongs to its own period: 30 days left is stage 30, and 31 moves on to 60. With 91
    // days no period is wide enough, so there is no stage. From 0 down the stage is a word instead
    // of a period.
    for (const Case& c : std::vector<Case>{{10, QStringLiteral("30")},
                                           {30, QStringLiteral("30")},
                                           {31, QStringLiteral("60")},
                                           {60, QStringLiteral("60")},
                                           {90, QStringLiteral("90")},
                                           {91, std::nullopt},
                                           {0, QStringLiteral("today")},
                                           {-1, QStringLiteral("expired")},
                                           {-400, QStringLiteral("expired")}}) {
        EXPECT_EQ(ExpiryAlerts::stageOf(c.days, periods), c.stage) << c.days;
    }
    // Periods are cleaned first: unsorted, repeated or out of range numbers do not matter.
    EXPECT_EQ(ExpiryAlerts::stageOf(20, {0, 45, 15, 15}), QStringLiteral("45"));
    // The empty list is cleaned to 90, 60, 30, and 80 fits only within 90.
    EXPECT_EQ(ExpiryAlerts::stageOf(80, {}), QStringLiteral("90"));
}

class ExpiryAlertsStoreTest : public StoreTest {
protected:
    static constexpr auto kKey = kavlo::books::keys::expiryAlerts;
    void storeText(const std::string& text) { db().setString(kKey.name(), text); }
};

TEST_F(ExpiryAlertsStoreTest, StoredPeriodsAreReadWithTheDefaultsForWhatIsMissingOrUnreadable) {
    struct Case {
        std::optional<std::string> stored;
        std::vector<int> periods;
    };
    // The text is split at commas and a part that is no number is skipped, so " 15 , 15 ,x" leaves
    // a single 15.
    for (const Case& c : std::vector<Case>{{std::nullopt, {90, 60, 30}},
                                           {R"({"days":" 15 , 15 ,x"})", {15}},
                                           {R"({"days":"30,120"})", {120, 30}},
                                           {R"({"days":"0,731"})", {90, 60, 30}},
                                           {R"({"other":"5"})", {90, 60, 30}},
                                           {R"({"days":""})", {90, 60, 30}},
                                           {"not json", {90, 60, 30}},
                                           {R"([1,2])", {90, 60, 30}}}) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        // The rows share one store, so each sets its own state; without the remove, the absent
        // case would read whatever was stored before.
        if (c.stored) storeText(*c.stored);
        else db().remove(kKey.name());
        EXPECT_EQ(ExpiryAlerts::load(*context.books), c.periods);
    }
}

TEST_F(ExpiryAlertsStoreTest, SaveStoresTheCleanedPeriodsAsOneText) {
    storeText(R"({"note":"kept","days":"7"})");
    // Only the days entry is replaced: the note stays in its place, and 7 gives way to the cleaned
    // 120,30.
    ExpiryAlerts::save(*context.books, {30, 120, 30, 0});
    EXPECT_EQ(db().getString(kKey.name()), R"({"note":"kept","days":"120,30"})");
    EXPECT_EQ(ExpiryAlerts::load(*context.books), (std::vector<int>{120, 30}));
    db().remove(kKey.name());
    ExpiryAlerts::save(*context.books, {});
    EXPECT_EQ(db().getString(kKey.name()), R"({"days":"90,60,30"})");
}

TEST_F(ExpiryAlertsStoreTest, ASaveOverATextThatIsNoMapKeepsItAsideAndWrites) {
    storeText("not json");
    ExpiryAlerts::save(*context.books, {10});
    EXPECT_EQ(db().getString(kKey.name()), R"({"days":"10"})");
    // The replaced text moves to the store's unreadable texts, so the overwrite does not lose it.
    const auto kept = db().lists().unreadable();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "not json");
}

TEST_F(ExpiryAlertsStoreTest, AFailedSaveKeepsTheStoredText) {
    storeText(R"({"days":"30"})");
    // From here on writes fail, so save has to throw instead of passing as done.
    kavlo_test::refuseWrites(db());
    EXPECT_ANY_THROW(ExpiryAlerts::save(*context.books, {10}));
    EXPECT_EQ(db().getString(kKey.name()), R"({"days":"30"})");
}

}  // namespace
