#include "standin_server.h"

#include <QDateTime>
#include <QLocale>

#include <QHostAddress>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace standin {

// Watches one connection against the server's limits. It lives as a child of its socket and
// reads the socket before the HTTP layer does (it connects first).
class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    ConnectionGuard(Server* server, QTcpSocket* socket) : QObject(socket), server_(server), socket_(socket) {
        idle_.setSingleShot(true);
        wholeRequest_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, &ConnectionGuard::close);
        connect(&wholeRequest_, &QTimer::timeout, this, &ConnectionGuard::close);
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::received);
        // An answer written (at once or late) starts the wait for the next request.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (!refused_) idle_.start(server_->limits_.idle);
        });
        idle_.start(server_->limits_.idle);
    }

    // Called once the HTTP layer has connected to the socket: this slot runs after its reads.
    void followHttpLayer() {
        connect(socket_, &QTcpSocket::readyRead, this, [this] { leftover_ = socket_->bytesAvailable(); });
    }

    // The request arrived whole and is being answered: the server owes the next move.
    void answering() {
        inRequest_ = false;
        requestBytes_ = 0;
        wholeRequest_.stop();
        idle_.stop();
    }

private:
    void received() {
        if (refused_) {
            // Whatever still comes is dropped unread until the connection is closed.
            if (socket_->isTransactionStarted()) socket_->commitTransaction();
            socket_->readAll();
            return;
        }
        if (!inRequest_) {
            inRequest_ = true;
            wholeRequest_.start(server_->limits_.request);
        }
        idle_.start(server_->limits_.idle);
        // The HTTP layer reads after this slot and keeps a partial request to itself: what is new
        // is what the buffer holds beyond what it left there last time.
        const qint64 available = socket_->bytesAvailable();
        requestBytes_ += std::max<qint64>(0, available - leftover_);
        leftover_ = available;
        if (requestBytes_ > server_->limits_.maxRequestBytes) refuseTooLarge();
    }

    void refuseTooLarge() {
        refused_ = true;
        ++server_->closedByLimits_;
        QObject::disconnect(socket_, &QTcpSocket::readyRead, server_, nullptr);
        if (socket_->isTransactionStarted()) socket_->commitTransaction();
        socket_->readAll();
        const QByteArray body = R"({"success":false,"code":"request_too_large"})";
        socket_->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nConnection: close\r\n"
                       "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // The rest of the upload is read away so the peer gets to read the answer; the connection
        // is closed once the peer closes it, or after one idle period whatever it does.
        wholeRequest_.stop();
        idle_.start(server_->limits_.idle);
    }

    void close() {
        if (!refused_) ++server_->closedByLimits_;  // a refused one was counted then
        socket_->abort();
    }

    Server* server_;
    QTcpSocket* socket_;
    QTimer idle_;
    QTimer wholeRequest_;
    bool inRequest_ = false;
    bool refused_ = false;
    qint64 leftover_ = 0;      // unread bytes the HTTP layer left after its last read
    qint64 requestBytes_ = 0;  // bytes of the request under way
};

// The listening socket: every connection gets its guard before the HTTP layer sees it.
class GuardedListener : public QTcpServer {
    Q_OBJECT
public:
    explicit GuardedListener(Server* server) : QTcpServer(server), server_(server) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto* guard = new ConnectionGuard(server_, socket);
        addPendingConnection(socket);  // the HTTP layer takes the socket at once
        guard->followHttpLayer();
    }

private:
    Server* server_;
};

namespace {
// Writes the answer; the bytes of its body handed to the socket.
qint64 writeReply(QHttpServerResponder& responder, const Reply& reply) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.stream ? reply.stream->length : reply.body.size()));
    bool dated = false;
    for (const auto& [k, v] : reply.headers) {
        responder.writeHeader(k, v);
        dated = dated || k.compare("Date", Qt::CaseInsensitive) == 0;
    }
    // Every answer carries the server's clock, as an HTTP origin server's does.
    if (!dated)
        responder.writeHeader("Date", QLocale::c()
                                          .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                                          .toLatin1());
    // The body is handed to the socket as it is (shared, not copied: a pull's answer can be over
    // 100 MB); the responder writes the blank line that ends the headers.
    responder.writeBody("", 0);
    QTcpSocket* socket = responder.socket();
    if (!reply.stream) {
        socket->write(reply.body);
        return reply.body.size();
    }
    // Each piece goes to the system as soon as it is made, so the client reads the answer while the
    // rest of it is still being read from the rows.
    qint64 written = 0;
    bool finished = true;
    try {
        reply.stream->write([socket, &written](QByteArrayView piece) {
            if (piece.isEmpty()) return;
            socket->write(piece.data(), piece.size());
            socket->flush();
            written += piece.size();
        });
    } catch (const std::exception& e) {
        qWarning("kavlo_standin: an answer could not be finished: %s", e.what());
        finished = false;
    }
    if (!finished || written != reply.stream->length) {
        if (finished) qWarning("kavlo_standin: an answer came out at another length than it said");
        socket->abort();
    }
    return written;
}

