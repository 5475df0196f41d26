// The user switch screen in a window, in switch mode (pushed over a home) and in lock mode (the only
// screen): staff passwords, the owner PIN with its wait, and the support reset that lifts the wait.

#include "focus_walk.h"
#include "ui/kavlo_ui_settings.h"
#include "access_screens_fixture.h"

#include "l10n/kavlo_localizations.h"
#include "screens/auth/switch_user_screen.h"
#include "security/pin_reset.h"
#include "account/seller_service.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <QLabel>

using namespace kavlo_test;

namespace {

const QString kResetKey = QStringLiteral("5f0c3e9a7d2b41c6a8e0f3d5b7c9e1a3f5d7b9c1e3a5f7d9b1c3e5a7f9d1b3c5");
const QString kGuid = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

class SwitchUserScreenTest : public AccessScreensTest {
protected:
    void SetUp() override {
        AccessScreensTest::SetUp();
        if (HasFatalFailure()) return;
        context.config.set(QString::fromLatin1(pin_reset::keySetting), kResetKey);
        context.machineId->useSource(std::make_unique<FixedMachineIdentity>(kGuid));
        preferences().setString(QStringLiteral("userEmail"), kEmail);
        state().loadPreferences();
        home = new QWidget;
        home->setObjectName(QStringLiteral("homeStandIn"));
        nav->push(home);
    }

    void addStaff() {
        ali = context.sellers->add(false, QStringLiteral("Ali"), QStringLiteral("ali-pass"), QStringLiteral("seller")).value();
        mona = context.sellers->add(true, QStringLiteral("Mona"), QStringLiteral("mona-pass"), QStringLiteral("supervisor")).value();
    }

    // Switch mode: pushed over the home.
    SwitchUserScreen* openSwitch() {
        auto* screen = new SwitchUserScreen(context, false);
        nav->push(screen);
        return screen;
    }

    // Lock mode: the locked state's only screen.
    SwitchUserScreen* openLocked() {
        state().lockUser();
        auto* screen = new SwitchUserScreen(context, true);
        nav->replace(screen);
        return screen;
    }

