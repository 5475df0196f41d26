#include "await.h"
#include "kit_support.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_snack.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

using namespace kavlo;
using kit_test::KitTest;
using namespace std::chrono_literals;

class KavloDialogTest : public KitTest {
protected:
    // Runs `act` on the opened page once its entrance has finished.
    void whenOpen(std::function<void(KavloModalHost*)> act) { kavlo_test::whenPageEntered(window.get(), std::move(act)); }
};

TEST_F(KavloDialogTest, ConfirmGivesTrueFalseOrNone) {
    struct Case {
        const char* button;  // object name of what is pressed, or the close button
        std::optional<bool> expected;
    };
    const Case cases[] = {{"confirmOk", true}, {"confirmCancel", false}, {"close", std::nullopt}};
    for (const Case& c : cases) {
        whenOpen([&](KavloModalHost* host) {
            auto* dialog = qobject_cast<KavloDialog*>(host->content());
            ASSERT_NE(dialog, nullptr);
            if (QLatin1String(c.button) == QLatin1String("close")) {
                QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
            } else {
                auto* b = dialog->findChild<KavloButton*>(QLatin1String(c.button));
                ASSERT_NE(b, nullptr);
                QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        const auto result = kavlo_test::await(showKavloConfirm(window.get(), QStringLiteral("Change price?"),
                                                               QStringLiteral("The new price applies to the next sales."),
                                                               QStringLiteral("Change"), QStringLiteral("Cancel")));
        ASSERT_TRUE(result.has_value()) << c.button;
        EXPECT_EQ(*result, c.expected) << c.button;
        kavlo_test::processEventsFor(20ms);
        EXPECT_EQ(openHost(), nullptr) << "the page is gone after it closed";
    }
}

TEST_F(KavloDialogTest, BarrierDoesNotCloseADialogButClosesASidePanel) {
    whenOpen([&](KavloModalHost* host) {
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(host->closing());
        closeKavloModal(host->content(), 7);
    });
    const auto value = kavlo_test::await(showKavloDialog<int>(window.get(), [] {
        KavloDialog::Options o;
        o.title = QStringLiteral("Title");
        o.body = new QLabel(QStringLiteral("Body"));
        return new KavloDialog(o);
    }));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, std::optional<int>(7));

    whenOpen([&](KavloModalHost* host) { QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(100, 300)); });
    const auto panel = kavlo_test::await(showKavloSidePanel<int>(window.get(), new QLabel(QStringLiteral("Panel"))));
    ASSERT_TRUE(panel.has_value());
    EXPECT_FALSE(panel->has_value());
}

TEST_F(KavloDialogTest, SidePanelEntersFromTheLeftInArabic) {
    for (const char* lang : {"en", "ar"}) {
        kit_test::useSettings(QLatin1String(lang));
        QRect placed;
        whenOpen([&](KavloModalHost* host) {
            placed = host->content()->geometry();
            host->closeWith({});
        });
        kavlo_test::await(showKavloSidePanelValue(window.get(), new QLabel(QStringLiteral("Panel"))));
        EXPECT_EQ(placed.width(), 400) << lang;
        EXPECT_EQ(placed.top(), 12) << lang;
        EXPECT_EQ(placed.height(), 700 - 24) << lang;
        if (QLatin1String(lang) == QLatin1String("ar")) {
            EXPECT_EQ(placed.left(), 12);
        } else {
            EXPECT_EQ(placed.right(), 1000 - 12 - 1);
        }
    }
}

TEST_F(KavloDialogTest, DialogLayout) {
    // No actions: no action bar; an empty subtitle is not shown; a tall body scrolls.
    KavloDialog::Options o;
    o.title = QStringLiteral("Title");
    o.subtitle = QString();
    auto* tall = new QWidget();
    tall->setMinimumHeight(2000);
    o.body = tall;
    o.maxWidth = 400;
    auto* dialog = new KavloDialog(o, window.get());
    EXPECT_FALSE(dialog->hasActionBar());
    EXPECT_EQ(dialog->findChildren<QLabel*>().size(), 1);
    const int h = dialog->heightForWidth(dialog->sizeHint().width());
    EXPECT_LE(h, 700 - 120 + KavloDialog::shadowMargins().top() + KavloDialog::shadowMargins().bottom());

    o.actions = {new KavloButton(QStringLiteral("OK"))};
    o.subtitle = QStringLiteral("Sub");
    o.body = new QLabel(QStringLiteral("Short"));
    auto* withBar = new KavloDialog(o, window.get());
    EXPECT_TRUE(withBar->hasActionBar());
    EXPECT_EQ(withBar->findChildren<QLabel*>().size(), 3);
}

TEST_F(KavloDialogTest, SnacksQueueAndPersistWithAction) {
    auto* first = showAppSnack(window.get(), {QStringLiteral("Saved"), QColor::fromRgba(kSnackSuccessFill), 200, {}, {}});
    auto* second = showAppSnack(window.get(), {QStringLiteral("Second"), std::nullopt, 200, {}, {}});
    EXPECT_TRUE(first->isShowing());
    EXPECT_FALSE(second->isShowing());
    EXPECT_EQ(first->geometry().left(), 16);
    EXPECT_EQ(first->geometry().right(), 1000 - 16 - 1);
    EXPECT_EQ(first->geometry().bottom(), 700 - 16 - 1);
    QPointer<KavloSnackBar> firstGuard(first);
    kavlo_test::processEventsFor(300ms);
    EXPECT_TRUE(firstGuard.isNull());
    EXPECT_TRUE(second->isShowing());
    kavlo_test::processEventsFor(300ms);

    int undone = 0;
    auto* persistent =
        showAppSnack(window.get(), {QStringLiteral("Deleted"), std::nullopt, 100, QStringLiteral("Undo"), [&] { ++undone; }});
    kavlo_test::processEventsFor(300ms);
    ASSERT_TRUE(persistent->isShowing()) << "a bar with an action outlives its duration";
    QTest::mouseClick(persistent->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
}

TEST_F(KavloDialogTest, RequiredMissingTexts) {
    EXPECT_EQ(requiredMissingText(QStringLiteral("en"), std::nullopt), QStringLiteral("Fill in the required fields before saving."));
    EXPECT_EQ(requiredMissingText(QStringLiteral("en"), QStringLiteral("Name")), QString::fromUtf8("Enter “Name” before saving."));
    EXPECT_EQ(requiredMissingText(QStringLiteral("de"), std::nullopt), requiredMissingText(QStringLiteral("ar"), std::nullopt));
    whenOpen([&](KavloModalHost* host) {
        EXPECT_EQ(host->objectName(), QStringLiteral("requiredMissing"));
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));  // tapping outside closes it
    });
    EXPECT_TRUE(kavlo_test::awaitDone(showRequiredMissing(window.get(), QStringLiteral("en"))));
}

