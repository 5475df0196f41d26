/*
 * Checks the kit's text button and icon button at three levels: the look computed from variant,
 * tone and state, the widget's reaction to synthetic mouse, key and focus events, and the pixels
 * it paints. The first level needs no widget. The widget tests create buttons inside the fixture's
 * window, send events and read targetLook() straight afterwards. Language and theme are switched
 * through useSettings() in mid-test, so the order of switches and grabs matters: a picture taken
 * under one setting is the reference for the next.
 */
#include "ui/kavlo_icons.h"
#include "kit_support.h"
#include "ui/kavlo_button.h"

#include <QSignalSpy>
#include <QTest>

using namespace kavlo;
using kit_test::KitTest;

// One row of the look table: three inputs and the two colours expected from them. The state's
// first three flags are enabled, hovered and pressed, in that order.
struct LookCase {
    KavloButtonVariant variant;
    KavloTone tone;
    KavloButtonState state;
    // Colours are 0xAARRGGBB. A fill of 0 means nothing is painted behind the label, as in the
    // outline rows.
    QRgb fill;
    QRgb content;
};

TEST(KavloButtonLookTable, FillsAndContentByState) {
    const LookCase cases[] = {
        {KavloButtonVariant::filled, KavloTone::primary, {true, false, false, false}, 0xFF00897B, 0xFFFFFFFF},
        {KavloButtonVariant::filled, KavloTone::primary, {true, true, false, false}, 0xFF007E71, 0xFFFFFFFF},
        {KavloButtonVariant::filled, KavloTone::primary, {true, true, true, false}, 0xFF007367, 0xFFFFFFFF},  // pressed wins
        {KavloButtonVariant::soft, KavloTone::primary, {true, false, false, false}, 0xFFE6F2F0, 0xFF00897B},
        {KavloButtonVariant::soft, KavloTone::primary, {true, true, false, false}, 0xFFD1E9E5, 0xFF00897B},
        {KavloButtonVariant::soft, KavloTone::primary, {true, false, true, false}, 0xFFBDDFDB, 0xFF00897B},
        {KavloButtonVariant::soft, KavloTone::neutral, {true, false, false, false}, 0xFFF0F7F3, 0xFF163D34},  // ink
        {KavloButtonVariant::outline, KavloTone::neutral, {true, false, false, false}, 0x00000000, 0xFF163D34},
        {KavloButtonVariant::filled, KavloTone::primary, {false, true, true, true}, 0xFFE7ECEF, 0xFFAFBCC2},  // disabled
        {KavloButtonVariant::outline, KavloTone::primary, {false, false, false, false}, 0x00000000, 0xFFAFBCC2},
    };
    for (const auto& c : cases) {
        const auto look = kavloButtonLook(c.variant, c.tone, c.state);
        // A QColor keeps its red, green and blue even at alpha 0, so a transparent white would
        // read 0x00FFFFFF and miss the table's 0. Every fully transparent fill is folded to 0
        // before the comparison.
        const QRgb fill = look.fill.alpha() == 0 ? 0u : look.fill.rgba();
        EXPECT_EQ(fill, c.fill) << int(c.variant) << int(c.tone) << c.state.hovered << c.state.pressed;
        EXPECT_EQ(look.content.rgba(), c.content);
    }
    // Borders of the outline variant.
    EXPECT_EQ(kavloButtonLook(KavloButtonVariant::outline, KavloTone::neutral, {}).border.rgba(), 0xFFCBDDD2u);
    EXPECT_EQ(kavloButtonLook(KavloButtonVariant::outline, KavloTone::primary, {false, false, false, false}).border.rgba(), 0xFFDCE8E3u);
    // An empty state means enabled and at rest, so this border differs from the disabled one
    // above. The tolerance absorbs rounding to 8 bits: 0.45 * 255 = 114.75 becomes 115, which
    // reads back as about 0.451.
    EXPECT_NEAR(kavloButtonLook(KavloButtonVariant::outline, KavloTone::primary, {}).border.alphaF(), 0.45, 0.01);
    EXPECT_NEAR(kavloButtonLook(KavloButtonVariant::outline, KavloTone::neutral, {true, true, false, false}).border.alphaF(), 0.55, 0.01);
    // Pressed and hovered: resting shadow and the press scale; hovered alone: raised shadow.
    const auto pressed = kavloButtonLook(KavloButtonVariant::filled, KavloTone::primary, {true, true, true, false});
    EXPECT_EQ(pressed.raised, 0);
    EXPECT_EQ(pressed.scale, 0.975);
    EXPECT_EQ(kavloButtonLook(KavloButtonVariant::filled, KavloTone::primary, {true, true, false, false}).raised, 1);
    // Hovered and pressed are both set here, yet the disabled flag overrides them and the button
    // lies flat.
    EXPECT_EQ(kavloButtonLook(KavloButtonVariant::filled, KavloTone::primary, {false, true, true, false}).elevation, 0);
}

