// The owner-PIN dialogs in a window: choosing a PIN (set and change, with force mode), asking it,
// and the wait after wrong PINs, which every opening of the question shows and counts down.

#include "access_screens_fixture.h"

#include "l10n/kavlo_localizations.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/local_auth.h"
#include "screens/auth/owner_pin_dialogs.h"
#include "screens/settings/settings_screen.h"

#include <QApplication>
#include <QTest>

using namespace kavlo_test;

namespace {

// Drives the owner-PIN dialogs through their fields and buttons, as a user would, and compares the
// outcome with what the state then accepts as the PIN. Each dialog is a coroutine handed to start,
// whose result tells whether it is done and with what answer; a test waits for the dialog by
// object name, acts, then waits for done. Waits after wrong PINs run on the fake clock, so a test
// moves the clock and fires the dialog's timer itself. The PIN and its wait live in the state,
// which the dialogs and the settings screen share.
class OwnerPinDialogsTest : public AccessScreensTest {
protected:
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before nav is used. The empty page is what the dialogs are opened from.
    void SetUp() override {
        AccessScreensTest::SetUp();
        if (HasFatalFailure()) return;
        page = new QWidget;
        nav->push(page);
    }

    // Lookups go through the window by object name and give null when nothing matches, so call
    // them only once the dialog is up. A test that expects a button to be absent compares with
    // null.
    KavloField* field(const char* name) { return window->findChild<KavloField*>(QLatin1String(name)); }
    KavloButton* button(const char* name) { return window->findChild<KavloButton*>(QLatin1String(name)); }
    QTimer* waitTimer() { return window->findChild<QTimer*>(QStringLiteral("ownerPinWaitTimer")); }
    // The expected line comes from the same localised text with the time filled in, so a new
    // wording does not break the countdown checks.
    static QString waitLine(const char* time) {
        return KavloLocalizations::t(QStringLiteral("en"), "mu_pin_wait", {{"time", QString::fromLatin1(time)}});
    }

    // Three wrong PINs typed in the open question.
    void typeThreeWrong() {
        // The dialog empties the field after a wrong PIN, so each round types a fresh 0000. The
        // PIN of the test must be another one, and after the third round the entry is closed.
        for (int i = 0; i < 3; ++i) {
            type(field("verifyPinField"), QStringLiteral("0000"));
            click(button("verifyPinContinue"));
        }
    }

