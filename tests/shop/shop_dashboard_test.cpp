// The shop's desktop dashboard: its figures from a small stored shop, the low-stock rules, the
// recent invoices, what each role sees and the middle part's two layouts.

#include "ink_columns.h"
#include "../desktop/desktop_fixture.h"
#include "screens/desktop/desktop_module_frame.h"
#include "services/kavlo_notification_service.h"
#include "shop/ui/shop_dashboard.h"
#include "shop/ui/shop_module.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_ui_settings.h"
#include "utils/time_text.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace desktop_test;
using namespace kavlo::shop;
using kavlo_test::parseJson;

// Today is 2024-03-05 (the store fixture's clock).
const char* kProducts = R"([
  {"id":"p1","name":"Rice 5kg","quantity":10,"sold":10,"lowStockThreshold":5},
  {"id":"p2","name":"Sugar","quantity":100,"sold":2.0,"lowStockThreshold":5},
  {"id":"p3","name":"Oil","quantity":3,"sold":0},
  {"id":"p4","name":"Tea","quantity":6,"sold":2.0,"lowStockThreshold":4},
  {"id":"p5","name":"Salt","quantity":1,"sold":0,"lowStockThreshold":2,"status":"deleted"},
  {"id":"p6","name":"Milk","quantity":4,"sold":1,"lowStockThreshold":3},
  {"id":"p7","name":"Flour","quantity":2,"sold":0.4,"lowStockThreshold":2}
])";

// Only s1 and s4 count for today, 120.6 + 30.4 = 151.0. s2 is today's but trashed, s3 misses today
// by a minute, and s5 has a date that can't be read. s6 to s10 share one time, so that the order
// of equal times can be checked.
const char* kSales = R"([
  {"id":"s1","date":"2024-03-05T10:15:00.000","total":120.6,"customerName":"  Aminata "},
  {"id":"s2","date":"2024-03-05T09:00:00.000","total":80,"status":"trashed","customerName":"Gone"},
  {"id":"s3","date":"2024-03-04T23:59:00.000","total":1000},
  {"id":"s4","date":"2024-03-05T08:00:00.000","total":30.4,"customerName":""},
  {"id":"s5","date":"not a date","total":5},
  {"id":"s6","date":"2024-03-01T12:00:00.000","total":1},
  {"id":"s7","date":"2024-03-01T12:00:00.000","total":1},
  {"id":"s8","date":"2024-03-01T12:00:00.000","total":1},
  {"id":"s9","date":"2024-03-01T12:00:00.000","total":1},
  {"id":"s10","date":"2024-03-01T12:00:00.000","total":1}
])";

// Builds the dashboard directly from inputs, without the program around it, and records in chosen
// where its taps lead. Tests that need figures call store() first; the others run on an empty
// shop.
class ShopDashboardTest : public DesktopTest {
protected:
    // Writes the raw stored texts, which a test then reads back through loadMerchantDashboardData.
    // The spaces around the shop's name are there to show where it gets trimmed.
    void store() {
        db().setString(QStringLiteral("kavlo_inventory"), kProducts);
        db().setString(QStringLiteral("kavlo_sales"), kSales);
        db().setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"  Boutique Nour ","logo":""})");
    }
    // Turns loaded data into the view's inputs with a fixed language, currency and cash balance.
    // Only the role and the cash figure's visibility vary, so a test that compares roles changes
    // nothing else.
    MerchantDashboardInputs inputsFrom(const MerchantDashboardData& data, bool owner, bool cash) {
        MerchantDashboardInputs in;
        in.language = QStringLiteral("en");
        in.currency = QStringLiteral("MRU");
        in.shopName = data.shopName;
        in.logoPath = data.logoPath;
        // Only the address is passed on, so the data must stay alive for as long as the products
        // are read through these inputs.
        in.products = &data.products;
        in.sales = data.sales;
        // The balance is set even when the cash figure is hidden, so hiding it rests on
        // cashVisible and not on a missing amount. Its fraction shows the rounding: 1234.56 is
        // displayed as 1,235.
        in.cashBalance = 1234.56;
        in.isOwner = owner;
        in.cashVisible = cash;
        // A tap adds its destination here and opens nothing, so a test can compare the whole
        // sequence of taps in order.
        in.onModule = [this](ShopDestination destination) { chosen.push_back(destination); };
        return in;
    }
    // The fixture's clock, not the system's, so that the fixed dates in kSales stay today and
    // yesterday.
    QDateTime now() const { return clock.nowLocal(); }
    std::vector<ShopDestination> chosen;
};