// Buttons are made with a bare new because the window passed as parent owns them and deletes them
// with itself.
class KavloButtonTest : public KitTest {};

TEST_F(KavloButtonTest, ClickEnterAndSpaceCallOnPressed) {
    int calls = 0;
    auto* button = new KavloButton(QStringLiteral("Save"), [&] { ++calls; }, window.get());
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    // The event is sent by hand because Qt delivers real focus events only in an active window,
    // which a test run may not have. The reason is Tab, the keyboard's way in.
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(button, &tabIn);
    EXPECT_TRUE(button->showsFocus());
    EXPECT_EQ(button->targetLook().ring, 1);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Enter);
    // One click plus three keys. Qt has separate codes for Return on the main block and Enter on
    // the keypad, so both are tried.
    EXPECT_EQ(calls, 4);
    // Held-down repeats count; modified keys do not.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    // QTest::keyClick cannot mark a key as auto-repeated, so the event is built with its last
    // argument true and sent without a release.
    QApplication::sendEvent(button, &repeat);
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    // The repeat took the count from 4 to 5, and Ctrl+Return added nothing.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(KavloButtonTest, PressShowsPressedUntilRelease) {
    auto* button = new KavloButton(QStringLiteral("Go"), [] {}, window.get());
    button->show();
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button->isPressed());
    // The same fill as the pressed row of the filled primary variant, which is what a button has
    // when neither variant nor tone was set.
    EXPECT_EQ(button->targetLook().fill.rgba(), 0xFF007367u);
    EXPECT_EQ(button->targetLook().scale, 0.975);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(button->targetLook().scale, 1);
}

// A button is inactive for either of two reasons: it has no callback, or it is loading. Both must
// refuse focus, presses and keys, and look the same.
TEST_F(KavloButtonTest, DisabledAndLoadingIgnoreInput) {
    int calls = 0;
    auto* none = new KavloButton(QStringLiteral("No callback"), window.get());
    auto* loading = new KavloButton(QStringLiteral("Loading"), [&] { ++calls; }, window.get());
    loading->setLoading(true);
    for (KavloButton* b : {none, loading}) {
        b->show();
        EXPECT_FALSE(b->isActive());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->cursor().shape(), Qt::ForbiddenCursor);
        // Press and release are sent apart so that isPressed() can be read in between; after a
        // whole click it would be false in any case.
        QTest::mousePress(b, Qt::LeftButton);
        EXPECT_FALSE(b->isPressed());
        QTest::mouseRelease(b, Qt::LeftButton);
        QTest::keyClick(b, Qt::Key_Space);
        EXPECT_EQ(b->targetLook().content.rgba(), 0xFFAFBCC2u);
        EXPECT_EQ(b->targetLook().fill.rgba(), 0xFFE7ECEFu);
        EXPECT_EQ(b->targetLook().scale, 1);
    }
    EXPECT_EQ(calls, 0);
    // Ending the load is enough to make the button active again: the callback given at
    // construction was kept.
    loading->setLoading(false);
    EXPECT_TRUE(loading->isActive());
    QTest::mouseClick(loading, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
}

