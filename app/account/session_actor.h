#pragma once
// The staff member acting in this run, stamped on the records they make as "seller"/"sellerId".
// Both texts are empty for the owner; the app state sets them whenever the acting user is set.
// The application context owns the one of a run.

#include "utils/json_util.h"

#include <QString>

#include <optional>

class SessionActor {
public:
    QString staffId;
    QString staffName;

    bool isStaff() const { return !staffId.isEmpty(); }
    // Sets "seller" and "sellerId" when a staff member is acting; nothing for the owner.
    void stamp(Json& record) const;
    // The stamp to spread into a record being built: the current actor's for a new record, the
    // existing record's own seller fields for an edit (an edit never changes who made it).
    Json stampOf(const std::optional<Json>& existing = std::nullopt) const;
};
