// The store engine on files: reading what the books stored before the journal, saves that journal only the changed rows
// with their pending mark, the whole text rebuilt byte for byte, merges with what was stored
// meanwhile, refusals of unreadable texts, several lists in one transaction, pulls merged on a
// worker.
#include "await.h"
#include "storage/blob_merge.h"
#include "storage/local_db.h"
#include "storage/record_list.h"
#include "store/store_error.h"
#include "storage/local_store.h"
#include "store/list_store.h"
#include "store/row_sync.h"
#include "store_rows.h"

#include <QDir>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using store::ListStore;
using store::StoredList;

// Drives the list store on a real SQLite file and checks it from three sides: through the store
// that saved, through a second store opened on the same path, and by plain SQL on its tables. A
// typical test seeds a text, loads a list, changes it, and makes the same changes to a plain
// vector of rows that serves as the model. After the save, the list, a fresh read and the text for
// a push are compared with that model. The order of the checks matters: reading the text for a
// push folds the journal into the stored text, so checks on the journal come before it.
const QString kSales = QStringLiteral("kavlo_sales");

// Rows are compared by their dumped text, which is stricter than comparing values: a number or a
// field written another way counts as a difference, and a failure prints the rows readably.
std::vector<std::string> dumps(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const Json& row : rows) out.push_back(json::dump(row));
    return out;
}

// Turns a failure inside an asynchronous call into its message, so that a test can look into it.
// The task's value is dropped and success gives an empty string. Something thrown that is not a
// std::exception passes through to the awaiting caller.
template <typename T>
QCoro::Task<std::string> errorOf(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        // The message is copied into a string because the exception, and with it the text what()
        // points to, is gone once the handler ends.
        co_return std::string(e.what());
    }
    co_return std::string();
}

// GoogleTest builds this fixture anew for each test, so the tests share no file and no clock.
// Within one test, the stores it opens share both.
class ListStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    QString path = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
    // Shared by the clocks handed to the stores, so a store opened later in a test goes on
    // counting where the earlier one stopped, instead of giving out the same times again.
    std::shared_ptr<int> tick = std::make_shared<int>(0);

    // Each call moves the shared counter on by one and writes it as two digits of seconds: the
    // first time is 2026-01-01T10:00:01.000, the tenth 2026-01-01T10:00:10.000. Two saves in a row
    // thus get different times however fast they run, which the tests on pending marks depend on.
    ListStore::Now clock() {
        return [t = tick] { return QStringLiteral("2026-01-01T10:00:%1.000").arg(++*t, 2, 10, QLatin1Char('0')); };
    }
    // Each call gives a store of its own on the same file, even while earlier ones are still open.
    // What it loads has to come from what was saved there, not from the rows another store holds
    // in memory.
    std::unique_ptr<ListStore> open() { return std::make_unique<ListStore>(path, clock()); }

    // The list as the books stored it before the engine: the whole text in kv_blobs of a file at
    // schema version 3.
    void seedAsBeforeTheJournal(const std::vector<Json>& rows) {
        // Run before the first store opens the path, so the file and its table are made here. The
        // connection closes when the function returns, which leaves the store free to upgrade the
        // file.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE IF NOT EXISTS kv_blobs (key TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT NOT NULL)");
        db.exec("PRAGMA user_version = 3");
        SQLite::Statement q(db, "INSERT OR REPLACE INTO kv_blobs (key, data, updated_at) VALUES (?, ?, ?)");
        q.bind(1, kSales.toStdString());
        q.bind(2, RecordList::encodeRows(rows));
        // Earlier than the times clock() gives, so a time read back tells whether the text is
        // still the seeded one or a save has moved the key on.
        q.bind(3, "2025-12-31T09:00:00.000");
        q.exec();
    }

    std::string column(const std::string& sql) {
        SQLite::Database db(path.toStdString());
        SQLite::Statement q(db, sql);
        return q.executeStep() ? q.getColumn(0).getString() : std::string("<none>");
    }
    // Changes the file behind the store's back, over a connection of its own. The statement is
    // committed by the time this returns, so an open store meets it at its next read or save.
    void exec(const std::string& sql) {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }
    // The text in kv_blobs alone. Changes still in the journal do not show here, so it stays as it
    // was after a save and moves on only when the journal is folded into it.
    std::string storedText() { return column("SELECT data FROM kv_blobs WHERE key = 'kavlo_sales'"); }
    // Not a plain read: textForPush folds the key's journal into kv_blobs, after which
    // journalLength is 0. Call it, or pushedRows, only after the checks that need the journal's
    // entries.
    std::string pushText(ListStore& s) { return kavlo_test::await(s.textForPush(kSales))->text; }
    // The same texts as readers see their rows: without the engine's bookkeeping, which a save
    // writes into every row it changes (store/row_sync.h).
    std::string storedRows() { return store::plainText(storedText()); }
    std::string pushedRows(ListStore& s) { return store::plainText(pushText(s)); }
};

// Opening a file of schema version 3 raises it to 5 and leaves the list's text alone. With no
// journal entry to join, the text for a push is the stored one, byte for byte.
TEST_F(ListStoreTest, ReadsAListStoredBeforeTheJournalAndKeepsItsText) {
    const auto rows = store_test::records(250);
    seedAsBeforeTheJournal(rows);
    const std::string before = storedText();
    auto s = open();
    StoredList list = s->load(kSales);
    EXPECT_TRUE(list.hasBase());
    EXPECT_EQ(dumps(list.rows()), dumps(rows));
    EXPECT_EQ(column("PRAGMA user_version"), "5");
    EXPECT_EQ(storedText(), before);
    EXPECT_EQ(pushText(*s), before);
    // The query names no key because the seeded list is the only row in the table.
    EXPECT_EQ(s->updatedAt(kSales), QString::fromStdString(column("SELECT updated_at FROM kv_blobs")));
}