TEST_F(ShopDashboardTest, FiguresFromTheStoredShop) {
    store();
    const MerchantDashboardData data = loadMerchantDashboardData(*context.books);
    // Loading filters nothing: the deleted p5 and the trashed s2 are among the rows, and each
    // figure has to leave them out itself.
    EXPECT_EQ(data.products.size(), 7u);
    EXPECT_EQ(data.sales.size(), 10u);
    // The name is loaded as stored; the spaces go only when the top bar shows it.
    EXPECT_EQ(data.shopName, QStringLiteral("  Boutique Nour "));
    // Today: s1 and s4; the trashed s2 and yesterday's 23:59 sale add nothing.
    EXPECT_DOUBLE_EQ(MerchantDashboardDesktop::todaySales(data.sales, now()), 151.0);
    // Low: p1 (0 left of 5), p4 (4 of 4, sold written 2.0), p6, p7; not p2, p3 (no threshold), p5 (deleted).
    EXPECT_EQ(MerchantDashboardDesktop::lowStockCount(data.products), 4);

    MerchantDashboardDesktop view(inputsFrom(data, true, true), now());
    const auto kpis = view.kpiRow()->cards();
    ASSERT_EQ(kpis.size(), 4);
    EXPECT_EQ(kpis[0]->kpi().value, QStringLiteral("151 MRU"));
    EXPECT_EQ(kpis[0]->kpi().privacyId, QStringLiteral("merchant-today-sales"));
    EXPECT_EQ(kpis[1]->kpi().value, QStringLiteral("1,235 MRU"));  // grouped as on the mobile dashboard
    EXPECT_EQ(kpis[1]->kpi().privacyId, QStringLiteral("merchant-cashbox"));
    EXPECT_EQ(kpis[2]->kpi().key, QStringLiteral("sales"));
    // The third card is a shortcut to a new sale, so it shows words in place of a figure.
    EXPECT_EQ(kpis[2]->kpi().value, QStringLiteral("Start now"));
    EXPECT_EQ(kpis[3]->kpi().value, QStringLiteral("4"));
    // The card carries this key while something is low; the empty shop's card has none.
    EXPECT_EQ(kpis[3]->kpi().key, MerchantDashboardDesktop::kLowStockKey);
    EXPECT_EQ(view.topbar()->findChild<ElidedLabel*>(QStringLiteral("topbarTitle"))->text(), QStringLiteral("Boutique Nour"));
    auto* subtitle = view.topbar()->findChild<ElidedLabel*>(QStringLiteral("topbarSubtitle"));
    // The shop's name has taken the title, so the page's own name moves to the subtitle.
    EXPECT_EQ(subtitle->text(), QStringLiteral("Merchant Dashboard"));
    EXPECT_TRUE(subtitle->isVisibleTo(view.topbar()));
    EXPECT_EQ(view.topbar()->dateShown(), QStringLiteral("2024-03-05"));

    // The first three low products in list order, each with what is left.
    ASSERT_NE(view.lowStockPanel(), nullptr);
    // Four products are low but the panel holds three cards: Flour is counted in the figure above
    // and not shown here.
    EXPECT_EQ(view.lowStockPanel()->findChildren<QWidget*>(QStringLiteral("lowStockCard")).size(), 3);
    EXPECT_EQ(view.lowStockCards(), (QStringList{"Rice 5kg: 0", "Tea: 4", "Milk: 3"}));
}

