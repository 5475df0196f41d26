#pragma once
// Two devices of one workspace against the in-process stand-in. The store, the outbox and the
// sync identity are process-wide, so the devices take turns: `use(device)` points the store at
// the device's own folder, preferences and clock, and gives the sync client its identity. Every
// helper waits for the background pushes and flushes of the device before it switches.

#include "await.h"
#include "kavlo_test.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"
#include "services/http_client.h"
#include "services/kavlo_api.h"
#include "services/local_db.h"
#include "services/server_sync_service.h"
#include "services/sync_auth.h"
#include "services/sync_outbox.h"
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
#include <set>
#include <string>

namespace kavlo_test {

struct Device {
    QString id;
    QString folder;
    MemoryPreferences prefs;
    FakeClock clock;
    bool pulledOnce = false;
    std::optional<QString> grant;  // the stand-in binds each grant to its device
};

class SyncTest : public KavloTest {
public:  // the scenario tables drive the fixture from outside
    static inline const QString workspace = QStringLiteral("KVL-1A2B-3C4D");

    void SetUp() override {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin);
        KavloApi::init(standin.baseUrl() + QStringLiteral("/api"));
        KavloApi::initAuth();
        ServerSyncService::init(syncBase());
        ServerSyncService::initAuth();
        ASSERT_TRUE(awaitDone(SyncAuth::loadGrant(secureStorage(), preferences())));
        // The owner signs in on each device; each holds its own grant, switched by `use`.
        setUpDevice(a, QStringLiteral("device-A"));
        setUpDevice(b, QStringLiteral("device-B"));
        ASSERT_TRUE(signIn(b));
        ASSERT_TRUE(signIn(a));
        use(a);
    }

    // The owner's Google sign-in on the device: a new grant for it, held while the device is in use.
    bool signIn(Device& d) {
        const auto held = SyncAuth::grant();
        const QString email = QStringLiteral("owner@example.com");
        const auto link =
            await(KavloApi::googleLink(d.id, email, standin::google::issueIdToken(*standin, email), workspace));
        if (!link || !*link) return false;
        d.grant = SyncAuth::grant();
        if (current_ != &d) awaitDone(SyncAuth::saveGrant(held));
        return true;
    }

    void TearDown() override {
        settle();
        ServerSyncService::shutdown();
        KavloApi::shutdown();
        SyncAuth::forget();
        ServerSyncService::workspaceId.reset();
        ServerSyncService::deviceId.reset();
        ServerSyncService::platform.reset();
        ServerSyncService::pulledOnce = false;
        LocalDb::setUp({});
        SyncOutbox::clear();
    }

    QString syncBase() const { return standin.baseUrl() + QStringLiteral("/api/sync"); }

    void setUpDevice(Device& d, const QString& id) {
        d.id = id;
        d.folder = tempDir.filePath(id);
        QDir().mkpath(d.folder);
        // 2024-03-05T14:07:09.120 local time on both devices.
        d.clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
    }

    // Lets the background work of the active device end.
    void settle() {
        EXPECT_TRUE(kavlo_test::waitUntil([] { return ServerSyncService::busy() == 0; }))
            << "background sync work did not end";
    }

    void use(Device& d) {
        settle();
        if (current_) current_->pulledOnce = ServerSyncService::pulledOnce;
        if (current_ != &d) {
            if (current_) current_->grant = SyncAuth::grant();
            awaitDone(SyncAuth::saveGrant(d.grant));
        }
        LocalDb::Environment env;
        env.supportDir = d.folder;
        env.documentsDir = d.folder;
        env.preferences = &d.prefs;
        env.clock = &d.clock;
        LocalDb::setUp(env);
        ServerSyncService::workspaceId = workspace;
        ServerSyncService::deviceId = d.id;
        ServerSyncService::platform = QStringLiteral("desktop");
        ServerSyncService::pulledOnce = d.pulledOnce;
        current_ = &d;
    }

    bool pull(Device& d) {
        use(d);
        const auto ok = await(ServerSyncService::pullAndMerge());
        settle();
        return ok.value_or(false);
    }

    // A local write one second after the device's previous one.
    void write(Device& d, const QString& key, const std::string& text, const QString& db = QStringLiteral("kavlo")) {
        use(d);
        d.clock.advanceMs(1000);
        LocalDb::byName(db).setString(key, text);
        settle();
    }

    // A sale (or any record) added to a list through the store's load and save.
    void addRecord(Device& d, const QString& key, const std::string& id, double total = 10.0) {
        use(d);
        d.clock.advanceMs(1000);
        RecordList list = LocalDb::instance().loadList(key);
        Json row = Json::object();
        row["id"] = id;
        row["total"] = total;
        list.rows.push_back(row);
        LocalDb::instance().saveList(key, list);
        settle();
    }

    std::set<std::string> idsOf(Device& d, const QString& key) {
        use(d);
        std::set<std::string> ids;
        for (const Json& row : LocalDb::instance().loadList(key).rows) ids.insert(json::text(row, "id").toStdString());
        return ids;
    }

    std::optional<std::string> textOn(Device& d, const QString& key, const QString& db = QStringLiteral("kavlo")) {
        use(d);
        return LocalDb::byName(db).getString(key);
    }

    std::vector<SyncOutbox::PendingKey> pendingOn(Device& d) {
        use(d);
        return SyncOutbox::pending();
    }

    bool isPending(Device& d, const QString& key, const QString& db = QStringLiteral("kavlo")) {
        use(d);
        return SyncOutbox::pendingTime(db, key).has_value();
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

private:
    Device* current_ = nullptr;
};

}  // namespace kavlo_test
