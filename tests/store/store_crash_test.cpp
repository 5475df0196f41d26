// Saves survive a kill -9 at any moment: a helper process commits saves and is killed at random
// moments; after each kill the file checks out, every save it acknowledged is there, and the next
// save works.
#include "store/list_store.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

// Each test keeps running a helper process against one directory, so every run continues on the
// file the previous kill left behind. runAndKill waits for the helper's ready line, kills it after
// a random delay and hands back its output, from which the tests collect the "ack" numbers. Those
// sets grow over the rounds, so a save acknowledged early is checked again after each later kill.
// Checking starts only once the helper has ended, first with SQLite's own integrity check and then
// through ListStore. The loops stop at a wanted number of kills, with a cap on rounds.
const QString kSales = QStringLiteral("kavlo_sales");

// Runs the saver with `args` and kills it at a random moment of its saves, once it is ready (a run
// that ends first is not counted as a kill); the lines it printed, or nothing when it never got
// ready.
std::optional<QStringList> runAndKill(const QStringList& args, std::mt19937& rng, std::uniform_int_distribution<int>& wait,
                                      int& kills) {
    // The early returns below leave the helper to QProcess's destructor, which kills a process
    // that is still running.
    QProcess helper;
    helper.start(QStringLiteral(KAVLO_STORE_CRASH_HELPER), args);
    if (!helper.waitForStarted()) return std::nullopt;
    // Output is gathered rather than tested piece by piece, because "ready\n" may arrive split
    // over two reads, and a read may already carry ack lines behind it. The loop gives up after 20
    // seconds of silence or when the helper exits.
    QByteArray out;
    while (!out.contains("ready\n") && helper.waitForReadyRead(20000)) out += helper.readAllStandardOutput();
    if (!out.contains("ready\n")) {
        ADD_FAILURE() << helper.readAllStandardError().toStdString();
        return std::nullopt;
    }
    QThread::msleep(static_cast<unsigned long>(wait(rng)));
    // SIGKILL cannot be caught, so the helper gets no chance to roll back or close its database.
    if (helper.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(helper.processId()), SIGKILL);
        ++kills;
    }
    // Waiting for the exit comes before the last read: acks written just before the kill are still
    // in the pipe, and the caller opens the same file next.
    helper.waitForFinished(30000);
    out += helper.readAllStandardOutput();
    return QString::fromUtf8(out).split(u'\n');
}

