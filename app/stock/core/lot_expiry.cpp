/*
 * Dates one undated lot and stores it as a single change. The date is checked and the lot looked
 * up first; only then is a StockChange opened, the lot edited in memory and the change committed.
 * Exceptions from the load and the commit are logged and answered as an outcome.
 */
#include "stock/core/lot_expiry.h"

#include "stock/core/stock_batches.h"
#include "stock/core/stock_change.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_log.h"

namespace kavlo::stock {

LotExpiryOutcome recordLotExpiry(books::Books& books, StockBatchStore& lots, StockLedger& ledger, const QString& lotId,
                                 const QDate& expiry) {
    if (!expiry.isValid()) return LotExpiryOutcome::invalid;
    try {
        lots.load();
    } catch (const std::exception& e) {
        qCWarning(kavloStock).noquote() << "the lots could not be read:" << e.what();
        return LotExpiryOutcome::failed;
    }
    const Json* lot = lots.lotWithId(lotId);
    if (!lot) return LotExpiryOutcome::gone;
    // A stored value that does not parse as a date counts as no date, so such a lot can still be
    // dated here.
    if (const Json* stored = json::field(*lot, "expiry"); stored && StockExpiry::parseDate(*stored))
        return LotExpiryOutcome::dated;
    StockChange change(books, lots, ledger);
    if (!lots.updateExpiry(lotId, expiry.toString(Qt::ISODate))) return LotExpiryOutcome::invalid;
    try {
        change.commit();
    } catch (const std::exception& e) {
        // The change gave everything back as stored: the lot is undated again, as on the disk.
        qCWarning(kavloStock).noquote() << "the lot's expiry date was not stored:" << e.what();
        return LotExpiryOutcome::failed;
    }
    return LotExpiryOutcome::recorded;
}

}  // namespace kavlo::stock
