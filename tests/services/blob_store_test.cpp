// Reading and writing blobs: texts, lists and maps with their merge base, the transactional save,
// numbers and the remote-change signal.
#include "storage/local_db.h"
#include "store/store_error.h"
#include "store/list_store.h"
#include "store_fixture.h"

#include <QSignalSpy>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using kavlo_test::parseJson;
using kavlo_test::rowsOf;
using kavlo_test::StoreTest;
using kavlo_test::textOf;

namespace {

// Checks how the local store reads and writes texts, numbers, lists and maps under a key. A loaded
// list or map remembers the stored text it came from, its base, and a save compares three things:
// that base, the caller's rows and whatever is stored by then. So the tests mostly run in the same
// order: store, load, let another writer store something, change the loaded copy, save, then look
// at the stored text, the new base, the row's time and the outbox. The later fixture loads two
// lists and saves them in one transaction, which either writes both or neither.
class BlobStoreTest : public StoreTest {
protected:
    // Another device's or screen's write between a load and a save.
    void storeMeanwhile(const QString& key, const std::string& text) { db().setString(key, text); }
    std::string stored(const QString& key) { return db().getString(key).value_or("<none>"); }
    std::vector<SyncOutbox::PendingKey> pending() { return context.outbox.pending(); }
    std::vector<std::string> keptAside() { return kavlo_test::keptAsideTexts(db()); }
};

// ---- Texts ------------------------------------------------------------------------------------

TEST_F(BlobStoreTest, SetStringStampsLocalTimeAndMarksPending) {
    clock.advanceMicros(456);  // microseconds appear only when they are not zero
    db().setString("kavlo_sales", "[]");
    EXPECT_EQ(db().getString("kavlo_sales"), "[]");
    EXPECT_EQ(db().getUpdatedAt("kavlo_sales"), "2024-03-05T14:07:09.120456");
    EXPECT_EQ(pending(), (std::vector<SyncOutbox::PendingKey>{{"kavlo", "kavlo_sales"}}));
    // The outbox tells keys apart by database as well as by name: the same key written in a second
    // database adds a second entry instead of falling together with the first.
    context.store.named("institution").setString("kavlo_sales", "[]");
    EXPECT_EQ(pending().size(), 2u);
}

TEST_F(BlobStoreTest, AbsentKeysReadAsNothing) {
    EXPECT_FALSE(db().getString("missing").has_value());
    EXPECT_FALSE(db().getUpdatedAt("missing").has_value());
}

TEST_F(BlobStoreTest, ServerWritesKeepTheirTimeAndRaiseTheSignalPerKey) {
    RemoteChange& signal = context.store.remoteChange();
    // Takes away keys left over from earlier writes, and the counter is read afterwards, so the
    // checks below measure just the two server writes.
    signal.consume(signal.keys());
    const int before = signal.value();
    QSignalSpy spy(&signal, &RemoteChange::changed);
    db().setStringFromServer("a", "1", "2024-01-01T00:00:00.000Z");
    db().setStringFromServer("b", "2", "2024-01-02T10:00:00.000");
    EXPECT_EQ(signal.value(), before + 2);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(signal.keys().contains("a"));
    EXPECT_TRUE(signal.keys().contains("b"));
    // The server's time is stored as it came, trailing Z included, not replaced by the local
    // clock. A pulled text is not marked pending either, or it would be queued to go straight
    // back.
    EXPECT_EQ(db().getUpdatedAt("a"), "2024-01-01T00:00:00.000Z");
    EXPECT_TRUE(pending().empty());
    // Consuming takes away the named keys and leaves the others, so a reader that handled "a" does
    // not lose the news about "b".
    signal.consume({"a"});
    EXPECT_EQ(signal.keys(), QSet<QString>{"b"});
}

TEST_F(BlobStoreTest, RemoveDeletesOnlyTheRow) {
    db().setString("k", "v");
    // The write above marked "k" pending. Without this clearing, the last check could not show
    // that the removal itself marks nothing.
    context.outbox.clear();
    db().remove("k");
    EXPECT_FALSE(db().getString("k").has_value());
    EXPECT_TRUE(pending().empty());
}

TEST_F(BlobStoreTest, NumbersAreStoredAsDoublesPrint) {
    // A whole number keeps its decimal part in the text: 12 is stored as "12.0". On reading, an
    // absent row, an empty text and a text that is no number each give 0.0 instead of an error.
    db().saveDouble("kavlo_cashbox", 12);
    EXPECT_EQ(stored("kavlo_cashbox"), "12.0");
    EXPECT_DOUBLE_EQ(db().loadDouble("kavlo_cashbox"), 12.0);
    db().saveDouble("x", 0.1);
    EXPECT_EQ(stored("x"), "0.1");
    EXPECT_DOUBLE_EQ(db().loadDouble("absent"), 0.0);
    db().setString("empty", "");
    EXPECT_DOUBLE_EQ(db().loadDouble("empty"), 0.0);
    db().setString("abc", "abc");
    EXPECT_DOUBLE_EQ(db().loadDouble("abc"), 0.0);
}

// ---- Lists ------------------------------------------------------------------------------------

TEST_F(BlobStoreTest, LoadListKeepsRecordsAndTheirTextExactly) {
    const std::string text = R"([{"id":"a","total":12.0,"qty":5,"z":1,"b":null},{"id":"b","items":[{"n":"x"}]}])";
    db().setString("kavlo_sales", text);
    RecordList list = db().loadList("kavlo_sales");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.base(), text);
    EXPECT_EQ(list.encode(), text);  // key order and 12.0 vs 5 survive
    // The kind of number is kept on loading, 12.0 as a float and 5 as an integer. That is what
    // lets an untouched list encode back to the identical text.
    EXPECT_TRUE(list[0]["total"].is_number_float());
    EXPECT_TRUE(list[0]["qty"].is_number_integer());
}

