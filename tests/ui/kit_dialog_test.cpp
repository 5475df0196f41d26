/*
 * Opens dialogs, confirms, side panels and snack bars over the fixture's window and checks the
 * values they return, their focus, geometry and painting. Most tests arm a callback first and then
 * await the call that shows a page; the callback runs inside that wait, looks at the open page and
 * closes it, which ends the wait with the value it closed with. The two-page focus test starts its
 * pages without blocking and polls instead, and the layout tests build dialogs directly, with no
 * page around them. The window and the language settings are shared within a test, so a case that
 * needs another size or language sets it before it opens anything.
 */
#include "await.h"
#include "kit_support.h"
#include "log_capture.h"
#include "wait.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace kavlo;
using kit_test::KitTest;
using namespace std::chrono_literals;

// whenOpen arms a callback and returns at once, so it has to come before the call that shows the
// page: the await on that call holds the test body until the page closes, and the callback is what
// closes it. Locals captured by reference stay valid because the await ends in the same scope. An
// ASSERT that fails inside the callback leaves just the callback, not the test.
class KavloDialogTest : public KitTest {
protected:
    // Runs `act` on the opened page once its entrance has finished.
    void whenOpen(std::function<void(KavloModalHost*)> act) { kavlo_test::whenPageEntered(window.get(), std::move(act)); }
};

