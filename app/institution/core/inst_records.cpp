/*
 * Converts the institution's documents, their lines and payments, and its products between stored
 * JSON maps and typed records, and works out a document's money figures and product quantities.
 * Reading goes through Reader, which takes a missing or null field as absent and remembers a field
 * of the wrong kind, so one bad field makes the record unreadable instead of half read. Writing
 * leaves out optional fields without a value, which read back as absent. The money figures are
 * worked out from the lines and payments at each call, so there is no stored total to keep in
 * step.
 */
#include "institution/core/inst_records.h"

#include "models/audit.h"
#include "utils/clock.h"
#include "utils/time_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kavlo::institution {

namespace {

// Reads fields of one map; the first value of a wrong kind marks the map unreadable.
class Reader {
public:
    // Keeps a reference to the map, which must outlive the reader.
    explicit Reader(const Json& map) : map_(map) {}

    // Once false it stays false, so callers can read a run of fields and test once at the end.
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    // Treats a stored null like a missing key, so neither counts as a wrong kind.
    const Json* present(const char* key) const {
        const Json* value = json::field(map_, key);
        return value && !value->is_null() ? value : nullptr;
    }
    // With `emptyIsAbsent`, an empty text also gives the fallback. A line stored with "kind" as ""
    // therefore keeps the default kind, while an empty "description" is simply empty.
    QString text(const char* key, const QString& fallback = {}, bool emptyIsAbsent = false) {
        const Json* value = present(key);
        if (!value) return fallback;
        if (!value->is_string()) {
            fail();
            return fallback;
        }
        const QString read = QString::fromStdString(value->get_ref<const std::string&>());
        return emptyIsAbsent && read.isEmpty() ? fallback : read;
    }
    // An empty text is kept as a value here; only a missing or null field answers nothing, and a
    // wrong kind also marks the map unreadable.
    std::optional<QString> optionalText(const char* key) {
        const Json* value = present(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) {
            fail();
            return std::nullopt;
        }
        return QString::fromStdString(value->get_ref<const std::string&>());
    }
    double number(const char* key, double fallback = 0) {
        const Json* value = present(key);
        if (!value) return fallback;
        return numberOf(*value, fallback);
    }
    // Takes the value itself, not a key, because the quantities under "stockApplied" are read
    // while iterating. A number stored as text, such as "5", is refused, not converted.
    double numberOf(const Json& value, double fallback) {
        if (!value.is_number()) {
            fail();
            return fallback;
        }
        return value.get<double>();
    }

private:
    const Json& map_;
    bool ok_ = true;
};

// Leaves the key out when there is no value, so that reading the map again gives nothing and not
// an empty text.
void putOptional(Json& out, const char* key, const std::optional<QString>& value) {
    if (value) out[key] = value->toStdString();
}

std::string s(const QString& text) { return text.toStdString(); }

}  // namespace

// Answers 0 for an id that is not listed, which lets productQuantities add to a product it has not
// met yet.
double quantityOf(const Quantities& quantities, const QString& productId) {
    for (const auto& [id, qty] : quantities)
        if (id == productId) return qty;
    return 0;
}

// Replaces the quantity in place or appends a new entry, so a list built through it holds each id
// once, in the order first seen.
void setQuantity(Quantities& quantities, const QString& productId, double quantity) {
    for (auto& [id, qty] : quantities)
        if (id == productId) {
            qty = quantity;
            return;
        }
    quantities.emplace_back(productId, quantity);
}

// The order of the entries does not matter, and quantities within 0.0001 count as equal, so 2
// matches 2.00005. The lists must have the same length: an extra entry makes them differ even when
// its quantity is 0. The comparison expects each id once, since quantityOf finds the first.
bool sameQuantities(const Quantities& a, const Quantities& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(),
                       [&b](const auto& entry) { return std::abs(entry.second - quantityOf(b, entry.first)) <= 0.0001; });
}

// ---- Lines and payments ------------------------------------------------------------------------

std::optional<InstDocLine> InstDocLine::fromMap(const Json& map) {
    if (!map.is_object()) return std::nullopt;
    Reader r(map);
    InstDocLine line;
    line.kind = r.text("kind", line.kind, true);
    line.description = r.text("description");
    line.productId = r.optionalText("productId");
    // A line stored without a quantity counts as one piece, whereas a missing price reads 0.
    line.qty = r.number("qty", 1);
    line.unit = r.text("unit");
    line.unitPrice = r.number("unitPrice");
    if (!r.ok()) return std::nullopt;
    return line;
}

