// The card's options that screens compose their panels from (elevation, the chosen look, tap by
// key), the list row's hover fill, the empty state's detail line and the badge's own fill.

#include "kit_support.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_tokens.h"

#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace kavlo;
using kit_test::KitTest;

namespace {

// Drives cards, list rows, the empty state and the badge with synthetic events, then checks both
// the state they report and the pixels they paint. The fixture's helpers stand in for the pointer,
// and the widgets that need a parent hang on the `window` inherited from KitTest. Pixel samples
// use fixed coordinates, so they hold only for the geometry set in the same test. Most expected
// colours come from the design tokens, so the tests follow a change of token value.
class KavloCardsTest : public KitTest {
protected:
    // Enters `w` with the pointer, as the window system does.
    static void enter(QWidget* w) {
        // The three points are the local, scene and global positions. They are all (5, 5), so only
        // the local one is meaningful for a widget placed elsewhere.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent delivers before it returns, so callers can check the hover state on the next
        // line.
        QApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    static bool sameShadow(const Shadow& a, const Shadow& b) {
        // Colours are compared as 8-bit rgba, because QColor's own equality also compares the
        // colour spec and 16-bit channels.
        return a.color.rgba() == b.color.rgba() && a.offset == b.offset && a.blur == b.blur && a.spread == b.spread;
    }
};

TEST_F(KavloCardsTest, EachElevationCastsItsShadowAtRestAndALiftedCardTheRaisedOne) {
    struct Case {
        KavloCard::Elevation elevation;
        Shadow rest;
    };
    // The order matters: the check after the loop reads the faint case as cases[1].
    const Case cases[] = {
        {KavloCard::Elevation::resting, restingShadow()},
        {KavloCard::Elevation::faint, Shadow{color(Token::deepTeal, 6 / 255.0), QPointF(0, 3), 12, 0}},
        {KavloCard::Elevation::raised, raisedShadow()},
    };
    for (const Case& c : cases) {
        // A new card on each pass keeps the default elevation check valid and carries no hover
        // over from the pass before.
        KavloCard card(new QLabel(QStringLiteral("x")));
        EXPECT_EQ(card.elevation(), KavloCard::Elevation::resting) << "the kit's resting shadow unless set";
        card.setElevation(c.elevation);
        EXPECT_TRUE(sameShadow(card.restShadow(), c.rest)) << int(c.elevation);
        EXPECT_EQ(card.targetLook().raised, 0) << int(c.elevation);
        // The callback makes the card clickable; without one, entering it would not lift it.
        card.setOnTap([] {});
        enter(&card);
        EXPECT_EQ(card.targetLook().raised, 1) << "lifted cards cast the raised shadow, whatever rests";
        // restShadow() still gives the shadow of the chosen elevation while the card is lifted.
        EXPECT_TRUE(sameShadow(card.restShadow(), c.rest)) << int(c.elevation);
    }
    // The faint shadow is lighter than the resting one: the desktop's panels sit flatter.
    EXPECT_LT(cases[1].rest.color.alphaF(), restingShadow().color.alphaF());
}

TEST_F(KavloCardsTest, AChosenCardHasATealBorderOverThePaleTealUnlessItsColourIsSet) {
    auto* card = new KavloCard(new QWidget, window.get());
    card->setFlat(true);
    card->setGeometry(20, 20, 200, 100);
    card->show();
    const QImage plain = card->grab().toImage();
    EXPECT_EQ(plain.pixelColor(100, 50).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(card->borderWidth(), 1.0);

    card->setSelected(true);
    EXPECT_TRUE(card->isSelected());
    EXPECT_EQ(card->borderWidth(), 1.5);
    EXPECT_EQ(card->targetLook().border.rgba(), kAccent);
    EXPECT_EQ(card->fillColor(), color(Token::accentTint));
    const QImage chosen = card->grab().toImage();
    EXPECT_EQ(chosen.pixelColor(100, 50).rgb(), color(Token::accentTint).rgb());
    const QColor edge = chosen.pixelColor(100, 0);
    // The thin edge may blend with what lies beside it, so the test asks for a clear lead of green
    // over red, not an exact colour. The plain border 0xFFDCE8E3 leads by only 232 - 220 = 12 and
    // would fail.
    EXPECT_GT(edge.green(), edge.red() + 60) << "a teal line along the top edge";

    // The pointer over a chosen clickable card keeps the chosen border.
    card->setOnTap([] {});
    // Hover alone gives a clickable card a teal border at about 0.35 opacity. Comparing rgba()
    // includes alpha, so a chosen card that fell back to the hover border would fail here.
    enter(card);
    EXPECT_EQ(card->targetLook().border.rgba(), kAccent);

    // The card is still selected here, so this shows that its own colour wins over the selection
    // tint.
    card->setColor(color(Token::warningTint));
    EXPECT_EQ(card->fillColor(), color(Token::warningTint));
    EXPECT_EQ(card->grab().toImage().pixelColor(100, 50).rgb(), color(Token::warningTint).rgb());
}

TEST_F(KavloCardsTest, TapDoesWhatAClickDoesOnlyWhenEnabledWithACallback) {
    KavloCard card(new QLabel(QStringLiteral("x")));
    card.tap();  // no callback: nothing to call
    int taps = 0;
    card.setOnTap([&taps] { ++taps; });
    // The spy starts after the tap without a callback, so its count covers only the taps that
    // follow.
    QSignalSpy tapped(&card, &KavloCard::tapped);
    card.tap();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tapped.count(), 1);
    card.setEnabled(false);
    card.tap();
    EXPECT_EQ(taps, 1);
}

TEST_F(KavloCardsTest, AListRowShowsTheHoverFillOnlyWhenTappableAndUnderThePointer) {
    struct Case {
        bool tappable;
        bool hovered;
        bool fill;
    };
    // All four combinations are listed; the fill is expected only where tappable and hovered are
    // both true.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        auto* row = new KavloListRow(window.get());
        row->setGeometry(10, 10, 300, 60);
        int taps = 0;
        if (c.tappable) row->setOnTap([&taps] { ++taps; });
        row->show();
        if (c.hovered) enter(row);
        EXPECT_EQ(row->showsHoverFill(), c.fill) << c.tappable << c.hovered;
        EXPECT_EQ(row->cursor().shape(), c.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        const QImage image = row->grab().toImage();
        const QColor middle = image.pixelColor(150, 30);
        if (c.fill) {
            EXPECT_EQ(middle.rgb(), color(Token::hoverFill).rgb()) << "the fill covers the middle";
            EXPECT_NE(image.pixelColor(1, 30).rgb(), color(Token::hoverFill).rgb()) << "set in from the sides";
            EXPECT_NE(image.pixelColor(150, 0).rgb(), color(Token::hoverFill).rgb()) << "set in from the top";
        } else {
            EXPECT_NE(middle.rgb(), color(Token::hoverFill).rgb());
        }
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(150, 30));
        EXPECT_EQ(taps, c.tappable ? 1 : 0);
        leave(row);
        EXPECT_FALSE(row->showsHoverFill());
        // The window owns the row, so without this each pass would leave another row at the same
        // place.
        delete row;
    }
}

TEST_F(KavloCardsTest, ASelectedListRowKeepsTheAccentTintUnderThePointerAndWithout) {
    auto* row = new KavloListRow(window.get());
    row->setGeometry(10, 10, 300, 60);
    row->setOnTap([] {});
    row->show();
    // Each call grabs the row again, so the colour reflects its state at that moment.
    const auto middle = [row] { return row->grab().toImage().pixelColor(150, 30).rgb(); };
    EXPECT_NE(middle(), color(Token::accentTint).rgb());
    row->setSelected(true);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(middle(), color(Token::accentTint).rgb());
    EXPECT_NE(row->grab().toImage().pixelColor(1, 30).rgb(), color(Token::accentTint).rgb()) << "in the hover box, set in from the sides";
    enter(row);
    EXPECT_EQ(middle(), color(Token::accentTint).rgb()) << "the pointer does not hide which one is chosen";
    // The pointer leaves before the selection is cleared, so the last sample is of a row at rest.
    leave(row);
    row->setSelected(false);
    EXPECT_NE(middle(), color(Token::accentTint).rgb());
}

TEST_F(KavloCardsTest, AListRowIgnoresAReleaseWithoutItsPressAndOneOutside) {
    auto* row = new KavloListRow(window.get());
    row->setGeometry(10, 10, 300, 60);
    int taps = 0;
    row->setOnTap([&taps] { ++taps; });
    row->show();
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(taps, 0) << "a release that another widget's press began";
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(150, 30));
    // Positions are local to the row, which is 60 high, so y = 90 lies below it although the row
    // itself receives the release.
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(150, 90));
    EXPECT_EQ(taps, 0) << "dragged off the row before letting go";
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(150, 30));
    EXPECT_EQ(taps, 0);
}

