#include "ui/kavlo_icons.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"
#include "ui/fonts.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_ui_settings.h"
#include "widgets/app_bar_add_button.h"
#include "widgets/dashboard_header_banner.h"
#include "widgets/private_amount.h"
#include "widgets/whatsapp_icon.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SmallControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool fonts = false;
        if (!fonts) loadKavloFonts();
        fonts = true;
        setKavloUiSettings({QStringLiteral("en"), false});
    }
    void TearDown() override { setKavloUiSettings({QStringLiteral("en"), false}); }

    static PrivateAmount::Style style() { return {QFont(QStringLiteral("Noto Sans"), 18), QColor(0x16, 0x3D, 0x34)}; }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    MemoryPreferences prefs;
};

TEST_F(SmallControlsTest, PrivateAmountRemembersTheChoicePerFigure) {
    PrivateAmount sales(QStringLiteral("1250.00 MRU"), QStringLiteral("Today's sales"), QStringLiteral("merchant-today-sales"), style(),
                        prefs);
    sales.show();
    // Never toggled: shown once the stored choice is read.
    EXPECT_TRUE(sales.loaded());
    EXPECT_EQ(sales.shownText(), QStringLiteral("1250.00 MRU"));
    EXPECT_EQ(sales.accessibleText(), QStringLiteral("Today's sales: 1250.00 MRU"));
    EXPECT_EQ(sales.toggleTooltip(), QStringLiteral("Hide Today's sales"));
    ASSERT_NE(sales.findChild<QWidget*>(QStringLiteral("private-value-merchant-today-sales")), nullptr);
    ASSERT_EQ(sales.toggleButton()->objectName(), QStringLiteral("privacy-toggle-merchant-today-sales"));
    EXPECT_TRUE(sales.toggleButton()->isEnabled());

    click(sales.toggleButton());
    EXPECT_EQ(sales.shownText(), QStringLiteral("******"));
    EXPECT_EQ(sales.accessibleText(), QStringLiteral("Today's sales: ******"));
    EXPECT_EQ(sales.toggleTooltip(), QStringLiteral("Show Today's sales"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("amount_visibility.merchant-today-sales")), true);

    // After a restart the same figure stays masked; another figure keeps its own choice.
    PrivateAmount again(QStringLiteral("9.00"), QStringLiteral("Today's sales"), QStringLiteral("merchant-today-sales"), style(), prefs);
    EXPECT_TRUE(again.masking());
    PrivateAmount debts(QStringLiteral("75.00"), QStringLiteral("Debts"), QStringLiteral("merchant-debts"), style(), prefs);
    EXPECT_FALSE(debts.masking());
    QTest::keyClick(again.toggleButton(), Qt::Key_Space);
    EXPECT_EQ(again.shownText(), QStringLiteral("9.00"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("amount_visibility.merchant-today-sales")), false);
    EXPECT_FALSE(prefs.contains(QStringLiteral("amount_visibility.merchant-debts")));
}

TEST_F(SmallControlsTest, PrivateAmountWordsFollowTheLanguageAndTheFigureShrinksToFit) {
    struct Case {
        const char* language;
        const char* hideWord;
    };
    for (const Case c : {Case{"ar", "إخفاء"}, Case{"fr", "Masquer"}, Case{"de", "Hide"}}) {
        setKavloUiSettings({QString::fromLatin1(c.language), false});
        PrivateAmount amount(QStringLiteral("1250.00"), QStringLiteral("X"), QStringLiteral("x"), style(), prefs);
        EXPECT_EQ(amount.toggleTooltip(), QString::fromUtf8(c.hideWord) + QStringLiteral(" X")) << c.language;
    }
    setKavloUiSettings({QStringLiteral("ar"), false});
    QWidget box;
    box.setLayoutDirection(Qt::RightToLeft);
    auto* amount = new PrivateAmount(QStringLiteral("123456789012.00 MRU"), QStringLiteral("Total"), QStringLiteral("t"), style(), prefs, &box);
    amount->setGeometry(0, 0, 120, 44);
    box.resize(120, 44);
    box.show();
    auto* text = amount->findChild<FittedAmountText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_LT(text->fittedFont().pixelSize() > 0 ? text->fittedFont().pixelSize() : text->fittedFont().pointSizeF(), 18);
    text->resize(2000, 44);
    EXPECT_EQ(text->fittedFont().pointSizeF(), 18);  // never enlarged
}

