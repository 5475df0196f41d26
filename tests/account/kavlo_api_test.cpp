#include "account_fixture.h"

#include "net/http_client.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

using kavlo_test::await;
using kavlo_test::awaitDone;

namespace {

// The expected body in PhoneTokenIsSentOnlyWhenGiven spells this handle out, so the two must
// change together.
const QString handle = QStringLiteral("KVL-1A2B-3C4D");
const QString email = QStringLiteral("owner@example.com");

// How the service answers one call: the stand-in itself, a scripted status and body, no answer in
// time, or nothing listening.
struct Answer {
    // Doubles as the key into the expected maps of the status tables, as well as the trace label.
    const char* name;
    int status = 0;  // 0: the stand-in's own answer
    const char* body = "";
    // arrange tests refused first, then timeout, then status, so a status given together with
    // either flag is ignored.
    bool timeout = false;
    bool refused = false;
};

class KavloApiTest : public kavlo_test::AccountTest {
protected:
    void arrange(const Answer& a, const QString& path) {
        if (a.refused) {
            // This moves the whole client to another address, so calls to other endpoints are
            // refused too until restore runs.
            context.api.init(refusedAddress());
        } else if (a.timeout) {
            // The limits must stay well below the 3000 ms delay scripted next. With the normal 30
            // s receive limit the late answer would still arrive and the case would not be a
            // time-out.
            context.api.client().setTimeouts({std::chrono::milliseconds(400), std::chrono::milliseconds(400),
                                            std::chrono::milliseconds(400)});
            standin->scriptFault({QStringLiteral("/api") + path, 1, 0, {}, 3000, false});
        } else if (a.status > 0) {
            standin->scriptFault({QStringLiteral("/api") + path, 1, a.status, a.body, 0, false});
        }
    }
    // Undoes every kind of arrange without knowing which one ran. Skipping it would let the next
    // case inherit the refused address, the 400 ms limits or a scripted answer that was not used
    // up.
    void restore() {
        standin->clearFaults();
        context.api.init(standin.baseUrl() + QStringLiteral("/api"));
        context.api.client().setTimeouts({KavloApi::connectTimeout, KavloApi::sendTimeout, KavloApi::receiveTimeout});
    }
    // Every request as the client sent it (after the grant hook).
    void recordRequests() {
        // Requests sent before this call are not in the list, so the counts checked by the tests
        // start here. The interceptor shares ownership of the list, so it stays valid as long as
        // the client keeps the hook.
        seen_ = std::make_shared<QList<HttpRequest>>();
        context.api.client().addRequestInterceptor([seen = seen_](HttpRequest& r) { seen->append(r); });
    }
    // Null until recordRequests runs; a test that reads it must call that first.
    std::shared_ptr<QList<HttpRequest>> seen_;
};

// Adding or renaming a row means updating the expected maps as well: they are read with at(),
// which throws for an unknown name. The row with success as text also carries both grants, so a
// client that took the string "true" for success would store "x" and be caught.
const Answer failures[] = {
    {"401", 401, R"({"success":false,"code":"unauthorized"})"},
    {"403", 403, R"({"success":false,"code":"forbidden"})"},
    {"404", 404, R"({"success":false,"code":"not_found"})"},
    {"429", 429, R"({"success":false,"code":"rate"})"},
    {"500", 500, "oops"},
    {"200 success false", 200, R"({"success":false,"code":"nope"})"},
    {"200 success as text", 200, R"({"success":"true","link_grant":"x","staff_grant":"x"})"},
    {"200 malformed", 200, "{not json"},
    {"200 array", 200, R"([{"success":true}])"},
    {"time-out", 0, "", true},
    {"refused", 0, "", false, true},
};

TEST_F(KavloApiTest, ClientUsesTheAccountServiceTimeouts) {
    EXPECT_EQ(context.api.client().baseUrl(), standin.baseUrl() + QStringLiteral("/api"));
    // The limits are written out here, while restore uses the KavloApi constants, so changing a
    // constant makes this test fail.
    EXPECT_EQ(context.api.client().timeouts().connect, std::chrono::seconds(15));
    EXPECT_EQ(context.api.client().timeouts().send, std::chrono::seconds(60));
    EXPECT_EQ(context.api.client().timeouts().receive, std::chrono::seconds(30));
}

TEST_F(KavloApiTest, GoogleLinkStoresTheGrantAndSendsItsBodyInOrder) {
    recordRequests();
    auto linked = linkOwner(email, handle);
    ASSERT_TRUE(linked);
    EXPECT_FALSE(linked->isNewDevice());
    EXPECT_EQ(linked->workspaceId(), handle);
    EXPECT_EQ(linked->accountEmail(), email);
    EXPECT_TRUE(linked->phone().isEmpty());
    ASSERT_FALSE(linked->linkGrant().isEmpty());
    EXPECT_EQ(context.syncAuth.grant(), linked->linkGrant());
    // The grant belongs in secure storage only; the next check makes sure that it does not also
    // land in the plain preferences.
    EXPECT_EQ(secureStorage().values().value(QStringLiteral("link_grant")), linked->linkGrant());
    EXPECT_FALSE(preferences().contains(QStringLiteral("link_grant")));

    ASSERT_EQ(seen_->size(), 1);
    const auto body = json::parse(QString::fromUtf8(seen_->at(0).body));
    ASSERT_TRUE(body);
    QStringList keys;
    for (const auto& [k, v] : body->items()) keys << QString::fromStdString(k);
    // The lists are compared in order, so this relies on the parser keeping the members as they
    // were sent. Sorted by name, device_id would come first.
    EXPECT_EQ(keys, (QStringList{"email", "device_id", "user_handle", "platform", "id_token"}));
    EXPECT_EQ(json::text(*body, "platform"), QStringLiteral("desktop"));

    // The same account from a second device: new to the workspace, which it must adopt.
    auto second = linkOwner(email, QStringLiteral("KVL-9999-0000"), QStringLiteral("device-2"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isNewDevice());
    // The second device offered KVL-9999-0000, yet the reply names the workspace the first link
    // created.
    EXPECT_EQ(second->workspaceId(), handle);
    const auto lastBody = json::parse(QString::fromUtf8(seen_->last().body));
    EXPECT_TRUE(lastBody && json::field(*lastBody, "id_token"));

    // Without an identity token the member is left out (and the strict stand-in refuses).
    EXPECT_FALSE(await(context.api.googleLink("device-3", email, {}, handle))->has_value());
    const auto noToken = json::parse(QString::fromUtf8(seen_->last().body));
    EXPECT_FALSE(noToken && json::field(*noToken, "id_token"));
}

TEST_F(KavloApiTest, GoogleLinkFailuresYieldNothingAndKeepTheGrant) {
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("held"))));
    for (const Answer& a : failures) {
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/auth/google-link"));
        auto result = await(context.api.googleLink("device-1", email, standin::google::issueIdToken(*standin, email), handle));
        // Two layers are checked: the outer one says that the call finished, the inner one whether
        // it produced a link. A failure must still finish, with the inner one empty.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->has_value());
        EXPECT_EQ(context.syncAuth.grant(), QStringLiteral("held"));
        restore();
    }
    // Success without a grant (or with an empty one) hands the reply over and keeps the held grant.
    for (const char* body : {R"({"success":true,"is_new_device":true})", R"({"success":true,"link_grant":""})"}) {
        standin->scriptFault({QStringLiteral("/api/auth/google-link"), 1, 200, body, 0, false});
        auto result = await(context.api.googleLink("device-1", email, QStringLiteral("t"), handle));
        ASSERT_TRUE(result && result->has_value());
        EXPECT_EQ(context.syncAuth.grant(), QStringLiteral("held"));
    }
}

