#pragma once
// Generated lists for the store engine's tests: records with ids, document numbers only, or
// neither (and repeats of those), unicode texts and escapes, integers and doubles of every kind
// the encoder prints differently.

#include "utils/json_util.h"

#include <random>
#include <string>
#include <vector>

namespace store_test {

inline double someDouble(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 7);
    std::uniform_int_distribution<int> cents(0, 9999999);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    switch (kind(rng)) {
    case 0: return cents(rng) / 100.0;         // money
    case 1: return cents(rng) / 100.0 * 0.7;   // a cost: 16-17 digits
    case 2: return static_cast<double>(cents(rng));  // whole: "12.0"
    case 3: return any(rng);
    case 4: return cents(rng) * 1e-9;          // small: "1e-05" form
    case 5: return cents(rng) * 1e15;          // big: "1e+20" form
    case 6: return -0.0;
    default: return 0.1 + 0.2;
    }
}

inline Json record(int i, std::mt19937& rng) {
    static const char* const texts[] = {"Sara", "بيع نقدي", "Crème brûlée", "emoji 😀", "tab\there", "quote \" and \\",
                                        "line\nbreak", "ctrl \x01\x1f", "slash / and del \x7f"};
    std::uniform_int_distribution<int> pick(0, 8), qty(-5, 50), shape(0, 9);
    Json row = Json::object();
    const int s = shape(rng);
    if (s < 7) row["id"] = "r" + std::to_string(i);
    else if (s < 9) row["docNo"] = "SI-" + std::to_string(i % 50);  // repeats give "#2" keys
    row["name"] = texts[pick(rng)];
    row["qty"] = qty(rng);
    row["big"] = static_cast<std::uint64_t>(18446744073709551615ULL - static_cast<unsigned>(i));
    row["price"] = someDouble(rng);
    row["lines"] = Json::array({Json{{"p", someDouble(rng)}, {"n", texts[pick(rng)]}}, Json{{"q", qty(rng)}, {"ok", true}}});
    row["none"] = nullptr;
    return row;
}

inline std::vector<Json> records(int count, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::vector<Json> rows;
    for (int i = 0; i < count; ++i) rows.push_back(record(i, rng));
    return rows;
}

inline std::string encode(const std::vector<Json>& rows) {
    Json array = Json::array();
    for (const Json& row : rows) array.push_back(row);
    return json::dump(array);
}

}  // namespace store_test
