#include "await.h"
#include "net/http_client.h"
#include "standin_fixture.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

using kavlo_test::await;
using nlohmann::ordered_json;

namespace {

// Echoes what the server received: method, headers it cares about, query and body.
standin::Reply echo(const QHttpServerRequest& r) {
    ordered_json out;
    out["authorization"] = r.value("Authorization").toStdString();
    out["content_type"] = r.value("Content-Type").toStdString();
    out["query"] = r.url().query(QUrl::FullyEncoded).toStdString();
    out["body"] = r.body().toStdString();
    return standin::Reply::json(QByteArray::fromStdString(out.dump()));
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin->route(standin::Method::Get, QStringLiteral("/api/echo"), echo);
        standin->route(standin::Method::Post, QStringLiteral("/api/echo"), echo);
        standin->route(standin::Method::Get, QStringLiteral("/api/teapot"), [](const QHttpServerRequest&) {
            return standin::Reply::json(R"({"success":false,"code":"teapot"})", 418);
        });
        client = std::make_unique<HttpClient>(standin.baseUrl() + QStringLiteral("/api"));
    }

    kavlo_test::InProcessStandin standin;
    std::unique_ptr<HttpClient> client;
};

TEST_F(HttpClientTest, RequestInterceptorsShapeEveryRequest) {
    QByteArray grant;
    client->addRequestInterceptor([&](HttpRequest& r) {
        if (!grant.isEmpty()) r.setHeader("Authorization", "Bearer " + grant);
    });
    auto first = await(client->get(QStringLiteral("/echo")));
    ASSERT_TRUE(first && first->ok());
    EXPECT_EQ(first->jsonObject()->at("authorization"), "");

    grant = "g-123";  // read at each request, so a later grant applies at once
    HttpRequest req;
    req.path = QStringLiteral("/echo");
    req.setHeader("authorization", "Bearer stale");
    auto second = await(client->send(req));
    ASSERT_TRUE(second && second->ok());
    EXPECT_EQ(second->jsonObject()->at("authorization"), "Bearer g-123");
}

TEST_F(HttpClientTest, ResponseAndErrorInterceptorsSeeTheirOutcomes) {
    QStringList seen;
    client->addResponseInterceptor([&](const HttpRequest& r, HttpResponse& resp) {
        seen << QStringLiteral("ok ") + r.path + u' ' + QString::number(resp.status);
    });
    client->addErrorInterceptor([&](const HttpRequest& r, HttpResponse& resp) {
        seen << QStringLiteral("error ") + r.path + u' ' + resp.errorText;
    });
    await(client->get(QStringLiteral("/echo")));
    await(client->get(QStringLiteral("/teapot")));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ok /echo 200"), QStringLiteral("error /teapot HTTP 418")}));
}

TEST_F(HttpClientTest, StatusOutsideSuccessIsAnErrorCarryingStatusAndBody) {
    struct Case {
        QString path;
        int status;
        HttpErrorKind kind;
    };
    standin->scriptFault({QStringLiteral("/api/fail500"), 1, 500, R"({"success":false})", 0, false});
    const Case cases[] = {
        {QStringLiteral("/echo"), 200, HttpErrorKind::none},
        {QStringLiteral("/teapot"), 418, HttpErrorKind::badStatus},
        {QStringLiteral("/missing"), 404, HttpErrorKind::badStatus},
        {QStringLiteral("/fail500"), 500, HttpErrorKind::badStatus},
    };
    for (const auto& c : cases) {
        auto r = await(client->get(c.path));
        ASSERT_TRUE(r) << c.path.toStdString();
        EXPECT_EQ(r->status, c.status) << c.path.toStdString();
        EXPECT_EQ(r->error, c.kind) << c.path.toStdString();
        if (c.kind == HttpErrorKind::badStatus) {
            EXPECT_EQ(r->errorText, QStringLiteral("HTTP %1").arg(c.status));
            ASSERT_TRUE(r->jsonObject()) << c.path.toStdString();
            EXPECT_EQ(r->jsonObject()->at("success"), false);
        }
    }
}

TEST_F(HttpClientTest, QueryIsEncodedInOrderAndJsonBodyKeepsItsText) {
    auto r = await(client->get(QStringLiteral("/echo"), {{QStringLiteral("device_id"), QStringLiteral("a b")},
                                                         {QStringLiteral("phone"), QStringLiteral("+222 1&2")},
                                                         {QStringLiteral("lang"), QStringLiteral("ar")}}));
    ASSERT_TRUE(r && r->ok());
    EXPECT_EQ(r->jsonObject()->at("query"), "device_id=a%20b&phone=%2B222%201%262&lang=ar");

    ordered_json body = ordered_json::object();
    body["z"] = 1.0;
    body["a"] = 5;
    auto p = await(client->postJson(QStringLiteral("/echo"), body));
    ASSERT_TRUE(p && p->ok());
    EXPECT_EQ(p->jsonObject()->at("body"), R"({"z":1.0,"a":5})");
    EXPECT_EQ(p->jsonObject()->at("content_type"), "application/json");
}