TEST_F(KavloApiTest, StaffLoginStatusTable) {
    ASSERT_TRUE(linkOwner(email, handle));
    // Kept as a copy, because the successful login below replaces the stored grant.
    const QString ownerGrant = *context.syncAuth.grant();
    standin::account::addStaffPassword(*standin, handle, QStringLiteral("s3cret"));

    auto login = [&](const QString& password, const QString& workspace) {
        return await(context.api.staffLogin("device-9", password, workspace))->errorIfAny();
    };
    using enum StaffLoginError;
    // An empty optional stands for success, so a login result can be compared with either ok or an
    // error value in the same way.
    const std::optional<StaffLoginError> ok;
    EXPECT_EQ(login(QStringLiteral("wrong"), handle), invalid);
    EXPECT_EQ(login(QStringLiteral("s3cret"), QStringLiteral("KVL-0000-0000")), invalid);
    EXPECT_EQ(context.syncAuth.grant(), ownerGrant);
    EXPECT_EQ(login(QStringLiteral("s3cret"), handle), ok);
    ASSERT_TRUE(context.syncAuth.grant());
    // A staff login takes over the single grant slot: from here on requests go out as staff, no
    // longer as the owner.
    EXPECT_NE(*context.syncAuth.grant(), ownerGrant);
    // No failure below replaces the grant the last login stored.
    const QString heldGrant = *context.syncAuth.grant();

    // Only an answer that did not come from the service itself is "offline"; the service's own
    // refusals and failures are final.
    const std::map<std::string, StaffLoginError> expected{
        {"401", invalid},           {"403", refused},         {"404", unsupported},
        {"429", rateLimited},       {"500", serverError},     {"200 success false", invalid},
        {"200 success as text", invalid}, {"200 malformed", invalid}, {"200 array", invalid},
        {"time-out", offline},      {"refused", offline},
    };
    for (const Answer& a : failures) {
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/auth/staff-login"));
        EXPECT_EQ(login(QStringLiteral("s3cret"), handle), expected.at(a.name));
        restore();
    }
    standin->scriptFault({QStringLiteral("/api/auth/staff-login"), 1, 200, R"({"success":true})", 0, false});
    EXPECT_EQ(login(QStringLiteral("s3cret"), handle), invalid);  // success without staff_grant

    // These rows pin the borders between the groups. 502, 503 and 504 count as offline, but 500
    // and 501 are serverError, so a plain check for 500 and above would be wrong. Client errors
    // without a meaning of their own, such as 400 and 410, end as refused.
    const std::pair<Answer, StaffLoginError> more[] = {
        {{"502 from a gateway", 502, "<html>Bad Gateway</html>"}, offline},
        {{"503 from a gateway", 503, ""}, offline},
        {{"504 from a gateway", 504, ""}, offline},
        {{"400", 400, R"({"success":false,"code":"invalid_request"})"}, refused},
        {{"410", 410, ""}, refused},
        {{"501", 501, ""}, serverError},
    };
    for (const auto& [a, error] : more) {
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/auth/staff-login"));
        EXPECT_EQ(login(QStringLiteral("s3cret"), handle), error);
        restore();
    }
    // A name that does not resolve is no answer either.
    context.api.init(QStringLiteral("http://kavlo-account.invalid/api"));
    // Short limits keep a slow name lookup from using up the normal 15 s connect limit.
    context.api.client().setTimeouts({std::chrono::milliseconds(400), std::chrono::milliseconds(400), std::chrono::milliseconds(400)});
    EXPECT_EQ(login(QStringLiteral("s3cret"), handle), offline);
    restore();
    EXPECT_EQ(context.syncAuth.grant(), heldGrant);
}

