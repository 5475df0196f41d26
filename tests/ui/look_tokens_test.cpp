// Colour tokens resolve from the active theme, and the kit's typeface is Cairo in its real weights.

#include "kit_support.h"
#include "ui/fonts.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_tokens.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QFontMetricsF>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using kavlo::Token;

// Checks that colours, fonts and labels of the kit agree with each other and with the theme in
// force. Most checks switch the theme or the language through kit_test::useSettings and then read
// the result back, so what a token or label gives depends on the last such call. Tokens are
// compared with written-out ARGB values and with the kit's constants, fonts with the face Qt
// really resolved, and labels with the palette, alignment and font they end up with. Labels hang
// on the fixture's window or on a local parent widget, which owns them.
class LookTokens : public kit_test::KitTest {};

// Each row is read once under the light settings and once under the dark ones. For ink, rgba() has
// to move from 0xFF163D34 to 0xFFE1F1E8, while accent stays at 0xFF00897B both times.
TEST_F(LookTokens, ResolveFromTheActiveTheme) {
    // The values are 0xAARRGGBB with the alpha written out, because rgba() is compared with its
    // alpha byte included.
    struct Row {
        Token token;
        QRgb light;
        QRgb dark;
    };
    const Row rows[] = {
        {Token::accent, 0xFF00897B, 0xFF00897B},            // the brand colours keep one value
        {Token::danger, 0xFFC84949, 0xFFC84949},
        {Token::ink, 0xFF163D34, 0xFFE1F1E8},               // text, pages and cards follow the theme
        {Token::card, 0xFFFFFFFF, 0xFF1B332C},
        {Token::page, 0xFFF6F9F8, 0xFF11231F},
        {Token::hairline, 0xFFDCE8E3, 0xFF355247},
        {Token::surfacePage, 0xFFF2F5F4, 0xFF0F1E1A},       // the theme-following surfaces
        {Token::surfaceCard, 0xFFFFFFFF, 0xFF1B3A33},
        {Token::surfaceText, 0xFF163D34, 0xFFFFFFFF},
        {Token::sidebarTop, 0xFF103E36, 0xFF14211F},
    };
    for (const Row& r : rows) {
        // Set again for every row, since the previous row left the dark theme active.
        kit_test::useSettings(QStringLiteral("en"), false);
        EXPECT_EQ(kavlo::rgba(r.token), r.light) << int(r.token);
        EXPECT_EQ(kavlo::color(r.token), QColor::fromRgba(r.light)) << int(r.token);
        kit_test::useSettings(QStringLiteral("en"), true);
        EXPECT_EQ(kavlo::rgba(r.token), r.dark) << int(r.token);
        EXPECT_EQ(kavlo::tokenValue(r.token, true), r.dark) << int(r.token);
        // Asks for the light value while the dark theme is still active: tokenValue() must go by
        // its argument alone, unlike rgba() and color().
        EXPECT_EQ(kavlo::tokenValue(r.token, false), r.light) << int(r.token);
    }
}

// A palette value lives both as a token and as a constant, so changing one without the other fails
// here. Only the light values are compared; the constants say nothing about the dark theme.
TEST_F(LookTokens, KitPaletteIsTheTokensLightValues) {
    // The kit's named constants and the tokens are one palette.
    EXPECT_EQ(kavlo::tokenValue(Token::accent, false), kavlo::kAccent);
    EXPECT_EQ(kavlo::tokenValue(Token::ink, false), kavlo::kInk);
    EXPECT_EQ(kavlo::tokenValue(Token::muted, false), kavlo::kMuted);
    EXPECT_EQ(kavlo::tokenValue(Token::faint, false), kavlo::kFaint);
    EXPECT_EQ(kavlo::tokenValue(Token::hairline, false), kavlo::kHairline);
    EXPECT_EQ(kavlo::tokenValue(Token::accentTint, false), kavlo::kPrimaryTint);
    // The snack bar constants pair with tokens of another name: failure with danger, then success
    // and warning with their namesakes.
    EXPECT_EQ(kavlo::tokenValue(Token::danger, false), kavlo::kSnackFailure);
    EXPECT_EQ(kavlo::tokenValue(Token::success, false), kavlo::kSnackSuccess);
    EXPECT_EQ(kavlo::tokenValue(Token::warning, false), kavlo::kSnackWarning);
}

