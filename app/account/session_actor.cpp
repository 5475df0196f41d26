/*
 * Writes the acting staff member into new records and carries an existing record's own stamp
 * through an edit.
 */
#include "account/session_actor.h"

void SessionActor::stamp(Json& record) const {
    if (!isStaff()) return;
    record["seller"] = json::str(staffName);
    record["sellerId"] = json::str(staffId);
}

Json SessionActor::stampOf(const std::optional<Json>& existing) const {
    Json out = Json::object();
    if (!existing) {
        stamp(out);
        return out;
    }
    for (const char* name : {"seller", "sellerId"}) {
        // Absent or null fields are left out, so an unstamped record stays unstamped.
        const Json* f = json::field(*existing, name);
        if (f && !f->is_null()) out[name] = *f;
    }
    return out;
}
