// The notification checks from stored fixtures under a clock that stands still, the 24-hour
// marks, the end of a pass on a bad record, the monitoring timer, and the server poll against the
// stand-in (order, mark, grant, failures, single flight, no message stored twice).

#include "../services/store_fixture.h"
#include "await.h"
#include "services/kavlo_notification_service.h"
#include "net/sync_auth.h"
#include "standin_account.h"
#include "standin_fixture.h"

#include <QHttpServerRequest>
#include <QTimer>
#include <QUrlQuery>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kavlo_test;
using Service = KavloNotificationService;

// The columns are copied out as QStrings, so a row stays valid after the query that read it is
// gone.
struct StoredRow {
    QString title;
    QString body;
    QString category;
};

// Runs the context's service against this fixture's preferences and clock. A test writes JSON
// lists into the main or the institution database, runs pass() and reads back the notifications
// table, the marks and the unread count. Stored dates are built from the same clock, so an age
// such as 31 days comes out the same on every run.
class NotificationServiceTest : public StoreTest {
protected:
    // The expected titles and bodies are the English texts, so the language is set before a check
    // can build one. setUp receives pointers, so the preferences and the clock must stay alive for
    // as long as the service may use them.
    NotificationServiceTest() {
        preferences().setString(QStringLiteral("language"), QStringLiteral("en"));
        context.notifications->setUp({&preferences(), &clock, QString()});
    }
    // The service was given pointers into this fixture, so the timer is stopped first and the
    // settings are then replaced by empty ones. Forgetting the grant keeps a token saved in one
    // test out of the requests of the next.
    ~NotificationServiceTest() override {
        context.notifications->stop();
        context.notifications->setUp({});
        context.syncAuth.forget();
    }

    LocalDb& inst() { return context.store.named(QStringLiteral("institution")); }
    // Lists are stored as JSON text under a string key. The overload without a database writes to
    // the main one, where the shop's lists are; the institution's lists need inst() as the first
    // argument.
    void put(LocalDb& db, const char* key, const Json& value) {
        db.setString(QString::fromLatin1(key), json::dump(value));
    }
    void put(const char* key, const Json& value) { put(db(), key, value); }

    // Runs one whole pass to its end. ASSERT_TRUE leaves only this function when it fails, so the
    // test body still goes on to its own expectations.
    void pass() { ASSERT_TRUE(awaitDone(context.notifications->runChecks())); }

    // Every stored row, oldest first.
    std::vector<StoredRow> stored() {
        std::vector<StoredRow> rows;
        // Sorting by id gives the order of insertion. Tests with several kinds of alerts rely on
        // it to see the order in which the checks ran.
        SQLite::Statement q(db().open(), "SELECT title, body, category FROM notifications ORDER BY id");
        while (q.executeStep()) {
            rows.push_back({QString::fromStdString(q.getColumn(0).getString()),
                            QString::fromStdString(q.getColumn(1).getString()),
                            QString::fromStdString(q.getColumn(2).getString())});
        }
        return rows;
    }
    std::vector<QString> bodies() {
        std::vector<QString> out;
        for (const StoredRow& r : stored()) out.push_back(r.body);
        return out;
    }
    // The local time an alert key was last stored, from the one preference of the marks.
    std::optional<QString> markOf(const QString& key) {
        // No marks yet, text that is not an object and an unknown key all answer nullopt. The
        // contains test has to come before the lookup, because the parsed marks are const and a
        // missing key cannot be added by asking for it.
        const std::optional<Json> marks = json::parse(preferences().getString(QStringLiteral("notif_marks")).value_or(QString()));
        if (!marks || !marks->is_object() || !marks->contains(key.toStdString())) return std::nullopt;
        return QString::fromStdString((*marks)[key.toStdString()].get<std::string>());
    }
    bool marked(const QString& key) { return markOf(key).has_value(); }

    // Local times relative to the fixture's clock.
    std::string day(int offset) const { return timetext::isoDate(clock.nowLocal().date().addDays(offset)).toStdString(); }
    // Shifts the instant, where day() shifts the calendar date: at(-kHour) is one hour ago,
    // day(-1) is yesterday whatever the hour. The factor turns seconds into the microseconds of an
    // Instant.
    std::string at(qint64 seconds) const {
        return timetext::localIso(timetext::Instant{clock.now().microsSinceEpoch + seconds * 1'000'000}).toStdString();
    }
    // 64-bit because at() multiplies by a million: 90 days are 7,776,000 seconds, and in
    // microseconds that is far beyond a 32-bit int.
    static constexpr qint64 kHour = 3600;
    static constexpr qint64 kDay = 24 * kHour;
};