// Three ways out of the same question: the two buttons, found by their object names, and the close
// button, found through the dialog.
TEST_F(KavloDialogTest, ConfirmGivesTrueFalseOrNone) {
    struct Case {
        const char* button;  // object name of what is pressed, or the close button
        // An empty value is an answer of its own here: the close button must not be mistaken for a
        // press on cancel, which gives false.
        std::optional<bool> expected;
    };
    const Case cases[] = {{"confirmOk", true}, {"confirmCancel", false}, {"close", std::nullopt}};
    for (const Case& c : cases) {
        whenOpen([&](KavloModalHost* host) {
            auto* dialog = qobject_cast<KavloDialog*>(host->content());
            ASSERT_NE(dialog, nullptr);
            // "close" is a marker of this table and not an object name, so it takes the accessor
            // instead of findChild.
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
        // Two optionals are nested: the outer one is empty when the wait ended without a result,
        // the inner one when the question was left without an answer. Checking the outer first
        // makes the dereference below valid.
        ASSERT_TRUE(result.has_value()) << c.button;
        EXPECT_EQ(*result, c.expected) << c.button;
        // Pending events get a turn before the host is looked for. The next case opens its page
        // over the same window, where a host left behind could be taken for the new one.
        kavlo_test::processEventsFor(20ms);
        EXPECT_EQ(openHost(), nullptr) << "the page is gone after it closed";
    }
}

// The same gesture, a click on the host beside its content, has opposite effects: a dialog ignores
// it and a side panel closes.
TEST_F(KavloDialogTest, BarrierDoesNotCloseADialogButClosesASidePanel) {
    whenOpen([&](KavloModalHost* host) {
        // The point is in host coordinates, close to the top left corner, well away from the
        // dialog's card.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(host->closing());
        // The value 7 can come from this call alone, so receiving it below shows that the page was
        // still open after the click and that the value travels from closeKavloModal to the typed
        // result.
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

    // In a left-to-right window 1000 wide the panel covers x from 588 to 987, so x 100 lands on
    // the barrier. Nothing else in this callback closes the page: if the click did not, the wait
    // would not get its result.
    whenOpen([&](KavloModalHost* host) { QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(100, 300)); });
    const auto panel = kavlo_test::await(showKavloSidePanel<int>(window.get(), new QLabel(QStringLiteral("Panel"))));
    ASSERT_TRUE(panel.has_value());
    // The page ended, so the outer optional is filled, but a click on the barrier carries no value
    // and the inner one stays empty.
    EXPECT_FALSE(panel->has_value());
}

// A page that closes gives the focus back to where it was when it opened, so the keys go on in the
// page beneath: Escape after a dialog opened from a side panel closes the panel, and the panel's
// own close brings the focus back to the control that opened it.
TEST_F(KavloDialogTest, AClosedPageGivesTheFocusBackSoTheKeysReachThePageBeneath) {
    using kavlo_test::detail::AwaitState;
    using kavlo_test::detail::runInto;
    // The opener is the place the focus has to return to at the very end, so it must really hold
    // the focus before the panel opens.
    auto* opener = new QPushButton(QStringLiteral("open"), window.get());
    opener->show();
    opener->setFocus();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return opener->hasFocus(); }));
    // Counts the pages that are fully in: not closing, not finished and with their entrance at
    // 1.0. The count must match exactly, so entered(2) also proves that the panel stayed open
    // beneath the dialog.
    const auto entered = [&](int pages) {
        return kavlo_test::waitUntil([&] {
            int open = 0;
            for (auto* host : window->findChildren<KavloModalHost*>()) {
                if (!host->closing() && !host->finished() && host->progress() >= 1.0) ++open;
            }
            return open == pages;
        });
    };

    // The panel needs a control that can take the focus, since the focus has to come back to a
    // place inside the panel when the dialog closes.
    auto* body = new QWidget;
    auto* inPanel = new QPushButton(QStringLiteral("about"), body);
    (new QVBoxLayout(body))->addWidget(inPanel);
    // The panel must stay open while the dialog comes and goes, so it cannot be awaited in line.
    // runInto starts the call and stores the outcome in this shared state, whose done flag the
    // test polls later.
    auto panel = std::make_shared<AwaitState<std::optional<int>>>();
    runInto(showKavloSidePanel<int>(window.get(), body), panel);
    ASSERT_TRUE(entered(1));
    inPanel->setFocus(Qt::TabFocusReason);  // as Tab would
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return inPanel->hasFocus(); }));

    auto dialog = std::make_shared<AwaitState<std::optional<int>>>();
    // The dialog is opened from the button inside the panel and not from the window, as it would
    // be by a press on that button.
    runInto(showKavloDialog<int>(inPanel, [] {
                KavloDialog::Options o;
                o.title = QStringLiteral("About");
                o.body = new QLabel(QStringLiteral("Body"));
                o.actions = {new KavloButton(QStringLiteral("OK"))};
                return new KavloDialog(o);
            }),
            dialog);
    ASSERT_TRUE(entered(2));
    ASSERT_NE(QApplication::focusWidget(), inPanel) << "the dialog holds the keys";
    // The key goes to whatever widget holds the focus, not to the dialog by name, so the test
    // follows the route of a real key press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return dialog->done; }));
    // There is no wait here on purpose: by the time the dialog's result has arrived the focus must
    // already be back, or the next key would miss the panel.
    EXPECT_EQ(QApplication::focusWidget(), inPanel);

    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // This second Escape reaches the panel because the restored focus lies inside it. If the focus
    // had stayed nowhere or gone to the opener, panel->done would not turn true.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return panel->done; })) << "Escape reached the panel";
    EXPECT_EQ(QApplication::focusWidget(), opener);
}

TEST_F(KavloDialogTest, SidePanelEntersFromTheLeftInArabic) {
    for (const char* lang : {"en", "ar"}) {
        kit_test::useSettings(QLatin1String(lang));
        QRect placed;
        whenOpen([&](KavloModalHost* host) {
            // The rectangle is copied while the page is open, because the panel may be gone once
            // the await returns.
            placed = host->content()->geometry();
            host->closeWith({});
        });
        kavlo_test::await(showKavloSidePanelValue(window.get(), new QLabel(QStringLiteral("Panel"))));
        EXPECT_EQ(placed.width(), 400) << lang;
        EXPECT_EQ(placed.top(), 12) << lang;
        // A gap of 12 above and 12 below leaves 676 of the window's 700.
        EXPECT_EQ(placed.height(), 700 - 24) << lang;
        if (QLatin1String(lang) == QLatin1String("ar")) {
            EXPECT_EQ(placed.left(), 12);
        } else {
            // QRect::right() is the last column inside the rectangle, hence the extra 1: 1000 - 12
            // - 1 is 987, and a width of 400 puts the left edge at 588.
            EXPECT_EQ(placed.right(), 1000 - 12 - 1);
        }
    }
}

