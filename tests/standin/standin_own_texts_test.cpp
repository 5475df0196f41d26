// A pull leaves out the texts the pulling device pushed itself: it holds them already, and a busy
// shop's sales list would otherwise come back after every sale. A device that asks from the first
// since (after a wipe, a restore or a full pull) gets everything, and one that asks for its own
// texts ("own=1") gets them too. In its mode that keeps the last write, the stand-in is a server that
// knows only the sync contract and answers every text.
#include "await.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_requests.h"
#include "standin_sync.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

using Json = nlohmann::ordered_json;

namespace standin_own_texts {

const QString kWorkspace = QStringLiteral("KVL-1A2B-3C4D");
const QString kEmail = QStringLiteral("owner@example.com");
const QString kA = QStringLiteral("device-A");
const QString kB = QStringLiteral("device-B");

// key -> text, as one pull answered them.
using Texts = std::map<std::string, std::string>;

class StandinOwnTexts : public ::testing::Test {
protected:
    void start(bool lastWriteWins) {
        server = std::make_unique<kavlo_test::InProcessStandin>();
        client.setBaseUrl(server->baseUrl());
        standin::registerAccountRoutes(**server);
        standin::registerGoogleRoutes(**server);
        standin::registerSyncRoutes(**server, standin::SyncOptions{.lastWriteWins = lastWriteWins});
        grants[kA] = signIn(kA);
        grants[kB] = signIn(kB);
    }

    QString signIn(const QString& device) {
        const Json body{{"email", kEmail.toStdString()},
                        {"device_id", device.toStdString()},
                        {"user_handle", kWorkspace.toStdString()},
                        {"id_token", standin::google::issueIdToken(**server, kEmail).toStdString()}};
        return kavlo_test::answerText(kavlo_test::standinPost(client, QStringLiteral("/api/auth/google-link"), {}, body),
                                      "link_grant");
    }

    void push(const QString& device, const char* key, const char* data) {
        const Json body{{"workspace_id", kWorkspace.toStdString()},
                        {"device_id", device.toStdString()},
                        {"blobs", Json::array({Json{{"db_name", "kavlo"}, {"key", key}, {"data", data},
                                                    {"updated_at", "2024-03-05T14:07:09.120"}}})}};
        const auto reply = kavlo_test::standinPost(client, QStringLiteral("/api/sync/push"), grants[device], body).jsonObject();
        ASSERT_TRUE(reply && reply->value("rejected", Json::array()).empty()) << key;
    }

    // The texts a pull of `device` answers; `own` is put as the pull's "own" argument when given.
    Texts pull(const QString& device, const char* since, const char* own = nullptr) {
        QList<std::pair<QString, QString>> query{{QStringLiteral("workspace_id"), kWorkspace},
                                                 {QStringLiteral("device_id"), device},
                                                 {QStringLiteral("since"), QString::fromLatin1(since)}};
        if (own) query.append({QStringLiteral("own"), QString::fromLatin1(own)});
        const HttpResponse answer = kavlo_test::standinRequest(client, "GET", QStringLiteral("/api/sync/pull"), grants[device], {}, query);
        const auto reply = answer.jsonObject();
        Texts texts;
        EXPECT_EQ(answer.status, 200);
        if (!reply) return texts;
        for (const Json& blob : reply->value("blobs", Json::array())) texts[blob.value("key", "")] = blob.value("data", "");
        return texts;
    }

    std::unique_ptr<kavlo_test::InProcessStandin> server;
    HttpClient client{QString()};
    std::map<QString, QString> grants;
};

struct PullCase {
    const char* what;
    bool lastWriteWins;
    const char* since;
    const char* own;  // the pull's "own" argument; null: none
    Texts toA;
    Texts toB;
};

TEST_F(StandinOwnTexts, APullAnswersTheOtherDevicesTextsAndItsOwnOnlyWhenAskedFromTheStartOrForThem) {
    const Texts everything{{"a_only", "[1]"}, {"b_then_a", "[5]"}, {"a_then_b", "[2]"}, {"b_only", "[3]"}};
    const Texts othersToA{{"a_then_b", "[2]"}, {"b_only", "[3]"}};
    const Texts othersToB{{"a_only", "[1]"}, {"b_then_a", "[5]"}};
    const std::vector<PullCase> cases{
        {"a later since", false, "2020-01-01T00:00:00.000Z", nullptr, othersToA, othersToB},
        {"a later since, own=0", false, "2020-01-01T00:00:00.000Z", "0", othersToA, othersToB},
        {"a later since, own=1", false, "2020-01-01T00:00:00.000Z", "1", everything, everything},
        {"the first since", false, "2000-01-01T00:00:00.000Z", nullptr, everything, everything},
        {"before the first since", false, "1999-12-31T23:59:59.000Z", nullptr, everything, everything},
        {"the first since, written with an offset", false, "2000-01-01T01:00:00.000+01:00", nullptr, everything, everything},
        {"just after the first since", false, "2000-01-01T00:00:00.001Z", nullptr, othersToA, othersToB},
        {"a later since, last write kept", true, "2020-01-01T00:00:00.000Z", nullptr, everything, everything},
    };
    for (const PullCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.lastWriteWins);
        push(kA, "a_only", "[1]");
        push(kA, "a_then_b", "[1]");
        push(kB, "a_then_b", "[2]");  // B's text is the one held now
        push(kB, "b_only", "[3]");
        push(kB, "b_then_a", "[4]");
        push(kA, "b_then_a", "[5]");
        EXPECT_EQ(pull(kA, c.since, c.own), c.toA);
        EXPECT_EQ(pull(kB, c.since, c.own), c.toB);
    }
}

}  // namespace standin_own_texts