TEST_F(KavloApiTest, RestoreAccountStatusTable) {
    // The code sent to the account's phone was typed back before each restore.
    auto restoreOutcome = [&] {
        standin::account::proveRestore(*standin, handle, QStringLiteral("device-2"));
        return *await(context.api.restoreAccount("device-2", handle));
    };
    auto unknown = restoreOutcome();  // nobody owns the handle yet: 404
    // With neither value nor error the outcome means that there is nothing to restore, which
    // callers must be able to tell from a failed call.
    EXPECT_FALSE(unknown.value);
    EXPECT_FALSE(unknown.error);

    ASSERT_TRUE(linkOwner(email, handle));
    // Dropping the owner's grant first proves that the grant found below was stored by the restore
    // itself.
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(std::nullopt)));
    auto found = restoreOutcome();
    ASSERT_TRUE(found.value);
    EXPECT_TRUE(found.value->isNewDevice());
    EXPECT_EQ(found.value->workspaceId(), handle);
    EXPECT_EQ(context.syncAuth.grant(), found.value->linkGrant());

    for (const Answer& a : failures) {
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/subscriptions/restore"));
        auto outcome = restoreOutcome();
        EXPECT_FALSE(outcome.value);
        // Only 404 and the 200 rows end quietly with neither value nor error. For example, 429
        // raises, while 404 and malformed JSON under a 200 do not.
        const bool raises = a.timeout || a.refused || (a.status != 200 && a.status != 404);
        EXPECT_EQ(outcome.error.has_value(), raises);
        if (a.status == 500 && outcome.error) {
            EXPECT_TRUE(outcome.error->text.contains(QStringLiteral("500")));
        }
        restore();
    }
}

