// The institution module's lists while it is shown: one load of the five lists and the profile, the
// older version's lists moved in, every changed list saved in its own change with its numbers (and
// only those: a pay writes the employees, a transfer the accounts), a failed save kept for the next
// while the others are saved, the reload after a pull that waits until the module is on top, and
// who may open which of the module's screens.

#include "institution/core/inst_accounts.h"
#include "institution/core/inst_staff.h"
#include "institution/core/institution_modules.h"
#include "institution/core/institution_state.h"
#include "storage/local_store.h"
#include "await.h"
#include "refused_writes.h"
#include "wait.h"

#include "../services/store_fixture.h"

#include <gtest/gtest.h>

namespace {

using kavlo::institution::InstitutionState;
namespace keys = kavlo::books::keys;

class InstitutionStateTest : public kavlo_test::StoreTest {
protected:
    // A salary of 500 paid to the employee at `row`; true when stored.
    bool awaitedPay(const kavlo::institution::InstLists& in, std::size_t row) {
        const auto paid = kavlo_test::await(kavlo::institution::recordEmployeeEntry(
            in, kavlo::institution::refAt(in.state.employees().rows, row), QStringLiteral("pay"), QStringLiteral("500"), {}));
        return paid && *paid;
    }
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    std::string storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or("-"); }
    Json stored(kavlo::books::StorageKey key) { return *json::parse(storedText(key)); }
    void loaded(InstitutionState& state) {
        state.start();
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !state.loading(); }));
    }
    // The store's version of each of the five lists: a write of a list moves its own.
    std::map<QString, std::optional<std::int64_t>> versions() {
        std::map<QString, std::optional<std::int64_t>> out;
        for (const kavlo::books::StorageKey& key : InstitutionState::listKeys())
            out[key.name()] = context.store.of(key).lists().version(key.name());
        return out;
    }
    // The lists whose stored version moved since `before`, in their save order.
    QStringList writtenSince(const std::map<QString, std::optional<std::int64_t>>& before) {
        const auto now = versions();
        QStringList out;
        for (const kavlo::books::StorageKey& key : InstitutionState::listKeys())
            if (now.at(key.name()) != before.at(key.name())) out << key.name();
        return out;
    }
    // Every list holding two numbered rows, stored and loaded.
    void putFiveLists() {
        put(keys::instEmployees, R"([{"docNo":"EMP-000001","name":"Amina","salary":500,"paid":false,"salaryDate":"2024-03-01T00:00:00.000","transactions":[]},)"
                                 R"({"docNo":"EMP-000002","name":"Karim","salary":400,"paid":false,"salaryDate":"","transactions":[]}])");
        put(keys::instExpenses, R"([{"docNo":"EXP-000001","title":"Rent","amount":300},{"docNo":"EXP-000002","title":"Fuel","amount":40}])");
        put(keys::contracts, R"([{"docNo":"CTR-000001","id":"c1","title":"Cleaning"},{"docNo":"CTR-000002","id":"c2","title":"Guarding"}])");
        put(keys::banks, R"([{"docNo":"BA-000001","id":"b1","name":"Cash","opening":1000,"transactions":[]},)"
                         R"({"docNo":"BA-000002","id":"b2","name":"Bank","opening":0,"transactions":[]}])");
        put(keys::assets, R"([{"docNo":"AST-000001","name":"Van","value":9000},{"docNo":"AST-000002","name":"Desk","value":300}])");
    }
};