TEST_F(ListStoreTest, TheTextsTimesAreReadFromTheirIndexAndWithoutItWhenItIsGone) {
    seedAsBeforeTheJournal(store_test::records(30));
    auto s = open();
    EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE name = 'kv_blobs_stamp'"), "kv_blobs_stamp");
    EXPECT_EQ(s->updatedAt(kSales), QStringLiteral("2025-12-31T09:00:00.000"));
    // The file replaced by one without the index (a copy an earlier version made).
    exec("DROP INDEX kv_blobs_stamp");
    auto again = open();
    // DROP INDEX fails when the index does not exist, so this line also shows that opening the
    // file made it again. From here on the store has to find the time, load and save without it.
    exec("DROP INDEX kv_blobs_stamp");
    EXPECT_EQ(again->updatedAt(kSales), QStringLiteral("2025-12-31T09:00:00.000"));
    StoredList list = again->load(kSales);
    list.edit(2)["note"] = "x";
    again->save(list);
    EXPECT_EQ(open()->load(kSales).row(2)["note"], "x");
}

// Follows one save with an edit, an append and a removal through what it leaves behind: one
// journal entry, an untouched stored text, the pending marks, and finally the fold.
TEST_F(ListStoreTest, ASaveJournalsOnlyTheChangedRowsWithThePendingMarkInTheSameFile) {
    auto rows = store_test::records(300);
    seedAsBeforeTheJournal(rows);
    const std::string before = storedText();
    auto s = open();
    StoredList list = s->load(kSales);
    list.edit(10)["note"] = "changed";
    list.append(Json{{"id", "new"}, {"total", 12.0}});
    list.erase(20);
    s->save(list);
    rows[10]["note"] = "changed";
    rows.push_back(Json{{"id", "new"}, {"total", 12.0}});
    // Removed last, and after row 10, so rows[10] is still the edited row and rows.back() the
    // appended one in the checks below.
    rows.erase(rows.begin() + 20);

    // Three changes, one entry: the journal counts saves, not changed rows.
    EXPECT_EQ(s->journalLength(kSales), 1);
    // The entry's rows are the edited one and the appended one, in list order. The removed row is
    // not among them.
    EXPECT_EQ(store::plainText(column("SELECT rows FROM kv_journal WHERE key = 'kavlo_sales'")),
              "[" + json::dump(rows[10]) + "," + json::dump(rows.back()) + "]");
    EXPECT_EQ(storedText(), before) << "the whole text is not written by a save";
    // What a push reads: the rows joined, the journal left for the store's own fold.
    const auto pushed = kavlo_test::await(s->textAsync(kSales));
    // The outer optional is the await's result, the inner one is empty for a key that has no text,
    // as the check on nothing_here shows.
    ASSERT_TRUE(pushed && *pushed);
    EXPECT_EQ(store::plainText((*pushed)->text), RecordList::encodeRows(rows));
    EXPECT_EQ((*pushed)->updatedAt, s->updatedAt(kSales));
    EXPECT_EQ(storedText(), before) << "a push's read writes nothing";
    EXPECT_EQ(s->journalLength(kSales), 1);
    // The same text handed on as the rows of the journal's image, never joined; a key without a
    // journal (its text as stored) as that text.
    const auto whole = kavlo_test::await(s->wholeTextAsync(kSales));
    ASSERT_TRUE(whole && *whole);
    EXPECT_TRUE((*whole)->text.isRows());
    // The size is known without joining the rows and must be exactly the number of bytes the
    // joined text has.
    EXPECT_EQ((*whole)->text.size(), (*pushed)->text.size());
    EXPECT_EQ(*(*whole)->text.joined(), (*pushed)->text);
    EXPECT_EQ((*whole)->updatedAt, (*pushed)->updatedAt);
    // The last argument, false, leaves the key without a pending mark: the marks counted further
    // down are two, and the counter is not among them.
    s->putText("kavlo_counter", "12.0", "2025-12-31T09:00:00.000", false);
    const auto counter = kavlo_test::await(s->wholeTextAsync("kavlo_counter"));
    ASSERT_TRUE(counter && *counter);
    EXPECT_FALSE((*counter)->text.isRows());
    EXPECT_EQ(*(*counter)->text.joined(), "12.0");
    EXPECT_EQ((*counter)->updatedAt, QStringLiteral("2025-12-31T09:00:00.000"));
    EXPECT_FALSE(*kavlo_test::await(s->wholeTextAsync("nothing_here")));
    // The list to push, and beside it the row it removed (store/row_sync.h), of the same save.
    ASSERT_EQ(s->pending().size(), 2u);
    EXPECT_EQ(s->pending()[0].key, kSales);
    EXPECT_EQ(s->pending()[0].updatedAt, s->updatedAt(kSales));
    EXPECT_EQ(s->pending()[1].key, QString::fromStdString(store::tombstoneKey(kSales.toStdString())));
    EXPECT_EQ(s->pending()[1].updatedAt, s->updatedAt(kSales));

    auto fresh = open();  // what a restart reads
    // Read before the push text on purpose: here the rows still come from the old text plus the
    // journal entry. The last check of the test reads the same rows again after the fold.
    EXPECT_EQ(dumps(fresh->load(kSales).rows()), dumps(rows));
    EXPECT_EQ(pushedRows(*fresh), RecordList::encodeRows(rows));
    EXPECT_EQ(storedRows(), RecordList::encodeRows(rows)) << "the fold for a push compacts the key";
    EXPECT_EQ(fresh->journalLength(kSales), 0);
    EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(rows));
}

