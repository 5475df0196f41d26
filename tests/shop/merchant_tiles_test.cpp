// What the shop root draws as values: tiles per role with their counts, the screens a role may
// open, the anchored menus' placement, the sales and quotes outside the trash, the audit texts and
// the mobile dashboard's figures.

#include "../services/store_fixture.h"
#include "books/day_sales.h"
#include "debt/core/debt_modules.h"
#include "debtbook/core/debtbook_modules.h"
#include "inventory/core/inventory_modules.h"
#include "parties/core/parties_modules.h"
#include "books/low_stock.h"
#include "l10n/kavlo_localizations.h"
#include "shop/core/merchant_tiles.h"
#include "shop/core/shop_modules.h"

#include <gtest/gtest.h>

#include <map>

using namespace kavlo::shop;
using kavlo_test::rowsOf;

namespace {

// The entries of the shop's section as the program registers them: the shop's own, those of the
// modules shown inside the shop's root, and the debt book's, a root of its own.
const kavlo::modules::ModuleRegistry& shopModules() {
    // Built on first use and then shared by the tests; it is handed out as const, so no test can
    // change what another sees.
    static const kavlo::modules::ModuleRegistry registry = [] {
        kavlo::modules::ModuleRegistry r;
        for (const kavlo::modules::ModuleEntry& entry : moduleEntries()) r.add(entry);
        for (const kavlo::modules::ModuleEntry& entry : kavlo::inventory::moduleEntries()) r.add(entry);
        for (const kavlo::modules::ModuleEntry& entry : kavlo::parties::moduleEntries()) r.add(entry);
        r.add(kavlo::debt::moduleEntry());
        // Added last, yet debt_book stands fifth among the owner's tiles: the order of adding is
        // not the order of drawing.
        r.add(kavlo::debtbook::moduleEntry());
        return r;
    }();
    return registry;
}

// The lists a tile counts, by storage key; any other list is empty.
kavlo::modules::TileLists listsOf(std::map<QString, const std::vector<Json>*> lists) {
    // The closure owns the map but not the vectors it points to, so those must outlive the
    // returned function.
    return [lists = std::move(lists)](const kavlo::books::StorageKey& key) -> const std::vector<Json>& {
        // Static because a reference is returned; a local empty vector would be gone by the time
        // the caller read it.
        static const std::vector<Json> none;
        const auto found = lists.find(key.name());
        return found == lists.end() ? none : *found->second;
    };
}

// Keeps the order of the tiles, so comparing the result checks their order as well as which are
// present.
std::vector<QString> keysOf(const std::vector<MerchantTile>& tiles) {
    std::vector<QString> keys;
    for (const MerchantTile& t : tiles) keys.push_back(t.key);
    return keys;
}

// The pointer leads into the vector passed in, so that vector must be a named one that lives on; a
// missing key gives nullptr.
const MerchantTile* find(const std::vector<MerchantTile>& tiles, const char* key) {
    for (const MerchantTile& t : tiles) {
        if (t.key == QLatin1String(key)) return &t;
    }
    return nullptr;
}

}  // namespace