TEST_F(BlobStoreTest, LoadListOfAbsentOrEmptyRowHasBaseEmptyList) {
    // The base here is "[]", not missing. The difference matters on saving: with an empty base,
    // rows stored by others meanwhile count as their additions and are merged, while a list with
    // no base overwrites.
    EXPECT_EQ(db().loadList("none").base(), "[]");
    db().setString("empty", "");
    EXPECT_EQ(db().loadList("empty").base(), "[]");
}

// One unusable stored text; the name becomes the suffix of the generated test's name.
struct BadListCase {
    const char* name;
    const char* text;
};
class BadStoredList : public BlobStoreTest, public ::testing::WithParamInterface<BadListCase> {};

// Bad stored texts read as an empty list without base; the text is kept aside (nothing is lost)
// and the book works on: a save writes the list.
TEST_P(BadStoredList, ReadsEmptyIsKeptAsideAndTheNextSaveWrites) {
    const std::string text = GetParam().text;
    db().setString("kavlo_sales", text);
    RecordList list = db().loadList("kavlo_sales");
    EXPECT_TRUE(list.empty());
    // No base means there is nothing to merge against, so the save further down writes the list as
    // it stands over the bad text.
    EXPECT_FALSE(list.base().has_value());
    EXPECT_EQ(keptAside(), std::vector<std::string>{text});
    list.rows.push_back(parseJson(R"({"id":"new"})"));
    db().saveList("kavlo_sales", list);
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"new"}])");
    // Still one entry: the save over the bad text does not keep the same text aside a second time.
    EXPECT_EQ(keptAside(), std::vector<std::string>{text});
}

// In the element_not_object case one wrong element spoils the whole list: the good record "a" is
// not loaded alone, since a later save would then silently drop the rest.
INSTANTIATE_TEST_SUITE_P(Texts, BadStoredList,
                         ::testing::Values(BadListCase{"not_json", "not json ["}, BadListCase{"object", "{}"},
                                           BadListCase{"element_not_object", R"([{"id":"a"},5])"},
                                           BadListCase{"number", "12"}, BadListCase{"null", "null"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlobStoreTest, AStoredTextThatTurnedBadUnderALoadedListIsKeptAsideAndTheListWritten) {
    db().setString("kavlo_sales", R"([{"id":"a"}])");
    RecordList list = db().loadList("kavlo_sales");
    // The list was loaded from a good text and has a base, but the stored side can no longer be
    // parsed, so no three-way merge is possible. The save keeps the broken text aside, writes a
    // and b from the caller's list and takes that as the new base.
    storeMeanwhile("kavlo_sales", "[{\"id\":");
    list.rows.push_back(parseJson(R"({"id":"b"})"));
    db().saveList("kavlo_sales", list);
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"a"},{"id":"b"}])");
    EXPECT_EQ(list.base(), R"([{"id":"a"},{"id":"b"}])");
    EXPECT_EQ(keptAside(), std::vector<std::string>{"[{\"id\":"});
}

