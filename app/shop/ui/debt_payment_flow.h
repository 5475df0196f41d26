#pragma once
// The shop's payment on a customer's or supplier's account: the record-payment sheet, the write,
// the done dialog. The customer and supplier pages and the unified debt, shown inside the shop's
// root, share it.

#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;
namespace kavlo::modules {
struct ModuleServices;
}

namespace kavlo::shop {

class MerchantShopState;

// Records a payment on the account with the key: the sheet, then the payment written against the
// balance the sheet showed ("debt_changed_balance" when it moved or the account is gone,
// "save_failed_retry" when the store failed, nothing half-written), then the done dialog. Does
// nothing for the employee role. Shows its own messages. `services` (the module's, the program's
// among them) are copied: they may go before the flow ends.
QCoro::Task<> recordMerchantDebtPayment(QWidget* context, modules::ModuleServices services, MerchantShopState& shop,
                                        QString lang, QString currency, bool isSupplier, QString partyKey);

// The live account of a side with the key, as the shop's lists hold it now.
std::optional<Json> merchantPartyOf(const MerchantShopState& shop, bool isSupplier, const QString& key);

}  // namespace kavlo::shop
