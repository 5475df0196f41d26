// The list of rows removed from a list, which a client keeps beside it ("<key>~gone") and pushes
// with it: the stand-in stores it like any text, and a staff grant may push it for the lists the
// cash desk writes, and only for those, holding no removal the server does not hold already.
#include "await.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_requests.h"
#include "standin_sync.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using kavlo_test::await;

namespace removed_rows {

using Json = nlohmann::ordered_json;

const QString kWorkspace = QStringLiteral("KVL-1A2B-3C4D");
const QString kEmail = QStringLiteral("owner@example.com");

class StandinRemovedRows : public ::testing::Test {
protected:
    StandinRemovedRows() {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin);
    }

    HttpResponse post(const QString& path, const QString& grant, const Json& body) {
        return kavlo_test::standinPost(client, path, grant, body);
    }
    QString grantFrom(const HttpResponse& r, const char* member) { return kavlo_test::answerText(r, member); }
    // The keys of the push the server rejected.
    std::set<std::string> rejectedOf(const HttpResponse& r) {
        std::set<std::string> out;
        if (const auto reply = r.jsonObject())
            for (const Json& name : reply->value("rejected", Json::array())) out.insert(name.value("key", ""));
        return out;
    }

    kavlo_test::InProcessStandin standin;
    HttpClient client{standin.baseUrl()};
};

TEST_F(StandinRemovedRows, AreStoredAndAStaffGrantPushesThemForTheDesksListsOnly) {
    const std::string owner = "device-owner", seller = "device-seller";
    const QString ownerGrant =
        grantFrom(post(QStringLiteral("/api/auth/google-link"), {},
                       Json{{"email", kEmail.toStdString()},
                            {"device_id", owner},
                            {"user_handle", kWorkspace.toStdString()},
                            {"id_token", standin::google::issueIdToken(*standin, kEmail).toStdString()}}),
                  "link_grant");
    ASSERT_FALSE(ownerGrant.isEmpty());
    standin::account::addStaffPassword(*standin, kWorkspace, QStringLiteral("pw"));
    const QString staffGrant = grantFrom(post(QStringLiteral("/api/auth/staff-login"), {},
                                              Json{{"workspace_id", kWorkspace.toStdString()}, {"password", "pw"}, {"device_id", seller}}),
                                         "staff_grant");
    ASSERT_FALSE(staffGrant.isEmpty());

    const std::string removed = R"([{"key":"id:s1","v":{"a1b2c3d4":3},"date":"2024-03-05T14:07:09.120"}])";
    struct Case {
        const char* key;
        bool staff;
        bool taken;
    };
    const Case cases[] = {
        {"kavlo_sales~gone", false, true},      // the owner's removal
        {"kavlo_sales~gone", true, true},       // sent back by the seller's device as the server holds it
        {"kavlo_customers~gone", true, false},  // a removal of its own: a seller removes nothing
        {"kavlo_expenses~gone", true, false},   // the desk writes no expenses
        {"kavlo_shopinfo~gone", true, false},
        {"kavlo_expenses~gone", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Json blob{{"db_name", "kavlo"}, {"key", c.key}, {"data", removed}, {"updated_at", "2024-03-05T14:07:09.120"}};
        const std::string device = c.staff ? seller : owner;
        const HttpResponse r = post(QStringLiteral("/api/sync/push"), c.staff ? staffGrant : ownerGrant,
                                    Json{{"workspace_id", kWorkspace.toStdString()}, {"device_id", device}, {"blobs", Json::array({blob})}});
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(rejectedOf(r).count(c.key) == 0, c.taken);
        const auto held = standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"), QString::fromLatin1(c.key));
        if (c.taken) EXPECT_EQ(held, std::optional<std::string>(removed));
    }
}

}  // namespace removed_rows
