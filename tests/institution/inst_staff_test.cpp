// The institution's employees and their pay, its expenses and its fixed assets, as their use cases
// change the module's lists: the balance and the due salary, the pay's step of the next salary
// date, amounts refused before anything changes, an edit that keeps what the form does not show,
// rows found again after a pull (or refused when they changed or vanished), an employee paid on
// two devices, the month's expenses, and straight-line depreciation.

#include "institution/core/inst_staff.h"
#include "institution/core/inst_staff_assets.h"
#include "institution/core/inst_staff_expenses.h"
#include "institution/core/institution_state.h"
#include "storage/local_store.h"
#include "wait.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
namespace keys = kavlo::books::keys;

// The other fields keep their defaults, which is enough where the name alone decides: a blank name
// is refused, and an edit of a changed row is refused whatever the form holds.
EmployeeForm named(const QString& name) {
    EmployeeForm form;
    form.name = name;
    return form;
}

// Drives the use cases over a real store with a settable clock. A test seeds the store with put,
// calls loaded to read it into a fresh state, takes row references from that state, runs a use
// case and compares what stored returns. The clock stands at 2024-03-05T14:07:09.120 unless a test
// moves it, and the expected dates of new entries rest on that.
class InstStaffTest : public kavlo_test::StoreTest {
protected:
    // Writes straight to the store, past the state: lists already loaded do not see the new text
    // until loadAll or another loaded call. The tests use this gap to play the part of another
    // device.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // Reads the store and not the state's rows, so a check proves what was really saved. A key
    // never written gives a null Json; text that is there must be valid JSON.
    Json stored(kavlo::books::StorageKey key) {
        const std::optional<std::string> text = context.store.of(key).getString(key.name());
        return text ? *json::parse(kavlo_test::readersText(*text)) : Json();
    }
    // The module's lists over what is stored now.
    InstitutionState& loaded() {
        // Replaces the state of an earlier call, so a test with a table of cases starts each case
        // from what it has just put. Seed first, then call this.
        state = std::make_unique<InstitutionState>(*context.books, InstitutionState::Options{});
        state->start();
        // The lists arrive asynchronously, and a row reference taken before loading ends would
        // find no rows. EXPECT is used because ASSERT cannot return from a function that has a
        // result.
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return !state->loading(); }));
        return *state;
    }
    // Built anew for each use case, so it points at the current state even after loaded has
    // replaced it. It needs a loaded call first.
    InstLists lists() { return InstLists{*state, clock}; }
    // Captures row i as the state holds it at this moment. Tests take it before a simulated change
    // elsewhere, to act later on a row as it was once seen.
    RowRef employeeRef(std::size_t i) { return refAt(state->employees().rows, i); }
    // Moves the clock for the rest of the test. The text must be a readable ISO date, since the
    // parsed value is used directly.
    void at(const char* localIso) { clock.set(*timetext::parseIso(QString::fromLatin1(localIso))); }

    // Null until loaded is called.
    std::unique_ptr<InstitutionState> state;
};

