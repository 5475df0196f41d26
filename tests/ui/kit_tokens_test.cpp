#include "ui/kavlo_theme.h"
#include "ui/kavlo_tokens.h"

#include <gtest/gtest.h>

using namespace kavlo;

struct BlendCase {
    QRgb top;
    qreal alpha;
    QRgb bottom;
    QRgb expected;
};

TEST(KavloTokens, BlendsRoundPerChannel) {
    const BlendCase cases[] = {
        {0xFF000000, 0.08, 0xFF00897B, 0xFF007E71},  // primary hover
        {0xFF000000, 0.16, 0xFF00897B, 0xFF007367},  // primary pressed
        {0xFF000000, 0.08, 0xFF6B7D76, 0xFF62736D},  // neutral hover
        {0xFF000000, 0.16, 0xFF6B7D76, 0xFF5A6963},  // neutral pressed
        {0xFF00897B, 0.09, 0xFFE6F2F0, 0xFFD1E9E5},  // soft primary hovered
        {0xFF00897B, 0.18, 0xFFE6F2F0, 0xFFBDDFDB},  // soft primary pressed
        {0xFFFFFFFF, 0.0, 0xFF123456, 0xFF123456},
        {0xFFFFFFFF, 1.0, 0xFF123456, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        QColor top = QColor::fromRgba(c.top);
        top.setAlphaF(static_cast<float>(c.alpha));
        EXPECT_EQ(blendOver(top, QColor::fromRgba(c.bottom)).rgba(), c.expected) << std::hex << c.bottom << " " << c.alpha;
    }
}

TEST(KavloTokens, ToneShadesAreOpaqueAndDarker) {
    for (KavloTone tone : {KavloTone::primary, KavloTone::neutral}) {
        const auto c = KavloToneColors::of(tone);
        EXPECT_EQ(c.hover.alpha(), 255);
        EXPECT_EQ(c.pressed.alpha(), 255);
        EXPECT_LT(c.hover.lightness(), c.color.lightness());
        EXPECT_LT(c.pressed.lightness(), c.hover.lightness());
    }
    EXPECT_EQ(KavloToneColors::of(KavloTone::primary).hover.rgba(), 0xFF007E71u);
    EXPECT_EQ(KavloToneColors::of(KavloTone::neutral).pressed.rgba(), 0xFF5A6963u);
    EXPECT_EQ(static_cast<int>(KavloTone::primary), 0);
    EXPECT_EQ(static_cast<int>(KavloTone::neutral), 1);
    EXPECT_EQ(HT::radiusSm, 8);
    EXPECT_EQ(HT::radiusMd, 12);
    EXPECT_EQ(HT::radiusXl, 18);
}

TEST(KavloTheme, LightIsDenseDarkIsRoomy) {
    const KavloThemeData light = KavloTheme::desktop();
    const KavloThemeData dark = KavloTheme::dark();
    struct Row {
        const char* what;
        double light, dark;
        double gotLight, gotDark;
    };
    const Row rows[] = {
        {"field vertical inset", 13, 15, double(light.fieldVerticalInset), double(dark.fieldVerticalInset)},
        {"filled button height", 42, 48, double(light.filledButtonMinHeight), double(dark.filledButtonMinHeight)},
        {"outlined button height", 40, 46, double(light.outlinedButtonMinHeight), double(dark.outlinedButtonMinHeight)},
        {"toolbar", 60, 58, double(light.toolbarHeight), double(dark.toolbarHeight)},
        {"column spacing", 26, 20, double(light.tableColumnSpacing), double(dark.tableColumnSpacing)},
        {"button text", 13.5, 14, light.buttonFontSize, dark.buttonFontSize},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.gotLight, r.light) << r.what;
        EXPECT_EQ(r.gotDark, r.dark) << r.what;
    }
    EXPECT_TRUE(light.denseFields);
    EXPECT_FALSE(dark.denseFields);
    EXPECT_EQ(light.background.rgba(), 0xFFF4F8F7u);
    EXPECT_EQ(light.primary.rgba(), 0xFF00897Bu);
    EXPECT_EQ(dark.primary.rgba(), 0xFF70D0AEu);
    EXPECT_EQ(dark.surface.rgba(), 0xFF1B332Cu);
    // Snack bars and tooltips are deep teal in both themes.
    EXPECT_EQ(light.snackFill.rgba(), 0xFF103E36u);
    EXPECT_EQ(dark.snackFill.rgba(), 0xFF103E36u);
    EXPECT_EQ(light.palette().color(QPalette::ToolTipBase).rgba(), 0xFF103E36u);
    EXPECT_EQ(dark.palette().color(QPalette::Window).rgba(), 0xFF11231Fu);
}
