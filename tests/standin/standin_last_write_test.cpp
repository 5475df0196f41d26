// The stand-in as a server that keeps the last write: it never reads the base a push names, so a
// push is never refused for it and the answer never says "base_checked"; everything else it checks
// (grants, the staff rules, the blobs it was told to refuse) stays as in its own mode.
#include "await.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_requests.h"
#include "standin_sync.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

using kavlo_test::await;
using Json = nlohmann::ordered_json;

namespace last_write_server {

const QString kWorkspace = QStringLiteral("KVL-1A2B-3C4D");
const QString kEmail = QStringLiteral("owner@example.com");
const QString kDevice = QStringLiteral("device-A");

std::string sha(const char* text) {
    return QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha256).toHex().toStdString();
}

// `base`: what the blob names as the text it was merged from (a JSON value, put as it is; null:
// it names none).
Json blob(const char* key, const char* data, const char* time, Json base = nullptr) {
    Json b{{"db_name", "kavlo"}, {"key", key}, {"data", data}, {"updated_at", time}};
    if (!base.is_null()) b["base_sha256"] = std::move(base);
    return b;
}

class StandinLastWriteTest : public ::testing::Test {
protected:
    // A fresh stand-in in the mode asked for, the device signed in and linked.
    void start(bool lastWriteWins) {
        server = std::make_unique<kavlo_test::InProcessStandin>();
        client.setBaseUrl(server->baseUrl());
        standin::registerAccountRoutes(**server);
        standin::registerGoogleRoutes(**server);
        standin::registerSyncRoutes(**server, standin::SyncOptions{.lastWriteWins = lastWriteWins});
        grant = signIn(kDevice);
        ASSERT_EQ(call(QStringLiteral("/api/sync/link"), grant, Json{{"workspace_id", kWorkspace.toStdString()},
                                                                    {"device_id", kDevice.toStdString()},
                                                                    {"claim", true}})
                      .status,
                  200);
    }

    HttpResponse call(const QString& path, const QString& withGrant, const Json& body) {
        return kavlo_test::standinPost(client, path, withGrant, body);
    }

    QString signIn(const QString& device) {
        const Json body{{"email", kEmail.toStdString()},
                        {"device_id", device.toStdString()},
                        {"user_handle", kWorkspace.toStdString()},
                        {"id_token", standin::google::issueIdToken(**server, kEmail).toStdString()}};
        return kavlo_test::answerText(call(QStringLiteral("/api/auth/google-link"), {}, body), "link_grant");
    }

    // The push's answer: the blobs it refused (key and reason), and whether it said it checked bases.
    struct Answer {
        std::map<std::string, std::string> refused;
        bool baseChecked = false;
    };
    Answer push(Json blobs, const QString& withGrant = {}) {
        const Json body{{"workspace_id", kWorkspace.toStdString()}, {"device_id", kDevice.toStdString()},
                        {"blobs", std::move(blobs)}};
        const auto reply = call(QStringLiteral("/api/sync/push"), withGrant.isEmpty() ? grant : withGrant, body).jsonObject();
        Answer answer;
        EXPECT_TRUE(reply && reply->value("success", false));
        if (!reply) return answer;
        answer.baseChecked = reply->contains("base_checked");
        for (const Json& r : reply->value("rejected", Json::array())) answer.refused[r.value("key", "")] = r.value("reason", "");
        return answer;
    }

    std::optional<std::string> held(const char* key) {
        return standin::sync::blobData(**server, kWorkspace, QStringLiteral("kavlo"), QString::fromLatin1(key));
    }

    std::unique_ptr<kavlo_test::InProcessStandin> server;
    HttpClient client{QString()};
    QString grant;
};

using Refused = std::map<std::string, std::string>;

