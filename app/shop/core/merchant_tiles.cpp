/*
 * Turns registry entries and raw records into plain values for the shop's screens, and keeps no
 * state between calls. merchantTiles asks the registry for the tiles a role gets and fills in
 * their counts; mobileGridTiles and mobileMenuTiles then split that list by key, so they show
 * nothing the role was refused. Sales and quotes share one trash filter. The two placement
 * functions are pure arithmetic on the overlay size, the anchor and the number of options.
 */
#include "shop/core/merchant_tiles.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "models/audit.h"
#include "modules/module_registry.h"
#include "utils/time_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kavlo::shop {

namespace {

const QString kSection = QStringLiteral("merchant");

// When lo is above hi the result is lo, so the lower bound wins. The placement functions rely on
// this order for overlays too small to hold the menu.
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

const QStringList kGridKeys{QStringLiteral("inventory"), QStringLiteral("sales"),     QStringLiteral("customers"),
                            QStringLiteral("unified_debt"), QStringLiteral("suppliers"), QStringLiteral("purchases")};

}  // namespace

std::vector<MerchantTile> merchantTiles(const modules::ModuleRegistry& registry, const QString& language,
                                        const modules::TileLists& lists, UserRole role, bool cashBoxGranted) {
    // Static because the fallback lambda returns a reference to it, which must stay valid after
    // the lambda has returned.
    static const std::vector<Json> none;
    const modules::TileLists read = lists ? lists : modules::TileLists([](const books::StorageKey&) -> const std::vector<Json>& {
        return none;
    });
    std::vector<MerchantTile> tiles;
    for (const modules::ModuleEntry* entry : registry.tiles(kSection, role, cashBoxGranted)) {
        MerchantTile tile{entry->id, entry->icon, {}};
        // An entry without a tileCount leaves the count empty, which is how a tile says it shows
        // none.
        if (entry->tileCount) tile.count = entry->tileCount(read, language);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

bool merchantScreenAllowed(const modules::ModuleRegistry& registry, const QString& key, UserRole role,
                           bool cashBoxGranted) {
    // The employee is refused before the registry is asked, so no entry's own rule can open a
    // screen to that role.
    if (role == UserRole::employee) return false;
    const modules::ModuleEntry* entry = registry.find(kSection, key);
    return entry && entry->screenAllows(role, cashBoxGranted);
}

std::vector<Json> activeSales(const std::vector<Json>& sales) {
    std::vector<Json> out;
    out.reserve(sales.size());
    for (const Json& s : sales) {
        if (!Audit::isTrashed(s)) out.push_back(s);
    }
    return out;
}

std::vector<Json> activeQuotes(const std::vector<Json>& quotes) { return activeSales(quotes); }

std::size_t activeCount(const std::vector<Json>& sales) {
    return std::size_t(std::count_if(sales.begin(), sales.end(), [](const Json& s) { return !Audit::isTrashed(s); }));
}

QString auditActorName(UserRole role, const QString& email, const QString& userName, const QString& language) {
    // Each role but the owner is stamped with userName. An empty name gives the owner's role text
    // whatever the role is.
    const QString name = role == UserRole::owner ? email : userName;
    return name.isEmpty() ? KavloLocalizations::t(language, "role_owner") : name;
}

QString auditActorName(const AppState& state, const QString& language) {
    return auditActorName(state.role(), state.userEmail(), state.currentUserName(), language);
}

QString auditFmtDateTime(const QDateTime& time) { return time.toString(QStringLiteral("dd/MM/yyyy - HH:mm")); }

std::vector<MerchantTile> mobileGridTiles(const std::vector<MerchantTile>& tiles) {
    std::vector<MerchantTile> out;
    for (const MerchantTile& t : tiles) {
        if (kGridKeys.contains(t.key)) out.push_back(t);
    }
    return out;
}

std::vector<MerchantTile> mobileMenuTiles(const std::vector<MerchantTile>& tiles) {
    std::vector<MerchantTile> out;
    for (const MerchantTile& t : tiles) {
        // "invoices" and "reports" are in neither kGridKeys nor this menu, so a tile with one of
        // these keys appears in neither list.
        if (kGridKeys.contains(t.key) || t.key == QLatin1String("invoices") || t.key == QLatin1String("reports")) continue;
        out.push_back(t);
    }
    return out;
}

bool hasTile(const std::vector<MerchantTile>& tiles, const QString& key) {
    return std::any_of(tiles.begin(), tiles.end(), [&](const MerchantTile& t) { return t.key == key; });
}

QString dashboardAmount(double value, const QString& currency) {
    // NaN and infinity are shown as 0. Halves round away from zero, so 1234.5 gives "1,235" before
    // the currency.
    const double rounded = std::isfinite(value) ? std::round(value) : 0.0;
    return QLocale(QLocale::English).toString(rounded, 'f', 0) + u' ' + currency;
}

MenuPlacement merchantMenuPlacement(QSize overlay, QRect anchor, int options, bool rightToLeft) {
    const int W = overlay.width();
    const int H = overlay.height();
    const int w = clampInt(W - 24, 160, 288);
    const int m = clampInt(int(0.6 * H), 144, 432);
    const int h = clampInt(options * 48 + 16, 0, m);
    const int anchorTop = anchor.y();
    const int anchorBottom = anchor.y() + anchor.height();
    const int below = H - anchorBottom - 12;
    // Opens downwards when the rows fit below the anchor or when there is at least as much room
    // below as above; otherwise upwards. In an overlay 800 high with an anchor at y 100 and height
    // 40, five options need 256, 648 is free below, and top becomes 146.
    int top = (h <= below || below >= anchorTop - 12) ? anchorBottom + 6 : anchorTop - h - 6;
    int left = rightToLeft ? anchor.x() + anchor.width() - w : anchor.x();
    // The inner max keeps the upper bound at 12 or more, so a menu wider than the overlay starts
    // at the 12 pixel margin.
    left = clampInt(left, 12, std::max(12, W - w - 12));
    top = clampInt(top, 12, std::max(12, H - h - 12));
    return {QRect(left, top, w, h), m};
}

MenuPlacement moreMenuPlacement(QSize overlay, QRect shortcut, int options, bool rightToLeft) {
    const int W = overlay.width();
    const int H = overlay.height();
    const int w = clampInt(W - 32, 180, 236);
    const int limit = int(0.65 * H);
    // At least 64 high even without options. With four options, an overlay 800 high and a shortcut
    // at y 700, h is 208 and top is 700 - 208 - 8 = 484.
    const int h = std::max(64, std::min(options * 48 + 16, limit));
    int left = rightToLeft ? shortcut.x() + shortcut.width() - w : shortcut.x();
    left = clampInt(left, 12, std::max(12, W - w - 12));
    const int top = clampInt(shortcut.y() - h - 8, 12, std::max(12, H - h - 12));
    return {QRect(left, top, w, h), std::max(64, limit)};
}

}  // namespace kavlo::shop