TEST_F(ShopDashboardTest, ALowStockCardsNameSitsBesideItsIconInBothDirections) {
    store();
    const MerchantDashboardData data = loadMerchantDashboardData(*context.books);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The whole program reads in the direction, as it does in Arabic.
        setKavloUiSettings({direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"), false});
        MerchantDashboardDesktop view(inputsFrom(data, true, true), now());
        view.setLayoutDirection(direction);
        view.resize(1200, 900);
        view.show();
        // The layout has to be done before the card is grabbed, or the measured columns would not
        // be the final ones.
        settle();
        auto* card = qobject_cast<KavloCard*>(view.lowStockPanel()->findChild<QWidget*>(QStringLiteral("lowStockCard")));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->flat());
        EXPECT_EQ(card->fillColor(), kavlo::color(kavlo::Token::warningTint));
        const QImage image = card->grab().toImage();
        const bool rtl = direction == Qt::RightToLeft;
        // The name is the card's only dark ink; it starts 44 in from the start edge, after the icon.
        const auto [first, last] = kavlo_test::darkInkColumns(image);
        // A negative first column means no dark ink was found, and the distance below would then
        // be meaningless.
        ASSERT_GE(first, 0) << "no name drawn";
        // The start edge is the left one in English and the right one in Arabic, so there the
        // distance runs from the name's last column. In an image 300 wide whose name ends at
        // column 255, it is 300 - 1 - 255 = 44.
        const int fromStart = rtl ? image.width() - 1 - last : first;
        // The few pixels of tolerance allow for the room a letter's shape leaves around its ink.
        EXPECT_NEAR(fromStart, 44, 6) << (rtl ? "right to left" : "left to right");
        // Tapping it opens the low-stock list.
        chosen.clear();
        click(card);
        EXPECT_EQ(chosen, std::vector<ShopDestination>{ShopDestination::lowStock});
    }
    // The settings are shared by the whole program, so the English light ones are put back for the
    // tests that follow.
    setKavloUiSettings({QStringLiteral("en"), false});
}

TEST_F(ShopDashboardTest, TheClientColumnNamesTheCustomerElseTheNameTheSaleWasGiven) {
    // A paid sale is named in the payment dialog ("invoice or customer name") while the customer
    // field stays hidden: that name is who the sale was for.
    struct Case {
        // The sale as JSON without its date, which is added below.
        const char* sale;
        const char* shown;
    };
    const Case cases[] = {
        {R"({"customerName":"  Aminata ","invoiceName":"Order 4"})", "Aminata"},
        {R"({"customerName":"","invoiceName":" Mohamed Lemine ","paymentStatus":"paid"})", "Mohamed Lemine"},
        {R"({"invoiceName":"Moussa"})", "Moussa"},
        {R"({"customerName":"   ","invoiceName":"  "})", "\u2014"},
        {R"({"total":5})", "\u2014"},
    };
    std::vector<Json> sales;
    for (const Case& c : cases) {
        Json sale = parseJson(c.sale);
        // All the sales get the same time. Equal times keep the list's order, so row i belongs to
        // case i.
        sale["date"] = "2024-03-05T10:00:00.000";
        sales.push_back(sale);
    }
    // Filled by hand without store(), so the table holds these sales and nothing else.
    MerchantDashboardData data;
    data.sales = sales;
    MerchantDashboardDesktop view(inputsFrom(data, true, true), now());
    const auto rows = view.invoicesPanel()->findChildren<QWidget*>(QStringLiteral("invoiceRow"));
    // Checked before the rows are indexed. Five sales are under the limit of eight, so none is cut
    // off.
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Both names are trimmed before they are judged: one made only of spaces counts as
        // missing, and the dash appears when neither is left.
        EXPECT_EQ(rows[int(i)]->findChild<ElidedLabel*>(QStringLiteral("cell1"))->text(), QString::fromUtf8(cases[i].shown))
            << cases[i].sale;
    }
}

