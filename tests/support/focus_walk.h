#pragma once
// Walks a window's Tab order the way a keyboard user does and tells, for every stop, whether the
// screen shows that the focus is there: the stop's place is pictured while it holds the focus and
// again once the focus has moved on, and the two pictures must differ. A stop that looks the same
// either way is an invisible stop.

#include <QApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "await.h"
#include "wait.h"

namespace kavlo_test {

struct FocusStop {
    QWidget* widget = nullptr;
    QString name;        // object name, or class and the first named parent
    bool shown = false;  // the picture changed when the focus left
};

struct FocusWalk {
    std::vector<FocusStop> stops;
    bool cameBack = false;  // the walk reached its first stop again

    QStringList invisible() const {
        QStringList out;
        for (const FocusStop& s : stops) {
            if (!s.shown) out << s.name;
        }
        return out;
    }
    std::vector<QWidget*> widgets() const {
        std::vector<QWidget*> out;
        for (const FocusStop& s : stops) out.push_back(s.widget);
        return out;
    }
};

inline QString describeWidget(QWidget* w) {
    if (!w->objectName().isEmpty()) return w->objectName();
    QString name = QString::fromLatin1(w->metaObject()->className());
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty()) return name + QStringLiteral(" in ") + p->objectName();
    }
    return name;
}

// How many pixels of `box` differ clearly between two pictures, leaving out `ignore`.
inline int pixelsChanged(const QImage& a, const QImage& b, const QRect& box, const QRect& ignore) {
    const QRect area = box.intersected(a.rect()).intersected(b.rect());
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (ignore.contains(x, y)) continue;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d > 24) ++changed;
        }
    }
    return changed;
}

// Presses Tab (Shift+Tab when `backwards`) from the current focus of `window` until the focus comes
// back to the first stop, at most `limit` times. Each stop is given the kit's state change (120 ms)
// to be painted before the picture is taken.
inline FocusWalk walkTabOrder(QWidget* window, bool backwards = false, int limit = 150) {
    using namespace std::chrono_literals;
    FocusWalk walk;
    const auto placeOf = [window](QWidget* w) {
        // The kit's rings lie up to 4 px outside their part.
        return QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4);
    };
    QImage before = window->grab().toImage();
    QWidget* previous = nullptr;
    for (int i = 0; i < limit; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        processEventsFor(180ms);
        QWidget* now = QApplication::focusWidget();
        if (previous && now == previous) {
            // The only stop: Tab keeps the focus there; the picture without it is the one to compare.
            previous->clearFocus();
            processEventsFor(180ms);
            walk.stops.back().shown = pixelsChanged(before, window->grab().toImage(), placeOf(previous), QRect()) > 3;
            walk.cameBack = true;
            break;
        }
        const QImage after = window->grab().toImage();
        if (previous) {
            // What the new stop paints is left out, unless it holds the old one.
            const bool apart = now && now != previous && window->isAncestorOf(now) && !now->isAncestorOf(previous);
            const QRect ignore = apart ? placeOf(now) : QRect();
            walk.stops.back().shown = pixelsChanged(before, after, placeOf(previous), ignore) > 3;
        }
        if (!now || !window->isAncestorOf(now)) break;
        if (!walk.stops.empty() && now == walk.stops.front().widget) {
            walk.cameBack = true;
            break;
        }
        walk.stops.push_back({now, describeWidget(now), false});
        previous = now;
        before = after;
    }
    return walk;
}

}  // namespace kavlo_test
