#include "widgets/window_place.h"

#include "platform/preferences.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace window_place {

namespace {

// The smallest window kept from a remembered size: anything smaller was a slip of the mouse.
constexpr int kSmallest = 480;

// The window system's frame around the window's own area (none before it has framed it).
QMargins marginsOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(std::max(0, inner.left() - frame.left()), std::max(0, inner.top() - frame.top()),
                    std::max(0, frame.right() - inner.right()), std::max(0, frame.bottom() - inner.bottom()));
}

// Writes the window's area to the preferences when it closes (normal geometry when maximised).
class Remember : public QObject {
public:
    Remember(QWidget* window, Preferences& preferences) : QObject(window), window_(window), preferences_(preferences) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Close && window_->isVisible()) {
            const QRect area = window_->isMaximized() || window_->isFullScreen() ? window_->normalGeometry() : window_->geometry();
            if (area.isValid()) remember(preferences_, area);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    Preferences& preferences_;
};

}  // namespace

QRect placeFor(const QRect& available, const QMargins& frame, const std::optional<QRect>& remembered) {
    const QRect room = available.marginsRemoved(frame);
    if (room.width() <= 0 || room.height() <= 0) return QRect(available.topLeft(), QSize(kFirstWidth, kFirstHeight));
    QSize size(kFirstWidth, kFirstHeight);
    if (remembered && remembered->width() >= kSmallest && remembered->height() >= kSmallest / 2) size = remembered->size();
    size = size.boundedTo(room.size());
    QRect place(QPoint(), size);
    if (remembered && remembered->isValid()) {
        place.moveTopLeft(remembered->topLeft());
    } else {
        place.moveCenter(room.center());
    }
    // Pushed back inside the room where it sticks out (a smaller screen, a screen unplugged).
    place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - place.height()));
    return place;
}

std::optional<QRect> rememberedIn(const Preferences& preferences) {
    const std::optional<QString> text = preferences.getString(kPreferenceKey);
    if (!text) return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    const QRect area(v[0], v[1], v[2], v[3]);
    if (area.width() <= 0 || area.height() <= 0) return std::nullopt;
    return area;
}

void remember(Preferences& preferences, const QRect& area) {
    preferences.setString(kPreferenceKey,
                          QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()));
}

void placeAndShow(QWidget* window, Preferences* preferences) {
    if (!window) return;
    const std::optional<QRect> remembered = preferences ? rememberedIn(*preferences) : std::nullopt;
    const auto fit = [window, remembered](const QMargins& frame) {
        QScreen* screen = window->screen();
        if (!screen) {
            window->resize(kFirstWidth, kFirstHeight);
            return;
        }
        window->setGeometry(placeFor(screen->availableGeometry(), frame, remembered));
    };
    fit(QMargins());
    window->show();
    window->raise();
    window->activateWindow();
    if (preferences) new Remember(window, *preferences);
    // The frame is known only once the window system has framed the window: fit again with it, so
    // the title bar does not push the bottom edge off the screen.
    QPointer<QWidget> guard(window);
    QTimer::singleShot(50, window, [guard, fit] {
        if (!guard || guard->isMaximized() || guard->isFullScreen()) return;
        const QMargins frame = marginsOf(guard);
        if (!frame.isNull()) fit(frame);
    });
}

}  // namespace window_place