TEST(MerchantTilesTest, TilesFollowTheRoleAndTheCashBoxGrant) {
    struct Case {
        UserRole role;
        bool granted;
        bool cashbox, ownerOnes;
    };
    // The owner has the cash box without a grant. For a supervisor the grant adds the cash box and
    // nothing else: reports, audit_log and trash stay away.
    const Case cases[] = {
        {UserRole::owner, false, true, true},
        {UserRole::supervisor, false, false, false},
        {UserRole::supervisor, true, true, false},
    };
    for (const Case& c : cases) {
        // Role and grant are packed into one number, so a failure shows which row it came from: a
        // role of value 1 with the grant reads 11.
        SCOPED_TRACE(int(c.role) * 10 + int(c.granted));
        const std::vector<MerchantTile> tiles = merchantTiles(shopModules(), QStringLiteral("en"), {}, c.role, c.granted);
        EXPECT_EQ(find(tiles, "cashbox") != nullptr, c.cashbox);
        for (const char* key : {"reports", "audit_log", "trash"}) EXPECT_EQ(find(tiles, key) != nullptr, c.ownerOnes) << key;
        // Drawing a tile and opening its screen are separate questions. Both are checked, since a
        // hidden tile must not leave its screen reachable by key.
        EXPECT_EQ(merchantScreenAllowed(shopModules(), QStringLiteral("cashbox"), c.role, c.granted), c.cashbox);
        EXPECT_EQ(merchantScreenAllowed(shopModules(), QStringLiteral("trash"), c.role, c.granted), c.ownerOnes);
        EXPECT_TRUE(merchantScreenAllowed(shopModules(), QStringLiteral("sales"), c.role, c.granted));
    }
    const std::vector<MerchantTile> all = merchantTiles(shopModules(), QStringLiteral("en"), {}, UserRole::owner, false);
    EXPECT_EQ(keysOf(all), (std::vector<QString>{"inventory", "sales", "customers", "unified_debt", "debt_book", "suppliers",
                                                 "purchases", "expenses", "cashbox", "reports", "invoices", "quotes",
                                                 "audit_log", "trash"}));
    // The employee reaches no screen of the module.
    for (const MerchantTile& t : all) EXPECT_FALSE(merchantScreenAllowed(shopModules(), t.key, UserRole::employee, true)) << t.key.toStdString();
}

TEST(MerchantTilesTest, TileCountsLeaveOutDeletedProductsAndTrashedSales) {
    std::vector<Json> products;
    // Twelve products with two marked deleted below leave the "10 items" expected on the inventory
    // tile.
    for (int i = 0; i < 12; ++i) products.push_back(Json{{"name", "p" + std::to_string(i)}});
    products[3]["status"] = "deleted";
    products[7]["status"] = "deleted";
    // Of the three sales only the trashed one is left out, so the count is 2; "deleted" removes a
    // product from its count but not a sale.
    const std::vector<Json> sales = rowsOf(R"([{"id":"a"},{"id":"b","status":"trashed"},{"id":"c","status":"deleted"}])");
    const std::vector<Json> customers = rowsOf(R"([{"name":"x"},{"name":"y"}])");
    const kavlo::modules::TileLists lists = listsOf({{kavlo::books::keys::inventory.name(), &products},
                                                     {kavlo::books::keys::sales.name(), &sales},
                                                     {kavlo::books::keys::customers.name(), &customers}});
    const std::vector<MerchantTile> tiles = merchantTiles(shopModules(), QStringLiteral("en"), lists, UserRole::owner, false);
    EXPECT_EQ(find(tiles, "inventory")->count, QStringLiteral("10 items"));
    EXPECT_EQ(find(tiles, "sales")->count, QStringLiteral("2"));
    EXPECT_EQ(find(tiles, "customers")->count, QStringLiteral("2"));
    // No supplier list was given, so the lookup falls back to the empty one and the tile shows
    // "0".
    EXPECT_EQ(find(tiles, "suppliers")->count, QStringLiteral("0"));
    // These tiles carry no count, which is an empty text and not "0".
    for (const char* none : {"expenses", "invoices", "reports", "unified_debt"}) EXPECT_TRUE(find(tiles, none)->count.isEmpty());
}

