// The store as an object: the local writes it announces (and those it does not), its listeners,
// and two stores living side by side in one process.
#include "storage/local_store.h"
#include "store_fixture.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using kavlo_test::parseJson;
using kavlo_test::StoreTest;

namespace {

// One announcement as a listener saw it, and whether the row held the text by then.
struct Heard {
    // The listener gets the database's name, not the object, and has to look the row up through
    // byName().
    QString db;
    QString key;
    std::string text;
    QString updatedAt;
    // Stays false if the listener finds no row, which an empty text alone could not show.
    bool rowWritten = false;
};

// One way of writing and what it must cause. In this table the two effects exclude each other: a
// write either is announced to the listeners or raises the remote-change signal.
struct WriteCase {
    const char* name;
    std::function<void(LocalStore&)> write;
    std::vector<std::pair<QString, QString>> announced;  // (database, key), in order
    int remoteRaised;                                     // raises of the remote-change signal
};

std::vector<WriteCase> writeCases() {
    return {
        {"setString", [](LocalStore& s) { s.mainDb().setString("k", "[1]"); }, {{"kavlo", "k"}}, 0},
        {"saveDouble", [](LocalStore& s) { s.mainDb().saveDouble("cash", 12); }, {{"kavlo", "cash"}}, 0},
        {"saveList in another database",
         [](LocalStore& s) {
             RecordList list = s.named("institution").loadList("contracts");
             list.rows.push_back(parseJson(R"({"id":"c1"})"));
             s.named("institution").saveList("contracts", list);
         },
         {{"institution", "contracts"}}, 0},
        {"saveMap",
         [](LocalStore& s) {
             TextMap map = s.mainDb().loadMap("kavlo_shopinfo");
             map.set("name", "Nour");
             s.mainDb().saveMap("kavlo_shopinfo", map);
         },
         {{"kavlo", "kavlo_shopinfo"}}, 0},
        {"saveListsAtomically",
         [](LocalStore& s) {
             // Two lists saved in one call give two announcements, in the order in which the lists
             // are passed.
             RecordList sales = s.mainDb().loadList("kavlo_sales");
             RecordList stock = s.mainDb().loadList("kavlo_inventory");
             sales.rows.push_back(parseJson(R"({"id":"s1"})"));
             stock.rows.push_back(parseJson(R"({"id":"p1"})"));
             s.mainDb().saveListsAtomically({{"kavlo_sales", &sales}, {"kavlo_inventory", &stock}});
         },
         {{"kavlo", "kavlo_sales"}, {"kavlo", "kavlo_inventory"}}, 0},
        {"setStringFromServer",
         [](LocalStore& s) { s.mainDb().setStringFromServer("k", "[2]", "2024-03-05T14:00:00.000"); }, {}, 1},
        {"saveMapLocalOnly",
         [](LocalStore& s) {
             // A local change that is kept from the write listeners, so it is not announced for
             // sending; it raises the signal just as a text from the server does.
             TextMap map = s.mainDb().loadMap("kavlo_shopinfo");
             map.set("printer", "USB1");
             s.mainDb().saveMapLocalOnly("kavlo_shopinfo", map);
         },
         {}, 1},
    };
}

class LocalStoreTest : public StoreTest {};

TEST_F(LocalStoreTest, AnnouncesEveryLocalWriteOnceItsRowIsWrittenAndNothingElse) {
    for (const WriteCase& c : writeCases()) {
        SCOPED_TRACE(c.name);
        context.store.setUp(LocalDb::Environment::of(context, &clock));
        // Setting up again leaves the files in the same folder, so the rows of the previous case
        // are still there and have to be wiped. This is done before the listener is added, so the
        // wipe cannot be counted.
        context.store.mainDb().wipeAll();
        context.store.named("institution").wipeAll();
        LocalStore& store = context.store;
        std::vector<Heard> heard;
        // The listener reads the row from inside the announcement. A store that announced first
        // and wrote afterwards would be caught here, with no row found.
        const int id = store.addWriteListener([&store, &heard](const LocalWrite& w) {
            const auto row = store.byName(w.db).getString(w.key);
            heard.push_back(Heard{w.db, w.key, row.value_or(std::string()), w.updatedAt, row.has_value()});
        });
        // Only the difference is compared later, so it does not matter what earlier cases left in
        // the signal's value.
        const int raisedBefore = store.remoteChange().value();

        c.write(store);
        store.removeListener(id);

        // Has to be an ASSERT: the loop below uses the index for both vectors and would run past
        // the end if the sizes differed.
        ASSERT_EQ(heard.size(), c.announced.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].db, c.announced[i].first);
            EXPECT_EQ(heard[i].key, c.announced[i].second);
            EXPECT_TRUE(heard[i].rowWritten) << "the row is written before the announcement";
            EXPECT_EQ(heard[i].updatedAt, QStringLiteral("2024-03-05T14:07:09.120"));
            // The announced time is the one stored with the row, not a second reading of the
            // clock.
            EXPECT_EQ(store.byName(heard[i].db).getUpdatedAt(heard[i].key), heard[i].updatedAt);
        }
        EXPECT_EQ(store.remoteChange().value() - raisedBefore, c.remoteRaised);
    }
}