// The next date is the same day number one month later, and days the month lacks run over into the
// following one: 31 January 2025 becomes "31 February", three days past the 28th, so 3 March. When
// there is no readable date to move, the paid flag is set instead.
TEST_F(InstStaffTest, APayMovesTheSalaryDateOneCalendarMonthOn) {
    struct Case {
        const char* salaryDate;
        const char* after;
        bool paid;
    };
    // A date written without a time, like 2025-06-15, comes back in the full form with midnight.
    // Rows that could be moved stay unpaid, because the moved date already says when the next
    // salary falls due.
    const Case cases[] = {
        {"2025-01-31T00:00:00.000", "2025-03-03T00:00:00.000", false},  // February lacks the 31st: it runs on
        {"2024-01-31T00:00:00.000", "2024-03-02T00:00:00.000", false},  // a leap year's February
        {"2024-02-29T00:00:00.000", "2024-03-29T00:00:00.000", false},
        {"2025-03-31T00:00:00.000", "2025-05-01T00:00:00.000", false},
        {"2025-12-10T00:00:00.000", "2026-01-10T00:00:00.000", false},
        {"2025-06-15", "2025-07-15T00:00:00.000", false},
        {"", "", true},                    // no date to move: paid
        {"31/01/2025", "31/01/2025", true}, // not a date: left as it is, paid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.salaryDate);
        Json employee{{"name", "Amina"}, {"salary", 1000.0}, {"salaryDate", c.salaryDate}, {"paid", false},
                      {"transactions", Json::array()}, {"docNo", "EMP-000001"}};
        put(keys::instEmployees, json::dump(Json::array({employee})));
        loaded();
        // The spaces around 1000 are deliberate: the amount is trimmed before it is read.
        const auto paid = awaited(recordEmployeeEntry(lists(), employeeRef(0), QStringLiteral("pay"), QStringLiteral(" 1000 "), {}));
        ASSERT_TRUE(paid);
        const Json written = stored(keys::instEmployees)[0];
        EXPECT_EQ(written["salaryDate"], c.after);
        EXPECT_EQ(written["paid"], c.paid);
        ASSERT_EQ(written["transactions"].size(), 1u);
        // Comparing the dumped text also pins the order of the keys and the amount's form as a
        // decimal, 1000.0. The date is the clock's time, not the salary date.
        EXPECT_EQ(json::dump(written["transactions"][0]),
                  R"({"type":"pay","amount":1000.0,"note":"","date":"2024-03-05T14:07:09.120"})");
        // Salary 1000 less the pay of 1000 leaves 0. The moved salary date does not add a second
        // salary to the balance.
        EXPECT_EQ(employeeOutstanding(written), 0.0);
        // The result carries the row as it now stands in the store, so a caller can go on to its
        // next change from that without taking a new reference.
        EXPECT_TRUE(sameRecord(written, paid->seen));
    }
}

// The balance is the salary plus bonuses, less advances, deductions and pays. It may fall below
// zero: two pays of 1000 against one salary of 1000 give -1000.
TEST_F(InstStaffTest, TheBalanceCountsTheSalaryOnceAndTheEntriesByKind) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries;  // kind, amount
        double balance;
    };
    const Case cases[] = {
        {"none", {}, 1000},
        {"bonus and advance", {{"bonus", "200"}, {"advance", "300"}}, 900},
        {"then paid the rest", {{"bonus", "200"}, {"advance", "300"}, {"pay", "900"}}, 0},
        {"two pays", {{"pay", "1000"}, {"pay", "1000"}}, -1000},
        {"bonus and deduction", {{"bonus", "200"}, {"deduction", "50"}}, 1150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seeded "gift" of 70 is of a kind the balance does not know. It must count for
        // nothing, so the case without entries still expects 1000.
        put(keys::instEmployees, R"([{"name":"Amina","salary":1000,"transactions":[{"type":"gift","amount":70.0}]}])");
        loaded();
        RowRef row = employeeRef(0);
        for (const auto& [kind, amount] : c.entries) {
            auto done = awaited(recordEmployeeEntry(lists(), row, QString::fromLatin1(kind), QString::fromLatin1(amount), {}));
            ASSERT_TRUE(done);
            // Every entry changes the row, so the next one starts from the reference just returned
            // and not from the row as first loaded.
            row = *done;
        }
        // For the third case: 1000 + 200 - 300 = 900, and the pay of 900 brings it to 0.
        EXPECT_DOUBLE_EQ(employeeOutstanding(stored(keys::instEmployees)[0]), c.balance);
        const EmployeeSheet sheet = employeeSheet(state->employees().rows);
        // An employee counts as owed only above zero. One paid exactly, or paid too much, is left
        // out and does not reduce the count.
        EXPECT_EQ(sheet.owing, c.balance > 0 ? 1 : 0);
        // The salaries figure sums the salaries themselves, so bonuses and pays leave it at 1000.
        EXPECT_EQ(sheet.salaries, 1000.0);
    }
}