TEST_F(StandinLastWriteTest, EveryPushIsTakenWhateverBaseItNamesAndTheLastOneIsKept) {
    start(true);
    // The pushes the checking stand-in refuses for their base, each one taken here, in the order of
    // arrival (not of "updated_at").
    struct Case {
        const char* what;
        Json blobs;
        const char* a;  // what the server then holds under "a"
    };
    const std::vector<Case> cases{
        {"nothing held yet", Json::array({blob("a", "[1]", "2024-03-05T14:00:00.000", sha("[0]"))}), "[1]"},
        {"merged from the text held", Json::array({blob("a", "[2]", "2024-03-05T14:01:00.000", sha("[1]"))}), "[2]"},
        {"merged from an older text, with another blob",
         Json::array({blob("a", "[3]", "2024-03-05T14:01:00.000", sha("[1]")),
                      blob("b", "[3]", "2024-03-05T14:02:00.000", sha("[1]"))}),
         "[3]"},
        {"dated before the text held", Json::array({blob("a", "[4]", "2024-03-05T13:00:00.000", sha("[0]"))}), "[4]"},
        {"a base that is no digest", Json::array({blob("a", "[5]", "2024-03-05T14:03:00.000", "not a digest")}), "[5]"},
        {"a base that is no text", Json::array({blob("a", "[6]", "2024-03-05T14:04:00.000", Json::array({1}))}), "[6]"},
        {"no base", Json::array({blob("a", "[7]", "2024-03-05T14:05:00.000")}), "[7]"},
    };
    for (const Case& c : cases) {
        const Answer answer = push(c.blobs);
        EXPECT_EQ(answer.refused, Refused{}) << c.what;
        EXPECT_FALSE(answer.baseChecked) << c.what << ": this server says nothing of bases";
        EXPECT_EQ(held("a"), std::optional<std::string>(c.a)) << c.what;
    }
    EXPECT_EQ(held("b"), std::optional<std::string>("[3]"));
}

TEST_F(StandinLastWriteTest, TheOwnModeStillRefusesThePushTheLastWriteModeTakes) {
    // The same two pushes against each mode: only the stand-in's own refuses the second.
    for (const bool lastWriteWins : {false, true}) {
        SCOPED_TRACE(lastWriteWins ? "last write wins" : "checks the base");
        start(lastWriteWins);
        EXPECT_EQ(push(Json::array({blob("a", "[1]", "2024-03-05T14:00:00.000")})).refused, Refused{});
        const Answer stale = push(Json::array({blob("a", "[2]", "2024-03-05T14:01:00.000", sha("[0]"))}));
        EXPECT_EQ(stale.baseChecked, !lastWriteWins);
        const Refused refused = lastWriteWins ? Refused{} : Refused{{"a", "base_changed"}};
        EXPECT_EQ(stale.refused, refused);
        EXPECT_EQ(held("a"), std::optional<std::string>(lastWriteWins ? "[2]" : "[1]"));
    }
}

TEST_F(StandinLastWriteTest, TheOtherRulesStay) {
    start(true);
    ASSERT_EQ(push(Json::array({blob("kavlo_sales", R"([{"id":"s1"}])", "2024-03-05T14:00:00.000")})).refused, Refused{});
    standin::sync::rejectBlob(**server, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("refused_key"));
    EXPECT_EQ(push(Json::array({blob("refused_key", "[1]", "2024-03-05T14:00:00.000")})).refused,
              (Refused{{"refused_key", "invalid"}}));

    // A staff member's device: only the cash desk's lists, and never one that drops a record.
    const QString staffDevice = QStringLiteral("device-S");
    standin::account::addStaffPassword(**server, kWorkspace, QStringLiteral("sun-421"));
    const auto login = call(QStringLiteral("/api/auth/staff-login"), {},
                            Json{{"workspace_id", kWorkspace.toStdString()},
                                 {"password", "sun-421"},
                                 {"device_id", staffDevice.toStdString()}})
                           .jsonObject();
    ASSERT_TRUE(login && login->contains("staff_grant"));
    const QString staff = QString::fromStdString(login->value("staff_grant", ""));
    const auto staffPush = [&](Json one) {
        const Json body{{"workspace_id", kWorkspace.toStdString()}, {"device_id", staffDevice.toStdString()},
                        {"blobs", Json::array({std::move(one)})}};
        const auto reply = call(QStringLiteral("/api/sync/push"), staff, body).jsonObject();
        Refused refused;
        if (reply)
            for (const Json& r : reply->value("rejected", Json::array())) refused[r.value("key", "")] = r.value("reason", "");
        return refused;
    };
    EXPECT_EQ(staffPush(blob("kavlo_app_users", "[]", "2024-03-05T14:00:00.000")),
              (Refused{{"kavlo_app_users", "forbidden_key"}}));
    EXPECT_EQ(staffPush(blob("kavlo_sales", "[]", "2024-03-05T14:00:00.000", sha(R"([{"id":"s1"}])"))),
              (Refused{{"kavlo_sales", "drops_rows"}}));
    EXPECT_EQ(held("kavlo_sales"), std::optional<std::string>(R"([{"id":"s1"}])"));
}

}  // namespace last_write_server