TEST_F(BlobStoreTest, SaveOfAnEmptyLoadMergesWithRowsStoredMeanwhile) {
    RecordList list = db().loadList("kavlo_sales");
    storeMeanwhile("kavlo_sales", R"([{"id":"x"},{"id":"y"}])");
    list.rows.push_back(parseJson(R"({"id":"n"})"));
    db().saveList("kavlo_sales", list);
    // The base was "[]", so n is an addition here and x and y are additions there. The caller's
    // rows come first, followed by the stored ones in their own order.
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"n"},{"id":"x"},{"id":"y"}])");
    EXPECT_EQ(list.encode(), stored("kavlo_sales"));  // merged in place
    EXPECT_EQ(list.base(), stored("kavlo_sales"));
}

TEST_F(BlobStoreTest, SaveMergesThreeWaysAgainstWhatWasLoaded) {
    db().setString("k", R"([{"id":"a","v":1},{"id":"b","v":1}])");
    RecordList mine = db().loadList("k");
    RecordList other = db().loadList("k");
    // Both lists share the base a=1, b=1. This one stores b=2; the other changes a to 3 and still
    // holds b=1. Since b=1 equals its base it counts as unchanged, so the stored 2 wins and the
    // result is a=3, b=2.
    other[1]["v"] = 2;
    db().saveList("k", other);
    mine[0]["v"] = 3;
    db().saveList("k", mine);
    EXPECT_EQ(stored("k"), R"([{"id":"a","v":3},{"id":"b","v":2}])");
}

TEST_F(BlobStoreTest, AListBuiltByTheCallerOverwritesAValidStoredList) {
    db().setString("k", R"([{"id":"a"}])");
    // A list made from rows has no base, so the stored "a" is not taken for another writer's
    // addition but is replaced. The save then gives the list a base, and later saves of it can
    // merge.
    RecordList built(rowsOf(R"([{"id":"z"}])"));
    db().saveList("k", built);
    EXPECT_EQ(stored("k"), R"([{"id":"z"}])");
    EXPECT_EQ(built.base(), R"([{"id":"z"}])");
}

