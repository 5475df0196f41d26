#pragma once
// A sales-like list for the store's benchmarks: records of 1-2 KB shaped like the shop's sales
// (lines with lots, payments, customer, audit fields), the same for the same seed.

#include "utils/json_util.h"

#include <random>
#include <string>
#include <vector>

namespace bench {

inline Json saleRecord(int i, std::mt19937& rng) {
    std::uniform_int_distribution<int> lines(3, 6), qty(1, 12), price(50, 50000), lotCount(1, 2);
    const std::string n = std::to_string(i);
    Json sale = Json::object();
    sale["id"] = "17000000" + std::to_string(10000000 + i) + "_" + n;
    sale["docNo"] = "SI-" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n;
    sale["invoiceSerial"] = i;
    sale["date"] = "2024-03-05T14:07:09.120";
    sale["invoiceName"] = "Invoice " + n;
    sale["customerName"] = "Customer " + std::to_string(i % 500);
    sale["customerPhone"] = "+2224" + std::to_string(1000000 + i % 500);
    sale["customerId"] = "c_" + std::to_string(i % 500);
    sale["priceType"] = "retail";
    Json items = Json::array();
    double total = 0;
    for (int l = 0, count = lines(rng); l < count; ++l) {
        Json line = Json::object();
        const int q = qty(rng);
        const double p = price(rng) / 100.0;
        line["name"] = "Product " + std::to_string((i * 7 + l) % 2000);
        line["barcode"] = "6111" + std::to_string(100000000 + (i * 7 + l) % 2000);
        line["qty"] = q;
        line["price"] = p;
        line["cost"] = p * 0.7;
        line["unit"] = "piece";
        Json lots = Json::array();
        for (int k = 0, lc = lotCount(rng); k < lc; ++k)
            lots.push_back(Json{{"batchId", "b_" + std::to_string(i % 900) + "_" + std::to_string(k)},
                                {"qty", q},
                                {"cost", p * 0.7},
                                {"expiry", "2025-01-31"}});
        line["lots"] = std::move(lots);
        total += q * p;
        items.push_back(std::move(line));
    }
    sale["items"] = std::move(items);
    sale["total"] = total;
    sale["paid"] = total / 2;
    sale["payments"] = Json::array({Json{{"amount", total / 2}, {"method", "cash"}, {"boxId", "main"},
                                         {"date", "2024-03-05T14:07:09.120"}}});
    sale["seller"] = "Sara";
    sale["sellerId"] = "u_7";
    sale["note"] = "Delivered to the shop counter";
    return sale;
}

inline std::vector<Json> salesList(int count, unsigned seed = 42) {
    std::mt19937 rng(seed);
    std::vector<Json> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) rows.push_back(saleRecord(i + 1, rng));
    return rows;
}

}  // namespace bench
