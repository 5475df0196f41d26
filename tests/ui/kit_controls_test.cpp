#include "ui/kavlo_icons.h"
#include "kit_support.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_theme.h"
#include "ink_columns.h"
#include "wait.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace kavlo;
using kit_test::KitTest;

class KavloControlsTest : public KitTest {};

// The payment boxes' and the sale states' chips, chosen or not, in both themes: the text painted on
// the chip reads at the body-text ratio against the chip's own fill, and a chip that holds the focus
// shows it. Measured on the painted pixels: the fill at the chip's start edge, the ink as the pixel of the
// label's span that stands out most from it.
TEST_F(KavloControlsTest, ChoiceChipsTextReadsOnItsFillInBothThemes) {
    const Token colours[] = {Token::boxCash, Token::boxBankily, Token::boxSedad, Token::boxBank,
                             Token::success, Token::warning, Token::danger, Token::accent};
    for (const bool dark : {false, true}) {
        kit_test::useSettings(QStringLiteral("en"), dark);
        for (const Token token : colours) {
            for (const bool chosen : {false, true}) {
                QWidget card(window.get());
                card.setAutoFillBackground(true);
                QPalette palette = card.palette();
                palette.setColor(QPalette::Window, color(Token::card));
                card.setPalette(palette);
                card.setGeometry(0, 0, 260, 60);
                auto* chip = new KavloChoiceChip(QStringLiteral("Bankily"), color(token), &card);
                chip->setChosen(chosen);
                chip->move(10, 10);
                chip->resize(chip->sizeHint());
                card.show();
                const auto where = [&] { return std::to_string(int(token)) + (dark ? " dark" : " light") + (chosen ? " chosen" : ""); };
                const QImage image = chip->grab().toImage();
                const QColor fill = image.pixelColor(4, chip->height() / 2);
                EXPECT_EQ(fill.rgb(), chip->look().fill.rgb()) << where();
                const qreal best = kavlo_test::bestContrastIn(image, image.rect().adjusted(14, 8, -14, -8), fill);
                EXPECT_GE(best, kavlo::kTextContrast) << where();
                // The text is a shade of the chip's own colour, or white on its fill.
                const QColor ink = chip->look().ink;
                EXPECT_TRUE(chosen ? ink.rgb() == color(Token::onAccent).rgb() : std::abs(ink.hue() - color(token).hue()) <= 3)
                    << where();

                chip->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                ASSERT_TRUE(chip->hasFocus());
                const QImage focused = chip->grab().toImage();
                chip->clearFocus();
                QApplication::processEvents();
                EXPECT_NE(focused, chip->grab().toImage()) << "the focus shows " << where();
            }
        }
    }
}