TEST(StoreCrash, KilledSaversLoseNoAcknowledgedSaveAndLeaveAHealthyFile) {
    const unsigned seed = std::random_device{}();
    // The trace puts the seed in every failure message. Reusing it repeats the delays, though not
    // the exact instruction at which a kill lands.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    struct Case {
        int rows, kills, shortestWaitMs, longestWaitMs;
    };
    for (const Case c : {Case{100, 12, 0, 150}, Case{10000, 10, 0, 250}}) {
        SCOPED_TRACE("rows " + std::to_string(c.rows));
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
        std::set<int> acknowledged;
        std::map<int, int> lastAckOfRow;  // row -> the last acknowledged save that changed it
        int kills = 0;
        std::uniform_int_distribution<int> wait(c.shortestWaitMs, c.longestWaitMs);
        // The kill count rises inside runAndKill. The limit of 40 rounds ends the loop when too
        // few kills happen, and the count check after it then fails.
        for (int round = 0; kills < c.kills && round < 40; ++round) {
            const auto lines = runAndKill({path, QString::number(c.rows), QStringLiteral("1000")}, rng, wait, kills);
            ASSERT_TRUE(lines.has_value());
            for (const QString& line : *lines) {
                if (!line.startsWith(QStringLiteral("ack "))) continue;
                const int n = line.mid(4).toInt();
                acknowledged.insert(n);
                // With 100 rows, save 205 belongs to row 5 and replaces 105 there. This relies on
                // acks being read in ascending order, within a run and across runs.
                lastAckOfRow[n % c.rows] = n;
            }
            const bool finished = lines->contains(QStringLiteral("done"));

            {
                // The inner scope closes this connection before the store opens the file.
                // integrity_check gives the single text "ok" when it finds nothing wrong.
                SQLite::Database db(path.toStdString());
                EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << round;
            }
            store::ListStore s(path);
            store::StoredList list = s.load(kSales);
            std::set<std::string> ids;
            for (std::size_t i = 0; i < list.size(); ++i) ids.insert(list.row(i).value("id", ""));
            // Only inclusion is checked: a kill between the commit and its ack leaves a stored
            // save that was never acknowledged, and that is allowed.
            for (const int n : acknowledged) ASSERT_TRUE(ids.contains("s" + std::to_string(n))) << "save " << n << " lost";
            for (const auto& [row, n] : lastAckOfRow) {
                const std::string note = list.row(static_cast<std::size_t>(row)).value("note", "");
                // The save number starts at the sixth character of the note, so a shorter note
                // would leave std::stoi nothing to parse and make it throw.
                ASSERT_GE(note.size(), 6u);
                // A later save of the same row may have been committed without its ack. If 205 is
                // the row's last ack, a note holding 305 passes and one holding 105 means a lost
                // save.
                EXPECT_GE(std::stoi(note.substr(5)), n) << "row " << row;
            }
            // The next save works, and the helper's next run goes on from here.
            if (!list.empty()) {
                list.edit(0)["checked"] = round;
                s.save(list);
                // Reading back through a second store shows that the change reached the file, not
                // just the objects of the first one.
                EXPECT_EQ(store::ListStore(path).load(kSales).row(0)["checked"], round);
            }
            // Leaving only here means a run that completed all its saves has been checked too.
            if (finished) break;
        }
        EXPECT_EQ(kills, c.kills);
        // Kills that all landed before the first ack would leave the checks above nothing to test,
        // so a minimum is required.
        EXPECT_GE(acknowledged.size(), 10u);
        std::printf("%d rows: %d kills, %zu saves acknowledged\n", c.rows, kills, acknowledged.size());
    }
}

TEST(StoreCrash, KilledBooksNeverLeaveAStoredChangeWithoutItsPendingMark) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> wait(0, 120);
    QTemporaryDir dir;
    std::set<int> acknowledged;
    int kills = 0;
    for (int round = 0; kills < 10 && round < 30; ++round) {
        const auto lines = runAndKill({QStringLiteral("books"), dir.path(), QStringLiteral("1000")}, rng, wait, kills);
        ASSERT_TRUE(lines.has_value());
        for (const QString& line : *lines)
            if (line.startsWith(QStringLiteral("ack "))) acknowledged.insert(line.mid(4).toInt());

        const QString file = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
        {
            SQLite::Database db(file.toStdString());
            EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << round;
        }
        store::ListStore s(file);
        std::set<QString> pending;
        for (const auto& p : s.pending()) pending.insert(p.key);
        // Every key that got in is marked, acknowledged or not; no sync runs here to clear marks.
        SQLite::Database db(file.toStdString());
        // UNION drops duplicates, so a key present in both tables is visited once.
        SQLite::Statement keys(db, "SELECT key FROM kv_blobs UNION SELECT key FROM kv_list_state");
        while (keys.executeStep()) {
            const QString key = QString::fromStdString(keys.getColumn(0).getString());
            EXPECT_TRUE(pending.contains(key)) << key.toStdString() << " stored without its mark, round " << round;
        }
        for (const int n : acknowledged) {
            EXPECT_TRUE(s.text(QStringLiteral("k%1").arg(n)).has_value()) << "save " << n << " lost";
        }
        const store::StoredList sales = s.load(kSales);
        std::set<std::string> ids;
        for (std::size_t i = 0; i < sales.size(); ++i) ids.insert(sales.row(i).value("id", ""));
        // Save 12 writes both the text "k12" and the sales row "s12", so one ack number is checked
        // against both.
        for (const int n : acknowledged) ASSERT_TRUE(ids.contains("s" + std::to_string(n))) << "row of save " << n << " lost";
    }
    EXPECT_EQ(kills, 10);
    EXPECT_GE(acknowledged.size(), 10u);
}