TEST_F(KavloDialogTest, AnEnteredPageGivesTheFocusToItsFirstEnabledTextEntry) {
    struct Case {
        const char* name;
        bool fieldEnabled;
        bool fieldFocused;
    };
    const Case cases[] = {{"a field after the close button", true, true}, {"a disabled field", false, false}};
    for (const Case& c : cases) {
        QString focused;
        whenOpen([&](KavloModalHost* host) {
            if (QWidget* w = QApplication::focusWidget(); w && host->isAncestorOf(w)) focused = w->objectName();
            closeKavloModal(host->content(), true);
        });
        std::function<QWidget*()> build = [&c]() -> QWidget* {
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("nameEntry"));
            edit->setEnabled(c.fieldEnabled);
            auto* first = new KavloButton(QStringLiteral("Save"));
            first->setObjectName(QStringLiteral("firstAction"));
            KavloDialog::Options o;
            o.title = QStringLiteral("Seller");
            o.body = edit;
            o.actions = {first, new KavloButton(QStringLiteral("Cancel"))};
            o.showClose = true;
            return new KavloDialog(o);
        };
        kavlo_test::await(showKavloDialogValue(window.get(), build));
        EXPECT_EQ(focused == QLatin1String("nameEntry"), c.fieldFocused) << c.name;
    }
}