TEST_F(KavloControlsTest, CardLiftsOnlyWhenClickable) {
    auto* plain = new KavloCard(new QLabel(QStringLiteral("x")), window.get());
    plain->setGeometry(10, 10, 200, 100);
    plain->show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(plain, &enter);
    EXPECT_FALSE(plain->isLifted());
    EXPECT_EQ(plain->targetLook().border.rgba(), 0xFFDCE8E3u);
    EXPECT_EQ(plain->cursor().shape(), Qt::ArrowCursor);

    int taps = 0;
    auto* clickable = new KavloCard(new QLabel(QStringLiteral("y")), window.get());
    clickable->setOnTap([&] { ++taps; });
    clickable->setFlat(true);
    clickable->setGeometry(10, 200, 200, 100);
    clickable->show();
    QApplication::sendEvent(clickable, &enter);
    EXPECT_TRUE(clickable->isLifted());
    EXPECT_EQ(clickable->targetLook().lift, 1);
    EXPECT_NEAR(clickable->targetLook().border.alphaF(), 0.35, 0.01);
    EXPECT_EQ(clickable->targetLook().border.rgb(), QColor::fromRgba(0xFF00897B).rgb());
    EXPECT_EQ(clickable->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(clickable, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(taps, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(clickable, &leave);
    EXPECT_FALSE(clickable->isLifted());
}

TEST_F(KavloControlsTest, FieldBordersByState) {
    struct Case {
        bool enabled, focused, error;
        QRgb color;
        qreal width;
    };
    const Case cases[] = {
        {true, false, false, 0xFFDCE8E3, 1.2}, {true, true, false, 0xFF00897B, 1.6}, {false, true, false, 0xFFE7EFEA, 1.2},
        {true, false, true, 0xFFD5443C, 1.2},  {true, true, true, 0xFFD5443C, 1.6},
    };
    for (const Case& c : cases) {
        const auto b = kavloFieldBorder(c.enabled, c.focused, c.error);
        EXPECT_EQ(b.color.rgba(), c.color);
        EXPECT_EQ(b.width, c.width);
    }
    auto* field = new KavloField(kavloInputDecoration(QStringLiteral("Search"), icon(Icon::search)), window.get());
    field->setGeometry(10, 10, 300, 60);
    field->show();
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Search"));
    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    if (field->lineEdit()->hasFocus()) {
        EXPECT_EQ(field->currentBorder().width, 1.6);
    }
    field->setErrorText(QStringLiteral("Required"));
    EXPECT_EQ(field->currentBorder().color.rgba(), 0xFFD5443Cu);
}

TEST_F(KavloControlsTest, SegmentedReportsEveryTapAndMirrors) {
    QVector<QVariant> got;
    auto* seg = new KavloSegmented({{{}, QStringLiteral("Day"), 1}, {{}, QStringLiteral("Week"), 2}, {{}, QStringLiteral("Month"), 3}}, 2,
                                   [&](const QVariant& v) { got << v; }, window.get());
    seg->resize(seg->sizeHint());
    seg->show();
    const auto rects = seg->pillRects();
    ASSERT_EQ(rects.size(), 3);
    EXPECT_LT(rects[0].x(), rects[1].x());
    QTest::mouseClick(seg, Qt::LeftButton, {}, rects[1].center().toPoint());  // the selected one again
    QTest::mouseClick(seg, Qt::LeftButton, {}, rects[2].center().toPoint());
    EXPECT_EQ(got, (QVector<QVariant>{2, 3}));
    EXPECT_EQ(seg->selected(), QVariant(2));  // the caller sets the new value

    seg->setLayoutDirection(Qt::RightToLeft);
    const auto mirrored = seg->pillRects();
    EXPECT_GT(mirrored[0].x(), mirrored[1].x());
    EXPECT_NEAR(mirrored[0].right(), seg->width() - rects[0].left(), 0.5);
}

TEST_F(KavloControlsTest, LogoFallsBackToTealTile) {
    auto* logo = new KavloLogo(64, window.get());
    logo->setImagePath(QStringLiteral(":/no/such/icon.png"));
    logo->resize(logo->sizeHint());
    logo->show();
    EXPECT_TRUE(logo->usesFallback());
    EXPECT_EQ(logo->sizeHint(), QSize(64, 64));
    const QImage img = logo->grab().toImage();
    EXPECT_EQ(img.pixelColor(6, 32).rgb(), QColor::fromRgba(0xFF00897B).rgb());
    logo->setWordmark(true);
    EXPECT_GT(logo->sizeHint().width(), 64 + 21);
}

TEST_F(KavloControlsTest, EmptyStateWrapsCentredText) {
    auto* empty = new KavloEmptyState(Icon::inbox, QStringLiteral("Nothing here yet, add the first record to see it in this list"),
                                      window.get());
    empty->setFixedWidth(220);
    empty->adjustSize();
    empty->show();
    EXPECT_EQ(empty->text(), QStringLiteral("Nothing here yet, add the first record to see it in this list"));
    auto* label = empty->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
}

// A field's typed text and hint are drawn in the theme's text colours: light text on the dark
// theme's field, also for a field already on screen when the theme changes.
TEST_F(KavloControlsTest, FieldTextAndHintFollowTheTheme) {
    // The typed text's colour, and the hint's lightness over the theme's card.
    struct Shown {
        QRgb text;
        int hint;
    };
    const auto shown = [](KavloField* f) {
        QLineEdit* edit = f->lineEdit();
        edit->ensurePolished();
        const QColor hint = edit->palette().color(QPalette::PlaceholderText);
        const QColor on = kavlo::lerp(kavlo::color(kavlo::Token::card), QColor(hint.rgb()), hint.alphaF());
        return Shown{edit->palette().color(QPalette::Text).rgba(), on.lightness()};
    };
    const auto expectTheme = [&](KavloField* f, bool dark, const char* what) {
        const Shown s = shown(f);
        EXPECT_EQ(s.text, kavlo::tokenValue(kavlo::Token::ink, dark)) << what;
        if (dark) {
            EXPECT_GT(s.hint, 120) << what << ": a light hint on the dark field";
        } else {
            EXPECT_LT(s.hint, 200) << what << ": a dark hint on the white field";
        }
    };
    auto* early = new KavloField(kavloInputDecoration(QStringLiteral("Nom de l'article")), window.get());
    early->show();
    expectTheme(early, false, "light");
    kit_test::useSettings(QStringLiteral("fr"), true);
    expectTheme(early, true, "a field on screen when the theme changed");
    auto* late = new KavloField(kavloInputDecoration(QStringLiteral("Prix")), window.get());
    late->show();
    expectTheme(late, true, "a field made in the dark theme");
    kit_test::useSettings(QStringLiteral("fr"), false);
    expectTheme(early, false, "back to light");
    expectTheme(late, false, "back to light");
}

// A hint longer than its field is not cut short: it stands whole under the field, where it
// wraps, and goes back inside once the field is wide enough.
TEST_F(KavloControlsTest, AHintLongerThanItsFieldIsShownWholeUnderIt) {
    const QString hint = QStringLiteral("Entrez votre identifiant de compte (KVL-XXXX-YYYY)");
    auto* field = new KavloField(kavloInputDecoration(hint, kavlo::icon(Icon::search)), window.get());
    const auto caption = [field]() -> QLabel* {
        for (QLabel* l : field->findChildren<QLabel*>()) {
            if (l->isVisibleTo(field) && !l->text().isEmpty()) return l;
        }
        return nullptr;
    };
    field->resize(180, field->sizeHint().height());
    field->show();
    kavlo_test::settle();
    EXPECT_TRUE(field->lineEdit()->placeholderText().isEmpty());
    ASSERT_NE(caption(), nullptr);
    EXPECT_EQ(caption()->text(), hint);
    EXPECT_TRUE(caption()->wordWrap());

    field->resize(700, field->height());
    kavlo_test::settle();
    EXPECT_EQ(field->lineEdit()->placeholderText(), hint);
    EXPECT_EQ(caption(), nullptr);

    // A helper text keeps its place under the field; the hint stays inside then.
    field->setHelperText(QStringLiteral("Huit lettres et chiffres"));
    field->resize(180, field->height());
    kavlo_test::settle();
    ASSERT_NE(caption(), nullptr);
    EXPECT_EQ(caption()->text(), QStringLiteral("Huit lettres et chiffres"));
    EXPECT_EQ(field->lineEdit()->placeholderText(), hint);
}

// The toolkit's combo boxes (the bank account's drop-down) keep their rounded border whole on the
// side of the arrow, in both directions and both themes: the arrow is the catalogue's chevron inside
// the border, not the style's square button drawn over it.
TEST_F(KavloControlsTest, ComboBoxArrowStaysInsideItsBorderInBothDirections) {
    for (const char* language : {"ar", "fr"}) {
        for (const bool dark : {false, true}) {
            kit_test::useSettings(QString::fromLatin1(language), dark);
            const KavloThemeData& theme = activeKavloTheme();
            QWidget holder(window.get());
            holder.setLayoutDirection(QApplication::layoutDirection());
            auto* box = new QComboBox(&holder);
            box->addItem(QStringLiteral("BMCI 0012 3456"));
            box->setGeometry(0, 0, 300, 44);
            holder.resize(300, 44);
            holder.show();
            QApplication::processEvents();
            const auto where = [&] { return std::string(language) + (dark ? " dark" : " light"); };
            const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
            EXPECT_EQ(rtl, QString::fromLatin1(language) == QLatin1String("ar")) << where();
            const QImage image = box->grab().toImage();
            const int edge = rtl ? 0 : image.width() - 1;
            // The border's straight part on the arrow's side is the outline's colour, top to bottom of
            // its middle third.
            for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y)
                EXPECT_EQ(image.pixelColor(edge, y).rgb(), theme.outline.rgb()) << where() << " y " << y;
            // The arrow is drawn on that side, inside the border.
            const QRect arrowSide = rtl ? QRect(2, 4, 26, image.height() - 8) : QRect(image.width() - 28, 4, 26, image.height() - 8);
            EXPECT_GE(kavlo_test::bestContrastIn(image, arrowSide, theme.surface), 2.5) << where();
        }
    }
}
