#pragma once
// The cash desk's returns: how much of each was handed back in cash from a payment box and how
// much was credited to the customer's account. A return never changes its sale. Its cash refund
// is at most what the customer had actually paid on that sale when the return was made and not
// yet got back; the rest of its value is a credit of kind "seller_return_credit" on the customer
// of the sale. The payment boxes, the shop's sale editor and the reports read these rules too.

#include "utils/json_util.h"

#include <QString>

#include <vector>

namespace kavlo::payments {

class SellerReturns {
public:
    // The sale a return was made on: the first sale whose "id" is the return's "invoiceId".
    static const Json* invoiceOf(const Json& sellerReturn, const std::vector<Json>& sales);
    // The money refunded from a box for each return, in the order of `returns` (newest first as
    // stored): walked oldest first so that every earlier refund on a sale counts against the next.
    static std::vector<double> refunds(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                       const std::vector<Json>& customers);
    // Whether a customer's account holds a return credit: of the customers, the refunds read only those.
    static bool holdsReturnCredit(const Json& customer);
    // The box the refund left: the return's "refundBox", else its sale's "paymentMethod", trimmed;
    // "cash" when blank.
    static QString boxOf(const Json& sellerReturn, const std::vector<Json>& sales);
    // Fixes "cashRefund" and "refundBox" on a return about to be stored before `returns`.
    static void stampNewReturn(Json& sellerReturn, const std::vector<Json>& returns, const std::vector<Json>& sales,
                               const std::vector<Json>& customers);
    // Rebuilds every return credit on the customers; true when a customer changed (its index in
    // `changed` when given).
    static bool applyCustomerCredits(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                     std::vector<Json>& customers, std::vector<std::size_t>* changed = nullptr);
    // The customer of a sale: by "customerId", else by name (trimmed, case ignored); never a
    // deleted one.
    static const Json* customerOf(const Json& sale, const std::vector<Json>& customers);
    // Copies of the returns carrying their computed "cashRefund".
    static std::vector<Json> forDisplay(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                        const std::vector<Json>& customers);
};

}  // namespace kavlo::payments
