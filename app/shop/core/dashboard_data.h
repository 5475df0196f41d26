#pragma once
// What the shop's dashboard shows, read from the main database as stored: products
// ("kavlo_inventory"), sales ("kavlo_sales") and the shop information ("kavlo_shopinfo").

#include "utils/json_util.h"

#include <QString>

#include <vector>

namespace kavlo::books {
class Books;
}

namespace kavlo::shop {

struct MerchantDashboardData {
    std::vector<Json> products;
    std::vector<Json> sales;
    QString shopName;
    QString logoPath;
};

// Each list is read on its own: one unreadable list leaves the others shown.
MerchantDashboardData loadMerchantDashboardData(books::Books& books);

}  // namespace kavlo::shop
