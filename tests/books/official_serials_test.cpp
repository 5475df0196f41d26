// The official serials' text form, the counters they are given from, and the merges of the
// organisation profile that keep those counters from going back.

#include "books/official_serials.h"
#include "books/storage_keys.h"
#include "storage/blob_merge.h"
#include "store/field_merge.h"
#include "sync/sync_merge.h"

#include <gtest/gtest.h>

using namespace kavlo::books;

namespace {

Json serialRow(const char* text) { return *json::parse(std::string_view(text)); }

TEST(OfficialSerialsTest, SerialsAreReadForTheirKindYearAndNumber) {
    struct Case {
        const char* serial;
        bool readable;
        bool quote;
        int year;
        qint64 number;
    };
    const Case cases[] = {
        {"2025-0007", true, false, 2025, 7},
        {"ABC-2025-0007", true, false, 2025, 7},
        {"DEV-2025-0001", true, true, 2025, 1},
        {"A-B-DEV-2026-12345", true, true, 2026, 12345},
        {" 2025-0003 ", true, false, 2025, 3},
        {"2025-0000", false, false, 0, 0},
        {"25-0007", false, false, 0, 0},
        {"2025-00x7", false, false, 0, 0},
        {"0007", false, false, 0, 0},
        {"", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<OfficialSerial> read = readOfficialSerial(QString::fromUtf8(c.serial));
        ASSERT_EQ(read.has_value(), c.readable) << c.serial;
        if (!read) continue;
        EXPECT_EQ(read->quote, c.quote) << c.serial;
        EXPECT_EQ(read->year, c.year) << c.serial;
        EXPECT_EQ(read->number, c.number) << c.serial;
    }
}

TEST(OfficialSerialsTest, ASerialIsNeverGivenWithANumberTheDocumentsOrInstalmentsHold) {
    const std::vector<Json> documents{
        serialRow(R"({"id":"a","serial":"2025-0004"})"), serialRow(R"({"id":"b","serial":"X-2024-0005"})"),
        serialRow(R"({"id":"c","serial":"DEV-2025-0002"})"), serialRow(R"({"id":"d","serial":""})"),
        serialRow(R"({"id":"e"})"),
    };
    // The contracts' instalments take their serials from the same counter as the invoices.
    const std::vector<Json> contracts{
        serialRow(R"({"id":"k1","invoices":[{"amount":1.0,"serial":"2025-0008"},{"amount":2.0},"not an entry"]})"),
        serialRow(R"({"id":"k2","invoices":{"serial":"2025-0020"}})"),
        serialRow(R"({"id":"k3"})"),
    };
    const HeldSerials held = heldOfficialSerials(documents, contracts);
    EXPECT_EQ(held.highest(false), 8);
    EXPECT_EQ(held.highest(true), 2);
    struct Case {
        const char* counter;  // nullptr: absent
        bool quote;
        const char* serial;
        const char* counterAfter;
    };
    const Case cases[] = {
        {"7", false, "P-2025-0007", "8"},
        {"8", false, "P-2025-0009", "10"},  // 8 is an instalment's
        {"4", false, "P-2025-0006", "7"},  // a counter another device took back: 4 and 5 are held
        {nullptr, true, "P-DEV-2025-0001", "2"},
        {"2", true, "P-DEV-2025-0003", "4"},
        {"x", false, "P-2025-0001", "2"},  // not a number counts as 1, which no document holds
        {"12345", false, "P-2025-12345", "12346"},
    };
    for (const Case& c : cases) {
        TextMap profile;
        profile.set(QStringLiteral("serialPrefix"), QStringLiteral(" P "));
        if (c.counter) profile.set(officialCounterKey(c.quote), QString::fromUtf8(c.counter));
        EXPECT_EQ(takeOfficialSerial(profile, c.quote, 2025, held), QString::fromUtf8(c.serial)) << c.serial;
        EXPECT_EQ(profile.valueOr(officialCounterKey(c.quote)), QString::fromUtf8(c.counterAfter)) << c.serial;
    }
}

// The profile's counters merge to the higher whether one side or both changed them, on a save
// over a profile stored meanwhile and on a pull over a profile changed here; its other members
// keep the maps' usual rule.
TEST(OfficialSerialsTest, TheProfilesCountersNeverGoBackInAMerge) {
    const store::FieldRules& rules = store::fieldRulesFor(keys::orgInfo.key);
    struct Case {
        const char* what;
        const char* base;
        const char* theirs;
        const char* mine;
        const char* merged;
    };
    const Case cases[] = {
        {"both gave serials", R"({"nextSerial":"7"})", R"({"nextSerial":"9"})", R"({"nextSerial":"8"})",
         R"({"nextSerial":"9"})"},
        {"theirs went back", R"({"nextSerial":"7"})", R"({"nextSerial":"5"})", R"({"nextSerial":"7"})",
         R"({"nextSerial":"7"})"},
        {"quotes too", R"({"nextQuoteSerial":"2"})", R"({"nextQuoteSerial":"4"})", R"({"nextQuoteSerial":"3"})",
         R"({"nextQuoteSerial":"4"})"},
        {"not a number: the usual rule", R"({"nextSerial":"7"})", R"({"nextSerial":"9"})", R"({"nextSerial":"x"})",
         R"({"nextSerial":"x"})"},
        {"other members", R"({"name":"A"})", R"({"name":"B"})", R"({"name":"C"})", R"({"name":"C"})"},
    };
    for (const Case& c : cases) {
        const Json base = serialRow(c.base);
        const Json theirs = serialRow(c.theirs);
        const Json mine = serialRow(c.mine);
        EXPECT_EQ(json::dump(BlobMerge::mergeMap(base, theirs, mine, &rules)), c.merged) << c.what;
        EXPECT_EQ(SyncMerge::merge(keys::orgInfo.key, std::string(c.base), std::string(c.mine), std::string(c.theirs)), c.merged)
            << c.what;
    }
}

}  // namespace
