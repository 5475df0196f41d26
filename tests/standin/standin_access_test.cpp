// The stand-in checks who asks as the real server would: each grant is good for its own device
// only and dies with the device's removal, a staff login needs a staff member's password, and
// the account phone and support's resets are the owner's.
#include "await.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_requests.h"
#include "standin_sync.h"

#include <QCryptographicHash>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kavlo_test::await;
using Json = nlohmann::ordered_json;

namespace {

const QString kWorkspace = QStringLiteral("KVL-1A2B-3C4D");
const QString kEmail = QStringLiteral("owner@example.com");

class StandinAccessTest : public ::testing::Test {
protected:
    StandinAccessTest() {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin);
    }

    // A null `body`, the default, is sent as no bytes at all and not as the JSON text "null". An
    // empty JSON object would still go out as "{}".
    HttpResponse call(const QByteArray& method, const QString& path, const QString& grant, const Json& body = nullptr,
                      QList<std::pair<QString, QString>> query = {}) {
        const QByteArray text = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        return kavlo_test::standinRequest(client, method, path, grant, text, std::move(query));
    }

    // The owner's Google sign-in on a device: the grant it is given.
    QString ownerSignIn(const QString& device) {
        const Json body{{"email", kEmail.toStdString()},
                        {"device_id", device.toStdString()},
                        {"user_handle", kWorkspace.toStdString()},
                        {"id_token", standin::google::issueIdToken(*standin, kEmail).toStdString()}};
        const auto reply = call("POST", QStringLiteral("/api/auth/google-link"), {}, body).jsonObject();
        // This is EXPECT and not ASSERT because a fatal assertion can only stand in a function
        // that returns void. After a failure the caller gets an empty string and the test runs on
        // with that as its grant.
        EXPECT_TRUE(reply && reply->contains("link_grant"));
        return reply ? QString::fromStdString(reply->value("link_grant", "")) : QString();
    }

    HttpResponse staffLogin(const QString& device, const QString& password) {
        return call("POST", QStringLiteral("/api/auth/staff-login"), {},
                    Json{{"workspace_id", kWorkspace.toStdString()},
                         {"password", password.toStdString()},
                         {"device_id", device.toStdString()}});
    }

    // A refused login gives an empty string whether the answer is no JSON object or merely lacks
    // "staff_grant", so callers can test for "no grant" with isEmpty() alone.
    static QString grantOf(const HttpResponse& r) {
        const auto reply = r.jsonObject();
        return reply ? QString::fromStdString(reply->value("staff_grant", "")) : QString();
    }

    // The sync requests and the staff login name the workspace "workspace_id"; the Google sign-in,
    // code, phone and reset requests send the same value as "user_handle". This helper fits the
    // first kind only.
    static Json identity(const QString& device) {
        return Json{{"workspace_id", kWorkspace.toStdString()}, {"device_id", device.toStdString()}};
    }
    static QList<std::pair<QString, QString>> identityQuery(const QString& device) {
        return {{QStringLiteral("workspace_id"), kWorkspace}, {QStringLiteral("device_id"), device}};
    }

    // The `since` time lies before every "updated_at" used in these tests.
    HttpResponse pull(const QString& device, const QString& grant) {
        auto query = identityQuery(device);
        query.append({QStringLiteral("since"), QStringLiteral("2000-01-01T00:00:00.000Z")});
        return call("GET", QStringLiteral("/api/sync/pull"), grant, nullptr, query);
    }
    // Each call sends one blob with the same fixed "updated_at", so this helper suits tests where
    // the time plays no part. The base test further down builds its own blobs to vary times and
    // bases.
    HttpResponse push(const QString& device, const QString& grant, const std::string& key, const std::string& data) {
        Json body = identity(device);
        body["blobs"] = Json::array({Json{{"db_name", "kavlo"}, {"key", key}, {"data", data},
                                         {"updated_at", "2024-03-05T14:07:09.120"}}});
        return call("POST", QStringLiteral("/api/sync/push"), grant, body);
    }
    HttpResponse link(const QString& device, const QString& grant, bool claim) {
        Json body = identity(device);
        body["claim"] = claim;
        return call("POST", QStringLiteral("/api/sync/link"), grant, body);
    }
    // `device` is the one that asks and has to match the grant; `target` is the one to be removed.
    // The DELETE request carries both in a JSON body.
    HttpResponse unlink(const QString& device, const QString& grant, const QString& target) {
        Json body = identity(device);
        body["target_device_id"] = target.toStdString();
        return call("DELETE", QStringLiteral("/api/sync/unlink"), grant, body);
    }
    HttpResponse devices(const QString& device, const QString& grant) {
        return call("GET", QStringLiteral("/api/sync/devices"), grant, nullptr, identityQuery(device));
    }
    // The path is a parameter because the deletion status and both reset flags are asked for with
    // the same two query members.
    HttpResponse resetFlag(const char* path, const QString& device, const QString& grant) {
        return call("GET", QString::fromLatin1(path), grant, nullptr,
                    {{QStringLiteral("device_id"), device}, {QStringLiteral("user_handle"), kWorkspace}});
    }
    // The phone number is fixed here, and the phone test looks up the code and confirms the number
    // by the same literal, so they have to change together.
    HttpResponse otpSend(const QString& device, const QString& grant) {
        return call("POST", QStringLiteral("/api/otp/send"), grant,
                    Json{{"phone", "+22212345678"}, {"device_id", device.toStdString()},
                         {"user_handle", kWorkspace.toStdString()}, {"channel", "sms"}});
    }