// What counts is quantity minus sold. Tea has 10 - 7 = 3 left and alerts, Salt has 0 and does not,
// Rice has 6 and is above the default threshold. Oil also has 6, but its own threshold of 8 makes
// it low. Flour has 3.7 left and is announced as 3, so the fraction is cut and not rounded. The
// nameless product is passed over although its 2 would be low.
TEST_F(NotificationServiceTest, LowStockFollowsRemainingAndThreshold) {
    put("kavlo_inventory", Json::array({
                               {{"name", "Tea"}, {"quantity", 10}, {"sold", 7}},
                               {{"name", "Salt"}, {"quantity", 10}, {"sold", 10}},
                               {{"name", "Rice"}, {"quantity", 11}, {"sold", 5}},
                               {{"name", "Oil"}, {"quantity", 11}, {"sold", 5}, {"lowStockThreshold", 8}},
                               {{"name", "Flour"}, {"quantity", 10.9}, {"sold", 7.2}},
                               {{"name", ""}, {"quantity", 2}},
                           }));
    pass();
    const std::vector<StoredRow> rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Low stock"));
    EXPECT_EQ(rows[0].body, QStringLiteral("Tea - only 3 left"));
    EXPECT_EQ(rows[1].body, QStringLiteral("Oil - only 6 left"));
    EXPECT_EQ(rows[2].body, QStringLiteral("Flour - only 3 left"));
    EXPECT_EQ(rows[0].category, QStringLiteral("merchant"));
    EXPECT_TRUE(marked(QStringLiteral("low_stock_Tea")));
    EXPECT_FALSE(marked(QStringLiteral("low_stock_Salt")));
    EXPECT_EQ(context.notifications->unreadCount().value(), 3);
}

// A lot falls into the smallest alert period that still covers its days left: 45 days go to the 60
// bucket of the default 90, 60 and 30, while 100 days are beyond them all. Today and past dates
// have buckets of their own.
TEST_F(NotificationServiceTest, ShopExpiryAnnouncesEachBucketOfATrackedLot) {
    put("kavlo_inventory", Json::array({{{"name", "Milk"}, {"quantity", 0}, {"trackExpiry", true}},
                                        {{"name", "Rice"}, {"quantity", 0}}}));
    // Lots are tied to products by name, and the remaining quantity is the lot's own qty minus
    // consumed: LT shows 3 - 1 = 2. The product's quantity of 0 does not silence its lots.
    put("kavlo_stock_batches",
        Json::array({
            {{"id", "L45"}, {"item", "Milk"}, {"qty", 5}, {"expiry", day(45)}},
            {{"id", "L100"}, {"item", "Milk"}, {"qty", 5}, {"expiry", day(100)}},
            {{"id", "LT"}, {"item", "Milk"}, {"qty", 3}, {"consumed", 1}, {"expiry", day(0)}},
            {{"id", "LY"}, {"item", "Milk"}, {"qty", 4}, {"expiry", day(-1)}},
            {{"id", "LR"}, {"item", "Rice"}, {"qty", 4}, {"expiry", day(10)}},   // not tracked
            {{"id", "L0"}, {"item", "Milk"}, {"qty", 2}, {"consumed", 2}, {"expiry", day(3)}},  // used up
            {{"id", "LX"}, {"item", "Milk"}, {"qty", 2}, {"expiry", "2024-02-30"}},  // no such day
        }));
    pass();
    // The rows follow the order of the lot list, not the expiry dates: 45 days left comes before
    // today and expired.
    EXPECT_EQ(bodies(), (std::vector<QString>{
                            QStringLiteral("Product “Milk” — 45 days left; remaining quantity 5."),
                            QStringLiteral("Product “Milk” — expires today; remaining quantity 2."),
                            QStringLiteral("Product “Milk” — expired; remaining quantity 4."),
                        }));
    // The bucket is part of the key, so a lot that moves on to a nearer bucket is not held back by
    // the mark of the earlier one.
    EXPECT_TRUE(marked(QStringLiteral("expiry_L45_60")));
    EXPECT_TRUE(marked(QStringLiteral("expiry_LT_today")));
    EXPECT_TRUE(marked(QStringLiteral("expiry_LY_expired")));
    EXPECT_EQ(stored()[0].title, QStringLiteral("Inventory expiry alert"));
}

// With the periods 20 and 10, A at 15 days goes to 20, C at 7 days goes to 10, and B at 25 days is
// not announced.
TEST_F(NotificationServiceTest, ExpiryBucketsFollowTheStoredAlertPeriods) {
    // The spaced 10 is accepted, while abc is no number and 900 is out of range. Had 900 been
    // kept, B would have fallen into it and a third row would be stored.
    db().setString(QStringLiteral("kavlo_expiry_alerts"), R"({"days":"20, 10,abc,900"})");
    put("kavlo_inventory", Json::array({{{"name", "Milk"}, {"trackExpiry", true}}}));
    put("kavlo_stock_batches", Json::array({{{"id", "A"}, {"item", "Milk"}, {"qty", 1}, {"expiry", day(15)}},
                                            {{"id", "B"}, {"item", "Milk"}, {"qty", 1}, {"expiry", day(25)}},
                                            {{"id", "C"}, {"item", "Milk"}, {"qty", 1}, {"expiry", day(7)}}}));
    pass();
    EXPECT_TRUE(marked(QStringLiteral("expiry_A_20")));
    EXPECT_FALSE(marked(QStringLiteral("expiry_B_20")));
    EXPECT_TRUE(marked(QStringLiteral("expiry_C_10")));
    EXPECT_EQ(stored().size(), 2u);

    // The defaults come back when no usable period is left: 0 and 731 lie outside the accepted
    // range and x is no number. Usable periods are sorted from longest to shortest and repeats are
    // dropped, so 30,90,30 gives 90 and 30.
    EXPECT_EQ(notification_checks::thresholdsFromText(QString()), (std::vector<int>{90, 60, 30}));
    EXPECT_EQ(notification_checks::thresholdsFromText(QStringLiteral("0,731,x")), (std::vector<int>{90, 60, 30}));
    EXPECT_EQ(notification_checks::thresholdsFromText(QStringLiteral("30,90,30")), (std::vector<int>{90, 30}));
}