// A save writes the lists changed since they were read or last saved, and no other: one whose
// rows are all still the stored ones (a row handed out for changing but left as stored, a row
// changed back) is not written again.
TEST_F(InstitutionStateTest, ASaveWritesOnlyTheListsChangedSinceTheirLastSave) {
    struct Case {
        const char* what;
        std::function<void(InstitutionState&)> change;
        QStringList written;
    };
    const Case cases[] = {
        {"nothing changed", [](InstitutionState&) {}, {}},
        {"an employee's field", [](InstitutionState& s) { s.employees().rows[1]["salary"] = 450; }, {"employees"}},
        {"two accounts", [](InstitutionState& s) {
             s.banks().rows[0]["name"] = "Till";
             s.banks().rows[1]["opening"] = 20;
         }, {"banks"}},
        {"a contract removed", [](InstitutionState& s) { s.contracts().rows.erase(0); }, {"contracts"}},
        {"an asset added", [](InstitutionState& s) { s.assets().rows.push_back(Json{{"name", "Chair"}}); }, {"assets"}},
        {"an expense and an asset", [](InstitutionState& s) {
             s.expenses().rows[0]["amount"] = 310;
             s.assets().rows[1]["value"] = 250;
         }, {"expenses", "assets"}},
        {"a row handed out, left as stored", [](InstitutionState& s) { (void)s.expenses().rows[1]; }, {}},
        {"a row changed and changed back", [](InstitutionState& s) {
             s.contracts().rows[1]["title"] = "Night guarding";
             s.contracts().rows[1]["title"] = "Guarding";
         }, {}},
    };
    for (const Case& c : cases) {
        putFiveLists();
        InstitutionState state(*context.books, {});
        loaded(state);
        const auto before = versions();
        c.change(state);
        const std::optional<QStringList> failed = kavlo_test::await(state.saveAll());
        ASSERT_TRUE(failed) << c.what;
        EXPECT_TRUE(failed->isEmpty()) << c.what;
        EXPECT_EQ(writtenSince(before), c.written) << c.what;
        // Saved once, the same rows are not written again by the next save.
        const auto saved = versions();
        EXPECT_TRUE(kavlo_test::await(state.saveAll())->isEmpty()) << c.what;
        EXPECT_EQ(writtenSince(saved), QStringList()) << c.what;
    }
    // What the written lists hold is what the screens changed.
    EXPECT_EQ(stored(keys::contracts)[1]["title"], "Guarding");
}

// A pay changes one employee and a transfer two accounts: each writes its own list, and the next
// pay writes the employees again though its employee was written before.
TEST_F(InstitutionStateTest, APayWritesTheEmployeesAndATransferTheAccountsAlone) {
    putFiveLists();
    InstitutionState state(*context.books, {});
    loaded(state);
    const kavlo::institution::InstLists in{state, clock};
    auto before = versions();
    ASSERT_TRUE(awaitedPay(in, 0));
    EXPECT_EQ(writtenSince(before), QStringList{QStringLiteral("employees")});
    EXPECT_EQ(stored(keys::instEmployees)[0]["transactions"].size(), 1u);

    before = versions();
    kavlo::institution::Movement transfer{QStringLiteral("b1"), QStringLiteral("transfer"), QStringLiteral("300"), {}, QStringLiteral("b2")};
    const auto moved = kavlo_test::await(kavlo::institution::recordMovement(in, transfer));
    ASSERT_TRUE(moved && *moved);
    EXPECT_EQ(writtenSince(before), QStringList{QStringLiteral("banks")});
    EXPECT_EQ(stored(keys::banks)[0]["transactions"][0]["type"], "transfer_out");
    EXPECT_EQ(stored(keys::banks)[1]["transactions"][0]["type"], "transfer_in");

    before = versions();
    ASSERT_TRUE(awaitedPay(in, 0));
    EXPECT_EQ(writtenSince(before), QStringList{QStringLiteral("employees")});
    EXPECT_EQ(stored(keys::instEmployees)[0]["transactions"].size(), 2u);
}