    // Status 403 alone is not enough, since a live grant used on the wrong device gets 403 too.
    // Only an answer whose "evicted" is true counts; a missing member or a body that is no JSON
    // object gives false.
    static bool saysEvicted(const HttpResponse& r) {
        const auto body = r.jsonObject();
        return r.status == 403 && body && body->value("evicted", false);
    }

    // `client` takes its address from `standin`, so `standin` has to be declared first.
    // Destruction runs the other way round: the client goes before the server it talks to.
    kavlo_test::InProcessStandin standin;
    HttpClient client{standin.baseUrl()};
};

TEST_F(StandinAccessTest, AGrantIsGoodForItsOwnDeviceOnly) {
    const QString grantA = ownerSignIn(QStringLiteral("device-A"));
    // These two calls prove that the grant works on device-A, so the refusals below come from the
    // device id and not from a bad grant.
    ASSERT_EQ(link(QStringLiteral("device-A"), grantA, true).status, 200);
    ASSERT_EQ(pull(QStringLiteral("device-A"), grantA).status, 200);

    const QString other = QStringLiteral("device-B");
    EXPECT_EQ(pull(other, grantA).status, 403);
    EXPECT_EQ(push(other, grantA, "k", "[1]").status, 403);
    EXPECT_EQ(link(other, grantA, true).status, 403) << "no claim for another device";
    EXPECT_EQ(devices(other, grantA).status, 403);
    EXPECT_EQ(unlink(other, grantA, QStringLiteral("device-A")).status, 403);
    EXPECT_EQ(otpSend(other, grantA).status, 403);
    EXPECT_EQ(resetFlag("/api/account/deletion-status", other, grantA).status, 403);
    // The refused claim did not enrol device-B, and the refused unlink did not remove device-A.
    EXPECT_EQ(standin::sync::linkedDevices(*standin, kWorkspace), QStringList{"device-A"});
    EXPECT_FALSE(standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("k")));
}

TEST_F(StandinAccessTest, AnUnlinkedDeviceIsCutOffUntilTheOwnerSignsInOnItAgain) {
    const QString grantA = ownerSignIn(QStringLiteral("device-A"));
    const QString grantB = ownerSignIn(QStringLiteral("device-B"));
    const QString a = QStringLiteral("device-A");
    const QString b = QStringLiteral("device-B");
    ASSERT_EQ(link(a, grantA, true).status, 200);
    ASSERT_EQ(link(b, grantB, true).status, 200);
    ASSERT_EQ(unlink(a, grantA, b).status, 200);

    // Every sync request of the removed device is told it was removed, a claim included.
    EXPECT_TRUE(saysEvicted(pull(b, grantB)));
    EXPECT_TRUE(saysEvicted(push(b, grantB, "k", "[1]")));
    EXPECT_TRUE(saysEvicted(link(b, grantB, true)));
    EXPECT_TRUE(saysEvicted(devices(b, grantB)));
    EXPECT_TRUE(saysEvicted(unlink(b, grantB, a)));
    // The account service no longer knows the grant.
    EXPECT_EQ(otpSend(b, grantB).status, 401);
    // A live grant sent for another device gets 403 in the test above; this one gets 401 because
    // the grant itself is no longer accepted.
    EXPECT_EQ(resetFlag("/api/subscriptions/app-lock-reset", b, grantB).status, 401);
    EXPECT_EQ(standin::sync::linkedDevices(*standin, kWorkspace), QStringList{"device-A"});
    // The push refused above used the key "k", so an empty result shows that nothing of it was
    // stored.
    EXPECT_FALSE(standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("k")));
    // The other device goes on.
    EXPECT_EQ(pull(a, grantA).status, 200);

    // A new sign-in on the device gives a new grant, with which its claim enrols it again.
    const QString again = ownerSignIn(b);
    EXPECT_EQ(link(b, again, true).status, 200);
    EXPECT_EQ(pull(b, again).status, 200);
    EXPECT_TRUE(saysEvicted(pull(b, grantB))) << "the old grant stays revoked";
}

