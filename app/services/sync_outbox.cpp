#include "services/sync_outbox.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {
std::map<std::pair<QString, QString>, QString>& marks() {
    static std::map<std::pair<QString, QString>, QString> m;
    return m;
}
}  // namespace

void SyncOutbox::markPending(const QString& db, const QString& key, const QString& updatedAt) {
    marks()[{db, key}] = updatedAt;
}

std::vector<SyncOutbox::PendingKey> SyncOutbox::pending() {
    std::vector<std::pair<QString, PendingKey>> rows;
    for (const auto& [k, time] : marks()) rows.push_back({time, PendingKey{k.first, k.second}});
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PendingKey> out;
    for (auto& r : rows) out.push_back(std::move(r.second));
    return out;
}

void SyncOutbox::clear() { marks().clear(); }
