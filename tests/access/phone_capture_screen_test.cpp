// The phone capture after a sign-in, against the stand-in, which keeps the codes it sends and the
// phones it accepts: number rules before any send, send and verify, the resend countdown with
// WhatsApp, "change number", refusals of the services and "later".

#include "access_screens_fixture.h"

#include "screens/auth/phone_capture_screen.h"
#include "account/account_phone.h"
#include "ui/kavlo_ui_settings.h"
#include "await.h"
#include "ink_columns.h"

#include <QLabel>
#include <QPointer>

using namespace kavlo_test;

namespace {

const QString kPhone = QStringLiteral("+22236123456");

class PhoneCaptureScreenTest : public AccessScreensTest {
protected:
    // A fatal failure in the base SetUp returns only from there, hence the check before going on.
    // The plain widget pushed first gives the capture screen something to return to when it
    // closes.
    void SetUp() override {
        AccessScreensTest::SetUp();
        if (HasFatalFailure()) return;
        signInOwner();
        nav->push(new QWidget);
        screen = new PhoneCaptureScreen(context, QStringLiteral("en"), kDevice, kHandle);
        result = start(nav->pushForResult<QString>(screen));
    }

    QString text(const char* key) const { return PhoneCaptureScreen::text(QStringLiteral("en"), key); }
    // A hidden or absent label reads as empty, so comparing with an empty string means that
    // nothing is shown, whatever text the label still holds.
    QString label(const char* name) {
        auto* l = window->findChild<QLabel*>(QLatin1String(name));
        return l && l->isVisible() ? l->text() : QString();
    }
    // Gives the last code sent to this phone, or an empty string when there is none, so call it
    // after the send whose code is wanted.
    QString codeSentTo(const QString& phone) { return standin::account::lastOtpCode(*standin, phone).value_or(QString()); }

    // The country code is typed before the number because the digit limit of the number goes by
    // it: with +222 the field takes 8 digits.
    void enterNumber(const QString& code, const QString& number) {
        screen->codeField()->setText(QString());
        screen->numberField()->setText(QString());
        type(screen->codeField(), code);
        type(screen->numberField(), number);
    }
    // Sends and waits until the send ended (code stage or an error).
    void send() {
        // A number refused on the screen itself sends nothing, so the screen is not busy and the
        // wait ends at once.
        click(window->findChild<KavloButton*>(QStringLiteral("sendCode")));
        waitUntil([&] { return !screen->busy(); });
    }
    void verify(const QString& code) {
        screen->otpField()->setText(QString());
        type(screen->otpField(), code);
        click(window->findChild<KavloButton*>(QStringLiteral("verifyCode")));
        // A right code pops the screen: it may be gone before the wait looks at it.
        waitUntil([&] { return result->done || !screen || !screen->busy(); });
    }