// With the clock at 14:07 on 5 March 2024, a date of that same day at midnight is already due,
// while the 6th is not. The paid flag overrides the date, and a missing, empty or unreadable date
// is never due.
TEST_F(InstStaffTest, ASalaryIsDueFromTheStartOfItsDayUntilAPay) {
    struct Case {
        const char* employee;
        bool due;
    };
    const Case cases[] = {
        {R"({"salaryDate":"2024-03-05T00:00:00.000"})", true},
        {R"({"salaryDate":"2024-03-05T00:00:00.000","paid":true})", false},
        {R"({"salaryDate":"2024-03-06T00:00:00.000"})", false},
        {R"({"salaryDate":""})", false},
        {R"({"salaryDate":"05/03/2024"})", false},
        {R"({})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.employee);
        EXPECT_EQ(salaryDue(*json::parse(std::string(c.employee)), clock.nowLocal()), c.due);
    }
}

// Amounts are checked before the lists are touched, so a refusal must leave both the store and the
// rows in memory as they were.
TEST_F(InstStaffTest, BadAmountsAreRefusedBeforeAnythingChanges) {
    const std::string before =
        R"([{"name":"Amina","salary":1000.0,"salaryDate":"2025-01-31T00:00:00.000","paid":false,"transactions":[],"docNo":"EMP-000001"}])";
    put(keys::instEmployees, before);
    put(keys::instExpenses, "[]");
    loaded();
    // Beyond blank, zero and negative, these cover text a lenient number reader might let through:
    // 1e999 overflows a double, 12abc starts with a valid number, and nan and inf are not finite
    // amounts.
    const char* bad[] = {"", "  ", "0", "-5", "abc", "1e999", "12abc", "nan", "inf"};
    for (const char* amount : bad) {
        SCOPED_TRACE(amount);
        const QString typed = QString::fromLatin1(amount);
        for (const char* kind : {"pay", "advance", "bonus", "deduction"}) {
            const auto entry = awaited(recordEmployeeEntry(lists(), employeeRef(0), QString::fromLatin1(kind), typed, {}));
            // ASSERT stops the test here, since asking a successful result for its error would be
            // invalid.
            ASSERT_FALSE(entry);
            EXPECT_EQ(entry.error(), InstListError::badAmount);
        }
        const auto expense = awaited(addExpense(lists(), QStringLiteral("Rent"), typed, QStringLiteral("rent")));
        ASSERT_FALSE(expense);
        EXPECT_EQ(expense.error(), InstListError::badAmount);
    }
    // The seed is written exactly as a dump would write it, with 1000.0 and the same key order, so
    // the texts can be compared directly.
    EXPECT_EQ(json::dump(stored(keys::instEmployees)), before);
    EXPECT_EQ(json::dump(stored(keys::instExpenses)), "[]");
    // The rows in memory are checked as well, because an expense added there and then not saved
    // would leave the store looking right.
    EXPECT_TRUE(state->expenses().rows.empty());
    // A blank note is named first, even with a bad amount.
    EXPECT_EQ(awaited(addExpense(lists(), QStringLiteral("  "), QStringLiteral("0"), QStringLiteral("rent"))).error(),
              InstListError::blankName);
}

// Unlike a pay or an expense, a salary may be blank or zero, and both are stored as 0. Negative,
// unreadable and overflowing ones are refused. A salary date loses its time of day, so 10:15 on 31
// January is stored as midnight.
TEST_F(InstStaffTest, TheEmployeeFormsSalaryAndDatesAreCheckedAndNormalised) {
    struct Case {
        const char* salary;
        const char* salaryDate;
        std::optional<double> stored;  // nothing: refused
        // Most refusals in the table are about the amount, so only the bad date has to name its
        // error. Accepted cases write {} here just to reach the stored date, and that value is
        // never compared.
        InstListError error = InstListError::badAmount;
        const char* storedDate = "";
    };
    const Case cases[] = {
        {"", "", 0.0},
        {"0", "", 0.0},
        {" 1500 ", "2025-01-31T00:00:00.000", 1500.0, {}, "2025-01-31T00:00:00.000"},
        {"1500", "2025-01-31T10:15:00", 1500.0, {}, "2025-01-31T00:00:00.000"},
        {"-1", "", std::nullopt},
        {"abc", "", std::nullopt},
        {"1e999", "", std::nullopt},
        {"100", "31/01/2025", std::nullopt, InstListError::badDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.salary) + " / " + c.salaryDate);
        put(keys::instEmployees, "[]");
        loaded();
        EmployeeForm form{QStringLiteral(" Amina "), QStringLiteral("Nurse"), QStringLiteral("0555"),
                          QString::fromLatin1(c.salary), {}, QString::fromLatin1(c.salaryDate)};
        // No row reference means a new employee; passing one makes the same call an edit.
        const auto saved = awaited(saveEmployee(lists(), std::nullopt, form));
        if (!c.stored) {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), c.error);
            EXPECT_EQ(json::dump(stored(keys::instEmployees)), "[]");
            continue;
        }
        ASSERT_TRUE(saved);
        Json written = stored(keys::instEmployees)[0];
        // The number is checked by its prefix and then taken out, so the comparison below does not
        // depend on which number was given.
        EXPECT_TRUE(json::text(written, "docNo").startsWith(QStringLiteral("EMP-")));
        written.erase("docNo");
        // The name keeps its outer spaces: trimming serves to detect a blank name, not to change
        // what is stored. A new employee starts unpaid and with an empty list of entries.
        EXPECT_EQ(json::dump(written),
                  json::dump(Json{{"name", " Amina "}, {"position", "Nurse"}, {"phone", "0555"}, {"salary", *c.stored},
                                  {"hireDate", ""}, {"salaryDate", c.storedDate}, {"paid", false},
                                  {"transactions", Json::array()}}));
    }
    put(keys::instEmployees, "[]");
    loaded();
    EXPECT_EQ(awaited(saveEmployee(lists(), std::nullopt, named(QStringLiteral("   ")))).error(), InstListError::blankName);
}