// Makes random changes to a list and to a plain vector side by side, 40 saves of six changes each,
// and compares the two along the way. The fixed seed repeats the same steps on each run.
TEST_F(ListStoreTest, TheWholeTextStaysByteExactThroughEditsInsertsRemovalsAndCompactions) {
    auto s = open();
    std::vector<Json> model;
    std::mt19937 rng(3);
    StoredList list = s->load(kSales);
    for (int save = 0; save < 40; ++save) {
        std::uniform_int_distribution<int> op(0, 5);
        for (int k = 0; k < 6; ++k) {
            // An empty model has no row to edit or remove, so the step becomes an append.
            const int o = model.empty() ? 0 : op(rng);
            // Both bounds are inclusive, hence size() - 1. On an empty model that would wrap
            // around to a huge number, so the range is 0 to 0 instead.
            std::uniform_int_distribution<std::size_t> at(0, model.empty() ? 0 : model.size() - 1);
            const std::size_t i = at(rng);
            if (o <= 1) {
                // With k below 10 each record gets a number of its own: save 3, step 5 makes
                // record 35. The row is made once and given to both sides, since a second call
                // would draw other random values.
                Json row = store_test::record(save * 10 + k, rng);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(o == 0 ? model.size() : i), row);
                // The list has not grown yet at this point, so its size() is still the place where
                // the model put the row.
                list.insert(o == 0 ? list.size() : i, row);
            } else if (o == 2) {
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
                list.erase(i);
            } else if (o == 3) {
                model[i]["price"] = store_test::someDouble(rng);
                // Copied from the model rather than drawn again, so both sides hold the same
                // double and its text can be compared digit for digit.
                list.edit(i)["price"] = model[i]["price"];
            } else if (o == 4) {
                // Text outside ASCII, so the byte comparison also covers characters of several
                // bytes.
                model[i]["name"] = "تعديل " + std::to_string(save);
                list.edit(i)["name"] = model[i]["name"];
            } else {
                (void)list.edit(i);  // reached but not changed
            }
        }
        s->save(list);
        // Folds after saves 6, 13, 20, 27 and 34, so later saves start from a compacted key as
        // well as from a growing journal.
        if (save % 7 == 6) EXPECT_TRUE(*kavlo_test::await(s->compact(kSales)));
        if (save % 5 == 4) {
            auto fresh = open();
            // This goes through a second store, whose push text also folds the journal in the
            // file. The first store then has to carry on saving although another one has compacted
            // its key.
            ASSERT_EQ(pushedRows(*fresh), store_test::encode(model)) << "after save " << save;
        }
    }
    EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(model));
}

// A list longer than many chunks, changed and saved step after step through the same list: every
// save journals exactly the rows that changed, the list and a fresh read hold the model's rows,
// and the new image shares every chunk the change did not reach. Steps mix the changes a list
// records as it goes (edits, appends, removing the last row) with those that move rows.
TEST_F(ListStoreTest, SavesIntoALongListJournalTheChangedRowsAndShareTheUntouchedChunks) {
    // The steps below reach row 6200, which this length covers only while kChunkRows is about 1900
    // or more. With smaller chunks the row numbers in the steps have to come down too.
    auto model = store_test::records(static_cast<int>(3 * store::RowChunks::kChunkRows + 500));
    seedAsBeforeTheJournal(model);
    auto s = open();
    StoredList list = s->load(kSales);
    std::mt19937 rng(5);
    // Draws from the test's generator, so two calls with the same number give different rows. A
    // step makes its row once and hands that same row to the list and the model.
    const auto fresh = [&](int n) { return store_test::record(100000 + n, rng); };
    // One save's worth of changes, applied to the list and the model alike, with what its journal
    // entry must look like. The steps build on each other: each starts from the list the one
    // before it saved.
    struct Step {
        const char* what;
        std::function<void(StoredList&, std::vector<Json>&)> change;
        std::size_t journalRows;
        bool sharesChunks;  // at most two chunks of the new image are copies
    };
    const Step steps[] = {
        {"one row edited in place",
         [](StoredList& l, std::vector<Json>& m) {
             l.edit(5000)["note"] = "edited";
             m[5000]["note"] = "edited";
         },
         1, true},
        {"two rows appended",
         [&](StoredList& l, std::vector<Json>& m) {
             for (int k = 0; k < 2; ++k) {
                 m.push_back(fresh(k));
                 l.append(m.back());
             }
         },
         2, true},
        {"a saved appended row and an early row edited",
         [](StoredList& l, std::vector<Json>& m) {
             // This row was appended and saved by the previous step, so it now counts as a stored
             // row being edited. It and row 10 lie in different chunks, which is why a step may
             // copy two.
             l.edit(m.size() - 1)["qty"] = 77;
             m.back()["qty"] = 77;
             l.edit(10)["qty"] = 78;
             m[10]["qty"] = 78;
         },
         2, true},
        {"rows reached, one of them changed twice",
         [](StoredList& l, std::vector<Json>& m) {
             (void)l.edit(3);
             l.edit(4100)["name"] = "a";
             // Only the last value is journaled, and only once. Rows 3 and 6000 were reached
             // without a change and stay out of the entry, which leaves one row.
             l.edit(4100)["name"] = "b";
             m[4100]["name"] = "b";
             (void)l.edit(6000);
         },
         1, true},
        {"the last row removed and a row edited",
         [](StoredList& l, std::vector<Json>& m) {
             // A removal adds no row to the entry, so the one expected row is the edited row 7.
             l.erase(l.size() - 1);
             m.pop_back();
             l.edit(7)["note"] = "after removing the last";
             m[7]["note"] = "after removing the last";
         },
         1, true},
        {"a row appended, edited, then removed again, and another edited",
         [&](StoredList& l, std::vector<Json>& m) {
             l.append(fresh(5));
             l.edit(l.size() - 1)["qty"] = 1;
             // The appended row never reached a save, so neither it nor its edit may leave a
             // trace. Only row 1 is journaled.
             l.erase(l.size() - 1);
             l.edit(1)["qty"] = 2;
             m[1]["qty"] = 2;
         },
         1, true},
        {"a row inserted in the middle and a later row edited",
         [&](StoredList& l, std::vector<Json>& m) {
             const Json row = fresh(6);
             l.insert(2500, row);
             m.insert(m.begin() + 2500, row);
             // Row 5500 is counted after the insertion, on both sides: it is the row that stood at
             // 5499 before. The entry holds the inserted row and this one, not the thousands that
             // only moved down by one.
             l.edit(5500)["note"] = "moved";
             m[5500]["note"] = "moved";
         },
         2, false},
        {"a row removed in the middle and one edited before it",
         [](StoredList& l, std::vector<Json>& m) {
             l.edit(100)["note"] = "before a removal";
             m[100]["note"] = "before a removal";
             l.erase(3000);
             m.erase(m.begin() + 3000);
         },
         1, false},
        {"after the moves, one row edited in place again",
         [](StoredList& l, std::vector<Json>& m) {
             // The save before this one gave the list a new base with the rows in their new
             // places, so an edit in place shares its chunks again.
             l.edit(6200)["note"] = "again";
             m[6200]["note"] = "again";
         },
         1, true},
    };
    int journal = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Holding the old image keeps its chunks alive after the save gives the list a new one, so
        // the two can be compared.
        const store::ImagePtr before = list.baseImage();
        step.change(list, model);
        s->save(list);
        ++journal;
        // One entry per step, so the store must not fold the journal by itself during these nine
        // saves.
        ASSERT_EQ(s->journalLength(kSales), journal);
        const auto written = json::parse(column("SELECT rows FROM kv_journal ORDER BY seq DESC LIMIT 1"));
        ASSERT_TRUE(written && written->is_array());
        EXPECT_EQ(written->size(), step.journalRows);
        EXPECT_EQ(dumps(list.rows()), dumps(model)) << "the saved list";
        EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(model)) << "a fresh read";
        // The list holds this image until its next save, so the reference stays good for the loop
        // below.
        const store::RowChunks& after = list.baseImage()->rows;
        std::size_t copied = 0;
        for (std::size_t c = 0; c < after.chunkCount(); ++c) {
            bool shared = false;
            // Each new chunk is looked for among all the old ones, not just at its own position,
            // and counts as copied only if none of them is the same chunk.
            for (std::size_t d = 0; d < before->rows.chunkCount() && !shared; ++d)
                shared = after.sharesChunk(c, before->rows, d);
            copied += shared ? 0 : 1;
        }
        if (step.sharesChunks) EXPECT_LE(copied, 2u);
    }
    // The plan of an edit in place names the rows around it as two runs.
    list.edit(4321)["note"] = "planned";
    model[4321]["note"] = "planned";
    s->save(list);
    const std::size_t n = model.size();
    // The runs are pairs of first row and count, taken from the "from" rows the list had before.
    // Here 0,4321 keeps rows 0 to 4320; -1,1 takes one row from the entry itself; 4322 with n -
    // 4322 keeps the rest. The counts add up to n: 4321 + 1 + (n - 4322).
    EXPECT_EQ(column("SELECT plan FROM kv_journal ORDER BY seq DESC LIMIT 1"),
              "{\"from\":" + std::to_string(n) + ",\"runs\":[0,4321,-1,1,4322," + std::to_string(n - 4322) + "]}");
    // Removing a row past the end is refused and changes nothing.
    EXPECT_THROW(list.erase(list.size()), std::out_of_range);
    s->save(list);
    EXPECT_EQ(dumps(list.rows()), dumps(model));
    EXPECT_EQ(pushedRows(*open()), RecordList::encodeRows(model));
}