TEST_F(KavloApiTest, AccountPhoneNeedsAConfirmedNumber) {
    ASSERT_TRUE(linkOwner(email, handle));
    const QString phone = QStringLiteral("+22236123456");
    // The nullopt leaves out the phone token, so the service can accept the number only after a
    // code was confirmed through otpVerify.
    auto save = [&] { return await(context.api.saveAccountPhone("device-1", std::nullopt, phone, handle))->errorIfAny(); };
    using enum PhoneSaveError;
    const std::optional<PhoneSaveError> ok;
    EXPECT_EQ(save(), rejected);  // 403

    const Json sent = *await(context.api.otpSend("sms", "device-1", "fr", phone, handle));
    EXPECT_TRUE(KavloApi::isSuccess(sent));
    const auto code = standin::account::lastOtpCode(*standin, phone);
    ASSERT_TRUE(code);
    const Json verified = *await(context.api.otpVerify("sms", "device-1", *code, phone, handle));
    EXPECT_TRUE(json::boolean(verified, "verified"));
    EXPECT_EQ(save(), ok);
    EXPECT_EQ(standin::account::accountPhone(*standin, handle), phone);
    // Known from now on: the next link says so.
    EXPECT_EQ(linkOwner(email, handle)->phone(), phone);

    // Only 403, and 400 further down, mean that the number itself was turned down. Everything else
    // maps to offline, even a readable refusal such as 401 or 429.
    const std::map<std::string, PhoneSaveError> expected{
        {"401", offline}, {"403", rejected}, {"404", offline}, {"429", offline}, {"500", offline},
        {"200 success false", offline}, {"200 success as text", offline}, {"200 malformed", offline},
        {"200 array", offline}, {"time-out", offline}, {"refused", offline},
    };
    for (const Answer& a : failures) {
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/account/phone"));
        EXPECT_EQ(save(), expected.at(a.name));
        restore();
    }
    standin->scriptFault({QStringLiteral("/api/account/phone"), 1, 400, R"({"success":false})", 0, false});
    EXPECT_EQ(save(), rejected);
}

TEST_F(KavloApiTest, PhoneTokenIsSentOnlyWhenGiven) {
    ASSERT_TRUE(linkOwner(email, handle));
    recordRequests();
    await(context.api.saveAccountPhone("device-1", std::nullopt, QStringLiteral("+22236123456"), handle));
    await(context.api.saveAccountPhone("device-1", QStringLiteral("tok"), QStringLiteral("+22236123456"), handle));
    ASSERT_EQ(seen_->size(), 2);
    // Comparing the raw text pins the member order and shows that the token member is absent
    // altogether, not sent as null or empty.
    EXPECT_EQ(QString::fromUtf8(seen_->at(0).body),
              QStringLiteral(R"({"device_id":"device-1","user_handle":"KVL-1A2B-3C4D","phone":"+22236123456"})"));
    EXPECT_TRUE(seen_->at(1).body.endsWith(R"("firebase_id_token":"tok"})"));
}