TEST_F(KavloDialogTest, AnOpenSidePanelMovesToTheNewEndEdgeWhenTheLanguageChanges) {
    struct Case {
        const char* from;
        const char* to;
    };
    // One change in each direction: French to Arabic moves the panel from right to left, Arabic to
    // English moves it back.
    const Case cases[] = {{"fr", "ar"}, {"ar", "en"}};
    for (const Case& c : cases) {
        kit_test::useSettings(QLatin1String(c.from));
        QRect before, after;
        whenOpen([&](KavloModalHost* host) {
            before = host->content()->geometry();
            // The language changes while the panel is open, and the geometry is read on the next
            // line without any wait, so the panel must have moved by the time useSettings returns.
            kit_test::useSettings(QLatin1String(c.to));
            after = host->content()->geometry();
            host->closeWith({});
        });
        kavlo_test::await(showKavloSidePanelValue(window.get(), new QLabel(QStringLiteral("Panel"))));
        const bool toRtl = QLatin1String(c.to) == QLatin1String("ar");
        // The expected edges swap with the direction. From French to Arabic the left edge goes
        // from 1000 - 12 - 400 = 588 to 12; from Arabic to English it goes from 12 to 588.
        EXPECT_EQ(before.left(), toRtl ? 1000 - 12 - 400 : 12) << c.from;
        EXPECT_EQ(after.left(), toRtl ? 12 : 1000 - 12 - 400) << c.from << " -> " << c.to;
        // The panel changes sides but must not be resized on the way.
        EXPECT_EQ(after.size(), before.size()) << c.to;
    }
}

TEST_F(KavloDialogTest, DialogLayout) {
    // No actions: no action bar; an empty subtitle is not shown; a tall body scrolls.
    KavloDialog::Options o;
    o.title = QStringLiteral("Title");
    o.subtitle = QString();
    auto* tall = new QWidget();
    // Far taller than the window, so the height asked for below has to come from the dialog's
    // limit and not from its body.
    tall->setMinimumHeight(2000);
    o.body = tall;
    o.maxWidth = 400;
    auto* dialog = new KavloDialog(o, window.get());
    EXPECT_FALSE(dialog->hasActionBar());
    // The body is a plain widget, so the title is the one label expected. An empty subtitle that
    // still made a label would give 2.
    EXPECT_EQ(dialog->findChildren<QLabel*>().size(), 1);
    const int h = dialog->heightForWidth(dialog->sizeHint().width());
    // The card may take the window's 700 less 120, which is 580. The shadow margins are added
    // because the dialog's own height includes the room around the card where the shadow is drawn.
    EXPECT_LE(h, 700 - 120 + KavloDialog::shadowMargins().top() + KavloDialog::shadowMargins().bottom());

    // The options are used again for a second dialog, with a new body: the first body sits in the
    // first dialog, and a widget has one parent at a time.
    o.actions = {new KavloButton(QStringLiteral("OK"))};
    o.subtitle = QStringLiteral("Sub");
    o.body = new QLabel(QStringLiteral("Short"));
    auto* withBar = new KavloDialog(o, window.get());
    EXPECT_TRUE(withBar->hasActionBar());
    // Title, subtitle and the body's own label make 3; the text of the action button does not add
    // a QLabel.
    EXPECT_EQ(withBar->findChildren<QLabel*>().size(), 3);
}