    QWidget* tile(const QString& name) { return window->findChild<QWidget*>(name); }
    QWidget* staffTile(const SellerAccount& a) { return tile(QStringLiteral("staffTile_") + a.id); }
    KavloField* field(const char* name) { return window->findChild<KavloField*>(QLatin1String(name)); }
    KavloButton* button(const char* name) { return window->findChild<KavloButton*>(QLatin1String(name)); }
    QString labelText(const char* name) {
        auto* l = window->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    QTimer* waitTimer() { return window->findChild<QTimer*>(QStringLiteral("ownerPinWaitTimer")); }
    static QString waitLine(const char* time) {
        return KavloLocalizations::t(QStringLiteral("en"), "mu_pin_wait", {{"time", QString::fromLatin1(time)}});
    }

    // Types into the open secret dialog (a staff password or the owner PIN) and presses Continue.
    void answer(const char* fieldName, const char* continueName, const QString& text) {
        KavloField* f = field(fieldName);
        ASSERT_NE(f, nullptr);
        type(f, text);
        click(button(continueName));
    }
    void answerPin(const QString& pin) {
        ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
        answer("verifyPinField", "verifyPinContinue", pin);
    }

    QString machineShort() { return pin_reset::machineShort(await(context.machineId->get())->value_or(QString())); }

    QWidget* home = nullptr;
    SellerAccount ali;
    SellerAccount mona;
};

TEST_F(SwitchUserScreenTest, TheUserCardsAreKitCardsAndTheMarksTheCataloguesIcons) {
    addStaff();
    state().setOwnerPin(QStringLiteral("2580"));
    openSwitch();
    auto* mark = window->findChild<kavlo::IconView*>(QStringLiteral("switchUserIcon"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->icon(), kavlo::Icon::people);
    // The owner is the current user: their card carries the 2 px line in the owner's teal and the badge.
    auto* owner = qobject_cast<KavloCard*>(tile(QStringLiteral("ownerTile")));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->borderWidth(), 2);
    EXPECT_EQ(owner->targetLook().border, kavlo::color(kavlo::Token::accent));
    EXPECT_NE(owner->findChild<QWidget*>(QStringLiteral("currentBadge")), nullptr);
    auto* seller = qobject_cast<KavloCard*>(staffTile(ali));
    ASSERT_NE(seller, nullptr);
    EXPECT_EQ(seller->borderWidth(), 1);
    EXPECT_EQ(seller->findChild<QWidget*>(QStringLiteral("currentBadge")), nullptr);
}

TEST_F(SwitchUserScreenTest, ASellerSwitchesInWithTheirPasswordAndTheOwnerReturnsWithThePin) {
    addStaff();
    state().setOwnerPin(QStringLiteral("2580"));
    openSwitch();
    EXPECT_EQ(labelText("switchUserTitle"), QStringLiteral("Who is using this device?"));
    EXPECT_EQ(tile(QStringLiteral("ownerTile"))->accessibleName(), QStringLiteral("amina.owner"));
    EXPECT_NE(tile(QStringLiteral("sharedDeviceSettings")), nullptr);

    click(staffTile(ali));
    ASSERT_NE(waitFor(QStringLiteral("secretDialog")), nullptr);
    answer("secretField", "secretContinue", QStringLiteral("mona-pass"));
    EXPECT_EQ(field("secretField")->errorText(), QStringLiteral("Wrong code"));
    EXPECT_TRUE(field("secretField")->text().isEmpty());
    EXPECT_EQ(state().role(), UserRole::owner);
    answer("secretField", "secretContinue", QStringLiteral("  ali-pass "));  // trimmed before the check
    waitUntil([&] { return nav->depth() == 1; });
    EXPECT_EQ(nav->top(), home) << "switch mode closes after a switch";
    EXPECT_EQ(state().role(), UserRole::employee);
    EXPECT_TRUE(state().localUserSwitch());
    EXPECT_EQ(state().currentSellerId(), ali.id);
    EXPECT_EQ(state().currentUserName(), QStringLiteral("Ali"));
    EXPECT_EQ(state().staffSection(), QStringLiteral("merchant"));
    EXPECT_EQ(snackText(), QStringLiteral("Current user: Ali"));

    openSwitch();
    EXPECT_EQ(tile(QStringLiteral("sharedDeviceSettings")), nullptr) << "the settings are the owner's";
    click(tile(QStringLiteral("ownerTile")));
    answerPin(QStringLiteral("1111"));
    EXPECT_EQ(field("verifyPinField")->errorText(), QStringLiteral("Wrong code"));
    EXPECT_EQ(state().role(), UserRole::employee);
    answer("verifyPinField", "verifyPinContinue", QStringLiteral("2580"));
    waitUntil([&] { return nav->depth() == 1; });
    EXPECT_EQ(state().role(), UserRole::owner);
    EXPECT_FALSE(state().localUserSwitch());
    EXPECT_TRUE(state().staffSection().isEmpty());
    EXPECT_TRUE(state().currentSellerId().isEmpty());
    waitUntil([&] { return snackText() == QStringLiteral("Current user: Owner"); });
    EXPECT_EQ(snackText(), QStringLiteral("Current user: Owner"));
}

TEST_F(SwitchUserScreenTest, ASupervisorTakesTheOwnersSectionAndStaffSwitchAmongThemselves) {
    addStaff();
    state().setOwnerPin(QStringLiteral("2580"));
    state().setActiveSection(QStringLiteral("institution"));
    openSwitch();
    click(staffTile(mona));
    ASSERT_NE(waitFor(QStringLiteral("secretDialog")), nullptr);
    answer("secretField", "secretContinue", QStringLiteral("mona-pass"));
    waitUntil([&] { return state().role() == UserRole::supervisor; });
    EXPECT_EQ(state().role(), UserRole::supervisor);
    EXPECT_EQ(state().staffSection(), QStringLiteral("institution"));
    EXPECT_EQ(state().currentSellerId(), mona.id);

    // From one staff member to another with the other's password alone: no owner PIN is asked.
    openSwitch();
    click(staffTile(ali));
    ASSERT_NE(waitFor(QStringLiteral("secretDialog")), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    answer("secretField", "secretContinue", QStringLiteral("ali-pass"));
    waitUntil([&] { return state().role() == UserRole::employee; });
    EXPECT_EQ(state().currentSellerId(), ali.id);

    // Tapping oneself closes the screen.
    openSwitch();
    click(staffTile(ali));
    waitUntil([&] { return nav->depth() == 1; });
    EXPECT_EQ(nav->top(), home);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("secretDialog")), nullptr);
}

TEST_F(SwitchUserScreenTest, AnOwnerWithoutAPinChoosesOneBeforeTheDeviceChangesHands) {
    addStaff();
    openSwitch();
    click(staffTile(ali));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    click(button("pinCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("setOwnerPinDialog")));
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("secretDialog")), nullptr) << "cancelling cancels the switch";
    EXPECT_EQ(state().role(), UserRole::owner);

    click(staffTile(ali));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    type(field("pinField"), QStringLiteral("1470"));
    type(field("pinConfirmField"), QStringLiteral("1470"));
    click(button("pinSave"));
    ASSERT_NE(waitFor(QStringLiteral("secretDialog")), nullptr);
    answer("secretField", "secretContinue", QStringLiteral("ali-pass"));
    waitUntil([&] { return state().role() == UserRole::employee; });
    EXPECT_TRUE(state().verifyOwnerPin(QStringLiteral("1470")));

    // The owner's own tile while not locked only closes the screen.
    state().returnToOwnerLocally();
    openSwitch();
    click(tile(QStringLiteral("ownerTile")));
    waitUntil([&] { return nav->depth() == 1; });
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("verifyOwnerPinDialog")), nullptr);
}

