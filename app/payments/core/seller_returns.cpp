#include "payments/core/seller_returns.h"

namespace kavlo::payments {

const std::vector<Json>& SellerReturns::cached() {
    static const std::vector<Json> none;
    return none;
}

std::vector<double> SellerReturns::refunds(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                           const std::vector<Json>& customers) {
    (void)sales;
    (void)customers;
    return std::vector<double>(returns.size(), 0.0);
}

QString SellerReturns::boxOf(const Json& sellerReturn, const std::vector<Json>& sales) {
    QString box = json::text(sellerReturn, "refundBox").trimmed();
    if (box.isEmpty()) {
        const QString invoiceId = json::text(sellerReturn, "invoiceId");
        for (const Json& sale : sales) {
            if (!invoiceId.isEmpty() && json::text(sale, "id") == invoiceId) {
                box = json::text(sale, "paymentMethod").trimmed();
                break;
            }
        }
    }
    return box.isEmpty() ? QStringLiteral("cash") : box;
}

}  // namespace kavlo::payments
