// The institution's bank and cash accounts: the form's save (an edit keeps the id, the number and
// the movements), deposits, withdrawals and transfers with the balance guard, bad amounts refused
// before anything changes, and a movement made again on what another device stored meanwhile.

#include "institution/core/inst_accounts.h"
#include "institution/core/inst_format.h"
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

// Runs the account form's save, the delete and the movements against a seeded store and judges
// them by the JSON left there. A test first writes the account list with putBanks, then calls
// loaded to build an InstitutionState over it, and only then acts through lists, which needs that
// state. Results are read back with banks, straight from the store and not from the state, so an
// assertion sees what was really written. Calling putBanks again without reloading plays a second
// device writing behind the state's back.
class InstAccountsTest : public kavlo_test::StoreTest {
protected:
    void putBanks(const std::string& text) { context.store.of(keys::banks).setString(keys::banks.name(), text); }
    // Null when nothing is stored under the key. Stored text must parse, as the result is
    // dereferenced unchecked.
    Json banks() {
        const std::optional<std::string> text = context.store.of(keys::banks).getString(keys::banks.name());
        return text ? *json::parse(kavlo_test::readersText(*text)) : Json();
    }
    // Replaces any earlier state, so each table case starts from the list just seeded. The return
    // type has to stay void because ASSERT_TRUE leaves the function with a bare return.
    void loaded() {
        state = std::make_unique<InstitutionState>(*context.books, InstitutionState::Options{});
        state->start();
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !state->loading(); }));
    }
    InstLists lists() { return InstLists{*state, clock}; }
    static double balanceOf(const Json& list, const char* id) {
        for (const Json& a : list)
            if (a["id"] == id) return bankBalance(a);
        // A balance no case expects, so an account missing from the list fails the comparison
        // instead of passing as 0.
        return -99999;
    }

    std::unique_ptr<InstitutionState> state;
};

// With no transactions each balance equals its opening: 300 in cash, and a bank already 50 below
// zero for the overdrawn cases.
const char* const kTwoAccounts =
    R"([{"id":"100","name":"Cash box","type":"cash","opening":300.0,"transactions":[],"docNo":"BA-000001"},)"
    R"({"id":"200","name":"Bank","type":"bank","opening":-50.0,"transactions":[],"docNo":"BA-000002"}])";