TEST_F(KavloCardsTest, TheEmptyStatesDetailSitsCentredUnderItsTextOnlyWhenGiven) {
    auto* empty = new KavloEmptyState(Icon::notifications, QStringLiteral("No notifications"), window.get());
    empty->setFixedWidth(300);
    empty->show();
    auto* detail = empty->findChild<QLabel*>(QStringLiteral("emptyDetail"));
    ASSERT_NE(detail, nullptr);
    // isHidden() reports the label's own hidden flag, whereas isVisible() would also depend on its
    // ancestors being shown.
    EXPECT_TRUE(detail->isHidden());
    EXPECT_TRUE(empty->detail().isEmpty());

    empty->setDetail(QStringLiteral("Inventory, payment, and other alerts will appear here"));
    // The new text changes the layout, so the size and pending events are settled before positions
    // are compared below.
    empty->adjustSize();
    QApplication::processEvents();
    EXPECT_FALSE(detail->isHidden());
    EXPECT_EQ(empty->detail(), QStringLiteral("Inventory, payment, and other alerts will appear here"));
    EXPECT_TRUE(detail->wordWrap());
    EXPECT_EQ(detail->alignment(), Qt::AlignCenter);
    EXPECT_EQ(detail->palette().color(QPalette::WindowText).rgba(), kSecondary.color);
    QLabel* title = nullptr;
    for (QLabel* l : empty->findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("No notifications")) title = l;
    }
    ASSERT_NE(title, nullptr);
    // QRect::bottom() is y + height - 1, so the detail must start at least on the first pixel row
    // below the title.
    EXPECT_GT(detail->y(), title->geometry().bottom()) << "under the text";
    EXPECT_LT(QFontMetricsF(detail->font()).height(), QFontMetricsF(title->font()).height()) << "smaller than the text";

    empty->setDetail(QString());
    EXPECT_TRUE(detail->isHidden());
}

TEST_F(KavloCardsTest, ABadgesOwnFillReplacesTheTintOfItsIconColour) {
    KavloBadge badge(Icon::check, color(Token::muted), KavloBadge::Look{39, 9, 11, 0.11});
    QColor tint = color(Token::muted);
    // The expected tint takes the icon colour at the look's last value, 0.11, as its opacity. It
    // is built with setAlphaF because QColor equality compares the stored 16-bit alpha.
    tint.setAlphaF(0.11f);
    EXPECT_EQ(badge.fill(), tint);
    badge.setFill(color(Token::accentContainer));
    EXPECT_EQ(badge.fill(), color(Token::accentContainer));
    EXPECT_EQ(badge.size(), QSize(39, 39));
    const QImage image = badge.grab().toImage();
    // Column 19 is the middle of the 39 pixel width and row 3 is near the top, away from the
    // corners.
    EXPECT_EQ(image.pixelColor(19, 3).rgb(), color(Token::accentContainer).rgb()) << "the square in its own fill";
    badge.setFill(QColor());
    EXPECT_EQ(badge.fill(), tint) << "an invalid colour goes back to the tint";
}

}  // namespace