// Unlike the shop's check, this one needs the product itself to be in stock: p3 is tracked and has
// a lot three days from expiry, but its qty of 0 keeps it silent. So does the deleted status of
// p5, whose lot expires today.
TEST_F(NotificationServiceTest, InstitutionExpiryWalksTrackedActiveProductsByName) {
    put(inst(), "inst_products", Json::array({
                                     {{"id", "p1"}, {"name", "gloves"}, {"qty", 4}},
                                     {{"id", "p2"}, {"name", "Masks"}, {"qty", 3}},   // not tracked
                                     {{"id", "p3"}, {"name", "Soap"}, {"qty", 0}},    // out of stock
                                     {{"id", "p4"}, {"name", "Alpha"}, {"qty", 1}},
                                     {{"id", "p5"}, {"name", "Zinc"}, {"qty", 1}, {"status", "deleted"}},
                                 }));
    // Tracking is kept here by product id, apart from the products, and the lots name their
    // product by id as well. Lot a has 5 - 2.5 = 2.5 left and 20 days, which puts it in the 30
    // bucket; lot b is used up and gives nothing.
    const Json expiry{{"tracked", {{"p1", true}, {"p2", false}, {"p3", true}, {"p4", true}, {"p5", true}}},
                      {"lots", Json::array({
                                   {{"id", "a"}, {"productId", "p1"}, {"qty", 5}, {"consumed", 2.5}, {"expiry", day(20)}},
                                   {{"id", "b"}, {"productId", "p1"}, {"qty", 1}, {"consumed", 1}, {"expiry", day(2)}},
                                   {{"id", "e"}, {"productId", "p1"}, {"qty", 2}, {"expiry", day(-3)}},
                                   {{"id", "c"}, {"productId", "p2"}, {"qty", 3}, {"expiry", day(5)}},
                                   {{"id", "d"}, {"productId", "p3"}, {"qty", 3}, {"expiry", day(3)}},
                                   {{"id", "f"}, {"productId", "p4"}, {"qty", 1}, {"expiry", day(0)}},
                                   {{"id", "g"}, {"productId", "p5"}, {"qty", 1}, {"expiry", day(0)}},
                               })},
                      {"allocs", Json::object()}};
    inst().setString(QStringLiteral("inst_expiry"), json::dump(expiry));
    pass();
    const std::vector<StoredRow> rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    // "Alpha" before "gloves" (lower-case name order); each product's lots earliest expiry first.
    EXPECT_EQ(rows[0].body, QStringLiteral("Product “Alpha” — expires today; remaining quantity 1."));
    // A whole remainder is written without decimals and a broken one with two, so the two lots of
    // gloves read 2 and 2.50.
    EXPECT_EQ(rows[1].body, QStringLiteral("Product “gloves” — expired; remaining quantity 2."));
    EXPECT_EQ(rows[2].body, QStringLiteral("Product “gloves” — 20 days left; remaining quantity 2.50."));
    EXPECT_EQ(rows[0].category, QStringLiteral("institution"));
    // The inst_ prefix keeps these marks apart from those of a shop lot that happens to have the
    // same id.
    EXPECT_TRUE(marked(QStringLiteral("inst_expiry_a_30")));
    EXPECT_TRUE(marked(QStringLiteral("inst_expiry_e_expired")));
}

