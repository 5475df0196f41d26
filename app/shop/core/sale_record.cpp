/*
 * Builds the JSON map stored for a sale, either fresh from the commit's decisions or, for an edit,
 * again from an empty object. Each path writes the keys that precede the items itself, hands the
 * middle of the map to writeBody and then adds the closing keys, so a key moved in one path has to
 * move in the other. Old values reach an edited sale through held and serialOf, which report an
 * absent or null value as nothing.
 */
#include "shop/core/sale_record.h"

#include <cmath>

namespace kavlo::shop {

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// Present and holding something other than null.
const Json* held(const Json& object, const char* key) {
    // The result points into `object`, so it is good only while that map lives and is not changed.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// 2 to the power 53. Below it a double holds each whole number exactly, so the cast in serialOf
// can neither overflow nor pick a neighbouring serial.
constexpr double kExactLimit = 9007199254740992.0;

// The part shared by both paths, from "items" on; `date`, `serial` and the edit's extras are decided by
// the caller.
void writeBody(Json& sale, const SaleFields& f, const Json& items, const QString& date, std::optional<qint64> serial,
               const Json* payments) {
    sale["items"] = items;
    sale["total"] = f.total;
    sale["date"] = str(date);
    sale["shop"] = f.shop.is_object() ? f.shop : Json::object();
    sale["invoiceName"] = str(f.invoiceName);
    if (serial) sale["invoiceSerial"] = *serial;
    sale["paymentStatus"] = str(f.paymentStatus);
    sale["paidAmount"] = f.paidAmount;
    sale["paymentMethod"] = str(f.paymentMethod);
    if (payments) sale["payments"] = *payments;
    sale["customerName"] = str(f.customerName);
    sale["customerPhone"] = str(f.customerPhone);
    if (f.customerId) sale["customerId"] = str(*f.customerId);
}

Json itemsOf(const std::vector<Json>& lines) {
    Json items = Json::array();
    for (const Json& line : lines) items.push_back(line);
    return items;
}

}  // namespace

// editedSale does not read this list but treats each key in its own way, so a key added here is
// kept only once editedSale copies it too.
const std::vector<const char*>& SaleRecordFormat::keptKeys() {
    static const std::vector<const char*> keys{"docNo", "debtAllocated", "debtDueDate", "date", "invoiceSerial",
                                               "payments", "seller", "sellerId", "id"};
    return keys;
}

std::optional<qint64> SaleRecordFormat::serialOf(const Json& sale) {
    const Json* value = held(sale, "invoiceSerial");
    if (!value) return std::nullopt;
    double number = 0;
    if (value->is_number_integer()) {
        // An integer does not pass through a double, so kExactLimit does not apply to it.
        const qint64 n = value->get<qint64>();
        return n >= 0 ? std::optional<qint64>(n) : std::nullopt;
    }
    if (value->is_number_float()) {
        number = value->get<double>();
    } else if (value->is_string()) {
        bool ok = false;
        number = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || number < 0 || number >= kExactLimit) return std::nullopt;
    return static_cast<qint64>(std::trunc(number));
}

Json SaleRecordFormat::newSale(const SaleFields& f) {
    Json sale = Json::object();
    if (f.paymentStatus != QLatin1String("paid")) sale["debtDueDate"] = str(f.debtDueDate);
    writeBody(sale, f, itemsOf(f.items), f.now, f.invoiceSerial, nullptr);
    if (f.sellerStamp.is_object()) {
        for (const char* key : {"seller", "sellerId"}) {
            if (const Json* v = held(f.sellerStamp, key)) sale[key] = *v;
        }
    }
    if (f.wholesale) sale["saleMode"] = "wholesale";
    sale["id"] = str(f.id);
    return sale;
}

Json SaleRecordFormat::editedSale(const Json& old, const SaleFields& f) {
    Json sale = Json::object();
    for (const char* key : {"docNo", "debtAllocated"}) {
        if (const Json* v = held(old, key)) sale[key] = *v;
    }
    // The old due date decides only whether the key stays; its value comes from the fields, even
    // for a sale that is now paid.
    if (f.paymentStatus != QLatin1String("paid") || held(old, "debtDueDate")) sale["debtDueDate"] = str(f.debtDueDate);

    const Json* oldItems = held(old, "items");
    const Json items = f.activeSellerReturn && oldItems ? *oldItems : itemsOf(f.items);
    const QString oldDate = json::text(old, "date");
    const Json* oldPayments = held(old, "payments");
    const bool keepPayments = oldPayments && oldPayments->is_array() && !oldPayments->empty();
    // The serial is read from the old sale and f.invoiceSerial is ignored, so an edit does not
    // renumber an invoice.
    writeBody(sale, f, items, oldDate.isEmpty() ? f.now : oldDate, serialOf(old), keepPayments ? oldPayments : nullptr);

    for (const char* key : {"seller", "sellerId"}) {
        if (const Json* v = held(old, key)) sale[key] = *v;
    }
    if (f.wholesale) sale["saleMode"] = "wholesale";
    sale["lastEditedAt"] = str(f.now);
    const QString oldId = json::text(old, "id");
    sale["id"] = str(oldId.isEmpty() ? f.id : oldId);
    sale["status"] = "modified";
    sale["modifiedBy"] = str(f.modifiedBy);
    sale["modifiedAt"] = str(f.now);
    return sale;
}

}  // namespace kavlo::shop
