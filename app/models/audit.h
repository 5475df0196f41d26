#pragma once
// The record fields every list shares: id, status and who deleted or changed a record and when.
// Records are JSON objects changed in place; a stamp that sets a present field changes it where it
// stands, a new field goes after the existing ones.

#include "utils/json_util.h"

#include <QString>

#include <string>
#include <string_view>

class Clock;

class Audit {
public:
    // Microseconds since the epoch, "_", and a counter of the process raised after each id.
    static QString newId(const Clock* clock = nullptr);
    // The record's non-empty text id, else a new one stored in "id".
    static QString ensureId(Json& record, const Clock* clock = nullptr);

    // "status" as text, "active" when absent or null; a status that is not a text also reads
    // as "active" (no writer stores one).
    static QString statusOf(const Json& record);
    // Whether "status" is exactly `status` (a text): read in place, no text made, since every walk
    // of a busy shop's lists asks it of each record.
    static bool hasStatus(const Json& record, std::string_view status) {
        const Json* value = json::field(record, "status");
        return value && value->is_string() && value->get_ref<const std::string&>() == status;
    }
    static bool isDeleted(const Json& record) { return hasStatus(record, "deleted"); }
    static bool isTrashed(const Json& record) { return hasStatus(record, "trashed"); }
    static bool isModified(const Json& record);

    static void stampDeleted(Json& record, const QString& by, const QString& status = QStringLiteral("trashed"),
                             const Clock* clock = nullptr);
    static void restore(Json& record);
    static void stampModified(Json& record, const QString& by, const Clock* clock = nullptr);
};