TEST(MerchantTilesTest, ActiveListsDropOnlyTheTrash) {
    // Only the exact text "trashed" drops a row. A missing status, "deleted", null and the number
    // 7 all stay, so a status that is not text must be read without failing.
    const std::vector<Json> quotes = rowsOf(R"([{"id":"q1","quoteStatus":"converted"},{"id":"q2","status":"trashed"},
                                                {"id":"q3","status":"deleted"},{"id":"q4","status":null},{"id":"q5","status":7}])");
    std::vector<std::string> ids;
    for (const Json& q : activeQuotes(quotes)) ids.push_back(q["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"q1", "q3", "q4", "q5"}));
    // The same five rows through the sales filter: one trashed, four left.
    EXPECT_EQ(activeSales(quotes).size(), 4u);
}

TEST(MerchantTilesTest, AuditTexts) {
    // The owner is shown by e-mail and the supervisor by name. When that one value is blank, the
    // owner's role label stands in; the owner's blank e-mail does not fall back to "Mona".
    EXPECT_EQ(auditActorName(UserRole::owner, "me@x.com", "Mona", "en"), QStringLiteral("me@x.com"));
    EXPECT_EQ(auditActorName(UserRole::supervisor, "me@x.com", "Mona", "en"), QStringLiteral("Mona"));
    EXPECT_EQ(auditActorName(UserRole::supervisor, "me@x.com", "", "en"), QStringLiteral("Owner"));
    EXPECT_EQ(auditActorName(UserRole::owner, "", "Mona", "fr"), KavloLocalizations::t("fr", "role_owner"));
    // Day before month, both padded to two digits, on a 24-hour clock.
    EXPECT_EQ(auditFmtDateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 7))), QStringLiteral("05/03/2025 - 09:07"));
    EXPECT_EQ(auditFmtDateTime(QDateTime(QDate(2025, 12, 31), QTime(23, 59))), QStringLiteral("31/12/2025 - 23:59"));
}

TEST(MerchantTilesTest, TheOptionMenuFitsTheOverlay) {
    struct Case {
        QSize overlay;
        QRect anchor;
        int options;
        bool rtl;
        QRect expected;
        int maxHeight;
    };
    // The heights follow 48 per option plus 16: 3 options give 160 and 1 gives 64. The limit is
    // 0.6 of the overlay's height but no more than 432, so 800 gives 432 and not 480. Downwards
    // the top is 100 + 40 + 6 = 146; upwards it is 740 - 6 - 160 = 574, because 786 + 160 would
    // pass 800. Right to left the left edge is 500 + 80 - 288 = 292.
    const Case cases[] = {
        // Room below: it opens downwards, 6 under the anchor.
        {{1000, 800}, {100, 100, 80, 40}, 3, false, {100, 146, 288, 160}, 432},
        // Right to left: its right edge meets the anchor's.
        {{1000, 800}, {500, 100, 80, 40}, 3, true, {292, 146, 288, 160}, 432},
        // The anchor's bottom 20 above the overlay's bottom: upwards.
        {{1000, 800}, {100, 740, 80, 40}, 3, false, {100, 574, 288, 160}, 432},
        // 20 options in an overlay 400 high: 240 high (0.6 x 400), scrolling.
        {{1000, 400}, {100, 20, 80, 40}, 20, false, {100, 66, 288, 240}, 240},
        // A narrow overlay: 160 wide at least, kept 12 from the edges.
        {{150, 800}, {0, 0, 40, 40}, 1, false, {12, 46, 160, 64}, 432},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const MenuPlacement p = merchantMenuPlacement(c.overlay, c.anchor, c.options, c.rtl);
        EXPECT_EQ(p.rect, c.expected);
        EXPECT_EQ(p.maxHeight, c.maxHeight);
    }
}

TEST(MerchantTilesTest, TheMoreMenuOpensAboveItsShortcut) {
    // 400 x 800, 4 rows: 236 wide, 208 high, above the shortcut by 8.
    MenuPlacement p = moreMenuPlacement({400, 800}, {300, 740, 80, 50}, 4, false);
    // The left edge is 400 - 12 - 236 = 152, which keeps 12 free on the right; the top is 740 - 8
    // - 208 = 524. Right to left, the menu starts 12 from the left edge instead.
    EXPECT_EQ(p.rect, QRect(152, 524, 236, 208));
    p = moreMenuPlacement({400, 800}, {20, 740, 80, 50}, 4, true);
    EXPECT_EQ(p.rect, QRect(12, 524, 236, 208));
    // Many rows: at most 0.65 x H.
    p = moreMenuPlacement({400, 800}, {20, 740, 80, 50}, 30, false);
    // By the same 48 per row plus 16, thirty rows would need 1456, so the limit of 0.65 x 800 =
    // 520 applies. The top is worked out from the limited height: 740 - 8 - 520 = 212.
    EXPECT_EQ(p.rect.height(), 520);
    EXPECT_EQ(p.rect.top(), 212);
}

