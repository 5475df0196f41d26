#pragma once
// The shop's "customers", "suppliers", "expenses", "cashbox" and "reports" tabs: the parties
// module's screens over the module's books (the lists of MerchantShopState and its version), the
// run's clock, the role's view of box balances and figures, and the shop's payment flow.

class QWidget;

namespace kavlo::shop {

class MerchantScreen;

QWidget* customersScreen(MerchantScreen& root);
QWidget* suppliersScreen(MerchantScreen& root);
QWidget* expensesScreen(MerchantScreen& root);
QWidget* cashBoxScreen(MerchantScreen& root);
QWidget* reportsScreen(MerchantScreen& root);

}  // namespace kavlo::shop
