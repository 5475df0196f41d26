#pragma once
// The shop's document screens: the invoices list, the quotes list with its editor and conversion,
// the trash and the audit log. Each is a function the shop module's table gives its id; each
// works on the module's shared lists (MerchantShopState), draws its rows through a model behind
// KavloTable (a row's texts are made when it is painted), calls the use cases of
// shop/core/invoice_actions and quote_actions, and says the outcome only after the write.

class QWidget;

namespace kavlo::shop {

class MerchantScreen;

QWidget* invoicesScreen(MerchantScreen& root);
QWidget* quotesScreen(MerchantScreen& root);
QWidget* trashScreen(MerchantScreen& root);
QWidget* auditLogScreen(MerchantScreen& root);
// The stock screens (lots, moves, expiry, shelves), until the inventory screen opens them itself.
QWidget* stockScreensScreen(MerchantScreen& root);

}  // namespace kavlo::shop