// The device is removed here by a direct call to evictDevice and not by an unlink request. The
// same pull is made before and after it, so the eviction is the only change between the 200 and
// the refusal.
TEST_F(StandinAccessTest, AnEvictionRevokesTheDevicesStaffGrantsToo) {
    ownerSignIn(QStringLiteral("device-A"));
    standin::account::addStaffPassword(*standin, kWorkspace, QStringLiteral("pw-1"));
    const QString staff = grantOf(staffLogin(QStringLiteral("device-S"), QStringLiteral("pw-1")));
    ASSERT_FALSE(staff.isEmpty());
    // The staff device pulls without a link request first: its login grant is enough.
    ASSERT_EQ(pull(QStringLiteral("device-S"), staff).status, 200);
    standin::sync::evictDevice(*standin, kWorkspace, QStringLiteral("device-S"));
    EXPECT_TRUE(saysEvicted(pull(QStringLiteral("device-S"), staff)));
}

// Gives the lowercase hex SHA-256 of the password, which is the form the "password" members of the
// synced staff list hold.
QString digest(const char* password) {
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(password), QCryptographicHash::Sha256).toHex());
}

// One row of the login table: what the workspace knows beforehand, the password then typed, and
// the status expected. Both sources are optional, and a row with neither checks that an unknown
// workspace setup lets nobody in.
struct StaffCase {
    const char* name;
    const char* registered;  // a password the owner registered here, or null
    std::string staffList;   // the synced "kavlo_app_users" text, or empty for none
    const char* password;
    int status;
};

// GoogleTest finds this overload by the type of its argument and uses it to show the parameter.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const StaffCase& c, std::ostream* os) { *os << c.name; }

class StaffLogin : public StandinAccessTest, public ::testing::WithParamInterface<StaffCase> {};

TEST_P(StaffLogin, AcceptsOnlyAStaffMembersPassword) {
    const StaffCase& c = GetParam();
    const QString owner = ownerSignIn(QStringLiteral("device-A"));
    if (c.registered) standin::account::addStaffPassword(*standin, kWorkspace, QString::fromUtf8(c.registered));
    // The list arrives by an ordinary owner push, which has to answer 200 even for text that is
    // not JSON. Such a text is thus stored first, and the login that reads it has to cope with it.
    if (!c.staffList.empty()) ASSERT_EQ(push(QStringLiteral("device-A"), owner, "kavlo_app_users", c.staffList).status, 200);
    const HttpResponse r = staffLogin(QStringLiteral("device-S"), QString::fromUtf8(c.password));
    EXPECT_EQ(r.status, c.status);
    // A grant must be present exactly when 200 is expected. For a 401 row the right side is true,
    // so a refusal that still handed out a grant would fail here.
    EXPECT_EQ(grantOf(r).isEmpty(), c.status != 200);
}

// The list holds digests while the cases log in with the plain text: "till-1" matches Sami's entry
// and "desk-2" Lea's, whereas "till-2" matches neither and gets 401.
const std::string kStaffList = R"([{"id":"1","name":"Sami","password":")" + digest("till-1").toStdString() +
                               R"(","role":"seller","cashBox":false},{"id":"2","name":"Lea","password":")" +
                               digest("desk-2").toStdString() + R"(","role":"supervisor","cashBox":true}])";