// The shop's employees are read before the institution's. A salary is announced today and two days
// ahead, but not four days ahead and not once the date has passed.
TEST_F(NotificationServiceTest, SalariesOfTheShopAndOfTheInstitution) {
    // payDate stands in when there is no nextPayDate, as for Sara. Lina has both members, and her
    // payDate of tomorrow is not used, so she gets no row.
    put("kavlo_employees", Json::array({
                               {{"name", "Ali"}, {"nextPayDate", day(0) + "T09:30:00.000"}},
                               {{"name", "Sara"}, {"payDate", day(2)}},
                               {{"name", "Omar"}, {"nextPayDate", day(4)}},
                               {{"name", "Lina"}, {"nextPayDate", ""}, {"payDate", day(1)}},
                               {{"name", "Past"}, {"nextPayDate", day(-1)}},
                           }));
    // The institution's own records keep the next salary date under "salaryDate".
    put(inst(), "employees", Json::array({{{"name", "Hind"}, {"salaryDate", day(1)}, {"paid", false}},
                                          {{"name", "Nour"}, {"salaryDate", ""}}}));
    pass();
    const std::vector<StoredRow> rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Salary due today"));
    EXPECT_EQ(rows[0].body, QStringLiteral("Ali's salary is due today"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Upcoming salary"));
    EXPECT_EQ(rows[1].body, QStringLiteral("Sara's salary in 2 days"));
    EXPECT_EQ(rows[1].category, QStringLiteral("merchant"));
    EXPECT_EQ(rows[2].body, QStringLiteral("Hind's salary in 1 days"));
    EXPECT_EQ(rows[2].category, QStringLiteral("institution"));
    // The key holds the pay date at midnight, although Ali's record says 09:30. The time of day
    // therefore makes no second key, while the next pay date gets a mark of its own.
    EXPECT_TRUE(marked(QStringLiteral("salary_today_Ali_") + QString::fromStdString(day(0)) + QStringLiteral("T00:00:00.000")));
    EXPECT_TRUE(marked(QStringLiteral("salary_due_Hind_") + QString::fromStdString(day(1)) + QStringLiteral("T00:00:00.000")));
}

// The institution's employees may still be under the key inst_employees in the main database
// instead of employees in their own. The check has to find them there, too, and must leave the
// stored list where it is.
TEST_F(NotificationServiceTest, InstitutionEmployeesStillInTheMainDatabaseAreRead) {
    put("inst_employees", Json::array({{{"name", "Hind"}, {"salaryDate", day(0)}}}));
    pass();
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Hind's salary is due today")}));
    EXPECT_TRUE(db().getString(QStringLiteral("inst_employees")).has_value());  // read, not moved
}

// An open balance alerts once more than 30 whole days have passed. E is one minute beyond 30 days,
// which still counts as 30, so it stays silent; A alerts at 31.
TEST_F(NotificationServiceTest, OverdueCustomersAndSuppliers) {
    // A is counted from the payment 31 days ago, the negative amount, and not from the sale 60
    // days ago. B has no payment and is counted from its older entry, 40 days, not the one of 35.
    // C has no readable date to count from, and D owes nothing however old its entry is.
    put("kavlo_customers",
        Json::array({
            {{"name", "A"}, {"balance", 500}, {"transactions", {{{"amount", 800}, {"date", at(-60 * kDay)}},
                                                                {{"amount", -300}, {"date", at(-31 * kDay)}}}}},
            {{"name", "B"}, {"balance", 200}, {"transactions", {{{"amount", 200}, {"date", at(-40 * kDay)}},
                                                                {{"amount", 50}, {"date", at(-35 * kDay)}}}}},
            {{"name", "C"}, {"balance", 300}, {"transactions", {{{"amount", 300}}, {{"amount", 5}, {"date", "soon"}}}}},
            {{"name", "D"}, {"balance", 0}, {"transactions", {{{"amount", 80}, {"date", at(-90 * kDay)}}}}},
            {{"name", "E"}, {"balance", 100}, {"transactions", {{{"amount", 100}, {"date", at(-30 * kDay - 60)}}}}},
        }));
    // The amount is rounded to a whole number in the text, so 250.6 reads 251. A negative debt, as
    // for T, is nothing the shop has to pay and gives no alert.
    put("kavlo_suppliers",
        Json::array({{{"name", "S"}, {"debt", 250.6}, {"transactions", {{{"amount", 250.6}, {"date", at(-35 * kDay)}}}}},
                     {{"name", "T"}, {"debt", -20}, {"transactions", {{{"amount", 20}, {"date", at(-90 * kDay)}}}}}}));
    pass();
    const std::vector<StoredRow> rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Overdue debt"));
    EXPECT_EQ(rows[0].body, QStringLiteral("A: 31 days late - 500"));
    EXPECT_EQ(rows[1].body, QStringLiteral("B: 40 days late - 200"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Supplier payment due"));
    EXPECT_EQ(rows[2].body, QStringLiteral("S: payment 35 days late - 251"));
    EXPECT_TRUE(marked(QStringLiteral("cust_overdue_A")));
    EXPECT_TRUE(marked(QStringLiteral("sup_overdue_S")));
}

// A reminder is due when its time has passed and it is not done; a missing done member counts as
// not done, as r4 shows. r3 is still an hour away and r5 has no readable date.
TEST_F(NotificationServiceTest, DueBookRemindersOnly) {
    put("kavlo_book_reminders", Json::array({
                                    {{"id", "r1"}, {"name", "Ali"}, {"date", at(-kHour)}, {"note", "call him"}, {"done", false}},
                                    {{"id", "r2"}, {"name", "Bo"}, {"date", at(-kDay)}, {"done", true}},
                                    {{"id", "r3"}, {"name", "Cy"}, {"date", at(kHour)}},
                                    {{"id", "r4"}, {"name", "Di"}, {"date", at(-2 * kDay)}, {"note", ""}},
                                    {{"id", "r5"}, {"name", "Ed"}, {"date", "someday"}},
                                }));
    pass();
    // The dash belongs to the note: Di's text ends after the name.
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Collect from Ali — call him"), QStringLiteral("Collect from Di")}));
    EXPECT_EQ(stored()[0].title, QStringLiteral("Collection reminder"));
    // Marked by the reminder's id, so two reminders for the same person do not hold each other
    // back.
    EXPECT_TRUE(marked(QStringLiteral("book_reminder_r1")));
    EXPECT_TRUE(marked(QStringLiteral("book_reminder_r4")));
}

// The time left is cut to whole days toward zero. 7 days and 23 hours become 7 and alert, while 8
// days do not. A contract that ended 12 hours ago becomes 0 days and is still announced; one that
// ended two days ago is not.
TEST_F(NotificationServiceTest, ContractsEndingWithinSevenDays) {
    put(inst(), "contracts", Json::array({
                                 {{"title", "Lease"}, {"endDate", at(7 * kDay + 23 * kHour)}},
                                 {{"title", "Cleaning"}, {"endDate", at(8 * kDay)}},
                                 {{"title", ""}, {"client", "Acme"}, {"endDate", at(-12 * kHour)}},
                                 {{"title", "Old"}, {"endDate", at(-2 * kDay)}},
                                 {{"title", "Open"}, {"endDate", ""}},
                             }));
    pass();
    // The third contract is named by its client, since its title gives no name to show.
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Contract Lease expires in 7 days"),
                                              QStringLiteral("Contract Acme expires in 0 days")}));
    EXPECT_EQ(stored()[0].category, QStringLiteral("institution"));
    // The key includes the end date as stored, so a contract given a new end date can alert again
    // without waiting for the old mark.
    EXPECT_TRUE(marked(QStringLiteral("contract_expiring_Lease_") + QString::fromStdString(at(7 * kDay + 23 * kHour))));
}

// The balance is the opening amount with the transactions applied: 100 - 150 + 20 = -30. The fee
// of 1000 is of a type the sum does not know and leaves it unchanged. The second account comes to
// 10 - 10 = 0, which is not negative.
TEST_F(NotificationServiceTest, NegativeBankBalances) {
    put(inst(), "banks", Json::array({
                             {{"name", "Cash"},
                              {"opening", 100},
                              {"transactions", {{{"type", "withdraw"}, {"amount", 150}},
                                                {{"type", "transfer_in"}, {"amount", 20}},
                                                {{"type", "fee"}, {"amount", 1000}}}}},
                             {{"name", "Bank"}, {"opening", 10}, {"transactions", {{{"type", "transfer_out"}, {"amount", 10}}}}},
                         }));
    pass();
    const std::vector<StoredRow> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Negative balance"));
    EXPECT_EQ(rows[0].body, QStringLiteral("Account Cash balance is -30"));
    EXPECT_TRUE(marked(QStringLiteral("neg_balance_Cash")));
}

TEST_F(NotificationServiceTest, AnAlertRepeatsOnlyAfter24Hours) {
    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}}}));
    pass();
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(context.notifications->unreadCount().value(), 1);

    // One hour short of the limit: the product is still low, but neither a row nor the unread
    // count is added.
    clock.advanceMs(23LL * 3600 * 1000);
    pass();
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(context.notifications->unreadCount().value(), 1);

    // Now exactly 24 hours have passed since the mark, and that is enough. The alert is stored
    // again and its mark moves to the present time, which starts the next 24 hours.
    clock.advanceMs(3600LL * 1000);
    pass();
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(context.notifications->unreadCount().value(), 2);
    EXPECT_EQ(markOf(QStringLiteral("low_stock_Tea")), timetext::localIso(clock.now()));
}

