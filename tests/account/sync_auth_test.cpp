/*
 * Checks how the link grant is loaded, moved, saved, sent and kept out of the log, through the
 * shared context and the fixture's doubles for secure storage and preferences. loadGrant is handed
 * both storages, whereas saveGrant takes only the grant, so the tests load before they save.
 * Outcomes are read from three places: the grant in memory, the secure storage's values and the
 * plain preference key.
 */
#include "account_fixture.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

using kavlo_test::await;
using kavlo_test::awaitDone;

namespace {

class SyncAuthTest : public kavlo_test::KavloTest {
protected:
    void TearDown() override { context.syncAuth.forget(); }
    // True tells that the load finished, not that a grant was found: with nothing stored it is
    // still true and grant() is empty.
    bool load() { return awaitDone(context.syncAuth.loadGrant(secureStorage(), preferences())); }
};

TEST_F(SyncAuthTest, LoadsTheGrantFromTheSecureStorage) {
    ASSERT_TRUE(load());
    EXPECT_FALSE(context.syncAuth.grant());
    ASSERT_TRUE(await(secureStorage().write(QStringLiteral("link_grant"), QStringLiteral("g-secure"))));
    ASSERT_TRUE(load());
    EXPECT_EQ(context.syncAuth.grant(), QStringLiteral("g-secure"));
}

TEST_F(SyncAuthTest, MovesAPlainGrantIntoTheSecureStorageOnce) {
    struct Case {
        const char* name;
        // nullopt leaves the secure storage unwritten; the plain copy is written in each case,
        // even when its text is empty.
        std::optional<QString> secure;
        QString plain;
        bool failing;
        std::optional<QString> expectedGrant;
        bool plainKept;
    };
    const Case cases[] = {
        {"plain only", std::nullopt, QStringLiteral("g-plain"), false, QStringLiteral("g-plain"), false},
        {"both: the secure one wins", QStringLiteral("g-secure"), QStringLiteral("g-plain"), false,
         QStringLiteral("g-secure"), false},
        {"empty plain copy", std::nullopt, QString(), false, std::nullopt, false},
        // Without a working secret store the plain copy stays for the next start, and serves this run.
        {"secure store failing", std::nullopt, QStringLiteral("g-plain"), true, QStringLiteral("g-plain"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.platform = kavlo_test::doublePlatform(tempDir.path());
        if (c.secure) {
            ASSERT_TRUE(await(secureStorage().write(QStringLiteral("link_grant"), *c.secure)));
        }
        preferences().setString(QStringLiteral("link_grant"), c.plain);
        // Set after the seeding write above, which a failing store would refuse.
        secureStorage().failing = c.failing;
        ASSERT_TRUE(load());
        EXPECT_EQ(context.syncAuth.grant(), c.expectedGrant);
        // An empty plain copy is expected to be removed as well, though it yields no grant.
        EXPECT_EQ(preferences().contains(QStringLiteral("link_grant")), c.plainKept);
        if (!c.failing && c.expectedGrant) {
            EXPECT_EQ(secureStorage().values().value(QStringLiteral("link_grant")), *c.expectedGrant);
        }
        context.syncAuth.forget();
    }
}

TEST_F(SyncAuthTest, SaveWritesTheSecureStorageAndEmptyRemoves) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-1"))));
    EXPECT_EQ(context.syncAuth.grant(), QStringLiteral("g-1"));
    EXPECT_EQ(secureStorage().values().value(QStringLiteral("link_grant")), "g-1");
    EXPECT_FALSE(preferences().contains(QStringLiteral("link_grant")));

    // No value and an empty text both mean removal. Each round saves a grant first, so there is
    // something to remove.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-2"))));
        ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(none)));
        EXPECT_FALSE(context.syncAuth.grant());
        EXPECT_FALSE(secureStorage().values().contains(QStringLiteral("link_grant")));
    }
    // A logout also clears a plain copy that could not be moved.
    preferences().setString(QStringLiteral("link_grant"), QStringLiteral("left-over"));
    // The loop ended with a removal, so no grant is held here: clearing the plain copy must not
    // depend on holding one.
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(std::nullopt)));
    EXPECT_FALSE(preferences().contains(QStringLiteral("link_grant")));

    // A store that fails keeps the grant for this run.
    secureStorage().failing = true;
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-3"))));
    EXPECT_EQ(context.syncAuth.grant(), QStringLiteral("g-3"));
}

TEST_F(SyncAuthTest, TheHookSetsOrLeavesTheAuthorizationHeader) {
    ASSERT_TRUE(load());
    HttpClient client(QStringLiteral("http://127.0.0.1:1"));
    // Attached before the recorder below, which then sees the header as the hook left it.
    context.syncAuth.attach(client);
    QList<QByteArray> seen;
    client.addRequestInterceptor([&](HttpRequest& r) { seen << r.header("Authorization"); });

    HttpRequest stale;
    stale.path = QStringLiteral("/x");
    stale.setHeader("Authorization", "Bearer stale");
    // No grant is held yet, so the caller's own header must pass unchanged. The outcome of the
    // request is ignored; only the header seen on the way out counts.
    await(client.send(stale));
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-9"))));
    await(client.send(stale));
    EXPECT_EQ(seen, (QList<QByteArray>{"Bearer stale", "Bearer g-9"}));
}

TEST_F(SyncAuthTest, TheGrantNeverReachesTheLog) {
    // Static, because a message handler is a plain function pointer and its lambda cannot capture.
    static QStringList messages;
    messages.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("kavlo.*=true"));
    // Use no ASSERT between here and the restore: it would return early and leave this handler
    // installed.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });

    kavlo_test::InProcessStandin standin;
    context.api.init(standin.baseUrl() + QStringLiteral("/api"));
    context.api.initAuth();
    secureStorage().failing = true;  // and the failure paths log too
    preferences().setString(QStringLiteral("link_grant"), QStringLiteral("very-secret-grant"));
    load();
    awaitDone(context.api.registerHandle("d", "KVL-0000-0000"));
    await(context.api.checkForUpdate());
    awaitDone(context.syncAuth.saveGrant(QStringLiteral("very-secret-grant-2")));
    await(context.api.staffLogin("d", "pw", "KVL-0000-0000"));

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    context.api.shutdown();
    EXPECT_FALSE(messages.isEmpty());  // the requests were logged ...
    // Searches for the prefix both grants share, so one check covers the loaded and the saved one.
    for (const QString& m : messages) EXPECT_FALSE(m.contains(QStringLiteral("very-secret"))) << m.toStdString();
}

}  // namespace
