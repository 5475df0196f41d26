#include "await.h"
#include "net/http_client.h"
#include "standin_fixture.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using kavlo_test::await;

namespace {

TEST(StandinServer, ListensOnLoopbackOnlyAndAnswersStatus) {
    kavlo_test::InProcessStandin standin;
    ASSERT_NE(standin->port(), 0);
    for (QTcpServer* s : standin->servers()) EXPECT_EQ(s->serverAddress(), QHostAddress(QHostAddress::LocalHost));

    HttpClient client(standin.baseUrl());
    auto root = await(client.get(QStringLiteral("/")));
    ASSERT_TRUE(root && root->ok());
    EXPECT_TRUE(root->body.startsWith("Kavlo stand-in server: ok"));

    auto missing = await(client.get(QStringLiteral("/nothing/here")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(StandinServer, ScriptedFaultsAreUsedUpInOrder) {
    kavlo_test::InProcessStandin standin;
    standin->scriptFault({QStringLiteral("/"), 2, 503, R"({"success":false})", 0, false});
    HttpClient client(standin.baseUrl());
    EXPECT_EQ(await(client.get(QStringLiteral("/")))->status, 503);
    EXPECT_EQ(await(client.get(QStringLiteral("/")))->status, 503);
    EXPECT_EQ(await(client.get(QStringLiteral("/")))->status, 200);
    EXPECT_EQ(standin->requestCount(), 3);
}

TEST(StandinServer, AStoreErrorAnswersThatRequestAndTheServerGoesOn) {
    kavlo_test::InProcessStandin standin;
    standin->route(standin::Method::Get, QStringLiteral("/fails"), [](const QHttpServerRequest&) -> standin::Reply {
        throw SQLite::Exception("database is locked", 5);  // SQLITE_BUSY
    });
    HttpClient client(standin.baseUrl());
    auto failed = await(client.get(QStringLiteral("/fails")));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_TRUE(failed->body.contains("server_error"));
    auto root = await(client.get(QStringLiteral("/")));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
}

TEST(StandinServer, KeepsItsStateInItsFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.db"));
    {
        standin::Server server(file);
        server.db().exec("CREATE TABLE t(x); INSERT INTO t VALUES (42)");
    }
    standin::Server again(file);
    EXPECT_EQ(again.db().execAndGet("SELECT x FROM t").getInt(), 42);
}

}  // namespace