// Marks an earlier version kept one preference per alert key are moved into the one preference and
// still hold back their alerts; marks past 24 hours are not kept.
TEST_F(NotificationServiceTest, EarlierPerKeyMarksMoveIntoTheOnePreference) {
    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}}, {{"name", "Rice"}, {"quantity", 2}}}));
    const QString recent = QString::fromStdString(at(-2 * kHour));
    // The old form is one preference per alert, named notif_last_ followed by the alert key. One
    // mark here is two hours old and still counts; the other is three days old and has run out.
    preferences().setString(QStringLiteral("notif_last_low_stock_Tea"), recent);
    preferences().setString(QStringLiteral("notif_last_low_stock_Gone"), QString::fromStdString(at(-3 * kDay)));
    pass();
    // Tea was stored two hours ago: not again. Rice is new.
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_TRUE(stored()[0].body.contains(QStringLiteral("Rice")));
    // The old preferences must all be gone after one pass, the expired one included, or they would
    // be moved again by later passes.
    for (const QString& key : preferences().keys()) EXPECT_FALSE(key.startsWith(QStringLiteral("notif_last_"))) << key.toStdString();
    // The mark keeps its original time. Stamping it with the time of the move would hold Tea back
    // for two hours longer than its 24.
    EXPECT_EQ(markOf(QStringLiteral("low_stock_Tea")), recent);
    EXPECT_EQ(markOf(QStringLiteral("low_stock_Rice")), timetext::localIso(clock.now()));
    EXPECT_FALSE(marked(QStringLiteral("low_stock_Gone")));
    pass();
    EXPECT_EQ(stored().size(), 1u);
}

// Passes asked for at once (a timer's tick during a long first pass) run one after the other: an
// alert new to both is stored once.
TEST_F(NotificationServiceTest, PassesAskedForAtOnceStoreAnAlertOnce) {
    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}}}));
    // Both passes are asked for before either is awaited. If they ran interleaved, each could look
    // for Tea's mark before the other had written it, and two rows would be stored.
    QCoro::Task<> first = context.notifications->runChecks();
    QCoro::Task<> second = context.notifications->runChecks();
    ASSERT_TRUE(awaitDone(std::move(first)));
    ASSERT_TRUE(awaitDone(std::move(second)));
    EXPECT_EQ(bodies(), std::vector<QString>{QStringLiteral("Tea - only 3 left")});
    EXPECT_EQ(context.notifications->unreadCount().value(), 1);
}

// The mark does not depend on the row being stored. The unread count does: it stays at 0, and the
// alert is held back for 24 hours although no row exists.
TEST_F(NotificationServiceTest, AFailedStoreKeepsTheCountButWritesTheMark) {
    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}}}));
    // Without its table the insert fails, while the lists the checks read stay in place.
    db().open().exec("DROP TABLE notifications");
    pass();
    EXPECT_EQ(context.notifications->unreadCount().value(), 0);
    EXPECT_TRUE(marked(QStringLiteral("low_stock_Tea")));
}

