// Devices whose clocks differ: texts are stamped with the server's time, and a text dated far
// ahead never wins by its date.
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace kavlo_test;

namespace {

qint64 secondsFromServer(const QString& stamp) {
    const auto t = timetext::parseIso(stamp);
    return t ? std::llabs(t->microsSinceEpoch / 1000 - QDateTime::currentMSecsSinceEpoch()) / 1000 : -1;
}

TEST_F(SyncTest, ClocksTenMinutesApartStampWithTheServersTimeAndMissNoWrite) {
    a.clock.advanceMs(10 * 60 * 1000);   // A ten minutes ahead of B
    b.clock.advanceMs(-10 * 60 * 1000);  // and B behind
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    // Three writes of the device behind after one of the device ahead: every one reaches A.
    write(a, "note", "from A");
    for (const char* text : {"B 1", "B 2", "B 3"}) {
        write(b, "note", text);
        ASSERT_TRUE(pull(a));
        EXPECT_EQ(textOn(a, "note"), std::optional<std::string>(text));
    }
    // Both stamp with the server's clock (the stand-in's is the real one), not their own.
    EXPECT_LE(secondsFromServer(*a.db().getUpdatedAt("note")), 5);
    EXPECT_LE(secondsFromServer(*b.db().getUpdatedAt("note")), 5);
    EXPECT_EQ(textOn(a, "note"), onServer("note"));
    EXPECT_EQ(textOn(b, "note"), onServer("note"));
}

TEST_F(SyncTest, ATextDatedBeyondTheServersTimeIsTakenAsDatedNow) {
    ASSERT_TRUE(pull(a));
    Json blob = Json::object();
    blob["db_name"] = "kavlo";
    blob["key"] = "note";
    blob["data"] = "from 2030";
    blob["updated_at"] = "2030-01-01T00:00:00.000";
    Json reply = Json::object();
    reply["success"] = true;
    reply["blobs"] = Json::array({blob});
    scriptReply(200, QByteArray::fromStdString(reply.dump()), 1, QStringLiteral("/api/sync/pull"));
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(textOn(a, "note"), std::optional<std::string>("from 2030"));
    EXPECT_LE(secondsFromServer(*a.db().getUpdatedAt("note")), 5);
    // A later write of the other device is not older than it.
    ASSERT_TRUE(pull(b));
    write(b, "note", "later");
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(textOn(a, "note"), std::optional<std::string>("later"));
}

}  // namespace