    QWidget* page = nullptr;
};

TEST_F(OwnerPinDialogsTest, SetChecksLengthBeforeMatchAndStoresTheTrimmedPin) {
    auto saved = start(showSetOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    KavloField* pin = field("pinField");
    KavloField* confirm = field("pinConfirmField");
    EXPECT_NE(button("pinCancel"), nullptr);

    struct Case {
        const char* pin;
        const char* confirmation;
        const char* error;
    };
    // The middle pair breaks both rules at once, too short and different, so its message shows
    // which rule is checked first.
    const Case cases[] = {
        {"123", "123", "The PIN is 4 to 6 digits"},
        {"123", "456", "The PIN is 4 to 6 digits"},  // the length rule comes first
        {"1234", "1235", "The PINs do not match"},
    };
    // Both fields are emptied first, so that what is typed does not mix with the previous case.
    // After each refusal the dialog must still be open and no PIN stored.
    for (const Case& c : cases) {
        pin->setText(QString());
        confirm->setText(QString());
        type(pin, QString::fromLatin1(c.pin));
        type(confirm, QString::fromLatin1(c.confirmation));
        click(button("pinSave"));
        EXPECT_EQ(confirm->errorText(), QString::fromUtf8(c.error)) << c.pin << "/" << c.confirmation;
        EXPECT_FALSE(saved->done);
        EXPECT_FALSE(state().hasOwnerPin());
    }
    // Letters are refused and a seventh digit cannot be typed.
    pin->setText(QString());
    // The letter is dropped and typing stops at six digits: 01a2345678 loses its a to give
    // 012345678, of which 012345 stays.
    type(pin, QStringLiteral("01a2345678"));
    EXPECT_EQ(pin->text(), QStringLiteral("012345"));

    // The spaces are put in with setText, not typed. The save must still match the confirmation
    // 0123, and the stored PIN must answer to 0123 with its leading zero.
    pin->setText(QStringLiteral(" 0123 "));
    confirm->setText(QStringLiteral("0123"));
    click(button("pinSave"));
    waitUntil([&] { return saved->done; });
    ASSERT_TRUE(saved->done);
    EXPECT_TRUE(*saved->value);
    EXPECT_TRUE(state().verifyOwnerPin(QStringLiteral("0123"))) << "a PIN that begins with zero";
}

TEST_F(OwnerPinDialogsTest, ThePinFieldHasTheKeysOnceTheDialogHasEntered) {
    // Without a PIN the verify dialog would answer at once and show nothing, so the second case
    // needs one to be set.
    state().setOwnerPin(QStringLiteral("2580"));
    struct Case {
        const char* dialog;
        const char* field;
        std::function<QCoro::Task<bool>()> open;
    };
    // The dialogs are held as functions because a QCoro task starts running when it is called:
    // built straight into the table, both would open together.
    const Case cases[] = {
        {"setOwnerPinDialog", "pinField", [this] { return showSetOwnerPinDialog(page, state()); }},
        {"verifyOwnerPinDialog", "verifyPinField", [this] { return verifyOwnerPinDialog(page, state()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        auto asked = start(c.open());
        auto* host = window->findChild<KavloModalHost*>();
        ASSERT_NE(host, nullptr);
        // Focus may come only at the end of the entrance, so both conditions are awaited, for two
        // seconds at most. The check after it reports a focus that never came.
        waitUntil([&] { return host->progress() >= 1.0 && QApplication::focusWidget() == field(c.field)->lineEdit(); }, 2000);
        EXPECT_EQ(QApplication::focusWidget(), field(c.field)->lineEdit());
        // The dialog is closed and its task awaited before the next turn, so that the next lookup
        // of a modal host does not find this one.
        host->closeWith({});
        waitUntil([&] { return asked->done; });
    }
}

TEST_F(OwnerPinDialogsTest, EnterInTheNewPinGoesToItsConfirmationAndEnterThereSaves) {
    auto saved = start(showSetOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    KavloField* pin = field("pinField");
    KavloField* confirm = field("pinConfirmField");
    waitUntil([&] { return QApplication::focusWidget() == pin->lineEdit(); }, 2000);
    ASSERT_EQ(QApplication::focusWidget(), pin->lineEdit());
    // Keys go straight to the line edit, so the focus checks around them are what prove that Enter
    // moved on to the confirmation.
    QTest::keyClicks(pin->lineEdit(), QStringLiteral("4821"));
    QTest::keyClick(pin->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), confirm->lineEdit());
    EXPECT_TRUE(confirm->errorText().isEmpty()) << "Enter in the first field checks nothing yet";
    EXPECT_FALSE(saved->done);
    QTest::keyClicks(confirm->lineEdit(), QStringLiteral("4821"));
    // The keypad's Enter has its own key code, Key_Enter, apart from the Key_Return used above, so
    // both keys are covered here.
    QTest::keyClick(confirm->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    waitUntil([&] { return saved->done; });
    ASSERT_TRUE(saved->done);
    EXPECT_TRUE(*saved->value);
    EXPECT_TRUE(state().verifyOwnerPin(QStringLiteral("4821")));
}

TEST_F(OwnerPinDialogsTest, ChangeReplacesThePinAndCancelOrAClickOutsideKeepsIt) {
    state().setOwnerPin(QStringLiteral("2580"));
    auto cancelled = start(showSetOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    click(button("pinCancel"));
    waitUntil([&] { return cancelled->done; });
    // value_or(true) makes a missing answer fail too: a dialog that never finished would read as
    // true, not as a refusal.
    EXPECT_FALSE(cancelled->value.value_or(true));

    auto outside = start(showSetOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    clickOutside();
    waitUntil([&] { return outside->done; });
    EXPECT_FALSE(outside->value.value_or(true));
    EXPECT_TRUE(state().verifyOwnerPin(QStringLiteral("2580")));

    auto changed = start(showSetOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    type(field("pinField"), QStringLiteral("975310"));
    type(field("pinConfirmField"), QStringLiteral("975310"));
    click(button("pinSave"));
    waitUntil([&] { return changed->done; });
    EXPECT_TRUE(changed->value.value_or(false));
    // The old PIN is tried as well as the new one, since a change that merely added a PIN would
    // pass the other check. One wrong try starts no wait, so the next line is still answered.
    EXPECT_FALSE(state().verifyOwnerPin(QStringLiteral("2580")));
    EXPECT_TRUE(state().verifyOwnerPin(QStringLiteral("975310")));
}

TEST_F(OwnerPinDialogsTest, ForceModeCanOnlyBeLeftBySaving) {
    auto saved = start(showSetOwnerPinDialog(page, state(), QStringLiteral("mu_set_pin_body"), true));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    EXPECT_EQ(button("pinCancel"), nullptr);
    clickOutside();
    // Closing may take a moment, so events run for 300 ms before the dialog is said to be still
    // open; checked at once, a dialog on its way out would look open.
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(saved->done);
    EXPECT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    type(field("pinField"), QStringLiteral("4444"));
    type(field("pinConfirmField"), QStringLiteral("4444"));
    click(button("pinSave"));
    waitUntil([&] { return saved->done; });
    EXPECT_TRUE(saved->value.value_or(false));
    EXPECT_TRUE(state().hasOwnerPin());
}

TEST_F(OwnerPinDialogsTest, EnterAnswersAtOnceWithoutAPinAndOtherwiseUntilTheRightPin) {
    auto noPin = start(verifyOwnerPinDialog(page, state()));
    // No events are processed between start and this check, so the answer must have been given
    // during the call itself.
    EXPECT_TRUE(noPin->done) << "nothing is shown without a PIN";
    EXPECT_TRUE(noPin->value.value_or(false));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("verifyOwnerPinDialog")), nullptr);

    state().setOwnerPin(QStringLiteral("2580"));
    auto asked = start(verifyOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    KavloField* pin = field("verifyPinField");
    EXPECT_EQ(button("verifyPinForgot"), nullptr) << "only the user switch offers the support reset";
    type(pin, QStringLiteral("1111"));
    click(button("verifyPinContinue"));
    EXPECT_EQ(pin->errorText(), QStringLiteral("Wrong code"));
    EXPECT_TRUE(pin->text().isEmpty());
    EXPECT_FALSE(asked->done);
    type(pin, QStringLiteral("2580"));
    // The first try went through the button and this one goes through Enter, so both ways of
    // answering are covered.
    pressEnter(pin);
    waitUntil([&] { return asked->done; });
    EXPECT_TRUE(asked->value.value_or(false));

    auto cancelled = start(verifyOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    click(button("verifyPinCancel"));
    waitUntil([&] { return cancelled->done; });
    EXPECT_FALSE(cancelled->value.value_or(true));
}

TEST_F(OwnerPinDialogsTest, TheThirdWrongPinClosesTheEntryAndTheTimeLeftCountsDown) {
    state().setOwnerPin(QStringLiteral("2580"));
    auto asked = start(verifyOwnerPinDialog(page, state()));
    ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    KavloField* pin = field("verifyPinField");
    KavloButton* go = button("verifyPinContinue");
    // The clock does not move during the three tries, so the line right after them shows the full
    // 30 seconds.
    typeThreeWrong();

    EXPECT_EQ(pin->errorText(), waitLine("0:30"));
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_FALSE(go->isActive());
    EXPECT_TRUE(button("verifyPinCancel")->isActive()) << "the owner may still leave";
    // Even the right PIN has no effect now: the field is disabled, takes no text, and Enter leaves
    // the question open.
    type(pin, QStringLiteral("2580"));
    pressEnter(pin);
    EXPECT_TRUE(pin->text().isEmpty()) << "nothing is typed during the wait";
    EXPECT_FALSE(asked->done);

    // Moving the fake clock changes no text by itself; the line is refreshed when the timer fires,
    // so each step needs both. Here 30,000 less 5,000 ms leaves 25 seconds.
    clock.advanceMs(5'000);
    fire(waitTimer());
    EXPECT_EQ(pin->errorText(), waitLine("0:25"));
    // 25,000 less 24,500 leaves 500 ms, which rounds up to 0:01, so the line does not read zero
    // while the entry is still closed.
    clock.advanceMs(24'500);
    fire(waitTimer());
    EXPECT_EQ(pin->errorText(), waitLine("0:01"));
    // The last 500 ms bring the time left to zero, which must clear the line, open the field and
    // button again and stop the timer.
    clock.advanceMs(500);
    fire(waitTimer());
    EXPECT_TRUE(pin->errorText().isEmpty());
    EXPECT_TRUE(pin->isEnabled());
    EXPECT_TRUE(go->isActive());
    EXPECT_FALSE(waitTimer()->isActive());

    type(pin, QStringLiteral("2580"));
    click(go);
    waitUntil([&] { return asked->done; });
    EXPECT_TRUE(asked->value.value_or(false));
}

TEST_F(OwnerPinDialogsTest, AWaitStartedElsewhereIsShownAtOnceWhenTheQuestionOpens) {
    state().setOwnerPin(QStringLiteral("2580"));
    // The wrong PINs go straight to the state with no dialog open, so the wait shown later can
    // only come from the state. After 8 of its 30 seconds, 22 are left.
    for (int i = 0; i < 3; ++i) state().verifyOwnerPin(QStringLiteral("0000"));
    clock.advanceMs(8'000);
    // The last argument asks for the support reset button, which verifyOwnerPinDialog does not
    // offer. The answer is then an OwnerPinAnswer instead of a yes or no, so that forgot can be
    // told apart.
    auto asked = start(askOwnerPin(page, state(), true));
    ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    KavloField* pin = field("verifyPinField");
    EXPECT_EQ(pin->errorText(), waitLine("0:22"));
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_FALSE(button("verifyPinContinue")->isActive());
    ASSERT_NE(button("verifyPinForgot"), nullptr);
    EXPECT_TRUE(button("verifyPinForgot")->isActive()) << "the support reset is the way out of a wait";
    click(button("verifyPinForgot"));
    waitUntil([&] { return asked->done; });
    EXPECT_EQ(asked->value, OwnerPinAnswer::forgot);
}

TEST_F(OwnerPinDialogsTest, TheSettingsAskThePinUnderTheSameWait) {
    state().setOwnerPin(QStringLiteral("2580"));
    // The lock is switched on so that a refused switch-off can be seen: had the cancelled question
    // let it through, the value would be false at the end.
    state().setPinLockOnStart(true);
    for (int i = 0; i < 3; ++i) state().verifyOwnerPin(QStringLiteral("0000"));
    FakeLocalAuth auth;
    auto* settings = new SettingsScreen(context, auth, QStringLiteral("merchant"), {}, page);
    settings->show();

    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> run;
    };
    const Case cases[] = {
        {"PIN at start off", [settings] { return settings->togglePinAtStart(false); }},
        {"change PIN", [settings] { return settings->changeOwnerPin(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto flow = start(c.run());
        ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
        // Both cases read 0:30 because the clock stands still since the third wrong PIN.
        EXPECT_EQ(field("verifyPinField")->errorText(), waitLine("0:30"));
        EXPECT_FALSE(field("verifyPinField")->isEnabled());
        click(button("verifyPinCancel"));
        waitUntil([&] { return flow->done; });
        // The closed dialog must be gone before the next case, whose waitFor looks for the same
        // name and could find the old one. The line after it checks that cancelling did not lead
        // on to choosing a new PIN.
        ASSERT_TRUE(waitGone(QStringLiteral("verifyOwnerPinDialog")));
        EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("setOwnerPinDialog")), nullptr);
    }
    EXPECT_TRUE(state().pinLockOnStart());
    EXPECT_FALSE(state().verifyOwnerPin(QStringLiteral("2580"))) << "still waiting";
    // Exactly the 30,000 ms of the wait pass, and the right PIN refused just before is now taken.
    // The refused try did not lengthen the wait.
    clock.advanceMs(30'000);
    EXPECT_TRUE(state().verifyOwnerPin(QStringLiteral("2580")));
}

}  // namespace
