#pragma once
// The shop's "inventory" and "purchases" tabs: the inventory module's screens over the module's
// books (the products, purchases and suppliers of MerchantShopState), the run's lots and moves,
// the role's view of costs and box balances, and the inventory password before protected actions.

class QWidget;

namespace kavlo::shop {

class MerchantScreen;

QWidget* inventoryScreen(MerchantScreen& root);
QWidget* purchasesScreen(MerchantScreen& root);

}  // namespace kavlo::shop
