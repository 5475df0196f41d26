// Record ids, status and audit stamps, and the acting staff member's stamp.
#include "models/audit.h"
#include "platform/doubles/fake_clock.h"
#include "account/session_actor.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

using kavlo_test::parseJson;

namespace {

class AuditTest : public ::testing::Test {
protected:
    AuditTest() { clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120"))); }
    FakeClock clock;
    SessionActor actor;
};

TEST_F(AuditTest, NewIdsAreMicrosecondsAndACounter) {
    const QString a = Audit::newId(&clock);
    const QString b = Audit::newId(&clock);
    ASSERT_NE(a, b);
    EXPECT_EQ(a.section(u'_', 0, 0), QString::number(clock.now().microsSinceEpoch));
    EXPECT_EQ(b.section(u'_', 0, 0), a.section(u'_', 0, 0));
    EXPECT_EQ(b.section(u'_', 1).toLongLong(), a.section(u'_', 1).toLongLong() + 1);
    const QString real = Audit::newId();
    EXPECT_GT(real.section(u'_', 0, 0).toLongLong(), a.section(u'_', 0, 0).toLongLong());
}

TEST_F(AuditTest, EnsureIdKeepsATextIdAndReplacesAnythingElse) {
    Json kept = parseJson(R"({"id":"x","n":1})");
    EXPECT_EQ(Audit::ensureId(kept), "x");
    EXPECT_EQ(json::dump(kept), R"({"id":"x","n":1})");
    for (const char* text : {R"({"id":"","n":1})", R"({"id":7,"n":1})", R"({"n":1})"}) {
        Json record = parseJson(text);
        const QString id = Audit::ensureId(record, &clock);
        EXPECT_FALSE(id.isEmpty());
        EXPECT_EQ(json::text(record, "id"), id) << text;
    }
}

TEST_F(AuditTest, StatusReadsAndTests) {
    struct Case {
        const char* record;
        const char* status;
        bool deleted, trashed, modified;
    };
    for (const Case& c : {
             Case{R"({})", "active", false, false, false},
             Case{R"({"status":null})", "active", false, false, false},
             Case{R"({"status":"trashed"})", "trashed", false, true, false},
             Case{R"({"status":"deleted"})", "deleted", true, false, false},
             Case{R"({"status":"modified"})", "modified", false, false, true},
             Case{R"({"status":"sent"})", "sent", false, false, false},
             Case{R"({"lastEditedAt":"2024-01-01T00:00:00.000"})", "active", false, false, true},
             Case{R"({"modifiedAt":null})", "active", false, false, false},
             Case{R"({"status":5})", "active", false, false, false},
             Case{R"("deleted")", "active", false, false, false},  // a text, not a record
         }) {
        const Json r = parseJson(c.record);
        EXPECT_EQ(Audit::statusOf(r), c.status) << c.record;
        EXPECT_EQ(Audit::isDeleted(r), c.deleted) << c.record;
        EXPECT_EQ(Audit::isTrashed(r), c.trashed) << c.record;
        EXPECT_EQ(Audit::isModified(r), c.modified) << c.record;
    }
}

TEST_F(AuditTest, StampsWriteInOrderAndRestoreKeepsModification) {
    Json r = parseJson(R"({"id":"a","status":"x"})");
    Audit::stampModified(r, "Owner", &clock);
    EXPECT_EQ(json::dump(r),
              R"({"id":"a","status":"modified","modifiedBy":"Owner","modifiedAt":"2024-03-05T14:07:09.120"})");
    Audit::stampDeleted(r, "Sara", QStringLiteral("trashed"), &clock);
    EXPECT_TRUE(Audit::isTrashed(r));
    EXPECT_EQ(json::text(r, "deletedBy"), "Sara");
    EXPECT_EQ(json::text(r, "deletedAt"), "2024-03-05T14:07:09.120");
    Audit::restore(r);
    EXPECT_EQ(json::dump(r),
              R"({"id":"a","status":"active","modifiedBy":"Owner","modifiedAt":"2024-03-05T14:07:09.120"})");
    EXPECT_TRUE(Audit::isModified(r));

    Json product = parseJson(R"({"name":"Tea"})");
    Audit::stampDeleted(product, "Owner", QStringLiteral("deleted"), &clock);
    EXPECT_EQ(json::dump(product), R"({"name":"Tea","status":"deleted","deletedBy":"Owner","deletedAt":"2024-03-05T14:07:09.120"})");
}

TEST_F(AuditTest, SessionActorStampsStaffOnly) {
    Json owners = parseJson(R"({"id":"s"})");
    actor.stamp(owners);
    EXPECT_EQ(json::dump(owners), R"({"id":"s"})");
    EXPECT_EQ(json::dump(actor.stampOf()), "{}");

    actor.staffId = "u7";
    actor.staffName = "Sara";
    EXPECT_TRUE(actor.isStaff());
    Json sale = parseJson(R"({"id":"s"})");
    actor.stamp(sale);
    EXPECT_EQ(json::dump(sale), R"({"id":"s","seller":"Sara","sellerId":"u7"})");
    EXPECT_EQ(json::dump(actor.stampOf()), R"({"seller":"Sara","sellerId":"u7"})");
    // An edit keeps who made the record, and never stamps the current actor.
    EXPECT_EQ(json::dump(actor.stampOf(parseJson(R"({"id":"s"})"))), "{}");
    EXPECT_EQ(json::dump(actor.stampOf(parseJson(R"({"seller":"Ali","sellerId":null})"))), R"({"seller":"Ali"})");
}

}  // namespace
