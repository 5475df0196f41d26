// The boxes the application's sheet draws on a frame or label marked with a look: a list row's fill
// and outline, a status chip's tint, in the light and the dark theme, with no style sheet of the
// widget's own.

#include "kit_support.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_tokens.h"

#include <QFrame>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using kavlo::SheetEdge;
using kavlo::SheetLook;
using kavlo::Token;

class SheetLooks : public kit_test::KitTest {};

// `over` seen through `colour` (its alpha), as the window draws it.
QColor composed(const QColor& colour, const QColor& over) {
    const qreal a = colour.alphaF();
    const auto mix = [a](int top, int under) { return static_cast<int>(std::lround(top * a + under * (1 - a))); };
    return QColor(mix(colour.red(), over.red()), mix(colour.green(), over.green()), mix(colour.blue(), over.blue()));
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

TEST_F(SheetLooks, RowsAndChipsTakeTheirFillAndOutlineFromTheTheme) {
    struct Case {
        const char* what;
        SheetLook look;
        SheetEdge edge;
        std::optional<Token> fill;  // none: the page shows through
        qreal fillOpacity;
        std::optional<Token> outline;  // none: no outline
        qreal outlineOpacity;
    };
    const Case cases[] = {
        {"a row", SheetLook::rowCard, SheetEdge::hairline, Token::card, 1.0, Token::hairline, 1.0},
        {"a shaded row", SheetLook::rowShaded, SheetEdge::hairline, Token::rowFill, 1.0, Token::hairline, 1.0},
        {"a row outlined in red", SheetLook::rowCard, SheetEdge::danger, Token::card, 1.0, Token::danger, 1.0},
        {"a shaded row outlined in faint red", SheetLook::rowShaded, SheetEdge::faintDanger, Token::rowFill, 1.0, Token::danger, 0.2},
        {"a clear row outlined in red", SheetLook::rowClear, SheetEdge::danger, std::nullopt, 1.0, Token::danger, 1.0},
        {"an expired status", SheetLook::chipDanger, SheetEdge::hairline, Token::danger, 0.12, std::nullopt, 1.0},
        {"an expiring status", SheetLook::chipWarning, SheetEdge::hairline, Token::warning, 0.12, std::nullopt, 1.0},
        {"an active status", SheetLook::chipSuccess, SheetEdge::hairline, Token::success, 0.12, std::nullopt, 1.0},
        {"an unpaid badge", SheetLook::dangerBadge, SheetEdge::hairline, Token::danger, 1.0, std::nullopt, 1.0},
    };
    for (const bool dark : {false, true}) {
        kit_test::useSettings(QStringLiteral("en"), dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (dark ? " (dark)" : " (light)"));
            QWidget page;
            page.setAutoFillBackground(true);
            QPalette palette = page.palette();
            // Black under the box, so that even a faint tint stands apart from what shows through.
            const QColor pageColour = Qt::black;
            palette.setColor(QPalette::Window, pageColour);
            page.setPalette(palette);
            page.resize(240, 80);
            auto* box = new QLabel;
            kavlo::setSheetLook(box, c.look, c.edge);
            box->setParent(&page);
            box->setGeometry(20, 20, 200, 40);
            page.show();
            EXPECT_TRUE(box->styleSheet().isEmpty());
            const QImage picture = page.grab().toImage();
            const QColor inside = c.fill ? composed(kavlo::color(*c.fill, c.fillOpacity), pageColour) : pageColour;
            EXPECT_TRUE(near(picture.pixelColor(120, 40), inside)) << picture.pixelColor(120, 40).name().toStdString();
            // The start edge, half-way down: the outline, or the fill running to it. The fill reaches
            // the middle of the outline's pixel, so a faint outline shows half fill, half what lies
            // under the box.
            const QColor edge = picture.pixelColor(20, 40);
            QColor under = inside;
            under.setAlpha(128);
            const QColor expected = c.outline ? composed(kavlo::color(*c.outline, c.outlineOpacity), composed(under, pageColour)) : inside;
            EXPECT_TRUE(near(edge, expected)) << edge.name().toStdString() << " " << expected.name().toStdString();
        }
    }
}

}  // namespace
