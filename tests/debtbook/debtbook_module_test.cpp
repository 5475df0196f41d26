// The debt book in the program: its registry entry builds the book's screen for the shop's
// "debt_book" tab, and the shop's tile counts the accounts that carry a balance.

#include "books/book_balances.h"
#include "modules/all/all_modules.h"
#include "debtbook/core/book_keeper.h"
#include "debtbook/ui/debt_book_screen.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/module_services_of.h"
#include "shop/core/merchant_tiles.h"
#include "../desktop/desktop_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::modules;

// Checks the debt book where the rest of the program meets it. One test finds the module's
// registry entry, builds its widget from the fixture's services and waits for the keeper inside to
// load. The other needs no store: it feeds hand-made accounts to the counting function, then to
// the tile builder through a lookup callback, and expects the same number from both.
class DebtBookModuleTest : public desktop_test::DesktopTest {};

}  // namespace

TEST_F(DebtBookModuleTest, TheShopsDebtBookTabOpensTheBook) {
    const ModuleEntry* entry = context.modules.find(QStringLiteral("merchant"), QStringLiteral("debt_book"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->tile, 4);
    EXPECT_EQ(entry->group, -1);
    ASSERT_TRUE(entry->build);
    ModuleServices services =
        DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock);
    services.program = programServicesOf(context);
    // Declared after the services it is built from, so the screen is destroyed before them.
    std::unique_ptr<QWidget> root(entry->build(ModuleRootContext{services, entry->section, ModuleRequest{entry->id}, nullptr, nullptr}));
    auto* book = qobject_cast<kavlo::debtbook::DebtBookScreen*>(root.get());
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return book->keeper().loaded(); }));
}

TEST(DebtBookTileTest, CountsTheActiveAccountsCarryingABalance) {
    const std::vector<Json> accounts{Json{{"balance", 5.0}},
                                     Json{{"balance", 0.0}, {"balances", {{"USD", -2.0}}}},
                                     Json{{"balance", 0.0000001}, {"balances", {{"USD", 0.0}}}},
                                     Json{{"balance", 9.0}, {"status", "deleted"}},
                                     Json{{"balance", "12"}, {"balances", "x"}},
                                     Json("not an account")};
    // The first two rows make the 2: 5.0 counts, and so does -2.0 in USD beside a main balance of
    // zero. One ten-millionth is taken as zero, a deleted account is left out, and text in place
    // of a number or an object adds nothing.
    EXPECT_EQ(kavlo::books::accountsCarryingBalance(accounts), 2);
    kavlo::modules::ModuleRegistry registry;
    registerBuiltInModules(registry);
    const kavlo::modules::TileLists lists = [&accounts](const kavlo::books::StorageKey& key) -> const std::vector<Json>& {
        // The callback returns a reference, so the empty list has to outlive the call; a temporary
        // would dangle.
        static const std::vector<Json> none;
        return key == kavlo::books::keys::bookAccounts ? accounts : none;
    };
    const auto tiles = kavlo::shop::merchantTiles(registry, QStringLiteral("en"), lists, UserRole::owner, false);
    const auto tile = std::find_if(tiles.begin(), tiles.end(), [](const auto& t) { return t.key == QLatin1String("debt_book"); });
    ASSERT_NE(tile, tiles.end());
    EXPECT_EQ(tile->count, QStringLiteral("2"));
}
