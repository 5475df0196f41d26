// The dated lots changed on two devices from one stored text, each write kept by the store with what
// its parts have seen, then merged as a pull merges them: from no base (a server that kept the other
// device's push over ours), from an old base and from the shared text, in either direction. Every use of both devices
// counts once, and merging a side's older text into the merge again changes nothing.

#include "institution/core/inst_lots.h"
#include "books/storage_keys.h"
#include "platform/doubles/fake_clock.h"
#include "store/object_rows.h"
#include "sync/sync_merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using kavlo::institution::InstLots;

const QDate kLotsToday(2024, 3, 1);
const QString kMilk = QStringLiteral("milk");
const std::string kLotsKey(kavlo::books::keys::instExpiry.key);

const char* const kSharedLots =
    R"({"tracked":{"milk":true},"lots":[)"
    R"({"id":"L1","productId":"milk","qty":4.0,"consumed":0.0,"expiry":"2024-06-01","createdAt":"c"},)"
    R"({"id":"L2","productId":"milk","qty":6.0,"consumed":0.0,"expiry":"2024-09-01","createdAt":"c"}],"allocs":{}})";

// The lots' first write on a device, as the store keeps it.
std::string seeded(const store::Replica& device) {
    return *store::stampObject(kSharedLots, std::nullopt, device, store::fieldRulesFor(kLotsKey));
}

// A local write of the lots as the store keeps it: what changed from `stored` takes the device's dot.
std::string written(const std::string& stored, const std::function<void(InstLots&)>& change, const store::Replica& device) {
    InstLots lots(stored, kLotsToday);
    change(lots);
    return *store::stampObject(*lots.text(), stored, device, store::fieldRulesFor(kLotsKey));
}

// The lots as readers see them; a map's members compared in any order.
nlohmann::json readersOf(const std::string& text) {
    return nlohmann::json::parse(json::dump(store::withoutObjectBookkeeping(*json::parse(text), store::fieldRulesFor(kLotsKey))));
}

nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(json::dump(value)); }

std::map<std::string, double> consumedByExpiry(const nlohmann::json& lots) {
    std::map<std::string, double> out;
    for (const auto& lot : lots["lots"]) out[lot["expiry"].get<std::string>()] += lot["consumed"].get<double>();
    return out;
}

struct LotsMergeCase {
    const char* name;
    std::function<void(InstLots&)> shared;  // made on A and held by both before they part
    std::function<void(InstLots&)> onA;
    std::function<void(InstLots&)> onB;
    std::map<std::string, double> consumed;  // by expiry date
    Json allocs;
    Json tracked;
};

class InstLotsMerge : public ::testing::TestWithParam<LotsMergeCase> {};

