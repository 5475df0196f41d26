// What a connection may cost the stand-in: bodies nested too deep or too long are refused, and
// connections that send nothing, half a request or a trickle are closed. The server goes on
// answering everyone else.
#include "await.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_requests.h"
#include "standin_sync.h"
#include "wait.h"

#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using kavlo_test::await;
using kavlo_test::waitUntil;

namespace {

class StandinLimitsTest : public ::testing::Test {
protected:
    // The server is built before this body runs, because members are initialised first. Each test
    // gets its own fixture, so limits and the count of closed connections start afresh.
    StandinLimitsTest() {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin);
    }

    // Sends no grant, so a push that gets past the body checks ends in 401.
    HttpResponse post(const QString& path, const QByteArray& body) {
        return kavlo_test::standinRequest(client, "POST", path, {}, body);
    }

    // A request that got no answer at all counts as false here, like one with the wrong status.
    bool stillAnswers() {
        const auto root = await(client.get(QStringLiteral("/")));
        return root && root->status == 200;
    }

    // A raw connection to the stand-in, for what no HTTP client sends.
    std::unique_ptr<QTcpSocket> connectRaw() {
        // The check below is an EXPECT because ASSERT macros need a function that returns void.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, standin->port());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    // Must stay above the client, whose initialiser asks it for its address; members are built in
    // the order they are declared.
    kavlo_test::InProcessStandin standin;
    HttpClient client{standin.baseUrl()};
};

// {"workspace_id":{"workspace_id":...}} 47,000 levels deep.
QByteArray deepBody() {
    // Each level adds 16 opening bytes and one brace, so the body is 47,000 * 17 + 1 = 799,001
    // bytes. The braces match, which leaves the depth as the thing to refuse, not the syntax.
    QByteArray body;
    for (int i = 0; i < 47000; ++i) body += R"({"workspace_id":)";
    return body + "1" + QByteArray(47000, '}');
}

TEST_F(StandinLimitsTest, ADeepBodyIsRefusedOnEveryRouteWithoutHarm) {
    for (const char* path : {"/api/sync/push", "/api/sync/link", "/api/auth/google-link", "/api/auth/staff-login",
                             "/api/subscriptions/restore", "/api/otp/send", "/api/account/phone"}) {
        const HttpResponse r = post(QString::fromLatin1(path), deepBody());
        EXPECT_EQ(r.status, 400) << path;
    }
    EXPECT_TRUE(stillAnswers());
}

TEST_F(StandinLimitsTest, ARequestOverTheSizeLimitIsRefused) {
    // 64 * 1024 is 65,536 bytes, while the body below is 204,800 + 19 = 204,819. Limits not named
    // here keep their defaults.
    standin->setLimits({.maxRequestBytes = 64 * 1024});
    const QByteArray big = R"({"workspace_id":")" + QByteArray(200 * 1024, 'x') + R"("})";
    EXPECT_EQ(post(QStringLiteral("/api/sync/push"), big).status, 413);
    EXPECT_EQ(standin->closedByLimits(), 1);
    EXPECT_TRUE(stillAnswers());
    // Just under the limit it is an ordinary request (refused for want of a grant).
    const QByteArray small = R"({"workspace_id":")" + QByteArray(32 * 1024, 'x') + R"("})";
    // 32,787 bytes, about half the limit. A 401 instead of a 413 shows that the request got as far
    // as the grant check.
    EXPECT_EQ(post(QStringLiteral("/api/sync/push"), small).status, 401);
}

TEST_F(StandinLimitsTest, AnAnnouncedBodyOverTheLimitIsCutOffWhileItArrives) {
    // The pieces arrive far more often than every 300 ms, so the idle limit should not be what
    // ends the upload.
    standin->setLimits({.maxRequestBytes = 64 * 1024, .idle = std::chrono::milliseconds(300)});
    auto socket = connectRaw();
    socket->write("POST /api/sync/push HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  "Content-Length: 100000000\r\n\r\n{\"a\":\"");
    QByteArray answer;
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [&] { answer += socket->readAll(); });
    // Feed it in pieces, as a slow upload would, until the server has had enough.
    QTimer feed;
    // Four pieces and the six bytes already sent make 65,542, just over the limit and nowhere near
    // the 100,000,000 announced. The timer may fire once more after the server has hung up, hence
    // the check of the state.
    QObject::connect(&feed, &QTimer::timeout, [&] {
        if (socket->state() == QAbstractSocket::ConnectedState) socket->write(QByteArray(16 * 1024, 'x'));
    });
    feed.start(1);
    EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
    feed.stop();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(40).constData();
    // One connection counts once, although both a size and an idle limit were set.
    EXPECT_EQ(standin->closedByLimits(), 1);
    EXPECT_TRUE(stillAnswers());
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// What is sent goes out once and silence follows.
struct IdleCase {
    const char* name;
    const char* sent;
};

// The base is a plain fixture, so the parameter comes in through the interface class instead of
// TestWithParam.
class StandinIdle : public StandinLimitsTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(StandinIdle, AConnectionThatStopsSendingIsClosed) {
    standin->setLimits({.idle = std::chrono::milliseconds(200)});
    auto socket = connectRaw();
    socket->write(GetParam().sent);
    EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(standin->closedByLimits(), 1);
    EXPECT_TRUE(stillAnswers());
}

// The body case announces 100 bytes and sends six. The last case is a whole request: its
// connection stays open after the answer and is closed once it falls silent.
INSTANTIATE_TEST_SUITE_P(
    Connections, StandinIdle,
    ::testing::Values(IdleCase{"nothing_sent", ""}, IdleCase{"half_a_head", "POST /api/sync/push HTTP/1.1\r\nHost:"},
                      IdleCase{"half_a_body",
                               "POST /api/sync/push HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"work"},
                      IdleCase{"after_an_answer", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandinLimitsTest, ARequestTrickledInIsClosedWhenItTakesTooLong) {
    // The idle limit is set far out of reach, so only the limit on the whole request can close the
    // connection within the wait.
    standin->setLimits({.idle = std::chrono::seconds(30), .request = std::chrono::milliseconds(300)});
    auto socket = connectRaw();
    socket->write("POST /api/sync/push HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (socket->state() == QAbstractSocket::ConnectedState) socket->write("a");
    });
    // A byte every 20 ms makes some fifteen within the 300 ms, and none of them may buy the
    // request more time.
    drip.start(20);
    EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(standin->closedByLimits(), 1);
}

TEST_F(StandinLimitsTest, TheWaitForALateAnswerIsNotIdleness) {
    standin->setLimits({.idle = std::chrono::milliseconds(100)});
    // The answer is held back for 600 against an idle limit of 100, with status 0 leaving the
    // route's own 200 in place. If waiting for the server counted as silence, the client would
    // lose its connection.
    standin->scriptFault({QStringLiteral("/"), 1, 0, {}, 600, false});
    const auto root = await(client.get(QStringLiteral("/")));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
    EXPECT_EQ(standin->closedByLimits(), 0);
}

}  // namespace
