// Renders the frame as the owner sees it (sidebar beside the shop's module frame with two module
// tabs open and the dashboard) in Arabic and English, expanded and collapsed, and checks where the
// sidebar lands; with KAVLO_SHOT_DIR set the renders are written there as PNG.

#include "desktop_fixture.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/desktop_sidebar.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/shop_module.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

// Builds a whole desktop window for one language, photographs it and measures it. The test first
// stores the shop data, then calls render() twice in the same fixture, expanded and then
// collapsed. render() hands its image back as the return value and leaves the sidebar's geometry
// and the tab count in members. The window is a local of render(), so the sidebar pointer is only
// good inside that call, and the test reads the copied sidebarRect and tabs instead.
class FrameRenderTest : public DesktopTest, public ::testing::WithParamInterface<const char*> {
protected:
    void storeShop() {
        db().setString(QStringLiteral("kavlo_inventory"),
                       R"([{"name":"Rice 5kg","quantity":10,"sold":9,"lowStockThreshold":5},)"
                       R"({"name":"Green tea","quantity":6,"sold":2,"lowStockThreshold":4},)"
                       R"({"name":"Sugar","quantity":50,"sold":3,"lowStockThreshold":5}])");
        // One sale carries no customerName, so the stored rows hold both named and unnamed
        // customers.
        db().setString(QStringLiteral("kavlo_sales"),
                       R"([{"date":"2024-03-05T10:15:00.000","total":1250,"customerName":"Aminata Ba"},)"
                       R"({"date":"2024-03-05T09:40:00.000","total":300},)"
                       R"({"date":"2024-03-04T17:02:00.000","total":4500,"customerName":"Sidi Mohamed"}])");
        db().setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"Boutique Nour"})");
    }

    QImage render(bool collapsed, const QString& name) {
        const QString language = QString::fromLatin1(GetParam());
        useLanguage(language);
        state.setCurrency(QStringLiteral("MRU"));
        // Must be stored before the sidebar is constructed below, because a new sidebar takes its
        // collapsed state from this preference.
        preferences().setBool(QStringLiteral("desktop_sidebar_collapsed"), collapsed);
        QWidget window;
        // The row layout follows this direction: the sidebar is added first, so it lands at the
        // left in English and at the right in Arabic.
        window.setLayoutDirection(state.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        sidebar = new DesktopSidebar(context.modules, state, preferences(), &window);
        DesktopSidebarInputs in;
        in.sections = {SidebarSection{QStringLiteral("merchant"), QStringLiteral("store"), QStringLiteral("Merchant")},
                       SidebarSection{QStringLiteral("institution"), QStringLiteral("apartment"), QStringLiteral("Institution")}};
        in.language = language;
        in.syncColor = QColor(0xB7, 0x7B, 0x24);
        in.syncTooltip = QStringLiteral("Last sync");
        in.online = false;
        in.offlineText = KavloLocalizations::t(language, "offline_banner");
        // The language is captured by value, so the function stays valid wherever the inputs are
        // kept. Keys other than "sync" come back unchanged.
        in.t = [language](const QString& key) {
            return key == QLatin1String("sync") ? (language == QLatin1String("ar") ? QStringLiteral("مزامنة") : QStringLiteral("Sync")) : key;
        };
        sidebar->setInputs(in);
        row->addWidget(sidebar);
        auto* line = new QWidget(&window);
        line->setFixedWidth(1);
        line->setStyleSheet(QStringLiteral("background: #DCE8E3;"));
        row->addWidget(line);
        // The shop's home, built without the program's services, is given its cash figure.
        kavlo::shop::registerModule(context.modules, {[] { return std::optional<double>(18250.0); }});
        auto* frame = new DesktopModuleFrame(state, context.store, QStringLiteral("merchant"),
                                             DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock),
                                             &window);
        row->addWidget(frame, 1);
        window.resize(1280, 800);
        window.show();
        // Each write opens a tab and the frame then sets the value back to "home", so the second
        // render can write the same ids and still cause a change. With the home tab this makes the
        // 3 tabs the test expects. Home is activated last so that the dashboard is the page in the
        // picture.
        desktopMerchantModule().setValue(QStringLiteral("inventory"));
        desktopMerchantModule().setValue(QStringLiteral("customers"));
        frame->controller()->activate(QStringLiteral("home"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The sidebar may still be moving towards its width, and a grab taken before it arrives
        // would give a wrong picture and a wrong sidebarRect.
        EXPECT_TRUE(kavlo_test::waitUntil([this] { return sidebar->width() == sidebar->targetWidth(); }));
        settle();
        const QImage image = window.grab().toImage();
        sidebarRect = sidebar->geometry();
        const QString dir = qEnvironmentVariable("KAVLO_SHOT_DIR");
        // Without the variable nothing is written. With it, the expanded Arabic render becomes
        // frame-open-ar.png in that directory, which is created if needed.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(dir + QLatin1Char('/') + name + QLatin1Char('-') + language + QStringLiteral(".png"));
        }
        tabs = frame->controller()->count();
        return image;
    }

    DesktopSidebar* sidebar = nullptr;
    QRect sidebarRect;
    int tabs = 0;
};

TEST_P(FrameRenderTest, SidebarStandsAtTheStartEdgeExpandedAndCollapsed) {
    storeShop();
    const bool rtl = QString::fromLatin1(GetParam()) == QLatin1String("ar");
    for (const bool collapsed : {false, true}) {
        const QImage image = render(collapsed, collapsed ? QStringLiteral("frame-collapsed") : QStringLiteral("frame-open"));
        const int width = collapsed ? 68 : 236;
        EXPECT_EQ(sidebarRect.width(), width);
        // In Arabic the left edge is 1280 - 236 = 1044 expanded and 1280 - 68 = 1212 collapsed; in
        // English it is 0 both times.
        EXPECT_EQ(sidebarRect.x(), rtl ? 1280 - width : 0);
        EXPECT_EQ(tabs, 3);
        // The sidebar's dark green at its middle, the light page beside it.
        const QColor side = image.pixelColor(rtl ? 1280 - width / 2 : width / 2, 790);
        EXPECT_LT(side.lightness(), 80);
        // Samples 20 px past the sidebar, clear of the 1 px line. Expanded, that is x = 256 in
        // English and x = 1024 in Arabic.
        const QColor page = image.pixelColor(rtl ? 1280 - width - 20 : width + 20, 780);
        EXPECT_GT(page.lightness(), 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, FrameRenderTest, ::testing::Values("ar", "en"));

}  // namespace
