#include "net/http_client.h"

#include "store/memory_release.h"
#include "utils/json_compact.h"
#include "utils/json_util.h"
#include "utils/off_thread.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSharedPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return {};
}

void HttpRequest::removeHeader(const QByteArray& name) {
    headers.removeIf([&](const HttpHeader& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    removeHeader(name);
    headers.append({name, value});
}

bool HttpResponse::isTimeout() const {
    return error == HttpErrorKind::connectTimeout || error == HttpErrorKind::sendTimeout ||
           error == HttpErrorKind::receiveTimeout;
}

std::optional<nlohmann::ordered_json> HttpResponse::jsonObject() const {
    if (body.isEmpty()) return std::nullopt;
    auto parsed = json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// Qt hands a request's body to its network thread from the thread its reply lives on, 16 KB at a
// time, each piece copied there after a turn of that thread's event loop: a 150 MB push made on the
// UI thread took about ten thousand of the window's turns and their copies, and went out only as fast
// as the window answered. A request with a big body is made by a manager on a thread of its own
// instead, whose loop does nothing else; the request's own handling (its phases and time-outs, its
// answer) stays on the calling thread.
class HttpClient::BodyThread {
public:
    BodyThread() {
        thread_.setObjectName(QStringLiteral("kavlo-http-bodies"));
        home_.moveToThread(&thread_);
        thread_.start();
        run([this] { manager_ = new QNetworkAccessManager; });
    }
    ~BodyThread() {
        // Its replies go with it: a request still under way ends as dropped.
        run([this] { delete manager_; });
        thread_.quit();
        thread_.wait();
    }
    BodyThread(const BodyThread&) = delete;
    BodyThread& operator=(const BodyThread&) = delete;

    QNetworkAccessManager* manager() const { return manager_; }
    // Runs `work` on the thread and waits for it: nothing of the thread's own runs meanwhile.
    void run(const std::function<void()>& work) { QMetaObject::invokeMethod(&home_, work, Qt::BlockingQueuedConnection); }
    bool owns(const QNetworkAccessManager* manager) const { return manager == manager_; }

private:
    QThread thread_;
    QObject home_;
    QNetworkAccessManager* manager_ = nullptr;
};

namespace {
// From this size on a request's body is handed over from the body thread.
constexpr qsizetype kBodyOffThreadFrom = 1 << 20;
}  // namespace

HttpClient::HttpClient(QString baseUrl, Timeouts timeouts, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), timeouts_(timeouts), nam_(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() = default;

QNetworkAccessManager* HttpClient::managerFor(const HttpRequest& request) {
    if (request.body.size() < kBodyOffThreadFrom) return nam_;
    if (!bodyThread_) bodyThread_ = std::make_unique<BodyThread>();
    return bodyThread_->manager();
}

void HttpClient::addRequestInterceptor(RequestInterceptor interceptor) {
    requestInterceptors_.append(std::move(interceptor));
}

void HttpClient::addResponseInterceptor(ResponseInterceptor interceptor) {
    responseInterceptors_.append(std::move(interceptor));
}

void HttpClient::addErrorInterceptor(ResponseInterceptor interceptor) {
    errorInterceptors_.append(std::move(interceptor));
}

QString HttpClient::describe(const HttpRequest& request, const QString& url) {
    QStringList parts;
    for (const auto& [k, v] : request.headers) {
        const bool secret = k.compare("Authorization", Qt::CaseInsensitive) == 0 ||
                            k.compare("Cookie", Qt::CaseInsensitive) == 0;
        parts << QString::fromLatin1(k) + QStringLiteral(": ") + (secret ? QStringLiteral("<redacted>") : QString::fromUtf8(v));
    }
    return QString::fromLatin1(request.method) + u' ' + url + QStringLiteral(" {") + parts.join(QStringLiteral(", ")) + u'}';
}

namespace {

// The pieces of a body as one text; a big body is joined off this thread.
QCoro::Task<QByteArray> joined(QList<QByteArray> pieces, qsizetype size) {
    if (pieces.size() == 1) co_return pieces.front();
    auto join = [pieces = std::move(pieces), size]() {
        QByteArray out;
        out.reserve(size);
        for (const QByteArray& piece : pieces) out.append(piece);
        return out;
    };
    constexpr qsizetype kJoinOffThreadFrom = 1 << 20;
    if (size < kJoinOffThreadFrom) co_return join();
    co_return co_await offthread::run(std::move(join));
}
// The network thread writes an answer of known length up to this size into one buffer of its own;
// a longer or chunked answer comes through the reply's queue as usual.
constexpr qlonglong kDirectBodyMaxBytes = qlonglong{1} << 30;

bool hasDirectBody(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::DownloadBufferAttribute).isValid();
}

// The answer the network thread wrote into its own buffer, copied into a body on a worker. The
// buffer's pages then go back in steps, so its free (when the reply is deleted, on this thread)
// has nothing left to unmap. Reading it through the reply would copy it here, 150 MB for a big
// pull, which is what this avoids.
QCoro::Task<QByteArray> directBody(QNetworkReply* reply) {
    const auto buffer = reply->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
    const qint64 size = reply->bytesAvailable();
    if (!buffer || size <= 0) co_return QByteArray();
    auto copy = [buffer, size]() {
        QByteArray out(buffer.data(), static_cast<qsizetype>(size));
        store::releasePages(buffer.data(), static_cast<std::size_t>(size));
        return out;
    };
    constexpr qint64 kCopyOffThreadFrom = 1 << 20;
    if (size < kCopyOffThreadFrom) co_return QByteArray(buffer.data(), static_cast<qsizetype>(size));
    co_return co_await offthread::run(std::move(copy));
}

// A big request body (a push carries whole lists, 150 MB for a big shop's sales) is shared with
// the reply until the reply is deleted; the last holder frees it, and unmapping that much memory
// holds up the whole process for a while. So the last hold is kept until the reply is gone and
// then dropped on a worker (the request keeps its own hold for the interceptors; it goes first).
void releaseWithReply(QNetworkReply* reply, QByteArray body, std::function<void(QByteArray)> back = {}) {
    constexpr qsizetype kReleaseOffThreadFrom = 1 << 20;
    if (body.size() < kReleaseOffThreadFrom) return;
    auto held = std::make_shared<QByteArray>(std::move(body));
    QObject::connect(reply, &QObject::destroyed, QCoreApplication::instance(), [held, back = std::move(back)] {
        if (back && held->isDetached()) {
            back(std::move(*held));
            return;
        }
        QThreadPool::globalInstance()->start([held] {
            // The last hold: its pages go back in steps (see store/memory_release.h).
            if (held->isDetached()) store::releasePages(const_cast<char*>(held->constData()), static_cast<std::size_t>(held->size()));
            held->clear();
        });
    });
}

// Frees the big texts inside a JSON value (the lists a push carries) in steps.
void releaseBigTexts(nlohmann::ordered_json& value) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        if (text.capacity() >= store::kReleaseInStepsFrom) store::releaseText(text);
    } else if (value.is_structured()) {
        for (auto& item : value) releaseBigTexts(item);
    }
}

// About the encoded size, so a push's body is made in one buffer instead of growing and copying its
// 150 MB again and again: a text grows by its escapes (quotes of the list text it holds).
std::size_t encodedSizeHint(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().size() * 5 / 4 + 2;
    if (!value.is_structured()) return 24;
    std::size_t size = 2;
    for (auto it = value.begin(); it != value.end(); ++it) {
        size += encodedSizeHint(*it) + 1;
        if (value.is_object()) size += it.key().size() + 3;
    }
    return size;
}

QUrl buildUrl(const QString& base, const HttpRequest& request) {
    QUrl url(base + request.path);
    if (!request.query.isEmpty()) {
        QByteArray q;
        for (const auto& [k, v] : request.query) {
            if (!q.isEmpty()) q += '&';
            q += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        }
        url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    }
    return url;
}

HttpErrorKind kindOf(QNetworkReply::NetworkError e) {
    return e == QNetworkReply::NoError ? HttpErrorKind::none : HttpErrorKind::connection;
}

// Waits until the reply finishes or is destroyed without finishing (its client, and with it the
// access manager, went away mid-request). Waiting on `finished` alone would leave the coroutine
// suspended for good in the second case, with its frame and everything it holds. The reply is
// watched from the moment it is made, before its thread runs any of its events: a reply living on
// another thread may end before the await. The coroutine is resumed from the event loop, through
// the application object, which outlives every reply.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply* reply) : state_(std::make_shared<State>()) {
        // Runs on the application's thread, whatever thread the reply lives on.
        auto ended = [state = state_] {
            if (std::exchange(state->ended, true) || !state->waiting) return;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting = state->waiting] { waiting.resume(); },
                                      Qt::QueuedConnection);
        };
        QObject::connect(reply, &QNetworkReply::finished, QCoreApplication::instance(), ended);
        QObject::connect(reply, &QObject::destroyed, QCoreApplication::instance(), ended);
    }
    bool await_ready() const noexcept { return state_->ended; }
    void await_suspend(std::coroutine_handle<> waiting) { state_->waiting = waiting; }
    void await_resume() const noexcept {}

