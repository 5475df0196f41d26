// A list read from storage knows which rows were handed out for changing, so a save encodes only
// those: every way of changing a row must still reach storage, and the stored text must stay
// byte for byte the list's own text.
#include "await.h"
#include "storage/local_db.h"
#include "storage/record_list.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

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
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{-1, 0, 2, store::StoredList::touchedMark(3), 4}));

    db().saveList(kKey, list);
    EXPECT_EQ(storedText(), list.encode());
    // Written rows are the new base's; the changed and the new row stay touched.
    EXPECT_EQ(*list.knownRows(),
              (std::vector<std::int64_t>{store::StoredList::touchedMark(0), 1, 2, store::StoredList::touchedMark(3), 4}));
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
    using store::StoredList;
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{StoredList::changedInPlaceMark(0), StoredList::changedInPlaceMark(1),
                                                            StoredList::touchedMark(2), StoredList::changedInPlaceMark(3)}));
    db().saveList(kKey, list);
    EXPECT_EQ(storedText(), list.encode());
    EXPECT_EQ(*list.knownRows(), (std::vector<std::int64_t>{0, 1, StoredList::touchedMark(2), 3}));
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
        switch (random() % 10) {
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
        case 9: {
            // Work on a copy from here on (rows not parsed yet are copied unparsed).
            RecordList copy = list;
            list = std::move(copy);
            kept.clear();
            break;
        }
        }
    }
    db().saveList(kKey, list);
    EXPECT_EQ(storedText(), list.encode());
}

// ---- Rows parsed when first reached ------------------------------------------------------------

std::vector<Json> rowsUpTo(int count) {
    std::vector<Json> rows;
    for (int i = 0; i < count; ++i) rows.push_back(row(i));
    return rows;
}

TEST_F(TrackedRowsTest, ARowIsParsedWhenReachedAndASaveParsesNoOther) {
    RecordList list = stored(3000);
    ASSERT_EQ(list.rows.unreadCount(), 3000u);
    EXPECT_EQ(list.size(), 3000u);
    EXPECT_EQ(json::text(list.rows[1234], "id"), "s1234");
    EXPECT_EQ(list.rows.unreadCount(), 2999u);

    list.rows.push_back(row(5000));
    db().saveList(kKey, list);
    EXPECT_EQ(list.rows.unreadCount(), 2999u) << "a save of one new row parsed the others";
    std::vector<Json> expected = rowsUpTo(3000);
    expected.push_back(row(5000));
    EXPECT_EQ(storedText(), kavlo_test::textOf(expected));

    // Walking the list parses what is left; every row reads as stored.
    EXPECT_EQ(list.rows.view(), expected);
    EXPECT_EQ(list.rows.unreadCount(), 0u);
}

// A save merged with another writer's rows, a copy taken before it and the list re-based after
// it: rows not parsed yet still read their own texts, whichever text the list now holds.
TEST_F(TrackedRowsTest, RowsNotParsedYetReadTheirTextsAfterMergesAndCopies) {
    RecordList mine = stored(2500);
    const RecordList copyBefore = mine;

    RecordList theirs = db().loadList(kKey);
    theirs.rows[10]["total"] = -10.0;
    db().saveList(kKey, theirs);

    mine.rows[20]["total"] = -20.0;
    db().saveList(kKey, mine);
    ASSERT_TRUE(mine.mergedOnLastSave());
    EXPECT_GT(mine.rows.unreadCount(), 2000u) << "the merged rows were parsed at once";

    std::vector<Json> expected = rowsUpTo(2500);
    EXPECT_EQ(copyBefore.rows.view(), expected);  // the copy's text outlived the saves
    expected[10]["total"] = -10.0;
    expected[20]["total"] = -20.0;
    EXPECT_EQ(mine.rows.view(), expected);
    EXPECT_EQ(storedText(), kavlo_test::textOf(expected));
}

TEST_F(TrackedRowsTest, ARevertPutsTheBaseBackWithoutParsingIt) {
    RecordList list = stored(2000);
    EXPECT_EQ(json::text(std::as_const(list).rows[7], "id"), "s7");  // parsed, untouched: moved back
    list.rows[8]["total"] = 88.0;  // touched: read again from the base
    list.rows.push_back(row(9000));  // added: goes
    ASSERT_TRUE(list.revertToBase());
    EXPECT_EQ(list.rows.unreadCount(), 1999u);
    EXPECT_EQ(*list.knownRows(), [] {
        std::vector<std::int64_t> at(2000);
        for (std::size_t i = 0; i < at.size(); ++i) at[i] = static_cast<std::int64_t>(i);
        return at;
    }());
    EXPECT_EQ(list.rows.view(), rowsUpTo(2000));
}

