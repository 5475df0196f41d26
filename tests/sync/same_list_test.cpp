// Both devices online, saving the same list between pulls: whatever the order in which saves,
// pulls and pushes meet at the server, every row either device added survives on both devices
// and on the server.

#include "sync_fixture.h"

#include <QStringList>

namespace kavlo_test {
namespace {

const QString kSellers = QStringLiteral("kavlo_sellers");

using Ids = std::set<std::string>;

struct Interleaving {
    const char* name;
    const char* steps;  // P and Q are devices A and B
};

void PrintTo(const Interleaving& c, std::ostream* os) { *os << c.name << ": " << c.steps; }

// "Psave": P adds a row and its push ends; "Psave~": P adds a row and its push is left on the way;
// "Ppull": a pull of P; "slow": the next two pushes are answered late; "settle": the work on the
// way ends.
const Interleaving kInterleavings[] = {
    {"one after the other", "Psave Qsave"},
    {"the other way round", "Qsave Psave"},
    {"both pushes on the way", "Psave~ Qsave~ settle"},
    {"both pushes on the way, Q first", "Qsave~ Psave~ settle"},
    {"slow pushes on the way", "slow Psave~ Qsave~ settle"},
    {"a pull between the saves", "Psave Ppull Qsave"},
    {"Q pulls while P's push is on the way", "Psave~ Qpull Qsave settle"},
    {"pulls while both pushes are on the way", "Psave~ Qsave~ Ppull Qpull settle"},
    {"slow, with pulls on the way", "slow Qsave~ Psave~ Qpull Ppull settle"},
    {"two rows each", "Psave~ Qsave~ settle Psave~ Qsave~ settle"},
};

class SameList : public SyncTest, public ::testing::WithParamInterface<Interleaving> {
public:
    void save(Device& d, const std::string& id) {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = id;
        appendRow(d, kSellers, std::move(row));
    }

    Ids onServerIds() {
        Ids ids;
        if (const auto text = onServer(kSellers)) {
            if (const auto rows = json::parse(*text); rows && rows->is_array())
                for (const Json& row : *rows) ids.insert(json::text(row, "id").toStdString());
        }
        return ids;
    }
};

TEST_P(SameList, NoRowIsLost) {
    const Interleaving& c = GetParam();
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    Ids added;
    int n = 0;
    for (const QString& step : QString::fromLatin1(c.steps).split(u' ')) {
        Device& d = step.startsWith(u'P') ? a : b;
        if (step == QLatin1String("slow")) {
            standin::Fault slow;
            slow.pathPrefix = QStringLiteral("/api/sync/push");
            slow.count = 2;
            slow.delayMs = 200;
            standin->scriptFault(slow);
        } else if (step == QLatin1String("settle")) {
            settle();
        } else if (step.endsWith(QLatin1String("pull"))) {
            EXPECT_TRUE(await(d.sync().pullAndMerge()).value_or(false));
        } else {
            const std::string id = (step.startsWith(u'P') ? "p" : "q") + std::to_string(++n);
            save(d, id);
            added.insert(id);
            if (!step.endsWith(u'~')) settle();
        }
    }
    settle();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
    }
    EXPECT_EQ(idsOf(a, kSellers), added);
    EXPECT_EQ(idsOf(b, kSellers), added);
    EXPECT_EQ(onServerIds(), added);
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_TRUE(pendingOn(b).empty());
}

// A pull that meets our own text while its push is still unanswered moves the key's base to that
// text; a push of another device made from the older text that lands afterwards must still be
// merged from the older base, or our row reads as deleted by the other device.
TEST_F(SameList, APushAnsweredAfterAPullMeetsItsOwnTextStillMergesARacingPush) {
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/push");
    slow.count = 1;
    slow.delayMs = 300;
    standin->scriptFault(slow);
    Json mine = Json::object();
    mine["id"] = "p1";
    appendRow(a, kSellers, std::move(mine));
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return onServer(kSellers).has_value(); }));
    EXPECT_TRUE(await(a.sync().pullAndMerge()).value_or(false));  // our own text, the push unanswered

    // Device B pushes a text made before ours reached the server.
    Json blob = Json::object();
    blob["db_name"] = "kavlo";
    blob["key"] = kSellers.toStdString();
    blob["data"] = R"([{"id":"q1"}])";
    blob["updated_at"] = "2024-03-05T14:07:10.120";
    Json body = Json::object();
    body["workspace_id"] = workspace.toStdString();
    body["device_id"] = b.id.toStdString();
    body["blobs"] = Json::array({blob});
    const auto answer = await(b.sync().client().postJson(QStringLiteral("/push"), std::move(body)));
    ASSERT_TRUE(answer && answer->ok());
    settle();

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
    }
    const Ids both{"p1", "q1"};
    EXPECT_EQ(idsOf(a, kSellers), both);
    EXPECT_EQ(idsOf(b, kSellers), both);
    EXPECT_EQ(onServerIds(), both);
}

INSTANTIATE_TEST_SUITE_P(Orders, SameList, ::testing::ValuesIn(kInterleavings), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
}  // namespace kavlo_test