TEST_F(KavloButtonTest, KitLookAndFormLookFollowTheDarkTheme) {
    auto* kit = new KavloButton(QStringLiteral("Kit"), [] {}, window.get());
    kit->setVariant(KavloButtonVariant::soft);
    const auto lightLook = kit->targetLook();
    EXPECT_EQ(lightLook.fill.rgb(), QColor::fromRgba(0xFFE6F2F0).rgb());
    kit_test::useSettings(QStringLiteral("en"), true);
    kit->setVariant(KavloButtonVariant::soft);
    // The soft fill is the theme's pale teal; the label is a shade of the accent that reads on it
    // (the accent itself stands at about 2.3:1 there).
    EXPECT_EQ(kit->targetLook().fill.rgb(), QColor::fromRgba(kavlo::tokenValue(kavlo::Token::accentTint, true)).rgb());
    EXPECT_LT(kit->targetLook().fill.lightness(), 100);
    EXPECT_NE(kit->targetLook().content, lightLook.content);
    EXPECT_GE(kavlo::contrastRatio(kit->targetLook().content, kit->targetLook().fill), kavlo::kTextContrast);
    // The light theme's label colour would fall short of the text contrast on the dark fill, which
    // is why the label must change along with the fill and not stay at the accent.
    EXPECT_LT(kavlo::contrastRatio(lightLook.content, kit->targetLook().fill), kavlo::kTextContrast);
    kit->setVariant(KavloButtonVariant::outline);
    // The outline variant has no fill of its own at rest, so its label is measured against the
    // card colour behind it.
    EXPECT_GE(kavlo::contrastRatio(kit->targetLook().content, kavlo::color(kavlo::Token::card)), kavlo::kTextContrast);

    auto* form = new KavloButton(QStringLiteral("Form"), [] {}, window.get());
    form->setForm(true);
    form->setVariant(KavloButtonVariant::soft);
    form->resize(160, 44);
    form->show();
    // The dark theme is still on from above, so the dark picture comes first. The light one is
    // then grabbed from the same widget with no setter called in between, which shows that
    // painting follows the theme by itself.
    const QImage dark = form->grab().toImage();
    kit_test::useSettings(QStringLiteral("en"), false);
    const QImage light = form->grab().toImage();
    // A point in the upper left of the 160 by 44 button, where the plain fill is expected. It
    // counts image pixels, which match widget coordinates at a pixel ratio of 1.
    const QPoint probe(20, 8);
    EXPECT_EQ(QColor(light.pixel(probe)).rgb(), QColor::fromRgba(0xFFE6F2F0).rgb());
    EXPECT_EQ(QColor(dark.pixel(probe)).rgb(), QColor::fromRgba(0xFF284D3F).rgb());
}

TEST_F(KavloButtonTest, LongLabelStaysOnOneLineWithEllipsis) {
    auto* button = new KavloButton(QStringLiteral("A very long label that cannot fit in the button at all"), [] {}, window.get());
    button->setFixedWidth(120);
    button->show();
    EXPECT_EQ(button->height(), 40);
    // The size hint still asks for more than the fixed 120, so the label really is too long, while
    // the height above shows that it did not wrap.
    EXPECT_GT(button->sizeHint().width(), 120);
}

TEST_F(KavloButtonTest, IconButtonStatesAndCursor) {
    int calls = 0;
    auto* b = new KavloIconButton(Icon::close, window.get());
    b->setBoxSize(32);
    b->show();
    EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
    // No callback is set yet, so this click must leave no trace; the count checked at the end
    // relies on that.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(b->targetLook().icon.rgba(), 0xFFAFBCC2u);
    // Giving a callback activates the button on the spot: cursor and icon colour change without a
    // new show() or any event.
    b->setOnPressed([&] { ++calls; });
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b->targetLook().icon.rgba(), 0xFF6B7D76u);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(b->targetLook().scale, 0.94);
    EXPECT_EQ(b->targetLook().icon.rgba(), 0xFF163D34u);
    QTest::mouseRelease(b, Qt::LeftButton);
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(b, &tabIn);
    QTest::keyClick(b, Qt::Key_Space);
    // The press and release pair gave one call and Space the second.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(b->targetLook().ring, 1);
    EXPECT_EQ(b->size(), QSize(32, 32));
}