// A list read again after another writer changed it keeps the records already parsed for rows
// whose text did not change; a changed row is read from its new text, on the worker when every
// row is to be parsed there, else when reached.
TEST_F(TrackedRowsTest, AListReadAgainKeepsTheRecordsParsedForUnchangedRows) {
    for (const bool parseAll : {false, true})
    for (const bool shifted : {false, true}) {
        SCOPED_TRACE(parseAll ? "parsed on the worker" : "parsed when reached");
        SCOPED_TRACE(shifted ? "the kept rows moved from their image's places" : "the kept rows in their places");
        db().saveList(kKey, *std::make_unique<RecordList>(rowsUpTo(2200)));
        RecordList kept = db().loadList(kKey);
        for (const std::size_t i : {std::size_t{3}, std::size_t{4}, std::size_t{2100}}) (void)std::as_const(kept).rows[i];
        if (shifted) kept.rows.insert(std::size_t{0}, row(9000));  // the rows reached are one place on
        RecordList other = db().loadList(kKey);
        other.rows[4]["total"] = 44.0;
        other.rows.erase(std::size_t{0});
        db().saveList(kKey, other);

        std::optional<LocalDb::ReadAgain> read =
            kavlo_test::await(db().readListAgainAsync(kKey, LocalDb::keptRowsOf(kept), parseAll));
        ASSERT_TRUE(read);
        RecordList again = LocalDb::finishReadAgain(std::move(*read), kept);
        // Rows 3 and 2100 came over parsed (now at 2 and 2099); row 4 changed and is read afresh.
        EXPECT_EQ(again.rows.unreadCount(), parseAll ? 0u : 2199u - 2u);
        std::vector<Json> expected = rowsUpTo(2200);
        expected[4]["total"] = 44.0;
        expected.erase(expected.begin());
        EXPECT_EQ(again.rows.view(), expected);
    }
}

TEST_F(TrackedRowsTest, RowsReachedFromSeveralThreadsAtOnceReadTheirOwnTexts) {
    const RecordList list = stored(6000);
    const std::vector<Json> expected = rowsUpTo(6000);
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&list, &expected, &wrong, t] {
            for (std::size_t k = 0; k < expected.size(); ++k) {
                const std::size_t i = t % 2 == 0 ? k : expected.size() - 1 - k;
                if (t == 3 && k == expected.size() / 2) {
                    if (list.rows.view() != expected) ++wrong[static_cast<std::size_t>(t)];
                }
                if (list.rows[i] != expected[i]) ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(list.rows.unreadCount(), 0u);
}

// A copy parsed whole elsewhere hands its records to the rows still unparsed, matched by their
// place in the image both read, though rows were added, changed and removed meanwhile.
TEST_F(TrackedRowsTest, ACopyParsedElsewhereHandsItsRecordsOver) {
    RecordList list = stored(3000);
    TrackedRows copy = list.rows;
    std::thread([&copy] { (void)copy.view(); }).join();

    list.rows.insert(std::size_t{0}, row(9000));
    list.rows[11]["total"] = -1.0;  // the former row 10, parsed here and touched: kept as it is
    list.rows.erase(std::size_t{21});  // the former row 20
    list.rows.adoptParsed(std::move(copy));
    EXPECT_EQ(list.rows.unreadCount(), 0u);

    std::vector<Json> expected = rowsUpTo(3000);
    expected[10]["total"] = -1.0;
    expected.erase(expected.begin() + 20);
    expected.insert(expected.begin(), row(9000));
    EXPECT_EQ(list.rows.view(), expected);
    // Still known as the stored rows: a save writes only the three changes.
    db().saveList(kKey, list);
    EXPECT_EQ(storedText(), kavlo_test::textOf(expected));
}

// Rows read from another text (the list was written since) are never taken for these.
TEST_F(TrackedRowsTest, ACopyOfAnotherTextHandsNothingOver) {
    RecordList list = stored(2000);
    RecordList other = db().loadList(kKey);
    other.rows[5]["total"] = -5.0;
    db().saveList(kKey, other);
    TrackedRows copy = db().loadList(kKey).rows;
    (void)copy.view();
    list.rows.adoptParsed(std::move(copy));
    EXPECT_EQ(list.rows.unreadCount(), 2000u);
    EXPECT_EQ(list.rows.view(), rowsUpTo(2000));
}

}  // namespace