TEST_F(SmallControlsTest, AppBarAddButtonIsTheSoftFormAddButton) {
    for (const char* lang : {"ar", "en", "fr"}) {
        setKavloUiSettings({QString::fromLatin1(lang), false});
        int pressed = 0;
        QWidget bar;
        auto* add = new AppBarAddButton([&pressed] { ++pressed; }, kavlo::icon(kavlo::Icon::add), &bar);
        bar.resize(300, 60);
        bar.show();
        KavloButton* b = add->button();
        EXPECT_EQ(b->label(), QString::fromUtf8(QByteArray(lang) == "ar" ? "إضافة" : QByteArray(lang) == "fr" ? "Ajouter" : "Add"));
        EXPECT_EQ(b->variant(), KavloButtonVariant::soft);
        EXPECT_EQ(b->tone(), KavloTone::primary);
        EXPECT_TRUE(b->form());
        EXPECT_FALSE(b->loading());
        add->adjustSize();
        // 8 of space after the button, at the end side.
        EXPECT_EQ(add->width() - b->width(), 8);
        const bool rtl = QByteArray(lang) == "ar";
        EXPECT_EQ(b->geometry().left(), rtl ? 8 : 0) << lang;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        EXPECT_EQ(pressed, 1) << lang;
    }
}

TEST_F(SmallControlsTest, DashboardBannerDrawsNameAndLogoOrNothing) {
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(logo));

    DashboardHeaderBanner empty(QStringLiteral("   "), dir.filePath(QStringLiteral("deleted.png")));
    EXPECT_FALSE(empty.drawsAnything());
    EXPECT_EQ(empty.heightForWidth(400), 0);
    DashboardHeaderBanner blank(QString(), QStringLiteral("  "));
    EXPECT_FALSE(blank.drawsAnything());

    DashboardHeaderBanner nameOnly(QStringLiteral(" Shop One "), QString());
    EXPECT_TRUE(nameOnly.drawsAnything());
    EXPECT_FALSE(nameOnly.hasLogo());
    EXPECT_EQ(nameOnly.name(), QStringLiteral("Shop One"));
    DashboardHeaderBanner logoOnly(QString(), logo);
    EXPECT_TRUE(logoOnly.hasLogo());
    EXPECT_GT(nameOnly.heightForWidth(400), logoOnly.heightForWidth(400));  // the name's line

    // A long name takes two lines, no more.
    DashboardHeaderBanner longName(QString(40, u'W').replace(5, 1, u' ').replace(20, 1, u' '), logo);
    DashboardHeaderBanner twoWords(QStringLiteral("Shop One"), logo);
    const int oneLine = twoWords.heightForWidth(300);
    EXPECT_GT(longName.heightForWidth(300), oneLine);
    EXPECT_EQ(longName.heightForWidth(300), DashboardHeaderBanner(QString(400, u'W').replace(7, 1, u' '), logo).heightForWidth(300));

    // The logo covers its tile: red in the middle of the tile.
    logoOnly.resize(400, logoOnly.heightForWidth(400));
    const QImage shot = logoOnly.grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 20 + 32).rgb(), QColor(Qt::red).rgb());
    nameOnly.resize(400, nameOnly.heightForWidth(400));
    const QImage plain = nameOnly.grab().toImage();
    EXPECT_NE(plain.pixelColor(200, 20 + 32).rgb(), QColor(Qt::red).rgb());
}

TEST_F(SmallControlsTest, WhatsAppIconIsDarkTealOnly) {
    WhatsAppIcon icon(48);
    EXPECT_EQ(icon.sizeHint(), QSize(48, 48));
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    icon.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    int drawn = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 255) {
                ++drawn;
                EXPECT_EQ(c.rgb(), kavlo::color(WhatsAppIcon::color).rgb());
            }
        }
    }
    EXPECT_GT(drawn, 300);
    // The ring is drawn, the inside of the bubble left clear around the handset.
    EXPECT_EQ(img.pixelColor(24, 5).alpha(), 255);
    EXPECT_EQ(img.pixelColor(34, 14).alpha(), 0);
}

}  // namespace