// The row names become part of the test names, so they have to be unique and may hold only
// letters, digits and underscores. The deep list is 100000 opening brackets and as many closing
// ones: well-formed JSON whose nesting could exhaust the stack of a recursive reader, so the login
// has to answer 401 and not crash.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaffLogin,
    ::testing::Values(
        StaffCase{"nothing_registered_refuses_any_password", nullptr, "", "anything", 401},
        StaffCase{"registered_password", "pw-1", "", "pw-1", 200},
        StaffCase{"another_password_than_registered", "pw-1", "", "pw-2", 401},
        StaffCase{"synced_seller", nullptr, kStaffList, "till-1", 200},
        StaffCase{"synced_supervisor", nullptr, kStaffList, "desk-2", 200},
        StaffCase{"not_in_the_synced_list", nullptr, kStaffList, "till-2", 401},
        StaffCase{"an_empty_password", nullptr, kStaffList, "", 401},
        StaffCase{"a_list_that_is_not_json", nullptr, "[{\"password\":", "till-1", 401},
        StaffCase{"a_list_nested_too_deep", nullptr, std::string(100000, '[') + std::string(100000, ']'), "till-1", 401}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandinAccessTest, TheDigestOfAStaffAccountIsNotItsPassword) {
    const QString owner = ownerSignIn(QStringLiteral("device-A"));
    ASSERT_EQ(push(QStringLiteral("device-A"), owner, "kavlo_app_users", kStaffList).status, 200);
    // A login that compared the typed text directly with the stored member would find them equal
    // and answer 200. The 401 shows that knowing the synced list is not enough to log in.
    EXPECT_EQ(staffLogin(QStringLiteral("device-S"), digest("till-1")).status, 401);
}

TEST_F(StandinAccessTest, ThePhoneAndTheResetFlagsAreTheOwnersOnly) {
    const QString owner = ownerSignIn(QStringLiteral("device-A"));
    standin::account::addStaffPassword(*standin, kWorkspace, QStringLiteral("pw-1"));
    const QString staff = grantOf(staffLogin(QStringLiteral("device-S"), QStringLiteral("pw-1")));
    ASSERT_FALSE(staff.isEmpty());
    standin::account::setResetFlags(*standin, kWorkspace, true, true);

    // Even with a number the staff device confirmed itself, the phone is not changed.
    ASSERT_EQ(otpSend(QStringLiteral("device-S"), staff).status, 200);
    const QString code = *standin::account::lastOtpCode(*standin, QStringLiteral("+22212345678"));
    ASSERT_EQ(call("POST", QStringLiteral("/api/otp/verify"), staff,
                   Json{{"phone", "+22212345678"}, {"otp", code.toStdString()}, {"device_id", "device-S"},
                        {"user_handle", kWorkspace.toStdString()}})
                  .status,
              200);
    const Json phone{{"device_id", "device-S"}, {"user_handle", kWorkspace.toStdString()}, {"phone", "+22212345678"}};
    // The number was confirmed with a 200 just before, so this 403 is about who asks and not about
    // an unconfirmed phone.
    EXPECT_EQ(call("POST", QStringLiteral("/api/account/phone"), staff, phone).status, 403);
    EXPECT_FALSE(standin::account::accountPhone(*standin, kWorkspace));

    const std::pair<const char*, const char*> flags[] = {{"/api/subscriptions/app-lock-reset", "app_lock_reset"},
                                                         {"/api/subscriptions/inv-pwd-reset", "inv_pwd_reset"}};
    for (const auto& [path, member] : flags) {
        SCOPED_TRACE(path);
        EXPECT_EQ(resetFlag(path, QStringLiteral("device-S"), staff).status, 403);
        // The flag was neither read nor used up by the refusal: the owner gets it, once.
        const auto first = resetFlag(path, QStringLiteral("device-A"), owner).jsonObject();
        ASSERT_TRUE(first);
        // The fallback is the opposite of the value expected, here and for the second answer
        // below, so an answer that lacks the member fails both checks.
        EXPECT_TRUE(first->value(member, false));
        const auto second = resetFlag(path, QStringLiteral("device-A"), owner).jsonObject();
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->value(member, true));
    }
}

}  // namespace

