#include "account_fixture.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "account/otp_service.h"

#include <gtest/gtest.h>

using kavlo_test::await;
using kavlo_test::awaitDone;

namespace {

const QString handle = QStringLiteral("KVL-1A2B-3C4D");
const QString phone = QStringLiteral("+222 36 12 34 56");

class OtpServiceTest : public kavlo_test::AccountTest {
protected:
    // Sends and returns ("sent", "") or ("error", the error's text-table key).
    std::pair<QString, QString> send(const QString& number, const QString& language = QStringLiteral("en"),
                                     const QString& device = QStringLiteral("device-1"), const QString& user = handle,
                                     const QString& channel = QStringLiteral("sms")) {
        int calls = 0;
        // The callbacks write to these locals by reference, which is why the send is awaited
        // before returning. If neither callback runs, both strings stay empty.
        std::pair<QString, QString> outcome;
        const bool done = awaitDone(otp.sendOtp(
            device, language, [&] { ++calls; outcome = {QStringLiteral("sent"), {}}; },
            [&](OtpError error) { ++calls; outcome = {QStringLiteral("error"), QString::fromLatin1(otpErrorKey(error))}; },
            number, user, channel));
        EXPECT_TRUE(done);
        EXPECT_EQ(calls, 1);  // exactly one callback on every path
        return outcome;
    }
    // When await() brings back nothing, this reports unavailable with an empty lastMessage; a
    // refusal told by the service leaves a key there, so check both to tell the two apart.
    OtpVerifyResult::Kind verify(const QString& code) {
        auto result = await(otp.verifyCode(code));
        lastMessage = result ? QString::fromLatin1(otpErrorKey(result->error)) : QString();
        return result ? result->kind : OtpVerifyResult::Kind::unavailable;
    }