TEST_F(KavloDialogTest, SnacksQueueAndPersistWithAction) {
    // The fields are the text, an optional fill colour, the duration, the action's text and its
    // callback. Leaving the last two empty gives a bar that ends by itself.
    auto* first = showAppSnack(window.get(), {QStringLiteral("Saved"), QColor::fromRgba(kSnackSuccessFill), 200, {}, {}});
    auto* second = showAppSnack(window.get(), {QStringLiteral("Second"), std::nullopt, 200, {}, {}});
    EXPECT_TRUE(first->isShowing());
    // The second bar already exists but waits its turn, since one bar shows at a time.
    EXPECT_FALSE(second->isShowing());
    EXPECT_EQ(first->geometry().left(), 16);
    // The bar keeps 16 from the sides and the bottom; with inclusive edges that is 983 on the
    // right and 683 at the bottom.
    EXPECT_EQ(first->geometry().right(), 1000 - 16 - 1);
    EXPECT_EQ(first->geometry().bottom(), 700 - 16 - 1);
    // A QPointer turns null when its object is deleted, so the test can wait for the end of the
    // bar without touching a dangling pointer.
    QPointer<KavloSnackBar> firstGuard(first);
    // Waited for, not timed: on a busy machine the bar's timer and animation run late.
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return firstGuard.isNull(); }));
    // The next bar must be showing as soon as the first one is deleted, with no further wait.
    EXPECT_TRUE(second->isShowing());
    QPointer<KavloSnackBar> secondGuard(second);
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return secondGuard.isNull(); }));

    int undone = 0;
    // The duration is 100 and the wait below is 300 ms, so a bar that obeyed its duration would be
    // over by then.
    auto* persistent =
        showAppSnack(window.get(), {QStringLiteral("Deleted"), std::nullopt, 100, QStringLiteral("Undo"), [&] { ++undone; }});
    kavlo_test::processEventsFor(300ms);
    ASSERT_TRUE(persistent->isShowing()) << "a bar with an action outlives its duration";
    QTest::mouseClick(persistent->actionButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
}

TEST_F(KavloDialogTest, RequiredMissingTexts) {
    EXPECT_EQ(requiredMissingText(QStringLiteral("en"), std::nullopt), QStringLiteral("Fill in the required fields before saving."));
    // The expected text holds curly quotation marks, which are outside ASCII, so it is read as
    // UTF-8.
    EXPECT_EQ(requiredMissingText(QStringLiteral("en"), QStringLiteral("Name")), QString::fromUtf8("Enter “Name” before saving."));
    // German is expected to give the very same text as Arabic, so the language code is not
    // required to have a text of its own.
    EXPECT_EQ(requiredMissingText(QStringLiteral("de"), std::nullopt), requiredMissingText(QStringLiteral("ar"), std::nullopt));
    whenOpen([&](KavloModalHost* host) {
        EXPECT_EQ(host->objectName(), QStringLiteral("requiredMissing"));
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));  // tapping outside closes it
    });
    // This page has no value to return, so the test checks just that the call came to its end.
    EXPECT_TRUE(kavlo_test::awaitDone(showRequiredMissing(window.get(), QStringLiteral("en"))));
}

// The focus is read once the entrance is over, because that is when the page is expected to have
// handed it out.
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
            // A focus outside the page counts as none: the name stays empty and does not match
            // "nameEntry". The disabled case asks just that the field was passed over, not which
            // widget got the focus instead.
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
            // The close button and two actions compete with the field, so the field is not picked
            // merely for being the one control in the dialog.
            o.showClose = true;
            return new KavloDialog(o);
        };
        kavlo_test::await(showKavloDialogValue(window.get(), build));
        EXPECT_EQ(focused == QLatin1String("nameEntry"), c.fieldFocused) << c.name;
    }
}

