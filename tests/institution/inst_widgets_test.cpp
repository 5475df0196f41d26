// The institution screens' summary card and action button: what they show, what they say to a
// screen reader, a value changed in place, a press; the forms' amount field: its text selected at
// a click, and only figures typed where a sign or a comma has no place.

#include "institution/ui/inst_widgets.h"
#include "institution/ui/inst_staff_kit.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_field.h"
#include "wait.h"

#include <QApplication>
#include <QLineEdit>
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

TEST(InstWidgets, AnAmountFieldSelectsItsTextAtAClickAndTakesOnlyFiguresWhereAsked) {
    struct Case {
        bool figuresOnly;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {true, "-1,5.25x", "15.25"},  // no sign, no comma, no letter
        {true, "1.2.3", "1.23"},      // one point
        {false, "-1,5", "-1,5"},      // a form that reads the text itself (and refuses 1,5) takes it as typed
    };
    for (const Case& c : cases) {
        std::unique_ptr<KavloField> field(staffui::amountField(QStringLiteral("Amount (USD)"), {}, c.figuresOnly));
        field->show();
        QTest::keyClicks(field->lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.kept)) << c.typed;
    }

    // A click moves the focus into the field and selects the figure shown, so typing replaces it.
    QWidget window;
    auto* before = new QLineEdit(&window);
    KavloField* field = staffui::amountField(QStringLiteral("Cost (USD)"));
    field->setParent(&window);
    field->move(0, 60);
    field->setText(QStringLiteral("1500.0"));
    window.resize(300, 160);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus();
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return field->lineEdit()->selectedText() == QStringLiteral("1500.0"); }));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("75"));
    EXPECT_EQ(field->text(), QStringLiteral("75"));
}

}  // namespace