TEST(MerchantTilesTest, MobileFigures) {
    const QDateTime now(QDate(2024, 3, 5), QTime(23, 59, 30));
    // Only the first two rows add up: 1000.1 + 234.5 = 1234.6. The sale at 23:59:59 on the 4th
    // lies within 24 hours of now but on another date, so it is left out. An unreadable or missing
    // date matches no day, and a total that is text or missing adds nothing.
    const std::vector<Json> sales = rowsOf(R"([
        {"date":"2024-03-05T23:59:00.000","total":1000.1},
        {"date":"2024-03-05T08:00:00.000","total":234.5},
        {"date":"2024-03-05T10:00:00.000","total":500,"status":"trashed"},
        {"date":"2024-03-04T23:59:59.000","total":77},
        {"date":"not a date","total":9},
        {"total":9},
        {"date":"2024-03-05T09:00:00.000","total":"12"},
        {"date":"2024-03-05T09:00:00.000"}])");
    // Compared with a tolerance because sums of decimal fractions in doubles are not exact.
    EXPECT_NEAR(kavlo::books::salesTotalOn(sales, now.date()), 1234.6, 1e-9);
    // Amounts are rounded to whole units and grouped by thousands: 1234.6 goes up to 1,235, and
    // 1234567.4 below goes down.
    EXPECT_EQ(dashboardAmount(1234.6, QStringLiteral("MRU")), QStringLiteral("1,235 MRU"));
    EXPECT_EQ(dashboardAmount(1234567.4, QStringLiteral("EUR")), QStringLiteral("1,234,567 EUR"));

    // The third row has 20 - 3 = 17 left against a threshold of 5, and the fourth is deleted, so
    // neither counts, however little the fourth has left. The others try a zero threshold, one
    // given as text and a row without quantity or sold.
    const std::vector<Json> products = rowsOf(R"([
        {"lowStockThreshold":5,"quantity":8,"sold":3},
        {"lowStockThreshold":0,"quantity":0,"sold":0},
        {"lowStockThreshold":5,"quantity":20,"sold":3},
        {"lowStockThreshold":5,"quantity":1,"sold":0,"status":"deleted"},
        {"lowStockThreshold":"5","quantity":1},
        {"lowStockThreshold":2}])");
    EXPECT_EQ(kavlo::books::lowStockCount(products), 2);

    const std::vector<MerchantTile> owner = merchantTiles(shopModules(), QStringLiteral("en"), {}, UserRole::owner, false);
    // Grid and menu share out the owner's tiles in their usual order, but not completely: six and
    // six of the fourteen, with reports and invoices in neither.
    EXPECT_EQ(keysOf(mobileGridTiles(owner)),
              (std::vector<QString>{"inventory", "sales", "customers", "unified_debt", "suppliers", "purchases"}));
    EXPECT_EQ(keysOf(mobileMenuTiles(owner)),
              (std::vector<QString>{"debt_book", "expenses", "cashbox", "quotes", "audit_log", "trash"}));
    const std::vector<MerchantTile> supervisor = merchantTiles(shopModules(), QStringLiteral("en"), {}, UserRole::supervisor, false);
    // The menu is picked from tiles already filtered by role, so the supervisor's lacks cashbox,
    // audit_log and trash without the role being passed again.
    EXPECT_EQ(keysOf(mobileMenuTiles(supervisor)), (std::vector<QString>{"debt_book", "expenses", "quotes"}));
    EXPECT_FALSE(hasTile(supervisor, QStringLiteral("reports")));
}
