// The shop's home at 900 px or less: the header, the figures a role may see, where each part
// leads, the "more" menu of the rest; and the shop screens' anchored option menu.

#include "../desktop/desktop_fixture.h"
#include "await.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/merchant_dashboard_mobile.h"
#include "shop/ui/merchant_menu.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_ui_settings.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace desktop_test;
using namespace kavlo::shop;

// Builds the narrow dashboard from lists and a clock fixed in the fixture, then reads its labels
// and cards by object name. The tiles are made for a role and a grant, and these decide which
// figures and menu entries exist. Taps and menu choices end in a callback that records module
// requests, so the tests check navigation without opening a module. Two tests measure drawn pixels
// to check alignment in both reading directions, and one awaits the shared option menu.
class MerchantMobileTest : public DesktopTest {
protected:
    MerchantMobileTest() {
        // The first product has 8 - 3 = 5 left at a threshold of 5 and is low. The second has
        // nothing left, but its threshold of 0 switches the rule off, so the low-stock figure is
        // 1.
        products = kavlo_test::rowsOf(R"([{"lowStockThreshold":5,"quantity":8,"sold":3},{"lowStockThreshold":0,"quantity":0}])");
        // Only the first sale counts toward today's figure. With the trashed 50 included it would
        // read 1,285 instead of 1,235.
        sales = kavlo_test::rowsOf(R"([{"date":"2024-03-05T23:59:00.000","total":1234.6},
                                       {"date":"2024-03-05T10:00:00.000","total":50,"status":"trashed"}])");
    }
    std::unique_ptr<MerchantDashboardMobile> make(const char* language, UserRole role, bool granted, QString name = {},
                                                  QString logo = {}) {
        MerchantDashboardMobileInputs in;
        in.language = QString::fromLatin1(language);
        in.currency = QStringLiteral("MRU");
        in.shopName = name;
        in.logoPath = logo;
        // The screen gets pointers to the fixture's own lists, so those must outlive it; the tests
        // keep their screens in locals, which go first.
        in.products = &products;
        in.sales = &sales;
        in.tiles = merchantTiles(context.modules, in.language, listsOf(), role, granted);
        in.cashBalance = 18250.4;
        // Late on the same day as the sales, so the sale at 23:59:00 still falls under today. A
        // real clock would leave today's sales empty.
        in.now = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 30));
        // Requests pile up in call order; a test that makes several screens has to clear the list
        // itself.
        in.open = [this](const kavlo::modules::ModuleRequest& request) { opened << request; };
        auto screen = std::make_unique<MerchantDashboardMobile>(std::move(in));
        screen->resize(420, 800);
        screen->show();
        settle();
        return screen;
    }
    static QString textOf(QWidget* root, const char* name) {
        auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives a marker text, so a comparison fails with a readable message
        // instead of a null pointer crash.
        return l ? l->text() : QStringLiteral("<none>");
    }

    // The shop's products and sales; every other list is empty.
    kavlo::modules::TileLists listsOf() {
        // The return type is spelled out because a lambda would otherwise return a copy, and the
        // caller's reference would outlive it.
        return [this](const kavlo::books::StorageKey& key) -> const std::vector<Json>& {
            // Static so that the reference to the empty list stays valid after the call.
            static const std::vector<Json> none;
            if (key == kavlo::books::keys::inventory) return products;
            return key == kavlo::books::keys::sales ? sales : none;
        };
    }

    std::vector<Json> products, sales;
    QList<kavlo::modules::ModuleRequest> opened;
};

}  // namespace