TEST_F(LookTokens, StyleSheetForm) {
    // The style sheet form is lower-case #rrggbb without the alpha, and the comparison is
    // case-sensitive.
    EXPECT_EQ(kavlo::css(Token::accent), QStringLiteral("#00897b"));
    // An opacity of 0.5 is 127.5 on the 0 to 255 scale and has to come out as 128, not 127.
    EXPECT_EQ(kavlo::color(Token::onAccent, 0.5).alpha(), 128);
    // rgb() leaves the opacity out, so this shows that fading a token changes its alpha and not
    // its red, green or blue.
    EXPECT_EQ(kavlo::color(Token::onAccent, 0.5).rgb(), QColor(Qt::white).rgb());
}

TEST_F(LookTokens, EveryTokenHasAName) {
    // Data names colours by token (a module's accent): every token reads back from its name, and
    // two tokens never share one.
    QStringList names;
    // Walks the enum by number, which needs the tokens to run from 0 without gaps and count_ to
    // stay last.
    for (int i = 0; i < static_cast<int>(Token::count_); ++i) {
        const auto token = static_cast<Token>(i);
        const QString name = kavlo::tokenName(token);
        // Fatal, because the round trip and the duplicate check below mean nothing for a token
        // without a name.
        ASSERT_FALSE(name.isEmpty()) << i;
        EXPECT_EQ(kavlo::tokenNamed(name), token) << name.toStdString();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names << name;
    }
    EXPECT_EQ(kavlo::tokenNamed(QStringLiteral("moduleAccent")), Token::moduleAccent);
    EXPECT_EQ(kavlo::tokenValue(Token::moduleAccent, false), 0xFF00897Bu);
    EXPECT_EQ(kavlo::tokenValue(Token::moduleAccent, true), 0xFF00897Bu);
    // A text that names no token gives nullopt rather than a default token, so a hex value or an
    // ordinary colour word cannot stand in for a token name.
    for (const char* none : {"", "Accent", "#00897B", "teal"}) EXPECT_EQ(kavlo::tokenNamed(QString::fromLatin1(none)), std::nullopt) << none;
}

TEST_F(LookTokens, KitTypefaceIsCairoInItsOwnWeights) {
    // value(0) yields an empty string on an empty list, so a missing family list fails the
    // assertion instead of reading out of bounds.
    ASSERT_EQ(kavloFontFamilies().value(0), QStringLiteral("Cairo"));
    EXPECT_TRUE(kavloFontFamilies().contains(QStringLiteral("Noto Sans Arabic")));  // fallback for what Cairo lacks
    EXPECT_TRUE(kavloFontFamilies().endsWith(QStringLiteral("Noto Color Emoji")));
    struct Row {
        int weight;
        const char* style;
    };
    // Every weight the kit asks for is a face of its own, not a faked bold.
    const Row rows[] = {{200, "ExtraLight"}, {300, "Light"}, {400, "Regular"}, {500, "Medium"},
                        {600, "SemiBold"},   {700, "Bold"},  {800, "ExtraBold"}, {900, "Black"}};
    // Widths are compared from the lightest to the heaviest weight, so the rows must stay in
    // ascending order; equal neighbours are allowed.
    qreal lastWidth = 0;
    for (const Row& r : rows) {
        const QFont f = kavlo::kitFont(16, r.weight);
        // QFontInfo describes the font Qt matched, not the one requested, so a substituted family
        // or a synthesised weight shows up in the family or style name.
        const QFontInfo info(f);
        EXPECT_EQ(info.family(), QStringLiteral("Cairo")) << r.weight;
        EXPECT_EQ(info.styleName(), QString::fromLatin1(r.style)) << r.weight;
        // The sample mixes Arabic and Latin letters, so the advance covers glyphs of both scripts.
        const qreal width = QFontMetricsF(f).horizontalAdvance(QStringLiteral("مرحبا Kavlo"));
        EXPECT_GE(width, lastWidth) << r.weight;
        lastWidth = width;
    }
}

// result() blocks until the worker has finished, so the families are registered before
// useKavloFonts() runs on the test's own thread.
TEST_F(LookTokens, FacesRegisteredOnAWorkerBecomeTheApplicationsFont) {
    // The program registers its faces on a worker while the window comes up, then makes them the
    // application's font on the UI thread.
    const QStringList registered = QtConcurrent::run(&registerKavloFonts).result();
    for (const char* family : {"Cairo", "Noto Sans", "Noto Sans Arabic", "Noto Kufi Arabic"}) {
        EXPECT_TRUE(registered.contains(QString::fromLatin1(family))) << family;
    }
    const QFont before = QApplication::font();
    // Starts from an unrelated font, so the checks below cannot pass on a Cairo font that was
    // already set.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif")));
    useKavloFonts();
    EXPECT_EQ(QApplication::font().families(), kavloFontFamilies());
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Cairo"));
    // The application font is shared by the whole process, so it is put back for the tests that
    // follow. The checks above are non-fatal, so a failing one still reaches this line.
    QApplication::setFont(before);
}

