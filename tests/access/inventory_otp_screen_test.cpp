// The inventory-password recovery page against the stand-in, which keeps the codes it sends: the
// recovery flow to a new password, the change of the recovery phone, wrong codes up to the support
// message, refusals of the service and the resend countdown.

#include "ui/kavlo_ui_settings.h"
#include "access_screens_fixture.h"

#include "l10n/kavlo_localizations.h"
#include "screens/auth/inventory_otp_screen.h"
#include "screens/desktop/module_services_of.h"

#include <QLabel>

using namespace kavlo_test;

namespace {

class InventoryOtpScreenTest : public AccessScreensTest {
protected:
    void SetUp() override {
        AccessScreensTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // sign-in would run on a half-built fixture.
        if (HasFatalFailure()) return;
        signInOwner();
        // A plain page goes on the stack first, so the page under test lies over something and its
        // pop has a page to return to.
        nav->push(new QWidget);
    }

    InventoryPasswordService& store() { return *context.inventoryPassword; }

    // Opens the page as the settings and the inventory do, and follows what it says.
    InventoryOtpScreen* open(InventoryOtpScreen* screen) {
        // Connected before the push, so that a message shown while the page opens is recorded too.
        connect(screen);
        result = start(nav->pushForResult<bool>(screen));
        return screen;
    }
    // The tests that want a stored number must set it before this call, since the page comes up
    // already filled with it.
    InventoryOtpScreen* openRecovery() { return open(*await(InventoryOtpScreen::forRecovery(context, kHandle))); }
    InventoryOtpScreen* openChangePhone() {
        return open(new InventoryOtpScreen(context, OtpFlowType::changePhone, std::nullopt, std::nullopt, kHandle));
    }
    void connect(InventoryOtpScreen* screen) {
        // The flag is folded into the text, so one comparison checks wording and kind together: a
        // failure "Enter the complete code" is recorded as "red: Enter the complete code".
        QObject::connect(screen, &InventoryOtpScreen::messageShown, screen,
                         [this](const QString& text, bool failure) { messages << (failure ? "red: " : "green: ") + text; });
        QObject::connect(screen, &InventoryOtpScreen::supportShown, screen, [this](const QString& text) { support << text; });
    }

    // Sends the first code and waits for the code step.
    void sendFirst(InventoryOtpScreen* screen) {
        click(screen->sendButton());
        // A message ends the wait as well, so a refused send fails at once with its text instead
        // of running out the time. `messages` must therefore be empty on entry: a leftover would
        // end the wait before the step changes.
        waitUntil([&] { return screen->step() == 1 || !messages.isEmpty(); });
        ASSERT_EQ(screen->step(), 1) << messages.join(u'\n').toStdString();
    }
    static void typeCode(InventoryOtpScreen* screen, const QString& code) {
        for (int i = 0; i < code.size(); ++i) {
            // Each box is emptied first because the page keeps the digits of a wrong code. A code
            // shorter than the row leaves the later boxes as they were, and an empty one types
            // nothing.
            screen->digitBoxes()[i]->clear();
            QTest::keyClicks(screen->digitBoxes()[i], code.mid(i, 1));
        }
    }
    QString codeSentTo(const QString& phone) { return standin::account::lastOtpCode(*standin, phone).value_or(QString()); }
    // The result differs from the code for every input: "482913" gives "000000", and "000000"
    // itself gives "111111".
    static QString otherThan(const QString& code) {
        return code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    }
    KavloButton* button(const char* name) { return window->findChild<KavloButton*>(QLatin1String(name)); }