TEST_F(BlobStoreTest, AFailedWriteDoesNotMoveTheBase) {
    db().setString("k", R"([{"id":"a"},{"id":"b"}])");
    RecordList list = db().loadList("k");
    list.rows.erase(list.rows.begin());  // delete a here
    {
        // A second connection holds an exclusive lock on the database file, which makes the save
        // fail. The lock must be released before the next write to the key, hence the rollback.
        SQLite::Database other(QDir(supportDir()).filePath("kavlo.db").toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_THROW(db().saveList("k", list), SQLite::Exception);
        other.exec("ROLLBACK");
    }
    // The base must still contain a. Had it moved to [b] with the failed save, the retry would
    // find a in the store but not in the base, take it for a new row from elsewhere and bring the
    // deleted record back.
    EXPECT_EQ(list.base(), R"([{"id":"a"},{"id":"b"}])");
    // Meanwhile another writer adds c; the retry must keep c and still drop a.
    storeMeanwhile("k", R"([{"id":"a"},{"id":"b"},{"id":"c"}])");
    db().saveList("k", list);
    EXPECT_EQ(stored("k"), R"([{"id":"b"},{"id":"c"}])");
}

TEST_F(BlobStoreTest, MarkSyncedRebasesARefilledList) {
    db().setString("k", R"([{"id":"a"}])");
    RecordList list = db().loadList("k");
    storeMeanwhile("k", R"([{"id":"a"},{"id":"b"}])");
    list.rows = rowsOf(stored("k"));  // refilled in place from storage
    // Takes the present rows [a, b] as the base. With the old base [a], the deletion of b below
    // would look like an addition by another writer, and the save would put b back.
    LocalDb::markSynced(list);
    list.rows.pop_back();  // the user deletes b
    db().saveList("k", list);
    EXPECT_EQ(stored("k"), R"([{"id":"a"}])");
}

// ---- Maps -------------------------------------------------------------------------------------

TEST_F(BlobStoreTest, MapsReadValuesAsTextsAndMergeKeyByKey) {
    db().setString("kavlo_shopinfo", R"({"name":"Shop","vat":5,"logo":"a.png"})");
    TextMap map = db().loadMap("kavlo_shopinfo");
    EXPECT_EQ(map.value("vat"), "5");
    storeMeanwhile("kavlo_shopinfo", R"({"name":"Shop 2","vat":5,"logo":"a.png","phone":"1"})");
    map.set("logo", "b.png");
    db().saveMap("kavlo_shopinfo", map);
    // The name and the phone come from the other writer, the logo from here. The vat was the
    // number 5 and is written back as the text "5", because map values are held as texts.
    EXPECT_EQ(stored("kavlo_shopinfo"), R"({"name":"Shop 2","vat":"5","logo":"b.png","phone":"1"})");
}

TEST_F(BlobStoreTest, ARebuiltMapStillMergesThroughTheRegistry) {
    db().setString("org_info", R"({"a":"1","b":"2"})");
    (void)db().loadMap("org_info");
    storeMeanwhile("org_info", R"({"a":"1","b":"3"})");
    // The load above left its base behind under the key, although the loaded map was thrown away.
    // Against that base, a went from 1 to 9 here and is written, while b=2 is unchanged here, so
    // the stored 3 stays.
    TextMap rebuilt;  // a new object, not the loaded one
    rebuilt.set("a", "9");
    rebuilt.set("b", "2");
    db().saveMap("org_info", rebuilt);
    EXPECT_EQ(stored("org_info"), R"({"a":"9","b":"3"})");
}

TEST_F(BlobStoreTest, ABadStoredMapIsKeptAsideAndTheNextSaveWrites) {
    db().setString("org_info", "[1,2]");
    TextMap map = db().loadMap("org_info");
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(keptAside(), std::vector<std::string>{"[1,2]"});
    map.set("a", "1");
    db().saveMap("org_info", map);
    EXPECT_EQ(stored("org_info"), R"({"a":"1"})");
    // The map already has a base from its last save, yet the stored text has gone bad since. The
    // local-only save treats this like the ordinary one: it keeps the text aside and writes the
    // whole map.
    db().setString("org_info", "{broken");
    map.set("b", "2");
    db().saveMapLocalOnly("org_info", map);
    EXPECT_EQ(stored("org_info"), R"({"a":"1","b":"2"})");
    EXPECT_EQ(keptAside(), (std::vector<std::string>{"[1,2]", "{broken"}));
}

TEST_F(BlobStoreTest, SaveMapLocalOnlyKeepsTheRowTimeAndTheOutbox) {
    db().setStringFromServer("kavlo_shopinfo", R"({"logo":"x"})", "2024-01-01T08:00:00.000Z");
    TextMap map = db().loadMap("kavlo_shopinfo");
    map.set("logo", "/docs/shop_logo_synced_abc.jpg");
    db().saveMapLocalOnly("kavlo_shopinfo", map);
    // A local-only save changes the text but leaves the row's time alone and marks nothing
    // pending, so the change stays on this device and does not make the row look newer than the
    // server's.
    EXPECT_EQ(db().getUpdatedAt("kavlo_shopinfo"), "2024-01-01T08:00:00.000Z");
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(map.base(), stored("kavlo_shopinfo"));

    db().setStringFromServer("org_info", "{}", "2024-01-01T08:00:00.5");  // re-printed in the store's form
    TextMap org = db().loadMap("org_info");
    db().saveMapLocalOnly("org_info", org);
    EXPECT_EQ(db().getUpdatedAt("org_info"), "2024-01-01T08:00:00.500");
}

// ---- Several lists in one transaction ---------------------------------------------------------

class AtomicSaveTest : public BlobStoreTest {
protected:
    // The lists are loaded after both texts are stored, so each has a base equal to its row. The
    // outbox is cleared because storing the texts marked both keys, and tests check what the save
    // alone marks.
    void SetUp() override {
        db().setString("kavlo_sales", R"([{"id":"s1","v":1},{"id":"s2","v":1}])");
        db().setString("kavlo_customers", R"([{"id":"c1","name":"Ali"}])");
        context.outbox.clear();
        sales = db().loadList("kavlo_sales");
        customers = db().loadList("kavlo_customers");
    }
    RecordList sales, customers;
};

TEST_F(AtomicSaveTest, UnchangedListsWriteNothingAndCallNoValidator) {
    int calls = 0;
    // The customers are named for validation, yet the validator is not called: with no list
    // differing from its base there is nothing to check, write or mark.
    db().saveListsAtomically({{"kavlo_sales", &sales}, {"kavlo_customers", &customers}},
                             [&](const auto&, const auto&) { ++calls; }, {"kavlo_customers"});
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(pending().empty());
}

TEST_F(AtomicSaveTest, AListKnowsWhetherAnythingWasStoredSinceItWasRead) {
    EXPECT_TRUE(db().unchangedSinceRead("kavlo_sales", sales));
    RecordList other = db().loadList("kavlo_sales");
    other[1]["v"] = 5;
    db().saveList("kavlo_sales", other);
    EXPECT_FALSE(db().unchangedSinceRead("kavlo_sales", sales)) << "another writer stored the key";
    EXPECT_TRUE(db().unchangedSinceRead("kavlo_sales", other));
    sales[0]["v"] = 2;
    db().saveList("kavlo_sales", sales);  // merged with the other save: now what is stored
    EXPECT_TRUE(db().unchangedSinceRead("kavlo_sales", sales));
    // The rows are the same as those stored, but the copy is built from rows alone and has no
    // base, so equal content is not enough to count as unchanged.
    EXPECT_FALSE(db().unchangedSinceRead("kavlo_sales", RecordList(sales.rows))) << "a list built here was never read";
    db().setStringFromServer("kavlo_sales", R"([{"id":"s9"}])", "2024-03-05T15:00:00.000");
    EXPECT_FALSE(db().unchangedSinceRead("kavlo_sales", sales)) << "a pulled text replaced it";
}

TEST_F(AtomicSaveTest, WritesChangedListsTogetherWithOneTime) {
    sales[0]["v"] = 2;
    customers.rows.push_back(parseJson(R"({"id":"c2","name":"Sara"})"));
    // Moves the clock from .120 to .125, so the time of this save can be told from that of the
    // setup. Both rows must carry the same time.
    clock.advanceMs(5);
    db().saveListsAtomically({{"kavlo_sales", &sales}, {"kavlo_customers", &customers}});
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"s1","v":2},{"id":"s2","v":1}])");
    EXPECT_EQ(db().getUpdatedAt("kavlo_sales"), "2024-03-05T14:07:09.125");
    EXPECT_EQ(db().getUpdatedAt("kavlo_customers"), "2024-03-05T14:07:09.125");
    EXPECT_EQ(sales.base(), stored("kavlo_sales"));
    EXPECT_THAT(pending(), ::testing::UnorderedElementsAre(SyncOutbox::PendingKey{"kavlo", "kavlo_sales"},
                                                           SyncOutbox::PendingKey{"kavlo", "kavlo_customers"}));
}