TEST_F(KavloApiTest, ResetFlagsAreTrueOnlyForABooleanTrue) {
    ASSERT_TRUE(linkOwner(email, handle));
    recordRequests();
    // No flag has been set for the workspace yet, so the plain answer is false.
    EXPECT_FALSE(*await(context.api.checkAppLockReset("device-1", handle)));
    standin::account::setResetFlags(*standin, handle, true, true);
    EXPECT_TRUE(*await(context.api.checkAppLockReset("device-1", handle)));
    EXPECT_TRUE(*await(context.api.checkInvPwdReset("device-1", handle)));
    EXPECT_FALSE(*await(context.api.checkInvPwdReset("device-1", handle)));  // handed out once
    // Both parameters go out, in order, even when empty (the stand-in then refuses: no workspace).
    EXPECT_FALSE(*await(context.api.checkAppLockReset("device-1", {})));
    // Five reset checks were made since recordRequests; the link came before it and is not
    // counted.
    ASSERT_EQ(seen_->size(), 5);
    const auto& q = seen_->last().query;
    ASSERT_EQ(q.size(), 2);
    EXPECT_EQ(q[0].first, "device_id");
    EXPECT_EQ(q[1].first, "user_handle");
    EXPECT_EQ(q[1].second, "");

    const Answer odd[] = {{"text true", 200, R"({"success":true,"app_lock_reset":"true","inv_pwd_reset":1})"},
                          {"500 with flag", 500, R"({"app_lock_reset":true,"inv_pwd_reset":true})"}};
    for (const Answer& a : odd) {
        SCOPED_TRACE(a.name);
        // The path stops at the part both reset endpoints share, and the count of 2 provides one
        // answer for each of the two checks below.
        standin->scriptFault({QStringLiteral("/api/subscriptions/"), 2, a.status, a.body, 0, false});
        EXPECT_FALSE(*await(context.api.checkAppLockReset("device-1", handle)));
        EXPECT_FALSE(*await(context.api.checkInvPwdReset("device-1", handle)));
    }
    for (const Answer& a : failures) {
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/subscriptions/app-lock-reset"));
        EXPECT_FALSE(*await(context.api.checkAppLockReset("device-1", handle)));
        restore();
    }
}

TEST_F(KavloApiTest, DeletionRequestStatusAndCancel) {
    ASSERT_TRUE(linkOwner(email, handle));
    recordRequests();

    auto status = await(context.api.fetchDeletionStatus("device-1", {}));
    ASSERT_TRUE(status && status->has_value());
    EXPECT_FALSE((*status)->pending);
    EXPECT_FALSE((*status)->scheduledFor);
    ASSERT_EQ(seen_->last().query.size(), 1);  // an empty handle sends only device_id

    auto requested = *await(context.api.requestAccountDeletion("device-1", handle));
    ASSERT_TRUE(requested.value) << (requested.error ? requested.error->text.toStdString() : "");
    EXPECT_FALSE(requested.value->alreadyRequested);
    EXPECT_EQ(requested.value->graceDays, 30);
    EXPECT_EQ(requested.value->scheduledFor.timeSpec(), Qt::LocalTime);
    // daysTo counts midnights crossed, so the result can be off by one around midnight or a clock
    // change; hence the tolerance of one day.
    EXPECT_NEAR(QDateTime::currentDateTime().daysTo(requested.value->scheduledFor), 30, 1);

    auto again = *await(context.api.requestAccountDeletion("device-1", handle));
    ASSERT_TRUE(again.value);
    EXPECT_TRUE(again.value->alreadyRequested);
    // A repeated request must not push the date back: it reports the date already set.
    EXPECT_EQ(again.value->scheduledFor, requested.value->scheduledFor);

    status = await(context.api.fetchDeletionStatus("device-1", handle));
    ASSERT_TRUE(status && status->has_value());
    EXPECT_TRUE((*status)->pending);
    EXPECT_EQ((*status)->scheduledFor, requested.value->scheduledFor);

    auto cancelled = *await(context.api.cancelAccountDeletion("device-1", handle));
    EXPECT_EQ(cancelled.value, std::optional<bool>(true));
    cancelled = *await(context.api.cancelAccountDeletion("device-1", handle));
    // Cancelling with nothing pending is a valid answer of false, not an error, so the value must
    // be present and false.
    EXPECT_EQ(cancelled.value, std::optional<bool>(false));

    // A staff grant may not delete the owner's account: the refusal's message reaches the caller.
    standin::account::addStaffPassword(*standin, handle, QStringLiteral("staff-9"));
    // This login replaces the owner's grant, which is what makes the next deletion request go out
    // as staff.
    ASSERT_TRUE(*await(context.api.staffLogin("device-9", QStringLiteral("staff-9"), handle)));
    auto refused = *await(context.api.requestAccountDeletion("device-9", handle));
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->text.contains(QStringLiteral("403")));
}

