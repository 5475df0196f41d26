// The institution screens' summary card and action button: what they show, what they say to a
// screen reader, a value changed in place, a press.

#include "institution/ui/inst_widgets.h"
#include "ui/kavlo_card.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;

TEST(InstWidgets, ASummaryCardShowsItsValueAndChangesItInPlace) {
    std::unique_ptr<KavloCard> card(summaryCard(QStringLiteral("Total salaries of the month"), QStringLiteral("12,500 MRU"),
                                                QColor(0x00897B), QStringLiteral("payments")));
    card->resize(160, 110);
    card->show();
    EXPECT_EQ(summaryValue(card.get()), QStringLiteral("12,500 MRU"));
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Total salaries of the month: 12,500 MRU"));
    setSummaryValue(card.get(), QStringLiteral("-300 MRU"));
    EXPECT_EQ(summaryValue(card.get()), QStringLiteral("-300 MRU"));
    // The label takes two lines at most, whatever its length: the card's height does not grow.
    std::unique_ptr<KavloCard> longer(summaryCard(QString(200, QLatin1Char('x')).replace(QStringLiteral("xxxx"), QStringLiteral("xxx ")),
                                                  QStringLiteral("1"), QColor(0xC84949), QStringLiteral("warning")));
    EXPECT_EQ(longer->sizeHint().height(), card->sizeHint().height());
}

TEST(InstWidgets, AnActionButtonIsFilledWithItsColourAndPresses) {
    int pressed = 0;
    std::unique_ptr<InstActionButton> button(actionButton(QStringLiteral("payments"), QColor(0x238461), QStringLiteral("Pay"),
                                                          [&pressed] { ++pressed; }));
    EXPECT_EQ(button->fill(), QColor(0x238461));
    EXPECT_EQ(button->sizeHint().height(), 44);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Pay"));
    button->show();
    QTest::mouseClick(button.get(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    // Pressed it is darker than at rest; without an action it is disabled and presses nothing.
    QTest::mousePress(button.get(), Qt::LeftButton);
    EXPECT_LT(button->fill().lightness(), QColor(0x238461).lightness());
    QTest::mouseRelease(button.get(), Qt::LeftButton);
    EXPECT_EQ(pressed, 2);
    InstActionButton idle(QStringLiteral("payments"), QColor(0x238461), QStringLiteral("Pay"), {});
    EXPECT_FALSE(idle.isActive());
    EXPECT_NE(idle.fill(), QColor(0x238461));
}

}  // namespace