// Lists rebuilt from rows with the base rows they are known to equal (the books' way) save the
// same rows as the list itself, whether rows kept their places or moved.
TEST_F(ListStoreTest, ListsRebuiltFromKnownRowsSaveTheirChangesWhereverRowsMoved) {
    const int count = static_cast<int>(2 * store::RowChunks::kChunkRows + 50);
    // The change works on two vectors that must stay parallel. For each row, known holds the index
    // of the base row it equals, or -1 where nothing is promised and the save has to look for
    // itself.
    struct Case {
        const char* what;
        std::function<void(std::vector<Json>&, std::vector<std::int64_t>&)> change;
        std::size_t journalRows;
    };
    const Case cases[] = {
        {"one row changed in place",
         [](std::vector<Json>& rows, std::vector<std::int64_t>& known) {
             rows[300]["note"] = "x";
             known[300] = -1;
         },
         1},
        {"a row inserted before the others",
         [](std::vector<Json>& rows, std::vector<std::int64_t>& known) {
             rows.insert(rows.begin() + 10, Json{{"id", "inserted"}});
             // Inserted at the same place as the row, so the rows behind it keep their own base
             // index: known[11] is now 10.
             known.insert(known.begin() + 10, -1);
         },
         1},
        {"a row removed and a later one changed",
         [](std::vector<Json>& rows, std::vector<std::int64_t>& known) {
             rows.erase(rows.begin() + 20);
             // From here on the indexes are one ahead of the places, known[20] being 21. Row 3000
             // below is therefore base row 3001, edited.
             known.erase(known.begin() + 20);
             rows[3000]["note"] = "y";
             known[3000] = -1;
         },
         1},
        {"a row changed back to what it was", [](std::vector<Json>&, std::vector<std::int64_t>& known) { known[40] = -1; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store of the round before is closed by now, since it lived in the loop's body. The
        // -wal and -shm files go together with the database, because SQLite would otherwise take
        // them as belonging to the new file.
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        auto rows = store_test::records(count);
        seedAsBeforeTheJournal(rows);
        auto s = open();
        const StoredList loaded = s->load(kSales);
        std::vector<std::int64_t> known(rows.size());
        for (std::size_t i = 0; i < known.size(); ++i) known[i] = static_cast<std::int64_t>(i);
        c.change(rows, known);
        // The base image and its version say which stored state the rows started from, so the save
        // can tell changed rows from kept ones and need not take the list for a new one.
        StoredList list = StoredList::fromRows(kSales, rows, loaded.baseImage(), loaded.baseVersion(), &known);
        s->save(list);
        EXPECT_EQ(s->journalLength(kSales), c.journalRows == 0 ? 0 : 1);
        if (c.journalRows > 0) {
            const auto written = json::parse(column("SELECT rows FROM kv_journal ORDER BY seq DESC LIMIT 1"));
            ASSERT_TRUE(written && written->is_array());
            EXPECT_EQ(written->size(), c.journalRows);
        }
        EXPECT_EQ(dumps(list.rows()), dumps(rows));
        EXPECT_EQ(pushedRows(*open()), RecordList::encodeRows(rows));
    }
}

// edit() hands out a row that can be changed, so calling it proves nothing. The save compares the
// row with its base, and without a difference it writes neither an entry nor a pending mark.
TEST_F(ListStoreTest, AListReachedButNotChangedWritesNothing) {
    seedAsBeforeTheJournal(store_test::records(20));
    auto s = open();
    StoredList list = s->load(kSales);
    (void)list.edit(3);
    s->save(list);
    EXPECT_EQ(s->journalLength(kSales), 0);
    EXPECT_TRUE(s->pending().empty());
}

TEST_F(ListStoreTest, AListBeforeTheJournalLeftUnwrittenStaysInMemoryUntilItsTextIsRewritten) {
    seedAsBeforeTheJournal(store_test::records(20));
    auto s = open();
    StoredList list = s->load(kSales);
    // Two loads that give the same image pointer share the rows held in memory. A different
    // pointer means that the text was read and parsed again.
    const store::ImagePtr image = list.baseImage();
    // Part of a change with another list that is written, itself reached but not changed.
    StoredList other(QStringLiteral("kavlo_purchases"), store_test::records(3, 2));
    (void)list.edit(3);
    s->saveAll({&list, &other});
    EXPECT_EQ(s->journalLength(kSales), 0);
    EXPECT_EQ(s->load(kSales).baseImage(), image) << "its rows are not read from the file again";
    // Only the time changes, not the text. That is enough for the store to drop the image it
    // holds.
    exec("UPDATE kv_blobs SET updated_at = 'again' WHERE key = 'kavlo_sales'");
    EXPECT_NE(s->load(kSales).baseImage(), image) << "a text written behind the journal is read afresh";
}

// Both lists start from the same stored rows. The first save goes straight in; the second finds
// the key moved on and merges three ways, with the rows both loaded as the base.
TEST_F(ListStoreTest, ASaveMergesWithWhatWasStoredSinceTheListWasLoadedAndMineWins) {
    const auto base = store_test::records(50);
    seedAsBeforeTheJournal(base);
    auto s = open();
    StoredList a = s->load(kSales);
    StoredList b = s->load(kSales);
    a.edit(1)["note"] = "a";
    a.edit(2)["note"] = "a";
    a.append(Json{{"id", "from-a"}});
    s->save(a);
    // Both lists changed this field of row 2. A plain save lets the list being saved win, so "b"
    // is kept, where saveAll would refuse the same conflict.
    b.edit(2)["note"] = "b";
    b.erase(5);
    s->save(b);

    auto theirs = base, mine = base;
    theirs[1]["note"] = "a";
    theirs[2]["note"] = "a";
    theirs.push_back(Json{{"id", "from-a"}});
    mine[2]["note"] = "b";
    mine.erase(mine.begin() + 5);
    const auto expected = dumps(BlobMerge::mergeList(base, theirs, mine));
    EXPECT_EQ(dumps(b.rows()), expected) << "the saved list holds the merge";
    EXPECT_EQ(dumps(open()->load(kSales).rows()), expected);
}

TEST_F(ListStoreTest, AListLoadedBeforeItsTextWasRewrittenBehindTheJournalMergesWithTheRewrite) {
    const auto base = store_test::records(20);
    seedAsBeforeTheJournal(base);
    auto s = open();
    StoredList list = s->load(kSales);
    // Another writer of kv_blobs (today's LocalDb) reorders the rows: same count, new time.
    auto rewritten = base;
    // A swap keeps the number of rows, so a check that only counted them would take the list for
    // up to date. The new updated_at is what shows the rewrite.
    std::swap(rewritten[0], rewritten[1]);
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement q(db, "UPDATE kv_blobs SET data = ?, updated_at = 'rewritten' WHERE key = 'kavlo_sales'");
        q.bind(1, store_test::encode(rewritten));
        q.exec();
    }
    list.edit(5)["note"] = "mine";
    s->save(list);
    auto mine = base;
    mine[5]["note"] = "mine";
    EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(BlobMerge::mergeList(base, rewritten, mine)));
}

