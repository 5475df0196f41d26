/*
 * Picks the payment numbers' key in the main or the institution database and loads its map through
 * the books.
 */
#include "shop/core/payment_numbers.h"

#include "books/books.h"
#include "books/storage_keys.h"

namespace kavlo::shop {

TextMap PaymentNumbers::load(books::Books& books, bool institution) {
    const books::StorageKey key =
        institution ? books::StorageKey{books::database::kInstitution, books::keys::paymentNumbers.key} : books::keys::paymentNumbers;
    return books.map(key).load();
}

}  // namespace kavlo::shop