Json InstDocLine::toMap() const {
    Json out = Json::object();
    out["kind"] = s(kind);
    out["description"] = s(description);
    putOptional(out, "productId", productId);
    out["qty"] = qty;
    out["unit"] = s(unit);
    out["unitPrice"] = unitPrice;
    return out;
}

std::optional<InstPayment> InstPayment::fromMap(const Json& map, const Clock& clock) {
    if (!map.is_object()) return std::nullopt;
    Reader r(map);
    InstPayment payment;
    payment.id = r.text("id", {}, true);
    // An id made here lives only in the answered payment; it becomes lasting when the caller
    // stores the map from toMap.
    if (payment.id.isEmpty()) payment.id = Audit::newId(&clock);
    payment.label = r.text("label");
    payment.amount = r.number("amount");
    payment.dueDate = r.optionalText("dueDate");
    payment.paidDate = r.optionalText("paidDate");
    payment.note = r.text("note");
    if (!r.ok()) return std::nullopt;
    return payment;
}

Json InstPayment::toMap() const {
    Json out = Json::object();
    out["id"] = s(id);
    out["label"] = s(label);
    out["amount"] = amount;
    putOptional(out, "dueDate", dueDate);
    putOptional(out, "paidDate", paidDate);
    out["note"] = s(note);
    return out;
}

// ---- Documents ---------------------------------------------------------------------------------

InstDocument InstDocument::make(const QString& docType, const Clock& clock) {
    InstDocument document;
    document.id = Audit::newId(&clock);
    document.docType = docType;
    document.issueDate = timetext::localIso(clock.now());
    return document;
}

// Reads a whole document or nothing: a single unreadable line or payment refuses it, so a later
// write cannot drop that part unnoticed.
std::optional<InstDocument> InstDocument::fromMap(const Json& map, const Clock& clock) {
    if (!map.is_object()) return std::nullopt;
    Reader r(map);
    InstDocument d;
    d.id = r.text("id", {}, true);
    if (d.id.isEmpty()) d.id = Audit::newId(&clock);
    d.docNo = r.text("docNo");
    d.docType = r.text("docType", d.docType, true);
    d.serial = r.text("serial");
    d.status = r.text("status", d.status, true);
    d.clientName = r.text("clientName");
    d.clientPhone = r.text("clientPhone");
    d.projectName = r.text("projectName");
    d.contractId = r.optionalText("contractId");
    const std::optional<QString> issued = r.optionalText("issueDate");
    // The current time stands in only for a missing or null date; an empty text stays as stored.
    d.issueDate = issued ? *issued : timetext::localIso(clock.now());
    d.dueDate = r.optionalText("dueDate");
    // A missing or null "lines" leaves the document without lines, while a value that is not a
    // list makes it unreadable.
    if (const Json* lines = r.present("lines")) {
        if (!lines->is_array()) return std::nullopt;
        for (const Json& element : *lines) {
            std::optional<InstDocLine> line = InstDocLine::fromMap(element);
            if (!line) return std::nullopt;
            d.lines.push_back(std::move(*line));
        }
    }
    d.taxRate = r.number("taxRate");
    d.paymentMode = r.text("paymentMode", d.paymentMode, true);
    if (const Json* payments = r.present("payments")) {
        if (!payments->is_array()) return std::nullopt;
        for (const Json& element : *payments) {
            std::optional<InstPayment> payment = InstPayment::fromMap(element, clock);
            if (!payment) return std::nullopt;
            d.payments.push_back(std::move(*payment));
        }
    }
    d.notes = r.text("notes");
    d.convertedToId = r.optionalText("convertedToId");
    d.quoteSourceId = r.optionalText("quoteSourceId");
    d.sellerId = r.optionalText("sellerId");
    d.seller = r.optionalText("seller");
    d.payMethod = r.optionalText("payMethod");
    if (const Json* applied = r.present("stockApplied")) {
        if (!applied->is_object()) return std::nullopt;
        for (auto it = applied->begin(); it != applied->end(); ++it) {
            // A null quantity reads 0, but one of the wrong kind marks the document unreadable
            // through the reader.
            const double qty = it.value().is_null() ? 0 : r.numberOf(it.value(), 0);
            // Appended without a search, as the keys of one JSON object are already distinct.
            d.stockApplied.emplace_back(QString::fromStdString(it.key()), qty);
        }
    }
    d.importBatch = r.optionalText("importBatch");
    d.importRef = r.optionalText("importRef");
    d.createdAt = r.optionalText("createdAt");
    d.modifiedBy = r.optionalText("modifiedBy");
    d.modifiedAt = r.optionalText("modifiedAt");
    d.deletedBy = r.optionalText("deletedBy");
    d.deletedAt = r.optionalText("deletedAt");
    // The field reads above only set the reader's flag, so this test must come after the last of
    // them.
    if (!r.ok()) return std::nullopt;
    return d;
}

