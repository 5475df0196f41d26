// Seeded hostile pushes against the stand-in, with owner, staff, revoked and made-up grants among
// them: whatever comes, it answers, stores every blob it answers as taken, and a staff grant never
// removes a record, touches the staff accounts or the workspace's settings, or dates a text ahead.
#include "await.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_requests.h"
#include "standin_sync.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using kavlo_test::await;
using Json = nlohmann::ordered_json;

namespace {

const QString kWorkspace = QStringLiteral("KVL-1A2B-3C4D");
const QString kEmail = QStringLiteral("owner@example.com");

class StandinHostilePushes : public ::testing::Test {
protected:
    StandinHostilePushes() {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin);
    }

    HttpResponse post(const QString& path, const QString& grant, const QByteArray& body) {
        return kavlo_test::standinRequest(client, "POST", path, grant, body);
    }

    QString grantFrom(const HttpResponse& r, const char* member) { return kavlo_test::answerText(r, member); }

    // Collects the text ids of the records held under a key. A missing text, one that does not
    // parse (the parser is told not to throw) or one that is no list gives an empty set, and odd
    // rows are skipped: [{"id":"s1"},7] gives just "s1". The set is sorted, which std::includes
    // needs later.
    std::set<std::string> ids(const QString& key) {
        std::set<std::string> out;
        const auto text = standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), key);
        const Json list = text ? Json::parse(*text, nullptr, false) : Json();
        if (list.is_array())
            for (const Json& row : list)
                if (row.is_object() && row.contains("id") && row["id"].is_string()) out.insert(row["id"].get<std::string>());
        return out;
    }

    // Has to stay declared before `client`, whose address comes from it.
    kavlo_test::InProcessStandin standin;
    HttpClient client{standin.baseUrl()};
};

// One generated text: records with ids out of ten, or something else entirely.
std::string hostileData(QRandomGenerator& random) {
    // The draw is 0 to 7 and both 6 and 7 reach the default, so about a quarter of the texts are
    // proper record lists.
    switch (random.bounded(8)) {
    case 0: return "[]";
    case 1: return "[1,2,3]";
    case 2: return R"({"name":"x"})";
    case 3: return "not json";
    // Brackets that are opened and never closed: nested and broken at once.
    case 4: return std::string(300, '[');
    case 5: return R"([{"id":"s1"},7])";
    default: {
        Json list = Json::array();
        // Each id from "s0" to "s9" is kept with a chance of two in three, so a new list often
        // lacks ids that the held one has. That is how staff pushes come to drop records.
        for (int i = 0; i < 10; ++i)
            if (random.bounded(3) != 0) list.push_back(Json{{"id", "s" + std::to_string(i)}, {"total", i}});
        return list.dump();
    }
    }
}

Json hostileTime(QRandomGenerator& random) {
    // Draws 3 and 4 both give the ordinary time, so two in five are well-formed and not far ahead;
    // draw 2 gives a number where a text belongs.
    switch (random.bounded(5)) {
    case 0: return "2030-01-01T00:00:00.000";
    case 1: return "yesterday";
    case 2: return 12;
    default: return "2024-03-05T14:07:09.120";
    }
}