// A new time alone is no reason to merge: the store reads the text again, finds the rows the list
// started from, and the save goes in as an ordinary one with a single journal entry.
TEST_F(ListStoreTest, AListBeforeTheJournalReadAgainUnchangedIsSavedWithoutAMerge) {
    const auto base = store_test::records(20);
    seedAsBeforeTheJournal(base);
    auto s = open();
    StoredList list = s->load(kSales);
    // The same text written again behind the journal (a new time): the store reads it afresh.
    exec("UPDATE kv_blobs SET updated_at = 'again' WHERE key = 'kavlo_sales'");
    list.edit(5)["note"] = "mine";
    s->save(list);
    EXPECT_FALSE(list.mergedOnSave());
    EXPECT_EQ(s->journalLength(kSales), 1);
    auto expected = base;
    expected[5]["note"] = "mine";
    EXPECT_EQ(dumps(list.rows()), dumps(expected));
    EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(expected));
}

TEST_F(ListStoreTest, AFailedWriteKeepsTheListAndItsBaseSoTheNextSaveStillMerges) {
    const auto base = store_test::records(30);
    seedAsBeforeTheJournal(base);
    auto s = open();
    StoredList list = s->load(kSales);
    list.edit(0)["note"] = "mine";
    // Makes SQLite refuse each insert into the journal, so the save fails in the middle of its
    // writing.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON kv_journal BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    EXPECT_THROW(s->save(list), std::exception);
    EXPECT_EQ(list.row(0)["note"], "mine");
    // The mark belongs to the same save as the entry, so a failed save leaves neither.
    EXPECT_TRUE(s->pending().empty());
    exec("DROP TRIGGER refuse");

    StoredList other = s->load(kSales);
    other.edit(7)["note"] = "other";
    s->save(other);
    // The failed save must have left the list's base at the rows first loaded. Had it moved on,
    // row 7 as this list knows it could pass for a change of its own and undo "other".
    s->save(list);
    auto expected = base;
    expected[0]["note"] = "mine";
    expected[7]["note"] = "other";
    EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(expected));
}

TEST_F(ListStoreTest, AnUnreadableStoredTextIsReportedAndNeverOverwritten) {
    seedAsBeforeTheJournal(store_test::records(3));
    // Cut off after the first row: the comma and the missing bracket make it no JSON array, though
    // its beginning reads well.
    exec("UPDATE kv_blobs SET data = '[{\"id\":\"x\"},' WHERE key = 'kavlo_sales'");
    auto s = open();
    EXPECT_THROW(s->load(kSales), StoreError);
    EXPECT_NE(kavlo_test::await(errorOf(s->loadAsync(kSales)))->find("kavlo_sales"), std::string::npos);
    // Built from rows and never loaded, so it knows nothing of the broken text. Saving it must
    // still read what is stored first and refuse, or it would replace a text that might yet be
    // recovered.
    StoredList built(kSales, store_test::records(2));
    EXPECT_THROW(s->save(built), StoreError);
    EXPECT_EQ(storedText(), "[{\"id\":\"x\"},");
    EXPECT_EQ(s->journalLength(kSales), 0);
    EXPECT_TRUE(s->pending().empty());
}