// A first pass over a busy shop: more alerts than the table keeps. What the table would have
// dropped is not written; the count and the marks cover every alert.
TEST_F(NotificationServiceTest, APassWithMoreAlertsThanTheTableKeepsStoresTheNewestOnly) {
    // The limit is taken from LocalDb, so the test follows a change of it. The 50 products over
    // the limit are P0 to P49, the oldest alerts of the pass, which makes P50 the first row kept.
    const int count = LocalDb::kNotificationLimit + 50;
    Json products = Json::array();
    for (int i = 0; i < count; ++i) products.push_back({{"name", "P" + std::to_string(i)}, {"quantity", 3}});
    put("kavlo_inventory", products);
    pass();
    const std::vector<QString> kept = bodies();
    // Has to be an ASSERT: front() and back() below may not be called on an empty vector.
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(LocalDb::kNotificationLimit));
    EXPECT_TRUE(kept.front().contains(QStringLiteral("P50"))) << kept.front().toStdString();
    EXPECT_TRUE(kept.back().contains(QStringLiteral("P%1").arg(count - 1))) << kept.back().toStdString();
    // The count covers the 50 alerts that got no row, so it is higher than the number of rows.
    // Their marks are written as well; without them P0 would alert again in the pass below.
    EXPECT_EQ(context.notifications->unreadCount().value(), count);
    EXPECT_TRUE(marked(QStringLiteral("low_stock_P0")));
    EXPECT_TRUE(marked(QStringLiteral("low_stock_P%1").arg(count - 1)));
    pass();  // held back by their marks
    EXPECT_EQ(bodies().size(), static_cast<std::size_t>(LocalDb::kNotificationLimit));
    EXPECT_EQ(context.notifications->unreadCount().value(), count);
}

// ---- Server poll ----------------------------------------------------------------------------------

class NotificationPollTest : public NotificationServiceTest {
protected:
    NotificationPollTest() {
        context.notifications->setUp({&preferences(), &clock, standin.baseUrl() + QStringLiteral("/api")});
        preferences().setString(QStringLiteral("deviceId"), QStringLiteral("dev-1"));
        awaitDone(context.notifications->init());
    }
    // Routes are added here and not in the constructor, so that a derived fixture can install
    // others: a virtual call from the constructor would not reach its override.
    void SetUp() override { route(); }

    // The stand-in answers /api/notifications with `reply` (set by `answer`) and remembers what was asked.
    void route() {
        // The handler reads the reply members when a request arrives, so a test can call answer()
        // between two polls without adding the route again. It also records the request, which
        // lets tests check what was sent and that nothing was sent.
        standin->route(standin::Method::Get, QStringLiteral("/api/notifications"), [this](const QHttpServerRequest& r) {
            ++requests;
            lastQuery = r.query();
            lastAuthorization = r.value("Authorization");
            return standin::Reply::json(replyBody, replyStatus);
        });
    }
    void answer(int status, QByteArray reply) {
        replyStatus = status;
        replyBody = std::move(reply);
    }
    // Wraps the items in the envelope of a good answer. The success member matters: the same items
    // with success set to false are refused.
    static QByteArray items(const Json& list) {
        return QByteArray::fromStdString(json::dump(Json{{"success", true}, {"notifications", list}}));
    }
    void poll() { ASSERT_TRUE(awaitDone(context.notifications->pollServerNow())); }
    // The highest server id stored so far. The next poll sends it as since; nullopt means that no
    // item has been stored yet.
    std::optional<qint64> mark() { return preferences().getInt(QStringLiteral("last_server_notif_id")); }

    InProcessStandin standin;
    int replyStatus = 200;
    QByteArray replyBody = "{}";
    int requests = 0;
    QUrlQuery lastQuery;
    QByteArray lastAuthorization;
};

