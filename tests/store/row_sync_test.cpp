// The rules of one row under the engine's bookkeeping: which side a pull keeps, how counters,
// entries and ledger figures of a record both sides changed add up, what a save writes into a row,
// what tombstones cover, and that rows without bookkeeping (or with a malformed one) merge as
// before.
#include "store/row_merge.h"
#include "store/row_sync.h"
#include "store/row_text.h"

#include <gtest/gtest.h>

#include <optional>

// Named: the tests of a folder are compiled together.
namespace row_sync_rules {

using store::FieldRules;
using store::LedgerRule;
using store::MadeRows;
using store::Replica;
using store::SeenRules;

const FieldRules kInventory{{"sold", "quantity"}, {}, {}, {}};
const FieldRules kCustomers{{"balance"}, {}, {"transactions"}, {LedgerRule{"transactions", "balance"}}};
const FieldRules kBookAccounts{{"balance"},
                               {"balances"},
                               {"transactions"},
                               {LedgerRule{"transactions", "balance", "amount", LedgerRule::Currency::baseOnly},
                                LedgerRule{"transactions", "balances", "amount", LedgerRule::Currency::perMember}}};
const FieldRules kNone;

Json parsed(std::string_view text) { return json::parse(text).value_or(Json()); }

// The row with its bookkeeping parsed apart, for checks of single members.
struct Seen {
    Json row;
    store::RowSync sync;
};
Seen seen(std::string_view text) {
    Seen out{parsed(store::plainRow(text)), store::rowSync(text).value_or(store::RowSync{})};
    return out;
}

// One pull's merge of a key both sides hold, by replica "aaaa" taking version 9.
std::string pulled(const std::optional<std::string>& base, const std::string& theirs, const std::string& mine,
                   const FieldRules& rules = kNone, const store::Tombstones* gone = nullptr) {
    SeenRules rules9;
    rules9.replica = Replica{"aaaa", 9};
    rules9.gone = gone;
    MadeRows made;
    const std::string key = store::bareRowKey(mine);
    std::string_view b;
    if (base) b = *base;
    return std::string(store::mergeSeenRow(key, base ? &b : nullptr, theirs, mine, rules, rules9, made));
}

TEST(RowSync, APullKeepsTheSideThatHasSeenTheOther) {
    struct Case {
        const char* what;
        std::optional<std::string> base;
        std::string theirs, mine, expected;
    };
    const Case cases[] = {
        {"theirs saw mine and changed it", std::nullopt,
         R"({"id":"p","price":7,"_sync":{"v":{"aaaa":2,"bbbb":1}}})", R"({"id":"p","price":5,"_sync":{"v":{"aaaa":2}}})",
         R"({"id":"p","price":7,"_sync":{"v":{"aaaa":2,"bbbb":1}}})"},
        {"mine saw theirs (an older text the server kept last)", R"({"id":"p","price":9,"_sync":{"v":{"aaaa":3}}})",
         R"({"id":"p","price":5,"_sync":{"v":{"bbbb":1}}})", R"({"id":"p","price":9,"_sync":{"v":{"aaaa":3,"bbbb":1}}})",
         R"({"id":"p","price":9,"_sync":{"v":{"aaaa":3,"bbbb":1}}})"},
        // The base is newer than theirs (our push, replaced by one that never saw it): it is no
        // ancestor of theirs, so mine wins the field both hold differently.
        {"neither saw the other", R"({"id":"p","price":9,"_sync":{"v":{"aaaa":3}}})",
         R"({"id":"p","price":5,"note":"x","_sync":{"v":{"aaaa":1,"bbbb":1}}})",
         R"({"id":"p","price":9,"_sync":{"v":{"aaaa":3}}})", R"({"id":"p","price":9,"_sync":{"v":{"aaaa":9,"bbbb":1}}})"},
        // With an ancestor of both, each side's own field comes from it.
        {"neither saw the other, from a common base", R"({"id":"p","price":5,"_sync":{"v":{"aaaa":1}}})",
         R"({"id":"p","price":5,"note":"x","_sync":{"v":{"aaaa":1,"bbbb":1}}})",
         R"({"id":"p","price":9,"_sync":{"v":{"aaaa":3}}})",
         R"({"id":"p","price":9,"note":"x","_sync":{"v":{"aaaa":9,"bbbb":1}}})"},
        // Rows without bookkeeping on both sides: three ways over the base, as before.
        {"old rows, changed here", R"({"id":"p","price":5})", R"({"id":"p","price":5})", R"({"id":"p","price":9})",
         R"({"id":"p","price":9})"},
        {"old rows, changed there", R"({"id":"p","price":5})", R"({"id":"p","price":7})", R"({"id":"p","price":5})",
         R"({"id":"p","price":7})"},
    };
    for (const Case& c : cases) EXPECT_EQ(pulled(c.base, c.theirs, c.mine), c.expected) << c.what;
}

TEST(RowSync, EachFieldComesFromTheSideThatChangedItAfterTheOthersLastChangeOfIt) {
    // A trashed the sale (its dot aaaa:5); B, which had seen the sale up to aaaa:4, marked it paid.
    // No base both grew from: each field by its own dot.
    const std::string trashedOnA =
        R"({"id":"s","status":"trashed","paymentStatus":"unpaid","note":"a","_sync":{"v":{"aaaa":5},"f":{"status":"aaaa:5","note":"aaaa:5"}}})";
    const std::string paidOnB =
        R"({"id":"s","status":"active","paymentStatus":"paid","note":"b","_sync":{"v":{"aaaa":4,"bbbb":3},"f":{"paymentStatus":"bbbb:3","note":"bbbb:3"}}})";
    for (const bool onA : {true, false}) {
        const Seen out = seen(onA ? pulled(std::nullopt, paidOnB, trashedOnA) : pulled(std::nullopt, trashedOnA, paidOnB));
        EXPECT_EQ(out.row["status"], "trashed") << onA;
        EXPECT_EQ(out.row["paymentStatus"], "paid") << onA;
        EXPECT_EQ(out.row["note"], onA ? "a" : "b") << "changed on both unseen: mine";
        EXPECT_EQ(out.sync.f["status"], "aaaa:5");
        EXPECT_EQ(out.sync.f["paymentStatus"], "bbbb:3");
    }
    // A save names the fields it changed (a counter or an entry list is tracked otherwise).
    const std::string stored = R"({"id":"p","name":"tea","price":3,"sold":1,"_sync":{"v":{"aaaa":2},"f":{"name":"aaaa:2"}}})";
    const std::string_view view = stored;
    const Seen saved = seen(store::stampRow(R"({"id":"p","name":"tea","price":4,"sold":2})", &view, Replica{"bbbb", 7}, kInventory).text);
    EXPECT_EQ(saved.sync.f, parsed(R"({"name":"aaaa:2","price":"bbbb:7"})"));
}

TEST(RowSync, CountersAddEveryReplicasMovesWhateverOrderTheyCameIn) {
    // Ten at the start; A sold 2, B sold 3, C sold 1 and then 1 more, which only B has seen.
    const std::string mine = R"({"docNo":"P-1","sold":13,"_sync":{"v":{"aaaa":1,"cccc":1},"c":{"sold":{"aaaa":2,"cccc":1}},"k":"k1"}})";
    const std::string theirs = R"({"docNo":"P-1","sold":15,"_sync":{"v":{"bbbb":1,"cccc":2},"c":{"sold":{"bbbb":3,"cccc":2}},"k":"k1"}})";
    const Seen out = seen(pulled(std::nullopt, theirs, mine, kInventory));
    EXPECT_EQ(out.row["sold"], 17);  // 10 + 2 + 3 + 2
    EXPECT_EQ(out.sync.c["sold"], parsed(R"({"aaaa":2,"bbbb":3,"cccc":2})"));
    EXPECT_EQ(out.sync.v, (store::Versions{{"aaaa", 9}, {"bbbb", 1}, {"cccc", 2}}));
    // The other device takes the merged row as it is: it has seen its own row.
    EXPECT_EQ(seen(pulled(theirs, pulled(std::nullopt, theirs, mine, kInventory), theirs, kInventory)).row["sold"], 17);
    // Merged from either side, the same figure.
    EXPECT_EQ(seen(pulled(std::nullopt, mine, theirs, kInventory)).row["sold"], 17);

    // A's sale undone on A (its moves back to nothing, so its contribution gone) meets B's row
    // that still counts A's sale beside its own: A's latest total is A's row's.
    const std::string undone = R"({"docNo":"P-1","sold":10,"_sync":{"v":{"aaaa":4},"k":"k1"}})";
    const std::string stale = R"({"docNo":"P-1","sold":12,"_sync":{"v":{"aaaa":2,"bbbb":1},"c":{"sold":{"aaaa":1,"bbbb":1}},"k":"k1"}})";
    for (const bool here : {true, false}) {
        const Seen merged = seen(here ? pulled(std::nullopt, stale, undone, kInventory) : pulled(std::nullopt, undone, stale, kInventory));
        EXPECT_EQ(merged.row["sold"], 11) << here;
        EXPECT_EQ(merged.sync.c, parsed(R"({"sold":{"bbbb":1}})")) << here;
    }
}

TEST(RowSync, AFigureMovedByAPeerThatKeepsNoContributionsIsAddedOverTheBase) {
    const std::string base = R"({"id":"p","sold":10,"_sync":{"v":{"xxxx":1}}})";
    const std::string mine = R"({"id":"p","sold":12,"_sync":{"v":{"aaaa":1,"xxxx":1},"c":{"sold":{"aaaa":2}}}})";
    struct Case {
        const char* what;
        std::string theirs;
    };
    const Case cases[] = {
        // It kept the member as it found it: its change looks seen by everyone, and is not.
        {"keeps the member", R"({"id":"p","sold":15,"_sync":{"v":{"xxxx":1}}})"},
        {"drops the member", R"({"id":"p","sold":15})"},
    };
    for (const Case& c : cases) EXPECT_EQ(seen(pulled(base, c.theirs, mine, kInventory)).row["sold"], 17) << c.what;
}

TEST(RowSync, EntriesOneSideLacksGoOnlyWhenThatSideSawThem) {
    const std::string base = R"({"id":"c","balance":0.0,"transactions":[],"_sync":{"v":{"aaaa":1}}})";
    // A added 5 (its dot aaaa:2), B added -3 (bbbb:1): both entries, the balance their sum.
    const std::string mine = R"({"id":"c","balance":5.0,"transactions":[{"amount":5.0,"_d":"aaaa:2"}],"_sync":{"v":{"aaaa":2}}})";
    const std::string theirs =
        R"({"id":"c","balance":-3.0,"transactions":[{"amount":-3.0,"_d":"bbbb:1"}],"_sync":{"v":{"aaaa":1,"bbbb":1}}})";
    const Seen both = seen(pulled(base, theirs, mine, kCustomers));
    EXPECT_EQ(both.row["transactions"].size(), 2u);
    EXPECT_DOUBLE_EQ(both.row["balance"].get<double>(), 2.0);

    // B saw A's entry and removed it (its balance moved back) while A added another (aaaa:3).
    const std::string removedThere =
        R"({"id":"c","balance":-3.0,"transactions":[{"amount":-3.0,"_d":"bbbb:1"}],"_sync":{"v":{"aaaa":2,"bbbb":2}}})";
    const std::string addedHere =
        R"({"id":"c","balance":6.0,"transactions":[{"amount":5.0,"_d":"aaaa:2"},{"amount":1.0,"_d":"aaaa:3"}],"_sync":{"v":{"aaaa":3}}})";
    const Seen after = seen(pulled(base, removedThere, addedHere, kCustomers));
    EXPECT_EQ(after.row["transactions"], parsed(R"([{"amount":1.0},{"amount":-3.0}])"));
    EXPECT_DOUBLE_EQ(after.row["balance"].get<double>(), -2.0);

    // Entries without a dot (written before) follow the rule over the base: removed there when the
    // base holds them as they are.
    const std::string oldBase = R"({"id":"c","balance":4.0,"transactions":[{"amount":4.0}],"_sync":{"v":{"aaaa":1}}})";
    const std::string oldGone = R"({"id":"c","balance":0.0,"transactions":[],"_sync":{"v":{"aaaa":1,"bbbb":1}}})";
    const std::string oldKept =
        R"({"id":"c","balance":5.0,"transactions":[{"amount":4.0},{"amount":1.0,"_d":"aaaa:2"}],"_sync":{"v":{"aaaa":2}}})";
    const Seen legacy = seen(pulled(oldBase, oldGone, oldKept, kCustomers));
    EXPECT_EQ(legacy.row["transactions"], parsed(R"([{"amount":1.0}])"));
    EXPECT_DOUBLE_EQ(legacy.row["balance"].get<double>(), 1.0);
}

TEST(RowSync, ALedgerFigureKeepsItsRestBesideTheMergedEntries) {
    // A book account: an opening balance of 100 moved by hand on A (+10, its rest), entries in the
    // base currency and in euros on both sides.
    const std::string base = R"({"id":"b","balance":100.0,"balances":{"EUR":0.0},"transactions":[],"_sync":{"v":{"aaaa":1}}})";
    const std::string mine =
        R"({"id":"b","balance":115.0,"balances":{"EUR":2.0},"transactions":[{"amount":5.0,"_d":"aaaa:2"},{"amount":2.0,"currency":"EUR","_d":"aaaa:2"}],"_sync":{"v":{"aaaa":2},"c":{"balance":{"aaaa":10.0}}}})";
    const std::string theirs =
        R"({"id":"b","balance":97.0,"balances":{"EUR":4.0},"transactions":[{"amount":-3.0,"_d":"bbbb:1"},{"amount":4.0,"currency":"EUR","_d":"bbbb:1"}],"_sync":{"v":{"aaaa":1,"bbbb":1}}})";
    const Seen out = seen(pulled(base, theirs, mine, kBookAccounts));
    EXPECT_EQ(out.row["transactions"].size(), 4u);
    EXPECT_DOUBLE_EQ(out.row["balance"].get<double>(), 112.0);  // 100 + 10 + 5 - 3
    EXPECT_DOUBLE_EQ(out.row["balances"]["EUR"].get<double>(), 6.0);
}

TEST(RowSync, ALoneRowGoesOnlyWhenATombstoneHasSeenIt) {
    store::Tombstones gone;
    gone.add({"id:p", {{"aaaa", 4}}, "2026-01-01T10:00:00.000"});
    gone.add({"id:old", {}, "2026-01-01T10:00:00.000"});
    SeenRules rules;
    rules.gone = &gone;
    const std::string_view oldBase = R"({"id":"q"})";
    struct Case {
        const char* what;
        std::string row;
        const std::string_view* base;
        bool kept;
    };
    const Case cases[] = {
        {"removed after its last change", R"({"id":"p","_sync":{"v":{"aaaa":3}}})", nullptr, false},
        {"changed after its removal was decided", R"({"id":"p","_sync":{"v":{"aaaa":4,"bbbb":1}}})", nullptr, true},
        {"never told removed (a sale another push dropped)", R"({"id":"s","_sync":{"v":{"aaaa":2}}})", nullptr, true},
        {"an old row the base holds as it is", R"({"id":"q"})", &oldBase, false},
        {"an old row added since", R"({"id":"r"})", nullptr, true},
        {"an old row removed with a tombstone", R"({"id":"old"})", nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(store::keepsLoneRow(c.row, c.base, rules), c.kept) << c.what;

    // Tombstones merge as a union, the later date and the wider versions kept, old ones dropped.
    const std::string merged = store::mergeTombstones(
        R"([{"key":"id:p","v":{"bbbb":2},"date":"2026-01-02T10:00:00.000"},{"key":"id:gone","v":{},"date":"2025-10-01T10:00:00.000"}])",
        R"([{"key":"id:p","v":{"aaaa":4},"date":"2026-01-01T10:00:00.000"}])", "2026-01-05T10:00:00.000");
    EXPECT_EQ(merged, R"([{"key":"id:p","v":{"aaaa":4,"bbbb":2},"date":"2026-01-02T10:00:00.000"}])");
}

TEST(RowSync, ASaveStampsOnlyRowsWhoseContentChanged) {
    const Replica a{"aaaa", 5};
    // Unchanged content: the stored row as it is, whatever the writer's row carries.
    const std::string stored = R"({"id":"p","sold":3,"_sync":{"v":{"aaaa":2},"c":{"sold":{"aaaa":3}},"k":"k1"}})";
    const std::string_view storedView = stored;
    EXPECT_TRUE(store::stampRow(R"({"id":"p","sold":3})", &storedView, a, kInventory).unchanged);
    EXPECT_TRUE(store::stampRow(R"({"id":"p","sold":3,"_sync":{"v":{"zzzz":1}}})", &storedView, a, kInventory).unchanged);
    // A move: the new version, this replica's contribution grown by the move.
    const Seen sold = seen(store::stampRow(R"({"id":"p","sold":5,"name":"tea"})", &storedView, a, kInventory).text);
    EXPECT_EQ(sold.row, parsed(R"({"id":"p","sold":5,"name":"tea"})"));
    EXPECT_EQ(sold.sync.v, (store::Versions{{"aaaa", 5}}));
    EXPECT_EQ(sold.sync.c, parsed(R"({"sold":{"aaaa":5}})"));
    EXPECT_EQ(sold.sync.k, "k1");
    // A new row: its own key, no contributions (its figure at creation is its origin).
    const Seen made = seen(store::stampRow(R"({"name":"tea","sold":4})", nullptr, a, kInventory).text);
    EXPECT_EQ(made.sync.c, Json::object());
    EXPECT_EQ(made.sync.k.size(), 16u);
    EXPECT_EQ(store::bareRowKey(store::stampRow(R"({"name":"tea"})", nullptr, a, kNone).text).substr(0, 2), "k:");
    // A row written before bookkeeping, first changed on two devices: both give it the same key.
    const std::string old = R"({"name":"tea","sold":1})";
    const std::string_view oldView = old;
    const Seen onA = seen(store::stampRow(R"({"name":"tea","sold":2})", &oldView, a, kInventory).text);
    const Seen onB = seen(store::stampRow(R"({"name":"tea","sold":3})", &oldView, Replica{"bbbb", 1}, kInventory).text);
    EXPECT_EQ(onA.sync.k, onB.sync.k);
    EXPECT_EQ(onA.sync.c, parsed(R"({"sold":{"aaaa":1}})"));
    // Entries: a new one takes the save's dot, one stored keeps its own.
    const std::string customer = R"({"id":"c","balance":4.0,"transactions":[{"amount":4.0,"_d":"bbbb:2"}],"_sync":{"v":{"bbbb":2}}})";
    const std::string_view customerView = customer;
    const Json entries =
        parsed(store::stampRow(R"({"id":"c","balance":5.0,"transactions":[{"amount":4.0},{"amount":1.0}]})", &customerView, a, kCustomers).text)["transactions"];
    EXPECT_EQ(entries, parsed(R"([{"amount":4.0,"_d":"bbbb:2"},{"amount":1.0,"_d":"aaaa:5"}])"));
    // An entry added with its figure leaves the ledger's rest as it was: no contribution.
    EXPECT_EQ(seen(store::stampRow(R"({"id":"c","balance":5.0,"transactions":[{"amount":4.0},{"amount":1.0}]})", &customerView, a,
                                   kCustomers).text)
                  .sync.c,
              Json::object());
}

TEST(RowSync, AMalformedBookkeepingCountsAsNoneAndNeverThrows) {
    const char* const hostile[] = {
        R"({"id":"p","_sync":7})",
        R"({"id":"p","_sync":{"v":[1,2]}})",
        R"({"id":"p","_sync":{"v":{"aaaa":-1}}})",
        R"({"id":"p","_sync":{"v":{"aaaa":1e300}}})",
        R"({"id":"p","_sync":{"v":{"aaaa":18446744073709551615}}})",
        R"({"id":"p","_sync":{"v":{"a a":1}}})",
        R"({"id":"p","_sync":{"v":{"aaaa":1},"c":{"sold":{"aaaa":"x"}}}})",
        R"({"id":"p","_sync":{"v":{"aaaa":1},"c":[]}})",
        R"({"id":"p","_sync":{"v":{"aaaa":1},"k":5}})",
        R"({"id":"p","_sync":{"c":{}}})",
        R"({"id":"p","_sync":{"v":{"aaaa":1}},"sold":1})",  // not last: still read
    };
    for (const char* row : hostile) {
        SCOPED_TRACE(row);
        const bool readable = std::string_view(row).ends_with(R"("sold":1})");
        EXPECT_EQ(store::rowSync(row).has_value(), readable);
        EXPECT_NO_THROW(pulled(R"({"id":"p","sold":0})", row, R"({"id":"p","sold":2,"_sync":{"v":{"aaaa":1}}})", kInventory));
        EXPECT_NO_THROW(pulled(std::nullopt, R"({"id":"p","sold":2,"_sync":{"v":{"bbbb":1},"c":{"sold":{"bbbb":2}}}})", row,
                               kInventory));
        const std::string_view stored = row;
        EXPECT_NO_THROW(store::stampRow(R"({"id":"p","sold":4})", &stored, Replica{"aaaa", 2}, kInventory));
    }
    EXPECT_TRUE(store::Tombstones::read(R"([7,{"key":1},{"key":"id:x","v":"y"},{"key":"id:y","v":{"aaaa":2}}])")
                    .covers("id:y", {{"aaaa", 1}}));
    EXPECT_TRUE(store::Tombstones::read("not a list").empty());
}

}  // namespace row_sync_rules