TEST_F(ShopDashboardTest, RecentInvoicesListTheNewestEightKept) {
    store();
    const MerchantDashboardData data = loadMerchantDashboardData(*context.books);
    const auto rows = MerchantDashboardDesktop::recentInvoices(data.sales);
    // Ten sales less the trashed s2 leave nine, and the limit of eight then drops s5, which sorts
    // last.
    ASSERT_EQ(rows.size(), 8u);
    // Newest first by date and time (s2 is trashed; equal times keep the list's order; the sale
    // without a readable date comes after the dated ones, here past the eighth).
    std::vector<QString> ids;
    for (const Json& row : rows) ids.push_back(json::text(row, "id"));
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("s1"), QStringLiteral("s4"), QStringLiteral("s3"), QStringLiteral("s6"),
                                         QStringLiteral("s7"), QStringLiteral("s8"), QStringLiteral("s9"), QStringLiteral("s10")}));
    MerchantDashboardDesktop view(inputsFrom(data, true, true), now());
    const auto rowWidgets = view.invoicesPanel()->findChildren<QWidget*>(QStringLiteral("invoiceRow"));
    ASSERT_EQ(rowWidgets.size(), 8);
    // The rows are the kit's hoverable list rows; the header row takes no tap.
    for (QWidget* row : rowWidgets) {
        // The cast gives null for any other kind of widget, so this also checks that the row
        // really is a KavloListRow.
        auto* listRow = qobject_cast<KavloListRow*>(row);
        ASSERT_NE(listRow, nullptr);
        EXPECT_TRUE(listRow->tappable());
    }
    auto* header = qobject_cast<KavloListRow*>(view.invoicesPanel()->findChild<QWidget*>(QStringLiteral("invoiceHeaderRow")));
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->tappable());
    // Reads a cell's text by row and column; the labels are named cell0, cell1 and so on within
    // each row.
    auto cell = [&](int row, int col) {
        return rowWidgets[row]->findChild<ElidedLabel*>(QStringLiteral("cell%1").arg(col))->text();
    };
    EXPECT_EQ(cell(0, 0), QStringLiteral("2024-03-05"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("Aminata"));
    // The stored 120.6 is rounded to a whole amount for display only; today's figure adds the
    // unrounded totals.
    EXPECT_EQ(cell(0, 2), QStringLiteral("121 MRU"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("—"));  // no customer name
    EXPECT_EQ(cell(2, 0), QStringLiteral("2024-03-04"));
    view.resize(1200, 900);
    view.show();
    settle();
    // The row and the panel's button both lead to the invoices. The callback carries only a
    // destination, so a tap on a row does not say which sale it was.
    click(rowWidgets[2]);
    click(view.invoicesPanel()->trailingButton());
    EXPECT_EQ(chosen, (std::vector<ShopDestination>{ShopDestination::invoices, ShopDestination::invoices}));
}

TEST_F(ShopDashboardTest, EmptyShopShowsHintsAndNoLowStockPanel) {
    MerchantDashboardDesktop view(inputsFrom({}, true, true), now());
    // With nothing low the panel is not built at all, so code that uses it must check for null.
    EXPECT_EQ(view.lowStockPanel(), nullptr);
    auto* hint = view.invoicesPanel()->findChild<DesktopEmptyHint*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("No invoices yet"));
    const auto kpis = view.kpiRow()->cards();
    EXPECT_EQ(kpis.back()->kpi().value, QStringLiteral("0"));
    // With no product low the card has no key, where the stocked shop's card carries kLowStockKey.
    EXPECT_TRUE(kpis.back()->kpi().key.isEmpty());
    EXPECT_EQ(kpis[0]->kpi().value, QStringLiteral("0 MRU"));
    // Without a shop name the page's own name becomes the title.
    EXPECT_EQ(view.topbar()->findChild<ElidedLabel*>(QStringLiteral("topbarTitle"))->text(), QStringLiteral("Merchant Dashboard"));
    // Titled by the page itself: the same words are not repeated under the title.
    EXPECT_FALSE(view.topbar()->findChild<ElidedLabel*>(QStringLiteral("topbarSubtitle"))->isVisibleTo(view.topbar()));
}

