#pragma once
// The two shapes a blob is read into: a list of records and a map of texts. Each remembers the
// stored text it was decoded from (its merge base), so a save can merge three ways with whatever
// another device or screen stored meanwhile.
//
// Texts here are UTF-8 std::strings: a shop's lists reach 10^5 records and are handed to SQLite
// and the JSON encoder as they are.

#include "store/stored_list.h"
#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// A list of record objects (nlohmann::ordered_json objects, key order and number kinds kept).
class RecordList {
public:
    RecordList() = default;
    explicit RecordList(std::vector<Json> rows) : rows(std::move(rows)) {}

    std::vector<Json> rows;

    // The text the list was loaded from or last saved as (each row as the store keeps it); nothing
    // for a list built by the caller or loaded from a text that was not a list of records. Only
    // LocalDb sets it.
    std::optional<std::string> base() const;
    // Whether the list carries a base, without building its text.
    bool hasBase() const { return baseImage_ != nullptr; }

    std::size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    Json& operator[](std::size_t i) { return rows[i]; }
    const Json& operator[](std::size_t i) const { return rows[i]; }
    auto begin() { return rows.begin(); }
    auto end() { return rows.end(); }
    auto begin() const { return rows.begin(); }
    auto end() const { return rows.end(); }

    // The JSON text of the rows: a compact array, rows in their own key order.
    std::string encode() const { return encodeRows(rows); }
    static std::string encodeRows(const std::vector<Json>& rows);

private:
    friend class LocalDb;
    // The rows as the store handed them out and the store's version of them (0: not vouched for).
    store::ImagePtr baseImage_;
    std::int64_t baseVersion_ = 0;
};

// A map of texts to texts in stored order (shop information, organisation profile ...).
class TextMap {
public:
    TextMap() = default;

    // Keys and values in order; every value is a JSON string.
    Json entries = Json::object();

    const std::optional<std::string>& base() const { return base_; }

    std::optional<QString> value(const QString& key) const;
    QString valueOr(const QString& key, const QString& fallback = {}) const { return value(key).value_or(fallback); }
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    std::size_t size() const { return entries.size(); }

    std::string encode() const { return json::dump(entries); }

private:
    friend class LocalDb;
    std::optional<std::string> base_;
};