// A list whose save failed is written by every later save, whichever list that save's change
// touched, until it is stored; the lists changed meanwhile are saved all the same.
TEST_F(InstitutionStateTest, AFailedListIsWrittenAgainByTheNextSavesUntilStored) {
    putFiveLists();
    InstitutionState state(*context.books, {});
    loaded(state);
    LocalDb& institution = context.store.of(keys::instEmployees);
    kavlo_test::refuseWritesOf(institution, "employees");
    const kavlo::institution::InstLists in{state, clock};
    const auto paid = kavlo_test::await(kavlo::institution::recordEmployeeEntry(
        in, kavlo::institution::refAt(state.employees().rows, 1), QStringLiteral("pay"), QStringLiteral("400"), {}));
    ASSERT_TRUE(paid);
    ASSERT_FALSE(*paid);
    EXPECT_EQ(paid->error(), kavlo::institution::InstListError::saveFailed);
    EXPECT_TRUE(state.unsaved().contains(QStringLiteral("employees")));

    // A transfer's save tries the employees again (still refused) and stores the accounts.
    auto before = versions();
    kavlo::institution::Movement transfer{QStringLiteral("b1"), QStringLiteral("transfer"), QStringLiteral("300"), {}, QStringLiteral("b2")};
    const auto moved = kavlo_test::await(kavlo::institution::recordMovement(in, transfer));
    ASSERT_TRUE(moved && *moved);
    EXPECT_EQ(writtenSince(before), QStringList{QStringLiteral("banks")});
    EXPECT_TRUE(state.unsaved().contains(QStringLiteral("employees")));

    // The disk takes writes again: the next save, with nothing else changed, stores the pay.
    kavlo_test::acceptWrites(institution);
    before = versions();
    EXPECT_TRUE(kavlo_test::await(state.saveAll())->isEmpty());
    EXPECT_EQ(writtenSince(before), QStringList{QStringLiteral("employees")});
    EXPECT_TRUE(state.unsaved().isEmpty());
    EXPECT_EQ(stored(keys::instEmployees)[1]["transactions"][0]["amount"], 400);
}


TEST_F(InstitutionStateTest, LoadsTheListsAndTheProfileAndMovesTheOlderListsIn) {
    put(keys::instExpenses, R"([{"id":"e1","title":"Rent","docNo":"EXP-000012"}])");
    put(keys::legacyInstExpenses, R"([{"id":"old-e","title":"Older"}])");
    put(keys::legacyInstEmployees, R"([{"id":"w1","name":"Amina","createdAt":"2024-01-01T00:00:00.000"}])");
    put(keys::orgInfo, R"({"name":"Clinic Atlas","nextSerial":"4"})");
    InstitutionState state(*context.books, {});
    EXPECT_TRUE(state.loading());
    loaded(state);
    EXPECT_EQ(state.profile().valueOr(QStringLiteral("name")), "Clinic Atlas");
    // The institution's own expenses are not empty: the older list stays where it is.
    ASSERT_EQ(state.expenses().rows.size(), 1u);
    EXPECT_EQ(state.expenses().rows[0]["id"], "e1");
    // The employees were empty: the older version's are moved in and stored, numbered.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return storedText(keys::instEmployees) != "-"; }));
    const Json employees = stored(keys::instEmployees);
    ASSERT_EQ(employees.size(), 1u);
    EXPECT_EQ(employees[0]["name"], "Amina");
    EXPECT_EQ(employees[0]["docNo"], "EMP-000001");
    EXPECT_EQ(stored(keys::instExpenses).size(), 1u);
}

// The module's frame closes (its state goes) while a save is on a worker: the save ends with what
// it was given, stored and numbered, and nothing reads the closed state's lists.
TEST_F(InstitutionStateTest, ASaveOnItsWayWhenTheModuleClosesEndsAndIsStored) {
    put(keys::instExpenses, R"([{"id":"e1","docNo":"EXP-000012"}])");
    auto state = std::make_unique<InstitutionState>(*context.books, InstitutionState::Options{});
    loaded(*state);
    state->expenses().rows.push_back(Json{{"id", "e2"}, {"date", "2024-03-05"}});
    state->refresh();  // the screens' save: started, not awaited
    state.reset();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::instExpenses).size() == 2u; }));
    EXPECT_EQ(stored(keys::instExpenses)[1]["docNo"], "EXP-000013");
}