    QStringList messages;
    QStringList support;
    std::shared_ptr<Running<std::optional<bool>>> result;
};

// The way back points to the start edge in every language (the arrow flipped in Arabic).
TEST_F(InventoryOtpScreenTest, TheBackChevronPointsToTheStartEdge) {
    openChangePhone();
    KavloButton* back = button("otpBack");
    ASSERT_NE(back, nullptr);
    // The page stays open through the loop, so the button has to follow a language change live;
    // with Arabic first, French must also turn the arrow back.
    for (const char* language : {"ar", "fr", "en"}) {
        setKavloUiSettings({QString::fromLatin1(language), false});
        EXPECT_EQ(back->iconMirrored(), QLatin1String(language) == QLatin1String("ar")) << language;
    }
}

TEST_F(InventoryOtpScreenTest, RecoveryWithoutAStoredNumberSendsNothing) {
    InventoryOtpScreen* screen = openRecovery();
    EXPECT_TRUE(screen->phoneField()->text().isEmpty());
    EXPECT_TRUE(screen->phoneField()->lineEdit()->isReadOnly());
    EXPECT_FALSE(button("countryCodeButton")->isActive()) << "the recovery goes only to the stored number";
    // An unchanged count after the click shows that the page refused by itself, without asking the
    // service.
    const int before = standin->requestCount();
    click(screen->sendButton());
    waitUntil([&] { return !messages.isEmpty(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("red: No registered phone number. Contact support.")});
    EXPECT_EQ(standin->requestCount(), before);
    EXPECT_EQ(screen->step(), 0);
}

TEST_F(InventoryOtpScreenTest, RecoveryThroughTheCodeSetsANewPasswordAndTurnsTheProtectionOn) {
    // The number is stored in two parts, while the code is sent to them joined: "+222" and
    // "36123456" make the "+22236123456" looked up below.
    ASSERT_TRUE(*await(store().setRecoveryPhone(QStringLiteral("36123456"), QStringLiteral("+222"))));
    InventoryOtpScreen* screen = openRecovery();
    EXPECT_EQ(screen->phoneField()->text(), QStringLiteral("36123456"));
    EXPECT_EQ(screen->selectedCode(), QStringLiteral("+222"));
    sendFirst(screen);
    EXPECT_EQ(screen->secondsLeft(), 60);

    // Six digits verify without the button.
    typeCode(screen, codeSentTo(QStringLiteral("+22236123456")));
    waitUntil([&] { return screen->step() == 2; });
    ASSERT_EQ(screen->step(), 2);

    struct Case {
        const char* password;
        const char* confirmation;
        const char* message;
    };
    const Case refusals[] = {
        {"", "", "red: Enter your password"},
        {"x", "x ", "red: Passwords do not match"},  // neither field is trimmed
    };
    for (const Case& c : refusals) {
        messages.clear();
        screen->newPasswordField()->setText(QString::fromLatin1(c.password));
        screen->confirmField()->setText(QString::fromLatin1(c.confirmation));
        click(button("saveInvPassword"));
        waitUntil([&] { return !messages.isEmpty(); });
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)});
    }
    // Neither refusal may end the route; the page has to stay open for another try.
    EXPECT_FALSE(result->done);
    messages.clear();
    screen->newPasswordField()->setText(QStringLiteral("x"));
    screen->confirmField()->setText(QStringLiteral("x"));
    click(button("saveInvPassword"));
    waitUntil([&] { return result->done; });
    ASSERT_TRUE(result->done);
    EXPECT_EQ(*result->value, std::optional<bool>(true));
    EXPECT_EQ(messages, QStringList{QStringLiteral("green: New password set successfully")});
    // The test never switches the protection on itself, so isEnabled() can only be true through
    // the page's save.
    EXPECT_TRUE(*await(store().verify(QStringLiteral("x"))));
    EXPECT_TRUE(*await(store().isEnabled()));
}