// Ids 4 and 7 are stored, with the spaces around their texts removed. Id 0 is not a usable id, and
// id 9 has a message of spaces only.
TEST_F(NotificationPollTest, StoresItemsInOrderAndKeepsTheHighestId) {
    preferences().setInt(QStringLiteral("last_server_notif_id"), 2);
    ASSERT_TRUE(awaitDone(context.syncAuth.loadGrant(secureStorage(), preferences())));
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("grant-123"))));
    answer(200, items(Json::array({{{"id", 4}, {"title", " Hello "}, {"message", "First"}},
                                   {{"id", 0}, {"message", "zero"}},
                                   {{"id", 7}, {"message", " Second "}},
                                   {{"id", 9}, {"message", "   "}}})));
    poll();
    EXPECT_EQ(lastQuery.queryItemValue(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    EXPECT_EQ(lastQuery.queryItemValue(QStringLiteral("since")), QStringLiteral("2"));
    EXPECT_EQ(lastQuery.queryItemValue(QStringLiteral("lang")), QStringLiteral("en"));
    EXPECT_EQ(lastAuthorization, QByteArray("Bearer grant-123"));
    const std::vector<StoredRow> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Hello"));
    EXPECT_EQ(rows[0].body, QStringLiteral("First"));
    // An item without a title gets the default one.
    EXPECT_EQ(rows[1].title, QStringLiteral("Kavlo notice"));
    EXPECT_EQ(rows[1].body, QStringLiteral("Second"));
    EXPECT_EQ(rows[1].category, QStringLiteral("general"));
    // The skipped item 9 does not move the mark, although its id is the highest in the answer.
    EXPECT_EQ(mark(), 7);
    EXPECT_EQ(context.notifications->unreadCount().value(), 2);
}

// Without a mark the request asks from 0. An empty list leaves the mark unset and does not write
// that 0 back.
TEST_F(NotificationPollTest, WithoutAGrantTheRequestCarriesNoAuthorization) {
    answer(200, items(Json::array()));
    poll();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(lastAuthorization.isEmpty());
    EXPECT_EQ(lastQuery.queryItemValue(QStringLiteral("since")), QStringLiteral("0"));
    EXPECT_FALSE(mark().has_value());
}

TEST_F(NotificationPollTest, FailuresStoreNothingAndKeepTheMark) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    // A valid answer sent with status 500, so that only the status can be the reason for refusing
    // it. The bodies with status 200 carry a message as well where their form allows it.
    const QByteArray good = items(Json::array({{{"id", 5}, {"message", "m"}}}));
    const Case cases[] = {
        {"server error", 500, good},
        {"not a success", 200, R"({"success":false,"notifications":[{"id":5,"message":"m"}]})"},
        {"not json", 200, "<html>"},
        {"not an object", 200, R"([{"id":5,"message":"m"}])"},
    };
    // Lower than the id 5 in the answers, so accepting one of them would show both as a row and as
    // a moved mark.
    preferences().setInt(QStringLiteral("last_server_notif_id"), 3);
    for (const Case& c : cases) {
        answer(c.status, c.body);
        poll();
        EXPECT_TRUE(stored().empty()) << c.name;
        EXPECT_EQ(mark(), 3) << c.name;
    }
}

TEST_F(NotificationPollTest, NoDeviceIdMeansNoRequest) {
    // Removed after init has already run: the id is read again for each poll and not remembered
    // from init.
    preferences().remove(QStringLiteral("deviceId"));
    answer(200, items(Json::array({{{"id", 5}, {"message", "m"}}})));
    poll();
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(stored().empty());
}

TEST_F(NotificationPollTest, NothingBeforeInit) {
    // The fixture has called init already; setting up again takes the service back to the state
    // before it. The poll still completes, but no request is made.
    context.notifications->setUp({&preferences(), &clock, standin.baseUrl() + QStringLiteral("/api")});
    answer(200, items(Json::array({{{"id", 5}, {"message", "m"}}})));
    poll();
    EXPECT_EQ(requests, 0);
}

TEST_F(NotificationPollTest, OverlappingPollsMakeOneRequestAndNoMessageIsStoredTwice) {
    // A server that ignores "since" and repeats an id within one answer.
    answer(200, items(Json::array({{{"id", 4}, {"message", "a"}}, {{"id", 7}, {"message", "b"}}, {{"id", 4}, {"message", "a"}}})));
    standin->scriptFault({QStringLiteral("/api/notifications"), 1, 0, {}, 300});
    // Both polls start before either is awaited. The second joins or gives way to the one under
    // way, and both tasks still finish.
    auto first = context.notifications->pollServerNow();
    auto second = context.notifications->pollServerNow();
    ASSERT_TRUE(awaitDone(std::move(first)));
    ASSERT_TRUE(awaitDone(std::move(second)));
    EXPECT_EQ(requests, 1);
    // The repeated 4 comes after the 7 and is dropped within the same answer. Taking the id of the
    // last item as the mark would leave 4 instead of 7.
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(mark(), 7);

    poll();  // the same items again: already stored
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(mark(), 7);
}

// The stand-in's own account service instead of a scripted answer.
class NotificationAccountServiceTest : public NotificationPollTest {
protected:
    // Replaces the scripted route, so answer() has no effect in these tests and requests and
    // lastQuery are not filled in.
    void SetUp() override { standin::registerAccountRoutes(*standin); }
};

TEST_F(NotificationAccountServiceTest, PollsTheStandinAccountService) {
    const qint64 first = standin::account::addNotification(*standin, QStringLiteral("Update"), QStringLiteral("New build"));
    const qint64 second = standin::account::addNotification(*standin, QString(), QStringLiteral("Maintenance tonight"));
    // Addressed to another device, so it must not be handed to this one. It is added last, and the
    // mark below stays at the ids that were delivered.
    standin::account::addNotification(*standin, QStringLiteral("Other"), QStringLiteral("Not for us"), {},
                                      QStringLiteral("dev-2"));
    poll();
    const std::vector<StoredRow> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Update"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Kavlo notice"));
    EXPECT_EQ(rows[1].body, QStringLiteral("Maintenance tonight"));
    EXPECT_EQ(mark(), std::max(first, second));
    poll();
    EXPECT_EQ(stored().size(), 2u);
}

