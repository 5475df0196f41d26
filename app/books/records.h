#pragma once
// Typed views of the stored records. A view holds a reference to the record's JSON object and
// reads its fields with defaults (a missing field or one of another kind gives the default); the
// views that write change the object in place, so key order, number kinds (4 stays 4, 4.0 stays
// 4.0) and the fields this version does not know survive, and a record nobody touched encodes to
// the same text. A view must not outlive its record.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace kavlo::books {

// A product of the shop's inventory (list keys::inventory), as the dashboard and the stock alerts
// read it.
class ProductRecord {
public:
    explicit ProductRecord(const Json& record) : record_(&record) {}

    QString name() const { return json::text(*record_, "name"); }
    // Stock brought in and stock out; absent = 0.
    double quantity() const { return json::number(*record_, "quantity"); }
    double sold() const { return json::number(*record_, "sold"); }
    double remaining() const { return quantity() - sold(); }
    // Nothing when absent or not a number.
    std::optional<double> lowStockThreshold() const { return json::numberOpt(*record_, "lowStockThreshold"); }
    QString status() const { return json::text(*record_, "status"); }
    bool isDeleted() const { return status() == QLatin1String("deleted"); }

    const Json& json() const { return *record_; }

private:
    const Json* record_;
};

// A sale (list keys::sales), as the dashboard reads it.
class SaleRecord {
public:
    explicit SaleRecord(const Json& record) : record_(&record) {}

    QString status() const { return json::text(*record_, "status"); }
    bool isTrashed() const { return status() == QLatin1String("trashed"); }
    QString date() const { return json::text(*record_, "date"); }  // ISO-8601 text
    double total() const { return json::number(*record_, "total"); }
    QString customerName() const { return json::text(*record_, "customerName"); }

    const Json& json() const { return *record_; }

private:
    const Json* record_;
};

// Any record that carries a document number (the lists of kNumberedLists), as the document lookup
// and the number chip read it.
class NumberedRecord {
public:
    explicit NumberedRecord(const Json& record) : record_(&record) {}

    // The stored text of "docNo"; empty when absent or not a text.
    QString docNo() const { return json::text(*record_, "docNo"); }
    // The first of "invoiceName", "customerName", "clientName", "name", "title", "supplier",
    // "description", "note" with something other than blanks, trimmed.
    std::optional<QString> label() const;
    // The first non-empty text of "date", "issueDate", "createdAt", "startDate", as stored.
    std::optional<QString> date() const;
    // The first number of "total", "amount", "salary", "cost".
    std::optional<double> amount() const;

    const Json& json() const { return *record_; }

private:
    const Json* record_;
};

// The shop's or the institution's profile (maps keys::shopInfo and keys::orgInfo), as the home
// screens' headers read it.
class ProfileView {
public:
    explicit ProfileView(const TextMap& map) : map_(&map) {}

    QString name() const { return map_->valueOr(QStringLiteral("name")); }
    QString logoPath() const { return map_->valueOr(QStringLiteral("logo")); }

private:
    const TextMap* map_;
};

// A staff account (list keys::staffAccounts) changed in place. Reading a whole account with its
// rules (a missing role is "seller", an unreadable creation time is now) is SellerAccount's.
class StaffAccountRecord {
public:
    explicit StaffAccountRecord(Json& record) : record_(&record) {}

    // The id as text (json::idOf): a number is read as its JSON text.
    QString id() const { return json::idOf(*record_); }

    void setName(const QString& name) { setText("name", name); }
    void setPassword(const QString& digest) { setText("password", digest); }
    void setRole(const QString& role) { setText("role", role); }
    void setCashBox(bool on) { (*record_)["cashBox"] = on; }

private:
    void setText(const char* key, const QString& value) { (*record_)[key] = value.toStdString(); }
    Json* record_;
};

// ---- A record as a screen saw it ----------------------------------------------------------------

// A record of a list as a screen saw it: its position and its key. An action that ran after a wait
// finds it again with `locate`: a list read again meanwhile may have moved it.
struct RecordRef {
    std::size_t index = 0;
    QString key;  // recordRefKey; empty: the record at the position as it stands

    // The record at `index` of `rows`, named by its key.
    static RecordRef at(const std::vector<Json>& rows, std::size_t index);
};
// The key a screen names a record by: its id (json::idOf), else its "docNo" in text form; empty when
// it has neither.
QString recordRefKey(const Json& record);
// Where the record is now: at its position when the record there still has its key (with an empty
// key, whatever record stands there), else the first record with the key; nothing when it is gone.
std::optional<std::size_t> locate(const std::vector<Json>& rows, const RecordRef& ref);

}  // namespace kavlo::books