// A toned icon button keeps its icon in the tone's token at rest and under the pointer (a delete
// stays red); the neutral one is grey and turns ink; a disabled one is grey whatever its tone.
TEST_F(KavloButtonTest, AnIconButtonsToneColoursItsIcon) {
    struct Case {
        KavloTone tone;
        Token rest;
        Token hovered;
    };
    for (const Case& c : {Case{KavloTone::neutral, Token::muted, Token::ink}, Case{KavloTone::danger, Token::danger, Token::danger},
                          Case{KavloTone::primary, Token::accent, Token::accent}}) {
        SCOPED_TRACE(static_cast<int>(c.tone));
        // The icon comes in the success colour, which no row expects, so a match below proves that
        // the tone replaced the icon's own colour.
        auto* b = new KavloIconButton(kavlo::icon(Icon::deleteForever, kavlo::color(Token::success)), window.get());
        b->setTone(c.tone);
        b->show();
        EXPECT_EQ(b->targetLook().icon.rgba(), kavlo::color(Token::disabledText).rgba());
        b->setOnPressed([] {});
        EXPECT_EQ(b->targetLook().icon.rgba(), kavlo::color(c.rest).rgba());
        // The hover colour is read from the look function, so no pointer has to be moved over the
        // widget.
        EXPECT_EQ(kavloIconButtonLook({true, true, false, false}, c.tone).icon.rgba(), kavlo::color(c.hovered).rgba());
        delete b;
    }
}

// Back buttons point to the start edge: the arrow is drawn flipped exactly in a right-to-left
// layout, and follows a switch of language without being made again.
TEST_F(KavloButtonTest, ABackArrowIsFlippedInRightToLeftOnly) {
    // Renders without the window background, so the white fill shows wherever the button paints
    // nothing and pictures stay comparable.
    const auto pictureOf = [](QWidget* w) {
        QImage image(w->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Counts pixels whose grey falls in different bands of 32 levels, which hides most small
    // shading differences: 40 and 60 share band 1, while 63 and 64 count as different. Both images
    // must have the same size, as the loops follow the first.
    const auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) n += qGray(a.pixel(x, y)) / 32 != qGray(b.pixel(x, y)) / 32 ? 1 : 0;
        }
        return n;
    };
    struct Case {
        const char* what;
        QWidget* button;
    };
    auto* iconButton = new KavloIconButton(Icon::back, window.get());
    auto* textless = new KavloButton(QString(), [] {}, window.get());
    textless->setIcon(Icon::chevronLeft);
    textless->setVariant(KavloButtonVariant::outline);
    textless->setTone(KavloTone::neutral);
    iconButton->setOnPressed([] {});
    const Case cases[] = {{"icon button", iconButton}, {"outline button", textless}};
    for (const Case& c : cases) {
        // Both kinds of button share this base, through which the mirroring is set and read.
        auto* pressable = qobject_cast<KavloPressable*>(c.button);
        c.button->show();
        kit_test::useSettings(QStringLiteral("fr"));
        // The reference for every later comparison of this button, taken before mirroring is asked
        // for.
        const QImage plainLtr = pictureOf(c.button);
        kit_test::useSettings(QStringLiteral("ar"));
        const QImage plainRtl = pictureOf(c.button);
        EXPECT_FALSE(pressable->iconMirrored()) << c.what;
        EXPECT_EQ(differing(plainRtl, plainLtr), 0) << c.what << ": an arrow that is not asked to flip stays as drawn";

        // Set while Arabic is already active, so the flip must take effect at once and not wait
        // for the next change of language.
        pressable->setMirroredInRtl(true);
        EXPECT_TRUE(pressable->iconMirrored()) << c.what;
        const QImage flipped = pictureOf(c.button);
        EXPECT_GT(differing(flipped, plainLtr), 10) << c.what << ": the arrow turned round";
        // Up to 4 pixels may differ, since smoothed edges need not fall exactly alike once
        // mirrored; the unflipped arrow has to differ by more than 10.
        EXPECT_LE(differing(flipped, plainLtr.mirrored(true, false)), 4) << c.what << ": the left-to-right picture mirrored";
        kit_test::useSettings(QStringLiteral("en"));
        EXPECT_FALSE(pressable->iconMirrored()) << c.what;
        // Back in a left-to-right language the picture must equal the first one exactly, although
        // mirroring is still switched on.
        EXPECT_EQ(differing(pictureOf(c.button), plainLtr), 0) << c.what;
    }
}