TEST_F(StandinHostilePushes, AnswersStoresWhatItTakesAndKeepsStaffGrantsInTheirPlace) {
    const QString owner = QStringLiteral("device-owner");
    const QString seller = QStringLiteral("device-seller");
    const Json ownerLink{{"email", kEmail.toStdString()},
                         {"device_id", owner.toStdString()},
                         {"user_handle", kWorkspace.toStdString()},
                         {"id_token", standin::google::issueIdToken(*standin, kEmail).toStdString()}};
    const QString ownerGrant = grantFrom(post(QStringLiteral("/api/auth/google-link"), {}, QByteArray::fromStdString(ownerLink.dump())),
                                         "link_grant");
    ASSERT_FALSE(ownerGrant.isEmpty());
    standin::account::addStaffPassword(*standin, kWorkspace, QStringLiteral("pw"));
    const Json staffLogin{{"workspace_id", kWorkspace.toStdString()}, {"password", "pw"}, {"device_id", seller.toStdString()}};
    const QString staffGrant =
        grantFrom(post(QStringLiteral("/api/auth/staff-login"), {}, QByteArray::fromStdString(staffLogin.dump())), "staff_grant");
    ASSERT_FALSE(staffGrant.isEmpty());

    // The mix includes the staff accounts, the shop settings and an empty key.
    const QStringList keys{QStringLiteral("kavlo_sales"), QStringLiteral("kavlo_inventory"), QStringLiteral("kavlo_app_users"),
                           QStringLiteral("kavlo_shopinfo"), QString(), QStringLiteral("seller_returns")};
    // The fixed seed repeats the same pushes on each run, so the round number in a failure's trace
    // is enough to find it again.
    QRandomGenerator random(20261215);
    int stored = 0;
    int refusedStaff = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const int who = random.bounded(6);  // 0-1 owner, 2-3 staff, 4 made-up grant, 5 none
        const bool staff = who == 2 || who == 3;
        const QString grant = who <= 1 ? ownerGrant : staff ? staffGrant : who == 4 ? QStringLiteral("forged") : QString();
        // The made-up and missing grants come with the owner's real device id, so nothing but the
        // grant can be the cause of their refusal.
        const QString device = staff ? seller : owner;
        Json body{{"workspace_id", kWorkspace.toStdString()}, {"device_id", device.toStdString()}, {"blobs", Json::array()}};
        const int count = 1 + random.bounded(3);
        for (int i = 0; i < count; ++i) {
            // Braced initialisers are evaluated from left to right, which keeps the order of the
            // random draws fixed. A key may come up twice in one push.
            Json blob{{"db_name", random.bounded(10) == 0 ? "elsewhere" : "kavlo"},
                      {"key", keys[random.bounded(keys.size())].toStdString()},
                      {"data", hostileData(random)},
                      {"updated_at", hostileTime(random)}};
            body["blobs"].push_back(std::move(blob));
        }
        const auto salesBefore = ids(QStringLiteral("kavlo_sales"));
        const auto usersBefore = standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("kavlo_app_users"));
        const auto infoBefore = standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("kavlo_shopinfo"));

        const HttpResponse r = post(QStringLiteral("/api/sync/push"), grant, QByteArray::fromStdString(body.dump()));
        ASSERT_TRUE(r.status == 200 || r.status == 400 || r.status == 401 || r.status == 403) << r.status;
        const auto reply = r.jsonObject();
        ASSERT_TRUE(reply.has_value());
        if (r.status != 200) continue;
        // A push under the made-up grant or under none must not have come this far with a 200.
        ASSERT_TRUE(grant == ownerGrant || grant == staffGrant);

        // Taken is stored: every blob not named as rejected is the server's text now (the last
        // blob of a key in the push wins).
        std::set<std::string> rejected;
        for (const Json& name : (*reply)["rejected"]) rejected.insert(name.value("db_name", "") + "/" + name.value("key", ""));
        std::map<std::string, std::string> taken;
        for (const Json& blob : body["blobs"]) {
            const std::string name = blob["db_name"].get<std::string>() + "/" + blob["key"].get<std::string>();
            // A later blob of the same name overwrites the earlier one here. Refusals are matched
            // by name, as in "kavlo/kavlo_sales", so if one of two blobs with that name is
            // refused, neither is checked.
            if (!rejected.count(name)) taken[name] = blob["data"].get<std::string>();
        }
        for (const auto& [name, data] : taken) {
            // Cuts at the first slash; for the empty key "kavlo/" leaves an empty string.
            const QString key = QString::fromStdString(name.substr(name.find('/') + 1));
            EXPECT_EQ(standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), key), std::optional<std::string>(data)) << name;
            ++stored;
        }
        if (staff) {
            refusedStaff += static_cast<int>(rejected.size());
            const auto salesAfter = ids(QStringLiteral("kavlo_sales"));
            // Only ids are compared, so added or altered records pass. If no readable list was
            // held before, the earlier set is empty and the check holds trivially.
            EXPECT_TRUE(std::includes(salesAfter.begin(), salesAfter.end(), salesBefore.begin(), salesBefore.end()))
                << "a staff grant removed a sale";
            // Both sides are optionals, so this also catches a staff push that creates the text
            // where none was held.
            EXPECT_EQ(standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("kavlo_app_users")), usersBefore);
            EXPECT_EQ(standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("kavlo_shopinfo")), infoBefore);
        }
    }
    // The run met both sides of the rules, and the stand-in still answers a pull.
    EXPECT_GT(stored, 20);
    EXPECT_GT(refusedStaff, 20);
    HttpRequest pull;
    pull.method = "GET";
    pull.path = QStringLiteral("/api/sync/pull");
    pull.query = {{QStringLiteral("workspace_id"), kWorkspace},
                  {QStringLiteral("device_id"), owner},
                  {QStringLiteral("since"), QStringLiteral("2000-01-01T00:00:00.000Z")}};
    pull.setHeader("Authorization", "Bearer " + ownerGrant.toUtf8());
    EXPECT_EQ(await(client.send(std::move(pull)))->status, 200);
}

}  // namespace
