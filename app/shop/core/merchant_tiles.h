#pragma once
// What the shop module root draws, as plain values: its module tiles (which the role may see, and
// the counts the mobile grid shows), the figures of the mobile dashboard, where an anchored option
// menu goes, the sales and quotes not in the trash, and the audit texts stamped by the shop's edits.

#include "models/user_role.h"
#include "utils/json_util.h"

#include "modules/module_registry.h"

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class AppState;

namespace kavlo::shop {

struct MerchantTile {
    QString key;    // the module key, also the text key of its label
    QString icon;   // a name of the icon catalogue
    QString count;  // empty when the tile shows none
};

// The shop's tiles the role gets, in tile order, with their icons and counts, as the registry's
// entries of the section say (which role gets a tile: "cashbox" the owner and a supervisor with the
// grant; "reports", "audit_log" and "trash" the owner only; what a tile counts: the entry's
// tileCount over `lists`, none without lists).
std::vector<MerchantTile> merchantTiles(const modules::ModuleRegistry& registry, const QString& language,
                                        const modules::TileLists& lists, UserRole role, bool cashBoxGranted);

// Whether the shop's screen of a key may be shown to the role, as its entry says; the employee,
// who works at the cash desk, sees none, and a key without an entry is shown to nobody.
bool merchantScreenAllowed(const modules::ModuleRegistry& registry, const QString& key, UserRole role,
                           bool cashBoxGranted);

// New lists without the records whose status is "trashed" (any other status stays).
std::vector<Json> activeSales(const std::vector<Json>& sales);
std::vector<Json> activeQuotes(const std::vector<Json>& quotes);
// How many of them are not trashed, without copying them.
std::size_t activeCount(const std::vector<Json>& sales);

// The name stamped as "modifiedBy"/"deletedBy": the owner's e-mail, the others' user name; the
// owner's role text when that is empty.
QString auditActorName(const AppState& state, const QString& language);
QString auditActorName(UserRole role, const QString& email, const QString& userName, const QString& language);
// "05/03/2025 - 09:07" in the time's own zone.
QString auditFmtDateTime(const QDateTime& time);

// ---- Mobile dashboard figures ---------------------------------------------------------------------
// (Today's sales and the low-stock count are the books' rules: books/day_sales.h, books/low_stock.h.)
// The tiles of the mobile grid, and those of its "more" menu (the rest but "invoices" and "reports").
std::vector<MerchantTile> mobileGridTiles(const std::vector<MerchantTile>& tiles);
std::vector<MerchantTile> mobileMenuTiles(const std::vector<MerchantTile>& tiles);
bool hasTile(const std::vector<MerchantTile>& tiles, const QString& key);
// Rounded to a whole number, thousands grouped with commas, a blank and the currency: "1,235 MRU".
QString dashboardAmount(double value, const QString& currency);

// ---- Anchored menus -------------------------------------------------------------------------------------
struct MenuPlacement {
    QRect rect;         // where the menu goes (its height is what the rows need, up to maxHeight)
    int maxHeight = 0;  // beyond it the rows scroll
};
// The shop screens' option menu hanging from `anchor` in an overlay of `overlay` size.
MenuPlacement merchantMenuPlacement(QSize overlay, QRect anchor, int options, bool rightToLeft);
// The mobile dashboard's "more" menu, opening upwards above `shortcut`.
MenuPlacement moreMenuPlacement(QSize overlay, QRect shortcut, int options, bool rightToLeft);

}  // namespace kavlo::shop