// Sales committed as the sale editor commits them, killed at random moments: every serial given out
// has its sale, every sale its number, its stock, its lot units and its move.
TEST(StoreCrash, KilledSalesLeaveEverySerialWithItsSaleAndEverySaleWithItsStock) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> wait(0, 200);
    QTemporaryDir dir;
    std::set<int> acknowledged;
    int kills = 0;
    const auto rowsOf = [](store::ListStore& s, const QString& key) {
        std::vector<Json> rows;
        const store::StoredList list = s.load(key);
        for (std::size_t i = 0; i < list.size(); ++i) rows.push_back(list.row(i));
        return rows;
    };
    for (int round = 0; kills < 8 && round < 30; ++round) {
        const auto lines = runAndKill({QStringLiteral("sales"), dir.path(), QStringLiteral("400")}, rng, wait, kills);
        ASSERT_TRUE(lines.has_value());
        for (const QString& line : *lines)
            if (line.startsWith(QStringLiteral("ack "))) acknowledged.insert(line.mid(4).toInt());

        const QString file = QDir(dir.path()).filePath(QStringLiteral("kavlo.db"));
        {
            SQLite::Database db(file.toStdString());
            EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << round;
        }
        store::ListStore s(file);
        const std::vector<Json> sales = rowsOf(s, QStringLiteral("kavlo_sales"));
        const std::vector<Json> products = rowsOf(s, QStringLiteral("kavlo_inventory"));
        const std::vector<Json> lots = rowsOf(s, QStringLiteral("kavlo_stock_batches"));
        const std::vector<Json> moves = rowsOf(s, QStringLiteral("kavlo_stock_moves"));
        // Before the first sale there may be no serial text; "0" then matches an empty sales list.
        // std::stod also accepts a number written with decimals, such as "12.0".
        const std::string serialText = s.text(QStringLiteral("kavlo_invoice_seq")).value_or("0");
        const auto serial = static_cast<std::size_t>(std::stod(serialText));

        // Every serial has its sale, and the document counter has given out exactly those numbers.
        ASSERT_EQ(sales.size(), serial) << "round " << round;
        std::set<qint64> serials;
        std::set<std::string> numbers;
        std::map<std::string, qint64> soldOf;
        for (const Json& sale : sales) {
            serials.insert(sale.value("invoiceSerial", qint64(0)));
            numbers.insert(sale.value("docNo", std::string()));
            // Quantities are summed per item name over all sales: lines of 2 and 3 for one name
            // give 5, the figure that products and lots are compared with below.
            for (const Json& line : sale["items"]) soldOf[line.value("name", std::string())] += line.value("qty", qint64(0));
        }
        // A set keeps one of each value, so equal sizes mean that no serial and no document number
        // was used twice.
        EXPECT_EQ(serials.size(), sales.size());
        EXPECT_EQ(numbers.size(), sales.size());
        // The guard is needed because rbegin on an empty set must not be dereferenced. For
        // distinct positive serials, a largest one equal to the count rules out gaps: 1, 2, 4
        // would end at 4 with only three sales.
        if (!sales.empty()) {
            EXPECT_EQ(*serials.rbegin(), static_cast<qint64>(serial));
            const std::string counters = s.text(QStringLiteral("kavlo_doc_counters")).value_or("{}");
            EXPECT_NE(counters.find("\"SI\":" + std::to_string(sales.size())), std::string::npos) << counters;
        }
        for (const int n : acknowledged) EXPECT_TRUE(serials.contains(n)) << "sale " << n << " lost";
        // Every sale's stock, lot units and move.
        for (const Json& product : products) {
            const std::string name = product.value("name", std::string());
            // For a product that was never sold, the lookup creates a zero entry, so its sold
            // count must be 0.
            EXPECT_EQ(product.value("sold", qint64(0)), soldOf[name]) << name;
        }
        // Each lot is compared with the whole quantity sold of its item, which holds only while an
        // item has a single lot.
        for (const Json& lot : lots) EXPECT_EQ(lot.value("consumed", qint64(0)), soldOf[lot.value("item", std::string())]);
        // One move is expected per sale, however many units the sale holds.
        EXPECT_EQ(moves.size(), std::min<std::size_t>(sales.size(), 5000));  // the log keeps the newest 5000
    }
    EXPECT_EQ(kills, 8);
    EXPECT_GE(acknowledged.size(), 10u);
}

}  // namespace
