// The desktop blocks: the bell badge, the date chip, the logo, the key-figure cards and the tool
// strip.

#include "ink_columns.h"
#include "desktop_fixture.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_ui_settings.h"
#include "state/observable_value.h"
#include "screens/desktop/desktop_blocks.h"

#include <QImage>

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace desktop_test;

// Builds the desktop blocks one at a time and checks them by their accessors, by simulated clicks
// and, where alignment matters, by the pixels they paint. The pixel tests set the language and the
// layout direction, show the widget, settle the event loop, grab an image and scan it for ink of a
// given colour. The ui settings are shared by the whole program, so the tests that change them put
// English and the light theme back at the end.
TEST(DesktopBlocksTextTest, BadgeAndDate) {
    // Zero and negative counts give no text. 99 is the last number written out; 100 and 2500 both
    // become "99+".
    const std::pair<int, const char*> badges[] = {{0, ""}, {-3, ""}, {7, "7"}, {99, "99"}, {100, "99+"}, {2500, "99+"}};
    for (const auto& [n, text] : badges) EXPECT_EQ(desktop::badgeText(n), QString::fromLatin1(text)) << n;
    EXPECT_EQ(desktop::dateText(QDate(2025, 3, 5)), QStringLiteral("2025-03-05"));
    EXPECT_EQ(desktop::dateText(QDate(2025, 12, 25)), QStringLiteral("2025-12-25"));
}

class DesktopBlocksTest : public DesktopTest {};

TEST_F(DesktopBlocksTest, TopbarFollowsTheUnreadCountAndShowsTheLogoOnlyWhenItExists) {
    ObservableInt unread(3);
    int notified = 0;
    DesktopTopbar bar(DesktopTopbar::Options{QStringLiteral("storefront"), QStringLiteral("Shop"), QStringLiteral("Dashboard"),
                                             QDateTime(QDate(2025, 3, 5), QTime(9, 0)), [&notified] { ++notified; }, {},
                                             supportDir() + QStringLiteral("/missing.png")});
    // Following also applies the current value: the badge reads 3 below before the count has ever
    // changed.
    followUnreadCount(&bar, unread);
    EXPECT_FALSE(bar.showsLogo());
    EXPECT_EQ(bar.dateShown(), QStringLiteral("2025-03-05"));
    EXPECT_EQ(bar.badgeShown(), QStringLiteral("3"));
    unread.setValue(120);
    EXPECT_EQ(bar.badgeShown(), QStringLiteral("99+"));
    unread.setValue(0);
    EXPECT_EQ(bar.badgeShown(), QString());
    bar.resize(900, 60);
    bar.show();
    click(bar.bellButton());
    EXPECT_EQ(notified, 1);

    const QString logo = supportDir() + QStringLiteral("/logo.png");
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The picture must be on disk before the second bar is built with its path. A failed save ends
    // the test here instead of showing up as a missing logo.
    ASSERT_TRUE(image.save(logo));
    DesktopTopbar withLogo(DesktopTopbar::Options{QStringLiteral("storefront"), {}, {}, QDateTime::currentDateTime(), {}, {}, logo});
    EXPECT_TRUE(withLogo.showsLogo());
}

TEST_F(DesktopBlocksTest, KpiCardsLookAndTaps) {
    QStringList taps;
    DesktopKpiRow row({DesktopKpi{QStringLiteral("Today Sales"), QStringLiteral("0 USD"), QStringLiteral("point_of_sale"), {}, QStringLiteral("merchant-today-sales")},
                       DesktopKpi{QStringLiteral("New Sale"), QStringLiteral("0"), QStringLiteral("add_shopping_cart"), QStringLiteral("sales"), {}},
                       DesktopKpi{QStringLiteral("Low Stock"), QStringLiteral("2"), QStringLiteral("warning_amber"), QStringLiteral("inventory:low"), {}},
                       DesktopKpi{QStringLiteral("Stock"), QStringLiteral("0"), QStringLiteral("inventory_2"), {}, {}}},
                      [&taps](const QString& key) { taps << key; });
    row.resize(1000, 128);
    row.show();
    settle();
    const auto cards = row.cards();
    ASSERT_EQ(cards.size(), 4);
    // Equal slots; each but the last leaves 16 px.
    EXPECT_EQ(cards[0]->width(), 234);
    // 1000 / 4 gives slots of 250. The first card is 250 - 16 = 234 wide, the last has no gap to
    // leave and keeps 250, and the second slot starts at x 250.
    EXPECT_EQ(cards[3]->width(), 250);
    EXPECT_EQ(cards[1]->x(), 250);
    EXPECT_FALSE(cards[0]->highlighted());
    EXPECT_TRUE(cards[1]->highlighted());
    EXPECT_EQ(cards[1]->iconColor(), QColor(Qt::white));  // highlighted whatever its value
    // Its value is "2", so the muted icon here does not come from a zero.
    EXPECT_EQ(cards[2]->iconColor(), kavlo::color(kavlo::Token::muted));  // "Low Stock"
    EXPECT_EQ(cards[3]->iconColor(), kavlo::color(kavlo::Token::muted));  // value "0"
    // "0 USD" is not the bare "0" of the last card, and its icon keeps the accent.
    EXPECT_EQ(cards[0]->iconColor(), kavlo::color(kavlo::Token::accent));
    // All four cards are clicked, but only the two with a fourth field report it. The first card's
    // fifth field, "merchant-today-sales", does not reach the callback.
    for (auto* card : cards) click(card);
    EXPECT_EQ(taps, (QStringList{"sales", "inventory:low"}));
    // Without a callback nothing reacts.
    DesktopKpiRow silent({DesktopKpi{QStringLiteral("New Sale"), QStringLiteral("Start"), QStringLiteral("add"), QStringLiteral("sales"), {}}});
    EXPECT_FALSE(silent.cards()[0]->tappable());
}

