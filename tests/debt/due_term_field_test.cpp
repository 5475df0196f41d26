// The due-term field: its labels, the picker's days for each due text, the chips and what a tap
// or a picked day reports, in French and in Arabic right to left.

#include "widgets/debt_term_field.h"
#include "platform/doubles/fake_clock.h"
#include "ui/fonts.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"
#include "widgets/kavlo_date_picker.h"
#include "await.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "kit_window.h"

#include <gtest/gtest.h>

using kavlo::DebtTermField;

namespace {

class DueTermFieldTest : public ::testing::Test {
protected:
    void SetUp() override { window = kavlo_test::shownKitWindow(QStringLiteral("fr"), {900, 700}); }
    // The window goes first, while the settings it was built under still hold; resetting them
    // afterwards keeps one test's language out of the next.
    void TearDown() override {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    // The field has two owners, the returned pointer and its parent window. The pointer must be
    // released first, as happens when a test's local goes out of scope before TearDown; otherwise
    // the field would be deleted twice.
    std::unique_ptr<DebtTermField> make(const QString& lang, const QString& due, bool allowMonth) {
        DebtTermField::Inputs in{lang, due, allowMonth, [this](const QString& text) { reported << text; }, &clock};
        auto f = std::make_unique<DebtTermField>(in, window.get());
        f->show();
        return f;
    }

    // Fixed in February of a leap year, so that the end of the month is the 29th and a hard-coded
    // 28 would show.
    FakeClock clock{*timetext::parseIso(QStringLiteral("2024-02-14T10:00:00.000"))};
    std::unique_ptr<QWidget> window;
    // Collects each reported text in order, so repeated reports can be seen as well as missing
    // ones.
    QStringList reported;
};

}  // namespace

// A due text is read in turn as nothing, as "month" or as a date, which is cut to its day; text
// that is none of these is shown unchanged, so the user still sees what is stored.
TEST_F(DueTermFieldTest, Labels) {
    const struct {
        const char* lang;
        const char* due;
        const char* label;
    } cases[] = {
        {"fr", "", "Sans échéance"},
        {"ar", "", "بدون موعد"},
        {"en", "month", "End of each month"},
        {"de", "month", "End of each month"},  // any other language: English
        {"fr", "month", "Fin de mois"},
        {"ar", "month", "نهاية كل شهر"},
        {"fr", "2025-03-07T10:00:00", "2025-03-07"},
        {"ar", "2025-03-07", "2025-03-07"},
        {"fr", "next week", "next week"},
    };
    for (const auto& c : cases) EXPECT_EQ(DebtTermField::label(QLatin1String(c.lang), QLatin1String(c.due)), QString::fromUtf8(c.label)) << c.due;
    // The year is padded to four digits, so that dates written as text keep sorting in the right
    // order.
    EXPECT_EQ(DebtTermField::iso(QDate(987, 3, 7)), QStringLiteral("0987-03-07"));
}

// The range runs from 1900 to 2200 and is widened by whole years when the due date lies outside
// it: 1850-06-01 moves the first day to 1850-01-01, and 2300-06-01 moves the last to 2300-12-31.
// The initial day thus stays within the range. "month" starts on the current month's last day;
// empty or unreadable text starts on today.
TEST_F(DueTermFieldTest, ThePickersDays) {
    const struct {
        const char* due;
        QDate first, initial, last;
    } cases[] = {
        {"2025-03-07T10:00:00", QDate(1900, 1, 1), QDate(2025, 3, 7), QDate(2200, 12, 31)},
        {"month", QDate(1900, 1, 1), QDate(2024, 2, 29), QDate(2200, 12, 31)},
        {"soon", QDate(1900, 1, 1), QDate(2024, 2, 14), QDate(2200, 12, 31)},
        {"", QDate(1900, 1, 1), QDate(2024, 2, 14), QDate(2200, 12, 31)},
        {"1850-06-01", QDate(1850, 1, 1), QDate(1850, 6, 1), QDate(2200, 12, 31)},
        {"2300-06-01", QDate(1900, 1, 1), QDate(2300, 6, 1), QDate(2300, 12, 31)},
    };
    for (const auto& c : cases) {
        const DebtTermField::PickerDays d = DebtTermField::pickerDays(QLatin1String(c.due), &clock);
        EXPECT_EQ(d.first, c.first) << c.due;
        EXPECT_EQ(d.initial, c.initial) << c.due;
        EXPECT_EQ(d.last, c.last) << c.due;
    }
}

// Where the month choice is not allowed but "month" is stored, no chip is chosen and no date is
// shown, so "no due date" is not claimed by mistake.
TEST_F(DueTermFieldTest, ChipsAndTheDateLabel) {
    const struct {
        const char* due;
        bool allowMonth;
        const char* dateLabel;  // nullptr: none shown
        bool noneChosen;
        int monthChip;  // -1 absent, 0 shown, 1 shown and chosen
    } cases[] = {
        {"", false, nullptr, true, -1},
        {"", true, nullptr, true, 0},
        {"month", false, nullptr, false, -1},
        {"month", true, nullptr, false, 1},
        {"2025-03-07T10:00:00", true, "2025-03-07", false, 0},
        {"not a date", false, "not a date", false, -1},
    };
    for (const char* lang : {"fr", "ar"}) {
        // Set before the field is made, so that it is built under the language being tested.
        setKavloUiSettings({QLatin1String(lang), false});
        for (const auto& c : cases) {
            auto f = make(QLatin1String(lang), QLatin1String(c.due), c.allowMonth);
            EXPECT_EQ(f->layoutDirection(), QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            EXPECT_EQ(f->chooseButton()->objectName(), QStringLiteral("debt-choose-date"));
            if (c.dateLabel) {
                // ASSERT leaves the test here, before the lines below would use a null pointer.
                ASSERT_NE(f->dateLabel(), nullptr) << c.due;
                EXPECT_EQ(f->dateLabel()->text(), QLatin1String(c.dateLabel));
                // The date keeps its left-to-right order even inside the Arabic layout.
                EXPECT_EQ(f->dateLabel()->layoutDirection(), Qt::LeftToRight);
            } else {
                EXPECT_EQ(f->dateLabel(), nullptr) << c.due;
            }
            EXPECT_EQ(f->noneChip()->isChosen(), c.noneChosen) << c.due;
            if (c.monthChip < 0) {
                EXPECT_EQ(f->monthChip(), nullptr) << c.due;
            } else {
                ASSERT_NE(f->monthChip(), nullptr) << c.due;
                EXPECT_EQ(f->monthChip()->isChosen(), c.monthChip == 1) << c.due;
            }
        }
    }
    auto f = make(QStringLiteral("ar"), QString(), true);
    EXPECT_EQ(f->chooseButton()->label(), QString::fromUtf8("تحديد تاريخ السداد"));
    QTest::mouseClick(f->noneChip(), Qt::LeftButton);  // already chosen: reported again
    QTest::mouseClick(f->monthChip(), Qt::LeftButton);
    // Building the fields in the loops above reported nothing; only the two clicks did. Choosing
    // no due date is reported as an empty text.
    EXPECT_EQ(reported, (QStringList{QString(), QStringLiteral("month")}));
}

TEST_F(DueTermFieldTest, APickedDayIsReportedWithoutATime) {
    auto f = make(QStringLiteral("fr"), QStringLiteral("2025-03-07T10:00:00"), false);
    // Queued before chooseDate() is called, because the wait for its result runs the event loop
    // and these steps have to happen inside it.
    QTimer::singleShot(0, window.get(), [this] {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // Waits until the dialog has finished opening and has its OK button; a click
                // during the opening could miss.
                auto* host = window->findChild<KavloModalHost*>();
                return host && host->progress() >= 1.0 && host->findChild<QPushButton*>(QStringLiteral("pickerOk"));
            },
            5000));
        auto* host = window->findChild<KavloModalHost*>();
        auto* days = host->findChild<KavloWheel*>(QStringLiteral("dayWheel"));
        // The wheel starts on the stored day, 7; one Down moves it to 8, which gives 2025-03-08
        // below, with the stored 10:00 dropped.
        EXPECT_EQ(days->items().at(days->currentIndex()), QStringLiteral("7"));
        days->setFocus();
        QTest::keyClick(days, Qt::Key_Down);
        QTest::mouseClick(host->findChild<QPushButton*>(QStringLiteral("pickerOk")), Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(f->chooseDate()));
    EXPECT_EQ(reported, QStringList{QStringLiteral("2025-03-08")});
}

// The button itself opens the day picker (a button with no press action of its own is inert).
TEST_F(DueTermFieldTest, TheChooseButtonOpensThePicker) {
    auto f = make(QStringLiteral("fr"), QString(), false);
    QTest::mouseClick(f->chooseButton(), Qt::LeftButton);
    // The dialog is only awaited, not answered; it goes away with the window in TearDown.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->findChild<KavloModalHost*>() != nullptr; }, 3000));
}