TEST_F(ShopDashboardTest, RolesDecideTheCashFigureAndTheReportsAction) {
    store();
    const MerchantDashboardData data = loadMerchantDashboardData(*context.books);
    // Neither the owner's role nor the cash figure: the cash card is left out, so three of the
    // four remain, and the reports action goes too.
    MerchantDashboardDesktop supervisor(inputsFrom(data, false, false), now());
    EXPECT_EQ(supervisor.kpiRow()->cards().size(), 3);
    EXPECT_EQ(supervisor.quickActionsPanel()->findChildren<DesktopActionButton*>().size(), 1);  // new sale only
    MerchantDashboardDesktop owner(inputsFrom(data, true, true), now());
    const auto actions = owner.quickActionsPanel()->findChildren<DesktopActionButton*>();
    // The owner's second action is the reports one, which is why actions[1] is tapped below.
    ASSERT_EQ(actions.size(), 2);
    owner.resize(1200, 900);
    owner.show();
    settle();
    click(actions[1]);
    click(owner.quickActionsPanel()->findChild<QWidget*>(QStringLiteral("quick_customers")));
    // The low-stock figure is the last card whether or not the cash card is there, so it is
    // reached from the end and not by a fixed index.
    click(owner.kpiRow()->cards().back());
    EXPECT_EQ(chosen, (std::vector<ShopDestination>{ShopDestination::reports, ShopDestination::customers,
                                                    ShopDestination::lowStock}));
}

// The quick actions' words read on their fills on the dark theme: the accent alone sank to about
// 2.3:1 on its cards.
TEST_F(ShopDashboardTest, QuickActionsReadOnTheirFillsOnTheDarkTheme) {
    store();
    const MerchantDashboardData data = loadMerchantDashboardData(*context.books);
    {
        // The second value turns the dark theme on. It is set before the view is built and
        // grabbed, so the view is drawn in that theme.
        setKavloUiSettings({QStringLiteral("en"), true});
        MerchantDashboardDesktop owner(inputsFrom(data, true, true), now());
        owner.resize(1200, 900);
        owner.show();
        settle();
        // Gathers the two action buttons and the three quick tiles as plain widgets, so that one
        // loop measures all five.
        QList<QWidget*> actions;
        for (auto* action : owner.quickActionsPanel()->findChildren<DesktopActionButton*>()) actions << action;
        for (const char* name : {"quick_inventory", "quick_customers", "quick_expenses"})
            actions << owner.quickActionsPanel()->findChild<QWidget*>(QLatin1String(name));
        ASSERT_EQ(actions.size(), 5);
        for (QWidget* action : actions) {
            // A tile that isn't found is still added to the list as null, so the count of five
            // alone would not notice it.
            ASSERT_NE(action, nullptr);
            const QImage image = action->grab().toImage();
            // The fill is the colour most of the button shows; the words are what stands out of it.
            std::map<QRgb, int> counts;
            // Counts how often each exact colour occurs. The fill is read from the picture itself,
            // so the check also holds if the theme's colours change.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
            const QRgb fill = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
            // Looks for the strongest contrast with the fill anywhere on the button. The softened
            // edges of the letters have less, so the best pixel stands for the ink.
            EXPECT_GE(kavlo_test::bestContrastIn(image, image.rect(), QColor::fromRgb(fill)), kavlo::kTextContrast)
                << action->objectName().toStdString();
        }
    }
    // Back to the light theme, since the settings outlive this test.
    setKavloUiSettings({QStringLiteral("en"), false});
}

TEST_F(ShopDashboardTest, MiddlePanelsStackBelow880) {
    MerchantDashboardDesktop view(inputsFrom({}, true, true), now());
    // The middle part gets the view's width less 48 px of page margins.
    view.resize(879 + 48, 900);
    view.show();
    settle();
    // 927 wide leaves the middle part 879, one pixel short of sitting side by side.
    EXPECT_FALSE(view.middleSideBySide());
    // 928 leaves exactly 880, and the limit itself already counts as wide enough. The same view is
    // resized, so this also checks that the layout changes while it is shown.
    view.resize(880 + 48, 900);
    settle();
    EXPECT_TRUE(view.middleSideBySide());
    // Side by side, the quick actions keep a width of 300 and the invoices get the rest.
    EXPECT_EQ(view.quickActionsPanel()->width(), 300);
}

