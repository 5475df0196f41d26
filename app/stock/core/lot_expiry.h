#pragma once
// Recording the expiry date of a lot that has none, read from its original package (lots made
// before expiry was tracked, opening and adjustment lots). A product that tracks expiry sells and
// takes back units only from its dated lots, so its undated units can be neither sold nor restored
// until their lot is dated here. The date is written as one change of the books: the lots joined
// with the moves the ledger holds (stock::StockChange), or nothing at all.

#include <QDate>
#include <QString>

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {

class StockBatchStore;
class StockLedger;

enum class LotExpiryOutcome {
    recorded,  // the lot carries the date, stored
    dated,     // the lot has a valid expiry date already (recorded meanwhile): nothing changed
    gone,      // no lot has this id (removed meanwhile): nothing changed
    invalid,   // not a date: nothing changed
    failed,    // the write failed: nothing stored, the lots as stored; the same call writes it again
};

// Sets the "expiry" of the lot `lotId` (json::idOf) to `expiry` ("yyyy-MM-dd") when the lot has no
// valid expiry date, whatever its product's setting.
LotExpiryOutcome recordLotExpiry(books::Books& books, StockBatchStore& lots, StockLedger& ledger, const QString& lotId,
                                 const QDate& expiry);

}  // namespace kavlo::stock
