#pragma once
// The shop's unified debt tab: the debt screen over the module's shared lists, with the shop's
// new-document pages and its payment flow (the record-payment sheet, the write, the done dialog),
// which the customer and supplier pages and the invoices list share.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;
struct AppContext;

namespace kavlo::shop {

class MerchantScreen;
class MerchantShopState;

// The "unified_debt" body: one screen per tab, refreshed at each change of the shop's lists.
QWidget* unifiedDebtScreen(MerchantScreen& root);

// Records a payment on the account with the key: the sheet, then the payment written against the
// balance the sheet showed ("debt_changed_balance" when it moved or the account is gone,
// "save_failed_retry" when the store failed, nothing half-written), then the done dialog. Does
// nothing for the employee role. Shows its own messages.
QCoro::Task<> recordMerchantDebtPayment(QWidget* context, AppContext& app, MerchantShopState& shop, QString lang,
                                        QString currency, bool isSupplier, QString partyKey);

}  // namespace kavlo::shop
