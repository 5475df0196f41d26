#pragma once
// A stack of screens: push, pop with a result, replace and pop-until. A push that waits for the
// pushed screen's result is awaitable. The root, each workspace tab and each module popup own one.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

// Carries a screen's result to the coroutine that waits for it. It belongs to that coroutine, not
// to the screen: QCoro resumes a signal await through a queued call on the sender, so the sender
// must outlive the screen it reports on.
class RouteCompleter : public QObject {
    Q_OBJECT
public:
    explicit RouteCompleter(QWidget* screen);
    void complete(const QVariant& result);
    bool isDone() const { return done_; }

signals:
    void completed(QVariant result);

private:
    bool done_ = false;
};

class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator above `widget`, or nothing.
    static Navigator* of(QWidget* widget);

    void push(QWidget* screen);
    // Pushes and waits until the screen is popped; its result, or nothing when it was popped
    // without one (or removed by replace / popUntil, or the navigator went away).
    template <typename T>
    QCoro::Task<std::optional<T>> pushForResult(QWidget* screen) {
        auto completer = std::make_unique<RouteCompleter>(screen);
        completers_.insert(screen, completer.get());
        push(screen);
        const QVariant result = co_await qCoro(completer.get(), &RouteCompleter::completed);
        if (!result.isValid() || !result.canConvert<T>()) co_return std::nullopt;
        co_return result.value<T>();
    }

    // Pops the top screen (never the last one) and hands `result` to whoever waits for it.
    bool pop(const QVariant& result = QVariant());
    void replace(QWidget* screen);
    // Pops until `keep` holds for the top screen (or one screen is left).
    void popUntil(const std::function<bool(QWidget*)>& keep);
    void popToRoot() { popUntil([](QWidget*) { return false; }); }

    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }

signals:
    void stackChanged();

private:
    void removeTop(const QVariant& result);
    void focusWhenShown(QWidget* screen);

    QHash<QWidget*, QPointer<RouteCompleter>> completers_;
};