TEST_F(KavloApiTest, DeletionCallsReportEveryFailure) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* errorText;  // nullptr: a value comes back
        // Compared only in rows where errorText is null; the other rows leave it at 0.
        int graceDays = 0;
    };
    // A missing grace_days falls back to 30, but a missing or unreadable scheduled_for fails the
    // whole call. The error text is the service's message if there is one, otherwise
    // delete_failed, and for statuses other than 200 it begins with the HTTP code.
    const Case cases[] = {
        {"no grace days", 200, R"({"success":true,"scheduled_for":"2030-01-02T03:04:05Z"})", nullptr, 30},
        {"grace days 7.0", 200, R"({"success":true,"scheduled_for":"2030-01-02T03:04:05Z","grace_days":7.0})", nullptr, 7},
        {"no scheduled_for", 200, R"({"success":true,"grace_days":30})", "delete_failed"},
        {"bad scheduled_for", 200, R"({"success":true,"scheduled_for":"soon"})", "delete_failed"},
        {"proof required", 200, R"({"success":false,"message":"proof_required"})", "proof_required"},
        {"no message", 200, R"({"success":false})", "delete_failed"},
        {"403", 403, R"({"success":false})", "HTTP 403"},
        {"500", 500, "", "HTTP 500"},
        {"malformed", 200, "<html>", "delete_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin->scriptFault({QStringLiteral("/api/account/delete-request"), 1, c.status, c.body, 0, false});
        auto outcome = *await(context.api.requestAccountDeletion("device-1", handle));
        if (!c.errorText) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(outcome.value->graceDays, c.graceDays);
            // The client returns local time, so both sides are compared in UTC to get the same
            // result in any time zone.
            EXPECT_EQ(outcome.value->scheduledFor.toUTC(), QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_TRUE(outcome.error->text.startsWith(QString::fromLatin1(c.errorText))) << outcome.error->text.toStdString();
        }
    }
    for (const Answer& a : {Answer{"time-out", 0, "", true}, Answer{"refused", 0, "", false, true}}) {
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/account/delete-cancel"));
        EXPECT_TRUE(await(context.api.cancelAccountDeletion("device-1", handle))->error);
        restore();
    }
    standin->scriptFault({QStringLiteral("/api/account/delete-cancel"), 1, 200, R"({"success":false})", 0, false});
    EXPECT_EQ(await(context.api.cancelAccountDeletion("device-1", handle))->error->text, "cancel_failed");
}