    OtpService otp{context.api};
    QString lastMessage;  // the error key of the last check
};

TEST(OtpRules, MauritanianNumbersOnly) {
    struct Case {
        const char* phone;
        bool supported;
    };
    // What counts is the "+222" prefix after leading spaces: "+222abc" passes although it is no
    // number, while "0022..." and a missing plus sign fail. The digits behind the prefix are left
    // for the server to judge.
    const Case cases[] = {
        {"+22236123456", true}, {"+222 36 12 34 56", true}, {" +222", true}, {"+222abc", true},
        {"0022236123456", false}, {"+33612345678", false}, {"222 36123456", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(OtpService::supportsNumber(QString::fromUtf8(c.phone)), c.supported) << c.phone;
}

TEST(OtpRules, ReasonsAndTheirTexts) {
    // Two server codes share one error, and a code that is unknown or empty falls back to
    // unavailable, so a new server code still gives the user a message.
    const std::pair<const char*, OtpError> reasons[] = {
        {"otp_rate_limited", OtpError::rate}, {"invalid_phone", OtpError::invalid},
        {"not_mauritanian", OtpError::invalid}, {"network", OtpError::network},
        {"", OtpError::unavailable},          {"sms_down", OtpError::unavailable},
    };
    for (const auto& [code, error] : reasons) EXPECT_EQ(OtpService::reason(QString::fromLatin1(code)), error) << code;

    // The screens word the errors from the text table, each in the three languages.
    EXPECT_EQ(KavloLocalizations::t("en", otpErrorKey(OtpError::rate)), "Too many attempts. Try again later");
    EXPECT_EQ(KavloLocalizations::t("fr", otpErrorKey(OtpError::noCode)), QStringLiteral("Aucun code n'a encore été envoyé"));
    EXPECT_EQ(KavloLocalizations::t("ar", otpErrorKey(OtpError::invalid)),
              QStringLiteral("رقم الهاتف غير صحيح"));
    for (OtpError error : {OtpError::unsupported, OtpError::invalid, OtpError::rate, OtpError::unavailable,
                           OtpError::network, OtpError::noCode}) {
        const char* key = otpErrorKey(error);
        EXPECT_TRUE(KavloLocalizations::has(QString::fromLatin1(key))) << key;
        // has() proves that the key exists, not that it is translated; a text left in English, or
        // one that fell back to it, shows up as equal here.
        EXPECT_NE(KavloLocalizations::t("ar", key), KavloLocalizations::t("en", key)) << key;
        EXPECT_NE(KavloLocalizations::t("fr", key), KavloLocalizations::t("en", key)) << key;
    }
    // The call completes but brings no token: the outer optional comes from await(), the inner one
    // is the answer.
    EXPECT_FALSE(await(OtpService::firebaseIdToken())->has_value());
}

TEST_F(OtpServiceTest, SendThenVerifyThroughTheAccountService) {
    ASSERT_TRUE(linkOwner(QStringLiteral("owner@example.com"), handle));
    EXPECT_EQ(verify("123456"), OtpVerifyResult::Kind::noCode);
    EXPECT_EQ(lastMessage, "otp_no_code");

    EXPECT_EQ(send(phone).first, "sent");
    EXPECT_EQ(otp.sentPhone(), phone);
    EXPECT_EQ(otp.channel(), "sms");
    const QString code = *standin::account::lastOtpCode(*standin, phone);
    // The real code changes from run to run, so the wrong one is chosen to differ from it:
    // "111111" if the code happens to be "000000".
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    EXPECT_EQ(verify(wrong), OtpVerifyResult::Kind::wrongCode);
    EXPECT_EQ(verify(code), OtpVerifyResult::Kind::verified);

    // A WhatsApp resend replaces the channel.
    EXPECT_EQ(send(phone, "en", "device-1", handle, "whatsapp").first, "sent");
    EXPECT_EQ(otp.channel(), "whatsapp");
    EXPECT_EQ(verify(*standin::account::lastOtpCode(*standin, phone)), OtpVerifyResult::Kind::verified);
}

TEST_F(OtpServiceTest, EachContextRemembersOnlyItsOwnSends) {
    ASSERT_TRUE(linkOwner(QStringLiteral("owner@example.com"), handle));
    AppContext first;
    AppContext second;
    ASSERT_TRUE(first.otp && second.otp);
    // Both contexts reach the stand-in with the owner's grant, each through its own client.
    for (AppContext* each : {&first, &second}) {
        // Both contexts share the fixture's settings and grant, so the remembered send is the
        // difference that the checks below can see.
        each->api.init(context.config);
        each->api.initAuth();
        ASSERT_TRUE(awaitDone(each->syncAuth.saveGrant(context.syncAuth.grant())));
    }
    bool sent = false;
    const auto onSent = [&] { sent = true; };
    // A refusal is ignored here and shows up as sent staying false; awaitDone() tells that the
    // call ended, not that it succeeded.
    const auto onError = [](OtpError) {};
    ASSERT_TRUE(awaitDone(first.otp->sendOtp(QStringLiteral("device-1"), QStringLiteral("en"), onSent, onError, phone,
                                             handle)));
    ASSERT_TRUE(sent);
    EXPECT_EQ(first.otp->sentPhone(), phone);
    EXPECT_FALSE(second.otp->sentPhone().has_value());
    // The code is the right one for this phone, so the refusal can come just from the second
    // service having no send of its own.
    const auto checked = await(second.otp->verifyCode(*standin::account::lastOtpCode(*standin, phone)));
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->kind, OtpVerifyResult::Kind::noCode);
}

TEST_F(OtpServiceTest, RefusalsBecomeErrorCodes) {
    ASSERT_TRUE(linkOwner(QStringLiteral("owner@example.com"), handle));
    ASSERT_EQ(send(phone).first, "sent");

    // A French number: unsupported, and the earlier send is forgotten.
    EXPECT_EQ(send(QStringLiteral("+33612345678"), "ar"),
              std::make_pair(QStringLiteral("error"), QStringLiteral("otp_unsupported")));
    EXPECT_FALSE(otp.sentPhone());
    EXPECT_EQ(verify("123456"), OtpVerifyResult::Kind::noCode);

    // Missing ids: "unavailable" and no request at all.
    const int before = standin->requestCount();
    EXPECT_EQ(send(phone, "fr", "device-1", QString()).second, "otp_unavailable");
    EXPECT_EQ(send(phone, "fr", QString(), handle).second, "otp_unavailable");
    EXPECT_EQ(standin->requestCount(), before);

    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* key;
    };
    // The same reply is played for a send and for a check, and both must give the same key. The
    // body's code decides where there is one; a 200 without success is still a refusal, and a body
    // that is not JSON counts as a network error.
    const Case cases[] = {
        {"rate", 429, R"({"success":false,"code":"otp_rate_limited"})", "otp_rate"},
        {"no code", 200, R"({"success":false})", "otp_unavailable"},
        {"not mauritanian", 400, R"({"success":false,"code":"not_mauritanian"})", "otp_invalid"},
        {"unreadable", 502, "Bad gateway", "otp_network"},
    };
    // The French number above cleared the remembered send. Without a fresh one the checks in the
    // loop would end as noCode before reaching the scripted replies.
    ASSERT_EQ(send(phone).first, "sent");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin->scriptFault({QStringLiteral("/api/otp/send"), 1, c.status, c.body, 0, false});
        // This number passes the "+222" rule, so the request does go out, and it differs from
        // phone, so the next line can tell whether a failed send overwrote the earlier number.
        EXPECT_EQ(send(QStringLiteral("+22236000000"), "en").second, c.key);
        EXPECT_EQ(otp.sentPhone(), phone);  // a failed send leaves the earlier one
        standin->scriptFault({QStringLiteral("/api/otp/verify"), 1, c.status, c.body, 0, false});
        EXPECT_EQ(verify("123456"), OtpVerifyResult::Kind::unavailable);
        EXPECT_EQ(lastMessage, c.key);
    }
    standin->scriptFault({QStringLiteral("/api/otp/verify"), 1, 200, R"({"success":true,"verified":false,"retriesLeft":2})", 0, false});
    EXPECT_EQ(verify("123456"), OtpVerifyResult::Kind::wrongCode);
    // The flag must be the JSON value true; the string "true" does not verify anybody.
    standin->scriptFault({QStringLiteral("/api/otp/verify"), 1, 200, R"({"success":true,"verified":"true"})", 0, false});
    EXPECT_EQ(verify("123456"), OtpVerifyResult::Kind::wrongCode);
}

TEST_F(OtpServiceTest, TheStandinLimitsAttemptsAndSends) {
    ASSERT_TRUE(linkOwner(QStringLiteral("owner@example.com"), handle));
    ASSERT_EQ(send(phone).first, "sent");
    const QString code = *standin::account::lastOtpCode(*standin, phone);
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // Five wrong tries are answered as wrong codes. The sixth try is refused even though its code
    // is right, and with the rate error rather than wrongCode.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(verify(wrong), OtpVerifyResult::Kind::wrongCode);
    EXPECT_EQ(verify(code), OtpVerifyResult::Kind::unavailable);  // the attempts are used up
    EXPECT_EQ(lastMessage, "otp_rate");
    // With the send at the top of the test these four make five accepted sends; the sixth is
    // refused.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(send(phone).first, "sent");
    EXPECT_EQ(send(phone).second, "otp_rate");
}

}  // namespace
