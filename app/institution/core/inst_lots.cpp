/*
 * Keeps the dated stock lots in one JSON tree and answers what is left, what may be sold and which
 * key took what. The constructor parses the stored text into the tree, the operations edit it in
 * place and raise a changed flag, and text() hands it back for storing. Remaining stock is never
 * stored: it is worked out from each lot's "qty" and "consumed", so taking stock raises "consumed"
 * and giving it back lowers it. consume and restore are a pair joined by the key, since restore
 * can only undo the allocations consume recorded under it.
 */
#include "institution/core/inst_lots.h"

#include "models/audit.h"
#include "stock/core/stock_expiry.h"
#include "utils/clock.h"
#include "utils/time_text.h"

#include <algorithm>
#include <set>

namespace kavlo::institution {

namespace {

// A missing or non-number field counts as 0, so a damaged lot has nothing remaining instead of
// stopping the walk.
double numberIn(const Json& map, const char* key) {
    const Json* value = json::field(map, key);
    return value && value->is_number() ? value->get<double>() : 0;
}

bool ofProduct(const Json& lot, const QString& productId) {
    return lot.is_object() && json::textForm(lot, "productId") == productId;
}

std::string expiryText(const Json& lot) {
    const Json* value = json::field(lot, "expiry");
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Answers a reference to a static null when the lot has no expiry, so callers get something that
// outlives the call.
const Json& expiryOf(const Json& lot) {
    static const Json none;
    const Json* value = json::field(lot, "expiry");
    return value ? *value : none;
}

// Absent and null both pass, because text() and the accessors fill those in; only a value of
// another kind makes the stored text unreadable.
bool shapeIs(const Json& root, const char* key, bool array) {
    const Json* value = json::field(root, key);
    if (!value || value->is_null()) return true;
    return array ? value->is_array() : value->is_object();
}

}  // namespace

Json InstLots::empty() {
    Json root = Json::object();
    root["tracked"] = Json::object();
    root["lots"] = Json::array();
    root["allocs"] = Json::object();
    return root;
}

InstLots::InstLots(const std::optional<std::string>& stored, const QDate& today) : today_(today) {
    // No text or a blank one is a normal first use: the tree keeps its empty default and the lots
    // stay writable.
    if (!stored || QString::fromStdString(*stored).trimmed().isEmpty()) return;
    std::optional<Json> parsed = json::parse(*stored);
    if (!parsed || !parsed->is_object() || !shapeIs(*parsed, "tracked", false) || !shapeIs(*parsed, "lots", true) ||
        !shapeIs(*parsed, "allocs", false)) {
        unreadable_ = true;
        return;
    }
    root_ = std::move(*parsed);
}

// Fills the gaps in a copy, so asking for the text alters neither the tree nor the changed flag.
std::optional<std::string> InstLots::text() const {
    if (unreadable_) return std::nullopt;
    Json out = root_;
    for (const char* key : {"tracked", "lots", "allocs"}) {
        Json* value = out.contains(key) ? &out[key] : nullptr;
        if (!value || value->is_null()) out[key] = std::string_view(key) == "lots" ? Json::array() : Json::object();
    }
    return json::dump(out);
}

// Creates the array when it is absent or null. The constructor has already refused any other kind,
// so no stored lots are overwritten here.
Json& InstLots::lotsArray() {
    Json& lots = root_["lots"];
    if (!lots.is_array()) lots = Json::array();
    return lots;
}

Json& InstLots::allocsObject() {
    Json& allocs = root_["allocs"];
    if (!allocs.is_object()) allocs = Json::object();
    return allocs;
}

// Only a stored true counts; a missing id, false or a value of another kind reads as not tracked.
bool InstLots::isTracked(const QString& productId) const {
    const Json* tracked = json::field(root_, "tracked");
    if (!tracked || !tracked->is_object()) return false;
    const Json* value = json::field(*tracked, productId.toStdString());
    return value && value->is_boolean() && value->get<bool>();
}

// Switching off stores false and keeps the key. The changed flag is raised even when the value was
// already the same.
void InstLots::setTracked(const QString& productId, bool tracked) {
    Json& map = root_["tracked"];
    if (!map.is_object()) map = Json::object();
    map[productId.toStdString()] = tracked;
    changed_ = true;
}

double InstLots::remainingOf(const Json& lot) { return numberIn(lot, "qty") - numberIn(lot, "consumed"); }

std::vector<const Json*> InstLots::lotsOf(const QString& productId) const {
    std::vector<const Json*> out;
    const Json* lots = json::field(root_, "lots");
    if (!lots || !lots->is_array()) return out;
    for (const Json& lot : *lots)
        if (ofProduct(lot, productId) && remainingOf(lot) > 0) out.push_back(&lot);
    // The dates are compared as text, so a lot without an expiry text sorts first. The stable sort
    // keeps lots of the same date in stored order, which makes it predictable which one is used
    // first.
    std::stable_sort(out.begin(), out.end(), [](const Json* a, const Json* b) { return expiryText(*a) < expiryText(*b); });
    return out;
}

// Must order lots exactly as lotsOf does, so that what is shown as next to expire is also what
// consume takes first. The pointers hold only while the lots array does not grow or get replaced.
std::vector<Json*> InstLots::lotsOfMutable(const QString& productId, bool withEmpty) {
    std::vector<Json*> out;
    for (Json& lot : lotsArray())
        if (ofProduct(lot, productId) && (withEmpty || remainingOf(lot) > 0)) out.push_back(&lot);
    std::stable_sort(out.begin(), out.end(), [](const Json* a, const Json* b) { return expiryText(*a) < expiryText(*b); });
    return out;
}

bool InstLots::hasAnyLot(const QString& productId) const {
    const Json* lots = json::field(root_, "lots");
    if (!lots || !lots->is_array()) return false;
    return std::any_of(lots->begin(), lots->end(), [&](const Json& lot) { return ofProduct(lot, productId); });
}

// Counts every lot with something remaining, expired ones included; sellable is the one that
// leaves those out.
double InstLots::datedRemaining(const QString& productId) const {
    double sum = 0;
    for (const Json* lot : lotsOf(productId)) sum += remainingOf(*lot);
    return sum;
}

// With 10 in stock and 7 in lots, 3 have no known date. With 5 in stock and 7 in lots the
// difference is negative and 0 is answered.
double InstLots::unknownQty(const QString& productId, double stock) const {
    return std::max(0.0, stock - datedRemaining(productId));
}

// Stock without a lot does not count for a tracked product: 10 in stock with 7 unexpired gives 7.
// The stock is still the ceiling, so 5 in stock with 7 unexpired gives 5.
double InstLots::sellable(const QString& productId, double stock) const {
    if (!isTracked(productId)) return stock;
    double unexpired = 0;
    for (const Json* lot : lotsOf(productId))
        if (!stock::StockExpiry::isExpired(expiryOf(*lot), today_))
            unexpired += remainingOf(*lot);
    return std::min(unexpired, stock);
}

// Taking 5 from lots with 3 and 4 remaining empties the first, takes 2 from the second and records
// two parts, {3} and {2}.
void InstLots::consume(const QString& productId, const QString& key, double qty) {
    const bool tracked = isTracked(productId);
    Json taken = Json::array();
    double left = qty;
    for (Json* lot : lotsOfMutable(productId, false)) {
        if (left <= 0) break;
        // Skips instead of stopping, because expired lots sort ahead of the ones that can still be
        // used.
        if (tracked && stock::StockExpiry::isExpired(expiryOf(*lot), today_)) continue;
        const double take = std::min(left, remainingOf(*lot));
        (*lot)["consumed"] = numberIn(*lot, "consumed") + take;
        taken.push_back(Json{{"lot", json::textForm(*lot, "id").toStdString()}, {"qty", take}});
        left -= take;
    }
    // Leaves before the key is touched, so a call that took nothing adds no empty list under it.
    if (taken.empty()) return;
    // A key used before keeps its earlier parts and the new ones go behind them; restore relies on
    // this order to undo the newest first.
    Json& list = allocsObject()[key.toStdString()];
    if (!list.is_array()) list = Json::array();
    for (Json& part : taken) list.push_back(std::move(part));
    changed_ = true;
}

Json* InstLots::lotById(const std::string& id) {
    for (Json& lot : lotsArray())
        if (lot.is_object() && json::textForm(lot, "id").toStdString() == id) return &lot;
    return nullptr;
}

// With parts of 3 and 2 under the key, giving back 4 returns the whole 2, then 2 of the 3, and
// leaves a part of 1. Whatever exceeds the recorded parts is ignored.
void InstLots::restore(const QString& productId, const QString& key, double qty) {
    Json& allocs = allocsObject();
    const std::string k = key.toStdString();
    if (!allocs.contains(k) || !allocs[k].is_array()) return;
    Json& list = allocs[k];
    double left = qty;
    for (std::size_t i = list.size(); i-- > 0 && left > 0;) {
        Json& allocation = list[i];
        if (!allocation.is_object()) continue;
        Json* lot = lotById(json::textForm(allocation, "lot").toStdString());
        // One key can hold parts of several products, so a part whose lot belongs to another
        // product, or no longer exists, is passed over and kept.
        if (!lot || !ofProduct(*lot, productId)) continue;
        const double give = std::min(left, numberIn(allocation, "qty"));
        if (give <= 0) continue;
        (*lot)["consumed"] = std::clamp(numberIn(*lot, "consumed") - give, 0.0, std::max(0.0, numberIn(*lot, "qty")));
        allocation["qty"] = numberIn(allocation, "qty") - give;
        left -= give;
        changed_ = true;
    }
    // Parts used up by the loop are dropped, while entries that are not objects are carried on as
    // stored.
    Json kept = Json::array();
    for (Json& allocation : list)
        if (!allocation.is_object() || numberIn(allocation, "qty") > 0) kept.push_back(std::move(allocation));
    // Erasing the key ends the life of what `list` refers to, so nothing may use it after this.
    if (kept.empty()) allocs.erase(k);
    else list = std::move(kept);
}

// With lots of 3 and 4 and a target of 5 the excess is 2, taken from the earliest lot. No key
// records it, so restore cannot give it back.
void InstLots::trimTo(const QString& productId, double qty) {
    double excess = datedRemaining(productId) - qty;
    for (Json* lot : lotsOfMutable(productId, false)) {
        if (excess <= 0) break;
        const double take = std::min(excess, remainingOf(*lot));
        (*lot)["consumed"] = numberIn(*lot, "consumed") + take;
        excess -= take;
        changed_ = true;
    }
}

std::optional<Json> InstLots::addLot(const QString& productId, const QString& expiry, double qty, const Clock& clock,
                                     const QString& lotNo) {
    const std::optional<QString> date = stock::StockExpiry::normalize(expiry);
    // Written as !(qty > 0) so that a quantity that is not a number is refused as well.
    if (!date || !(qty > 0)) return std::nullopt;
    Json lot = Json::object();
    lot["id"] = Audit::newId(&clock).toStdString();
    lot["productId"] = productId.toStdString();
    lot["qty"] = qty;
    lot["consumed"] = 0.0;
    lot["expiry"] = date->toStdString();
    if (!lotNo.trimmed().isEmpty()) lot["lotNo"] = lotNo.trimmed().toStdString();
    lot["createdAt"] = timetext::localIso(clock.now()).toStdString();
    // Growing the array can move the lots, so pointers obtained earlier from lotsOf or index must
    // not be used after this.
    lotsArray().push_back(lot);
    changed_ = true;
    return lot;
}

InstLots::Index InstLots::index() const { return indexOf(nullptr); }

InstLots::Index InstLots::index(const QSet<QString>& products) const { return indexOf(&products); }

// A null `only` means all products. Products without an open lot get no entry in `open`, so a
// lookup must allow for a missing id.
InstLots::Index InstLots::indexOf(const QSet<QString>* only) const {
    Index out;
    if (const Json* tracked = json::field(root_, "tracked"); tracked && tracked->is_object())
        for (const auto& [id, on] : tracked->items())
            if (on.is_boolean() && on.get<bool>()) {
                QString product = QString::fromStdString(id);
                if (!only || only->contains(product)) out.tracked.insert(std::move(product));
            }
    const Json* lots = json::field(root_, "lots");
    if (!lots || !lots->is_array()) return out;
    for (const Json& lot : *lots) {
        if (!lot.is_object() || !(remainingOf(lot) > 0)) continue;
        QString product = json::textForm(lot, "productId");
        if (!only || only->contains(product)) out.open[std::move(product)].push_back(&lot);
    }
    // Sorted as in lotsOf, so both ways of asking give the same order.
    for (auto it = out.open.begin(); it != out.open.end(); ++it)
        std::stable_sort(it->begin(), it->end(), [](const Json* a, const Json* b) { return expiryText(*a) < expiryText(*b); });
    return out;
}

// Answers copies, so changing them does not touch the stored allocations.
std::vector<Json> InstLots::allocationsOf(const QString& key) const {
    const Json* allocs = json::field(root_, "allocs");
    if (!allocs || !allocs->is_object()) return {};
    const Json* list = json::field(*allocs, key.toStdString());
    if (!list || !list->is_array()) return {};
    return std::vector<Json>(list->begin(), list->end());
}

void InstLots::forgetProduct(const QString& productId) {
    const std::string product = productId.toStdString();
    if (Json* tracked = root_.contains("tracked") ? &root_["tracked"] : nullptr; tracked && tracked->is_object())
        if (tracked->erase(product) > 0) changed_ = true;
    const Json* lots = json::field(root_, "lots");
    if (!lots || !lots->is_array()) return;
    // The ids are collected while the lots are still there, because allocations name only the lot
    // and not the product.
    std::set<std::string> gone;
    Json kept = Json::array();
    for (const Json& lot : *lots) {
        if (ofProduct(lot, productId)) gone.insert(json::textForm(lot, "id").toStdString());
        else kept.push_back(lot);
    }
    // Without lots there are no allocations to clean; a removed tracking mark has already raised
    // the changed flag.
    if (gone.empty()) return;
    root_["lots"] = std::move(kept);
    changed_ = true;
    Json* allocs = root_.contains("allocs") ? &root_["allocs"] : nullptr;
    if (!allocs || !allocs->is_object()) return;
    // Keys are erased after the walk, since erasing inside it would invalidate the iterator.
    std::vector<std::string> emptied;
    for (auto it = allocs->begin(); it != allocs->end(); ++it) {
        if (!it->is_array()) continue;
        Json left = Json::array();
        for (const Json& allocation : *it)
            if (!allocation.is_object() || !gone.contains(json::textForm(allocation, "lot").toStdString())) left.push_back(allocation);
        // A list that lost nothing is left alone, even one stored empty.
        if (left.size() == it->size()) continue;
        if (left.empty()) emptied.push_back(it.key());
        else *it = std::move(left);
    }
    for (const std::string& key : emptied) allocs->erase(key);
}

}  // namespace kavlo::institution
