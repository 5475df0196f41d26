#pragma once
// The cash desk's returns as the payment boxes read them. The cash desk is not part of this
// program yet: until it is, no return is loaded, so there are no refunds and no return credits.
// The names and signatures are the ones the cash desk will fill in.

#include "utils/json_util.h"

#include <QString>

#include <vector>

namespace kavlo::payments {

class SellerReturns {
public:
    // The returns the shop module loaded with its lists; empty until the cash desk exists.
    static const std::vector<Json>& cached();
    // The money refunded from a box for each return, in the order of `returns` (0 for each until
    // the cash desk exists).
    static std::vector<double> refunds(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                       const std::vector<Json>& customers);
    // The box the refund left: the return's "refundBox", else its sale's "paymentMethod", trimmed;
    // "cash" when blank.
    static QString boxOf(const Json& sellerReturn, const std::vector<Json>& sales);
};

}  // namespace kavlo::payments
