#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// The loopback listener of the desktop Google sign-in: a minimal HTTP/1.1 server on 127.0.0.1
// that answers each request with one HTML page and closes the connection. It reads only the
// request line (method, path and query); headers are skimmed and bodies ignored.
class GoogleLoopbackServer : public QObject {
    Q_OBJECT
public:
    // The page for one request, and what to do once it has been handed to the socket (this may
    // close or even delete the listener).
    struct Answer {
        QByteArray page;
        std::function<void()> then;
    };
    // Called once per request with its target ("http://127.0.0.1/?code=...&state=...").
    using Handler = std::function<Answer(const QUrl& target)>;

    explicit GoogleLoopbackServer(Handler handler, QObject* parent = nullptr);
    ~GoogleLoopbackServer() override;

    // Binds 127.0.0.1 on a free port; false when it cannot.
    bool listen();
    quint16 port() const;
    // Stops taking connections.
    void stopListening();
    // Stops listening and drops the connections not yet answered; answered ones finish sending.
    void close();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);

    Handler handler_;
    QTcpServer* server_;
    QHash<QTcpSocket*, QByteArray> pending_;  // connections still sending their request
};
