#include "models/audit.h"

#include "utils/clock.h"

#include <atomic>

namespace {

timetext::Instant nowFrom(const Clock* clock) {
    if (clock) return clock->now();
    static const SystemClock system;
    return system.now();
}

// Records are read on workers too (a document without an id takes one as it is read there).
qint64 nextCounter() {
    static std::atomic<qint64> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

bool presentNotNull(const Json& record, std::string_view name) {
    const Json* f = json::field(record, name);
    return f && !f->is_null();
}

}  // namespace

QString Audit::newId(const Clock* clock) {
    return QString::number(nowFrom(clock).microsSinceEpoch) + u'_' + QString::number(nextCounter());
}

QString Audit::ensureId(Json& record, const Clock* clock) {
    if (json::hasText(record, "id")) return json::text(record, "id");
    const QString id = newId(clock);
    record["id"] = json::str(id);
    return id;
}

QString Audit::statusOf(const Json& record) { return json::text(record, "status", QStringLiteral("active")); }

bool Audit::isModified(const Json& record) {
    return statusOf(record) == QLatin1String("modified") || presentNotNull(record, "modifiedAt") ||
           presentNotNull(record, "lastEditedAt");
}

void Audit::stampDeleted(Json& record, const QString& by, const QString& status, const Clock* clock) {
    record["status"] = json::str(status);
    record["deletedBy"] = json::str(by);
    record["deletedAt"] = json::str(timetext::localIso(nowFrom(clock)));
}

void Audit::restore(Json& record) {
    record["status"] = "active";
    record.erase("deletedBy");
    record.erase("deletedAt");
}

void Audit::stampModified(Json& record, const QString& by, const Clock* clock) {
    record["status"] = "modified";
    record["modifiedBy"] = json::str(by);
    record["modifiedAt"] = json::str(timetext::localIso(nowFrom(clock)));
}
