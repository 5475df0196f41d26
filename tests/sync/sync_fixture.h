#pragma once
// Two devices of one workspace against the in-process stand-in, both live at once. Each device has
// its own folder, preferences, secure storage and fake clock, and its own store, outbox, grant,
// account-service client and sync client (`DeviceServices`); they exchange changes only through
// the stand-in. Device A is the test context's own device (screens built from `context` act as
// A); device B has services of its own. Every helper waits for the background work of both.

#include "await.h"
#include "kavlo_test.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"
#include "store/list_store.h"
#include "sync/device_services.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_sync.h"
#include "utils/clock.h"
#include "utils/json_util.h"

#include <QDir>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <set>
#include <string>

namespace kavlo_test {

struct Device {
    QString id;
    QString folder;
    MemoryPreferences prefs;
    MemorySecureStorage secure;
    FakeClock clock;
    DeviceServices* services = nullptr;
    std::unique_ptr<DeviceServices> own;  // B's; A's are the context's

    LocalStore& store() { return services->store; }
    LocalDb& db(const QString& name = QStringLiteral("kavlo")) { return services->store.byName(name); }
    SyncOutbox& outbox() { return services->outbox; }
    SyncAuth& auth() { return services->auth; }
    KavloApi& api() { return services->api; }
    ServerSyncService& sync() { return services->sync; }
};

class SyncTest : public KavloTest {
public:  // the scenario tables drive the fixture from outside
    static inline const QString workspace = QStringLiteral("KVL-1A2B-3C4D");

    void SetUp() override {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin, serverOptions());
        setUpDevice(a, QStringLiteral("device-A"), context.device.get());
        setUpDevice(b, QStringLiteral("device-B"));
        // The owner signs in on each device: the stand-in binds each grant to its device.
        ASSERT_TRUE(awaitDone(a.auth().loadGrant(a.secure, a.prefs)));
        ASSERT_TRUE(awaitDone(b.auth().loadGrant(b.secure, b.prefs)));
        ASSERT_TRUE(signIn(a));
        ASSERT_TRUE(signIn(b));
    }

    // The sync server's kind: as the environment says (KAVLO_STANDIN_LAST_WRITE), unless a test chooses.
    virtual standin::SyncOptions serverOptions() const { return syncOptionsFromEnvironment(); }

    // The owner's Google sign-in on the device: a new grant for it, held by the device's own store.
    bool signIn(Device& d) {
        const QString email = QStringLiteral("owner@example.com");
        const auto link = await(d.api().googleLink(d.id, email, standin::google::issueIdToken(*standin, email), workspace));
        return link && *link;
    }

    void TearDown() override {
        settle();
        b.services = nullptr;
        b.own.reset();
        a.services = nullptr;
        context.sync.shutdown();
        context.api.shutdown();
        context.store.setUp({});
    }

    QString syncBase() const { return standin.baseUrl() + QStringLiteral("/api/sync"); }

    // The device's services: `shared` when given (set up here), else services of its own.
    void setUpDevice(Device& d, const QString& id, DeviceServices* shared = nullptr) {
        d.id = id;
        d.folder = tempDir.filePath(id);
        QDir().mkpath(d.folder);
        // 2024-03-05T14:07:09.120 local time on both devices.
        d.clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        connectDevice(d, shared);
    }

    // The device's services over its folder (`shared` set up there when given, else its own),
    // pointed at the stand-in under the workspace.
    void connectDevice(Device& d, DeviceServices* shared = nullptr) {
        LocalStore::Environment env;
        env.supportDir = d.folder;
        env.documentsDir = d.folder;
        env.preferences = &d.prefs;
        env.clock = &d.clock;
        if (shared) {
            shared->store.setUp(env);
            d.services = shared;
        } else {
            d.own = std::make_unique<DeviceServices>(env);
            d.services = d.own.get();
        }
        d.api().init(standin.baseUrl() + QStringLiteral("/api"));
        d.api().initAuth();
        d.sync().init(syncBase());
        d.sync().initAuth();
        d.sync().setIdentity(workspace, d.id);
    }

    // Device B's services made again over its folder, as at the program's next start (its clock
    // goes on where it was).
    void restart(Device& d) {
        ASSERT_EQ(&d, &b) << "device A's services are the test context's";
        settle();
        d.services = nullptr;
        d.own.reset();
        connectDevice(d);
        ASSERT_TRUE(awaitDone(d.auth().loadGrant(d.secure, d.prefs)));
    }

    // Lets the background work of both devices end.
    void settle() {
        EXPECT_TRUE(kavlo_test::waitUntil([this] {
            return (!a.services || a.sync().busy() == 0) && (!b.services || b.sync().busy() == 0);
        })) << "background sync work did not end";
    }

    bool pull(Device& d) {
        settle();
        const auto ok = await(d.sync().pullAndMerge());
        settle();
        return ok.value_or(false);
    }

    // A local write one second after the device's previous one.
    void write(Device& d, const QString& key, const std::string& text, const QString& db = QStringLiteral("kavlo")) {
        d.clock.advanceMs(1000);
        d.db(db).setString(key, text);
        settle();
    }

    // A row added to a list through the store's load and save, one second after the device's
    // previous write; the background push it starts is left running.
    void appendRow(Device& d, const QString& key, Json row) {
        d.clock.advanceMs(1000);
        RecordList list = d.db().loadList(key);
        list.rows.push_back(std::move(row));
        d.db().saveList(key, list);
    }

    // A sale (or any record) added to a list, its push let end.
    void addRecord(Device& d, const QString& key, const std::string& id, double total = 10.0) {
        Json row = Json::object();
        row["id"] = id;
        row["total"] = total;
        appendRow(d, key, std::move(row));
        settle();
    }

    std::set<std::string> idsOf(Device& d, const QString& key) {
        std::set<std::string> ids;
        for (const Json& row : d.db().loadList(key).rows) ids.insert(json::text(row, "id").toStdString());
        return ids;
    }

    // The text the device holds, as the store keeps it (with the bookkeeping rows carry, as the
    // server holds what a device pushed).
    std::optional<std::string> textOn(Device& d, const QString& key, const QString& db = QStringLiteral("kavlo")) {
        return d.db(db).lists().text(key);
    }

    std::vector<SyncOutbox::PendingKey> pendingOn(Device& d) { return d.outbox().pending(); }

    bool isPending(Device& d, const QString& key, const QString& db = QStringLiteral("kavlo")) {
        return d.outbox().pendingTime(db, key).has_value();
    }

    std::optional<std::string> onServer(const QString& key, const QString& db = QStringLiteral("kavlo")) {
        return standin::sync::blobData(*standin, workspace, db, key);
    }

    // The next `count` sync requests get this answer (status and body).
    void scriptReply(int status, const QByteArray& body, int count = 1, const QString& path = QStringLiteral("/api/sync")) {
        standin::Fault fault;
        fault.pathPrefix = path;
        fault.count = count;
        fault.status = status;
        fault.body = body;
        standin->scriptFault(fault);
    }

    // An address on which nothing listens.
    static QString refusedAddress() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/api/sync").arg(port);
    }

    InProcessStandin standin;
    Device a;
    Device b;
};

}  // namespace kavlo_test