    // A QPointer turns null when the screen is deleted, which lets verify look at it after a right
    // code has closed it.
    QPointer<PhoneCaptureScreen> screen;
    std::shared_ptr<Running<std::optional<QString>>> result;
};

TEST_F(PhoneCaptureScreenTest, InvalidOrForeignNumbersAreRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(screen->codeField()->text(), QStringLiteral("+222"));
    struct Case {
        const char* code;
        const char* number;
        const char* error;
    };
    // The error column holds text keys, not texts. Numbers under +222 or a blank code get bad,
    // malformed foreign ones bad_intl, and the last, with enough digits, is told that it is
    // unsupported.
    const Case cases[] = {
        {"+222", "12345678", "bad"},      // a Mauritanian number starts with 2, 3 or 4
        {"", "3612345", "bad"},           // a blank code reads as +222
        {"+33", "612", "bad_intl"},       // too few digits
        {"+0", "612345678", "bad_intl"},  // no country code starts with 0
        {"+33", "0612345678", "unsupported"},
    };
    // Taken before the cases and compared after them, so a single request from any of the five
    // would show.
    const int before = standin->requestCount();
    for (const Case& c : cases) {
        enterNumber(QString::fromLatin1(c.code), QString::fromLatin1(c.number));
        send();
        EXPECT_EQ(screen->errorText(), text(c.error)) << c.code << " " << c.number;
        EXPECT_EQ(label("phoneError"), text(c.error));
        EXPECT_FALSE(screen->sentPhone());
    }
    EXPECT_EQ(standin->requestCount(), before);
    type(screen->numberField(), QStringLiteral("1"));
    EXPECT_TRUE(screen->errorText().isEmpty()) << "typing clears the error";
}

TEST_F(PhoneCaptureScreenTest, TheConfirmedPhoneIsSavedWithTheAccountAndReturned) {
    // Eleven digits are typed and the last three, 789, must not be taken.
    enterNumber(QStringLiteral("+222"), QStringLiteral("36123456789"));
    EXPECT_EQ(screen->numberField()->text(), QStringLiteral("36123456")) << "8 digits for a Mauritanian number";
    send();
    ASSERT_EQ(screen->sentPhone(), std::optional<QString>(kPhone)) << screen->errorText().toStdString();
    EXPECT_EQ(label("phoneError"), QString());
    // A fresh send starts the countdown at 60. Until it ends both resend buttons are visible but
    // inactive, and the number field is hidden.
    EXPECT_EQ(screen->secondsLeft(), 60);
    EXPECT_EQ(screen->resendButton()->label(), QStringLiteral("Resend in 60"));
    EXPECT_FALSE(screen->resendButton()->isActive());
    EXPECT_TRUE(screen->whatsappButton()->isVisible());
    EXPECT_FALSE(screen->whatsappButton()->isActive());
    EXPECT_FALSE(screen->numberField()->isVisible());

    // Counted after the send, so that only a request made for the five-digit code could change it.
    const int before = standin->requestCount();
    verify(QStringLiteral("12345"));
    EXPECT_EQ(screen->errorText(), text("wrong"));
    EXPECT_EQ(standin->requestCount(), before) << "five digits are not sent";
    const QString code = codeSentTo(kPhone);
    // The wrong code must have six digits, so that it is really tried, and must differ from the
    // real one: 000000 serves unless that is the code sent, and then 111111.
    verify(code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    EXPECT_EQ(screen->errorText(), text("wrong"));
    EXPECT_FALSE(result->done);

    verify(code);
    waitUntil([&] { return result->done; });
    ASSERT_TRUE(result->done);
    // The value is an optional inside an optional: the outer one is set when the screen has
    // closed, the inner one holds the phone if there is one.
    EXPECT_EQ(*result->value, std::optional<QString>(kPhone));
    EXPECT_EQ(preferences().getString(QLatin1String(account_phone::phoneKey)), kPhone);
    EXPECT_EQ(preferences().getBool(QLatin1String(account_phone::capturedKey)), true);
    EXPECT_EQ(preferences().getBool(QLatin1String(account_phone::syncedKey)), true);
    EXPECT_EQ(standin::account::accountPhone(*standin, kHandle), std::optional<QString>(kPhone));
}

TEST_F(PhoneCaptureScreenTest, ResendAndWhatsAppOpenAfterTheCountdownAndRestartIt) {
    enterNumber(QStringLiteral("+222"), QStringLiteral("36123456"));
    send();
    ASSERT_TRUE(screen->sentPhone());
    // The countdown is stepped by hand instead of waiting a minute: 59 ticks from 60 leave 1, and
    // the next one reaches 0 and opens both buttons.
    for (int i = 0; i < 59; ++i) screen->tick();
    EXPECT_EQ(screen->resendButton()->label(), QStringLiteral("Resend in 1"));
    EXPECT_FALSE(screen->whatsappButton()->isActive());
    screen->tick();
    EXPECT_EQ(screen->secondsLeft(), 0);
    EXPECT_EQ(screen->resendButton()->label(), QStringLiteral("Resend"));
    EXPECT_TRUE(screen->resendButton()->isActive());
    EXPECT_TRUE(screen->whatsappButton()->isActive());

    click(screen->whatsappButton());
    waitUntil([&] { return !screen->busy(); });
    EXPECT_EQ(context.otp->channel(), QStringLiteral("whatsapp"));
    EXPECT_EQ(screen->secondsLeft(), 60);
    EXPECT_FALSE(screen->resendButton()->isActive());
    // The code is asked for after the WhatsApp send, since an earlier reading could give the code
    // of the first send.
    verify(codeSentTo(kPhone));
    waitUntil([&] { return result->done; });
    EXPECT_EQ(*result->value, std::optional<QString>(kPhone));
}

TEST_F(PhoneCaptureScreenTest, ChangeNumberReturnsToTheNumberStageWithTheFieldsKept) {
    enterNumber(QStringLiteral("+222"), QStringLiteral("36123456"));
    send();
    ASSERT_TRUE(screen->sentPhone());
    // A half-typed code is left in the field so that the return to the number stage has something
    // to clear.
    type(screen->otpField(), QStringLiteral("123"));
    click(window->findChild<KavloButton*>(QStringLiteral("changeNumber")));
    EXPECT_FALSE(screen->sentPhone());
    EXPECT_EQ(screen->secondsLeft(), 0);
    EXPECT_TRUE(screen->otpField()->text().isEmpty());
    EXPECT_TRUE(screen->numberField()->isVisible());
    EXPECT_EQ(screen->codeField()->text(), QStringLiteral("+222"));
    EXPECT_EQ(screen->numberField()->text(), QStringLiteral("36123456"));

    // Only the number is typed again; the +222 kept in the code field makes the corrected phone
    // +22246123456. The code is then asked for under that new phone.
    screen->numberField()->setText(QString());
    type(screen->numberField(), QStringLiteral("46123456"));
    send();
    const QString corrected = QStringLiteral("+22246123456");
    ASSERT_EQ(screen->sentPhone(), std::optional<QString>(corrected));
    verify(codeSentTo(corrected));
    waitUntil([&] { return result->done; });
    EXPECT_EQ(*result->value, std::optional<QString>(corrected));
}

TEST_F(PhoneCaptureScreenTest, RefusalsOfTheServicesShowTheirTextsAndKeepTheScreen) {
    enterNumber(QStringLiteral("+222"), QStringLiteral("36123456"));
    // The fault answers one send with a 429, so the same number goes through on the second send
    // below without being typed again.
    standin->scriptFault({QStringLiteral("/api/otp/send"), 1, 429, R"({"success":false,"code":"otp_rate_limited"})", 0, false});
    send();
    EXPECT_EQ(screen->errorText(), QStringLiteral("Too many attempts. Try again later"));
    EXPECT_FALSE(screen->sentPhone());

    send();
    ASSERT_TRUE(screen->sentPhone());
    // Set after the send, so the code is right and it is the saving with the account that is
    // refused. The screen must stay open and store neither the phone nor the captured mark.
    standin->scriptFault({QStringLiteral("/api/account/phone"), 1, 400, R"({"success":false})", 0, false});
    verify(codeSentTo(kPhone));
    EXPECT_EQ(screen->errorText(), text("rejected"));
    EXPECT_FALSE(result->done);
    EXPECT_FALSE(preferences().contains(QLatin1String(account_phone::phoneKey))) << "a refused phone is not stored";
    EXPECT_FALSE(account_phone::isCaptured(preferences()));
}

TEST_F(PhoneCaptureScreenTest, LaterIsRememberedAndClosesWithoutAPhone) {
    click(window->findChild<KavloButton*>(QStringLiteral("phoneLater")));
    waitUntil([&] { return result->done; });
    ASSERT_TRUE(result->done);
    // The outer value is there because the screen closed; the inner one is empty because no phone
    // was given.
    EXPECT_FALSE(result->value->has_value());
    // The captured mark is set although no phone is stored, so it tells that the question was
    // dealt with, not that a number exists.
    EXPECT_TRUE(account_phone::isCaptured(preferences()));
    EXPECT_FALSE(preferences().contains(QLatin1String(account_phone::phoneKey)));
}

// In the dark theme the screen lies on the dark page and every text on it reads (body-text contrast
// between the brightest-differing pixel of each label and the page), in both stages.
TEST_F(PhoneCaptureScreenTest, InTheDarkThemeTheScreenIsDarkAndItsTextsRead) {
    // The dark setting is in place before the screen is built. SetUp's own screen was made in
    // English, so a second one is pushed above it for this test.
    setKavloUiSettings({QStringLiteral("fr"), true});
    auto* dark = new PhoneCaptureScreen(context, QStringLiteral("fr"), kDevice, kHandle);
    auto shown = start(nav->pushForResult<QString>(dark));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return dark->isVisible() && nav->top() == dark; }));
    // The pixel at 4,4 stands for the page, and it is first compared with the page token, so the
    // contrast is measured against the colour the theme means and not against whatever lies in
    // that corner.
    const auto check = [&](const char* stage) {
        settle();
        const QImage image = window->grab().toImage();
        const QColor page = image.pixelColor(4, 4);
        EXPECT_EQ(page.rgb(), kavlo::color(kavlo::Token::page).rgb()) << stage;
        int labels = 0;
        // Hidden and empty labels are passed over, as they draw nothing to measure. The count at
        // the end keeps the check from passing when hardly any label was looked at.
        for (QLabel* l : dark->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text().isEmpty()) continue;
            // The picture is of the whole window, so each label's box is mapped from its own
            // coordinates to those of the window.
            const QRect box(l->mapTo(window.get(), QPoint(0, 0)), l->size());
            EXPECT_GE(kavlo_test::bestContrastIn(image, box, page), kavlo::kTextContrast) << stage << ": " << l->text().toStdString();
            ++labels;
        }
        EXPECT_GE(labels, 3) << stage;
    };
    check("number");
    dark->codeField()->setText(QString());
    type(dark->codeField(), QStringLiteral("+222"));
    type(dark->numberField(), QStringLiteral("36123456"));
    click(dark->findChild<KavloButton*>(QStringLiteral("sendCode")));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !dark->busy() && dark->sentPhone(); }));
    check("code");
    // Put back because these settings are shared with whatever runs next in the process.
    setKavloUiSettings({QStringLiteral("en"), false});
}

}  // namespace
