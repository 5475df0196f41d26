#pragma once

#include "utils/log.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

class QNetworkAccessManager;

using HttpHeader = std::pair<QByteArray, QByteArray>;

struct HttpTimeouts {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds send{60000};
    std::chrono::milliseconds receive{30000};
};

struct HttpRequest {
    QByteArray method = "GET";
    QString path;                                  // appended to the client's base address
    QList<std::pair<QString, QString>> query;      // sent in this order, each value percent-encoded
    QList<HttpHeader> headers;
    QByteArray body;
    // Per-request limit on the whole exchange, on top of the client's phase time-outs (a 5 s probe, say).
    std::optional<std::chrono::milliseconds> totalTimeout;
    // This request's phase limits in place of the client's (a big body waits longer for its answer).
    std::optional<HttpTimeouts> timeouts;
    // An answer of known length is left where the network thread wrote it, not copied into the
    // body (see HttpResponse::bodyBuffer): for a big answer read once and let go (a pull).
    bool bodyInPlace = false;
    // Given the body's buffer back, on the calling thread, once nothing else holds it (the reply is
    // gone), instead of freeing it: a caller that sends big bodies one after the other writes the
    // next one into the same pages (made afresh, 150 MB of pages cost a tenth of a second to fill
    // with zeros). Not called when the body is held elsewhere still, or below 1 MB.
    std::function<void(QByteArray)> bodyBack;

    QByteArray header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);  // replaces, case-insensitively
    void removeHeader(const QByteArray& name);
};

enum class HttpErrorKind {
    none,
    badStatus,       // an answer with a status outside 200..299
    connectTimeout,
    sendTimeout,
    receiveTimeout,
    connection,      // refused, reset, host not found, TLS ...
};

struct HttpResponse {
    int status = 0;                 // 0 when no answer came
    QByteArray body;
    // Set when the request asked for the body in place and it came so: the body then views this
    // buffer and lives no longer than it does (its copies are views too); whoever holds the
    // response lets go of the body before the buffer.
    QSharedPointer<char> bodyBuffer;
    QList<HttpHeader> headers;
    HttpErrorKind error = HttpErrorKind::none;
    QString errorText;              // names the status when there is one ("HTTP 404")
    // The whole request went out: when no answer came after that, the server may still have acted
    // on it.
    bool sent = false;

    bool ok() const { return error == HttpErrorKind::none; }
    bool isTimeout() const;
    // The body decoded when it is a JSON object, else nothing.
    std::optional<nlohmann::ordered_json> jsonObject() const;
};

// The one HTTP client class every server client uses: a base address, phase time-outs and
// request / response / error interceptors, awaited with QCoro. One instance per server, kept
// for the life of the process. It logs requests at debug level with the Authorization header
// redacted, and never logs bodies.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Timeouts = HttpTimeouts;

    using RequestInterceptor = std::function<void(HttpRequest&)>;
    // Both see the request as it went out; response interceptors see successes, error interceptors failures.
    using ResponseInterceptor = std::function<void(const HttpRequest&, HttpResponse&)>;

    explicit HttpClient(QString baseUrl = {}, HttpTimeouts timeouts = HttpTimeouts(), QObject* parent = nullptr);
    ~HttpClient() override;

    QString baseUrl() const { return baseUrl_; }
    void setBaseUrl(const QString& baseUrl) { baseUrl_ = baseUrl; }
    Timeouts timeouts() const { return timeouts_; }
    void setTimeouts(Timeouts timeouts) { timeouts_ = timeouts; }

    void addRequestInterceptor(RequestInterceptor interceptor);
    void addResponseInterceptor(ResponseInterceptor interceptor);
    void addErrorInterceptor(ResponseInterceptor interceptor);

    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpResponse> get(QString path, QList<std::pair<QString, QString>> query = {});
    // The phase limits of one request worked out from its body's length once encoded.
    using TimeoutsForBody = std::function<HttpTimeouts(qsizetype bodyBytes)>;
    QCoro::Task<HttpResponse> postJson(QString path, nlohmann::ordered_json body, TimeoutsForBody timeouts = {});

    // "GET http://host/path?x=1 {headers}" with the Authorization value replaced: safe to log.
    static QString describe(const HttpRequest& request, const QString& url);

private:
    // The network access manager of the requests whose body is big, on a thread of its own (see
    // the .cpp), made at the first such request.
    class BodyThread;
    QNetworkAccessManager* managerFor(const HttpRequest& request);

    QString baseUrl_;
    Timeouts timeouts_;
    QNetworkAccessManager* nam_;
    std::unique_ptr<BodyThread> bodyThread_;
    QList<RequestInterceptor> requestInterceptors_;
    QList<ResponseInterceptor> responseInterceptors_;
    QList<ResponseInterceptor> errorInterceptors_;
};
