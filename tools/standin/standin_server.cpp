#include "standin_server.h"

#include <QHostAddress>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace standin {

namespace {
void writeReply(QHttpServerResponder& responder, const Reply& reply) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto& [k, v] : reply.headers) responder.writeHeader(k, v);
    responder.writeBody(reply.body);
}
}  // namespace

Server::Server(const QString& dataFile, QObject* parent)
    : QAbstractHttpServer(parent),
      db_(std::make_unique<SQLite::Database>(dataFile.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)) {
    db_->exec("PRAGMA journal_mode=WAL");
    db_->exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)");
    db_->exec("INSERT OR IGNORE INTO meta(key, value) VALUES ('created_at', datetime('now'))");

    route(Method::Get, QStringLiteral("/"), [](const QHttpServerRequest&) {
        return Reply::text("Kavlo stand-in server: ok\n");
    });
}

Server::~Server() = default;

bool Server::listenLocal(quint16 port) {
    port_ = listen(QHostAddress::LocalHost, port);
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

bool Server::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    ++requestCount_;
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
        reply = found ? found->handler(request)
                      : Reply::json(R"({"success":false,"code":"not_found"})", 404);
    }

    if (fault && fault->delayMs > 0) {
        // Answer later on the same socket, unless the client gave up and it is gone.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(fault->delayMs, this, [responder, alive, reply] {
            if (!alive || alive->state() != QAbstractSocket::ConnectedState) return;
            writeReply(*responder, reply);
        });
        return true;
    }
    send(request, socket, reply);
    return true;
}

void Server::send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply) {
    QHttpServerResponder responder = makeResponder(request, socket);
    writeReply(responder, reply);
}

void Server::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    send(request, socket, Reply::json(R"({"success":false,"code":"not_found"})", 404));
}

}  // namespace standin