TEST_F(ListStoreTest, AnUnreadableJournalEntryIsReportedAndKept) {
    // Each case damages a sound file that has one journal entry. In the third, the plan takes nine
    // rows from a list of five. In the last, the text has a new time while entries still build on
    // the old one, which is refused, whereas without a journal the text is simply read again.
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"plan not JSON", "UPDATE kv_journal SET plan = 'x'"},
        {"rows not JSON", "UPDATE kv_journal SET rows = '[{\"id\":'"},
        {"plan past its rows", "UPDATE kv_journal SET plan = '{\"from\":5,\"runs\":[0,9]}'"},
        {"an entry missing", "DELETE FROM kv_journal"},
        {"kv_blobs written past the journal", "UPDATE kv_blobs SET updated_at = 'later'"},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        seedAsBeforeTheJournal(store_test::records(5));
        {
            auto s = open();
            StoredList list = s->load(kSales);
            list.edit(1)["note"] = "saved";
            s->save(list);
        }
        exec(c.sql);
        const std::string journal = column("SELECT plan || rows FROM kv_journal");
        auto s = open();
        EXPECT_THROW(s->load(kSales), StoreError) << c.what;
        StoredList built(kSales, store_test::records(2));
        EXPECT_THROW(s->save(built), StoreError) << c.what;
        EXPECT_EQ(column("SELECT plan || rows FROM kv_journal"), journal) << c.what;
    }
}

// Covers the three ways a save of several lists can end: refused by the validator, refused because
// a row was changed elsewhere, or merged and written. After each refusal both lists are read from
// the file, as a half-written save would show in one of them.
TEST_F(ListStoreTest, SeveralListsSaveInOneTransactionOrNotAtAll) {
    const QString kPurchases = QStringLiteral("kavlo_purchases");
    auto s = open();
    StoredList sales(kSales, store_test::records(10, 1));
    StoredList purchases(kPurchases, store_test::records(10, 2));
    s->saveAll({&sales, &purchases});
    ASSERT_EQ(s->pending().size(), 2u);

    // The validator sees the validation keys before and after, and its refusal writes nothing.
    sales.edit(0)["note"] = "x";
    purchases.erase(0);
    ListStore::ListsByKey seenBefore, seenAfter;
    // Keeps what it was shown before it throws, so the test can look at both states after the
    // refusal.
    auto refuse = [&](const ListStore::ListsByKey& before, const ListStore::ListsByKey& after) {
        seenBefore = before;
        seenAfter = after;
        throw StateError("Account name already in use");
    };
    EXPECT_THROW(s->saveAll({&sales, &purchases}, refuse, {kPurchases}), StateError);
    // Ten rows as stored and nine as they would be after the save: the validator judges the result
    // before anything is written.
    EXPECT_EQ(seenBefore[kPurchases].size(), 10u);
    EXPECT_EQ(seenAfter[kPurchases].size(), 9u);
    EXPECT_EQ(open()->load(kSales).row(0).value("note", ""), "");
    EXPECT_EQ(open()->load(kPurchases).size(), 10u);
    EXPECT_EQ(sales.row(0)["note"], "x") << "the lists are as they were";

    // A row changed here that another writer changed differently is refused.
    StoredList meanwhile = s->load(kSales);
    meanwhile.edit(0)["note"] = "other device";
    s->save(meanwhile);
    // Stays empty if nothing is thrown, so the check below fails on a save that went through as
    // well as on a refusal of another kind.
    std::optional<StateRefusal> refusal;
    try {
        s->saveAll({&sales, &purchases});
    } catch (const StateError& e) {
        refusal = e.refusal();
    }
    EXPECT_EQ(refusal, StateRefusal::changedElsewhere);
    EXPECT_EQ(open()->load(kSales).row(0)["note"], "other device");
    // The removed purchase conflicted with nothing, yet it is not written, because it belongs to
    // the same transaction as the refused sale.
    EXPECT_EQ(open()->load(kPurchases).size(), 10u);

    // Changes on other rows merge.
    StoredList fresh = s->load(kSales);
    fresh.edit(3)["note"] = "here";
    StoredList other = s->load(kSales);
    other.edit(4)["note"] = "there";
    s->save(other);
    s->saveAll({&fresh});
    const StoredList stored = open()->load(kSales);
    EXPECT_EQ(stored.row(3)["note"], "here");
    EXPECT_EQ(stored.row(4)["note"], "there");
}

// If rows were told apart by name alone, the three "Tea" rows would pass for one, and a change to
// row 2 elsewhere would block an edit of row 0. The quantities 1, 2, 3 must end as 10, 2, 30.
TEST_F(ListStoreTest, RowsWithoutIdSharingANameAreToldApartWhenASaveChecksConflicts) {
    // Stock moves: no id, no number, one product's name on many rows.
    const QString kMoves = QStringLiteral("kavlo_stock_moves");
    auto s = open();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 0; i < 3; ++i) rows.push_back({{"name", "Tea"}, {"qty", i + 1}});
    StoredList made(kMoves, std::move(rows));
    s->saveAll({&made});

    StoredList here = s->load(kMoves);
    StoredList other = s->load(kMoves);
    other.edit(2)["qty"] = 30;
    s->save(other);
    here.edit(0)["qty"] = 10;
    EXPECT_NO_THROW(s->saveAll({&here})) << "another row of the same name changed elsewhere";
    const StoredList stored = open()->load(kMoves);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored.row(0)["qty"], 10);
    EXPECT_EQ(stored.row(1)["qty"], 2);
    EXPECT_EQ(stored.row(2)["qty"], 30);

    // The same row changed on both sides is still refused.
    StoredList again = s->load(kMoves);
    StoredList meanwhile = s->load(kMoves);
    meanwhile.edit(1)["qty"] = 20;
    s->save(meanwhile);
    // 20 is stored and 21 wanted, both starting from 2 in the same row: a real conflict, so 20
    // stays.
    again.edit(1)["qty"] = 21;
    EXPECT_THROW(s->saveAll({&again}), StateError);
    EXPECT_EQ(open()->load(kMoves).row(1)["qty"], 20);
}

