#pragma once
// The shop's payment numbers (the wallet and bank numbers printed on documents), a map of texts under
// "kavlo_payment_numbers". Their editor comes with the documents; the shop module reads the map at each
// load so its merge base is known to the store.

#include "storage/record_list.h"

namespace kavlo::books {
class Books;
}

namespace kavlo::shop {

class PaymentNumbers {
public:
    // The map of the main database (or the institution's); {} when absent or unreadable.
    static TextMap load(books::Books& books, bool institution = false);
};

}  // namespace kavlo::shop