private:
    struct State {
        bool ended = false;
        std::coroutine_handle<> waiting;
    };
    std::shared_ptr<State> state_;
};
}  // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    for (const auto& intercept : requestInterceptors_) intercept(request);

    const QUrl url = buildUrl(baseUrl_, request);
    qCDebug(kavloHttp).noquote() << describe(request, url.toString());

    HttpResponse response;
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        response.error = HttpErrorKind::connection;
        response.errorText = QStringLiteral("No server address is configured");
        for (const auto& intercept : errorInterceptors_) intercept(request, response);
        co_return response;
    }

    QNetworkRequest nr(url);
    for (const auto& [k, v] : request.headers) nr.setRawHeader(k, v);
    // An answer of known length (not chunked, not compressed) is written by the network thread
    // straight into one buffer of that length, so this thread copies none of it; see `takeBody`.
    nr.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, QVariant::fromValue(kDirectBodyMaxBytes));
    QNetworkAccessManager* manager = managerFor(request);
    // A reply on the body thread is read only once it has ended (see BodyThread).
    const bool replyElsewhere = bodyThread_ && bodyThread_->owns(manager);

    // The phase decides which limit applies: connecting, sending the body, waiting for the answer.
    enum class Phase { connect, send, receive };
    Phase phase = Phase::connect;
    const Timeouts limits = request.timeouts.value_or(timeouts_);
    bool wentOut = false;
    std::optional<HttpErrorKind> timedOut;
    QObject context;  // owns the connections below; they end with this call
    QTimer phaseTimer;
    phaseTimer.setSingleShot(true);
    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    QPointer<QNetworkReply> reply;

    auto abortWith = [&](HttpErrorKind kind) {
        if (timedOut || !reply) return;
        timedOut = kind;
        // On the reply's own thread (at once when that is this one).
        QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort);
    };
    QObject::connect(&phaseTimer, &QTimer::timeout, &context, [&] {
        abortWith(phase == Phase::connect ? HttpErrorKind::connectTimeout
                  : phase == Phase::send  ? HttpErrorKind::sendTimeout
                                          : HttpErrorKind::receiveTimeout);
    });
    QObject::connect(&totalTimer, &QTimer::timeout, &context, [&] {
        abortWith(phase == Phase::receive ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectTimeout);
    });
    auto progress = [&] {
        if (phase == Phase::receive) phaseTimer.start(limits.receive);
    };
    // The body is taken as it arrives, in the pieces the network thread hands over: reading a big
    // answer (a pull of a 150 MB list) whole at the end would copy it on this thread in one go.
    // While this thread is busy the answer piles up in the reply (20 MB and more of a big pull), so
    // it is taken at most one chunk per turn of the event loop: each take is a small copy, with the
    // window's events in between, never megabytes copied at once.
    QList<QByteArray> pieces;
    qsizetype received = 0;
    constexpr qint64 kAnswerChunkBytes = 1 << 20;
    bool takeQueued = false;
    std::function<void()> takeChunk = [&] {
        takeQueued = false;
        if (!reply || !reply->isOpen() || hasDirectBody(reply.data())) return;
        QByteArray chunk = reply->read(kAnswerChunkBytes);
        received += chunk.size();
        if (!chunk.isEmpty()) pieces.append(std::move(chunk));
        if (reply->bytesAvailable() > 0 && !takeQueued) {
            takeQueued = true;
            QTimer::singleShot(0, &context, [&] { takeChunk(); });
        }
    };

    // The reply is made and watched on its manager's thread before that thread runs any of its
    // events; what it tells comes to `context`, on this thread.
    std::optional<ReplyEnd> end;
    const auto make = [&]() -> QNetworkReply* {
        QNetworkReply* made = manager->sendCustomRequest(nr, request.method, request.body);
        end.emplace(made);
        QObject::connect(made, &QNetworkReply::uploadProgress, &context, [&](qint64 sent, qint64) {
            if (sent > 0 && phase != Phase::receive) {
                phase = Phase::send;
                phaseTimer.start(limits.send);
            }
        });
        QObject::connect(made, &QNetworkReply::requestSent, &context, [&] {
            phase = Phase::receive;
            wentOut = true;
            phaseTimer.start(limits.receive);
        });
        QObject::connect(made, &QNetworkReply::downloadProgress, &context, progress);
        if (!replyElsewhere) {
            QObject::connect(made, &QNetworkReply::readyRead, &context, [&] {
                if (!takeQueued) takeChunk();
            });
        }
        QObject::connect(made, &QNetworkReply::metaDataChanged, &context, progress);
        return made;
    };
    if (replyElsewhere) {
        QNetworkReply* made = nullptr;
        bodyThread_->run([&] { made = make(); });
        reply = made;
    } else {
        reply = make();
    }

    // Qt tells when a body has gone out (upload progress, request sent) but not when a body-less
    // request has connected; such a request waits under the receive limit from the start.
    if (request.body.isEmpty()) {
        phase = Phase::receive;
        phaseTimer.start(limits.receive);
    } else {
        phaseTimer.start(limits.connect);
    }
    if (request.totalTimeout) totalTimer.start(*request.totalTimeout);

    co_await *end;
    phaseTimer.stop();
    totalTimer.stop();
    response.sent = wentOut;
    if (!reply) {
        response.error = HttpErrorKind::connection;
        response.errorText = QStringLiteral("The request was dropped");
        co_return response;
    }

    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // What is left is taken a chunk per turn of the event loop too.
    std::optional<QByteArray> direct;
    if (reply && hasDirectBody(reply.data())) {
        if (request.bodyInPlace) {
            response.bodyBuffer = reply->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
            const qint64 size = reply->bytesAvailable();
            direct = response.bodyBuffer && size > 0 ? QByteArray::fromRawData(response.bodyBuffer.data(), static_cast<qsizetype>(size))
                                                     : QByteArray();
        } else {
            direct = co_await directBody(reply.data());
        }
    }
    while (!direct && reply && reply->isOpen() && reply->bytesAvailable() > 0) {
        QByteArray chunk = reply->read(kAnswerChunkBytes);
        received += chunk.size();
        if (chunk.isEmpty()) break;
        pieces.append(std::move(chunk));
        if (reply->bytesAvailable() > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (!reply) {
        response.error = HttpErrorKind::connection;
        response.errorText = QStringLiteral("The request was dropped");
        co_return response;
    }
    response.body = direct ? std::move(*direct) : co_await joined(std::move(pieces), received);
    for (const auto& pair : reply->rawHeaderPairs()) response.headers.append({pair.first, pair.second});

    if (timedOut) {
        response.error = *timedOut;
        response.status = 0;
        response.errorText = *timedOut == HttpErrorKind::connectTimeout ? QStringLiteral("Connection timed out")
                             : *timedOut == HttpErrorKind::sendTimeout  ? QStringLiteral("Sending timed out")
                                                                         : QStringLiteral("Receiving timed out");
    } else if (response.status != 0 && (response.status < 200 || response.status > 299)) {
        response.error = HttpErrorKind::badStatus;
        response.errorText = QStringLiteral("HTTP %1").arg(response.status);
    } else if (reply->error() != QNetworkReply::NoError) {
        response.error = kindOf(reply->error());
        response.errorText = reply->errorString();
    }
    reply->disconnect(&context);
    releaseWithReply(reply.data(), request.body, request.bodyBack);
    reply->deleteLater();

    if (response.ok()) {
        for (const auto& intercept : responseInterceptors_) intercept(request, response);
    } else {
        qCDebug(kavloHttp).noquote() << describe(request, url.toString()) << "failed:" << response.errorText;
        for (const auto& intercept : errorInterceptors_) intercept(request, response);
    }
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, QList<std::pair<QString, QString>> query) {
    HttpRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.query = std::move(query);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::postJson(QString path, nlohmann::ordered_json body, TimeoutsForBody timeouts) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.setHeader("Content-Type", "application/json");
    // Encoded on a worker: a push carries whole lists (a big shop's sales are 150 MB of text), and
    // escaping them on the UI thread would stop the window for as long.
    using Encoded = std::variant<QByteArray, std::string>;
    // The big texts made and dropped here go back to the system in steps, so dropping them does
    // not hold up the UI thread either.
    auto encode = [value = std::move(body)]() mutable -> Encoded {
        try {
            QByteArray out;
            out.reserve(static_cast<qsizetype>(encodedSizeHint(value)));
            // As value.dump() writes it: compact, UTF-8 as it is, invalid UTF-8 refused.
            json::appendCompact(value, out);
            releaseBigTexts(value);
            return out;
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    Encoded encoded = co_await QtConcurrent::run(std::move(encode));
    if (auto* error = std::get_if<std::string>(&encoded)) throw std::runtime_error(*error);
    request.body = std::move(std::get<QByteArray>(encoded));
    if (timeouts) request.timeouts = timeouts(request.body.size());
    co_return co_await send(std::move(request));
}