TEST_F(LocalStoreTest, AFailingListenerNeitherFailsTheWriteNorStopsTheOthers) {
    int later = 0;
    // The exception has to be caught for each listener separately: it may reach neither the writer
    // nor keep the counting listener from its call.
    const int failing = context.store.addWriteListener([](const LocalWrite&) { throw std::runtime_error("offline"); });
    const int counting = context.store.addWriteListener([&later](const LocalWrite&) { ++later; });
    EXPECT_NO_THROW(db().setString("k", "[1]"));
    EXPECT_EQ(db().getString("k"), std::optional<std::string>("[1]"));
    EXPECT_EQ(later, 1);

    context.store.removeListener(counting);
    // The failing listener is still registered here, so this write too has to get past its
    // exception.
    db().setString("k", "[2]");
    EXPECT_EQ(later, 1) << "a removed listener hears nothing more";
    context.store.removeListener(failing);
}

TEST_F(LocalStoreTest, TwoStoresInOneProcessKeepTheirOwnBooksListenersAndSignals) {
    const QString otherDir = tempDir.filePath("other-device");
    ASSERT_TRUE(QDir().mkpath(otherDir));
    LocalStore::Environment env = LocalDb::Environment::of(context, &clock);
    // The copied environment shares the clock, but the other folder gives the second store its own
    // kavlo.db.
    env.supportDir = otherDir;
    env.documentsDir = otherDir;
    LocalStore other(env);

    int heardHere = 0;
    int heardThere = 0;
    context.store.addWriteListener([&heardHere](const LocalWrite&) { ++heardHere; });
    other.addWriteListener([&heardThere](const LocalWrite&) { ++heardThere; });

    db().setString("k", "here");
    other.mainDb().setString("k", "there");
    // A server write is not announced, so heardThere stays at 1 although the other store has
    // written twice; it raises that store's signal only.
    other.mainDb().setStringFromServer("pulled", "[]", "2024-03-05T14:00:00.000");

    EXPECT_EQ(db().getString("k"), std::optional<std::string>("here"));
    EXPECT_EQ(other.mainDb().getString("k"), std::optional<std::string>("there"));
    EXPECT_FALSE(db().getString("pulled"));
    EXPECT_EQ(heardHere, 1);
    EXPECT_EQ(heardThere, 1);
    EXPECT_EQ(context.store.remoteChange().value(), 0);
    EXPECT_EQ(other.remoteChange().value(), 1);
    EXPECT_NE(&db(), &other.mainDb());
    // Each database refers back to the store it belongs to, and not to one shared by the process.
    EXPECT_EQ(&other.mainDb().store(), &other);
}

TEST_F(LocalStoreTest, TheSyncClientMarksTheOutboxOfItsOwnStoreOnly) {
    const QString otherDir = tempDir.filePath("other-device");
    ASSERT_TRUE(QDir().mkpath(otherDir));
    LocalStore::Environment env = LocalDb::Environment::of(context, &clock);
    env.supportDir = otherDir;
    // A whole second set of services, whose sync client must listen to its own store and mark its
    // own outbox.
    DeviceServices other(env);

    db().setString("mine", "[1]");
    other.store.mainDb().setString("theirs", "[2]");

    // Both entries carry the database name "kavlo", so the name could not tell the devices apart;
    // only separate outboxes keep "mine" and "theirs" from mixing.
    EXPECT_EQ(context.outbox.pending(), (std::vector<SyncOutbox::PendingKey>{{"kavlo", "mine"}}));
    EXPECT_EQ(other.outbox.pending(), (std::vector<SyncOutbox::PendingKey>{{"kavlo", "theirs"}}));
    // The outbox holds the very time stored with the row, so the two can be compared later.
    EXPECT_EQ(context.outbox.pendingTime("kavlo", "mine"), db().getUpdatedAt("mine"));

    other.store.wipeAllDatabases();
    EXPECT_TRUE(other.outbox.pending().empty()) << "the wipe clears the store's own outbox";
    // The first store's entry survives, so wiping one device's books does not lose what the other
    // still has to send.
    EXPECT_EQ(context.outbox.pending().size(), 1u);
}

}  // namespace