TEST_F(InstitutionStateTest, EverySaveNumbersItsNewRowsAndAFailedListIsKeptWhileTheOthersAreSaved) {
    put(keys::instExpenses, R"([{"id":"e1","docNo":"EXP-000012"}])");
    InstitutionState state(*context.books, {});
    loaded(state);
    LocalDb& institution = context.store.of(keys::banks);
    kavlo_test::refuseWritesOf(institution, "banks");  // as a full disk would, for this list alone
    QStringList failedKeys;
    QObject::connect(&state, &InstitutionState::saveFailed, [&](const QStringList& k) { failedKeys = k; });
    state.expenses().rows.push_back(Json{{"id", "e2"}, {"date", "2024-03-05"}});
    state.contracts().rows.push_back(Json{{"id", "c1"}, {"startDate", "2024-03-01"}});
    state.banks().rows.push_back(Json{{"id", "b1"}, {"name", "Cash"}});
    state.assets().rows.push_back(Json{{"id", "a1"}});
    const std::optional<QStringList> failed = kavlo_test::await(state.saveAll());
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, QStringList{QStringLiteral("banks")});
    EXPECT_EQ(failedKeys, QStringList{QStringLiteral("banks")});
    EXPECT_TRUE(state.unsaved().contains(QStringLiteral("banks")));
    EXPECT_EQ(stored(keys::instExpenses)[1]["docNo"], "EXP-000013");
    EXPECT_EQ(stored(keys::contracts)[0]["docNo"], "CTR-000001");
    EXPECT_EQ(stored(keys::assets)[0]["docNo"], "AST-000001");
    EXPECT_EQ(storedText(keys::banks), "-");
    // The failed list keeps its row for the next save.
    ASSERT_EQ(state.banks().rows.size(), 1u);
    EXPECT_EQ(state.banks().rows[0]["name"], "Cash");
    kavlo_test::acceptWrites(institution);
    EXPECT_TRUE(kavlo_test::await(state.saveAll())->isEmpty());
    EXPECT_EQ(stored(keys::banks)[0]["docNo"], "BA-000001");
    EXPECT_TRUE(state.unsaved().isEmpty());
}

TEST_F(InstitutionStateTest, AListRefusedForARecordChangedOnAnotherDeviceIsReadAgain) {
    put(keys::contracts, R"([{"id":"c1","title":"Cleaning"}])");
    InstitutionState state(*context.books, {});
    loaded(state);
    put(keys::contracts, R"([{"id":"c1","title":"Cleaning 2025"}])");  // another device, meanwhile
    state.contracts().rows[0]["title"] = "Maintenance";
    const std::optional<QStringList> failed = kavlo_test::await(state.saveAll());
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, QStringList{QStringLiteral("contracts")});
    EXPECT_FALSE(state.unsaved().contains(QStringLiteral("contracts")));
    EXPECT_EQ(state.contracts().rows[0]["title"], "Cleaning 2025");
    EXPECT_EQ(stored(keys::contracts)[0]["title"], "Cleaning 2025");
}

TEST_F(InstitutionStateTest, APullOfOneOfTheListsReloadsThemOnceTheModuleIsOnTop) {
    InstitutionState state(*context.books, {});
    loaded(state);
    RecordList* banks = &state.banks();
    bool covered = true;
    const int check = state.addOnTopCheck([&] { return !covered; });
    context.store.of(keys::instDocuments)
        .setStringFromServer(keys::instDocuments.name(), R"([{"id":"d1"}])", QStringLiteral("2024-03-05T14:07:10.000"));
    kavlo_test::settle();
    EXPECT_FALSE(state.reloadWaiting());  // the documents are not the module root's lists
    context.store.of(keys::banks)
        .setStringFromServer(keys::banks.name(), R"([{"id":"b1","name":"Bank"}])", QStringLiteral("2024-03-05T14:07:10.000"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.reloadWaiting(); }));
    state.reloadTick();  // a dialog covers the module: the reload waits
    kavlo_test::settle();
    EXPECT_TRUE(state.reloadWaiting());
    EXPECT_TRUE(state.banks().rows.empty());
    covered = false;
    state.reloadTick();
    EXPECT_FALSE(state.reloadWaiting());
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.banks().rows.size() == 1; }));
    // The same list object, refilled: an open tab holding it sees the pull.
    EXPECT_EQ(&state.banks(), banks);
    EXPECT_EQ(state.banks().rows[0]["name"], "Bank");
    state.removeOnTopCheck(check);
}

