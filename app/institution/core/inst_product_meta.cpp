/*
 * Keeps extra facts per product (a shelf, a carton size, catalogs) in one JSON object keyed by
 * product id, apart from the product records themselves. The constructor parses the stored text,
 * the getters and setters work on that parsed tree in memory, and text() turns it back into a
 * string to store. Setters raise changed_ even when the new value equals the old one. An entry
 * that is not an object is read as absent, and the setters refuse to write into it.
 */
#include "institution/core/inst_product_meta.h"

#include <QSet>

#include <cmath>

namespace kavlo::institution {

// Absent or blank text means no facts yet and is not an error. Text that fails to parse, or parses
// to something other than an object, sets unreadable_, which makes text() answer nothing instead
// of an empty object.
InstProductMeta::InstProductMeta(const std::optional<std::string>& stored) {
    if (!stored || QString::fromStdString(*stored).trimmed().isEmpty()) return;
    std::optional<Json> parsed = json::parse(*stored);
    if (!parsed || !parsed->is_object()) {
        unreadable_ = true;
        return;
    }
    root_ = std::move(*parsed);
}

std::optional<std::string> InstProductMeta::text() const {
    if (unreadable_) return std::nullopt;
    Json out = Json::object();
    // Entries left as {} after their last key was cleared are dropped here; entries of another
    // kind are written back as they were.
    for (const auto& [id, entry] : root_.items())
        if (!entry.is_object() || !entry.empty()) out[id] = entry;
    return json::dump(out);
}

const Json* InstProductMeta::entryOf(const QString& productId) const {
    const Json* entry = json::field(root_, productId.toStdString());
    return entry && entry->is_object() ? entry : nullptr;
}

Json* InstProductMeta::editable(const QString& productId, bool make) {
    const std::string id = productId.toStdString();
    auto found = root_.find(id);
    // Null here means the entry exists but is no object, whatever `make` says; replacing it would
    // lose what it holds.
    if (found != root_.end()) return found->is_object() ? &*found : nullptr;
    if (!make) return nullptr;
    return &(root_[id] = Json::object());
}

std::optional<QString> InstProductMeta::shelfIdOf(const QString& productId) const {
    const Json* entry = entryOf(productId);
    if (!entry) return std::nullopt;
    const QString shelf = json::textForm(*entry, "shelfId");
    if (shelf.isEmpty()) return std::nullopt;
    return shelf;
}

std::optional<qint64> InstProductMeta::cartonSizeOf(const QString& productId) const {
    const Json* entry = entryOf(productId);
    if (!entry) return std::nullopt;
    const Json* size = json::field(*entry, "cartonSize");
    if (!size || !size->is_number()) return std::nullopt;
    // A stored 12.0 is a whole number; 2.5 is none.
    const double value = size->get<double>();
    // Up to 9.0e15 a double holds whole numbers exactly, so the cast loses nothing. A size of 1
    // reads as none.
    if (value != std::floor(value) || value < 2 || value > 9.0e15) return std::nullopt;
    return qint64(value);
}

QStringList InstProductMeta::catalogsOf(const QString& productId) const {
    QStringList out;
    const Json* entry = entryOf(productId);
    const Json* list = entry ? json::field(*entry, "catalogs") : nullptr;
    if (!list || !list->is_array()) return out;
    for (const Json& id : *list) out << json::textForm(&id);
    return out;
}

Json InstProductMeta::decorate(const Json& product) const {
    const Json* entry = entryOf(json::textForm(product, "id"));
    if (!entry) return product;
    Json out = product;
    // Without a stored shelf the product keeps its own "shelfId".
    if (const Json* shelf = json::field(*entry, "shelfId"); shelf && !shelf->is_null()) out["shelfId"] = *shelf;
    if (const Json* list = json::field(*entry, "catalogs"); list && list->is_array()) out["catalogs"] = *list;
    return out;
}

bool InstProductMeta::setCatalogs(const QString& productId, const QStringList& ids) {
    Json* entry = editable(productId, true);
    if (!entry) return false;
    Json list = Json::array();
    QSet<QString> seen;
    // Order is kept and the first of equal ids wins: "a", "", "b", "a" becomes ["a", "b"].
    for (const QString& id : ids) {
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        list.push_back(id.toStdString());
    }
    if (list.empty()) entry->erase("catalogs");
    else (*entry)["catalogs"] = std::move(list);
    changed_ = true;
    return true;
}

bool InstProductMeta::setCartonSize(const QString& productId, std::optional<qint64> size) {
    if (!size) {
        // Clearing succeeds for an unknown product without creating an entry, but fails for an
        // entry that is no object.
        if (root_.contains(productId.toStdString()) && !editable(productId, false)) return false;
        if (Json* entry = editable(productId, false)) {
            entry->erase("cartonSize");
            changed_ = true;
        }
        return true;
    }
    Json* entry = editable(productId, true);
    if (!entry) return false;
    (*entry)["cartonSize"] = *size;
    changed_ = true;
    return true;
}

bool InstProductMeta::setShelf(const QString& productId, const std::optional<QString>& shelfId) {
    Json* entry = editable(productId, true);
    if (!entry) return false;
    if (shelfId && !shelfId->isEmpty()) (*entry)["shelfId"] = shelfId->toStdString();
    else entry->erase("shelfId");
    changed_ = true;
    return true;
}

void InstProductMeta::forgetProduct(const QString& productId) {
    // Unlike the setters, this removes an entry of any kind. Erasing by key throws on a
    // non-object, hence the check first.
    if (root_.is_object() && root_.erase(productId.toStdString()) > 0) changed_ = true;
}

}  // namespace kavlo::institution