// The order of a pass can be read from this test: low stock, customers, reminders, suppliers,
// banks and the server poll last. An error in the customer check skips everything after it, but
// what was stored before it stays.
TEST_F(NotificationPollTest, AnErrorInTheCustomerCheckEndsThePass) {
    answer(200, items(Json::array({{{"id", 5}, {"message", "server"}}})));
    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}}}));
    // The transactions are text instead of a list, which the check cannot walk. pass() still
    // succeeds, so the error ends the pass without leaving the task.
    put("kavlo_customers", Json::array({{{"name", "X"}, {"balance", 10}, {"transactions", "not a list"}}}));
    put("kavlo_book_reminders", Json::array({{{"id", "r1"}, {"name", "Ali"}, {"date", at(-kHour)}}}));
    put("kavlo_suppliers", Json::array({{{"name", "S"}, {"debt", 5}, {"transactions", {{{"amount", 5}, {"date", at(-40 * kDay)}}}}}}));
    put(inst(), "banks", Json::array({{{"name", "Cash"}, {"opening", -5}}}));
    pass();
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Tea - only 3 left")}));
    EXPECT_EQ(requests, 0);

    // Mended, the next pass runs to its end.
    put("kavlo_customers", Json::array({{{"name", "X"}, {"balance", 10}}}));
    pass();
    // Tea is not stored again because its mark from the broken pass counts. The other four rows
    // are the work the first pass did not reach, in the order of the checks.
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Tea - only 3 left"), QStringLiteral("Collect from Ali"),
                                              QStringLiteral("S: payment 40 days late - 5"),
                                              QStringLiteral("Account Cash balance is -5"), QStringLiteral("server")}));
    EXPECT_EQ(requests, 1);
}

// The checks read only the members they need of the big lists: an entry that is not a record still
// ends the pass, and the other members change nothing.
TEST_F(NotificationPollTest, TheChecksReadTheMembersTheyNeedAndTellOfWhatTheyDidBefore) {
    answer(200, items(Json::array({{{"id", 5}, {"message", "server"}}})));
    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}, {"note", "back shelf"}}}));
    // The list is a real one this time, but its entry is a number and not a record. Reading only
    // some members must not turn this into an empty record that is quietly passed over.
    put("kavlo_customers", Json::array({{{"name", "X"}, {"balance", 10}, {"transactions", {7}}}}));
    pass();
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Tea - only 3 left")}));
    EXPECT_EQ(requests, 0);

    // The same customer with a proper entry and with members the check has no use for: phone, note
    // and id. The alert comes from balance, amount and date alone.
    put("kavlo_customers", Json::array({
                                        {{"name", "X"},
                                         {"balance", 10},
                                         {"phone", "0550"},
                                         {"transactions",
                                          {{{"amount", 10}, {"date", at(-40 * kDay)}, {"note", "sale 4"}, {"id", "t1"}}}}}}));
    pass();
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Tea - only 3 left"), QStringLiteral("X: 40 days late - 10"),
                                              QStringLiteral("server")}));
    EXPECT_EQ(requests, 1);
}

// ---- Monitoring ---------------------------------------------------------------------------------

TEST_F(NotificationPollTest, MonitoringPassesAtOnceThenOnTheTimer) {
    answer(200, items(Json::array()));
    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}}}));
    // The task ends only after the first pass and its poll, so rows and request can be checked
    // without waiting for the timer.
    ASSERT_TRUE(awaitDone(context.notifications->startMonitoring()));
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Tea - only 3 left")}));
    EXPECT_EQ(requests, 1);  // the poll follows the pass
    ASSERT_TRUE(context.notifications->monitoring());
    QTimer* timer = context.notifications->monitoringTimer();
    ASSERT_NE(timer, nullptr);
    // 900 seconds, which is a pass every 15 minutes.
    EXPECT_EQ(timer->interval(), 900 * 1000);
    EXPECT_TRUE(timer->isActive());

    put("kavlo_inventory", Json::array({{{"name", "Tea"}, {"quantity", 3}}, {{"name", "Oil"}, {"quantity", 2}}}));
    // Changing the interval of a running QTimer takes effect at once, so the next pass comes after
    // a millisecond.
    timer->setInterval(1);
    // The poll is the last step of a pass, so the second request shows that the checks before it
    // have stored their rows. Should the timer fire again before stop(), the marks keep Tea and
    // Oil from being stored twice.
    kavlo_test::waitUntil([&] { return requests >= 2; });
    context.notifications->stop();
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("Tea - only 3 left"), QStringLiteral("Oil - only 2 left")}));
    EXPECT_FALSE(context.notifications->monitoring());
}

// startMonitoring arms the timer after its first pass. A stop() that comes in between has to be
// remembered until then, or monitoring would begin after it was told to stop.
TEST_F(NotificationPollTest, StopDuringTheFirstPassArmsNoTimer) {
    answer(200, items(Json::array()));
    standin->scriptFault({QStringLiteral("/api/notifications"), 1, 0, {}, 300});
    auto start = context.notifications->startMonitoring();
    // Lets the first pass get under way before stop() is called; the start task is deliberately
    // not awaited yet.
    processEventsFor(std::chrono::milliseconds(50));
    context.notifications->stop();
    ASSERT_TRUE(awaitDone(std::move(start)));
    // The pass that was running is not cut off: its one request is made and the task finishes.
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(context.notifications->monitoring());
}

// A quantity of 1 would alert in a pass, but this call stores no row and asks the server nothing.
// Low stock is announced by the passes alone.
TEST_F(NotificationPollTest, LowStockOnSaveDoesNothing) {
    ASSERT_TRUE(awaitDone(context.notifications->checkItemLowStock(Json{{"name", "Tea"}, {"quantity", 1}})));
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(requests, 0);
}

}  // namespace
