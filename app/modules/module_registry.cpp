/*
 * Keeps the module entries in one list and answers the frame's questions about them by scanning it
 * from the start. Access, flags and places are read from the entries at each call, so an entry
 * changed through add counts from the next question on. The pointers handed out point into that
 * list: an append may move its storage and clear empties it, so they must not be kept across
 * either.
 */
#include "modules/module_registry.h"

#include "l10n/kavlo_localizations.h"

#include <algorithm>

namespace kavlo::modules {

bool ModuleAccess::allows(UserRole role, bool cashBoxGranted) const {
    switch (role) {
    case UserRole::owner: return owner;
    case UserRole::employee: return employee;
    // The grant alone opens nothing: with supervisor false the answer is false, and the grant is
    // looked at only when supervisorNeedsCashBox is set.
    case UserRole::supervisor: return supervisor && (!supervisorNeedsCashBox || cashBoxGranted);
    }
    return false;
}

// The key is captured by value because the returned function outlives this call.
TileCount rowCount(books::StorageKey key) {
    return [key](const TileLists& lists, const QString&) { return QString::number(lists(key).size()); };
}

void ModuleRegistry::add(ModuleEntry entry) {
    for (ModuleEntry& existing : entries_) {
        if (existing.section == entry.section && existing.id == entry.id) {
            existing = std::move(entry);
            return;
        }
    }
    entries_.append(std::move(entry));
}

const ModuleEntry* ModuleRegistry::find(const QString& section, const QString& id) const {
    for (const ModuleEntry& entry : entries_) {
        if (entry.section == section && entry.id == id) return &entry;
    }
    return nullptr;
}

const ModuleEntry* ModuleRegistry::findAny(const QString& id) const {
    for (const ModuleEntry& entry : entries_) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

namespace {
bool hasFlag(ModuleNeeds needs, const ModuleViewer& viewer) {
    switch (needs) {
    case ModuleNeeds::nothing: return true;
    case ModuleNeeds::inventory: return viewer.hasInventory;
    case ModuleNeeds::projects: return viewer.hasProjects;
    }
    return false;
}
}  // namespace

NavSections ModuleRegistry::navSections(const QString& section, const ModuleViewer& viewer) const {
    int groups = 0;
    for (const ModuleEntry& entry : entries_) {
        // Counted over the whole section before any access check, so a hidden group keeps its
        // index: entries in groups 0 and 2 give three lists. An entry with group -1 adds nothing.
        if (entry.section == section) groups = std::max(groups, entry.group + 1);
    }
    // Several modules add entries to one group: each says its place.
    QList<const ModuleEntry*> listed;
    for (const ModuleEntry& entry : entries_) {
        if (entry.section != section || entry.group < 0) continue;
        if (!entry.access.allows(viewer.role, viewer.cashBoxGranted) || !hasFlag(entry.needs, viewer)) continue;
        listed.append(&entry);
    }
    // One sort across all groups is enough, since the loop below deals the entries out to their
    // groups in this order.
    std::stable_sort(listed.begin(), listed.end(), [](const ModuleEntry* a, const ModuleEntry* b) { return a->place < b->place; });
    NavSections out(groups);
    for (const ModuleEntry* entry : listed) out[entry->group].append(MerchantNavItem{entry->id, entry->icon});
    return out;
}

QList<const ModuleEntry*> ModuleRegistry::tiles(const QString& section, UserRole role, bool cashBoxGranted) const {
    QList<const ModuleEntry*> out;
    for (const ModuleEntry& entry : entries_) {
        if (entry.section == section && entry.tileAllows(role, cashBoxGranted)) out.append(&entry);
    }
    std::stable_sort(out.begin(), out.end(), [](const ModuleEntry* a, const ModuleEntry* b) { return a->tile < b->tile; });
    return out;
}

QString ModuleRegistry::iconOf(const QString& id) const {
    const ModuleEntry* entry = findAny(id);
    return entry ? entry->icon : QStringLiteral("grid_view");
}

QString ModuleRegistry::nameOf(const QString& id, const QString& language) const {
    if (id == QLatin1String("home")) return merchantHomeLabel(language);
    const ModuleEntry* entry = findAny(id);
    return KavloLocalizations::t(language, entry ? entry->titleKey : id);
}

QString ModuleRegistry::accentOf(const QString& id) const {
    const ModuleEntry* entry = findAny(id);
    return entry ? entry->accent : QString();
}

}  // namespace kavlo::modules