using kavlo_test::columnsWhere;

TEST_F(DesktopBlocksTest, AFiguresLabelAndValueStartAtTheReadingStart) {
    // The label beside the icon square and the value under it, on the start side of the card in
    // both reading directions.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The whole program reads in the direction, as it does in Arabic.
        setKavloUiSettings({direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"), false});
        DesktopKpiRow row({DesktopKpi{QStringLiteral("Today Sales"), QStringLiteral("0 MRU"), QStringLiteral("point_of_sale"), {}, {}}});
        row.setLayoutDirection(direction);
        row.resize(400, 128);
        row.show();
        settle();
        DesktopKpiCard* card = row.cards()[0];
        const QImage image = card->grab().toImage();
        const int w = image.width();
        const bool rtl = direction == Qt::RightToLeft;
        // The value's dark ink, in the band under the icon row.
        const auto value = columnsWhere(image, 70, 120, [](QColor c) { return c.lightness() < 90; });
        // Without a match the columns are -1, which would pass the left-to-right check below as
        // being under w / 2. Stopping here keeps an empty card from passing.
        ASSERT_GE(value.first, 0) << "no value drawn";
        if (rtl) EXPECT_GT(value.first, w / 2) << "the value starts at the right in right-to-left";
        else EXPECT_LT(value.second, w / 2);
        // Right-to-left measures from the other edge: in an image 400 wide, a last ink column of
        // 379 gives 400 - 1 - 379 = 20. The tolerance accepts 14 to 26.
        EXPECT_NEAR(rtl ? w - 1 - value.second : value.first, 20, 6) << "20 in from the start edge";
        // The label's grey, level with the icon square and not inside it.
        const auto label = columnsWhere(image, 28, 52, [&](QColor c) {
            // Grey has red and green close together and little saturation, which keeps strongly
            // coloured pixels out; the lightness limit drops pale ones.
            return c.lightness() < 160 && std::abs(c.red() - c.green()) < 30 && c.saturation() < 60;
        });
        ASSERT_GE(label.first, 0) << "no label drawn";
        if (rtl) EXPECT_GT(label.first, w / 2) << "the label beside the icon at the right";
        else EXPECT_LT(label.second, w / 2);
    }
    // A failed ASSERT returns before this line; the fixture's destructor then applies the same
    // settings.
    setKavloUiSettings({QStringLiteral("en"), false});
}

TEST_F(DesktopBlocksTest, AnActionButtonsLabelFollowsItsIconAtTheReadingStart) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        setKavloUiSettings({direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"), false});
        DesktopActionButton button(QStringLiteral("New Sale"), QStringLiteral("add_shopping_cart"), kavlo::color(kavlo::Token::accent), {});
        button.setLayoutDirection(direction);
        button.resize(300, button.sizeHint().height());
        button.show();
        settle();
        const QImage image = button.grab().toImage();
        const int w = image.width();
        const bool rtl = direction == Qt::RightToLeft;
        // The label's teal, between the icon (14..34 from the start) and the chevron (at the end).
        std::pair<int, int> text{-1, -1};
        // Leaves out 40 px at each side, clear of the icon and the chevron, since either could
        // pass the colour test. 40 is also the nearest start the check below accepts, 46 - 6.
        for (int x = 40; x < w - 40; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.saturation() <= 120 || c.lightness() >= 120) continue;
                // Columns are visited from left to right, so the first hit stays and the last one
                // is overwritten until the scan ends.
                if (text.first < 0) text.first = x;
                text.second = x;
            }
        }
        ASSERT_GE(text.first, 0) << "no label drawn";
        // A 14 px margin, the 20 px icon and a 12 px gap put the label 46 from the start. At 300
        // wide, right-to-left, its last column is therefore near 300 - 1 - 46 = 253.
        if (rtl) EXPECT_NEAR(w - 1 - text.second, 14 + 20 + 12, 6) << "the label starts right after the icon at the right";
        else EXPECT_NEAR(text.first, 14 + 20 + 12, 6);
    }
    setKavloUiSettings({QStringLiteral("en"), false});
}

