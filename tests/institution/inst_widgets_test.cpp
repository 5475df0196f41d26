// The institution screens' summary card and action button: what they show, what they say to a
// screen reader, a value changed in place, a press; the forms' amount field: its text selected at
// a click, only figures typed where a sign or a comma has no place, and the one reader behind every
// form's amount with each form's own bound.

#include "institution/ui/inst_widgets.h"
#include "institution/ui/inst_staff_kit.h"
#include "institution/core/inst_accounts.h"
#include "institution/core/inst_contracts.h"
#include "institution/core/inst_staff.h"
#include "institution/core/inst_staff_assets.h"
#include "institution/core/inst_staff_rows.h"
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

// Every amount field's text is read by one reader (Arabic-Indic digits and the Arabic decimal mark
// as figures; a comma, a word, an exponent beyond a double refused), then held to its form's bound:
// a contract's value may be negative, a salary or a cost 0 or more (empty is 0), an opening balance
// anything finite (empty is 0), an entry, an expense or a movement above 0.
TEST(InstWidgets, EveryAmountFieldIsReadAlikeAndHeldToItsFormsBound) {
    using Read = std::optional<double>;
    const Read none;
    struct Case {
        const char* typed;
        Read contract, salaryOrCost, opening, positive;
    };
    const Case cases[] = {
        {"1500", 1500.0, 1500.0, 1500.0, 1500.0},
        {"  12.5 ", 12.5, 12.5, 12.5, 12.5},
        {"١٢٫٥", 12.5, 12.5, 12.5, 12.5},  // ١٢٫٥ typed on an Arabic keyboard
        {"-50", -50.0, none, -50.0, none},
        {"0", 0.0, 0.0, 0.0, none},
        {"", none, 0.0, 0.0, none},
        {"1,5", none, none, none, none},
        {"abc", none, none, none, none},
        {"1e999", none, none, none, none},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(readAmount(typed), c.contract) << c.typed;
        EXPECT_EQ(formSalary(typed), c.salaryOrCost) << c.typed;
        EXPECT_EQ(formCost(typed), c.salaryOrCost) << c.typed;
        EXPECT_EQ(formOpening(typed), c.opening) << c.typed;
        EXPECT_EQ(positiveAmount(typed), c.positive) << c.typed;
    }
}

}  // namespace