QByteArray methodName(Method method) {
    switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Patch: return "PATCH";
    case Method::Head: return "HEAD";
    case Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

// The answer made whole now: an answer sent later must hold what was stored when it was asked for.
Reply madeWhole(Reply reply) {
    if (!reply.stream) return reply;
    QByteArray body;
    body.reserve(reply.stream->length);
    reply.stream->write([&body](QByteArrayView piece) { body.append(piece); });
    if (body.size() != reply.stream->length) throw std::runtime_error("an answer came out at another length than it said");
    reply.body = std::move(body);
    reply.stream = nullptr;
    return reply;
}
}  // namespace

Server::Server(const QString& dataFile, QObject* parent)
    : QAbstractHttpServer(parent),
      db_(std::make_unique<SQLite::Database>(dataFile.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)) {
    // Scripts and benchmarks write rows beside a running stand-in: wait for their writes instead of
    // failing the request on a busy database.
    db_->setBusyTimeout(10000);
    db_->exec("PRAGMA journal_mode=WAL");
    // Stored texts are read through a map of the file: a pull's big text is read twice (measured,
    // then written out), and read page by page through the pager that took half its time.
    db_->exec("PRAGMA mmap_size=4294967296");
    db_->exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)");
    db_->exec("INSERT OR IGNORE INTO meta(key, value) VALUES ('created_at', datetime('now'))");

    route(Method::Get, QStringLiteral("/"), [](const QHttpServerRequest&) {
        return Reply::text("Kavlo stand-in server: ok\n");
    });
}

Server::~Server() = default;

bool Server::listenLocal(quint16 port) {
    auto* listener = new GuardedListener(this);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        delete listener;
        return false;
    }
    bind(listener);
    port_ = listener->serverPort();
    return port_ != 0;
}

QString Server::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void Server::route(Method method, const QString& path, Handler handler) {
    routes_.append(Route{method, path, std::move(handler)});
}

void Server::scriptFault(Fault fault) {
    faults_.append(std::move(fault));
}

void Server::noteTraffic(Traffic traffic, const Reply& reply, qint64 written) const {
    traffic.status = reply.status;
    traffic.answerBytes = written;
    traffic.note = reply.trafficNote;
    trafficWatcher_(traffic);
}

bool Server::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    ++requestCount_;
    if (auto* guard = socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly)) guard->answering();
    if (request.body().size() > limits_.maxRequestBytes) {
        send(request, socket, Reply::json(R"({"success":false,"code":"request_too_large"})", 413));
        return true;
    }
    const QString path = request.url().path();

    std::optional<Fault> fault;
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        if (path.startsWith(faults_[i].pathPrefix)) {
            fault = faults_[i];
            if (--faults_[i].count <= 0) faults_.removeAt(i);
            break;
        }
    }
    if (fault && fault->dropConnection) {
        socket->abort();
        if (trafficWatcher_) trafficWatcher_(Traffic{methodName(request.method()), path, 0, request.body().size(), 0, {}});
        return true;
    }

    Reply reply;
    if (fault && fault->status > 0) {
        reply = Reply::json(fault->body, fault->status);
    } else {
        const Route* found = nullptr;
        for (const Route& r : routes_) {
            if (r.method == request.method() && r.path == path) {
                found = &r;
                break;
            }
        }
        try {
            reply = found ? found->handler(request)
                          : Reply::json(R"({"success":false,"code":"not_found"})", 404);
        } catch (const std::exception& e) {
            // A store error answers this request with a server error; the stand-in goes on serving.
            qWarning("kavlo_standin: %s", e.what());
            reply = Reply::json(R"({"success":false,"code":"server_error"})", 500);
        }
    }

    if (fault && fault->delayMs > 0) {
        try {
            reply = madeWhole(std::move(reply));
        } catch (const std::exception& e) {
            qWarning("kavlo_standin: %s", e.what());
            reply = Reply::json(R"({"success":false,"code":"server_error"})", 500);
        }
        // Answer later on the same socket, unless the client gave up and it is gone.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        Traffic traffic{methodName(request.method()), path, 0, request.body().size(), 0, {}};
        QTimer::singleShot(fault->delayMs, this, [this, responder, alive, reply, traffic] {
            if (!alive || alive->state() != QAbstractSocket::ConnectedState) {
                if (trafficWatcher_) trafficWatcher_(traffic);
                return;
            }
            const qint64 written = writeReply(*responder, reply);
            if (trafficWatcher_) noteTraffic(traffic, reply, written);
        });
        return true;
    }
    send(request, socket, reply);
    return true;
}

void Server::send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply) {
    QHttpServerResponder responder = makeResponder(request, socket);
    const qint64 written = writeReply(responder, reply);
    if (trafficWatcher_)
        noteTraffic(Traffic{methodName(request.method()), request.url().path(), 0, request.body().size(), 0, {}}, reply, written);
}

void Server::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    send(request, socket, Reply::json(R"({"success":false,"code":"not_found"})", 404));
}

}  // namespace standin

#include "standin_server.moc"
