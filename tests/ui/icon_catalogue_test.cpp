// The icon catalogue: every entry draws in exactly the colour it is given, at any size and pixel
// ratio, names lead to their entries, and a mirrored icon is its own mirror image.

#include "ui/kavlo_icons.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_tokens.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QImage draw(kavlo::Icon icon, int side, const QColor& color, bool mirror = false) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    kavlo::paintIcon(p, QRectF(0, 0, side, side), icon, color, mirror);
    return img;
}

struct Ink {
    int opaque = 0;     // fully covered pixels
    int touched = 0;    // pixels with any coverage
    int offColour = 0;  // fully covered pixels of another colour
};

Ink inkOf(const QImage& img, const QColor& color) {
    Ink ink;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0) ++ink.touched;
            if (c.alpha() == 255) {
                ++ink.opaque;
                if (c.rgb() != color.rgb()) ++ink.offColour;
            }
        }
    }
    return ink;
}

// Two drawings that differ at most by anti-aliasing along their edges.
bool sameDrawing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(a.pixelColor(x, y).alpha() - b.pixelColor(x, y).alpha()) > 96) ++differing;
        }
    }
    return differing <= a.width() * a.height() / 200;
}

}  // namespace

TEST(IconCatalogue, EveryEntryDrawsInTheColourItIsGiven) {
    const QColor colour = kavlo::color(kavlo::Token::accent);
    ASSERT_GT(kavlo::allIcons().size(), 100u);
    for (kavlo::Icon icon : kavlo::allIcons()) {
        const Ink ink = inkOf(draw(icon, 48, colour), colour);
        EXPECT_GT(ink.opaque, 15) << kavlo::iconName(icon).toStdString() << " draws (almost) nothing";
        EXPECT_EQ(ink.offColour, 0) << kavlo::iconName(icon).toStdString() << " brings a colour of its own";
        EXPECT_LT(ink.touched, 48 * 48 * 3 / 4) << kavlo::iconName(icon).toStdString() << " fills its whole box";
    }
    EXPECT_EQ(inkOf(draw(kavlo::Icon::none, 48, colour), colour).touched, 0);
}

TEST(IconCatalogue, NamesLeadToTheirEntries) {
    for (kavlo::Icon icon : kavlo::allIcons()) {
        const QString name = kavlo::iconName(icon);
        ASSERT_FALSE(name.isEmpty()) << static_cast<int>(icon) << " has no name";
        EXPECT_EQ(kavlo::iconNamed(name), icon) << name.toStdString();
    }
    struct Alias {
        const char* name;
        kavlo::Icon icon;
    };
    // Names the data and the screens use, including the ones that two drawings used to share.
    const Alias aliases[] = {
        {"store", kavlo::Icon::storefront},         {"inventory", kavlo::Icon::inventory},
        {"inventory_2", kavlo::Icon::inventory},    {"schedule", kavlo::Icon::clock},
        {"chevron_forward", kavlo::Icon::chevronRight}, {"warning_amber", kavlo::Icon::warning},
        {"link_off", kavlo::Icon::linkOff},          {"refresh", kavlo::Icon::refresh},
        {"grid_view", kavlo::Icon::grid},           {"receipt_long", kavlo::Icon::receipt},
    };
    for (const Alias& a : aliases) EXPECT_EQ(kavlo::iconNamed(QString::fromLatin1(a.name)), a.icon) << a.name;
    EXPECT_EQ(kavlo::iconNamed(u"no_such_icon"), std::nullopt);
    EXPECT_EQ(kavlo::iconNamedOr(u"no_such_icon"), kavlo::Icon::grid);
}

TEST(IconCatalogue, QIconIsSharpAtPixelRatioTwo) {
    for (kavlo::Icon icon : {kavlo::Icon::add, kavlo::Icon::refresh}) {  // one painted, one drawn from SVG
        const QIcon qicon = kavlo::icon(icon);
        const QPixmap pm = qicon.pixmap(QSize(24, 24), 2.0);
        EXPECT_EQ(pm.size(), QSize(48, 48)) << kavlo::iconName(icon).toStdString();
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 2.0);
        // Drawn for the 48 device pixels, not a 24-pixel drawing blown up: the same as drawing at 48.
        const QImage direct = draw(icon, 48, Qt::black);
        EXPECT_TRUE(sameDrawing(pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), direct)) << kavlo::iconName(icon).toStdString();
    }
    // A painter on a ratio-2 device gets a ratio-2 drawing of the SVG entries too.
    QImage hi(96, 96, QImage::Format_ARGB32_Premultiplied);
    hi.setDevicePixelRatio(2.0);
    hi.fill(Qt::transparent);
    {
        QPainter p(&hi);
        kavlo::paintIcon(p, QRectF(0, 0, 48, 48), kavlo::Icon::link, Qt::black);
    }
    QImage expected = draw(kavlo::Icon::link, 96, Qt::black);
    hi.setDevicePixelRatio(1.0);
    EXPECT_TRUE(sameDrawing(hi, expected));
}

TEST(IconCatalogue, MirroredIsTheMirrorImage) {
    for (kavlo::Icon icon : {kavlo::Icon::back, kavlo::Icon::chevronLeft, kavlo::Icon::link}) {
        const QImage plain = draw(icon, 40, Qt::black);
        const QImage mirrored = draw(icon, 40, Qt::black, true);
        EXPECT_FALSE(sameDrawing(plain, mirrored)) << kavlo::iconName(icon).toStdString();
        EXPECT_TRUE(sameDrawing(plain.mirrored(true, false), mirrored)) << kavlo::iconName(icon).toStdString();
    }
}

TEST(IconCatalogue, CheckCircleLeavesTheCheckClear) {
    const QImage img = draw(kavlo::Icon::checkCircle, 48, Qt::black);
    EXPECT_EQ(img.pixelColor(24, 8).alpha(), 255);   // the disc
    EXPECT_EQ(img.pixelColor(21, 30).alpha(), 0);    // on the check's stroke
    EXPECT_EQ(img.pixelColor(1, 1).alpha(), 0);      // outside the disc
}

TEST(IconCatalogue, IconViewPaintsInItsColourAndMirrorsInRtl) {
    kavlo::IconView view(kavlo::Icon::back, 32, kavlo::color(kavlo::Token::danger));
    view.setMirroredInRtl(true);
    view.resize(view.sizeHint());
    auto grab = [&view] {
        QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    const QImage ltr = grab();
    EXPECT_EQ(inkOf(ltr, kavlo::color(kavlo::Token::danger)).offColour, 0);
    EXPECT_GT(inkOf(ltr, kavlo::color(kavlo::Token::danger)).opaque, 20);
    view.setLayoutDirection(Qt::RightToLeft);
    const QImage rtl = grab();
    EXPECT_FALSE(sameDrawing(rtl, ltr));
    EXPECT_TRUE(sameDrawing(rtl, ltr.mirrored(true, false)));
}
