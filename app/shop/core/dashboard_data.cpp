/*
 * Gathers the dashboard's products, sales and shop profile in three independent steps, where an
 * exception is logged and swallowed so that the later steps still run.
 */
#include "shop/core/dashboard_data.h"

#include "books/books.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "utils/log.h"

namespace kavlo::shop {

MerchantDashboardData loadMerchantDashboardData(books::Books& books) {
    MerchantDashboardData data;
    try {
        // Assigned only once the read has succeeded: after a failure the list stays empty, which
        // the caller cannot tell from a shop without products.
        data.products = books.list(books::keys::inventory).list().rows;
    } catch (...) {
        qCWarning(kavloUi) << "dashboard: reading the products failed";
    }
    try {
        data.sales = books.list(books::keys::sales).list().rows;
    } catch (...) {
        qCWarning(kavloUi) << "dashboard: reading the sales failed";
    }
    try {
        const TextMap info = books.map(books::keys::shopInfo).load();
        const books::ProfileView profile(info);
        data.shopName = profile.name();
        data.logoPath = profile.logoPath();
    } catch (...) {
        qCWarning(kavloUi) << "dashboard: reading the shop profile failed";
    }
    return data;
}

}  // namespace kavlo::shop