TEST_F(InventoryOtpScreenTest, WrongCodesCountUpToTheSupportMessageAndRefusalsDoNotCount) {
    ASSERT_TRUE(*await(store().setRecoveryPhone(QStringLiteral("36123456"), QStringLiteral("+222"))));
    InventoryOtpScreen* screen = openRecovery();
    sendFirst(screen);
    // Derived from the code really sent, so the attempts below cannot be right by chance.
    const QString wrong = otherThan(codeSentTo(QStringLiteral("+22236123456")));

    // Five digits leave the sixth box empty, so nothing verifies by itself and the button has to
    // be clicked to get the refusal.
    typeCode(screen, wrong.left(5));
    click(button("verifyRecoveryCode"));
    waitUntil([&] { return !messages.isEmpty(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("red: Enter the complete code")});
    EXPECT_EQ(screen->wrongAttempts(), 0);

    // The service refusing to judge (too many requests) is not a wrong code.
    messages.clear();
    // Scripted before the typing, because the sixth digit sends the verification without a click.
    standin->scriptFault({QStringLiteral("/api/otp/verify"), 1, 429, R"({"success":false,"code":"otp_rate_limited"})", 0, false});
    // The sixth box is still empty from the try above, so retyping the first five completes
    // nothing: one verification goes out, on the last key, and meets the fault.
    typeCode(screen, wrong);
    waitUntil([&] { return !messages.isEmpty(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("red: ") + KavloLocalizations::t(QStringLiteral("en"), otpErrorKey(OtpError::rate))});
    EXPECT_EQ(screen->wrongAttempts(), 0);

    // No retyping is needed, as the boxes still hold the wrong code. The count starts at 1 here,
    // which shows that the incomplete code and the rate refusal were left out of it.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        messages.clear();
        click(button("verifyRecoveryCode"));
        waitUntil([&] { return !messages.isEmpty(); });
        EXPECT_EQ(messages, QStringList{QStringLiteral("red: Wrong code. Attempt %1 of 3").arg(attempt)});
    }
    QString kept;
    for (QLineEdit* box : screen->digitBoxes()) kept += box->text();
    EXPECT_EQ(kept, wrong) << "the boxes keep their digits";

    // From the third wrong code on the dialog takes the place of the red message. The fourth round
    // shows that the third neither blocks further tries nor resets the count, since its text says
    // 4 attempts.
    for (int attempt = 3; attempt <= 4; ++attempt) {
        messages.clear();
        support.clear();
        click(button("verifyRecoveryCode"));
        ASSERT_NE(waitFor(QStringLiteral("invSupportDialog")), nullptr);
        ASSERT_EQ(support.size(), 1);
        EXPECT_TRUE(support[0].startsWith(QStringLiteral("Code not received after %1 attempts.\n\n").arg(attempt)))
            << support[0].toStdString();
        EXPECT_TRUE(support[0].contains(QStringLiteral("Contact support and send your account ID:\n") + kHandle));
        EXPECT_TRUE(messages.isEmpty());
        click(button("supportOk"));
        // The old dialog must be gone before the next round, or waitFor could find it again in
        // place of a new one.
        ASSERT_TRUE(waitGone(QStringLiteral("invSupportDialog")));
    }
    EXPECT_EQ(screen->step(), 1);
}

// The inventory's "forgot password" is the program's one recovery, handed to the module: this page
// pushed over the screen it starts from, on the stored country code, Saudi Arabia's when none is
// stored, as the settings' recovery does.
TEST_F(InventoryOtpScreenTest, TheInventorysRecoveryIsTheProgramsOwn) {
    const kavlo::modules::ProgramServices program = programServicesOf(context);
    ASSERT_TRUE(program.recoverInventoryPassword);
    // Started and not awaited, because it finishes only when the page it pushes is popped further
    // down.
    const auto recovering = start(program.recoverInventoryPassword(nav->top(), kHandle));
    InventoryOtpScreen* screen = nullptr;
    // The cast gives null while another page is on top, so the wait ends with the new page already
    // in `screen`.
    waitUntil([&] { return (screen = qobject_cast<InventoryOtpScreen*>(nav->top())) != nullptr; });
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->selectedCode(), QStringLiteral("+966"));
    EXPECT_TRUE(screen->phoneField()->lineEdit()->isReadOnly());
    nav->pop();
    waitUntil([&] { return recovering->done; });
    ASSERT_TRUE(recovering->done);
    // Leaving without an answer counts as false. The value is a plain bool here, whereas the
    // page's own route in `result` carries an optional one and needs a further dereference.
    EXPECT_EQ(recovering->value, std::optional<bool>(false));
}

