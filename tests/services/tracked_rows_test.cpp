// A list read from storage knows which rows were handed out for changing, so a save encodes only
// those: every way of changing a row must still reach storage, and the stored text must stay
// byte for byte the list's own text.
#include "storage/local_db.h"
#include "storage/record_list.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <random>

using kavlo_test::StoreTest;

namespace {

const QString kKey = QStringLiteral("kavlo_sales");

Json row(int n) {
    Json r = Json::object();
    r["id"] = "s" + std::to_string(n);
    r["total"] = static_cast<double>(n);
    r["items"] = Json::array({Json{{"name", "tea"}, {"qty", n % 7}}});
    return r;
}

class TrackedRowsTest : public StoreTest {
protected:
    RecordList stored(int count) {
        RecordList list;
        for (int i = 0; i < count; ++i) list.rows.push_back(row(i));
        db().saveList(kKey, list);
        return db().loadList(kKey);
    }
    // What storage holds now, read fresh.
    std::string storedText() { return db().getString(kKey).value_or(""); }
};

TEST_F(TrackedRowsTest, ARowHandedOutForChangingIsTheOnlyOneNotKnown) {
    RecordList list = stored(5);
    ASSERT_NE(list.knownRows(), nullptr);
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));

    const RecordList& reading = list;
    EXPECT_EQ(json::text(reading.rows[2], "id"), "s2");  // reading touches nothing
    list.rows[3]["total"] = 30.0;
    list.rows.insert(std::size_t{0}, row(9));
    list.rows.erase(std::size_t{2});  // the former row 1
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{-1, 0, 2, -1, 4}));

    db().saveList(kKey, list);
    EXPECT_EQ(storedText(), list.encode());
    // Written rows are the new base's; the changed and the new row stay touched.
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{-1, 1, 2, -1, 4}));
}

TEST_F(TrackedRowsTest, AReferenceKeptAcrossASaveIsStillWrittenWhenChangedLater) {
    RecordList list = stored(4);
    Json& kept = list.rows[1];
    db().saveList(kKey, list);
    kept["total"] = 111.0;  // changed after the save, through the old reference
    db().saveList(kKey, list);
    RecordList again = db().loadList(kKey);
    EXPECT_EQ(again.rows[1]["total"].get<double>(), 111.0);
    EXPECT_EQ(storedText(), list.encode());
}

// Numbering writes a number into every row of a list saved for the first time by this version;
// those rows are written, then known again, so the next save encodes only what it changed.
TEST_F(TrackedRowsTest, RowsChangedInPlaceAreWrittenThenKnownAgain) {
    RecordList list = stored(4);
    for (std::size_t i = 0; i < list.size(); ++i) list.rows.changeInPlace(i)["docNo"] = "SI-00000" + std::to_string(i);
    list.rows[2]["total"] = 20.0;  // handed out: stays touched after the save
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{TrackedRows::kChangedInPlace, TrackedRows::kChangedInPlace, -1,
                                                            TrackedRows::kChangedInPlace}));
    db().saveList(kKey, list);
    EXPECT_EQ(storedText(), list.encode());
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{0, 1, -1, 3}));
    EXPECT_EQ(json::text(db().loadList(kKey).rows[3], "docNo"), "SI-000003");
}

TEST_F(TrackedRowsTest, TheWholeVectorHandedOutGivesUpTheTrackingUntilTheNextRead) {
    RecordList list = stored(4);
    std::vector<Json>& all = list.rows.mutate();
    EXPECT_EQ(list.knownRows(), nullptr);
    db().saveList(kKey, list);
    all[2]["total"] = 222.0;
    db().saveList(kKey, list);
    EXPECT_EQ(db().loadList(kKey).rows[2]["total"].get<double>(), 222.0);
    EXPECT_NE(db().loadList(kKey).knownRows(), nullptr);
}

TEST_F(TrackedRowsTest, RowsMovedUnderAnotherBaseAreNotTakenForItsRows) {
    RecordList first = stored(3);
    RecordList other = db().loadList(kKey);
    other.rows[0]["total"] = 5.0;
    db().saveList(kKey, other);  // `first` now holds an older base
    RecordList fresh;
    fresh.rows.push_back(row(7));
    fresh.rows.push_back(row(8));
    first.rows = std::move(fresh.rows);  // rows tracked against no base of `first`
    EXPECT_EQ(first.knownRows(), nullptr);
    db().saveList(kKey, first);
    RecordList now = db().loadList(kKey);
    EXPECT_EQ(now.encode(), storedText());
}

// Random changes through every changing call, with saves and reloads in between: what is stored
// is always exactly the list's own text.
TEST_F(TrackedRowsTest, RandomChangesAlwaysReachStorageByteForByte) {
    std::mt19937 random(20261215);
    RecordList list = stored(40);
    std::vector<Json*> kept;  // references held across saves, changed later
    int next = 100;
    for (int step = 0; step < 400; ++step) {
        const std::size_t size = list.rows.size();
        switch (random() % 9) {
        case 0:
            if (size) list.rows[random() % size]["total"] = static_cast<double>(random() % 1000);
            break;
        case 1:
            list.rows.insert(static_cast<std::size_t>(random() % (size + 1)), row(next++));
            kept.clear();
            break;
        case 2:
            if (size) list.rows.erase(static_cast<std::size_t>(random() % size));
            kept.clear();
            break;
        case 3:
            list.rows.push_back(row(next++));
            kept.clear();
            break;
        case 4: {
            const int cut = static_cast<int>(random() % 7);
            list.rows.eraseIf([cut](const Json& r) { return r["items"][0]["qty"].get<int>() == cut && r["total"].get<double>() > 500; });
            kept.clear();
            break;
        }
        case 5:
            if (size) kept.push_back(&list.rows[random() % size]);
            break;
        case 6:
            for (Json* r : kept) (*r)["note"] = "changed at " + std::to_string(step);
            break;
        case 7:
            db().saveList(kKey, list);
            ASSERT_EQ(storedText(), list.encode()) << "step " << step;
            break;
        case 8:
            db().saveList(kKey, list);
            list = db().loadList(kKey);
            kept.clear();
            break;
        }
    }
    db().saveList(kKey, list);
    EXPECT_EQ(storedText(), list.encode());
}

}  // namespace
