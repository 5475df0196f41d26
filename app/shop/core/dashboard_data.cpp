#include "shop/core/dashboard_data.h"

#include "books/list_repository.h"
#include "books/map_repository.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"
#include "utils/log.h"

namespace kavlo::shop {

MerchantDashboardData loadMerchantDashboardData(LocalStore& store) {
    MerchantDashboardData data;
    try {
        data.products = books::ListRepository(books::keys::inventory, store).list().rows;
    } catch (...) {
        qCWarning(kavloUi) << "dashboard: reading the products failed";
    }
    try {
        data.sales = books::ListRepository(books::keys::sales, store).list().rows;
    } catch (...) {
        qCWarning(kavloUi) << "dashboard: reading the sales failed";
    }
    try {
        const TextMap info = books::MapRepository(books::keys::shopInfo, store).load();
        const books::ProfileView profile(info);
        data.shopName = profile.name();
        data.logoPath = profile.logoPath();
    } catch (...) {
        qCWarning(kavloUi) << "dashboard: reading the shop profile failed";
    }
    return data;
}

}  // namespace kavlo::shop