// A reload whose reads began before a save and end after it does not put the older rows back: it
// reads again, and the saved change stays.
TEST_F(InstitutionStateTest, AReloadReadingAcrossASaveReadsAgain) {
    putFiveLists();
    InstitutionState state(*context.books, {});
    loaded(state);
    context.store.of(keys::banks)
        .setStringFromServer(keys::banks.name(), R"([{"docNo":"BA-000001","id":"b1","name":"Till","opening":5,"transactions":[]}])",
                             QStringLiteral("2024-03-05T14:07:10.000"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.reloadWaiting(); }));
    state.reloadTick();  // the reads go to workers
    state.contracts().rows.erase(0);
    EXPECT_TRUE(kavlo_test::await(state.saveAll())->isEmpty());
    ASSERT_EQ(stored(keys::contracts).size(), 1u);
    // The pulled accounts arrive with the reload, and the contracts stay as saved.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return state.banks().rows.size() == 1 && !state.reloadWaiting(); }));
    kavlo_test::settle();
    ASSERT_EQ(state.contracts().rows.size(), 1u);
    EXPECT_EQ(state.contracts().rows[0]["id"], "c2");
}

TEST(InstitutionRoleTableTest, WhoMayOpenWhichScreen) {
    kavlo::modules::ModuleRegistry registry;
    for (kavlo::modules::ModuleEntry entry : kavlo::institution::moduleEntries()) registry.add(std::move(entry));
    struct Case {
        const char* key;
        UserRole role;
        bool granted;
        bool inventory;
        bool projects;
        bool allowed;
    };
    const Case cases[] = {
        {"employees", UserRole::owner, false, false, false, true},
        {"employees", UserRole::supervisor, false, false, false, true},
        {"employees", UserRole::employee, true, true, true, false},
        {"banks", UserRole::owner, false, false, false, true},
        {"banks", UserRole::supervisor, false, false, false, false},
        {"banks", UserRole::supervisor, true, false, false, true},
        {"inst_inventory", UserRole::owner, false, false, true, false},
        {"inst_inventory", UserRole::supervisor, false, true, false, true},
        {"inst_quotes", UserRole::owner, false, true, false, false},
        {"inst_quotes", UserRole::owner, false, false, true, true},
        {"private_accounts", UserRole::supervisor, false, false, true, true},
        {"monthly_report", UserRole::supervisor, false, false, false, true},
        {"invoice_settings", UserRole::owner, false, false, false, true},
        {"no_such_key", UserRole::owner, true, true, true, false},
    };
    for (const Case& c : cases) {
        const kavlo::modules::ModuleViewer viewer{c.role, c.granted, c.inventory, c.projects};
        EXPECT_EQ(kavlo::institution::institutionScreenAllowed(registry, QString::fromLatin1(c.key), viewer), c.allowed)
            << c.key << " role " << int(c.role) << " granted " << c.granted;
    }
    // The sidebar lists exactly what may be opened (the entries listed there).
    const kavlo::modules::ModuleViewer supervisor{UserRole::supervisor, false, true, true};
    for (const auto& group : registry.navSections(QStringLiteral("institution"), supervisor))
        for (const auto& item : group)
            EXPECT_TRUE(kavlo::institution::institutionScreenAllowed(registry, item.id, supervisor)) << item.id.toStdString();
}

}  // namespace