TEST_F(MerchantMobileTest, FiguresFollowTheRoleAndLeadToTheirModules) {
    // The name is padded with spaces to check that the title is trimmed.
    auto owner = make("en", UserRole::owner, false, QStringLiteral("  Boutique Nour "));
    EXPECT_EQ(textOf(owner.get(), "mobileTitle"), QStringLiteral("Boutique Nour"));
    EXPECT_EQ(textOf(owner.get(), "mobileTodaySales"), QStringLiteral("1,235 MRU"));
    // The balance of 18250.4 is shown rounded to a whole amount, as is the sale of 1234.6 above.
    EXPECT_EQ(textOf(owner.get(), "mobileCashFigure"), QStringLiteral("18,250 MRU"));
    EXPECT_EQ(textOf(owner.get(), "mobileLowStockFigure"), QStringLiteral("1 item"));  // one, not "1 items"
    EXPECT_NE(owner->findChild<QToolButton*>(QStringLiteral("mobileReports")), nullptr);

    // The order of these five actions is the order expected in the list of requests below.
    owner->findChild<KavloCard*>(QStringLiteral("mobileLowStockMetric"))->tap();
    owner->findChild<KavloCard*>(QStringLiteral("mobileCashMetric"))->tap();
    owner->findChild<KavloCard*>(QStringLiteral("tile_customers"))->tap();
    click(owner->findChild<QWidget*>(QStringLiteral("mobileNewSale")));
    click(owner->findChild<QToolButton*>(QStringLiteral("mobileInvoices")));
    // The low-stock figure opens the product list on its filter, the others their module.
    using kavlo::modules::ModuleRequest;
    // The second value of the first request asks for the low-stock filter; the other requests
    // leave it at its default.
    EXPECT_EQ(opened, (QList<ModuleRequest>{{"inventory", true}, {"cashbox"}, {"customers"}, {"sales"}, {"invoices"}}));
    // Six grid tiles, two to a row.
    int tiles = 0;
    for (const char* key : {"inventory", "sales", "customers", "unified_debt", "suppliers", "purchases"})
        tiles += owner->findChild<KavloCard*>(QStringLiteral("tile_") + QLatin1String(key)) ? 1 : 0;
    EXPECT_EQ(tiles, 6);
    // Expenses are not on the grid; the test of the more menu expects them there.
    EXPECT_EQ(owner->findChild<KavloCard*>(QStringLiteral("tile_expenses")), nullptr);

    // A supervisor without the grant: no cash figure, no reports; with it, the cash comes back.
    auto supervisor = make("en", UserRole::supervisor, false);
    EXPECT_EQ(supervisor->findChild<KavloCard*>(QStringLiteral("mobileCashMetric")), nullptr);
    EXPECT_NE(supervisor->findChild<KavloCard*>(QStringLiteral("mobileLowStockMetric")), nullptr);
    EXPECT_EQ(supervisor->findChild<QToolButton*>(QStringLiteral("mobileReports")), nullptr);
    auto granted = make("en", UserRole::supervisor, true);
    EXPECT_NE(granted->findChild<KavloCard*>(QStringLiteral("mobileCashMetric")), nullptr);
}

