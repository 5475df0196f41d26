#pragma once
// A sale recorded from the new-sale dialog and what follows it, whether or not the dialog is still
// open when the books answer: its free lines are remembered for the next suggestions (a failed
// memory only costs a suggestion) and the opener is told. The dialog awaits it under its guard
// (kavlo::guarded): closed meanwhile, it does nothing more itself.

#include "cashdesk/core/seller_data_source.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>

#include <functional>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::cashdesk {

struct DeskSaleFollowUp {
    books::Books* books = nullptr;  // where the free lines are remembered; none: they are not
    const Clock* clock = nullptr;
    std::function<void()> onSaved;  // once the sale is recorded
};

QCoro::Task<kavlo::Result<void, SaleRefusal>> recordDeskSale(SellerDataSource& source, SaleRequest request,
                                                             DeskSaleFollowUp after);

}  // namespace kavlo::cashdesk
