// The store's row log: every committed write of a list noted with the rows it took out and put in,
// in the order written, whoever wrote (a save, a save on a worker, a pulled list merged in); a text
// written whole, a removal and a wipe noted as such; a reader that fell behind the kept tail told
// to read the list again.
#include "await.h"
#include "storage/record_list.h"
#include "store/list_store.h"
#include "store/row_log.h"
#include "store/row_sync.h"
#include "store_rows.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using store::ListStore;
using store::RowLog;
using store::RowsChange;
using store::StoredList;

const QString kLoggedList = QStringLiteral("kavlo_sales");

class RowLogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<RowLog> log = std::make_shared<RowLog>();
    std::unique_ptr<ListStore> s = open();

    std::unique_ptr<ListStore> open() {
        auto store = std::make_unique<ListStore>(QDir(dir.path()).filePath(QStringLiteral("kavlo.db")));
        store->noteRowsIn(log, "kavlo");
        return store;
    }
    RowLog::Since since(RowLog::Place after) const { return log->since("kavlo", "kavlo_sales", after, log->end()); }
};

// What readers see of a noted row: its record without the engine's bookkeeping.
std::string noted(const RowsChange::Row& row) { return json::dump(store::readRow(row.text)); }

}  // namespace

TEST_F(RowLogTest, ASaveIsNotedWithTheRowsItTookOutAndPutInAndWhereTheKeptOnesWent) {
    const RowLog::Place start = log->end();
    StoredList list = s->load(kLoggedList);
    for (const char* id : {"a", "b", "c", "d"}) list.append(Json{{"id", id}, {"total", 1}});
    s->save(list);
    const RowLog::Place afterFirst = log->end();

    list = s->load(kLoggedList);
    list.insert(0, Json{{"id", "x"}, {"total", 9}});  // x a b' d
    list.edit(2)["total"] = 2;                          // b changed
    list.erase(3);                                      // c removed
    s->save(list);

    const RowLog::Since first = since(start);
    ASSERT_FALSE(first.whole);
    ASSERT_EQ(first.changes.size(), 2u);
    const RowsChange& change = *since(afterFirst).changes.at(0);
    EXPECT_EQ(change.fromVersion, first.changes[0]->toVersion);
    EXPECT_GT(change.toVersion, change.fromVersion);
    EXPECT_EQ(change.fromRows, 4u);
    EXPECT_EQ(change.toRows, 4u);
    ASSERT_EQ(change.gone.size(), 2u);
    EXPECT_EQ(change.gone[0].index, 1u);
    EXPECT_EQ(noted(change.gone[0]), R"({"id":"b","total":1})");
    EXPECT_EQ(change.gone[1].index, 2u);
    EXPECT_EQ(noted(change.gone[1]), R"({"id":"c","total":1})");
    ASSERT_EQ(change.put.size(), 2u);
    EXPECT_EQ(change.put[0].index, 0u);
    EXPECT_EQ(noted(change.put[0]), R"({"id":"x","total":9})");
    EXPECT_EQ(change.put[1].index, 2u);
    EXPECT_EQ(noted(change.put[1]), R"({"id":"b","total":2})");
    EXPECT_EQ(change.placeOf(0), 1);   // a moved down one
    EXPECT_EQ(change.placeOf(1), -1);  // b was written again
    EXPECT_EQ(change.placeOf(2), -1);  // c went
    EXPECT_EQ(change.placeOf(3), 3);   // d stayed
    EXPECT_TRUE(change.keepsOrder());
    // The noted rows are what the store holds: the stored row at each place written.
    EXPECT_EQ(std::string(s->load(kLoggedList).text(2)), change.put[1].text);
}

TEST_F(RowLogTest, ASaveOnAWorkerAndAPulledMergeAreNotedInTheOrderCommitted) {
    StoredList list = s->load(kLoggedList);
    const auto rows = store_test::records(50);
    for (const Json& row : rows) list.append(row);
    s->save(list);
    const RowLog::Place start = log->end();

    StoredList mine = s->load(kLoggedList);
    mine.edit(10)["name"] = "on a worker";
    ListStore::WorkerSave save = s->saveAllOnWorker();
    save({&mine}, {}, {}, {}, {});

    // Another device added a row at the end and changed row 20; the pull merges it over the base.
    auto theirs = rows;
    theirs[20]["name"] = "from the server";
    theirs.push_back(Json{{"id", "remote"}});
    const auto merged = kavlo_test::await(s->mergePulled(kLoggedList, store_test::encode(rows), store_test::encode(theirs)));
    ASSERT_TRUE(merged && merged->written);

    const RowLog::Since noted = since(start);
    ASSERT_FALSE(noted.whole);
    ASSERT_EQ(noted.changes.size(), 2u);
    EXPECT_EQ(noted.changes[1]->fromVersion, noted.changes[0]->toVersion);
    const RowsChange& pulled = *noted.changes[1];
    std::vector<std::size_t> putAt;
    for (const RowsChange::Row& row : pulled.put) putAt.push_back(row.index);
    EXPECT_EQ(putAt, (std::vector<std::size_t>{20, 50}));
    ASSERT_EQ(pulled.gone.size(), 1u);
    EXPECT_EQ(pulled.gone[0].index, 20u);
    EXPECT_EQ(json::text(store::readRow(pulled.put[0].text), "name"), QStringLiteral("from the server"));
    EXPECT_EQ(json::text(store::readRow(pulled.put[1].text), "id"), QStringLiteral("remote"));
}

TEST_F(RowLogTest, TextsWrittenWholeRemovalsAndWipesAreNotedWholeAndALateReaderIsToldWhole) {
    StoredList list = s->load(kLoggedList);
    list.append(Json{{"id", "a"}});
    s->save(list);
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a text written whole", [&] { s->putText(kLoggedList, R"([{"id":"b"}])", QStringLiteral("2026-01-01T10:00:00.000"), false); }},
        {"a pulled text taken as it is",
         [&] {
             s->clearPending(kLoggedList);
             kavlo_test::await(s->putTextIfNotPending(kLoggedList, std::make_shared<const std::string>("[]"),
                                                      QStringLiteral("2026-01-01T10:00:01.000")));
         }},
        {"a removal", [&] { s->remove(kLoggedList); }},
        {"a wipe", [&] { s->wipe(); }},
        {"the file opened anew", [&] { s = open(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredList again = s->load(kLoggedList);
        again.append(Json{{"id", "before"}});
        s->save(again);
        const RowLog::Place start = log->end();
        c.write();
        EXPECT_TRUE(since(start).whole);
        // Another key of the same file is told whole only by a wipe or a new file.
        const bool everyKey = std::string(c.what) == "a wipe" || std::string(c.what) == "the file opened anew";
        EXPECT_EQ(log->since("kavlo", "kavlo_inventory", start, log->end()).whole, everyKey);
        EXPECT_FALSE(log->since("personal", "kavlo_sales", start, log->end()).whole);
    }

    // A reader whose place the log no longer keeps reads the list again; one that kept up does not.
    const RowLog::Place late = log->end();
    StoredList many = s->load(kLoggedList);
    many.append(Json{{"id", "x"}});
    s->save(many);
    RowLog::Place keptUp = log->end();
    for (std::size_t i = 0; i < RowLog::kMaxEntries; ++i) log->note("kavlo", "kavlo_inventory", nullptr);
    EXPECT_TRUE(since(late).whole);
    EXPECT_FALSE(since(keptUp).whole);
    EXPECT_TRUE(since(keptUp).changes.empty());
}
