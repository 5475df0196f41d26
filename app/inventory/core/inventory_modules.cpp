/*
 * Builds the two registry entries through one helper that fills in the fields they share, so they
 * differ only in id, place, icon, tile and count.
 */
#include "inventory/core/inventory_modules.h"

#include "l10n/kavlo_localizations.h"
#include "models/audit.h"

#include <algorithm>

namespace kavlo::inventory {

namespace {
modules::ModuleEntry entry(const char* id, int place, const char* icon, int tile, modules::TileCount count) {
    modules::ModuleEntry e;
    e.id = QString::fromLatin1(id);
    e.section = QStringLiteral("merchant");
    e.group = 0;
    e.place = place;
    e.icon = QString::fromLatin1(icon);
    // The id is also the title's key, so changing an id changes the title key with it.
    e.titleKey = e.id;
    e.accent = modules::moduleAccent();
    e.tile = tile;
    e.tileCount = std::move(count);
    e.hostedBy = modules::shopRoot();
    return e;
}
}  // namespace

QList<modules::ModuleEntry> moduleEntries() {
    auto liveProducts = [](const modules::TileLists& lists, const QString& language) {
        // Deleted products stay in the list, so its size would count too many: 12 rows with 2
        // deleted give 10.
        const std::vector<Json>& products = lists(books::keys::inventory);
        const auto live = std::count_if(products.begin(), products.end(), [](const Json& p) { return !Audit::isDeleted(p); });
        return KavloLocalizations::plural(language, "count_items", qint64(live));
    };
    return {
        entry("inventory", 1, "inventory_2", 0, liveProducts),
        entry("purchases", 8, "shopping_bag", 6, modules::rowCount(books::keys::purchases)),
    };
}

}  // namespace kavlo::inventory
