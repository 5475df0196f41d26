#pragma once
// The staff member acting in this run, stamped on the records they make as "seller"/"sellerId".
// Both texts are empty for the owner; the app state sets them whenever the acting user is set.

#include "utils/json_util.h"

#include <QString>

#include <optional>

class SessionActor {
public:
    static inline QString staffId;
    static inline QString staffName;

    static bool isStaff() { return !staffId.isEmpty(); }
    // Sets "seller" and "sellerId" when a staff member is acting; nothing for the owner.
    static void stamp(Json& record);
    // The stamp to spread into a record being built: the current actor's for a new record, the
    // existing record's own seller fields for an edit (an edit never changes who made it).
    static Json stampOf(const std::optional<Json>& existing = std::nullopt);
};