TEST_F(MerchantMobileTest, ATilesCountStartsUnderItsTitleInBothDirections) {
    // Where a label's ink starts, in the tile's coordinates, from the side the text is read from.
    const auto inkStart = [](QLabel* label, bool rtl) {
        const QImage image = label->grab().toImage();
        // The corner pixel stands for the background, which holds as long as no text reaches the
        // label's top left corner.
        const int background = image.pixelColor(0, 0).lightness();
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Pixels close to the background are skipped, so the faint edges of smoothed
                // letters don't move the measured start.
                if (std::abs(image.pixelColor(x, y).lightness() - background) < 60) continue;
                if (first < 0 || x < first) first = x;
                last = std::max(last, x);
            }
        // A label without ink lands far outside the tolerance when it is compared with one that
        // has text.
        if (first < 0) return -1000;
        const QWidget* window = label->window();
        // Both directions give a distance from the reading edge. For right-to-left text this is
        // counted from the window's right side to the last inked column, so title and count
        // compare alike although their labels may differ in width.
        return rtl ? window->width() - 1 - label->mapTo(window, QPoint(last, 0)).x() : label->mapTo(window, QPoint(first, 0)).x();
    };
    for (const char* language : {"ar", "en"}) {
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        // The settings are shared by the whole program, so they are set before the screen is built
        // and put back to English at the end for the tests that follow.
        setKavloUiSettings({QString::fromLatin1(language), false});
        auto screen = make(language, UserRole::owner, false);
        screen->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        settle();
        // "sales" counts with digits only; "inventory" with its word for items.
        for (const char* key : {"sales", "inventory"}) {
            auto* tile = screen->findChild<KavloCard*>(QStringLiteral("tile_") + QLatin1String(key));
            ASSERT_NE(tile, nullptr) << key;
            auto* title = tile->findChild<QLabel*>(QStringLiteral("tileTitle"));
            auto* count = tile->findChild<QLabel*>(QStringLiteral("tileCount"));
            ASSERT_TRUE(title && count) << key;
            // A few pixels of play are needed because a letter and a digit leave different blank
            // margins beside their ink.
            EXPECT_NEAR(inkStart(count, rtl), inkStart(title, rtl), 4) << language << " " << key << " count " << count->text().toStdString();
        }
    }
    setKavloUiSettings({QStringLiteral("en"), false});
}

TEST_F(MerchantMobileTest, TheTitleAndTheMarkFallBackInTheUsersLanguage) {
    struct Case {
        const char* language;
        const char* expected;
    };
    for (const Case& c : {Case{"fr", "Tableau de bord"}, Case{"en", "Merchant dashboard"}}) {
        // A name of only spaces must count as no name, and a logo path whose file does not exist
        // must lead to the icon, not to an empty picture.
        auto screen = make(c.language, UserRole::owner, false, QStringLiteral("   "), tempDir.path() + QStringLiteral("/gone.png"));
        EXPECT_EQ(textOf(screen.get(), "mobileTitle"), QString::fromUtf8(c.expected));
        EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("mobileShopIcon")), nullptr);
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("mobileLogo")), nullptr);
    }
    auto arabic = make("ar", UserRole::owner, false);
    EXPECT_EQ(textOf(arabic.get(), "mobileTitle"), KavloLocalizations::t(QStringLiteral("ar"), "merchant_mobile_title"));
    // A real image is written first, because the logo widget is expected only for a file that
    // exists, as the missing one above shows.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString logo = tempDir.path() + QStringLiteral("/logo.png");
    ASSERT_TRUE(image.save(logo));
    auto withLogo = make("en", UserRole::owner, false, {}, logo);
    EXPECT_NE(withLogo->findChild<QWidget*>(QStringLiteral("mobileLogo")), nullptr);
}