// A dialog grows with its content once it is open: an error line shown under a field, or a field
// revealed by a choice, stays above the action bar and no scroll bar appears while the window has room.
TEST_F(KavloDialogTest, AnOpenDialogGrowsWithItsContent) {
    struct Case {
        const char* what;
        const char* language;
        bool revealField;  // else an error line
    };
    const Case cases[] = {{"an error line, English", "en", false},
                          {"an error line, Arabic", "ar", false},
                          {"a field revealed by a choice, French", "fr", true}};
    for (const Case& c : cases) {
        kit_test::useSettings(QLatin1String(c.language));
        // Both pointers are filled by the build function when the page is made and read by the
        // callback once it is open, so both lambdas capture them by reference.
        QLabel* error = nullptr;
        QLineEdit* revealed = nullptr;
        whenOpen([&](KavloModalHost* host) {
            auto* dialog = qobject_cast<KavloDialog*>(host->content());
            ASSERT_NE(dialog, nullptr);
            const int before = dialog->height();
            QWidget* grown = nullptr;
            if (c.revealField) {
                revealed->show();
                grown = revealed;
            } else {
                error->setText(QStringLiteral("The two PINs differ: type the same four to six digits in both fields, then save again."));
                error->show();
                grown = error;
            }
            // The dialog does not have to grow in the same step as its content, so the growth is
            // waited for; the settle that follows lets the layout come to rest before the scroll
            // bar is judged.
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return dialog->height() > before; })) << c.what;
            kavlo_test::settle();
            EXPECT_FALSE(dialog->bodyArea()->verticalScrollBar()->isVisible()) << c.what;
            const QRect shown(grown->mapTo(dialog, QPoint(0, 0)), grown->size());
            EXPECT_LE(shown.bottom(), dialog->actionBar()->geometry().top()) << c.what;
            // Ending above the action bar is not enough, since a line cut off by the body's edge
            // would pass that check. The whole widget must also lie inside the visible part of the
            // body.
            EXPECT_TRUE(dialog->bodyArea()->viewport()->rect().contains(
                QRect(grown->mapTo(dialog->bodyArea()->viewport(), QPoint(0, 0)), grown->size())))
                << c.what;
            closeKavloModal(dialog, true);
        });
        std::function<QWidget*()> build = [&]() -> QWidget* {
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new QLineEdit);
            error = new QLabel;
            // A wrapped label's height depends on its width, so the dialog has to work out the new
            // height for the width it has. This is the harder of the two kinds of growth.
            error->setWordWrap(true);
            error->hide();
            column->addWidget(error);
            revealed = new QLineEdit;
            revealed->setMinimumHeight(48);
            // A hidden widget takes no room in the layout, so the dialog opens at its short height
            // and has something to grow from.
            revealed->hide();
            column->addWidget(revealed);
            KavloDialog::Options o;
            o.title = QStringLiteral("Set a PIN");
            o.body = body;
            o.actions = {new KavloButton(QStringLiteral("Save"))};
            return new KavloDialog(o);
        };
        kavlo_test::await(showKavloDialogValue(window.get(), build));
    }
}

// Enter that no control took presses the dialog's main action; a focused button takes Enter itself.
TEST_F(KavloDialogTest, EnterPressesTheMainActionUnlessAButtonHasTheFocus) {
    struct Case {
        const char* what;
        bool focusCancel;
        // The value the page must close with: 1 from the save button, 2 from the cancel button.
        int expected;
    };
    const Case cases[] = {{"Enter in the field saves", false, 1}, {"Enter on the focused cancel button cancels", true, 2}};
    for (const Case& c : cases) {
        KavloButton* cancel = nullptr;
        whenOpen([&](KavloModalHost* host) {
            // When the page has entered, the focus is in the line edit, so without focusCancel the
            // key starts from a field that leaves Enter to the dialog.
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            ASSERT_TRUE(host->isAncestorOf(target));
            if (c.focusCancel) {
                cancel->setFocus(Qt::TabFocusReason);
                target = cancel;
            }
            QTest::keyClick(target, Qt::Key_Return);
        });
        std::function<QWidget*()> build = [&]() -> QWidget* {
            auto* save = new KavloButton(QStringLiteral("Save"));
            cancel = new KavloButton(QStringLiteral("Cancel"));
            KavloDialog::Options o;
            o.title = QStringLiteral("Seller");
            o.body = new QLineEdit;
            o.actions = {cancel, save};
            // The main action is named explicitly and not taken from its place in the list, where
            // it comes second.
            o.enterAction = save;
            auto* dialog = new KavloDialog(o);
            // The handlers need the dialog's pointer to close its page, so they are set after it
            // is built. The buttons reach it first through the options.
            save->setOnPressed([dialog] { closeKavloModal(dialog, 1); });
            cancel->setOnPressed([dialog] { closeKavloModal(dialog, 2); });
            return dialog;
        };
        // If no value arrives, the empty QVariant converts to 0, which matches neither 1 nor 2, so
        // a failed wait shows up as a mismatch.
        const QVariant v = kavlo_test::await(showKavloDialogValue(window.get(), build)).value_or(QVariant());
        EXPECT_EQ(v.toInt(), c.expected) << c.what;
    }
}