TEST_F(InventoryOtpScreenTest, AStoredNumberOutsideMauritaniaIsRefusedByTheService) {
    // The store takes the foreign number and the page sends it on; the refusal appears only once
    // the send is tried, and the page stays on the phone step.
    ASSERT_TRUE(*await(store().setRecoveryPhone(QStringLiteral("501234567"), QStringLiteral("+966"))));
    InventoryOtpScreen* screen = openRecovery();
    EXPECT_EQ(screen->selectedCode(), QStringLiteral("+966"));
    click(screen->sendButton());
    waitUntil([&] { return !messages.isEmpty(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("red: ") + KavloLocalizations::t(QStringLiteral("en"), otpErrorKey(OtpError::unsupported))});
    EXPECT_EQ(screen->step(), 0);
}

TEST_F(InventoryOtpScreenTest, ChangeOfPhoneStoresTheNewNumberOnceItsCodeIsVerified) {
    ASSERT_TRUE(*await(store().setRecoveryPhone(QStringLiteral("36123456"), QStringLiteral("+222"))));
    InventoryOtpScreen* screen = openChangePhone();
    EXPECT_EQ(screen->selectedCode(), QStringLiteral("+222"));
    EXPECT_TRUE(screen->phoneField()->text().isEmpty());
    EXPECT_FALSE(screen->phoneField()->lineEdit()->isReadOnly());
    // Blanks alone count as no number and get the same refusal as an empty field would.
    type(screen->phoneField(), QStringLiteral("   "));
    click(screen->sendButton());
    waitUntil([&] { return !messages.isEmpty(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("red: Enter your phone number")});

    messages.clear();
    // Emptied first, or the digits would be typed after the blanks.
    screen->phoneField()->setText(QString());
    type(screen->phoneField(), QStringLiteral("44556677"));
    sendFirst(screen);
    EXPECT_EQ(*await(store().getPhone()), std::optional<QString>(QStringLiteral("36123456")))
        << "nothing is stored before the code is verified";

    // The code went to the new number, not the stored one. Its last digit verifies and ends the
    // route, with no further button or step.
    typeCode(screen, codeSentTo(QStringLiteral("+22244556677")));
    waitUntil([&] { return result->done; });
    ASSERT_TRUE(result->done);
    EXPECT_EQ(*result->value, std::optional<bool>(true));
    EXPECT_EQ(messages, QStringList{QStringLiteral("green: Phone number updated successfully")});
    EXPECT_EQ(*await(store().getPhone()), std::optional<QString>(QStringLiteral("44556677")));
    EXPECT_EQ(*await(store().getPhoneCode()), std::optional<QString>(QStringLiteral("+222")));
}

TEST_F(InventoryOtpScreenTest, ResendIsOfferedAfterTheCountdownWithWhatsAppAndRestartsIt) {
    ASSERT_TRUE(*await(store().setRecoveryPhone(QStringLiteral("36123456"), QStringLiteral("+222"))));
    InventoryOtpScreen* screen = openRecovery();
    sendFirst(screen);
    KavloButton* resend = button("resendRecoveryCode");
    KavloButton* whatsapp = button("resendRecoveryWhatsapp");
    EXPECT_FALSE(resend->isVisible());
    EXPECT_FALSE(whatsapp->isVisible());
    // Ticking by hand spares the test a minute's wait: 60 less 59 leaves 1 with the buttons still
    // hidden, and the next tick reaches 0 and shows them.
    for (int i = 0; i < 59; ++i) screen->tick();
    EXPECT_EQ(screen->secondsLeft(), 1);
    EXPECT_FALSE(resend->isVisible());
    screen->tick();
    EXPECT_EQ(screen->secondsLeft(), 0);
    EXPECT_TRUE(resend->isVisible());
    EXPECT_TRUE(whatsapp->isVisible()) << "an earlier send succeeded";

    click(whatsapp);
    waitUntil([&] { return context.otp->channel() == QLatin1String("whatsapp"); }, 2000);
    EXPECT_EQ(context.otp->channel(), QStringLiteral("whatsapp"));
    EXPECT_NE(codeSentTo(QStringLiteral("+22236123456")), QString());
    EXPECT_EQ(screen->secondsLeft(), 60);
    EXPECT_FALSE(resend->isVisible());
    EXPECT_TRUE(messages.isEmpty()) << "a resend that went out says nothing";
    // Read again after the resend, which may have issued a different code from the first.
    typeCode(screen, codeSentTo(QStringLiteral("+22236123456")));
    waitUntil([&] { return screen->step() == 2; });
    EXPECT_EQ(screen->step(), 2);
}

}  // namespace