TEST_F(LookTokens, OneLabelHelperOverTheKitStyles) {
    struct Row {
        QLabel* label;
        qreal size;
        int weight;
        QRgb color;
    };
    // One label for each way of calling the helper: a ready style, a size with a weight, and a
    // finished font.
    auto* a = kavlo::label(QStringLiteral("Titre"), kavlo::kDialogTitle, window.get());
    auto* b = kavlo::label(QStringLiteral("Sous-titre"), 12.5, 500, kavlo::color(Token::muted), window.get());
    auto* c = kavlo::label(QStringLiteral("Nom"), kavlo::kitFont(14.5, 700), kavlo::color(Token::danger), window.get());
    const Row rows[] = {{a, kavlo::kDialogTitle.size, kavlo::kDialogTitle.weight, kavlo::kDialogTitle.color},
                        {b, 12.5, 500, kavlo::kMuted},
                        {c, 14.5, 700, 0xFFC84949}};
    // The expected colours are light ones (kMuted is the light value of Token::muted), so the rows
    // hold only while the light theme is active.
    for (const Row& r : rows) {
        EXPECT_EQ(r.label->font(), kavlo::kitFont(r.size, r.weight)) << r.label->text().toStdString();
        EXPECT_EQ(QFontInfo(r.label->font()).family(), QStringLiteral("Cairo"));
        EXPECT_EQ(r.label->palette().color(QPalette::WindowText).rgba(), r.color) << r.label->text().toStdString();
    }
}

