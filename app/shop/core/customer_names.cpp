/*
 * Narrows a customer list to those that can be suggested, matches them against typed text, and
 * checks a picked id against the name now typed; the pointers handed out point into the caller's
 * vector, so they hold only while it is unchanged.
 */
#include "shop/core/customer_names.h"

#include "models/audit.h"

namespace kavlo::shop {

std::vector<const Json*> activeCustomers(const std::vector<Json>& customers) {
    std::vector<const Json*> out;
    for (const Json& c : customers) {
        if (!c.is_object() || Audit::isDeleted(c) || Audit::isTrashed(c)) continue;
        if (json::text(c, "name").trimmed().isEmpty()) continue;
        out.push_back(&c);
    }
    return out;
}

std::vector<const Json*> nameSuggestions(const std::vector<Json>& customers, const QString& typed) {
    std::vector<const Json*> out;
    const QString q = typed.trimmed().toLower();
    if (q.isEmpty()) return out;
    for (const Json* c : activeCustomers(customers)) {
        const QString phone = json::text(*c, "phone");
        // Only the name is lower-cased; the phone must contain the text exactly as stored, so "555
        // 12" does not find "55512".
        if (json::text(*c, "name").toLower().contains(q) || (!phone.isEmpty() && phone.contains(q))) {
            out.push_back(c);
            if (out.size() == kMaxNameSuggestions) break;
        }
    }
    return out;
}

std::optional<QString> linkedCustomerId(const std::vector<Json>& customers, const std::optional<QString>& id,
                                        const QString& typedName) {
    if (!id || id->isEmpty()) return std::nullopt;
    for (const Json& c : customers) {
        // The first record with the id decides, even a deleted or trashed one: if its name
        // differs, the link is dropped.
        if (json::idOf(c) != *id) continue;
        if (json::text(c, "name").trimmed().toLower() == typedName.trimmed().toLower()) return *id;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kavlo::shop