// The invoices and the quick actions in both directions: the quick actions at the end side (right in
// English, left in Arabic), under the invoices when narrow. With KAVLO_SCREEN_SHOTS set the dashboard
// is pictured in each language.
TEST_F(ShopDashboardTest, TheMiddlePanelsStandAtTheEndSideInEitherDirection) {
    store();
    const MerchantDashboardData data = loadMerchantDashboardData(*context.books);
    // Empty when the variable is not set; the pictures are then skipped and the checks run all the
    // same.
    const QString shots = qEnvironmentVariable("KAVLO_SCREEN_SHOTS");
    for (const char* lang : {"en", "ar"}) {
        // Switches the program's language, while in.language below sets the one the dashboard is
        // given; both have to agree.
        useLanguage(QString::fromLatin1(lang));
        MerchantDashboardInputs in = inputsFrom(data, true, true);
        in.language = QString::fromLatin1(lang);
        MerchantDashboardDesktop view(in, now());
        // 1100 less the 48 of margins is 1052, well over the 880 needed for two columns.
        view.resize(1100, 900);
        view.show();
        settle();
        ASSERT_TRUE(view.middleSideBySide()) << lang;
        // Both positions are mapped to the view, so they can be compared whatever parents the
        // panels have.
        const int invoicesX = view.invoicesPanel()->mapTo(&view, QPoint()).x();
        const int quickX = view.quickActionsPanel()->mapTo(&view, QPoint()).x();
        if (QLatin1String(lang) == QLatin1String("ar")) EXPECT_LT(quickX, invoicesX) << lang;
        else EXPECT_GT(quickX, invoicesX) << lang;
        if (!shots.isEmpty()) view.grab().save(QDir(shots).filePath(QStringLiteral("shop-dashboard-%1.png").arg(QLatin1String(lang))));
        // 760 less 48 is 712, under 880, so the panels stack and their heights on the page are
        // compared instead of their sides.
        view.resize(760, 900);
        settle();
        EXPECT_FALSE(view.middleSideBySide()) << lang;
        EXPECT_GT(view.quickActionsPanel()->mapTo(&view, QPoint()).y(), view.invoicesPanel()->mapTo(&view, QPoint()).y()) << lang;
        if (!shots.isEmpty())
            view.grab().save(QDir(shots).filePath(QStringLiteral("shop-dashboard-narrow-%1.png").arg(QLatin1String(lang))));
    }
}

// A book whose sales are stored oldest first (a year of them, as an earlier version or another
// device left it) still shows its newest ones first; zoned times are compared in local time, and a
// sale without a readable date shows only when fewer than eight have one.
TEST(ShopDashboardRulesTest, RecentInvoicesAreTheNewestWhateverTheListOrder) {
    std::vector<Json> sales;
    // 28 days stored oldest first, the reverse of the expected order, so taking the first eight
    // rows would fail.
    for (int day = 1; day <= 28; ++day) {
        // The id takes the plain day and the date a two-digit one: day 5 gives d5 and 2024-02-05.
        // An unpadded day would not be a readable date.
        sales.push_back(parseJson(QStringLiteral(R"({"id":"d%1","date":"2024-02-%2T09:00:00.000","total":1})")
                                      .arg(day)
                                      .arg(day, 2, 10, QLatin1Char('0'))
                                      .toStdString()));
    }
    sales.push_back(parseJson(R"({"id":"undated","date":"soon","total":1})"));
    // Half past midnight UTC on 1 March is later than 09:00 on 28 February in every time zone, so
    // the expected order does not depend on where the test runs.
    sales.push_back(parseJson(R"({"id":"zoned","date":"2024-03-01T00:30:00Z","total":1})"));
    sales.push_back(parseJson(R"({"id":"gone","date":"2024-03-02T00:00:00.000","status":"trashed","total":1})"));
    // Used only in the failure message, to show which local time the zoned sale had.
    const QString zoned = timetext::localIso(*timetext::parseIso(QStringLiteral("2024-03-01T00:30:00Z")));
    std::vector<QString> ids;
    for (const Json& row : MerchantDashboardDesktop::recentInvoices(sales)) ids.push_back(json::text(row, "id"));
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids[0], QStringLiteral("zoned")) << zoned.toStdString();
    EXPECT_EQ(ids[1], QStringLiteral("d28"));
    // The zoned sale takes one place and d28 down to d22 take the other seven, so the undated sale
    // is not reached.
    EXPECT_EQ(ids[7], QStringLiteral("d22"));
    const std::vector<Json> few(sales.end() - 4, sales.end());  // d28, undated, zoned, trashed
    ids.clear();
    for (const Json& row : MerchantDashboardDesktop::recentInvoices(few)) ids.push_back(json::text(row, "id"));
    // Only two of the four have a readable date and are kept, so the undated one appears, after
    // them. The trashed one stays out even though there is room.
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("zoned"), QStringLiteral("d28"), QStringLiteral("undated")}));
}

