/*
 * Supplies the screen factories for the module registry. registerModule() hands each known entry a
 * builder made by shop::merchantRoot, and the factory chosen by the entry's id gets the shop's
 * root when its screen is needed. The factory fills a struct of getters instead of data, so a
 * screen reads the shop's lists, version and role anew at each call. The getters hold the shop
 * state weakly, and followChanges() then tells the screen when those lists change.
 */
#include "parties/ui/parties_module.h"

#include "models/app_state.h"
#include "parties/core/parties_modules.h"
#include "parties/ui/money_screens.h"
#include "parties/ui/parties_screens.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/debt_payment_flow.h"
#include "shop/ui/merchant_screen.h"
#include "ui/kavlo_guard.h"
#include "shop/ui/shop_module.h"
#include "widgets/cash_box_guard.h"

#include <QHash>
#include <QPointer>

namespace kavlo::parties {

namespace {

using shop::MerchantScreen;
using shop::MerchantShopState;

using Pick = const RecordList& (MerchantShopState::*)() const;

// Binds one list accessor of the shop state, given as a member pointer, into a getter. The result
// is a reference, so the list returned once the state is gone must be static; a local one would
// dangle.
ListGetter listOf(MerchantShopState* shop, Pick pick) {
    QPointer<MerchantShopState> state(shop);
    return [state, pick]() -> const std::vector<Json>& {
        static const std::vector<Json> none;
        return state ? ((*state).*pick)().rows.view() : none;
    };
}

// A template because the screens share no base here; Screen only needs booksChanged(). Passing the
// screen as context ends the connection when it is destroyed.
template <typename Screen>
void followChanges(MerchantShopState& shop, Screen* screen) {
    QObject::connect(&shop, &MerchantShopState::changed, screen, [screen] { screen->booksChanged(); });
}

MoneyInputs moneyInputs(MerchantScreen& root, MerchantShopState& shop) {
    const modules::ModuleServices& services = root.services();
    MoneyInputs in;
    in.language = root.language();
    in.currency = root.currency();
    in.books = services.books;
    in.clock = services.clock;
    QPointer<MerchantShopState> state(&shop);
    // Once the shop state is gone the version reads 0, along with empty lists and balances.
    in.version = [state] { return state ? state->version() : 0; };
    AppState* appState = services.state;
    in.canSeeBoxes = [appState] { return !appState || appState->currentUser().canSeeCashBox(); };
    in.role = [appState] { return appState ? appState->role() : UserRole::owner; };
    // The sources are gathered from the given banks at every call; the version goes to the cache
    // with them, so a balance can be told from one of older books.
    in.balances = [state](const std::vector<payments::BankAccount>& banks) {
        if (!state) return payments::BoxBalances{};
        const payments::BoxSources sources = state->boxSources(&banks);
        return state->boxBalanceCache.balances(sources, state->version());
    };
    in.expenses = listOf(&shop, &MerchantShopState::expenses);
    in.sales = listOf(&shop, &MerchantShopState::sales);
    in.purchases = listOf(&shop, &MerchantShopState::purchases);
    in.customers = listOf(&shop, &MerchantShopState::customers);
    in.suppliers = listOf(&shop, &MerchantShopState::suppliers);
    in.cash = listOf(&shop, &MerchantShopState::cashMovements);
    in.products = listOf(&shop, &MerchantShopState::products);
    in.returns = listOf(&shop, &MerchantShopState::sellerReturns);
    return in;
}

// One factory for both kinds of account: the flag picks the list here and the wording and signs in
// the screen. Returns null when the root has no shop.
QWidget* partiesScreen(MerchantScreen& root, bool isSupplier) {
    MerchantShopState* shop = root.shop();
    if (!shop) return nullptr;
    const modules::ModuleServices services = root.services();
    PartiesInputs in;
    in.isSupplier = isSupplier;
    in.language = root.language();
    in.currency = root.currency();
    in.parties = listOf(shop, isSupplier ? &MerchantShopState::suppliers : &MerchantShopState::customers);
    QPointer<MerchantShopState> state(shop);
    in.version = [state] { return state ? state->version() : 0; };
    in.books = services.books;
    in.clock = services.clock;
    AppState* appState = services.state;
    in.role = [appState] { return appState ? appState->role() : UserRole::owner; };
    books::Books* books = services.books;
    // Dereferences books when called, so the services must carry one before an account page opens.
    in.banks = [books] { return payments::PaymentBoxes::loadBanks(*books); };
    const QString lang = in.language;
    const QString currency = in.currency;
    // The key comes by value so that it lives in the coroutine's own frame while the payment flow
    // is awaited.
    in.recordPayment = [services, state, lang, currency](QWidget* from, bool supplier, QString key) -> QCoro::Task<> {
        if (!state) co_return;
        co_await kavlo::guarded(from, shop::recordMerchantDebtPayment(from, services, *state, lang, currency, supplier, key));
    };
    QPointer<MerchantScreen> rootRef(&root);
    // Takes over the page: the root's stack gets it, or it is deleted here when the root is gone,
    // so the caller must not delete it.
    in.push = [rootRef](QWidget* page) {
        if (rootRef) rootRef->pushPage(page);
        else delete page;
    };
    auto* screen = new PartiesScreen(std::move(in));
    followChanges(*shop, screen);
    return screen;
}

QWidget* customersScreen(MerchantScreen& root) { return partiesScreen(root, false); }
QWidget* suppliersScreen(MerchantScreen& root) { return partiesScreen(root, true); }

QWidget* expensesScreen(MerchantScreen& root) {
    MerchantShopState* shop = root.shop();
    if (!shop) return nullptr;
    auto* screen = new ExpensesScreen(moneyInputs(root, *shop));
    followChanges(*shop, screen);
    return screen;
}

QWidget* cashBoxScreen(MerchantScreen& root) {
    MerchantShopState* shop = root.shop();
    if (!shop) return nullptr;
    auto* screen = new CashBoxScreen(moneyInputs(root, *shop));
    followChanges(*shop, screen);
    // The guard needs an AppState to watch; without one the screen is returned unwrapped.
    AppState* state = root.services().state;
    if (!state) return screen;
    // The box balances are shown to whom the guard lets in, and follow a change of the grant.
    return new CashBoxGuard(screen, root.language(), *state);
}

QWidget* reportsScreen(MerchantScreen& root) {
    MerchantShopState* shop = root.shop();
    if (!shop) return nullptr;
    auto* screen = new ReportsScreen(moneyInputs(root, *shop));
    followChanges(*shop, screen);
    return screen;
}

}  // namespace

void registerModule(modules::ModuleRegistry& registry) {
    // Each screen over the shop's lists, inside the shop's root.
    const QHash<QString, shop::ShopScreen> screens{
        {QStringLiteral("customers"), {customersScreen}}, {QStringLiteral("suppliers"), {suppliersScreen}},
        {QStringLiteral("expenses"), {expensesScreen}},   {QStringLiteral("cashbox"), {cashBoxScreen}},
        {QStringLiteral("reports"), {reportsScreen}},
    };
    // Entries are taken by value because build is set on the copy before it moves into the
    // registry. The ids must match the keys above exactly: an id not listed gets a default
    // ShopScreen with no factory.
    for (modules::ModuleEntry entry : moduleEntries()) {
        entry.build = shop::merchantRoot(screens.value(entry.id));
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::parties
