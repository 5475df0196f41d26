/*
 * Puts the trade debt screen into the module registry and ties it to the shop. The registry entry
 * builds the shop's root with unifiedDebtScreen as the maker of its page; that function takes the
 * live shop state from the root and fills the screen's inputs with callbacks. The screen reads the
 * lists through pointers for reading and a version number, and its payments and new sales go back
 * through the shop's own flows. A change signal of the shop state makes the screen read everything
 * again.
 */
#include "debt/ui/debt_module.h"

#include "debt/core/debt_book_view.h"
#include "debt/core/debt_modules.h"
#include "debt/ui/unified_debt_screen.h"
#include "navigation/navigator.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/debt_payment_flow.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/sale_editor_launch.h"
#include "shop/ui/shop_module.h"
#include "ui/kavlo_guard.h"

#include <QPointer>

namespace kavlo::debt {

namespace {

// The trade debts over the shop's shared lists, with the shop's new-document pages and its payment
// flow: one screen per tab, refreshed at each change of the lists.
QWidget* unifiedDebtScreen(shop::MerchantScreen& root) {
    shop::MerchantShopState* lists = root.shop();
    if (!lists) return nullptr;
    const modules::ModuleServices services = root.services();
    UnifiedDebtScreen::Inputs in;
    in.lang = root.language();
    in.currency = root.currency();
    QPointer<shop::MerchantShopState> state(lists);
    // The pointers are fetched anew at each call, through view(), so the screen can read the rows
    // but not change them.
    in.lists = [lists] {
        return DebtBookView::Lists{&lists->customers().rows.view(), &lists->suppliers().rows.view(),
                                   &lists->sales().rows.view(), &lists->purchases().rows.view()};
    };
    in.version = [state] { return state ? state->version() : 0; };
    in.books = services.books;
    in.preferences = root.program().preferences;
    in.launcher = root.program().urlLauncher;
    in.clock = services.clock;
    const QString lang = in.lang;
    const QString currency = in.currency;
    QWidget* tab = root.inputs().tabContext;
    QPointer<shop::MerchantScreen> rootRef(&root);
    // The callbacks need the screen as the context of their pages, yet the screen is made from the
    // callbacks. They share this pointer, which is empty until the screen exists and turns null
    // when the screen is deleted.
    auto self = std::make_shared<QPointer<UnifiedDebtScreen>>();
    // True means that the payment flow came to its end, also when nothing was paid. False is kept
    // for a screen or shop state that is gone.
    in.recordPayment = [self, services, state, lang, currency](bool isSupplier, QString key) -> QCoro::Task<bool> {
        if (!*self || !state) co_return false;
        co_await kavlo::guarded(*self, shop::recordMerchantDebtPayment(*self, services, *state, lang, currency, isSupplier, key));
        co_return true;
    };
    in.newDoc = [self, services, state, lang, currency, tab, rootRef](bool isSupplier, QString key) -> QCoro::Task<> {
        if (!*self || !state) co_return;
        if (isSupplier) {
            // The purchase orders are their own tab.
            if (rootRef) rootRef->openModule({QStringLiteral("purchases")});
            co_return;
        }
        Navigator* navigator = Navigator::of(*self);
        if (!navigator) co_return;
        shop::SaleEditorLaunch launch;
        launch.services = services;
        launch.shop = state;
        launch.language = lang;
        launch.currency = currency;
        launch.tabContext = tab;
        // An empty key, as sent from the book's own button, opens the editor without a party.
        if (!key.isEmpty()) launch.initialParty = shop::merchantPartyOf(*state, false, key);
        QPointer<Navigator> nav(navigator);
        launch.onClose = [nav] {
            if (nav) nav->pop();
        };
        navigator->push(shop::openSaleEditor(launch));
        co_return;
    };
    auto* screen = new UnifiedDebtScreen(std::move(in));
    *self = screen;
    QPointer<UnifiedDebtScreen> guard(screen);
    QObject::connect(lists, &shop::MerchantShopState::changed, screen, [guard] {
        if (guard) guard->refresh();
    });
    return screen;
}

}  // namespace

void registerModule(modules::ModuleRegistry& registry) {
    modules::ModuleEntry entry = moduleEntry();
    entry.build = shop::merchantRoot({unifiedDebtScreen, true});
    registry.add(std::move(entry));
}

}  // namespace kavlo::debt
