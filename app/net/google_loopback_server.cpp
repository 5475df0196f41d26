/*
 * Accepts loopback connections, gathers each one's bytes until the blank line that ends an HTTP
 * head, and passes the request target to the handler. The handler's page goes back as a 200 reply,
 * and its follow-up runs afterwards. pending_ holds just the unanswered sockets, so removing an
 * entry decides who deletes that socket.
 */
#include "net/google_loopback_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
constexpr qsizetype maxHeadBytes = 16 * 1024;
}

GoogleLoopbackServer::GoogleLoopbackServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &GoogleLoopbackServer::onConnection);
}

GoogleLoopbackServer::~GoogleLoopbackServer() {
    close();
}

bool GoogleLoopbackServer::listen() {
    // Port 0 lets the system pick a free port, so port() is meaningful only after this succeeds.
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 GoogleLoopbackServer::port() const {
    return server_->serverPort();
}

void GoogleLoopbackServer::stopListening() {
    server_->close();
}

void GoogleLoopbackServer::close() {
    server_->close();
    const auto open = pending_.keys();
    pending_.clear();
    for (QTcpSocket* socket : open) {
        // Detached before the abort, which can emit disconnected at once and re-enter this object.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void GoogleLoopbackServer::onConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // As a child of the server, the socket would be destroyed with it, cutting off a reply
        // still being sent.
        socket->setParent(nullptr);  // owned by pending_ until answered, then by its own disconnect
        pending_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (pending_.remove(socket)) socket->deleteLater();
        });
    }
}

void GoogleLoopbackServer::onReadable(QTcpSocket* socket) {
    auto it = pending_.find(socket);
    if (it == pending_.end()) return;
    it.value() += socket->readAll();
    QByteArray& head = it.value();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maxHeadBytes) {
            // Erased before the abort so that the disconnected handler finds no entry and does not
            // schedule a second deletion.
            pending_.erase(it);
            socket->abort();
            socket->deleteLater();
        }
        return;
    }

    // "GET /?code=...&state=... HTTP/1.1"
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray("/");
    // From here close() no longer drops this socket, and later data on it is ignored; `head`
    // dangles, but `target` is a copy.
    pending_.erase(it);

    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(target.startsWith('/') ? target : "/"));
    const Answer answer = handler_(url);
    const QByteArray& page = answer.page;

    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       QByteArray::number(page.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" +
                       page;
    socket->write(reply);
    socket->flush();
    // Tied to the socket alone, so the deletion still happens if the listener goes first.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();  // sends what is left, then closes
    if (answer.then) answer.then();  // last: it may end this listener
}