// Must write the keys that fromMap reads: a field added to one and not the other is lost when a
// document is read and stored again.
Json InstDocument::toMap() const {
    Json out = Json::object();
    out["id"] = s(id);
    // An unnumbered document carries no "docNo" key at all, which reads back as an empty number.
    if (!docNo.isEmpty()) out["docNo"] = s(docNo);
    out["docType"] = s(docType);
    out["serial"] = s(serial);
    out["status"] = s(status);
    out["clientName"] = s(clientName);
    out["clientPhone"] = s(clientPhone);
    out["projectName"] = s(projectName);
    putOptional(out, "contractId", contractId);
    out["issueDate"] = s(issueDate);
    putOptional(out, "dueDate", dueDate);
    Json lineMaps = Json::array();
    for (const InstDocLine& line : lines) lineMaps.push_back(line.toMap());
    out["lines"] = std::move(lineMaps);
    out["taxRate"] = taxRate;
    out["paymentMode"] = s(paymentMode);
    Json paymentMaps = Json::array();
    for (const InstPayment& payment : payments) paymentMaps.push_back(payment.toMap());
    out["payments"] = std::move(paymentMaps);
    out["notes"] = s(notes);
    putOptional(out, "convertedToId", convertedToId);
    putOptional(out, "quoteSourceId", quoteSourceId);
    putOptional(out, "sellerId", sellerId);
    putOptional(out, "seller", seller);
    putOptional(out, "payMethod", payMethod);
    // An empty list is left out, and reading the map again gives an empty list.
    if (!stockApplied.empty()) {
        Json applied = Json::object();
        for (const auto& [id, qty] : stockApplied) applied[s(id)] = qty;
        out["stockApplied"] = std::move(applied);
    }
    putOptional(out, "importBatch", importBatch);
    putOptional(out, "importRef", importRef);
    putOptional(out, "createdAt", createdAt);
    putOptional(out, "modifiedBy", modifiedBy);
    putOptional(out, "modifiedAt", modifiedAt);
    putOptional(out, "deletedBy", deletedBy);
    putOptional(out, "deletedAt", deletedAt);
    return out;
}

double InstDocument::subtotal() const {
    double sum = 0;
    for (const InstDocLine& line : lines) sum += line.qty * line.unitPrice;
    return sum;
}

// The rate is a percentage. Lines of 2 at 50 and 1 at 20 give a subtotal of 120; a rate of 10 adds
// 12, for a total of 132. Nothing is rounded here.
double InstDocument::taxAmount() const { return subtotal() * (taxRate / 100); }

double InstDocument::total() const { return subtotal() + taxAmount(); }

// Payments not yet paid are skipped, so a planned instalment does not lower what remains.
double InstDocument::paidTotal() const {
    double sum = 0;
    for (const InstPayment& payment : payments)
        if (payment.isPaid()) sum += payment.amount;
    return sum;
}

// Held at 0 when more was paid than the total, so an overpayment never shows as a negative
// remainder.
double InstDocument::remaining() const { return std::max(0.0, total() - paidTotal()); }

QString InstDocument::paymentState() const {
    // Tested first, so a document with a total of 0 and no payment is "unpaid" even though nothing
    // remains.
    if (paidTotal() <= 0) return QStringLiteral("unpaid");
    // The margin keeps a tiny rounding remainder of the sums from showing a settled document as
    // "partial".
    if (remaining() > 0.0001) return QStringLiteral("partial");
    return QStringLiteral("paid");
}

double InstDocument::progressPercent() const {
    const double t = total();
    // Avoids dividing by a total of 0, and answers 0 for a negative one.
    if (t <= 0) return 0;
    // With 33 paid of 132 this gives 25; paying more than the total stops at 100.
    return std::clamp(paidTotal() / t * 100, 0.0, 100.0);
}