// Big bodies (a push of a whole list) are freed off the UI thread once their reply is gone: every
// one must still reach the server whole, several in a row, and the interceptors must still see
// the body that went out.
TEST_F(HttpClientTest, BigBodiesAndAnswersArriveWholeAndInterceptorsStillSeeTheBody) {
    standin->route(standin::Method::Post, QStringLiteral("/api/digest"), [](const QHttpServerRequest& r) {
        ordered_json out;
        out["size"] = r.body().size();
        out["sha256"] = QCryptographicHash::hash(r.body(), QCryptographicHash::Sha256).toHex().toStdString();
        return standin::Reply::json(QByteArray::fromStdString(out.dump()));
    });
    // And a big answer comes back whole, taken in chunks.
    const auto bigBody = [] {
        QByteArray body(9 << 20, 'z');
        for (qsizetype i = 0; i < body.size(); i += 4099) body[i] = static_cast<char>('a' + i % 26);
        return body;
    };
    standin->route(standin::Method::Get, QStringLiteral("/api/big"), [bigBody](const QHttpServerRequest&) {
        return standin::Reply::json(bigBody());
    });
    auto big = await(client->get(QStringLiteral("/big")));
    ASSERT_TRUE(big && big->ok());
    ASSERT_EQ(big->body.size(), 9 << 20);
    EXPECT_TRUE(big->body == bigBody());

    qsizetype seenByInterceptor = -1;
    client->addResponseInterceptor([&](const HttpRequest& request, HttpResponse&) { seenByInterceptor = request.body.size(); });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ordered_json body = ordered_json::object();
        // The last one all escapes: its body is twice its text, past the encoder's first guess.
        body["data"] = std::string(static_cast<std::size_t>(3 << 20) + static_cast<std::size_t>(round),
                                   round == 2 ? '"' : static_cast<char>('a' + round));
        body["rows"] = ordered_json::array({"\u0627\u0644\n\t", 1.5, nullptr});
        const QByteArray expected = QByteArray::fromStdString(body.dump());
        auto r = await(client->postJson(QStringLiteral("/digest"), std::move(body)));
        ASSERT_TRUE(r && r->ok());
        EXPECT_EQ(r->jsonObject()->at("size"), expected.size());
        EXPECT_EQ(r->jsonObject()->at("sha256"), QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex().toStdString());
        EXPECT_EQ(seenByInterceptor, expected.size());
    }
}

TEST_F(HttpClientTest, ReceiveTimeoutEndsASlowAnswer) {
    client->setTimeouts({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000), std::chrono::milliseconds(150)});
    standin->scriptFault({QStringLiteral("/api/echo"), 1, 0, {}, 1500, false});
    auto r = await(client->get(QStringLiteral("/echo")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, HttpErrorKind::receiveTimeout);
    EXPECT_TRUE(r->isTimeout());
    EXPECT_EQ(r->status, 0);

    // The next request on the same client is answered normally.
    auto again = await(client->get(QStringLiteral("/echo")));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->ok());
}

TEST_F(HttpClientTest, TotalTimeoutLimitsOneRequest) {
    standin->scriptFault({QStringLiteral("/api/echo"), 1, 0, {}, 1500, false});
    HttpRequest req;
    req.path = QStringLiteral("/echo");
    req.totalTimeout = std::chrono::milliseconds(100);
    auto r = await(client->send(req));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isTimeout());
}