// Opening and closing pages draws their cards' and buttons' shadows through one painter: Qt warns
// on every second painter opened on the same picture.
TEST_F(KavloDialogTest, OpeningAndClosingPagesOpensNoSecondPainter) {
    // Everything that paints runs inside this lambda, so the lines logged during the opening, the
    // display and the closing of all three pages are collected together.
    const QStringList lines = kavlo_test::logged([&] {
        whenOpen([](KavloModalHost* host) {
            auto* ok = host->findChild<KavloButton*>(QStringLiteral("confirmOk"));
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        KavloConfirm question(QStringLiteral("Delete seller?"), QStringLiteral("Aminata will no longer sign in."),
                              QStringLiteral("Delete"), QStringLiteral("Cancel"));
        question.danger = true;
        kavlo_test::await(showKavloConfirm(window.get(), question));

        whenOpen([](KavloModalHost* host) { closeKavloModal(host->content(), 1); });
        std::function<QWidget*()> build = [] {
            auto* cards = new QWidget;
            auto* column = new QVBoxLayout(cards);
            for (int i = 0; i < 3; ++i) {
                auto* card = new KavloCard(new QLabel(QStringLiteral("Card %1").arg(i)));
                // A tap handler makes the cards clickable, as those in the app's lists would be.
                card->setOnTap([] {});
                column->addWidget(card);
            }
            KavloDialog::Options o;
            o.title = QStringLiteral("Cards");
            o.body = cards;
            o.actions = {new KavloButton(QStringLiteral("Cancel")), new KavloButton(QStringLiteral("Save"))};
            return static_cast<QWidget*>(new KavloDialog(o));
        };
        kavlo_test::await(showKavloDialogValue(window.get(), build));

        // A side panel of cards slides in and out, painted on every step.
        whenOpen([](KavloModalHost* host) { host->closeWith({}); });
        auto* panel = new QWidget;
        auto* rows = new QVBoxLayout(panel);
        for (int i = 0; i < 4; ++i) {
            auto* card = new KavloCard(new QLabel(QStringLiteral("Setting %1").arg(i)));
            card->setOnTap([] {});
            rows->addWidget(card);
        }
        rows->addWidget(new KavloButton(QStringLiteral("Sign out")));
        kavlo_test::await(showKavloSidePanelValue(window.get(), panel));
        // Gives painting that is still pending a chance to log its warning before the collection
        // ends.
        kavlo_test::processEventsFor(20ms);
    });
    // Qt's warning about a painter that is already active starts with QPainter::begin, so the
    // count looks for that text; a failure prints all the lines to show the context.
    const auto nested = std::count_if(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(QLatin1String("QPainter::begin")); });
    EXPECT_EQ(nested, 0) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(openHost(), nullptr);
}

// A dialog that has the room for its content shows no scroll bar, also when it was shorter a
// moment before (while it entered, or before the window grew): the bar, once on, narrows the body,
// a wrapped line takes one more row, and the content would look one row too tall for the card.
TEST_F(KavloDialogTest, ADialogWithRoomForItsContentShowsNoScrollBar) {
    const QString sentence = QStringLiteral(
        "Une ligne vendue sans sortie de stock, comme un service ou une livraison, saisie avec son prix et son coût");
    int tried = 0;
    // Whether the bar's width costs one more row depends on where the line breaks, so many lengths
    // are tried: from 40 characters up in steps of 2, which for this sentence makes 34 rounds.
    for (qsizetype length = 40; length <= sentence.size(); length += 2) {
        KavloDialog::Options o;
        o.title = QStringLiteral("Article hors stock");
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(label(sentence.left(length), 12, 500, color(Token::muted), body, {.align = kStartAligned, .wordWrap = true}));
        column->addWidget(new QLineEdit(body));
        // Half the text, in another size, breaks at other places than the first label, so one
        // round tests two different wraps.
        column->addWidget(label(sentence.left(length / 2), 11.5, 500, color(Token::warning), body, {.align = kStartAligned, .wordWrap = true}));
        o.body = body;
        o.actions = {new KavloButton(QStringLiteral("Ajouter"))};
        auto* dialog = new KavloDialog(o, window.get());
        const int w = dialog->sizeHint().width();
        dialog->show();
        dialog->resize(w, 200);  // shorter than its content: the bar is on
        kavlo_test::settle();
        EXPECT_TRUE(dialog->bodyArea()->verticalScrollBar()->isVisible()) << length;
        // The dialog now gets exactly the height it asks for at this width. The bar is still on
        // from the step before, which is the state that could wrongly keep itself alive.
        dialog->resize(w, dialog->heightForWidth(w));
        kavlo_test::settle();
        EXPECT_FALSE(dialog->bodyArea()->verticalScrollBar()->isVisible()) << length;
        QWidget* inner = dialog->bodyArea()->widget();
        // A missing bar could also mean content cut off, so the view must be at least as tall as
        // the body needs at the view's final width.
        EXPECT_GE(dialog->bodyArea()->viewport()->height(), inner->heightForWidth(dialog->bodyArea()->viewport()->width())) << length;
        delete dialog;
        ++tried;
    }
    // Guards against a shorter sentence quietly leaving the loop with few rounds or none.
    EXPECT_GT(tried, 20);
}

// A dialog over a tab of the desktop's window (the sidebar and the tab bar beside it), at the
// window sizes a shop meets, bare or wrapped in a content widget of its own as the shop's dialogs
// are: it grows with its content up to its room, scrolls its body when the content is taller, and
// its action bar stays whole, in the window, under the body; a message shown in the body takes room
// of its own and every field stays within the body's reach.
TEST_F(KavloDialogTest, ADialogFitsItsWindowScrollsItsBodyAndKeepsItsActionBarInSight) {
    struct Case {
        const char* what;
        QSize window;
        bool wrapped;
    };
    const Case cases[] = {{"1366 x 768, bare", {1366, 768}, false},
                          {"1366 x 768, wrapped", {1366, 768}, true},
                          {"1024 x 700, bare", {1024, 700}, false},
                          {"1024 x 700, wrapped", {1024, 700}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->resize(c.window);
        // The tab's navigation stack: right of the sidebar, under the tab bar.
        auto* stack = new QWidget(window.get());
        stack->setProperty("kavloNavigator", true);
        // The sidebar takes 236 on the left and the tab bar 42 at the top, so a window of 1024 x
        // 700 leaves 788 x 658 for the dialog.
        stack->setGeometry(236, 42, c.window.width() - 236, c.window.height() - 42);
        stack->show();
        kavlo_test::settle();
        QLabel* message = nullptr;
        QList<QLineEdit*> fields;
        QWidget* revealed = nullptr;
        KavloDialog* dialog = nullptr;
        // Run after each change of the content. The rectangles come from different parents, so
        // they are mapped to a common widget before they are compared: the card to the stack, the
        // bar to the window and the body's edge to the dialog.
        const auto inSight = [&](const char* when) {
            const QRect room(QPoint(0, 0), stack->size());
            const QRect card(dialog->mapTo(stack, dialog->cardRect().topLeft()), dialog->cardRect().size());
            EXPECT_TRUE(room.contains(card)) << when;
            QWidget* bar = dialog->actionBar();
            const QRect barAt(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
            EXPECT_TRUE(QRect(QPoint(0, 0), c.window).contains(barAt)) << when << ": the bar at " << barAt.y() << ", " << barAt.height();
            EXPECT_TRUE(QRect(dialog->mapTo(window.get(), dialog->cardRect().topLeft()), dialog->cardRect().size()).contains(barAt)) << when;
            QWidget* viewport = dialog->bodyArea()->viewport();
            EXPECT_LE(viewport->mapTo(dialog, QPoint(0, viewport->height())).y(), bar->mapTo(dialog, QPoint(0, 0)).y()) << when;
            // Every field of the body can be scrolled into the viewport.
            QScrollBar* scroll = dialog->bodyArea()->verticalScrollBar();
            QWidget* inner = dialog->bodyArea()->widget();
            for (QLineEdit* f : fields) {
                // Fields in the group that is still hidden have no place in the layout yet, so
                // they are left out until the group is shown.
                if (!f->isVisibleTo(inner)) continue;
                const int bottom = f->mapTo(inner, QPoint(0, f->height())).y();
                // The lowest point that scrolling can show is the bar's maximum plus the view's
                // height: with a maximum of 300 and a view of 400, a field ending at 700 is still
                // within reach.
                EXPECT_LE(bottom, scroll->maximum() + viewport->height()) << when;
            }
        };
        // The host is not used here, because in the wrapped cases its content is the wrapper; the
        // dialog comes from the variable that the build function sets.
        whenOpen([&](KavloModalHost*) {
            ASSERT_NE(dialog, nullptr);
            inSight("opened");
            const int before = dialog->height();
            revealed->show();
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return dialog->height() > before; })) << "grows with a revealed field";
            kavlo_test::settle();
            inSight("a field revealed");
            message->setText(QStringLiteral("Sale blocked: not enough unexpired stock for Fresh milk 1 L, Yoghurt, Cream. Sellable: 0; "
                                             "expired: 3; unknown expiry: 12. Record the dates of the old batches on the lots page."));
            message->show();
            kavlo_test::settle();
            kavlo_test::settle();
            inSight("a message shown");
            // The body is taller than the room now: its action bar did not move into the body.
            EXPECT_TRUE(dialog->bodyArea()->verticalScrollBar()->isVisible());
            EXPECT_FALSE(dialog->bodyArea()->isAncestorOf(dialog->actionBar()));
            QRect shown(message->mapTo(dialog->bodyArea()->viewport(), QPoint(0, 0)), message->size());
            dialog->bodyArea()->ensureWidgetVisible(message, 0, 0);
            kavlo_test::settle();
            shown = QRect(message->mapTo(dialog->bodyArea()->viewport(), QPoint(0, 0)), message->size());
            EXPECT_TRUE(dialog->bodyArea()->viewport()->rect().contains(shown)) << "the whole message in the body's view";
            // Both rectangles are taken in the coordinates of the message's parent. An overlap
            // would mean that the message was laid over a field instead of getting room of its
            // own.
            for (QLineEdit* f : fields) EXPECT_FALSE(QRect(f->mapTo(message->parentWidget(), QPoint(0, 0)), f->size()).intersects(message->geometry()));
            // The dialog is passed also when it sits inside a wrapper, so closing has to find the
            // page from a widget deeper than its content.
            closeKavloModal(dialog, true);
        });
        std::function<QWidget*()> build = [&]() -> QWidget* {
            fields.clear();
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            auto* first = new QLineEdit;
            fields << first;
            column->addWidget(first);
            message = new QLabel;
            message->setWordWrap(true);
            message->hide();
            column->addWidget(message);
            for (int i = 0; i < 3; ++i) {
                auto* f = new QLineEdit;
                f->setMinimumHeight(44);
                fields << f;
                column->addWidget(f);
            }
            auto* more = new QWidget;
            auto* moreColumn = new QVBoxLayout(more);
            moreColumn->setContentsMargins(0, 0, 0, 0);
            // With the three fields above, these make twelve of at least 44, or 528 before the
            // first field, the message and the spacing. That is what pushes the body past its room
            // once the message is shown.
            for (int i = 0; i < 9; ++i) {
                auto* f = new QLineEdit;
                f->setMinimumHeight(44);
                fields << f;
                moreColumn->addWidget(f);
            }
            more->hide();
            revealed = more;
            column->addWidget(more);
            KavloDialog::Options o;
            o.title = QStringLiteral("Payment");
            o.body = body;
            o.maxWidth = 560;
            o.actions = {new KavloButton(QStringLiteral("Cancel")), new KavloButton(QStringLiteral("Save"))};
            dialog = new KavloDialog(o);
            if (!c.wrapped) return dialog;
            // The wrapper adds no margins, so the same limits hold for both forms; what changes is
            // that the dialog's wish to grow has to pass through one more layout.
            auto* wrapper = new QWidget;
            auto* around = new QVBoxLayout(wrapper);
            around->setContentsMargins(0, 0, 0, 0);
            around->addWidget(dialog);
            return wrapper;
        };
        kavlo_test::await(showKavloDialogValue(stack, build));
        // The stack was sized for this window and the next case makes its own. It goes after the
        // await has returned, when the page over it has closed.
        delete stack;
    }
}