// An edit writes the form's fields into the existing record. The paid flag, the entries and
// importBatch, which the form does not carry, must survive, and so must the order of the keys and
// the row's place in the list.
TEST_F(InstStaffTest, AnEditKeepsWhatTheFormDoesNotShowAndItsPlace) {
    put(keys::instEmployees,
        R"([{"name":"Omar","docNo":"EMP-000001"},)"
        R"({"name":"Amina","position":"Nurse","phone":"","salary":900.0,"hireDate":"2023-02-01T00:00:00.000",)"
        R"("salaryDate":"not a day","paid":true,"transactions":[{"type":"bonus","amount":5.0}],"importBatch":"b7","docNo":"EMP-000002"}])");
    loaded();
    const RowRef amina = employeeRef(1);
    // The unreadable salary date goes back exactly as stored, and that is accepted; otherwise an
    // old record with such a date could not be edited at all. A newly typed bad date is refused,
    // as the previous test shows.
    EmployeeForm form{QStringLiteral("Amina K."), QStringLiteral("Head nurse"), QStringLiteral("0555"), QStringLiteral("1200"),
                      QStringLiteral("2023-02-01T00:00:00.000"), QStringLiteral("not a day")};
    ASSERT_TRUE(awaited(saveEmployee(lists(), amina, form)));
    const Json written = stored(keys::instEmployees);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["name"], "Omar");
    EXPECT_EQ(json::dump(written[1]),
              R"({"name":"Amina K.","position":"Head nurse","phone":"0555","salary":1200.0,"hireDate":"2023-02-01T00:00:00.000",)"
              R"("salaryDate":"not a day","paid":true,"transactions":[{"type":"bonus","amount":5.0}],"importBatch":"b7","docNo":"EMP-000002"})");
}

// A row is found by what was seen of it, not by its position. A row that merely moved is still
// acted on, while one whose content differs is refused, even though its docNo is the same.
TEST_F(InstStaffTest, RowsAreFoundAgainAfterAPullAndAChangedOrVanishedRowIsRefused) {
    put(keys::instEmployees, R"([{"name":"A","docNo":"EMP-000001"},{"name":"B","docNo":"EMP-000002"},{"name":"C","docNo":"EMP-000003"}])");
    loaded();
    const RowRef b = employeeRef(1);
    const RowRef c = employeeRef(2);
    // Another device put an employee first and renamed C; the pull reloads the list.
    put(keys::instEmployees,
        R"([{"name":"New","docNo":"EMP-000004"},{"name":"A","docNo":"EMP-000001"},{"name":"B","docNo":"EMP-000002"},{"name":"C2","docNo":"EMP-000003"}])");
    // The put above changed the store alone; this brings it into the state, as a pull would.
    ASSERT_TRUE(kavlo_test::await(state->loadAll()).value_or(false));
    // B moved one place on: found where it is now.
    ASSERT_TRUE(awaited(deleteEmployee(lists(), b)));
    // B stood at index 1 when it was seen and at 2 after the pull. Deleting by the old index would
    // have removed A; instead New, A and C2 remain.
    Json written = stored(keys::instEmployees);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1]["name"], "A");
    EXPECT_EQ(written[2]["name"], "C2");
    // C changed: neither its edit nor its removal is guessed at.
    EXPECT_EQ(awaited(deleteEmployee(lists(), c)).error(), InstListError::changed);
    EXPECT_EQ(awaited(saveEmployee(lists(), c, named(QStringLiteral("C3")))).error(), InstListError::changed);
    // Both refusals must have written nothing, so the list is still the one read after B was
    // removed.
    EXPECT_EQ(json::dump(stored(keys::instEmployees)), json::dump(written));
    // A row seen before its first save is the same row once numbered.
    const auto added = awaited(saveEmployee(lists(), std::nullopt, named(QStringLiteral("D"))));
    ASSERT_TRUE(added);
    // The number is given when the row is stored, after the returned reference was made. The
    // delete must still match the two, or a row just added could not be removed.
    EXPECT_FALSE(json::hasText(added->seen, "docNo"));
    ASSERT_TRUE(awaited(deleteEmployee(lists(), *added)));
    EXPECT_EQ(stored(keys::instEmployees).size(), 3u);
}

