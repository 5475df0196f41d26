#include "payments/core/seller_returns.h"

#include "payments/core/invoice_payments.h"
#include "payments/core/payment_boxes.h"
#include "utils/time_text.h"

#include <algorithm>
#include <map>

namespace kavlo::payments {

namespace {

const QString kCreditKind = QStringLiteral("seller_return_credit");

bool saleCounts(const Json* sale) {
    if (!sale) return false;
    const QString status = json::text(*sale, "status");
    return status != QLatin1String("trashed") && status != QLatin1String("deleted");
}

}  // namespace

const Json* SellerReturns::invoiceOf(const Json& sellerReturn, const std::vector<Json>& sales) {
    const QString id = json::text(sellerReturn, "invoiceId");
    if (id.isEmpty()) return nullptr;
    for (const Json& sale : sales)
        if (json::idOf(sale) == id) return &sale;
    return nullptr;
}

std::vector<double> SellerReturns::refunds(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                           const std::vector<Json>& customers) {
    std::map<QString, double> credit;
    for (const Json& customer : customers) {
        const Json* txs = json::field(customer, "transactions");
        if (!txs || !txs->is_array()) continue;
        for (const Json& tx : *txs) {
            if (!tx.is_object() || json::text(tx, "kind") != kCreditKind) continue;
            const QString returnId = json::text(tx, "returnId");
            if (!returnId.isEmpty()) credit[returnId] = -json::number(tx, "amount");
        }
    }
    std::vector<double> out(returns.size(), 0.0);
    std::map<QString, double> givenOnSale;
    for (std::size_t k = returns.size(); k-- > 0;) {
        const Json& r = returns[k];
        const Json* sale = invoiceOf(r, sales);
        if (!saleCounts(sale)) continue;
        const double total = std::max(0.0, json::number(r, "total"));
        const QString saleId = json::idOf(*sale);
        double raw = 0;
        if (const auto fixed = json::numberOpt(r, "cashRefund")) {
            raw = *fixed;
        } else if (auto c = credit.find(json::idOf(r)); c != credit.end()) {
            raw = total - c->second;
        } else {
            raw = PaymentBoxes::collectedOf(*sale);
            if (const auto when = timetext::parseIso(json::text(r, "date"))) {
                for (const Json& p : InvoicePayments::list(*sale)) {
                    const auto paidAt = timetext::parseIso(json::text(p, "date"));
                    if (paidAt && *paidAt > *when) raw -= json::number(p, "amount");
                }
            }
            raw -= givenOnSale[saleId];
        }
        const double refund = std::clamp(raw, 0.0, total);
        givenOnSale[saleId] += refund;
        out[k] = refund;
    }
    return out;
}

bool SellerReturns::holdsReturnCredit(const Json& customer) {
    const Json* txs = json::field(customer, "transactions");
    if (!txs || !txs->is_array()) return false;
    return std::any_of(txs->begin(), txs->end(),
                       [](const Json& tx) { return tx.is_object() && json::text(tx, "kind") == kCreditKind; });
}

QString SellerReturns::boxOf(const Json& sellerReturn, const std::vector<Json>& sales) {
    QString box;
    if (json::field(sellerReturn, "refundBox")) {
        box = json::text(sellerReturn, "refundBox").trimmed();
    } else if (const Json* sale = invoiceOf(sellerReturn, sales)) {
        box = json::text(*sale, "paymentMethod").trimmed();
    }
    return box.isEmpty() ? QStringLiteral("cash") : box;
}

void SellerReturns::stampNewReturn(Json& sellerReturn, const std::vector<Json>& returns, const std::vector<Json>& sales,
                                   const std::vector<Json>& customers) {
    if (sellerReturn.contains("cashRefund")) return;
    std::vector<Json> walk;
    walk.reserve(returns.size() + 1);
    walk.push_back(sellerReturn);
    walk.insert(walk.end(), returns.begin(), returns.end());
    const double refund = refunds(walk, sales, customers).front();
    sellerReturn["cashRefund"] = refund;
    sellerReturn["refundBox"] = json::str(boxOf(sellerReturn, sales));
}

const Json* SellerReturns::customerOf(const Json& sale, const std::vector<Json>& customers) {
    const QString id = json::text(sale, "customerId").trimmed();
    if (!id.isEmpty()) {
        for (const Json& c : customers)
            if (json::idOf(c) == id && json::text(c, "status") != QLatin1String("deleted")) return &c;
    }
    const QString name = json::text(sale, "customerName").trimmed().toLower();
    if (!name.isEmpty()) {
        for (const Json& c : customers)
            if (json::text(c, "status") != QLatin1String("deleted") &&
                json::text(c, "name").trimmed().toLower() == name)
                return &c;
    }
    return nullptr;
}

bool SellerReturns::applyCustomerCredits(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                         std::vector<Json>& customers, std::vector<std::size_t>* changed) {
    const std::vector<double> refund = refunds(returns, sales, customers);
    std::vector<bool> touched(customers.size(), false);
    for (std::size_t i = 0; i < customers.size(); ++i) {
        Json& c = customers[i];
        if (!c.is_object() || !c.contains("transactions") || !c["transactions"].is_array()) continue;
        Json kept = Json::array();
        double balance = json::number(c, "balance");
        bool removed = false;
        for (const Json& tx : c["transactions"]) {
            if (tx.is_object() && json::text(tx, "kind") == kCreditKind) {
                balance -= json::number(tx, "amount");
                removed = true;
            } else {
                kept.push_back(tx);
            }
        }
        if (removed) {
            c["transactions"] = std::move(kept);
            c["balance"] = balance;
            touched[i] = true;
        }
    }
    for (std::size_t k = 0; k < returns.size(); ++k) {
        const Json& r = returns[k];
        const Json* sale = invoiceOf(r, sales);
        if (!saleCounts(sale)) continue;
        const double credit = json::number(r, "total") - refund[k];
        if (credit <= 0) continue;
        const Json* found = customerOf(*sale, customers);
        if (!found) continue;
        const std::size_t i = static_cast<std::size_t>(found - customers.data());
        Json& c = customers[i];
        if (!c.contains("transactions") || !c["transactions"].is_array()) c["transactions"] = Json::array();
        Json tx = Json::object();
        tx["kind"] = json::str(kCreditKind);
        tx["returnId"] = json::str(json::idOf(r));
        tx["srcInvoiceId"] = json::str(json::idOf(*sale));
        tx["amount"] = -credit;
        tx["note"] = "\u0645\u0631\u062A\u062C\u0639";  // "return", as every device writes it
        const Json* date = json::field(r, "date");
        tx["date"] = date && date->is_string() ? *date : Json(json::str(timetext::localIso(QDateTime::currentDateTime())));
        c["transactions"].push_back(std::move(tx));
        c["balance"] = json::number(c, "balance") - credit;
        touched[i] = true;
    }
    bool any = false;
    for (std::size_t i = 0; i < touched.size(); ++i) {
        if (!touched[i]) continue;
        any = true;
        if (changed) changed->push_back(i);
    }
    return any;
}

std::vector<Json> SellerReturns::forDisplay(const std::vector<Json>& returns, const std::vector<Json>& sales,
                                            const std::vector<Json>& customers) {
    const std::vector<double> refund = refunds(returns, sales, customers);
    std::vector<Json> out;
    out.reserve(returns.size());
    for (std::size_t k = 0; k < returns.size(); ++k) {
        Json copy = returns[k];
        copy["cashRefund"] = refund[k];
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace kavlo::payments
