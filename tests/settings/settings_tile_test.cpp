// The settings' tile is the kit's clickable card: its faint border and corners, its tinted icon
// square, the danger title, and a tap that goes to the anchored callback before the plain one.

#include "screens/settings/settings_tiles.h"
#include "ui/kavlo_badge.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace settings;

namespace {

// The tile is shown as a window of its own, with no settings screen around it, so the test covers
// only what the spec and the tile's own event handling give.
TEST(SettingsTileTest, AFlatCardWithAFaintBorderThatLiftsUnderThePointer) {
    SettingsTile::Spec spec;
    spec.icon = QStringLiteral("tune");
    spec.title = QStringLiteral("General");
    spec.subtitle = QStringLiteral("Language · currency");
    int taps = 0;
    spec.onTap = [&taps] { ++taps; };
    SettingsTile tile(spec);
    tile.resize(340, 64);
    tile.show();
    EXPECT_TRUE(tile.flat());
    EXPECT_EQ(tile.radius(), 16);
    EXPECT_EQ(tile.targetLook().border, kavlo::color(kavlo::Token::divider, 0.6));
    auto* square = tile.findChild<KavloBadge*>();
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->size(), QSize(40, 40));
    // QColor equality includes the alpha, so the square must be filled with the accent at 8
    // percent opacity; an opaque accent would fail.
    QColor tint = kavlo::color(kavlo::Token::accent);
    tint.setAlphaF(0.08f);
    EXPECT_EQ(square->fill(), tint);
    EXPECT_EQ(tile.subtitle(), QStringLiteral("Language · currency"));

    // The hover is a hand-made enter event, so the real pointer's position plays no part.
    // sendEvent delivers it before returning, which lets the lift be checked on the next line
    // without waiting.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_TRUE(tile.isLifted());
    EXPECT_EQ(tile.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
    EXPECT_EQ(taps, 1);
}

// Both rows set the plain callback, and the second adds the anchored one. The second row expects 0
// plain calls and 1 anchored call, so a tile that ran both would fail.
TEST(SettingsTileTest, TheAnchoredCallbackWinsAndGetsTheTile) {
    struct Case {
        bool anchored;
        int plain;
        int anchoredCalls;
    };
    for (const Case c : {Case{false, 1, 0}, Case{true, 0, 1}}) {
        SettingsTile::Spec spec;
        spec.icon = QStringLiteral("language");
        spec.title = QStringLiteral("Language");
        int plain = 0;
        int anchoredCalls = 0;
        QWidget* anchor = nullptr;
        spec.onTap = [&plain] { ++plain; };
        if (c.anchored) {
            spec.onTapAnchored = [&](QWidget* tile) {
                ++anchoredCalls;
                anchor = tile;
            };
        }
        // Declared after the counters its callbacks capture by reference, so the tile is destroyed
        // before them in each pass.
        SettingsTile tile(spec);
        tile.resize(300, 60);
        tile.show();
        QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(anchoredCalls, c.anchoredCalls);
        if (c.anchored) EXPECT_EQ(anchor, &tile);
    }
}

// Only the danger colour reaches the title: with the accent the title stays in ink. The icon takes
// the spec's colour in both passes.
TEST(SettingsTileTest, ATileInTheDangerRedWritesItsTitleInRed) {
    for (const QRgb colour : {kavlo::rgba(kavlo::Token::accent), kavlo::rgba(kavlo::Token::danger)}) {
        SettingsTile::Spec spec;
        spec.icon = QStringLiteral("logout");
        spec.title = QStringLiteral("Sign out");
        spec.color = colour;
        SettingsTile tile(spec);
        const bool danger = colour == kavlo::rgba(kavlo::Token::danger);
        EXPECT_EQ(tile.titleColor().rgba(), danger ? kavlo::rgba(kavlo::Token::danger) : kavlo::rgba(kavlo::Token::ink));
        EXPECT_EQ(tile.findChild<KavloBadge*>()->color().rgba(), colour);
    }
}

}  // namespace