TEST_F(MerchantMobileTest, TheMoreMenuListsTheRestForTheRole) {
    struct Case {
        UserRole role;
        bool granted;
        QStringList keys;
    };
    // The grant gives a supervisor the cashbox and nothing else; the audit log and the trash stay
    // with the owner. The order counts, since whole lists are compared.
    const Case cases[] = {
        {UserRole::owner, false, {"debt_book", "expenses", "cashbox", "quotes", "audit_log", "trash"}},
        {UserRole::supervisor, false, {"debt_book", "expenses", "quotes"}},
        {UserRole::supervisor, true, {"debt_book", "expenses", "cashbox", "quotes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(u',').toStdString());
        auto screen = make("en", c.role, c.granted);
        screen->showMore();
        auto* menu = screen->findChild<QMenu*>(QStringLiteral("mobileMoreMenu"));
        ASSERT_NE(menu, nullptr);
        QStringList listed;
        // Dropping the first five characters of the action's object name leaves the module key.
        for (QAction* a : menu->actions()) listed << a->objectName().mid(5);
        EXPECT_EQ(listed, c.keys);
        // The recorder is shared by all cases, so it is emptied before the one request under test.
        opened.clear();
        // The last entry differs by role: trash for the owner, quotes for the supervisor.
        menu->actions().last()->trigger();
        EXPECT_EQ(opened, QList<kavlo::modules::ModuleRequest>{{c.keys.last()}});
        menu->close();
    }
}

TEST_F(MerchantMobileTest, TheOptionMenuAnswersTheChosenValueAndMarksTheSelectedOne) {
    QWidget window;
    window.resize(1000, 800);
    auto* anchor = new QPushButton(QStringLiteral("Format"), &window);
    anchor->setGeometry(100, 100, 80, 40);
    window.show();
    settle();
    std::vector<MerchantMenuOption> options{{"description", "A4", "a4"}, {"receipt", "80 mm", "r80"}, {"receipt", "58 mm", "r58"}};
    std::optional<QString> chosen;
    // Set after the answer is stored, so the wait below ends only when the chosen value can be
    // read.
    bool done = false;
    // The coroutine reaches the test's locals through this lambda object, so the lambda must stay
    // alive until the coroutine ends. Calling a temporary lambda here would leave the captures
    // dangling after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        chosen = co_await showMerchantMenu(anchor, options, QStringLiteral("Print format"), {}, QStringLiteral("r80"));
        done = true;
    };
    // A QCoro task starts at once and runs to its first wait, so the menu is being opened when
    // this returns and the test can go on to click in it.
    run();
    settle();
    auto* selected = window.findChild<KavloListRow*>(QStringLiteral("menuOption_r80"));
    ASSERT_NE(selected, nullptr);
    EXPECT_NE(selected->findChild<QLabel*>(QStringLiteral("menuCheck")), nullptr);
    // Only the option passed as selected carries the check mark.
    EXPECT_EQ(window.findChild<KavloListRow*>(QStringLiteral("menuOption_a4"))->findChild<QLabel*>(QStringLiteral("menuCheck")), nullptr);
    click(window.findChild<KavloListRow*>(QStringLiteral("menuOption_r58")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return done; }));
    EXPECT_EQ(chosen, std::optional<QString>(QStringLiteral("r58")));
}

// The tiles' figures sit under their titles at the start edge: on the right in Arabic, also when
// the figure is a bare number (which on its own would be laid out to the left).
TEST_F(MerchantMobileTest, TileFiguresStartUnderTheirTitles) {
    for (const char* language : {"ar", "fr"}) {
        setKavloUiSettings({QString::fromLatin1(language), false});
        auto screen = make(language, UserRole::owner, false);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        const QList<QLabel*> counts = screen->findChildren<QLabel*>(QStringLiteral("tileCount"));
        // Guards against an empty search, which would let the loop below pass without measuring a
        // tile.
        ASSERT_GE(counts.size(), 2) << language;
        for (QLabel* count : counts) {
            QImage image(count->size(), QImage::Format_ARGB32);
            // A new QImage holds undefined pixels, so it is filled before drawing.
            image.fill(Qt::white);
            // Without the window background flag the label's text lands on the white fill, which
            // lets a fixed grey level tell ink from background.
            count->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            // These start values mean that nothing was found: last stays at -1 for a blank label
            // and the check after the loops fails.
            int first = image.width(), last = -1;
            for (int x = 0; x < image.width(); ++x) {
                for (int y = 0; y < image.height(); ++y) {
                    if (qGray(image.pixel(x, y)) < 200) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
                }
            }
            ASSERT_GE(last, 0) << language << " " << count->text().toStdString();
            // Ink must reach the last four columns in Arabic, or begin within the first four
            // otherwise. In a label 100 pixels wide that is column 96 or later, or column 3 or
            // earlier.
            if (rtl) {
                EXPECT_GE(last, image.width() - 4) << count->text().toStdString() << " ends at the right edge";
            } else {
                EXPECT_LE(first, 3) << count->text().toStdString() << " starts at the left edge";
            }
        }
    }
    setKavloUiSettings({QStringLiteral("en"), false});
}
