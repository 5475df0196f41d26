#pragma once
// A store per test with the stock lots of the main database, a clock standing at
// 2024-03-05T14:07:09.120 local time, and helpers to write lots as another device would store them.

#include "../services/store_fixture.h"
#include "books/storage_keys.h"
#include "stock/core/stock_batches.h"
#include "utils/time_text.h"

#include <QDate>

#include <string>
#include <vector>

namespace kavlo_test {

// One stored lot, written by the test as a peer would.
struct StoredLot {
    StoredLot(std::string id, std::string item = "Rice", int qty = 0, int consumed = 0, double cost = 1.0,
            std::string date = {}, std::string expiry = {}, std::string source = "purchase", std::string lot = {})
        : id(std::move(id)), item(std::move(item)), qty(qty), consumed(consumed), cost(cost), date(std::move(date)),
          expiry(std::move(expiry)), source(std::move(source)), lot(std::move(lot)) {}

    std::string id;
    std::string item;
    int qty;
    int consumed;
    double cost;
    std::string date;    // left out when empty
    std::string expiry;  // left out when empty
    std::string source;
    std::string lot;     // "LOT-" + the position when empty
};

// The test clock's day, and "yyyy-MM-dd" of that day plus the days.
inline QDate testToday() { return QDate(2024, 3, 5); }
inline std::string day(int offset) { return timetext::isoDate(testToday().addDays(offset)).toStdString(); }

inline Json lotJson(const StoredLot& s, std::size_t position) {
    Json lot = Json::object();
    lot["id"] = s.id;
    lot["lot"] = s.lot.empty() ? "LOT-00" + std::to_string(position + 1) : s.lot;
    lot["item"] = s.item;
    lot["qty"] = s.qty;
    lot["consumed"] = s.consumed;
    lot["cost"] = s.cost;
    if (!s.date.empty()) lot["date"] = s.date;
    lot["source"] = s.source;
    if (!s.expiry.empty()) lot["expiry"] = s.expiry;
    return lot;
}

class StockTest : public StoreTest {
protected:
    static constexpr auto kLotsKey = kavlo::books::keys::stockBatches;

    kavlo::stock::StockBatchStore lots{*context.books};

    // Stores the text under the lots' key, as a pull would, and loads it.
    void storeLotsText(const std::string& text) {
        db().setString(kLotsKey.name(), text);
        lots.load(true);
    }
    void storeLots(const std::vector<StoredLot>& stored) {
        std::vector<Json> rows;
        for (std::size_t i = 0; i < stored.size(); ++i) rows.push_back(lotJson(stored[i], i));
        storeLotsText(textOf(rows));
    }
    std::string storedLots() { return db().getString(kLotsKey.name()).value_or(std::string()); }

    const Json& lotWithId(const std::string& id) {
        for (const Json& lot : lots.batches())
            if (lot.value("id", Json()) == id) return lot;
        static const Json none;
        ADD_FAILURE() << "no lot " << id;
        return none;
    }
    qint64 consumedOf(const std::string& id) { return kavlo::stock::StockBatchStore::consumedOf(lotWithId(id)); }
};

}  // namespace kavlo_test
