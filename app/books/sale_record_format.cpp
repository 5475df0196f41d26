/*
 * Builds the JSON of a sale from the fields a writer filled in. The fields become one array of
 * optional values indexed by Key, and the chosen writer's order array then decides which of them
 * are stored and in what sequence. An edit starts from the same array, lays what the old sale
 * holds over it and is written in the editor's order. The old sale is only read, and nothing is
 * remembered between calls.
 */
#include "books/sale_record_format.h"

#include <array>
#include <cmath>
#include <span>

namespace kavlo::books {

// Named: the books' files are compiled together, and these short names are taken in others.
namespace sale_form {

std::string str(const QString& s) { return s.toStdString(); }

// Present and holding something other than null.
const Json* held(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into `object`, so it is good only while that object lives unchanged.
    return &*it;
}

// 2 to the power 53: from here on a double cannot tell every whole number apart. Staying below it
// also keeps the cast in serialOf within qint64.
constexpr double kExactLimit = 9007199254740992.0;

// Indexes both kNames and Values, so a new key must take the same place here and in kNames, before
// kKeyCount. A name forgotten there still compiles and leaves a null pointer at the end. The
// stored order does not depend on this one.
enum Key {
    docNo, debtAllocated, debtDueDate, id, items, total, date, shop, importBatch, importKind, importRef, importMethod,
    invoiceName, invoiceSerial, paymentStatus, paidAmount, paymentMethod, payments, customerName, customerPhone,
    customerId, fromQuoteId, seller, sellerId, saleMode, payMethod, note, lastEditedAt, status, modifiedBy, modifiedAt,
    kKeyCount
};

constexpr std::array<const char*, kKeyCount> kNames{
    "docNo", "debtAllocated", "debtDueDate", "id", "items", "total", "date", "shop", "importBatch", "importKind",
    "importRef", "importMethod", "invoiceName", "invoiceSerial", "paymentStatus", "paidAmount", "paymentMethod",
    "payments", "customerName", "customerPhone", "customerId", "fromQuoteId", "seller", "sellerId", "saleMode",
    "payMethod", "note", "lastEditedAt", "status", "modifiedBy", "modifiedAt"};

// Each writer's keys in the order it writes them.
constexpr Key kEditor[] = {docNo,         debtAllocated, debtDueDate,  items,        total,    date,
                           shop,          invoiceName,   invoiceSerial, paymentStatus, paidAmount, paymentMethod,
                           payments,      customerName,  customerPhone, customerId,   seller,   sellerId,
                           saleMode,      lastEditedAt,  id,           status,       modifiedBy, modifiedAt};
constexpr Key kQuoteConversion[] = {id,            items,      total,         date,         shop,         invoiceName,
                                    invoiceSerial, paymentStatus, paidAmount, paymentMethod, customerName, customerPhone,
                                    customerId,    fromQuoteId, saleMode,     debtDueDate};
constexpr Key kCashDesk[] = {id,           items,         total,      date,        invoiceName, paymentStatus,
                             paidAmount,   customerName,  customerPhone, customerId, debtDueDate, seller,
                             sellerId,     payMethod,     paymentMethod, note};
// Leaving a key out of an order is enough to keep it out of the sale: valuesOf fills "shop" and
// "invoiceSerial" for an import as well, and write passes over them.
constexpr Key kImport[] = {id,          items,        total,        date,         importBatch,   importKind, importRef,
                           importMethod, invoiceName, customerName, customerPhone, paymentStatus, paidAmount, customerId};

std::span<const Key> orderOf(SaleWriter writer) {
    switch (writer) {
        case SaleWriter::quoteConversion: return kQuoteConversion;
        case SaleWriter::cashDesk: return kCashDesk;
        case SaleWriter::import: return kImport;
        case SaleWriter::editor: break;
    }
    return kEditor;
}

using Values = std::array<std::optional<Json>, kKeyCount>;

Json itemsOf(const std::vector<Json>& lines) {
    // An explicit array makes a sale without lines store [] and not null.
    Json out = Json::array();
    for (const Json& line : lines) out.push_back(line);
    return out;
}

// What every writer decides the same way; an edit overrides some of it with what the old sale holds.
Values valuesOf(const SaleFields& f) {
    Values v;
    // A paid sale gets no due date key; for the others an empty date is still stored, as "".
    if (f.paymentStatus != QLatin1String("paid")) v[debtDueDate] = str(f.debtDueDate);
    v[id] = str(f.id);
    v[items] = itemsOf(f.items);
    v[total] = f.total;
    v[date] = str(f.now);
    v[shop] = f.shop.is_object() ? f.shop : Json::object();
    v[importBatch] = f.importBatch;
    v[importKind] = str(f.importKind);
    if (f.importRef) v[importRef] = str(*f.importRef);
    if (f.importMethod) v[importMethod] = str(*f.importMethod);
    v[invoiceName] = str(f.invoiceName);
    v[invoiceSerial] = f.invoiceSerial;
    v[paymentStatus] = str(f.paymentStatus);
    v[paidAmount] = f.paidAmount;
    v[paymentMethod] = str(f.paymentMethod);
    v[customerName] = str(f.customerName);
    v[customerPhone] = str(f.customerPhone);
    if (f.customerId) v[customerId] = str(*f.customerId);
    v[fromQuoteId] = str(f.fromQuoteId);
    if (f.sellerStamp.is_object()) {
        if (const Json* s = held(f.sellerStamp, "seller")) v[seller] = *s;
        if (const Json* s = held(f.sellerStamp, "sellerId")) v[sellerId] = *s;
    }
    if (f.wholesale) v[saleMode] = "wholesale";
    // An empty text fills its slot too, so a cash desk sale without a note stores "note": "".
    v[payMethod] = str(f.payMethod);
    v[note] = str(f.note);
    return v;
}

// An empty slot leaves its key out of the sale; no null is stored for it.
Json write(SaleWriter writer, const Values& v) {
    Json sale = Json::object();
    for (const Key key : orderOf(writer))
        if (v[key]) sale[kNames[key]] = *v[key];
    return sale;
}

// editedSale does not read this list but handles each key in its own statement, so a change to
// what an edit keeps belongs in both places.
const std::vector<const char*>& keptKeys() {
    static const std::vector<const char*> keys{"docNo", "debtAllocated", "debtDueDate", "date", "invoiceSerial",
                                               "payments", "seller", "sellerId", "id"};
    return keys;
}

std::vector<std::string> keysOf(SaleWriter writer) {
    std::vector<std::string> out;
    for (const Key key : orderOf(writer)) out.emplace_back(kNames[key]);
    return out;
}

std::optional<qint64> serialOf(const Json& sale) {
    const Json* value = held(sale, "invoiceSerial");
    if (!value) return std::nullopt;
    double number = 0;
    // Integers skip the double, so a serial above 2 to the power 53 comes through exact.
    if (value->is_number_integer()) {
        const qint64 n = value->get<qint64>();
        return n >= 0 ? std::optional<qint64>(n) : std::nullopt;
    }
    if (value->is_number_float()) {
        number = value->get<double>();
    } else if (value->is_string()) {
        bool ok = false;
        // " 12.9 " is trimmed, read as 12.9 and cut to 12 below; "" and "abc" fail to parse and
        // give nothing.
        number = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || number < 0 || number >= kExactLimit) return std::nullopt;
    return static_cast<qint64>(std::trunc(number));
}

Json newSale(const SaleFields& f, SaleWriter writer) { return write(writer, valuesOf(f)); }

Json editedSale(const Json& old, const SaleFields& f) {
    // Slots such as payMethod and note are filled here too, but the editor's order does not name
    // them, so they fall away in write.
    Values v = valuesOf(f);
    // valuesOf leaves these two empty: the old sale is their only source.
    for (const Key key : {docNo, debtAllocated})
        if (const Json* kept = held(old, kNames[key])) v[key] = *kept;
    // Only the presence of the old due date counts. The value written is the new one, even when
    // the sale is now paid.
    if (held(old, "debtDueDate")) v[debtDueDate] = str(f.debtDueDate);
    // While a return is active only the lines are held back; "total" and "paidAmount" still come
    // from `f`.
    if (const Json* oldItems = held(old, "items"); f.activeSellerReturn && oldItems) v[items] = *oldItems;
    if (const QString oldDate = json::text(old, "date"); !oldDate.isEmpty()) v[date] = str(oldDate);
    // valuesOf has already put f.invoiceSerial, 0 by default, in this slot, so it must be cleared
    // when the old sale has no readable serial. An old serial stored as "13" is written back as
    // the number 13.
    if (const std::optional<qint64> serial = serialOf(old)) v[invoiceSerial] = *serial;
    else v[invoiceSerial].reset();
    const Json* oldPayments = held(old, "payments");
    if (oldPayments && oldPayments->is_array() && !oldPayments->empty()) v[payments] = *oldPayments;
    // The seller stays the one who made the sale.
    v[seller].reset();
    v[sellerId].reset();
    // With the stamp's values cleared first, a sale that had no seller stays without one, whoever
    // edits it.
    for (const Key key : {seller, sellerId})
        if (const Json* kept = held(old, kNames[key])) v[key] = *kept;
    // valuesOf leaves this slot and the status and modified ones below unset, which is why a new
    // sale in the same editor order lacks them.
    v[lastEditedAt] = str(f.now);
    if (const QString oldId = json::text(old, "id"); !oldId.isEmpty()) v[id] = str(oldId);
    v[status] = "modified";
    v[modifiedBy] = str(f.modifiedBy);
    v[modifiedAt] = str(f.now);
    return write(SaleWriter::editor, v);
}

}  // namespace sale_form

// The sale_form:: prefix is needed: inside a member the bare name would find the member itself and
// call it without end.
const std::vector<const char*>& SaleRecordFormat::keptKeys() { return sale_form::keptKeys(); }
std::vector<std::string> SaleRecordFormat::keysOf(SaleWriter writer) { return sale_form::keysOf(writer); }
std::optional<qint64> SaleRecordFormat::serialOf(const Json& sale) { return sale_form::serialOf(sale); }
Json SaleRecordFormat::newSale(const SaleFields& fields, SaleWriter writer) { return sale_form::newSale(fields, writer); }
Json SaleRecordFormat::editedSale(const Json& old, const SaleFields& fields) { return sale_form::editedSale(old, fields); }

}  // namespace kavlo::books