TEST_F(LookTokens, LabelAlignmentFollowsTheLayoutDirection) {
    // The side a label starts at is the layout's start edge, whatever way its own text runs.
    struct Case {
        // The logical side is what the caller asks for; shown is the physical side, marked
        // AlignAbsolute so that Qt does not mirror it a second time. AlignRight under RightToLeft
        // therefore becomes an absolute left, while a centred or already absolute alignment passes
        // through unchanged.
        Qt::Alignment logical;
        Qt::LayoutDirection direction;
        Qt::Alignment shown;
    };
    const Case cases[] = {
        {kavlo::kStartAligned, Qt::LeftToRight, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter},
        {kavlo::kStartAligned, Qt::RightToLeft, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter},
        {Qt::AlignRight | Qt::AlignTop, Qt::RightToLeft, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop},
        {Qt::AlignCenter, Qt::RightToLeft, Qt::AlignCenter},
        {Qt::AlignLeft | Qt::AlignAbsolute, Qt::RightToLeft, Qt::AlignLeft | Qt::AlignAbsolute},
    };
    for (const Case& c : cases) {
        QWidget parent;
        // The direction is set before the label exists, so these cases cover the alignment chosen
        // at creation; the later change is checked after the loop.
        parent.setLayoutDirection(c.direction);
        auto* l = kavlo::label(QStringLiteral("Kavlo"), 14, 500, kavlo::color(Token::ink), &parent, {.align = c.logical});
        EXPECT_EQ(l->alignment(), c.shown) << int(c.logical) << " " << int(c.direction);
        // Plain text keeps markup characters in a label's text from being interpreted as rich
        // text.
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    // A label made before its screen turns right to left turns with it.
    QWidget parent;
    auto* l = kavlo::label(QStringLiteral("Kavlo"), 14, 500, kavlo::color(Token::ink), &parent, {.align = kavlo::kStartAligned});
    // Fixes the starting side first; without it the check after the change could pass on a label
    // that had been right-aligned all along.
    ASSERT_EQ(l->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft | Qt::AlignAbsolute);
    parent.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(l->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute);
}

TEST_F(LookTokens, LabelOptionsWrapColourByRuleLetClicksThroughAndHint) {
    const QColor faded = kavlo::color(Token::onAccent, 0.70);
    auto* plain = kavlo::label(QStringLiteral("a"), kavlo::kBody, window.get());
    auto* wrapped = kavlo::label(QStringLiteral("b"), kavlo::kBody, window.get(), {.wordWrap = true});
    auto* ruled = kavlo::label(QStringLiteral("c"), 16, 500, faded, window.get(), {.colorRule = true, .passesClicks = true});
    EXPECT_FALSE(plain->wordWrap());
    EXPECT_TRUE(wrapped->wordWrap());
    EXPECT_FALSE(plain->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(ruled->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Without colorRule the label carries no style sheet of its own.
    EXPECT_TRUE(plain->styleSheet().isEmpty());
    // The rule's colour is the one the label is drawn in once polished under the application's sheet.
    ruled->show();
    // A style sheet colour reaches the palette only when the widget is polished, so the palette is
    // read after this call.
    ruled->ensurePolished();
    const QColor drawn = ruled->palette().color(QPalette::WindowText);
    EXPECT_EQ(drawn.rgb(), faded.rgb());
    // The alpha gets a tolerance because 0.70 is 178.5 on the 0 to 255 scale and cannot be kept
    // exactly in eight bits; 0.01 allows about two and a half steps.
    EXPECT_NEAR(drawn.alphaF(), faded.alphaF(), 0.01);
    EXPECT_EQ(ruled->font(), kavlo::kitFont(16, 500));
    // Hinting changes how the glyphs sit on the pixels, not the face, size or weight.
    auto* hinted = kavlo::label(QStringLiteral("d"), 16, 500, faded, window.get(), {.hinted = true});
    EXPECT_EQ(ruled->font().hintingPreference(), QFont::PreferNoHinting);
    EXPECT_EQ(hinted->font().hintingPreference(), QFont::PreferDefaultHinting);
    // Font equality includes the hinting preference, so it is set back on a copy; if the copy then
    // equals kitFont(16, 500), hinting was the only difference.
    QFont unhinted = hinted->font();
    unhinted.setHintingPreference(QFont::PreferNoHinting);
    EXPECT_EQ(unhinted, kavlo::kitFont(16, 500));
}

// A label already on screen when the theme changes (an open dialog's title, a side panel's
// heading) takes the text colour of the new theme; a colour without a dark value stays.
TEST_F(LookTokens, ShownLabelsTakeTheNewThemesTextColours) {
    // A dark value of 0 marks a row whose colour is looked up from the token after the switch. It
    // cannot be mistaken for a real entry, as the written-out colours are all opaque.
    struct Case {
        const char* what;
        QLabel* label;
        QRgb light;
        QRgb dark;
    };
    auto* title = kavlo::label(QStringLiteral("Général"), kavlo::kDialogTitle, window.get());
    auto* muted = kavlo::label(QStringLiteral("Langue"), 12, 500, kavlo::color(Token::muted), window.get());
    auto* ruled = kavlo::label(QStringLiteral("Sécurité"), 12, 500, kavlo::color(Token::ink), window.get(), {.colorRule = true});
    auto* danger = kavlo::label(QStringLiteral("Erreur"), 12, 500, kavlo::color(Token::danger), window.get());
    auto* recoloured = kavlo::label(QStringLiteral("Avant"), 12, 500, kavlo::color(Token::danger), window.get());
    // Starts in danger, which is the same in both themes, so the label can only follow the theme
    // if the new ink colour has replaced the old one for later switches too.
    kavlo::setLabelColor(recoloured, kavlo::color(Token::ink));
    const Case cases[] = {
        {"dialog title", title, 0xFF163D34, 0xFFE1F1E8},
        {"muted line", muted, kavlo::rgba(Token::muted), 0},
        {"colour by rule", ruled, 0xFF163D34, 0xFFE1F1E8},
        {"a brand colour", danger, 0xFFC84949, 0xFFC84949},
        {"recoloured to ink", recoloured, 0xFF163D34, 0xFFE1F1E8},
    };
    // Polishes before reading, so that the label coloured by a style sheet rule reports its
    // current colour as well.
    const auto shown = [](QLabel* l) {
        l->ensurePolished();
        return l->palette().color(QPalette::WindowText).rgba();
    };
    for (const Case& c : cases) {
        c.label->show();
        EXPECT_EQ(shown(c.label), c.light) << c.what;
    }
    kit_test::useSettings(QStringLiteral("fr"), true);
    for (const Case& c : cases) {
        // Read here, after the switch, because rgba() answers for the active theme and now gives
        // the dark muted value.
        const QRgb dark = c.dark ? c.dark : kavlo::rgba(Token::muted);
        EXPECT_EQ(shown(c.label), dark) << c.what;
    }
    // If muted were the same in both themes, its row would pass without the label changing at all.
    // The index relies on the muted row staying second.
    EXPECT_NE(kavlo::rgba(Token::muted), cases[1].light) << "muted has a dark value of its own";
    // Switching back shows that a label keeps following the theme after its first change.
    kit_test::useSettings(QStringLiteral("fr"), false);
    for (const Case& c : cases) EXPECT_EQ(shown(c.label), c.light) << c.what << " back in the light theme";
}