// A request's own phase limits replace the client's, either way; `sent` tells a request that went
// out whole (the server may have acted on it) from one that never did.
TEST_F(HttpClientTest, ARequestsOwnLimitsReplaceTheClientsAndSentTellsWhetherItWentOut) {
    struct Case {
        const char* name;
        std::chrono::milliseconds clientReceive;
        std::optional<std::chrono::milliseconds> requestReceive;
        bool answered;
    };
    const Case cases[] = {
        {"without its own, the client's short limit ends it", std::chrono::milliseconds(150), std::nullopt, false},
        {"its own longer limit waits for the answer", std::chrono::milliseconds(150), std::chrono::milliseconds(5000), true},
        {"its own shorter limit ends it", std::chrono::milliseconds(5000), std::chrono::milliseconds(150), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->setTimeouts({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000), c.clientReceive});
        standin->scriptFault({QStringLiteral("/api/echo"), 1, 0, {}, 600, false});
        qsizetype told = -1;
        HttpClient::TimeoutsForBody own;
        if (c.requestReceive) {
            own = [&told, receive = *c.requestReceive](qsizetype bytes) {
                told = bytes;
                return HttpTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000), receive};
            };
        }
        auto r = await(client->postJson(QStringLiteral("/echo"), ordered_json{{"n", 1}}, own));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok(), c.answered);
        EXPECT_EQ(r->error, c.answered ? HttpErrorKind::none : HttpErrorKind::receiveTimeout);
        EXPECT_TRUE(r->sent) << "the body went out whole before the answer was waited for";
        if (c.requestReceive) EXPECT_EQ(told, 7) << "the limits are asked with the encoded body's length: {\"n\":1}";
        standin->clearFaults();
    }

    QTcpServer probe;  // a port that nobody listens on any more: nothing went out
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    HttpClient refused(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort));
    auto r = await(refused.postJson(QStringLiteral("/echo"), ordered_json{{"n", 1}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, HttpErrorKind::connection);
    EXPECT_FALSE(r->sent);
}

TEST_F(HttpClientTest, ConnectionFailuresCarryNoStatus) {
    // Qt resends a request once when the connection closes before any answer, so drop it every time.
    standin->scriptFault({QStringLiteral("/api/echo"), 5, 0, {}, 0, true});
    auto dropped = await(client->get(QStringLiteral("/echo")));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->error, HttpErrorKind::connection);
    EXPECT_EQ(dropped->status, 0);

    QTcpServer probe;  // a port that nobody listens on any more
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    HttpClient refused(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort));
    auto r = await(refused.get(QStringLiteral("/echo")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, HttpErrorKind::connection);

    HttpClient unconfigured;
    auto none = await(unconfigured.get(QStringLiteral("/echo")));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->error, HttpErrorKind::connection);
}

// A request whose client goes away before the answer ends as dropped instead of waiting for ever
// (the waiting coroutine, and all it holds, would otherwise never be freed).
TEST_F(HttpClientTest, ARequestWhoseClientGoesAwayEndsAsDropped) {
    QTcpServer silent;  // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto doomed = std::make_unique<HttpClient>(QStringLiteral("http://127.0.0.1:%1/api").arg(silent.serverPort()));
    auto request = doomed->get(QStringLiteral("/echo"));
    kavlo_test::waitUntil([&] { return silent.hasPendingConnections(); });
    ASSERT_TRUE(silent.hasPendingConnections());

    doomed.reset();
    auto r = await(std::move(request), std::chrono::seconds(5));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, HttpErrorKind::connection);
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->errorText, QStringLiteral("The request was dropped"));
}

// A server that answers every request with `answer` as raw bytes and then closes the connection.
class RawServer {
public:
    explicit RawServer(QByteArray answer) : answer_(std::move(answer)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write(answer_);
                    socket->disconnectFromHost();
                });
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(server_.serverPort()); }

private:
    QByteArray answer_;
    QTcpServer server_;
};

QByteArray patterned(qsizetype size) {
    QByteArray body(size, 'x');
    for (qsizetype i = 0; i < size; i += 997) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// Answers of known length are written by the network thread into one buffer; answers sent in
// chunks come through the reply's queue. Both arrive whole, and one cut short of its announced
// length is an error, never a shorter body taken as the whole.
TEST_F(HttpClientTest, BigAnswersArriveWholeWhateverTheirFraming) {
    const QByteArray body = patterned(3 << 20);
    QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 100000) {
        const QByteArray piece = body.mid(at, 100000);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const QByteArray lengthHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
    const QByteArray whole = lengthHeader + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const QByteArray cutShort = lengthHeader + QByteArray::number(body.size() + 5000) + "\r\n\r\n" + body;

    struct Case {
        const char* name;
        QByteArray answer;
        bool whole;
        bool inNetworkBuffer;  // asked in place, an answer of known length stays where it was written
    };
    for (const bool inPlace : {false, true}) {
        for (const Case& c : {Case{"chunked", chunked, true, false}, Case{"with its length", whole, true, true},
                              Case{"cut short", cutShort, false, false}}) {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ""));
            RawServer server(c.answer);
            std::optional<HttpResponse> r;
            {
                HttpClient raw(server.base());
                HttpRequest request;
                request.path = QStringLiteral("/any");
                request.bodyInPlace = inPlace;
                r = await(raw.send(request), std::chrono::seconds(10));
            }
            // The client and its reply are gone: the body is the response's own.
            ASSERT_TRUE(r);
            if (c.whole) {
                ASSERT_TRUE(r->ok()) << r->errorText.toStdString();
                EXPECT_EQ(static_cast<bool>(r->bodyBuffer), inPlace && c.inNetworkBuffer);
                if (r->bodyBuffer) EXPECT_EQ(r->body.constData(), r->bodyBuffer.data());
                EXPECT_EQ(r->body.size(), body.size());
                EXPECT_TRUE(r->body == body);
            } else {
                EXPECT_FALSE(r->ok());
                EXPECT_EQ(r->error, HttpErrorKind::connection);
            }
        }
    }
}