TEST_F(InstAccountsTest, MovementsAreCheckedInOrderAndATransferWritesBothLegs) {
    struct Case {
        const char* name;
        Movement movement;
        std::optional<InstListError> error;
        // Balances expected in the store afterwards; a refused case repeats the openings, 300 and
        // -50.
        double cashAfter;
        double bankAfter;
    };
    const QString cash = QStringLiteral("100");
    const QString bank = QStringLiteral("200");
    // The target is empty unless given, which is how the "transfer to none" case is made.
    const auto move = [](QString account, const char* kind, const char* amount, QString target = {}) {
        return Movement{std::move(account), QString::fromLatin1(kind), QString::fromLatin1(amount), QStringLiteral("n"), std::move(target)};
    };
    // The guard's edge is the exact balance: taking 300 from 300 leaves 0 and passes, 300.01 is
    // refused. "the amount first" breaks several rules at once, with unreadable text, the same
    // account on both sides and an overdrawn source, and expects badAmount, which pins the order
    // of the checks. 1e999 is too large for a double.
    const Case cases[] = {
        {"deposit, no upper limit", move(cash, "deposit", "1e6"), std::nullopt, 1000300, -50},
        {"withdraw all", move(cash, "withdraw", "300"), std::nullopt, 0, -50},
        {"withdraw above", move(cash, "withdraw", "300.01"), InstListError::exceedsBalance, 300, -50},
        {"transfer", move(cash, "transfer", "100", bank), std::nullopt, 200, 50},
        {"transfer above", move(cash, "transfer", "301", bank), InstListError::exceedsBalance, 300, -50},
        {"transfer to itself", move(cash, "transfer", "10", cash), InstListError::sameAccount, 300, -50},
        {"transfer to none", move(cash, "transfer", "10"), InstListError::sameAccount, 300, -50},
        {"transfer to a gone account", move(cash, "transfer", "10", QStringLiteral("300")), InstListError::changed, 300, -50},
        {"below 0 takes deposits", move(bank, "deposit", "5"), std::nullopt, 300, -45},
        {"below 0 refuses withdrawals", move(bank, "withdraw", "1"), InstListError::exceedsBalance, 300, -50},
        {"below 0 refuses transfers", move(bank, "transfer", "1", cash), InstListError::exceedsBalance, 300, -50},
        {"the amount first", move(bank, "transfer", "abc", bank), InstListError::badAmount, 300, -50},
        {"empty", move(cash, "deposit", ""), InstListError::badAmount, 300, -50},
        {"0", move(cash, "deposit", "0"), InstListError::badAmount, 300, -50},
        {"negative", move(cash, "deposit", "-5"), InstListError::badAmount, 300, -50},
        {"infinite", move(cash, "deposit", "1e999"), InstListError::badAmount, 300, -50},
        {"a gone account", move(QStringLiteral("999"), "deposit", "5"), InstListError::changed, 300, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putBanks(kTwoAccounts);
        loaded();
        const auto done = awaited(recordMovement(lists(), c.movement));
        EXPECT_EQ(done.errorIfAny(), c.error);
        const Json written = banks();
        EXPECT_DOUBLE_EQ(balanceOf(written, "100"), c.cashAfter);
        EXPECT_DOUBLE_EQ(balanceOf(written, "200"), c.bankAfter);
        // Equal balances alone would miss a stray row or a changed field, so a refusal compares
        // the whole list. The seed is parsed and dumped too, so that both sides share one layout.
        if (c.error) EXPECT_EQ(json::dump(written), json::dump(*json::parse(std::string(kTwoAccounts))));
    }
    // The two legs of a transfer, each first in its account's list.
    putBanks(kTwoAccounts);
    loaded();
    // Gives the cash box an older row, so the transfer's leg has something to be placed in front
    // of.
    ASSERT_TRUE(awaited(recordMovement(lists(), move(cash, "deposit", "1"))));
    ASSERT_TRUE(awaited(recordMovement(lists(), move(cash, "transfer", "100", bank))));
    const Json written = banks();
    // Each leg names the other account in linkedAccountId, and both carry the same amount and
    // date.
    EXPECT_EQ(json::dump(written[0]["transactions"][0]),
              R"({"type":"transfer_out","amount":100.0,"note":"n","date":"2024-03-05T14:07:09.120","linkedAccountId":"200"})");
    EXPECT_EQ(written[0]["transactions"][1]["type"], "deposit");
    EXPECT_EQ(json::dump(written[1]["transactions"][0]),
              R"({"type":"transfer_in","amount":100.0,"note":"n","date":"2024-03-05T14:07:09.120","linkedAccountId":"100"})");
}

TEST_F(InstAccountsTest, TheFormChecksTheOpeningBalanceAndAnEditKeepsIdNumberAndMovements) {
    struct Case {
        const char* opening;
        // Empty means the form must refuse the text.
        std::optional<double> stored;
    };
    // Unlike a movement's amount, an opening may be empty, zero or negative; empty text is stored
    // as 0.0 and surrounding spaces are ignored.
    const Case cases[] = {{"", 0.0}, {"0", 0.0}, {"-50", -50.0}, {" 250.5 ", 250.5}, {"abc", std::nullopt}, {"1e999", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opening);
        putBanks("[]");
        loaded();
        // No id means a new account; an id, as further down, means an edit.
        const auto saved = awaited(saveAccount(lists(), std::nullopt, AccountForm{QStringLiteral("Till"), QStringLiteral("cash"), QString::fromLatin1(c.opening)}));
        if (!c.stored) {
            EXPECT_EQ(saved.error(), InstListError::badAmount);
            EXPECT_EQ(json::dump(banks()), "[]");
            continue;
        }
        ASSERT_TRUE(saved);
        // A new id is the clock's time in whole milliseconds.
        const QString id = QString::number(clock.now().microsSinceEpoch / 1000);
        EXPECT_EQ(*saved, id);
        Json written = banks()[0];
        EXPECT_TRUE(json::text(written, "docNo").startsWith(QStringLiteral("BA-")));
        // Only the number's prefix is checked. It is removed from this copy so that the remaining
        // keys can be compared exactly, order included.
        written.erase("docNo");
        EXPECT_EQ(json::dump(written), json::dump(Json{{"id", id.toStdString()}, {"name", "Till"}, {"type", "cash"},
                                                       {"opening", *c.stored}, {"transactions", Json::array()}}));
    }
    EXPECT_EQ(awaited(saveAccount(lists(), std::nullopt, AccountForm{QStringLiteral(" "), QStringLiteral("cash"), {}})).error(),
              InstListError::blankName);
    // A second account made in the same millisecond takes the next.
    const auto first = awaited(saveAccount(lists(), std::nullopt, AccountForm{QStringLiteral("Cash"), QStringLiteral("cash"), {}}));
    const auto second = awaited(saveAccount(lists(), std::nullopt, AccountForm{QStringLiteral("Bank"), QStringLiteral("bank"), {}}));
    ASSERT_TRUE(first && second);
    // The table's last case was refused and left the list empty, so no account holds this
    // millisecond yet.
    EXPECT_EQ(*first, QString::number(clock.now().microsSinceEpoch / 1000));
    EXPECT_EQ(*second, QString::number(clock.now().microsSinceEpoch / 1000 + 1));

    // importBatch is a key the form doesn't have; the edit must carry it through.
    putBanks(R"([{"id":"100","name":"Cash","type":"cash","opening":10.0,"transactions":[{"type":"deposit","amount":5.0}],"importBatch":"b2","docNo":"BA-000004"}])");
    loaded();
    ASSERT_TRUE(awaited(saveAccount(lists(), QStringLiteral("100"), AccountForm{QStringLiteral("Till"), QStringLiteral("pocket"), QStringLiteral("20")})));
    EXPECT_EQ(json::dump(banks()[0]),
              R"({"id":"100","name":"Till","type":"pocket","opening":20.0,"transactions":[{"type":"deposit","amount":5.0}],"importBatch":"b2","docNo":"BA-000004"})");
    // The kept deposit counts on top of the new opening: 20 + 5, where it was 10 + 5 before.
    EXPECT_EQ(bankBalance(banks()[0]), 25.0);
    // Deleted elsewhere: the edit is refused.
    putBanks("[]");
    // Brings the emptied list into the state, so the edit and the delete below both look for an
    // account that is gone.
    ASSERT_TRUE(kavlo_test::await(state->loadAll()).value_or(false));
    EXPECT_EQ(awaited(saveAccount(lists(), QStringLiteral("100"), AccountForm{QStringLiteral("X"), QStringLiteral("cash"), {}})).error(),
              InstListError::changed);
    EXPECT_EQ(awaited(deleteAccount(lists(), QStringLiteral("100"))).error(), InstListError::changed);
}

TEST_F(InstAccountsTest, AMovementIsCheckedAndMadeAgainOnWhatAnotherDeviceStored) {
    putBanks(kTwoAccounts);
    // Not repeated after the second seed: the state has loaded a balance of 300 while the store
    // holds 300 - 250 = 50.
    loaded();
    // The other device withdrew 250 from the cash box; this device has not pulled yet.
    putBanks(R"([{"id":"100","name":"Cash box","type":"cash","opening":300.0,"transactions":[{"type":"withdraw","amount":250.0,"note":"","date":"2024-03-05T10:00:00.000"}],"docNo":"BA-000001"},)"
             R"({"id":"200","name":"Bank","type":"bank","opening":-50.0,"transactions":[],"docNo":"BA-000002"}])");
    // Enough on what this device saw, not on what is stored: refused, and the stored withdrawal stays.
    EXPECT_EQ(awaited(recordMovement(lists(), Movement{QStringLiteral("100"), QStringLiteral("withdraw"), QStringLiteral("100"), {}, {}})).error(),
              InstListError::exceedsBalance);
    EXPECT_DOUBLE_EQ(balanceOf(banks(), "100"), 50);
    // Exactly what the stored balance still allows, so it passes and leaves 0.
    ASSERT_TRUE(awaited(recordMovement(lists(), Movement{QStringLiteral("100"), QStringLiteral("withdraw"), QStringLiteral("50"), {}, {}})));
    EXPECT_DOUBLE_EQ(balanceOf(banks(), "100"), 0);
    // The other device's 250 and this 50; the refused 100 left no row.
    EXPECT_EQ(banks()[0]["transactions"].size(), 2u);
}

}  // namespace