// The validator is asked only when a list named in its keys really differs from what is stored.
// Being part of the save, or having a row reached, is not enough.
TEST_F(ListStoreTest, TheValidatorJudgesOnlySavesThatChangeItsLists) {
    const QString kCustomers = QStringLiteral("kavlo_customers");
    auto s = open();
    StoredList sales(kSales, store_test::records(5, 1));
    StoredList customers(kCustomers, store_test::records(5, 2));
    s->saveAll({&sales, &customers});
    int calls = 0;
    auto refuse = [&](const ListStore::ListsByKey&, const ListStore::ListsByKey&) {
        ++calls;
        throw StateError("Account name already in use");
    };
    // The customers reached but left as stored: the sale is written, the validator not asked.
    sales.edit(0)["note"] = "sold";
    (void)customers.edit(1);
    s->saveAll({&sales, &customers}, refuse, {kCustomers});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(open()->load(kSales).row(0)["note"], "sold");
    // A customer changed: asked, and its refusal writes nothing.
    sales.edit(1)["note"] = "sold";
    customers.edit(1)["note"] = "owes";
    EXPECT_THROW(s->saveAll({&sales, &customers}, refuse, {kCustomers}), StateError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(open()->load(kSales).row(1).value("note", ""), "");
    EXPECT_EQ(open()->load(kCustomers).row(1).value("note", ""), "");
}

// A push takes time, and the list may be saved again meanwhile. The mark is cleared only if its
// time is still that of the pushed text, or the later change would never be sent.
TEST_F(ListStoreTest, PendingMarksClearOnlyForTheSaveThatWasPushed) {
    auto s = open();
    StoredList list(kSales, store_test::records(3));
    s->save(list);
    const QString first = *s->updatedAt(kSales);
    list.edit(0)["note"] = "again";
    s->save(list);
    s->clearPending(kSales, first);
    ASSERT_EQ(s->pending().size(), 1u) << "a save after the pushed one keeps the mark";
    s->clearPending(kSales, *s->updatedAt(kSales));
    EXPECT_TRUE(s->pending().empty());
}

// A pull merges three texts: the base both sides started from, the pulled one and the stored one.
// The expected rows come from the same merge run on decoded rows.
TEST_F(ListStoreTest, APulledTextMergesLikeTheDecodedMergeAndMarksWhatNeedsAPush) {
    const auto base = store_test::records(200);
    seedAsBeforeTheJournal(base);
    auto s = open();
    StoredList list = s->load(kSales);
    auto mine = base;
    for (std::size_t i : {3u, 50u, 120u}) {
        list.edit(i)["note"] = "local";
        mine[i]["note"] = "local";
    }
    s->save(list);
    auto theirs = base;
    // Row 50 was changed on both sides, row 60 only remotely. Both are edited before row 7 is
    // removed, while the indexes still match the base.
    theirs[50]["note"] = "remote";
    theirs[60]["note"] = "remote";
    theirs.erase(theirs.begin() + 7);
    theirs.push_back(Json{{"id", "remote-new"}});

    const auto outcome = kavlo_test::await(s->mergePulled(kSales, store_test::encode(base), store_test::encode(theirs)));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->written);
    // The result still holds local changes the pulled text lacks, so the key stays marked for a
    // push.
    EXPECT_TRUE(outcome->pending);
    const auto expected = BlobMerge::mergeList(base, theirs, mine);
    EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(expected));
    EXPECT_EQ(pushedRows(*s), RecordList::encodeRows(expected));

    // Pulling back what is stored leaves nothing to push.
    const auto same = kavlo_test::await(s->mergePulled(kSales, RecordList::encodeRows(expected), RecordList::encodeRows(expected)));
    // The stored rows equal the pulled ones, so nothing is written, and the mark left by the
    // earlier save and merge is cleared.
    EXPECT_FALSE(same->written);
    EXPECT_FALSE(same->pending);
    EXPECT_TRUE(s->pending().empty());

    // A pulled text that cannot be read reaches the awaiting caller; nothing is written.
    const auto error = kavlo_test::await(errorOf(s->mergePulled(kSales, std::nullopt, "[{\"id\":1},")));
    EXPECT_NE(error->find("pulled"), std::string::npos) << *error;
    EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(expected));
}

// Pulls of lists changed only in place (the rows keep their places on every side): the stored
// rows are the decoded merge's, the key needs a push exactly when the result differs from the
// pulled text, and the journal entry carries only the rows that changed here.
TEST_F(ListStoreTest, APulledListChangedInPlaceMergesRowByRowAndJournalsOnlyTheChangedRows) {
    // The lists hold the indexes of rows given a new note on each side. journalRows counts what
    // the merge itself adds: rows already stored by the local save are not written again. In the
    // last case row 55 keeps the local note, so only row 56 is journaled.
    struct Case {
        const char* name;
        std::vector<int> mineChanged, theirsChanged, bothAlike;
        bool written, pending;
        int journalRows;
    };
    const Case cases[] = {
        {"theirs only", {}, {4, 40, 90}, {}, true, false, 3},
        {"both, other rows", {7, 8}, {4, 40}, {}, true, true, 2},
        {"the same change on both", {}, {}, {12}, false, false, 0},
        {"mine only", {30}, {}, {}, false, true, 0},
        {"the same row, each its own way", {55}, {55, 56}, {}, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Json> base;
        for (int i = 0; i < 100; ++i) base.push_back(Json{{"id", "s" + std::to_string(i)}, {"total", i * 2.5}, {"lines", Json::array({Json{{"q", i}}, Json{{"q", 1}}})}});
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        seedAsBeforeTheJournal(base);
        auto s = open();
        StoredList list = s->load(kSales);
        auto mine = base, theirs = base;
        for (int i : c.mineChanged) {
            list.edit(static_cast<std::size_t>(i))["note"] = "mine";
            mine[static_cast<std::size_t>(i)]["note"] = "mine";
        }
        for (int i : c.bothAlike) {
            list.edit(static_cast<std::size_t>(i))["note"] = "alike";
            mine[static_cast<std::size_t>(i)]["note"] = "alike";
            theirs[static_cast<std::size_t>(i)]["note"] = "alike";
        }
        for (int i : c.theirsChanged) theirs[static_cast<std::size_t>(i)]["note"] = "theirs";
        s->save(list);
        // 1 where the list was changed here, 0 where only the other side changed something, so the
        // check below counts from this value.
        const int journalBefore = s->journalLength(kSales);

        const auto outcome = kavlo_test::await(s->mergePulled(kSales, store_test::encode(base), store_test::encode(theirs)));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->written, c.written);
        EXPECT_EQ(outcome->pending, c.pending);
        // The local save has already set the mark where rows changed here. The merge must take it
        // away again when both sides made the same change.
        EXPECT_EQ(s->pending().empty(), !c.pending);
        const auto expected = BlobMerge::mergeList(base, theirs, mine);
        EXPECT_EQ(dumps(open()->load(kSales).rows()), dumps(expected));
        EXPECT_EQ(s->journalLength(kSales), journalBefore + (c.written ? 1 : 0));
        if (c.written) {
            const std::string rows = column("SELECT rows FROM kv_journal WHERE key = 'kavlo_sales' ORDER BY seq DESC LIMIT 1");
            const auto parsed = json::parse(rows);
            ASSERT_TRUE(parsed && parsed->is_array()) << rows;
            EXPECT_EQ(parsed->size(), static_cast<std::size_t>(c.journalRows)) << rows;
        }
        EXPECT_EQ(pushedRows(*s), RecordList::encodeRows(expected));
    }
}