TEST_P(InstLotsMerge, BothDevicesUsesCountOnceWhateverTheBaseAndOrder) {
    const LotsMergeCase& c = GetParam();
    FakeClock clock;
    const store::Replica a1{"aaaa0001", 1}, a2{"aaaa0001", 2}, b1{"bbbb0002", 1};
    const std::string first = seeded(a1);
    const std::string shared = c.shared ? written(first, c.shared, a2) : first;
    const store::Replica a3{"aaaa0001", 3};
    const std::string onA = written(shared, c.onA, a3);
    const std::string onB = written(shared, c.onB, b1);

    // No base (a server that kept the other's push over ours), an old one (the text before the
    // shared change), and the shared text itself.
    for (const std::optional<std::string>& base :
         {std::optional<std::string>(), std::optional<std::string>(first), std::optional<std::string>(shared)}) {
        SCOPED_TRACE(!base ? "from no base" : *base == shared ? "from the shared text" : "from an old base");
        const std::string onAMerged = SyncMerge::merge(kLotsKey, base, onA, onB);
        const std::string onBMerged = SyncMerge::merge(kLotsKey, base, onB, onA);
        const nlohmann::json merged = readersOf(onAMerged);
        EXPECT_EQ(merged, readersOf(onBMerged));
        EXPECT_EQ(consumedByExpiry(merged), c.consumed) << merged.dump();
        EXPECT_EQ(merged["allocs"], unordered(c.allocs));
        EXPECT_EQ(merged["tracked"], unordered(c.tracked));
        // A side's own older text met again (pulled from a server that kept it, or merged twice)
        // adds nothing: the merge has seen it.
        for (const std::string& older : {onA, onB, shared}) {
            EXPECT_EQ(readersOf(SyncMerge::merge(kLotsKey, std::nullopt, onAMerged, older)), merged);
            EXPECT_EQ(readersOf(SyncMerge::merge(kLotsKey, std::nullopt, older, onAMerged)), merged);
        }
        // The merge of the merge with itself in the other order is the pulled text as it came.
        EXPECT_EQ(SyncMerge::merge(kLotsKey, std::nullopt, onBMerged, onAMerged), onAMerged);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ChangedApart, InstLotsMerge,
    ::testing::Values(
        LotsMergeCase{"BothUseOneLot", nullptr,
                      [](InstLots& l) { l.consume(kMilk, QStringLiteral("dA"), 1); },
                      [](InstLots& l) { l.consume(kMilk, QStringLiteral("dB"), 2); },
                      {{"2024-06-01", 3.0}, {"2024-09-01", 0.0}},
                      Json::parse(R"({"dA":[{"lot":"L1","qty":1.0}],"dB":[{"lot":"L1","qty":2.0}]})"),
                      Json::parse(R"({"milk":true})")},
        LotsMergeCase{"OneAddsALotTheOtherUsesAnother", nullptr,
                      [](InstLots& l) {
                          FakeClock clock;
                          ASSERT_TRUE(l.addLot(kMilk, QStringLiteral("2024-12-01"), 5, clock));
                      },
                      [](InstLots& l) { l.consume(kMilk, QStringLiteral("dB"), 5); },
                      {{"2024-06-01", 4.0}, {"2024-09-01", 1.0}, {"2024-12-01", 0.0}},
                      Json::parse(R"({"dB":[{"lot":"L1","qty":4.0},{"lot":"L2","qty":1.0}]})"),
                      Json::parse(R"({"milk":true})")},
        LotsMergeCase{"AUseThenAReturn", [](InstLots& l) { l.consume(kMilk, QStringLiteral("dX"), 3); },
                      [](InstLots& l) { l.restore(kMilk, QStringLiteral("dX"), 3); },
                      [](InstLots& l) { l.consume(kMilk, QStringLiteral("dY"), 2); },
                      // B's use, made before it saw the return, took the one unit it saw left in L1.
                      {{"2024-06-01", 1.0}, {"2024-09-01", 1.0}},
                      Json::parse(R"({"dY":[{"lot":"L1","qty":1.0},{"lot":"L2","qty":1.0}]})"),
                      Json::parse(R"({"milk":true})")},
        LotsMergeCase{"APartReturnOnEachDevice", [](InstLots& l) { l.consume(kMilk, QStringLiteral("dX"), 3); },
                      [](InstLots& l) { l.restore(kMilk, QStringLiteral("dX"), 1); },
                      [](InstLots& l) { l.consume(kMilk, QStringLiteral("dY"), 1); },
                      {{"2024-06-01", 3.0}, {"2024-09-01", 0.0}},
                      Json::parse(R"({"dX":[{"lot":"L1","qty":2.0}],"dY":[{"lot":"L1","qty":1.0}]})"),
                      Json::parse(R"({"milk":true})")},
        LotsMergeCase{"ATrimAndAUse", nullptr,
                      [](InstLots& l) { l.trimTo(kMilk, 7); },
                      [](InstLots& l) { l.consume(kMilk, QStringLiteral("dB"), 2); },
                      {{"2024-06-01", 5.0}, {"2024-09-01", 0.0}},
                      Json::parse(R"({"dB":[{"lot":"L1","qty":2.0}]})"),
                      Json::parse(R"({"milk":true})")},
        LotsMergeCase{"TrackingSwitchedForTwoProducts", nullptr,
                      [](InstLots& l) { l.setTracked(QStringLiteral("tea"), true); },
                      [](InstLots& l) { l.setTracked(kMilk, false); },
                      {{"2024-06-01", 0.0}, {"2024-09-01", 0.0}},
                      Json::object(),
                      Json::parse(R"({"milk":false,"tea":true})")}),
    [](const ::testing::TestParamInfo<LotsMergeCase>& info) { return std::string(info.param.name); });

// What the store keeps beside the lots: each lot and each member of the maps records the write that
// last changed it, and a member removed keeps that record (without its value), so another device can
// tell a removal it has not seen from a member it never had.
TEST(InstLotsStamp, ChangedPartsTakeTheWritesDotAndARemovedMemberKeepsItsRecord) {
    const store::Replica first{"aaaa0001", 1}, second{"aaaa0001", 2}, third{"aaaa0001", 3};
    const std::string used = written(seeded(first), [](InstLots& l) { l.consume(kMilk, QStringLiteral("d1"), 1); }, second);
    const Json afterUse = *json::parse(used);
    // The lot used took the write's dot and its move; the other lot kept what it had.
    EXPECT_EQ(afterUse["lots"][0]["_sync"]["v"], Json::parse(R"({"aaaa0001":2})"));
    EXPECT_EQ(afterUse["lots"][0]["_sync"]["c"], Json::parse(R"({"consumed":{"aaaa0001":1.0}})"));
    EXPECT_EQ(afterUse["lots"][1]["_sync"]["v"], Json::parse(R"({"aaaa0001":1})"));
    EXPECT_EQ(afterUse["_sync"]["allocs"]["d1"]["v"], Json::parse(R"({"aaaa0001":2})"));

    const std::string givenBack = written(used, [](InstLots& l) { l.restore(kMilk, QStringLiteral("d1"), 1); }, third);
    const Json afterReturn = *json::parse(givenBack);
    EXPECT_EQ(afterReturn["allocs"], Json::object());
    EXPECT_EQ(afterReturn["_sync"]["allocs"]["d1"]["v"], Json::parse(R"({"aaaa0001":3})"));
    EXPECT_EQ(afterReturn["lots"][0]["consumed"], 0.0);
    // Readers see the members they know, as written.
    EXPECT_EQ(readersOf(givenBack), readersOf(kSharedLots));
    // A write that changes nothing keeps the text as it was.
    EXPECT_EQ(written(givenBack, [](InstLots&) {}, store::Replica{"aaaa0001", 4}), givenBack);
}

// Lots written before any bookkeeping (an older version, a peer that keeps none) merge three ways
// from the base as they always did.
TEST(InstLotsStamp, TextsWithoutBookkeepingMergeFromTheirBase) {
    const std::string base = kSharedLots;
    InstLots mine(base, kLotsToday), theirs(base, kLotsToday);
    mine.consume(kMilk, QStringLiteral("dA"), 1);
    theirs.consume(kMilk, QStringLiteral("dB"), 2);
    const Json merged = *json::parse(SyncMerge::merge(kLotsKey, base, *mine.text(), *theirs.text()));
    EXPECT_EQ(merged["lots"][0]["consumed"], 3.0);
    EXPECT_EQ(merged["allocs"].size(), 2u);
}

}  // namespace