Quantities InstDocument::productQuantities() const {
    Quantities out;
    for (const InstDocLine& line : lines) {
        // Lines that are not products, or that name no product, move no quantity and are passed
        // over.
        if (!line.isProduct() || !line.productId || line.productId->isEmpty()) continue;
        // Adds up lines of the same product: 3 on one line and 2 on another give a single entry of
        // 5, so the list keeps each id once, as sameQuantities expects.
        setQuantity(out, *line.productId, quantityOf(out, *line.productId) + line.qty);
    }
    return out;
}

// ---- Products ----------------------------------------------------------------------------------

namespace {

// Every field a product reads, by kind: a product holding one of another kind is unreadable (and
// kept as stored), whether it is read whole or in brief.
constexpr const char* kProductTexts[] = {"id",        "docNo",      "name",       "code",     "category",
                                         "unit",      "notes",      "status",     "importBatch", "createdAt",
                                         "modifiedBy", "modifiedAt", "deletedBy", "deletedAt"};
// A field added to fromMap belongs in one of these tables too. Otherwise briefOf, which does not
// test the reader afterwards, would accept a product that fromMap refuses.
constexpr const char* kProductNumbers[] = {"buyPrice", "sellPrice", "qty", "minQty"};

// Missing and null fields pass; only a value of the wrong kind refuses the map. An empty object is
// therefore readable and gives a product of defaults.
bool productReadable(const Json& map) {
    if (!map.is_object()) return false;
    Reader r(map);
    for (const char* key : kProductTexts)
        if (const Json* value = r.present(key); value && !value->is_string()) return false;
    for (const char* key : kProductNumbers)
        if (const Json* value = r.present(key); value && !value->is_number()) return false;
    return true;
}

}  // namespace

// Needs no clock because it reads no id and so never has to make one. Fields it does not answer
// are still checked, so a product with a bad "minQty" is refused here as it is by fromMap.
std::optional<InstProduct::Brief> InstProduct::briefOf(const Json& map) {
    if (!productReadable(map)) return std::nullopt;
    Reader r(map);
    Brief b;
    b.name = r.text("name");
    // A missing or empty status counts as active.
    b.deleted = r.text("status", QStringLiteral("active"), true) == QLatin1String("deleted");
    b.buyPrice = r.number("buyPrice");
    b.sellPrice = r.number("sellPrice");
    b.qty = r.number("qty");
    return b;
}

std::optional<InstProduct> InstProduct::fromMap(const Json& map, const Clock& clock) {
    if (!productReadable(map)) return std::nullopt;
    Reader r(map);
    InstProduct p;
    p.id = r.text("id", {}, true);
    // Two reads of a row without an id do not share a lasting one: the id made here is not written
    // into the map passed in.
    if (p.id.isEmpty()) p.id = Audit::newId(&clock);
    p.docNo = r.text("docNo");
    p.name = r.text("name");
    p.code = r.text("code");
    p.category = r.text("category");
    p.unit = r.text("unit");
    p.buyPrice = r.number("buyPrice");
    p.sellPrice = r.number("sellPrice");
    p.qty = r.number("qty");
    p.minQty = r.number("minQty");
    p.notes = r.text("notes");
    p.status = r.text("status", p.status, true);
    p.importBatch = r.optionalText("importBatch");
    p.createdAt = r.optionalText("createdAt");
    p.modifiedBy = r.optionalText("modifiedBy");
    p.modifiedAt = r.optionalText("modifiedAt");
    p.deletedBy = r.optionalText("deletedBy");
    p.deletedAt = r.optionalText("deletedAt");
    if (!r.ok()) return std::nullopt;
    return p;
}

// Builds a fresh map from the known fields, so a row replaced by it holds nothing else. The prices
// and quantities are written even when 0, while the number and the optional texts are left out
// when there is none.
Json InstProduct::toMap() const {
    Json out = Json::object();
    out["id"] = s(id);
    if (!docNo.isEmpty()) out["docNo"] = s(docNo);
    putOptional(out, "importBatch", importBatch);
    out["name"] = s(name);
    out["code"] = s(code);
    out["category"] = s(category);
    out["unit"] = s(unit);
    out["buyPrice"] = buyPrice;
    out["sellPrice"] = sellPrice;
    out["qty"] = qty;
    out["minQty"] = minQty;
    out["notes"] = s(notes);
    out["status"] = s(status);
    putOptional(out, "createdAt", createdAt);
    putOptional(out, "modifiedBy", modifiedBy);
    putOptional(out, "modifiedAt", modifiedAt);
    putOptional(out, "deletedBy", deletedBy);
    putOptional(out, "deletedAt", deletedAt);
    return out;
}

}  // namespace kavlo::institution