// One conflict case against the loaded s1=1, s2=1. A record changed here is refused if it was
// changed differently or deleted there: 2 here against 9 there throws. The same change on both
// sides passes. A record deleted here but changed there is not refused; it comes back with the
// other side's value.
struct ConflictCase {
    const char* name;
    const char* storedMeanwhile;  // another device's text since the load
    const char* mine;             // the list being saved
    const char* expected;         // stored afterwards; nullptr: "Record changed on another device"
};
class AtomicConflicts : public AtomicSaveTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(AtomicConflicts, ChecksRecordsThenMerges) {
    const ConflictCase& c = GetParam();
    storeMeanwhile("kavlo_sales", c.storedMeanwhile);
    context.outbox.clear();
    // Replacing the rows leaves the base from the setup in place, so the case's rows are compared
    // with what was loaded, just as if the user had edited them.
    sales.rows = rowsOf(c.mine);
    const auto rowsBefore = sales.encode();
    const auto baseBefore = sales.base();
    if (!c.expected) {
        try {
            db().saveListsAtomically({{"kavlo_sales", &sales}});
            FAIL() << "no conflict";
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), "Record changed on another device");
        }
        EXPECT_EQ(stored("kavlo_sales"), c.storedMeanwhile);
        EXPECT_EQ(sales.encode(), rowsBefore);  // the caller's list is untouched
        EXPECT_EQ(sales.base(), baseBefore);
        EXPECT_TRUE(pending().empty());
    } else {
        db().saveListsAtomically({{"kavlo_sales", &sales}});
        EXPECT_EQ(stored("kavlo_sales"), c.expected);
        // After a merge the caller's list holds the merged rows too, including records it did not
        // have before, such as s3 or t, and its base matches the store for the next save.
        EXPECT_EQ(sales.encode(), c.expected);
        EXPECT_EQ(sales.base(), c.expected);
    }
}