// The entry is added to the row as the store holds it now, not to the older copy in memory.
// Writing that copy back would lose the other device's pay.
TEST_F(InstStaffTest, AnEmployeePaidOnTwoDevicesKeepsBothPaysAndOneDeletedElsewhereIsRefused) {
    put(keys::instEmployees,
        R"([{"name":"Amina","salary":1000.0,"salaryDate":"2025-01-31T00:00:00.000","paid":false,"transactions":[],"docNo":"EMP-000001"}])");
    loaded();
    const RowRef sheet = employeeRef(0);  // the pay sheet open on this device
    // The other device paid her first, and this device did not pull yet.
    put(keys::instEmployees,
        R"([{"name":"Amina","salary":1000.0,"salaryDate":"2025-03-03T00:00:00.000","paid":false,)"
        R"("transactions":[{"type":"pay","amount":1000.0,"note":"there","date":"2024-03-04T09:00:00.000"}],"docNo":"EMP-000001"}])");
    const auto paid = awaited(recordEmployeeEntry(lists(), sheet, QStringLiteral("pay"), QStringLiteral("1000"), QStringLiteral("here")));
    ASSERT_TRUE(paid);
    const Json written = stored(keys::instEmployees)[0];
    ASSERT_EQ(written["transactions"].size(), 2u);
    EXPECT_EQ(written["transactions"][0]["note"], "there");
    EXPECT_EQ(written["transactions"][1]["note"], "here");
    // The step starts from the other device's date: 31 January went to 3 March there, and this pay
    // takes it to 3 April.
    EXPECT_EQ(written["salaryDate"], "2025-04-03T00:00:00.000");  // two months on, one per pay
    // One salary of 1000 against two pays of 1000. The overpayment shows as a negative balance;
    // neither pay is dropped.
    EXPECT_EQ(employeeOutstanding(written), -1000.0);
    // Deleted on the other device while the sheet is open: refused, the other device's list stands.
    put(keys::instEmployees, "[]");
    ASSERT_TRUE(kavlo_test::await(state->loadAll()).value_or(false));
    EXPECT_EQ(awaited(recordEmployeeEntry(lists(), *paid, QStringLiteral("bonus"), QStringLiteral("5"), {})).error(),
              InstListError::changed);
    // The refused bonus must not bring the deleted employee back into the list.
    EXPECT_EQ(json::dump(stored(keys::instEmployees)), "[]");
}