TEST_F(KavloApiTest, DeletionStatusTable) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        // Whether a status comes back at all; pending and dated are checked only when it does.
        bool some;
        bool pending = false;
        bool dated = false;
    };
    // The two members are treated differently: a pending that is not a boolean reads as false,
    // while a scheduled_for that is present but unreadable discards the whole status, even next to
    // a valid pending.
    const Case cases[] = {
        {"pending without date", 200, R"({"success":true,"pending":true})", true, true, false},
        {"pending with date", 200, R"({"success":true,"pending":true,"scheduled_for":"2030-01-02T03:04:05Z"})", true, true, true},
        {"pending as text", 200, R"({"success":true,"pending":"yes"})", true, false, false},
        {"date not a text", 200, R"({"success":true,"pending":true,"scheduled_for":5})", false},
        {"date garbage", 200, R"({"success":true,"scheduled_for":"tomorrow"})", false},
        {"success false", 200, R"({"success":false,"pending":true})", false},
        {"401", 401, R"({"success":false})", false},
        {"500", 500, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin->scriptFault({QStringLiteral("/api/account/deletion-status"), 1, c.status, c.body, 0, false});
        auto status = *await(context.api.fetchDeletionStatus("device-1", handle));
        ASSERT_EQ(status.has_value(), c.some);
        if (!c.some) continue;
        EXPECT_EQ(status->pending, c.pending);
        EXPECT_EQ(status->scheduledFor.has_value(), c.dated);
    }
}

TEST_F(KavloApiTest, VersionProbe) {
    auto reply = *await(context.api.checkForUpdate());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(KavloApi::isSuccess(reply));
    for (const Answer& a : failures) {
        // Skips the two 200 rows whose body is a readable JSON object. Malformed text and an array
        // stay in, as they must give an empty reply.
        if (a.status == 200 && std::string(a.name) != "200 malformed" && std::string(a.name) != "200 array") continue;
        SCOPED_TRACE(a.name);
        arrange(a, QStringLiteral("/version"));
        EXPECT_FALSE(*await(context.api.checkForUpdate()));
        restore();
    }
    // The home's probe gives up after its own limit, long before the client's.
    standin->scriptFault({QStringLiteral("/api/version"), 1, 0, {}, 3000, false});
    // The 300 ms limit has to end the call before the 2 s wait does. If the probe kept the
    // client's 30 s limit, the answer would come after about 3 s and the wait would run out first.
    EXPECT_FALSE(*await(context.api.checkForUpdate(std::chrono::milliseconds(300)), std::chrono::seconds(2)));
}

TEST_F(KavloApiTest, OtpCallsHandOverEveryMapAndNetworkOtherwise) {
    struct Case {
        Answer answer;
        const char* code;   // expected "code" member
        bool success;
    };
    // A JSON object is handed over whatever its status, as the 429 row shows; anything else
    // becomes a reply with the code "network". In the 200 row success is true although verified is
    // false, so callers must check verified separately.
    const Case cases[] = {
        {{"429 map", 429, R"({"success":false,"code":"otp_rate_limited"})"}, "otp_rate_limited", false},
        {{"200 verified", 200, R"({"success":true,"verified":false,"retriesLeft":2})"}, "", true},
        {{"500 text", 500, "Internal error"}, "network", false},
        {{"200 malformed", 200, "{"}, "network", false},
        {{"time-out", 0, "", true}, "network", false},
        {{"refused", 0, "", false, true}, "network", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.name);
        arrange(c.answer, QStringLiteral("/otp/verify"));
        const Json reply = *await(context.api.otpVerify("sms", "device-1", "123456", "+22236123456", handle));
        EXPECT_EQ(KavloApi::isSuccess(reply), c.success);
        EXPECT_EQ(json::text(reply, "code"), QString::fromLatin1(c.code));
        restore();
    }
    // Without a grant the strict stand-in answers 401 with a map, which is handed back as it is.
    const Json unauthorised = *await(context.api.otpSend("sms", "device-1", "ar", "+22236123456", handle));
    EXPECT_EQ(json::text(unauthorised, "code"), "unauthorized");
}

TEST_F(KavloApiTest, RegisterHandleCarriesTheGrantAndIgnoresFailures) {
    auto statuses = std::make_shared<QList<int>>();
    auto record = [statuses](const HttpRequest&, HttpResponse& r) { statuses->append(r.status); };
    // Both hooks are needed to see every status, since failed answers go to the error hook. One
    // answer reaches just one of them, otherwise the list below would hold duplicates.
    context.api.client().addResponseInterceptor(record);
    context.api.client().addErrorInterceptor(record);

    EXPECT_TRUE(awaitDone(context.api.registerHandle("device-1", handle)));  // no grant: 401, ignored
    ASSERT_TRUE(linkOwner(email, handle));
    EXPECT_TRUE(awaitDone(context.api.registerHandle("device-1", handle)));
    EXPECT_TRUE(awaitDone(context.api.registerHandle("device-1", QStringLiteral("KVL-AAAA-BBBB"))));  // another workspace
    // Four entries for three registrations: the first 200 belongs to linkOwner.
    EXPECT_EQ(*statuses, (QList<int>{401, 200, 200, 403}));
}