// A server on a thread of its own: it reads each request whole (its body by its Content-Length),
// counts the body's bytes and answers with their count, or never when told to stay silent.
class ThreadedServer {
public:
    explicit ThreadedServer(bool answers) : answers_(answers) {
        home_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(&home_, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~ThreadedServer() {
        QMetaObject::invokeMethod(&home_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(port_); }
    qint64 bodyBytes() const { return bodyBytes_.load(); }

private:
    void listen() {
        server_ = new QTcpServer;
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { take(*socket, *buffer); });
            }
        });
        server_->listen(QHostAddress::LocalHost, 0);
        port_ = server_->serverPort();
    }
    void take(QTcpSocket& socket, QByteArray& buffer) {
        buffer += socket.readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        qint64 length = 0;
        for (const QByteArray& line : buffer.left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        const qint64 body = buffer.size() - headerEnd - 4;
        bodyBytes_.store(body);
        if (body < length || !answers_) return;
        const QByteArray answer = R"({"size":)" + QByteArray::number(body) + "}";
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(answer.size()) +
                     "\r\n\r\n" + answer);
        buffer.clear();
    }

    const bool answers_;
    QThread thread_;
    QObject home_;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    std::atomic<qint64> bodyBytes_{0};
};

// A big body (a push of whole lists) goes out whatever the calling thread does meanwhile: it is
// not handed to the network a piece per turn of the caller's event loop, so a window busy drawing
// neither slows the push nor pays for its copies. The request ends as any other: answered, out of
// time, or dropped with its client.
TEST_F(HttpClientTest, ABigBodyGoesOutWhileTheCallingThreadRunsNoEvents) {
    const QByteArray body = patterned(6 << 20);
    {
        ThreadedServer server(true);
        HttpClient client(server.base());
        HttpRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/push");
        request.body = body;
        auto sending = client.send(request);  // runs until it waits for the answer
        // No event of this thread runs here; the limit only ends a test that would hang.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.bodyBytes() < body.size() && std::chrono::steady_clock::now() < limit) QThread::msleep(5);
        EXPECT_EQ(server.bodyBytes(), body.size());
        auto r = await(std::move(sending), std::chrono::seconds(30));
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->ok()) << r->errorText.toStdString();
        EXPECT_TRUE(r->sent);
        EXPECT_EQ(r->jsonObject()->at("size"), body.size());
    }

    struct Case {
        const char* name;
        qsizetype size;
    };
    for (const Case& c : {Case{"a small body", 4096}, Case{"a big body", 6 << 20}}) {
        SCOPED_TRACE(c.name);
        ThreadedServer silent(false);
        {
            HttpClient client(silent.base(), {std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), std::chrono::milliseconds(150)});
            HttpRequest request;
            request.method = "POST";
            request.path = QStringLiteral("/push");
            request.body = body.left(c.size);
            auto r = await(client.send(request), std::chrono::seconds(30));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->error, HttpErrorKind::receiveTimeout);
            EXPECT_TRUE(r->sent) << "the body went out whole before the answer was waited for";
            // The server's thread counts what it reads in its own time (late on a busy machine).
            kavlo_test::waitUntil([&] { return silent.bodyBytes() == c.size; });
            EXPECT_EQ(silent.bodyBytes(), c.size);
        }
        ThreadedServer holding(false);
        auto doomed = std::make_unique<HttpClient>(holding.base());
        HttpRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/push");
        request.body = body.left(c.size);
        auto sending = doomed->send(request);
        kavlo_test::waitUntil([&] { return holding.bodyBytes() == c.size; });
        EXPECT_EQ(holding.bodyBytes(), c.size);
        doomed.reset();
        auto r = await(std::move(sending), std::chrono::seconds(5));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->error, HttpErrorKind::connection);
        EXPECT_EQ(r->errorText, QStringLiteral("The request was dropped"));
    }
}

QStringList* capturedLog = nullptr;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg) {
    if (capturedLog) capturedLog->append(msg);
}

TEST_F(HttpClientTest, LogsNeverCarryTheAuthorizationValue) {
    QStringList log;
    capturedLog = &log;
    QLoggingCategory::setFilterRules(QStringLiteral("kavlo.http.debug=true"));
    const auto previous = qInstallMessageHandler(captureMessages);
    client->addRequestInterceptor([](HttpRequest& r) { r.setHeader("Authorization", "Bearer top-secret-grant"); });
    await(client->get(QStringLiteral("/echo")));
    await(client->get(QStringLiteral("/teapot")));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLog = nullptr;

    ASSERT_FALSE(log.isEmpty());
    for (const QString& line : log) EXPECT_FALSE(line.contains(QStringLiteral("top-secret-grant"))) << line.toStdString();
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("Authorization: <redacted>")));
}

}  // namespace