// An expense belongs to the month of its date, and the search narrows that month further, so
// "water" finds nothing in February. The undated row appears in no month asked for here. A number
// is found without its zeros: "exp-3" matches EXP-000003.
TEST_F(InstStaffTest, TheMonthsExpensesAndTotalFollowTheMonthAndTheSearch) {
    put(keys::instExpenses,
        R"([{"title":"Water","amount":40,"category":"utilities","date":"2025-03-20T10:00:00.000","docNo":"EXP-000003"},)"
        R"({"title":"Rent March","amount":500.0,"category":"rent","date":"2025-03-01T09:00:00.000","docNo":"EXP-000002"},)"
        R"({"title":"Rent Feb","amount":500.0,"category":"rent","date":"2025-02-01T09:00:00.000","docNo":"EXP-000001"},)"
        R"({"title":"Undated","amount":9.0,"date":"soon"}])");
    loaded();
    struct Case {
        QDate month;
        const char* search;
        // Positions in the whole list, not in the filtered one, so they can be handed to refAt as
        // they are.
        std::vector<std::size_t> rows;
        // The sum of the rows shown: 40 + 500 = 540 for March, but 500 once the search leaves one
        // row.
        double total;
    };
    const Case cases[] = {
        {QDate(2025, 3, 1), "", {0, 1}, 540},
        {QDate(2025, 3, 1), "rent", {1}, 500},
        {QDate(2025, 3, 1), "exp-3", {0}, 40},
        {QDate(2025, 2, 1), "", {2}, 500},
        {QDate(2025, 2, 1), "water", {}, 0},
        {QDate(2024, 12, 1), "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        const ExpenseMonth shown = expensesOfMonth(state->expenses().rows, c.month, QString::fromLatin1(c.search));
        EXPECT_EQ(shown.rows, c.rows);
        EXPECT_DOUBLE_EQ(shown.total, c.total);
    }
    // A new expense goes first, dated now; the one removed is the one shown even after it moved.
    const RowRef feb = refAt(state->expenses().rows, 2);
    const auto added = awaited(addExpense(lists(), QStringLiteral(" Paint "), QStringLiteral("12.5"), QStringLiteral("maintenance")));
    ASSERT_TRUE(added);
    Json written = stored(keys::instExpenses);
    // The title keeps its spaces, the date is the clock's time, and the number comes after
    // EXP-000003, the highest in the list.
    EXPECT_EQ(json::dump(written[0]),
              R"({"title":" Paint ","amount":12.5,"category":"maintenance","date":"2024-03-05T14:07:09.120","docNo":"EXP-000004"})");
    ASSERT_TRUE(awaited(deleteExpense(lists(), feb)));
    written = stored(keys::instExpenses);
    // Four seeded, one added, one removed.
    ASSERT_EQ(written.size(), 4u);
    for (const Json& e : written) EXPECT_NE(e["title"], "Rent Feb");
    // Removing the same row twice is refused the second time and does not take a neighbour that
    // moved into its place.
    EXPECT_EQ(awaited(deleteExpense(lists(), feb)).error(), InstListError::changed);
}

// A year's share is the cost divided by the life in years, and the accumulated part is that share
// times days / 365, held between zero and the cost. What is left is the current value: 10000 over
// 5 years is 2000 a year, so 730 days make 4000 and leave 6000.
TEST_F(InstStaffTest, StraightLineDepreciationFromPurchaseToNowWithinTheCost) {
    at("2025-06-01T12:00:00.000");
    const QDateTime now = clock.nowLocal();
    // Purchase dates are counted back from the test's own now, so the number of elapsed days is
    // exact, leap years included.
    const auto daysAgo = [&](int days) { return timetext::localIso(now.addDays(-days)).toStdString(); };
    struct Case {
        const char* name;
        Json asset;
        AssetValues values;
    };
    // The values are listed as accumulated, annual, cost, current. A life of zero or less means no
    // depreciation, a missing life counts as 1 year, and a fractional one drops its fraction: 730
    // over 2.5 is taken as 730 / 2 = 365. A purchase ahead or without a date has accumulated
    // nothing yet.
    const Case cases[] = {
        {"bought now", Json{{"cost", 10000.0}, {"usefulLifeYears", 5}, {"purchaseDate", daysAgo(0)}}, {0, 2000, 10000, 10000}},
        {"730 days", Json{{"cost", 10000.0}, {"usefulLifeYears", 5}, {"purchaseDate", daysAgo(730)}}, {4000, 2000, 10000, 6000}},
        {"end of life", Json{{"cost", 10000.0}, {"usefulLifeYears", 5}, {"purchaseDate", daysAgo(1825)}}, {10000, 2000, 10000, 0}},
        {"past it", Json{{"cost", 10000.0}, {"usefulLifeYears", 5}, {"purchaseDate", daysAgo(2000)}}, {10000, 2000, 10000, 0}},
        {"life 0", Json{{"cost", 800.0}, {"usefulLifeYears", 0}, {"purchaseDate", daysAgo(400)}}, {0, 0, 800, 800}},
        {"negative life", Json{{"cost", 800.0}, {"usefulLifeYears", -3}, {"purchaseDate", daysAgo(400)}}, {0, 0, 800, 800}},
        {"life 2.5 counts 2", Json{{"cost", 730.0}, {"usefulLifeYears", 2.5}, {"purchaseDate", daysAgo(365)}}, {365, 365, 730, 365}},
        {"bought ahead", Json{{"cost", 500.0}, {"usefulLifeYears", 1}, {"purchaseDate", timetext::localIso(now.addDays(30)).toStdString()}}, {0, 500, 500, 500}},
        {"no date", Json{{"cost", 500.0}, {"usefulLifeYears", 1}}, {0, 500, 500, 500}},
        {"no life", Json{{"cost", 365.0}, {"purchaseDate", daysAgo(100)}}, {100, 365, 365, 265}},
        {"nothing", Json::object(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AssetValues v = assetValues(c.asset, now);
        // Shares such as cost / life * days / 365 are not always exact in floating point, hence
        // the small tolerance.
        EXPECT_NEAR(v.accumulated, c.values.accumulated, 1e-9);
        EXPECT_NEAR(v.annual, c.values.annual, 1e-9);
        EXPECT_NEAR(v.cost, c.values.cost, 1e-9);
        EXPECT_NEAR(v.current, c.values.current, 1e-9);
    }
}

// The cost follows the salary's rule: blank or zero is stored as 0, while negative, unreadable or
// overflowing text is refused. A bad life is not refused; it falls back to 1.
TEST_F(InstStaffTest, TheAssetFormRefusesBadCostsAndAnEditKeepsTheNumber) {
    struct Case {
        const char* cost;
        const char* life;
        std::optional<double> storedCost;
        qint64 storedLife = 1;
    };
    // The form reads the life as a whole number, so "2.5" is unreadable and becomes 1, whereas a
    // 2.5 already in a stored record counts as 2 when its value is worked out.
    const Case cases[] = {
        {"", "5", 0.0, 5}, {"0", "abc", 0.0, 1}, {" 1500 ", "2.5", 1500.0, 1}, {"-1", "5", std::nullopt},
        {"abc", "5", std::nullopt}, {"1e999", "5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost);
        put(keys::assets, "[]");
        loaded();
        const AssetForm form{QStringLiteral("Van"), QStringLiteral("vehicle"), QString::fromLatin1(c.cost),
                             QString::fromLatin1(c.life), QStringLiteral("2024-01-10T00:00:00.000")};
        const auto saved = awaited(saveAsset(lists(), std::nullopt, form));
        if (!c.storedCost) {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), InstListError::badAmount);
            EXPECT_EQ(json::dump(stored(keys::assets)), "[]");
            continue;
        }
        ASSERT_TRUE(saved);
        Json written = stored(keys::assets)[0];
        EXPECT_TRUE(json::text(written, "docNo").startsWith(QStringLiteral("AST-")));
        written.erase("docNo");
        EXPECT_EQ(json::dump(written),
                  json::dump(Json{{"name", "Van"}, {"category", "vehicle"}, {"cost", *c.storedCost}, {"usefulLifeYears", c.storedLife},
                                  {"purchaseDate", "2024-01-10T00:00:00.000"}}));
    }
    put(keys::assets, R"([{"name":"Desk","category":"furniture","cost":300.0,"usefulLifeYears":3,"purchaseDate":"someday","importBatch":"b1","docNo":"AST-000007"}])");
    loaded();
    const AssetForm edit{QStringLiteral("Desk L"), QStringLiteral("furniture"), QStringLiteral("350"), QStringLiteral("4"),
                         QStringLiteral("someday")};
    // The stored "someday" passes because the edit leaves it unchanged, as with an employee's
    // dates. The number and importBatch stay with the record.
    ASSERT_TRUE(awaited(saveAsset(lists(), refAt(state->assets().rows, 0), edit)));
    EXPECT_EQ(json::dump(stored(keys::assets)[0]),
              R"({"name":"Desk L","category":"furniture","cost":350.0,"usefulLifeYears":4,"purchaseDate":"someday","importBatch":"b1","docNo":"AST-000007"})");
    const AssetForm badDate{QStringLiteral("Desk"), QStringLiteral("furniture"), QStringLiteral("1"), QStringLiteral("1"),
                            QStringLiteral("10/01/2024")};
    // The cost and life are valid here, so the date alone causes the refusal: it differs from the
    // stored text and cannot be read. The reference is taken again because the edit above changed
    // the row.
    EXPECT_EQ(awaited(saveAsset(lists(), refAt(state->assets().rows, 0), badDate)).error(), InstListError::badDate);
}

}  // namespace
