#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QList>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <functional>
#include <memory>

// A local stand-in for the maker's servers and the Google sign-in endpoints, speaking what the
// program expects. It listens on 127.0.0.1 only and keeps its state in one SQLite file.
// Tests start it in-process on port 0; the run script starts it as a program.
namespace standin {

using Method = QHttpServerRequest::Method;

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
    // An answer made as it goes out (a pull's answer of whole lists): `stream` hands its bytes to
    // `write` piece by piece, `streamed` of them in all (the length sent up front); `body` is then
    // unused. A stream that throws or gives another length drops the connection: the client never
    // takes a cut answer for a whole one.
    struct Stream {
        qint64 length = 0;
        std::function<void(const std::function<void(QByteArrayView)>& write)> write;
    };
    std::shared_ptr<const Stream> stream = nullptr;
    // What the traffic watcher is told of this answer beside its sizes (a sync push's or pull's
    // texts); nothing else reads it.
    QByteArray trafficNote = {};

    static Reply json(const QByteArray& body, int status = 200) { return Reply{status, body, "application/json", {}}; }
    static Reply text(const QByteArray& body, int status = 200) { return Reply{status, body, "text/plain; charset=utf-8", {}}; }
};

using Handler = std::function<Reply(const QHttpServerRequest&)>;

// A fault that tests script: the next `count` requests whose path starts with `pathPrefix` get it
// instead of their normal answer (or, with `delayMs` alone, get their normal answer late).
struct Fault {
    QString pathPrefix;
    int count = 1;
    int status = 0;            // > 0: answer with this status and `body`
    QByteArray body;
    int delayMs = 0;           // answer this much later
    bool dropConnection = false;
};

// What one connection may cost the server. A request larger than `maxRequestBytes` is answered
// 413 and its connection closed; a connection that sends nothing for `idle` (between requests,
// or in the middle of one) is closed, and so is one whose request has not arrived whole within
// `request` of its first byte (a trickle keeps no connection open). The wait for an answer the
// server owes does not count.
struct ConnectionLimits {
    qint64 maxRequestBytes = 2048LL * 1024 * 1024;  // a push carries blobs of up to 900 MB, escaped
    std::chrono::milliseconds idle{30000};
    std::chrono::milliseconds request{120000};
};

// What one request moved, for a benchmark to sum: told once its answer is written (or its
// connection dropped unanswered: status 0).
struct Traffic {
    QByteArray method;
    QString path;
    int status = 0;
    qint64 requestBytes = 0;  // the request's body as received
    qint64 answerBytes = 0;   // the answer's body as written (headers not counted)
    QByteArray note;          // Reply::trafficNote
};

class Server : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit Server(const QString& dataFile, QObject* parent = nullptr);
    ~Server() override;

    // Binds 127.0.0.1 (never any other interface); 0 picks a free port. False when it cannot.
    bool listenLocal(quint16 port = 0);
    quint16 port() const { return port_; }
    QString baseUrl() const;  // "http://127.0.0.1:PORT"

    // Exact path match; the first route added for a method and path wins.
    void route(Method method, const QString& path, Handler handler);
    void scriptFault(Fault fault);
    void clearFaults() { faults_.clear(); }
    int requestCount() const { return requestCount_; }
    void setLimits(ConnectionLimits limits) { limits_ = limits; }
    const ConnectionLimits& limits() const { return limits_; }
    // Connections closed by the limits since the start (tests read it).
    int closedByLimits() const { return closedByLimits_; }
    // Tells `watcher` of every request answered from now on (none unless set).
    void watchTraffic(std::function<void(const Traffic&)> watcher) { trafficWatcher_ = std::move(watcher); }

    SQLite::Database& db() { return *db_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        Method method;
        QString path;
        Handler handler;
    };
    void send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply);
    void noteTraffic(Traffic traffic, const Reply& reply, qint64 written) const;
    friend class ConnectionGuard;
    friend class GuardedListener;

    std::unique_ptr<SQLite::Database> db_;
    QList<Route> routes_;
    QList<Fault> faults_;
    quint16 port_ = 0;
    int requestCount_ = 0;
    ConnectionLimits limits_;
    int closedByLimits_ = 0;
    std::function<void(const Traffic&)> trafficWatcher_;
};

}  // namespace standin