TEST_F(DesktopBlocksTest, AnActionButtonsChevronPointsOnwardsInEachDirection) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rtl = direction == Qt::RightToLeft;
        setKavloUiSettings({rtl ? QStringLiteral("ar") : QStringLiteral("fr"), false});
        DesktopActionButton button(QString(), QStringLiteral("add_shopping_cart"), kavlo::color(kavlo::Token::accent), {});
        button.setLayoutDirection(direction);
        button.resize(300, button.sizeHint().height());
        button.show();
        settle();
        const QImage image = button.grab().toImage();
        // Grabbed images are in device pixels: at a ratio of 2, a 300 px button gives 600 columns,
        // and widget coordinates must be doubled to match.
        const int scale = image.width() / button.width();
        // The chevron's 20 px box at the end edge: its tip is the column that is inked only near
        // the middle, its open side the column inked near the top and the bottom.
        const int boxLeft = (rtl ? 14 : button.width() - 34) * scale;
        const int top = (button.height() / 2 - 10) * scale;
        // Height of the ink in one column, from its first to its last inked row. A single pixel
        // gives 0, so -1 is kept for a column without ink.
        auto spread = [&](int x) {
            int first = -1, last = -1;
            for (int y = top; y < top + 20 * scale; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.saturation() > 60 && c.lightness() < 200) {
                    if (first < 0) first = y;
                    last = y;
                }
            }
            return first < 0 ? -1 : last - first;
        };
        // The outermost inked columns are the two ends of the chevron. Blank columns of the box
        // are skipped, or their -1 would be compared as if it were the tip.
        int left = -1, right = -1;
        for (int x = boxLeft; x < boxLeft + 20 * scale; ++x) {
            if (spread(x) < 0) continue;
            if (left < 0) left = x;
            right = x;
        }
        ASSERT_GE(left, 0) << "no chevron drawn";
        // ">" in French: narrow at the right; "<" in Arabic: narrow at the left.
        if (rtl) EXPECT_LT(spread(left), spread(right));
        else EXPECT_GT(spread(left), spread(right));
    }
    setKavloUiSettings({QStringLiteral("en"), false});
}

TEST_F(DesktopBlocksTest, RightToLeftRowStartsAtTheRight) {
    DesktopKpiRow row({DesktopKpi{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("add"), {}, {}},
                       DesktopKpi{QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("add"), {}, {}}});
    row.setLayoutDirection(Qt::RightToLeft);
    row.resize(400, 128);
    row.show();
    settle();
    // Slots are 400 / 2 = 200. The first card takes the right one and leaves its 16 px on the
    // left, towards the next card: it starts at 200 + 16 = 216 and is 184 wide.
    EXPECT_EQ(row.cards()[0]->geometry(), QRect(216, 0, 184, 128));
    EXPECT_EQ(row.cards()[1]->geometry(), QRect(0, 0, 200, 128));
}

TEST_F(DesktopBlocksTest, ToolbarBodyAndStrip) {
    auto* body = new QWidget();
    // With no actions the body comes back as it is, without a wrapper, so the same widget can be
    // passed again below.
    EXPECT_EQ(desktopToolbarBody(body, {}), body);
    int taps = 0;
    std::unique_ptr<QWidget> row(desktopToolbarBody(body, {DesktopToolAction{QStringLiteral("add"), [&taps] { ++taps; }, QStringLiteral("Add"), {}}}));
    ASSERT_NE(row.get(), body);
    auto* strip = row->findChild<DesktopVerticalToolbar*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->width(), 54);
    row->resize(600, 400);
    row->show();
    ASSERT_EQ(strip->buttons().size(), 1);
    EXPECT_EQ(strip->buttons()[0]->toolTip(), QStringLiteral("Add"));
    click(strip->buttons()[0]);
    EXPECT_EQ(taps, 1);
}

TEST_F(DesktopBlocksTest, PanelActionButtonAndEmptyHint) {
    int all = 0;
    int action = 0;
    DesktopPanel panel(QStringLiteral("Recent"), QStringLiteral("receipt_long"), new DesktopEmptyHint(QStringLiteral("No invoices yet")),
                       DesktopPanel::Trailing{QStringLiteral("View all"), [&all] { ++all; }});
    panel.resize(500, 200);
    panel.show();
    click(panel.trailingButton());
    EXPECT_EQ(all, 1);
    // The static cast relies on child() giving back the hint passed to the constructor.
    EXPECT_EQ(static_cast<DesktopEmptyHint*>(panel.child())->text(), QStringLiteral("No invoices yet"));
    DesktopActionButton button(QStringLiteral("Reports"), QStringLiteral("bar_chart"), kavlo::color(kavlo::Token::accent), [&action] { ++action; });
    button.resize(300, button.sizeHint().height());
    button.show();
    click(&button);
    EXPECT_EQ(action, 1);
}

}  // namespace