namespace {

// A push may name the text it was merged from; the stand-in takes it only while it holds that text.
TEST_F(StandinAccessTest, APushMergedFromATextTheServerNoLongerHoldsIsRefusedWhole) {
    const QString device = QStringLiteral("device-A");
    const QString grant = ownerSignIn(device);
    ASSERT_EQ(link(device, grant, true).status, 200);
    // `base`: the text the blob names as the one it was merged from (none: it names none).
    const auto blob = [](const char* key, const char* data, const char* time, const char* base) {
        Json b{{"db_name", "kavlo"}, {"key", key}, {"data", data}, {"updated_at", time}};
        // `base` is given as plain text and sent as its digest: "[1]" goes out as the SHA-256 of
        // those three characters. With nullptr the member is left out altogether, which is not the
        // same as an empty base.
        if (base) b["base_sha256"] = QCryptographicHash::hash(QByteArray(base), QCryptographicHash::Sha256).toHex().toStdString();
        return b;
    };
    const auto send = [&](Json blobs) {
        Json body = identity(device);
        body["blobs"] = std::move(blobs);
        const auto reply = call("POST", QStringLiteral("/api/sync/push"), grant, body).jsonObject();
        // Every push in this test has to answer with "base_checked" true, the refused ones
        // included.
        EXPECT_TRUE(reply && reply->value("base_checked", false));
        // Maps the key of each refused blob to the reason given. An answer without "rejected"
        // leaves it empty, which equals Refused{}. The database name is dropped, as all blobs here
        // are in "kavlo".
        std::map<std::string, std::string> refused;
        if (reply)
            for (const Json& r : reply->value("rejected", Json::array()))
                refused[r.value("key", "")] = r.value("reason", "");
        return refused;
    };
    const auto held = [this](const char* key) {
        return standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QString::fromLatin1(key));
    };
    using Refused = std::map<std::string, std::string>;
    // Nothing held yet: any base goes; no base named: taken as ever.
    EXPECT_EQ(send(Json::array({blob("a", "[1]", "2024-03-05T14:00:00.000", "[0]"),
                                blob("b", "[1]", "2024-03-05T14:00:00.000", nullptr)})),
              Refused{});
    // Merged from the text held: taken.
    EXPECT_EQ(send(Json::array({blob("a", "[2]", "2024-03-05T14:01:00.000", "[1]")})), Refused{});
    EXPECT_EQ(held("a"), std::optional<std::string>("[2]"));
    // Merged from the text before it (whatever the times say): refused, and the other blob of the
    // push with it.
    EXPECT_EQ(send(Json::array({blob("a", "[3]", "2024-03-05T14:01:00.000", "[1]"),
                                blob("b", "[3]", "2024-03-05T14:02:00.000", "[1]")})),
              (Refused{{"a", "base_changed"}, {"b", "change_refused"}}));
    EXPECT_EQ(held("a"), std::optional<std::string>("[2]"));
    // This blob named "[1]", the very text held for "b", so its own base was right. It stayed out
    // only because "a" in the same push named an outdated one.
    EXPECT_EQ(held("b"), std::optional<std::string>("[1]"));
    // A push that names no base keeps today's rule: the last one to arrive is the server's copy.
    EXPECT_EQ(send(Json::array({blob("a", "[4]", "2024-03-05T14:03:00.000", nullptr)})), Refused{});
    EXPECT_EQ(held("a"), std::optional<std::string>("[4]"));

    // The digest kept beside a stored text is its own; a text a tool wrote into the table without
    // one is checked by its own digest all the same (made at the first check, then kept).
    const auto keptDigest = [this](const char* key) {
        // Reads the digest table directly, so a look here cannot itself cause a digest to be made.
        // No row gives nullopt, which is kept apart from a wrong digest.
        SQLite::Statement q(standin->db(), "SELECT sha256 FROM sync_blob_sha256 WHERE db_name = 'kavlo' AND key = ?");
        q.bind(1, key);
        return q.executeStep() ? std::optional<std::string>(q.getColumn(0).getString()) : std::nullopt;
    };
    const auto sha = [](const char* text) {
        return QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha256).toHex().toStdString();
    };
    EXPECT_EQ(keptDigest("a"), sha("[4]"));
    // Replaces the "[4]" held for "a" with "[9]" behind the push route's back.
    SQLite::Statement tool(standin->db(), "INSERT OR REPLACE INTO sync_blobs (workspace_id, db_name, key, data, updated_at,"
                                          " received_us, device_id) VALUES (?, 'kavlo', 'a', '[9]', '2024-03-05T14:04:00.000Z',"
                                          " 1, 'tool')");
    tool.bind(1, kWorkspace.toStdString());
    tool.exec();
    // The digest of "[4]" has to be gone as soon as the text changes; had it stayed, the next push
    // naming "[4]" would be matched against a text no longer held.
    EXPECT_FALSE(keptDigest("a"));
    EXPECT_EQ(send(Json::array({blob("a", "[10]", "2024-03-05T14:05:00.000", "[4]")})), (Refused{{"a", "base_changed"}}));
    // The refused push stored no text, yet its check left the digest of "[9]" behind. The next
    // push names "[9]" and is therefore taken.
    EXPECT_EQ(keptDigest("a"), sha("[9]"));
    EXPECT_EQ(send(Json::array({blob("a", "[10]", "2024-03-05T14:05:00.000", "[9]")})), Refused{});
    EXPECT_EQ(held("a"), std::optional<std::string>("[10]"));
    EXPECT_EQ(keptDigest("a"), sha("[10]"));
}

}  // namespace
