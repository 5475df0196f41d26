#pragma once
// A shop for the benchmarks, shaped by its parameters and the same for the same seed: products as
// the inventory stores them ("kavlo_inventory") and their stock lots ("kavlo_stock_batches").
//
// Lots are spread over the products at random (some have none, a few have many); a share of the
// products tracks expiry and its lots carry expiry dates around today. Each product's quantity and
// sold match its open lots, except for a share that is out of step (as after an edit on another
// device), so a reconciliation has real work to do. Other lists are added to ShopShape and Shop as
// the benchmarks that need them come.

#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QDate>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct ShopShape {
    int products = 20'000;
    int lots = 50'000;
    double trackExpiryShare = 0.1;  // products whose lots carry expiry dates
    double outOfStepShare = 0.05;   // products whose quantity - sold differs from their open lots
    QDate today = QDate(2024, 3, 5);
    unsigned seed = 7;
};

struct Shop {
    std::vector<Json> products;
    std::vector<Json> lots;
};

inline std::string productName(int i) { return "Product " + std::to_string(100000 + i); }

inline Shop makeShop(const ShopShape& shape) {
    std::mt19937 rng(shape.seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::uniform_int_distribution<int> qty(1, 60), day(0, 700), expiryDay(-60, 400), price(50, 50'000);
    // Which product each lot belongs to: a skewed pick, so some products have many lots.
    std::uniform_int_distribution<int> anyProduct(0, std::max(0, shape.products - 1));
    std::vector<int> owner(std::size_t(std::max(0, shape.lots)));
    for (int& o : owner) o = share(rng) < 0.2 ? anyProduct(rng) % std::max(1, shape.products / 20) : anyProduct(rng);

    Shop shop;
    shop.products.reserve(std::size_t(std::max(0, shape.products)));
    std::vector<bool> tracked(std::size_t(std::max(0, shape.products)));
    std::vector<qint64> open(std::size_t(std::max(0, shape.products)), 0);
    std::vector<double> cost(std::size_t(std::max(0, shape.products)));
    for (int i = 0; i < shape.products; ++i) {
        tracked[std::size_t(i)] = share(rng) < shape.trackExpiryShare;
        cost[std::size_t(i)] = price(rng) / 100.0;
    }

    shop.lots.reserve(owner.size());
    std::vector<int> lotCount(std::size_t(std::max(0, shape.products)), 0);
    const QDate first = shape.today.addDays(-720);
    for (std::size_t n = 0; n < owner.size(); ++n) {
        const auto p = std::size_t(owner[n]);
        const int q = qty(rng);
        const int consumed = share(rng) < 0.3 ? q : int(share(rng) * q);
        const std::string label = std::to_string(++lotCount[p]);
        Json lot = Json::object();
        lot["id"] = "B17000000000" + std::to_string(100000 + n) + "_" + std::to_string(n);
        lot["lot"] = "LOT-" + std::string(label.size() < 3 ? 3 - label.size() : 0, '0') + label;
        lot["item"] = productName(int(p));
        lot["qty"] = q;
        lot["consumed"] = consumed;
        lot["cost"] = cost[p] * (0.9 + share(rng) * 0.2);
        lot["date"] = timetext::isoDate(first.addDays(day(rng))).toStdString() + "T09:30:00.000";
        lot["source"] = "purchase";
        lot["ref"] = "Supplier " + std::to_string(p % 40);
        if (tracked[p]) lot["expiry"] = timetext::isoDate(shape.today.addDays(expiryDay(rng))).toStdString();
        open[p] += q - consumed;
        shop.lots.push_back(std::move(lot));
    }

    for (int i = 0; i < shape.products; ++i) {
        const auto p = std::size_t(i);
        qint64 onHand = open[p];
        if (share(rng) < shape.outOfStepShare) onHand = std::max<qint64>(0, onHand + qty(rng) - 30);
        const qint64 sold = 10 + qint64(share(rng) * 500);
        Json product = Json::object();
        product["id"] = "p" + std::to_string(i);
        product["name"] = productName(i);
        product["code"] = "C" + std::to_string(i);
        product["barcode"] = std::to_string(6111000000000LL + i);
        product["quantity"] = sold + onHand;
        product["sold"] = sold;
        product["buyPrice"] = cost[p];
        product["sellPrice"] = cost[p] * 1.3;
        product["unit"] = "piece";
        if (tracked[p]) product["trackExpiry"] = true;
        shop.products.push_back(std::move(product));
    }
    return shop;
}

}  // namespace bench
