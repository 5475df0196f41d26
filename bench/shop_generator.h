#pragma once
// A shop for the benchmarks, shaped by its parameters and the same for the same seed: products as
// the inventory stores them ("kavlo_inventory") and their stock lots ("kavlo_stock_batches").
//
// Lots are spread over the products at random (some have none, a few have many); a share of the
// products tracks expiry and its lots carry expiry dates around today. Each product's quantity and
// sold match its open lots, except for a share that is out of step (as after an edit on another
// device), so a reconciliation has real work to do. Other lists are added to ShopShape and Shop as
// the benchmarks that need them come.

#include "payments/core/payment_boxes.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The records this program writes carry their numbers from their first save ("P-000001" ... in list
// order, the product, party and purchase series), so a running shop's book holds them: each row
// without one is given the number of its place in the list.
inline void numberRows(std::vector<Json>& rows, const char* prefix) {
    int n = 0;
    for (Json& row : rows) {
        ++n;
        if (row.contains("docNo")) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%s-%06d", prefix, n);
        row["docNo"] = text;
    }
}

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
    numberRows(shop.products, "P");
    return shop;
}

// ---- Payments and debt ------------------------------------------------------------------------
// 100,000 sales (most paid into the boxes, some on credit or partly paid with payment entries),
// 5,000 customers of about 20 account entries each (the debt entries of their credit sales and
// account payments), 1,000 suppliers, a year of purchases, expenses and cash movements, and two
// bank accounts.

struct PaymentsShop {
    std::vector<Json> sales, customers, suppliers, purchases, expenses, movements;
    std::vector<kavlo::payments::BankAccount> banks{{"1700000000000001", "BMCI"}, {"1700000000000002", "BNM"}};

    kavlo::payments::BoxSources sources() const {
        kavlo::payments::BoxSources s;
        s.sales = &sales;
        s.banks = &banks;
        s.customers = &customers;
        s.expenses = &expenses;
        s.purchases = &purchases;
        s.suppliers = &suppliers;
        s.cashMovements = &movements;
        return s;
    }
};

// A local date-time text of day `day` (0 = 1 January 2024) at a time from `i`.
inline std::string paymentsDate(int day, int i) {
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    day %= 366;
    while (day >= monthDays[month]) day -= monthDays[month++];
    char text[32];
    std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:%02d:00.000", month + 1, day + 1, 8 + i % 12, i % 60);
    return text;
}

