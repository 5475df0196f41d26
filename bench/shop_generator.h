#pragma once
// A shop's books for the benchmarks, the same for the same seed.
//
// Payments and debt: 100,000 sales (most paid into the boxes, some on credit or partly paid with
// payment entries), 5,000 customers of about 20 account entries each (the debt entries of their
// credit sales and account payments), 1,000 suppliers, a year of purchases, expenses and cash
// movements, and two bank accounts.

#include "shop/core/payment_boxes.h"
#include "utils/json_util.h"

#include <random>
#include <string>
#include <vector>

namespace bench {

struct PaymentsShop {
    std::vector<Json> sales, customers, suppliers, purchases, expenses, movements;
    std::vector<kavlo::shop::BankAccount> banks{{"1700000000000001", "BMCI"}, {"1700000000000002", "BNM"}};

    kavlo::shop::BoxSources sources() const {
        kavlo::shop::BoxSources s;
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
    for (int p = 0; p < 6000; ++p) {
        const bool credit = percent(rng) < 30;
        shop.purchases.push_back(Json{{"id", "p_" + std::to_string(p)},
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

}  // namespace bench
