#include "await.h"
#include "net/http_client.h"
#include "standin_fixture.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <vector>

using kavlo_test::await;

namespace {

TEST(StandinServer, ListensOnLoopbackOnlyAndAnswersStatus) {
    kavlo_test::InProcessStandin standin;
    // Port 0 would mean that nothing is listening, and the client's address depends on it, so the
    // test stops here.
    ASSERT_NE(standin->port(), 0);
    // Checks every listening socket, since a single one on another address would open the server
    // to the network.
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
    // The first number is how many requests the fault covers, here two; the third request gets the
    // route's own answer.
    standin->scriptFault({QStringLiteral("/"), 2, 503, R"({"success":false})", 0, false});
    HttpClient client(standin.baseUrl());
    EXPECT_EQ(await(client.get(QStringLiteral("/")))->status, 503);
    EXPECT_EQ(await(client.get(QStringLiteral("/")))->status, 503);
    EXPECT_EQ(await(client.get(QStringLiteral("/")))->status, 200);
    // Requests answered by a fault are counted too: 2 + 1 = 3.
    EXPECT_EQ(standin->requestCount(), 3);
}

TEST(StandinServer, AStoreErrorAnswersThatRequestAndTheServerGoesOn) {
    kavlo_test::InProcessStandin standin;
    // The return type has to be written out, because a body that only throws would be taken to
    // return void.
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

// What a benchmark sums: each request's body and its answer's body as written, whichever way the
// answer went (at once, late, or not at all).
TEST(StandinServer, TellsTheTrafficWatcherWhatEachRequestMoved) {
    kavlo_test::InProcessStandin standin;
    std::vector<standin::Traffic> seen;
    // The watcher is in place before the first request, so the list holds all three in the order
    // they were made.
    standin->watchTraffic([&seen](const standin::Traffic& t) { seen.push_back(t); });
    standin->route(standin::Method::Post, QStringLiteral("/echo"), [](const QHttpServerRequest& r) {
        standin::Reply reply = standin::Reply::json(R"({"got":")" + r.body() + R"("})");
        reply.trafficNote = "echoed";
        return reply;
    });
    HttpClient client(standin.baseUrl());
    HttpRequest echo;
    echo.method = "POST";
    echo.path = QStringLiteral("/echo");
    echo.body = "twelve bytes";
    const auto echoed = await(client.send(echo));
    ASSERT_TRUE(echoed && echoed->ok());
    const auto missing = await(client.get(QStringLiteral("/nothing")));
    ASSERT_TRUE(missing);
    // Status 0 with a delay of 50 sends the route's own answer late, so its 200 and its note must
    // still be reported.
    standin->scriptFault({QStringLiteral("/echo"), 1, 0, {}, 50, false});
    const auto late = await(client.send(echo));
    ASSERT_TRUE(late && late->ok());

    // Stops on any other count, since the loop below uses the same index for the three expected
    // rows.
    ASSERT_EQ(seen.size(), 3u);
    // The answer sizes come from the bodies the client received, so both ends have to agree.
    const struct {
        QByteArray method;
        QString path;
        int status;
        qint64 requestBytes, answerBytes;
        QByteArray note;
    } expected[] = {{"POST", QStringLiteral("/echo"), 200, 12, echoed->body.size(), "echoed"},
                    {"GET", QStringLiteral("/nothing"), 404, 0, missing->body.size(), {}},
                    {"POST", QStringLiteral("/echo"), 200, 12, late->body.size(), "echoed"}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].method, expected[i].method);
        EXPECT_EQ(seen[i].path, expected[i].path);
        EXPECT_EQ(seen[i].status, expected[i].status);
        EXPECT_EQ(seen[i].requestBytes, expected[i].requestBytes);
        EXPECT_EQ(seen[i].answerBytes, expected[i].answerBytes);
        EXPECT_EQ(seen[i].note, expected[i].note);
    }
    // Eight bytes before the echoed text, twelve of text and two after it make 22, a figure that
    // depends on neither end's count.
    EXPECT_EQ(echoed->body.size(), 22);
}

TEST(StandinServer, KeepsItsStateInItsFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.db"));
    {
        // The inner block closes this server before the next one opens the file, so the 42 read
        // below can only have come from disk.
        standin::Server server(file);
        server.db().exec("CREATE TABLE t(x); INSERT INTO t VALUES (42)");
    }
    standin::Server again(file);
    EXPECT_EQ(again.db().execAndGet("SELECT x FROM t").getInt(), 42);
}

}  // namespace