TEST(ShopDashboardRulesTest, DatesAndLowStock) {
    // Half past midnight, close to the day's edge, where converting a zone could move a date to
    // the day before.
    const QDateTime now(QDate(2024, 3, 5), QTime(0, 30));
    EXPECT_TRUE(MerchantDashboardDesktop::isToday(QStringLiteral("2024-03-05"), now));
    // The written day is compared without converting the zone, unlike the order of the recent
    // invoices, which goes by local time.
    EXPECT_TRUE(MerchantDashboardDesktop::isToday(QStringLiteral("2024-03-05T23:59:59Z"), now));  // as written
    EXPECT_FALSE(MerchantDashboardDesktop::isToday(QStringLiteral("2024-03-04T23:59:00.000"), now));
    EXPECT_FALSE(MerchantDashboardDesktop::isToday(QString(), now));
    // A space may stand in place of the T, and the seconds may be missing.
    EXPECT_TRUE(MerchantDashboardDesktop::isToday(QStringLiteral("2024-03-05 07:15"), now));
    EXPECT_TRUE(MerchantDashboardDesktop::isToday(QStringLiteral("2024-03-05T07:15:09.123456"), now));
    // In turn: a one-digit hour, an hour past 23, a time that is no number, a day the month does
    // not have, and a point with no digits after it.
    for (const char* broken : {"2024-03-05T7:15", "2024-03-05T24:00", "2024-03-05Tnoon", "2024-02-30T10:00", "2024-03-05T10:00:00."})
        EXPECT_FALSE(MerchantDashboardDesktop::writtenDate(QString::fromLatin1(broken))) << broken;
    // Month and day need two digits; anything else shows as the dash.
    EXPECT_EQ(MerchantDashboardDesktop::fmtDate(QStringLiteral("2024-1-5")), QStringLiteral("—"));
    EXPECT_EQ(MerchantDashboardDesktop::fmtDate(QStringLiteral("2024-01-05T10:00:00")), QStringLiteral("2024-01-05"));
    EXPECT_TRUE(MerchantDashboardDesktop::isLowStock(parseJson(R"({"quantity":10,"sold":10,"lowStockThreshold":5})")));
    // 10 - 5.0 leaves 5, and reaching the threshold already counts as low.
    EXPECT_TRUE(MerchantDashboardDesktop::isLowStock(parseJson(R"({"quantity":10,"sold":5.0,"lowStockThreshold":5})")));
    // Without a threshold a product is never low, even with nothing left.
    EXPECT_FALSE(MerchantDashboardDesktop::isLowStock(parseJson(R"({"quantity":0,"sold":0})")));
    // 10 - 4 leaves 6, one above the threshold.
    EXPECT_FALSE(MerchantDashboardDesktop::isLowStock(parseJson(R"({"quantity":10,"sold":4,"lowStockThreshold":5})")));
    EXPECT_EQ(MerchantDashboardDesktop::k(QStringLiteral("fr"), QStringLiteral("view_all")), QStringLiteral("Voir tout"));
    // A language without its own words falls back to the Arabic ones.
    EXPECT_EQ(MerchantDashboardDesktop::k(QStringLiteral("de"), QStringLiteral("total")), QStringLiteral("الإجمالي"));
    // An unknown key comes back as it is, so a missing word shows up on the screen and not as a
    // blank.
    EXPECT_EQ(MerchantDashboardDesktop::k(QStringLiteral("en"), QStringLiteral("nope")), QStringLiteral("nope"));
}