inline PaymentsShop paymentsShop(int salesCount = 100000, int customerCount = 5000, int supplierCount = 1000,
                                 unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> percent(0, 99), money(500, 200000), boxPick(0, 4);
    const char* boxes[] = {"cash", "bankily", "sedad", "bank:1700000000000001", "bank:1700000000000002"};
    PaymentsShop shop;
    shop.customers.reserve(customerCount);
    for (int c = 0; c < customerCount; ++c) {
        shop.customers.push_back(Json{{"id", "c_" + std::to_string(c)},
                                      {"name", "Customer " + std::to_string(c)},
                                      {"phone", "+2224" + std::to_string(1000000 + c)},
                                      {"balance", 0.0},
                                      {"transactions", Json::array()}});
    }
    shop.sales.reserve(salesCount);
    for (int i = 0; i < salesCount; ++i) {
        const double total = money(rng) / 100.0;
        const int day = i * 366 / salesCount;
        const int roll = percent(rng);
        Json sale = Json::object();
        sale["id"] = "s_" + std::to_string(i);
        sale["docNo"] = "SI-" + std::to_string(100000 + i).substr(1);
        sale["date"] = paymentsDate(day, i);
        sale["total"] = total;
        sale["paymentMethod"] = boxes[boxPick(rng)];
        if (roll < 88) {
            sale["paymentStatus"] = "paid";
            shop.sales.push_back(std::move(sale));
            continue;
        }
        // On credit, or partly paid with entries: a debt of its customer.
        const int c = i % customerCount;
        Json& customer = shop.customers[static_cast<std::size_t>(c)];
        sale["customerName"] = customer["name"];
        sale["customerId"] = customer["id"];
        double open = total;
        if (roll < 94) {
            sale["paymentStatus"] = "debt";
            sale["paidAmount"] = 0.0;
        } else {
            const double paid = std::floor(total * 40) / 100;
            sale["paymentStatus"] = "partial";
            sale["paidAmount"] = paid;
            sale["payments"] = Json::array({Json{{"id", "ip_" + std::to_string(i)},
                                                 {"amount", paid},
                                                 {"method", boxes[boxPick(rng)]},
                                                 {"date", sale["date"]}}});
            open = total - paid;
        }
        customer["transactions"].push_back(
            Json{{"amount", open}, {"note", "Invoice No. " + std::to_string(i)}, {"date", sale["date"]}, {"invoiceId", sale["id"]}});
        customer["balance"] = customer["balance"].get<double>() + open;
        shop.sales.push_back(std::move(sale));
    }
    // Account payments: about 14 a customer, some before their debts.
    for (int c = 0; c < customerCount; ++c) {
        Json& customer = shop.customers[static_cast<std::size_t>(c)];
        for (int k = 0; k < 14; ++k) {
            const double amount = money(rng) / 1000.0;
            customer["transactions"].push_back(Json{{"id", "cp_" + std::to_string(c) + "_" + std::to_string(k)},
                                                    {"amount", -amount},
                                                    {"note", ""},
                                                    {"date", paymentsDate((c + k * 26) % 366, k)},
                                                    {"box", boxes[boxPick(rng)]},
                                                    {"kind", "payment"}});
            customer["balance"] = customer["balance"].get<double>() - amount;
        }
    }
    for (int s = 0; s < supplierCount; ++s) {
        Json supplier{{"id", "u_" + std::to_string(s)}, {"name", "Supplier " + std::to_string(s)}, {"debt", 0.0},
                      {"transactions", Json::array()}};
        for (int k = 0; k < 5; ++k) {
            supplier["transactions"].push_back(Json{{"amount", -(money(rng) / 100.0)},
                                                    {"note", ""},
                                                    {"date", paymentsDate(s * 7 + k * 60, k)},
                                                    {"box", boxes[boxPick(rng)]},
                                                    {"kind", "payment"}});
        }
        shop.suppliers.push_back(std::move(supplier));
    }
    numberRows(shop.customers, "C");
    numberRows(shop.suppliers, "S");
    for (int p = 0; p < 6000; ++p) {
        const bool credit = percent(rng) < 30;
        shop.purchases.push_back(Json{{"id", "p_" + std::to_string(p)},
                                      {"docNo", "PI-" + std::to_string(1000000 + p + 1).substr(1)},
                                      {"supplierId", "u_" + std::to_string(p % supplierCount)},
                                      {"supplier", "Supplier " + std::to_string(p % supplierCount)},
                                      {"status", "received"},
                                      {"onCredit", credit},
                                      {"boxTracked", !credit},
                                      {"total", money(rng) / 10.0},
                                      {"paymentMethod", boxes[boxPick(rng)]},
                                      {"date", paymentsDate(p * 366 / 6000, p)}});
    }
    for (int e = 0; e < 5000; ++e) {
        shop.expenses.push_back(Json{{"id", "e_" + std::to_string(e)},
                                     {"amount", money(rng) / 100.0},
                                     {"boxTracked", true},
                                     {"paymentMethod", boxes[boxPick(rng)]},
                                     {"date", paymentsDate(e * 366 / 5000, e)}});
    }
    for (int m = 0; m < 2000; ++m) {
        if (m % 4 == 0) {
            shop.movements.push_back(Json{{"type", "transfer"}, {"amount", money(rng) / 100.0}, {"fromBox", boxes[boxPick(rng)]},
                                          {"toBox", "cash"}});
        } else {
            shop.movements.push_back(Json{{"type", m % 2 ? "in" : "out"}, {"amount", money(rng) / 100.0}, {"box", boxes[boxPick(rng)]}});
        }
    }
    return shop;
}



// ---- The shop module's whole book ------------------------------------------------------------------
// The lists the shop module loads at once: the products and lots of makeShop, the sales and parties of
// paymentsShop, and their texts written under the shop's storage keys of a store.
struct ShopBook {
    Shop stock;
    PaymentsShop trade;
};

inline ShopBook shopBook() { return ShopBook{makeShop(ShopShape{}), paymentsShop()}; }

}  // namespace bench