// The start of a key's text tells what kind of text it is, read without the rest of the text.
TEST_F(ListStoreTest, TheStartOfAKeysTextIsItsFirstBytes) {
    auto s = open();
    // Three megabytes of text, of which 16 bytes are expected back: two spaces, the six characters
    // that open the map and its string, and eight x.
    s->putText(QStringLiteral("map"), "  {\"a\":\"" + std::string(3 << 20, 'x') + "\"}", QStringLiteral("2026-01-01T10:00:00.000"), false);
    s->putText(QStringLiteral("short"), "7", QStringLiteral("2026-01-01T10:00:00.000"), false);
    s->putText(QStringLiteral("empty"), "", QStringLiteral("2026-01-01T10:00:00.000"), false);
    // A list with no stored text at all. Its start has to come from the journal's rows, as "[{".
    StoredList fresh(QStringLiteral("journal_only"));
    fresh.append(Json{{"id", "a"}});
    s->save(fresh);
    // A stored empty list whose journal (not folded yet) wrote a record holds records.
    s->putText(QStringLiteral("empty_list"), " [ ]", QStringLiteral("2026-01-01T10:00:00.000"), false);
    s->putText(QStringLiteral("grown"), "[]", QStringLiteral("2026-01-01T10:00:00.000"), false);
    StoredList grown = s->load(QStringLiteral("grown"));
    grown.append(Json{{"id", "b"}});
    s->save(grown);
    // Makes sure the case tests what it is meant to: once folded, the stored text itself would
    // begin with "[{".
    ASSERT_EQ(s->journalLength(QStringLiteral("grown")), 1);
    struct Case {
        const char* key;
        std::optional<std::string> start;
    };
    // A key with an empty text gives an empty string, an absent key gives nothing, and the two
    // must not be mixed up.
    for (const Case& c : {Case{"map", std::string("  {\"a\":\"xxxxxxxx")}, Case{"short", std::string("7")},
                          Case{"empty", std::string()}, Case{"journal_only", std::string("[{")},
                          Case{"empty_list", std::string(" [ ]")}, Case{"grown", std::string("[{")}, Case{"absent", std::nullopt}}) {
        EXPECT_EQ(s->textStart(QString::fromLatin1(c.key)), c.start) << c.key;
    }
}

// Either side may reach the file first, and both orders must keep both changes. Six rounds give
// them a chance to meet differently; the rows used, 100 to 105 and 2000 to 2005, never overlap, so
// no conflict hides a lost change.
TEST_F(ListStoreTest, AMergeOnAWorkerAndALocalSaveOfTheSameKeyLoseNeitherChange) {
    const auto base = store_test::records(3000);
    seedAsBeforeTheJournal(base);
    auto s = open();
    for (int round = 0; round < 6; ++round) {
        StoredList list = s->load(kSales);
        // Taken before either side changes anything, so it is the common base of the pulled text
        // and the local edit.
        const std::string pushedBase = kavlo_test::await(s->textForPush(kSales))->text;
        auto theirs = list.rows();
        theirs[100 + round]["note"] = "remote " + std::to_string(round);
        const std::string pulled = store_test::encode(theirs);
        // The save runs on this thread while the merge runs on its worker.
        auto merge = s->mergePulled(kSales, pushedBase, pulled);
        list.edit(2000 + round)["note"] = "local " + std::to_string(round);
        s->save(list);
        ASSERT_TRUE(kavlo_test::await(std::move(merge)));
        const StoredList stored = open()->load(kSales);
        EXPECT_EQ(stored.row(100 + round)["note"], "remote " + std::to_string(round)) << round;
        EXPECT_EQ(stored.row(2000 + round)["note"], "local " + std::to_string(round)) << round;
    }
}

TEST_F(ListStoreTest, APulledTextReplacesTheKeyOnAWorkerOnlyWhileNothingLocalIsPending) {
    auto s = open();
    StoredList list(kSales, store_test::records(3));
    s->save(list);  // marked to push
    const std::string pulled = store_test::encode(store_test::records(5));
    const auto shared = std::make_shared<const std::string>(pulled);

    // A local save the server has not got yet is never overwritten by a pulled text.
    const std::string before = *s->text(kSales);
    // The save above left its mark, so the call reports false and leaves the text alone.
    EXPECT_FALSE(*kavlo_test::await(s->putTextIfNotPending(kSales, shared, QStringLiteral("2026-02-01T00:00:00.000"))));
    EXPECT_EQ(*s->text(kSales), before);

    // Without a time the mark is cleared whichever save set it.
    s->clearPending(kSales);
    EXPECT_TRUE(*kavlo_test::await(s->putTextIfNotPending(kSales, shared, QStringLiteral("2026-02-01T00:00:00.000"))));
    EXPECT_EQ(*s->text(kSales), pulled);
    // The key takes the time that came with the pulled text, not one from the store's clock, and
    // gets no mark, as there is nothing to send back.
    EXPECT_EQ(s->updatedAt(kSales), QStringLiteral("2026-02-01T00:00:00.000"));
    EXPECT_TRUE(s->pending().empty());
    // A list loaded before sees that the key moved on: its next save merges with the pulled rows.
    list.edit(0)["note"] = "mine";
    // The list still has the three rows it saved as its base, while five are stored now. Writing
    // it as it stands would drop the pulled rows; merged, the key keeps five rows with the local
    // note on row 0.
    s->save(list);
    const StoredList stored = open()->load(kSales);
    EXPECT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored.row(0)["note"], "mine");
}

}  // namespace