// The way back points to the start edge: left in French and English, right (the arrow flipped) in
// Arabic, also after a switch of language while the screen is open.
TEST_F(SwitchUserScreenTest, TheBackChevronPointsToTheStartEdge) {
    addStaff();
    openSwitch();
    KavloButton* back = button("switchUserBack");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->mirroredInRtl());
    for (const char* language : {"fr", "ar", "en"}) {
        setKavloUiSettings({QString::fromLatin1(language), false});
        EXPECT_EQ(back->iconMirrored(), QLatin1String(language) == QLatin1String("ar")) << language;
    }
}

// The keyboard: every Tab stop of the user switch (the way back, the user cards) shows the focus.
TEST_F(SwitchUserScreenTest, EveryTabStopShowsTheFocus) {
    addStaff();
    openSwitch();
    settle();
    QApplication::setActiveWindow(window.get());
    window->setFocus();
    const kavlo_test::FocusWalk walk = kavlo_test::walkTabOrder(window.get());
    EXPECT_TRUE(walk.cameBack);
    EXPECT_GE(walk.stops.size(), 3u) << "the way back and the user cards";
    EXPECT_TRUE(walk.invisible().isEmpty()) << walk.invisible().join(u", ").toStdString();
}

TEST_F(SwitchUserScreenTest, LockModeWithoutStaffAsksThePinByItself) {
    state().setOwnerPin(QStringLiteral("2580"));
    openLocked();
    EXPECT_EQ(labelText("switchUserTitle"), QStringLiteral("The program is protected"));
    EXPECT_EQ(labelText("switchUserHint"), QStringLiteral("Tap “Owner” and enter your PIN to continue."));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("switchUserBack")), nullptr) << "no way back in lock mode";
    ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    click(button("verifyPinCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("verifyOwnerPinDialog")));
    EXPECT_TRUE(state().userLocked());
    EXPECT_NE(tile(QStringLiteral("ownerTile")), nullptr);

    click(tile(QStringLiteral("ownerTile")));
    answerPin(QStringLiteral("2580"));
    waitUntil([&] { return !state().userLocked(); });
    EXPECT_FALSE(state().userLocked());
    EXPECT_EQ(state().role(), UserRole::owner);
    EXPECT_FALSE(preferences().contains(QStringLiteral("userLocked")));
}

TEST_F(SwitchUserScreenTest, WrongPinsInLockModeStartTheWaitAndACorrectSupportCodeLiftsIt) {
    addStaff();
    state().setOwnerPin(QStringLiteral("2580"));
    state().switchToStaffLocally(ali.id, ali.name, false);
    openLocked();
    EXPECT_EQ(labelText("switchUserTitle"), QStringLiteral("Who is using this device?"));
    click(tile(QStringLiteral("ownerTile")));
    for (int i = 0; i < 3; ++i) answerPin(QStringLiteral("0000"));
    KavloField* pin = field("verifyPinField");
    EXPECT_EQ(pin->errorText(), waitLine("0:30"));
    EXPECT_FALSE(pin->isEnabled());
    EXPECT_FALSE(button("verifyPinContinue")->isActive());
    clock.advanceMs(3'000);
    fire(waitTimer());
    EXPECT_EQ(pin->errorText(), waitLine("0:27"));

    // The request number stays the same from one opening to the next until a code is accepted.
    click(button("verifyPinForgot"));
    ASSERT_NE(waitFor(QStringLiteral("supportCodeDialog")), nullptr);
    const QString nonce = preferences().getString(QStringLiteral("pinResetNonce")).value_or(QString());
    ASSERT_EQ(nonce.size(), 6);
    EXPECT_EQ(labelText("requestNumber"), pin_reset::requestNumber(machineShort(), nonce));
    click(button("copyRequest"));
    EXPECT_EQ(context.platform.clipboard->text(), pin_reset::requestNumber(machineShort(), nonce));
    click(button("supportCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("supportCodeDialog")));
    EXPECT_TRUE(state().userLocked());
    EXPECT_GT(state().ownerPinRetryAfterMs(), 0) << "a cancelled reset leaves the wait";

    click(tile(QStringLiteral("ownerTile")));
    ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    EXPECT_EQ(field("verifyPinField")->errorText(), waitLine("0:27")) << "the wait is the same at every opening";
    click(button("verifyPinForgot"));
    ASSERT_NE(waitFor(QStringLiteral("supportCodeDialog")), nullptr);
    EXPECT_EQ(labelText("requestNumber"), pin_reset::requestNumber(machineShort(), nonce));
    KavloField* code = field("supportCodeField");
    type(code, QStringLiteral("abcde-fghjk"));
    EXPECT_EQ(code->text(), QStringLiteral("ABCDE-FGHJK")) << "letters are capitalised as they are typed";
    click(button("supportContinue"));
    EXPECT_EQ(code->errorText(), QStringLiteral("Wrong code"));
    EXPECT_EQ(code->text(), QStringLiteral("ABCDE-FGHJK")) << "a wrong code stays to be corrected";
    code->setText(QString());
    type(code, pin_reset::codeFor(machineShort(), nonce, kResetKey).toLower().remove(u'-'));
    click(button("supportContinue"));

    // The owner is back at once, without a wait, and must choose a new PIN.
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    EXPECT_EQ(state().ownerPinRetryAfterMs(), 0);
    EXPECT_FALSE(state().userLocked());
    EXPECT_EQ(state().role(), UserRole::owner);
    EXPECT_FALSE(preferences().contains(QStringLiteral("pinResetNonce")));
    EXPECT_EQ(button("pinCancel"), nullptr) << "the new PIN cannot be skipped";
    type(field("pinField"), QStringLiteral("8642"));
    type(field("pinConfirmField"), QStringLiteral("8642"));
    click(button("pinSave"));
    waitUntil([&] { return snackText() == QStringLiteral("Current user: Owner"); });
    EXPECT_EQ(snackText(), QStringLiteral("Current user: Owner"));
    EXPECT_TRUE(state().verifyOwnerPin(QStringLiteral("8642")));
    EXPECT_NE(state().pinResetNonce(), nonce) << "the next request carries a new nonce";
}

TEST_F(SwitchUserScreenTest, TheWaitOnTheOwnerTileEndsOnTheClockThenTheRightPinReturns) {
    addStaff();
    state().setOwnerPin(QStringLiteral("2580"));
    state().switchToStaffLocally(ali.id, ali.name, false);
    openSwitch();
    click(tile(QStringLiteral("ownerTile")));
    for (int i = 0; i < 3; ++i) answerPin(QStringLiteral("9999"));
    click(button("verifyPinCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("verifyOwnerPinDialog")));

    click(tile(QStringLiteral("ownerTile")));
    ASSERT_NE(waitFor(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    KavloField* pin = field("verifyPinField");
    EXPECT_EQ(pin->errorText(), waitLine("0:30"));
    EXPECT_FALSE(pin->isEnabled());
    clock.advanceMs(30'000);
    fire(waitTimer());
    EXPECT_TRUE(pin->isEnabled());
    EXPECT_TRUE(pin->errorText().isEmpty());
    answer("verifyPinField", "verifyPinContinue", QStringLiteral("2580"));
    waitUntil([&] { return state().role() == UserRole::owner; });
    EXPECT_EQ(state().role(), UserRole::owner);
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(SwitchUserScreenTest, WithoutAnOwnerPinTheOwnerTileGoesStraightToTheSupportCode) {
    addStaff();
    state().switchToStaffLocally(mona.id, mona.name, true);
    openSwitch();
    click(tile(QStringLiteral("ownerTile")));
    ASSERT_NE(waitFor(QStringLiteral("supportCodeDialog")), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("verifyOwnerPinDialog")), nullptr);
    clickOutside();
    ASSERT_TRUE(waitGone(QStringLiteral("supportCodeDialog")));
    EXPECT_EQ(state().role(), UserRole::supervisor) << "a dismissed reset changes nothing";
}

TEST_F(SwitchUserScreenTest, SharedDeviceSettingsAskForAPinBeforeAutoLockOrLockNow) {
    addStaff();
    openSwitch();
    click(button("autoLock_0"));
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("setOwnerPinDialog")), nullptr) << "\"Off\" never asks";
    EXPECT_EQ(state().autoLockMinutes(), 0);

    click(button("autoLock_15"));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    click(button("pinCancel"));
    ASSERT_TRUE(waitGone(QStringLiteral("setOwnerPinDialog")));
    EXPECT_EQ(state().autoLockMinutes(), 0) << "no PIN, no auto-lock";

    click(button("autoLock_15"));
    ASSERT_NE(waitFor(QStringLiteral("setOwnerPinDialog")), nullptr);
    type(field("pinField"), QStringLiteral("3690"));
    type(field("pinConfirmField"), QStringLiteral("3690"));
    click(button("pinSave"));
    waitUntil([&] { return state().autoLockMinutes() == 15; });
    EXPECT_EQ(state().autoLockMinutes(), 15);

    // With a PIN, "Lock now" locks at once and closes the screen.
    click(button("lockNowButton"));
    waitUntil([&] { return state().userLocked(); });
    EXPECT_TRUE(state().userLocked());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("setOwnerPinDialog")), nullptr);
}

}  // namespace
