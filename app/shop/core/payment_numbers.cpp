#include "shop/core/payment_numbers.h"

#include "books/storage_keys.h"
#include "services/local_store.h"
#include "shop/core/kavlo_data_manager.h"

namespace kavlo::shop {

TextMap PaymentNumbers::load(LocalStore& store, bool institution) {
    LocalDb& db = institution ? store.named(books::institutionDatabase()) : store.mainDb();
    return db.loadMap(shopkeys::kPaymentNumbers);
}

}  // namespace kavlo::shop
