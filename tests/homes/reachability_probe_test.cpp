// The owner home's reachability probe through the real account-service client against the
// stand-in: an answer keeps or turns the mark online, an error status or an answer later than the
// 5 s limit turns it offline.

#include "homes_fixture.h"
#include "net/kavlo_api.h"
#include "standin_account.h"
#include "standin_fixture.h"

#include <gtest/gtest.h>

namespace homes_test {
namespace {

class ReachabilityProbeTest : public HomesTest {
protected:
    ReachabilityProbeTest() {
        standin::registerAccountRoutes(*standin);
        context.api.init(standin.baseUrl() + QStringLiteral("/api"));
    }
    ~ReachabilityProbeTest() override { context.api.shutdown(); }

    std::unique_ptr<HomeScreen> homeWithTheRealProbe() {
        HomeScreenInputs in = ownerInputs();
        in.probe = {};  // KavloApi::checkForUpdate with the home's limit
        auto home = std::make_unique<HomeScreen>(context, in);
        settle();
        return home;
    }

    void fault(int status, int delayMs) {
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/version");
        f.status = status;
        f.body = "{}";
        f.delayMs = delayMs;
        standin->scriptFault(f);
    }

    void probeNow(HomeScreen& home) { ASSERT_TRUE(kavlo_test::awaitDone(home.probeReachability(), 20s)); }

    kavlo_test::InProcessStandin standin;
};

TEST_F(ReachabilityProbeTest, AnErrorStatusMarksOfflineAndTheNextAnswerOnline) {
    auto home = homeWithTheRealProbe();
    ASSERT_TRUE(home->online());
    fault(503, 0);
    probeNow(*home);
    EXPECT_FALSE(home->online());
    probeNow(*home);
    EXPECT_TRUE(home->online());
}

TEST_F(ReachabilityProbeTest, AnAnswerLaterThanTheLimitCountsAsNone) {
    auto home = homeWithTheRealProbe();
    fault(200, 7000);  // would answer, but only after 7 s
    probeNow(*home);
    EXPECT_FALSE(home->online());
}

}  // namespace
}  // namespace homes_test