TEST_F(KavloApiTest, GrantReachesBothClientsAtTheNextRequest) {
    standin->route(standin::Method::Get, QStringLiteral("/api/sync/echo"), [](const QHttpServerRequest& r) {
        return standin::Reply::json("{\"authorization\":\"" + r.value("Authorization") + "\"}");
    });
    standin->route(standin::Method::Get, QStringLiteral("/api/echo"), [](const QHttpServerRequest& r) {
        return standin::Reply::json("{\"authorization\":\"" + r.value("Authorization") + "\"}");
    });
    // The same /echo path leads to a different route for each client because their base addresses
    // differ.
    HttpClient sync(standin.baseUrl() + QStringLiteral("/api/sync"));
    context.syncAuth.attach(sync);
    auto authOf = [](HttpClient& c) {
        auto r = await(c.get(QStringLiteral("/echo")));
        // The marker keeps a failed call apart from an empty string, which means that no
        // Authorization header was sent.
        return r && r->jsonObject() ? json::text(*r->jsonObject(), "authorization") : QStringLiteral("<failed>");
    };
    EXPECT_EQ(authOf(context.api.client()), "");
    EXPECT_EQ(authOf(sync), "");
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-1"))));
    EXPECT_EQ(authOf(context.api.client()), "Bearer g-1");
    EXPECT_EQ(authOf(sync), "Bearer g-1");
    // Saving an empty grant must drop the header entirely, not send "Bearer " with nothing after
    // it.
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QString())));
    EXPECT_EQ(authOf(context.api.client()), "");
    EXPECT_EQ(authOf(sync), "");
}

TEST_F(KavloApiTest, ServerNotificationsFollowTheGrantsWorkspace) {
    ASSERT_TRUE(linkOwner(email, handle));
    const qint64 first = standin::account::addNotification(*standin, {}, QStringLiteral("Hello all"), QStringLiteral("broadcast"));
    standin::account::addNotification(*standin, QStringLiteral("Paid"), QStringLiteral("Payment approved"),
                                      QStringLiteral("payment_approved"), {}, handle);
    standin::account::addNotification(*standin, {}, QStringLiteral("Other shop"), {}, {}, QStringLiteral("KVL-0000-1111"));
    standin::account::addNotification(*standin, {}, QStringLiteral("Other device"), {}, QStringLiteral("device-2"));

    auto fetch = [&](qint64 since) {
        // The query names the device but no workspace, so the service can learn the workspace only
        // from the grant added to the request.
        HttpRequest r;
        r.path = QStringLiteral("/notifications");
        r.query = {{"device_id", "device-1"}, {"since", QString::number(since)}, {"lang", "fr"}};
        return *await(context.api.client().send(r));
    };
    const HttpResponse all = fetch(0);
    ASSERT_TRUE(all.ok());
    // The fallback to an empty value makes a missing member fail the size check instead of
    // throwing.
    const Json items = json::field(*all.jsonObject(), "notifications") ? all.jsonObject()->at("notifications") : Json();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(json::text(items[0], "message"), "Hello all");
    EXPECT_EQ(json::text(items[1], "title"), "Paid");
    // since excludes the id it names. If the broadcast has id 1 and "Paid" has id 2, asking since
    // 2 returns neither.
    EXPECT_EQ(fetch(first + 1).jsonObject()->at("notifications").size(), 0u);
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("forged"))));
    // An unknown grant is refused outright; the service does not fall back to showing just the
    // broadcasts.
    EXPECT_EQ(fetch(0).status, 401);
}

}  // namespace