TEST_F(ShopDashboardTest, HomeTabLeavesTheCashFigureOffWhileItIsUnknown) {
    store();
    auto& unread = context.notifications->unreadCount();
    DesktopModuleFrame without(state, context.store, QStringLiteral("merchant"),
                               DesktopModuleFrame::services(context.modules, state, *context.books, unread, clock));
    auto* view = without.findChild<MerchantDashboardDesktop*>();
    ASSERT_NE(view, nullptr);
    // No source for the cash balance is known yet, so the card is left out and no zero is shown.
    EXPECT_EQ(view->kpiRow()->cards().size(), 3);
    // The shop's home, built without the program's services, is given its cash figure.
    kavlo::shop::registerModule(context.modules, {[] { return std::optional<double>(50.0); }});
    // Built after the registration above, so that its home page gets the new cash source.
    DesktopModuleFrame with(state, context.store, QStringLiteral("merchant"),
                            DesktopModuleFrame::services(context.modules, state, *context.books, unread, clock));
    auto* withCash = with.findChild<MerchantDashboardDesktop*>();
    ASSERT_NE(withCash, nullptr);
    // With the balance known, the cash card is back in second place. The currency is the frame's
    // here, not the MRU that inputsFrom sets.
    EXPECT_EQ(withCash->kpiRow()->cards()[1]->kpi().value, QStringLiteral("50 USD"));
}

TEST_F(ShopDashboardTest, ShortcutsOpenTheirModulesInTheFrame) {
    store();
    DesktopModuleFrame frame(state, context.store, QStringLiteral("merchant"),
                             DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock));
    frame.resize(1280, 900);
    frame.show();
    settle();
    auto* home = frame.findChild<MerchantDashboardDesktop*>();
    ASSERT_NE(home, nullptr);
    // The low-stock figure opens the inventory on its low-stock filter, through the frame and not
    // through the sidebar's selection value.
    QStringList selected;
    // Records each change of the sidebar's selection value. The list has to stay empty, which
    // shows that the shortcut did not go that way.
    QObject::connect(&desktopMerchantModule(), &ObservableText::changed, &frame, [&selected](const QString& v) { selected << v; });
    click(home->kpiRow()->cards().back());
    settle();
    EXPECT_EQ(frame.controller()->activeId(), QStringLiteral("inventory"));
    // The filter travels in the module's request, so the frame can be asked what the inventory was
    // opened with.
    EXPECT_TRUE(frame.requestOf(QStringLiteral("inventory")).lowStockOnly);
    EXPECT_TRUE(selected.isEmpty());
    // Back home, "Add Product" opens the plain inventory again: the filter is not left on.
    frame.openModule({QStringLiteral("home")});
    settle();
    // The home page is looked up again through the workspace, because the earlier pointer need not
    // be the page shown after coming back.
    home = qobject_cast<MerchantDashboardDesktop*>(frame.workspace()->contentOf(QStringLiteral("home"))->findChild<MerchantDashboardDesktop*>());
    ASSERT_NE(home, nullptr);
    click(home->quickActionsPanel()->findChild<QWidget*>(QStringLiteral("quick_inventory")));
    settle();
    EXPECT_EQ(frame.controller()->activeId(), QStringLiteral("inventory"));
    // The second request replaces the first one whole. If the flags were merged, the inventory
    // would still be limited to low stock.
    EXPECT_FALSE(frame.requestOf(QStringLiteral("inventory")).lowStockOnly);
}

// inventory, lowStock and newProduct open the same module and differ only in their flags, so both
// flags are checked for each destination.
TEST(ShopDestinationTest, EachDestinationIsAModuleRequest) {
    struct Case {
        ShopDestination destination;
        const char* id;
        bool lowStockOnly;
        // False unless a case says otherwise; only newProduct sets it.
        bool newProduct = false;
    };
    const Case cases[] = {
        {ShopDestination::sales, "sales", false},         {ShopDestination::invoices, "invoices", false},
        {ShopDestination::inventory, "inventory", false}, {ShopDestination::lowStock, "inventory", true},
        {ShopDestination::newProduct, "inventory", false, true},
        {ShopDestination::customers, "customers", false}, {ShopDestination::expenses, "expenses", false},
        {ShopDestination::reports, "reports", false},
    };
    for (const Case& c : cases) {
        const kavlo::modules::ModuleRequest request = requestFor(c.destination);
        EXPECT_EQ(request.id, QString::fromLatin1(c.id)) << c.id;
        EXPECT_EQ(request.lowStockOnly, c.lowStockOnly) << c.id;
        EXPECT_EQ(request.newProduct, c.newProduct) << c.id;
    }
}

}  // namespace