// Loaded: [s1 v1, s2 v1].
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicConflicts,
    ::testing::Values(
        ConflictCase{"same_record_changed_both_sides", R"([{"id":"s1","v":9},{"id":"s2","v":1}])",
                     R"([{"id":"s1","v":2},{"id":"s2","v":1}])", nullptr},
        ConflictCase{"other_records_changed_merge", R"([{"id":"s1","v":1},{"id":"s2","v":9}])",
                     R"([{"id":"s1","v":2},{"id":"s2","v":1}])", R"([{"id":"s1","v":2},{"id":"s2","v":9}])"},
        ConflictCase{"changed_here_deleted_there", R"([{"id":"s2","v":1}])", R"([{"id":"s1","v":2},{"id":"s2","v":1}])",
                     nullptr},
        ConflictCase{"deleted_here_changed_there_comes_back", R"([{"id":"s1","v":9},{"id":"s2","v":1}])",
                     R"([{"id":"s2","v":1}])", R"([{"id":"s1","v":9},{"id":"s2","v":1}])"},
        ConflictCase{"same_change_both_sides_is_no_conflict", R"([{"id":"s1","v":2},{"id":"s2","v":1},{"id":"s3"}])",
                     R"([{"id":"s1","v":2},{"id":"s2","v":1}])", R"([{"id":"s1","v":2},{"id":"s2","v":1},{"id":"s3"}])"},
        ConflictCase{"new_here_and_new_there", R"([{"id":"s1","v":1},{"id":"s2","v":1},{"id":"t"}])",
                     R"([{"id":"s1","v":1},{"id":"s2","v":1},{"id":"m"}])",
                     R"([{"id":"s1","v":1},{"id":"s2","v":1},{"id":"m"},{"id":"t"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicSaveTest, ValidatorSeesListsBeforeAndAfterAndCanAbort) {
    customers.rows.push_back(parseJson(R"({"id":"c2","name":"Ali"})"));
    sales[0]["v"] = 2;
    LocalDb::ListsByKey seenBefore, seenAfter;
    auto validator = [&](const LocalDb::ListsByKey& before, const LocalDb::ListsByKey& after) {
        // Copies are taken before the throw, so the test can still look at both views after the
        // save was aborted.
        seenBefore = before;
        seenAfter = after;
        if (after.at("kavlo_customers").size() > 1) throw StateError("Account name already in use");
    };
    try {
        // Validation keys need not be among the saved lists. The suppliers are neither saved here
        // nor stored, and the validator gets an empty list for them instead of a missing entry.
        db().saveListsAtomically({{"kavlo_sales", &sales}, {"kavlo_customers", &customers}}, validator,
                                 {"kavlo_customers", "kavlo_suppliers"});
        FAIL() << "not refused";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Account name already in use");
    }
    EXPECT_EQ(seenBefore.at("kavlo_customers").size(), 1u);
    EXPECT_TRUE(seenBefore.at("kavlo_suppliers").empty());
    EXPECT_EQ(seenAfter.at("kavlo_customers").size(), 2u);
    // Rolled back: neither list was written, nothing marked.
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"s1","v":1},{"id":"s2","v":1}])");
    EXPECT_EQ(stored("kavlo_customers"), R"([{"id":"c1","name":"Ali"}])");
    EXPECT_TRUE(pending().empty());
}

TEST_F(AtomicSaveTest, ABadStoredValidationListAbortsTheSave) {
    db().setString("kavlo_suppliers", "oops");
    sales[0]["v"] = 2;
    // The validator accepts everything, so the error comes from reading the suppliers. A plain
    // load would give an empty list for such a text, but here a check against a wrongly empty list
    // could let a bad save through, so the whole save is refused.
    EXPECT_THROW(db().saveListsAtomically({{"kavlo_sales", &sales}}, [](const auto&, const auto&) {},
                                          {"kavlo_suppliers"}),
                 StoreError);
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"s1","v":1},{"id":"s2","v":1}])");
}

TEST_F(AtomicSaveTest, AListWithoutBaseOverwritesWithoutConflictCheck) {
    storeMeanwhile("kavlo_sales", R"([{"id":"s1","v":9}])");
    // With a base, s1=2 here against 9 there would be refused as a conflict. A list built from
    // rows has no base to tell who changed what, so it replaces the stored text.
    RecordList built(rowsOf(R"([{"id":"s1","v":2}])"));
    db().saveListsAtomically({{"kavlo_sales", &built}});
    EXPECT_EQ(stored("kavlo_sales"), R"([{"id":"s1","v":2}])");
}

}  // namespace
