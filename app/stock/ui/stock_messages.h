#pragma once
// The words controls show for the stock services' refusals, in the user's language: the stock
// services answer shortages as data (product texts, StockExpiryShortage), and these put them into
// the table's messages.

#include "stock/core/stock_batches.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kavlo::stock {

// Shortage texts ("Rice (2)") joined by the Arabic comma and a blank, in every language.
QString shortageList(const QStringList& texts);
// "restore_stock_short": the trash cannot restore a sale whose stock is no longer on hand.
QString restoreStockShortMessage(const QString& language, const QStringList& texts);
// "purchase_edit_stock_short": an edit of a received purchase would take away more than is on hand.
QString purchaseEditStockShortMessage(const QString& language, const QStringList& texts);
// "expiry_sale_blocked" for each shortage, one per line.
QString expirySaleBlockedMessage(const QString& language, const std::vector<StockExpiryShortage>& shortages);

}  // namespace kavlo::stock
