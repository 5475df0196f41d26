#pragma once
// What the shop module root draws, as plain values: its module tiles (which the role may see, and
// the counts the mobile grid shows), the figures of the mobile dashboard, where an anchored option
// menu goes, the sales and quotes not in the trash, and the audit texts stamped by the shop's edits.

#include "models/user_role.h"
#include "utils/json_util.h"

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

struct TileSources {
    const std::vector<Json>* products = nullptr;
    const std::vector<Json>* sales = nullptr;
    const std::vector<Json>* customers = nullptr;
    const std::vector<Json>* suppliers = nullptr;
    const std::vector<Json>* purchases = nullptr;
};

// The tiles the role may see, in their fixed order; "cashbox" for the owner and a supervisor with
// the grant; "reports", "audit_log" and "trash" for the owner only.
std::vector<MerchantTile> merchantTiles(const QString& language, const TileSources& sources, UserRole role,
                                        bool cashBoxGranted);
// The icon of a module key (the same as the sidebar's).
QString merchantTileIcon(const QString& key);

// Whether a module screen may be shown to the role: the employee sees none; "reports", "audit_log"
// and "trash" are the owner's; "cashbox" the owner's and a granted supervisor's.
bool merchantScreenAllowed(const QString& key, UserRole role, bool cashBoxGranted);

// New lists without the records whose status is "trashed" (any other status stays).
std::vector<Json> activeSales(const std::vector<Json>& sales);
std::vector<Json> activeQuotes(const std::vector<Json>& quotes);

// The name stamped as "modifiedBy"/"deletedBy": the owner's e-mail, the others' user name; the
// owner's role text when that is empty.
QString auditActorName(const AppState& state, const QString& language);
QString auditActorName(UserRole role, const QString& email, const QString& userName, const QString& language);
// "05/03/2025 - 09:07" in the time's own zone.
QString auditFmtDateTime(const QDateTime& time);

// ---- Mobile dashboard figures ---------------------------------------------------------------------
// The sum of "total" over today's sales not in the trash (a sale without a readable date is not counted).
double todaySalesTotal(const std::vector<Json>& sales, const QDateTime& now);
// Products not deleted whose threshold is above 0 and whose quantity - sold is at most it.
int lowStockCount(const std::vector<Json>& products);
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
