// The shop's tab of the stock screens: the stock module's screens over the module's products, the
// run's lots and moves and the shop's shelves, with buying costs masked for a role that may not see
// them; drawn again when the module's lists change.

#include "shop/ui/document_screens.h"

#include "models/app_state.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/merchant_screen.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_services.h"
#include "stock/ui/stock_screens.h"

#include <QPointer>

#include <memory>

namespace kavlo::shop {

QWidget* stockScreensScreen(MerchantScreen& root) {
    MerchantShopState* shop = root.shop();
    if (!shop) return nullptr;
    const modules::ModuleServices& module = root.services();
    stock::StockServices& services = stock::servicesOf(module);
    auto shelfStores = std::make_shared<stock::ShelfStores>(*module.books, module.clock);
    stock::StockScreens::Inputs in;
    in.books = module.books;
    in.lots = &services.lots;
    in.ledger = &services.ledger;
    in.shelves = &shelfStores->merchant();
    QPointer<MerchantShopState> state(shop);
    in.products = [state]() -> const std::vector<Json>& {
        static const std::vector<Json> none;
        return state ? state->products().rows.view() : none;
    };
    in.language = root.language();
    in.currency = root.currency();
    in.clock = module.clock;
    in.canSeeCost = !module.state || module.state->currentUser().canSeeCost();
    auto* screen = new stock::StockScreens(std::move(in));
    QObject::connect(shop, &MerchantShopState::changed, screen, [screen] { screen->refresh(); });
    QObject::connect(screen, &QObject::destroyed, [shelfStores] {});
    return screen;
}

}  // namespace kavlo::shop
