/*
 * Records a sale through the data source, then runs the follow-ups only if it was accepted. The
 * free lines are copied out first, the sale is awaited, and a refusal returns before the books or
 * the callback are touched.
 */
#include "cashdesk/core/desk_sale.h"

#include "stock/core/free_items_book.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <utility>
#include <vector>

namespace kavlo::cashdesk {

QCoro::Task<kavlo::Result<void, SaleRefusal>> recordDeskSale(SellerDataSource& source, SaleRequest request,
                                                             DeskSaleFollowUp after) {
    // The free lines are remembered by name and price.
    std::vector<Json> freeLines;
    for (const SellerSaleLine& line : request.lines) {
        if (line.tracked) continue;
        Json entry = Json::object();
        entry["name"] = json::str(line.name);
        entry["price"] = line.price;
        entry["tracked"] = false;
        freeLines.push_back(std::move(entry));
    }
    // The request is moved away here, so nothing below may read its lines.
    auto recording = source.recordSale(std::move(request));
    kavlo::Result<void, SaleRefusal> result = co_await recording;
    if (!result) co_return result;
    if (after.books && !freeLines.empty()) {
        // The sale stands whatever happens here.
        try {
            stock::FreeItemsBook::rememberLines(*after.books, freeLines, after.clock);
        } catch (const std::exception& e) {
            qCWarning(kavloStore) << "free lines not remembered:" << e.what();
        }
    }
    // Called even when remembering failed, as the sale is already recorded.
    if (after.onSaved) after.onSaved();
    co_return result;
}

}  // namespace kavlo::cashdesk
