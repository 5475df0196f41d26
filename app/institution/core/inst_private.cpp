/*
 * Converts accounts, deals and their entries between stored JSON maps and records, and works out
 * how far a deal has come. Reading is all or nothing: the fields go through one reader that
 * remembers a value of the wrong kind, and the record is refused at the end if there was one. A
 * deal reads its entries the same way and fails with them. Totals, status and progress are not
 * stored figures but are computed from the entries on each call, so they follow any change to the
 * entries.
 */
#include "institution/core/inst_private.h"

#include "models/audit.h"
#include "utils/clock.h"
#include "utils/time_text.h"

#include <algorithm>

namespace kavlo::institution {

namespace {

// Reads the fields of one stored map; the first value of a wrong kind marks it unreadable.
class PrivateFields {
public:
    // Keeps only a reference, so the map must outlive the reader.
    explicit PrivateFields(const Json& map) : map_(map) {}
    bool ok() const { return ok_; }

    // Treats a stored null like a missing key, so neither makes a record unreadable.
    const Json* present(const char* key) const {
        const Json* value = json::field(map_, key);
        return value && !value->is_null() ? value : nullptr;
    }
    // A wrong kind still answers the fallback, which lets the caller read on without checks; the
    // result may only be used once ok() has been asked.
    QString text(const char* key, const QString& fallback = {}) {
        const Json* value = present(key);
        if (!value) return fallback;
        if (!value->is_string()) {
            ok_ = false;
            return fallback;
        }
        return QString::fromStdString(value->get_ref<const std::string&>());
    }
    // An empty text counts as absent.
    QString nonEmpty(const char* key, const QString& fallback) {
        const QString read = text(key);
        return read.isEmpty() ? fallback : read;
    }
    // Keeps "absent" apart from "stored empty", so an empty text is written back as it was.
    std::optional<QString> optionalText(const char* key) {
        if (!present(key)) return std::nullopt;
        return text(key);
    }
    double number(const char* key) {
        const Json* value = present(key);
        if (!value) return 0;
        if (!value->is_number()) {
            ok_ = false;
            return 0;
        }
        return value->get<double>();
    }
    void fail() { ok_ = false; }

private:
    const Json& map_;
    bool ok_ = true;
};

std::string utf8(const QString& text) { return text.toStdString(); }

// Writes only what is set, so a record never modified or deleted gets no such keys.
void putPrivateAudit(Json& out, const std::optional<QString>& createdAt, const std::optional<QString>& modifiedBy,
              const std::optional<QString>& modifiedAt, const std::optional<QString>& deletedBy,
              const std::optional<QString>& deletedAt) {
    if (createdAt) out["createdAt"] = utf8(*createdAt);
    if (modifiedBy) out["modifiedBy"] = utf8(*modifiedBy);
    if (modifiedAt) out["modifiedAt"] = utf8(*modifiedAt);
    if (deletedBy) out["deletedBy"] = utf8(*deletedBy);
    if (deletedAt) out["deletedAt"] = utf8(*deletedAt);
}

// Works for any record with these five optional texts; the keys must match those putPrivateAudit
// writes.
template <typename Record>
void readPrivateAudit(PrivateFields& f, Record& r) {
    r.createdAt = f.optionalText("createdAt");
    r.modifiedBy = f.optionalText("modifiedBy");
    r.modifiedAt = f.optionalText("modifiedAt");
    r.deletedBy = f.optionalText("deletedBy");
    r.deletedAt = f.optionalText("deletedAt");
}

// Slack for sums of decimals: ten receipts of 0.1 add up to 0.9999999999999999, which must still
// count as 1. Used for both quantity and money.
constexpr double kDealDone = 0.0001;

}  // namespace

// ---- Accounts --------------------------------------------------------------------------------------

std::optional<PrivateAccount> PrivateAccount::fromMap(const Json& map, const Clock& clock) {
    if (!map.is_object()) return std::nullopt;
    PrivateFields f(map);
    PrivateAccount a;
    a.id = f.text("id");
    a.docNo = f.text("docNo");
    a.name = f.text("name");
    a.phone = f.text("phone");
    a.notes = f.text("notes");
    a.photo = f.text("photo");
    // A missing or empty status keeps the default the record was constructed with.
    a.status = f.nonEmpty("status", a.status);
    readPrivateAudit(f, a);
    if (!f.ok()) return std::nullopt;
    // Made only after the whole map was accepted. A map stored without an id gets a new one on
    // each read until the record is written back.
    if (a.id.isEmpty()) a.id = Audit::newId(&clock);
    return a;
}

Json PrivateAccount::toMap() const {
    Json out = Json::object();
    out["id"] = utf8(id);
    // Left out when empty; reading a missing one gives an empty text again.
    if (!docNo.isEmpty()) out["docNo"] = utf8(docNo);
    out["name"] = utf8(name);
    out["phone"] = utf8(phone);
    out["notes"] = utf8(notes);
    out["photo"] = utf8(photo);
    out["status"] = utf8(status);
    putPrivateAudit(out, createdAt, modifiedBy, modifiedAt, deletedBy, deletedAt);
    return out;
}

// ---- Entries ---------------------------------------------------------------------------------------

std::optional<DealEntry> DealEntry::fromMap(const Json& map, const Clock& clock) {
    if (!map.is_object()) return std::nullopt;
    PrivateFields f(map);
    DealEntry e;
    e.id = f.text("id");
    e.type = f.nonEmpty("type", e.type);
    // Only a missing or null date becomes the current time; a stored empty text stays empty.
    e.date = f.present("date") ? f.text("date") : timetext::localIso(clock.now());
    e.qty = f.number("qty");
    e.amount = f.number("amount");
    e.method = f.text("method");
    e.notes = f.text("notes");
    e.photo = f.text("photo");
    if (!f.ok()) return std::nullopt;
    if (e.id.isEmpty()) e.id = Audit::newId(&clock);
    return e;
}

Json DealEntry::toMap() const {
    Json out = Json::object();
    out["id"] = utf8(id);
    out["type"] = utf8(type);
    out["date"] = utf8(date);
    out["qty"] = qty;
    out["amount"] = amount;
    out["method"] = utf8(method);
    out["notes"] = utf8(notes);
    out["photo"] = utf8(photo);
    return out;
}

// ---- Deals -----------------------------------------------------------------------------------------

std::optional<PrivateDeal> PrivateDeal::fromMap(const Json& map, const Clock& clock) {
    if (!map.is_object()) return std::nullopt;
    PrivateFields f(map);
    PrivateDeal d;
    d.id = f.text("id");
    d.docNo = f.text("docNo");
    d.accountId = f.text("accountId");
    d.title = f.text("title");
    d.productName = f.text("productName");
    d.unit = f.text("unit");
    d.requestedQty = f.number("requestedQty");
    d.unitPrice = f.number("unitPrice");
    d.notes = f.text("notes");
    // Lenient unlike the other fields: a value that is not a boolean reads as not cancelled and
    // does not refuse the deal.
    if (const Json* cancelled = f.present("cancelled")) d.cancelled = cancelled->is_boolean() && cancelled->get<bool>();
    // Missing or null means a deal without entries. One entry that cannot be read refuses the
    // whole deal, since skipping it would give wrong totals and lose it on the next write.
    if (const Json* entries = f.present("entries")) {
        if (!entries->is_array()) return std::nullopt;
        for (const Json& entry : *entries) {
            std::optional<DealEntry> read = DealEntry::fromMap(entry, clock);
            if (!read) return std::nullopt;
            d.entries.push_back(std::move(*read));
        }
    }
    // The stored status is separate from dealStatus(), which does not look at it.
    d.status = f.nonEmpty("status", d.status);
    readPrivateAudit(f, d);
    if (!f.ok()) return std::nullopt;
    if (d.id.isEmpty()) d.id = Audit::newId(&clock);
    return d;
}

Json PrivateDeal::toMap() const {
    Json out = Json::object();
    out["id"] = utf8(id);
    if (!docNo.isEmpty()) out["docNo"] = utf8(docNo);
    out["accountId"] = utf8(accountId);
    out["title"] = utf8(title);
    out["productName"] = utf8(productName);
    out["unit"] = utf8(unit);
    out["requestedQty"] = requestedQty;
    out["unitPrice"] = unitPrice;
    out["notes"] = utf8(notes);
    out["cancelled"] = cancelled;
    Json list = Json::array();
    for (const DealEntry& e : entries) list.push_back(e.toMap());
    out["entries"] = std::move(list);
    out["status"] = utf8(status);
    putPrivateAudit(out, createdAt, modifiedBy, modifiedAt, deletedBy, deletedAt);
    return out;
}

// Sums money from payment entries only; an amount on another type of entry has no effect.
double PrivateDeal::paidTotal() const {
    double sum = 0;
    for (const DealEntry& e : entries)
        if (e.isPay()) sum += e.amount;
    return sum;
}

double PrivateDeal::receivedQty() const {
    double sum = 0;
    for (const DealEntry& e : entries)
        if (e.isReceive()) sum += e.qty;
    return sum;
}

// Never below 0: a value of 100 with 120 paid leaves 0, so an overpayment does not show here.
double PrivateDeal::remainingAmount() const { return std::max(0.0, totalValue() - paidTotal()); }

double PrivateDeal::remainingQty() const { return std::max(0.0, requestedQty - receivedQty()); }

// The order of the checks matters: cancelled wins over everything, and a deal without entries is
// "new" even when it asks for nothing. After that both sides must be done: 10 of 10 received with
// 60 of 100 paid is still "in_progress". A side with nothing requested or no value counts as done.
QString PrivateDeal::dealStatus() const {
    if (cancelled) return QStringLiteral("cancelled");
    if (entries.empty()) return QStringLiteral("new");
    const bool quantityDone = requestedQty <= 0 || receivedQty() >= requestedQty - kDealDone;
    const double value = totalValue();
    const bool moneyDone = value <= 0 || paidTotal() >= value - kDealDone;
    return quantityDone && moneyDone ? QStringLiteral("completed") : QStringLiteral("in_progress");
}

// The average of the two sides: 5 of 10 received and everything paid gives (0.5 + 1) / 2, so 75.
// Each side is capped at 1 first, so receiving too much cannot hide missing money. A side with
// nothing due counts as 1, which also avoids dividing by 0.
double PrivateDeal::progressPercent() const {
    const double quantity = requestedQty > 0 ? std::clamp(receivedQty() / requestedQty, 0.0, 1.0) : 1.0;
    const double value = totalValue();
    const double money = value > 0 ? std::clamp(paidTotal() / value, 0.0, 1.0) : 1.0;
    return std::clamp((quantity + money) / 2 * 100, 0.0, 100.0);
}

std::optional<DealEntry> PrivateDeal::lastEntry() const {
    if (entries.empty()) return std::nullopt;
    std::vector<const DealEntry*> sorted;
    for (const DealEntry& e : entries) sorted.push_back(&e);
    // Sorts pointers, so the entries keep their own order. Dates are compared as text, and with
    // equal dates the stable sort leaves the one listed later at the back, so that one is
    // answered.
    std::stable_sort(sorted.begin(), sorted.end(), [](const DealEntry* a, const DealEntry* b) { return a->date < b->date; });
    return *sorted.back();
}

}  // namespace kavlo::institution
