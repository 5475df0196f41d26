#pragma once
// Where a picture holds ink of some kind: render tests check which side a text starts on and
// whether it reads on its background.

#include "ui/kavlo_tokens.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <functional>
#include <utility>

namespace kavlo_test {

// The span of columns holding pixels that `match` in rows top..bottom of `image`; {-1, -1} when
// none do.
inline std::pair<int, int> columnsWhere(const QImage& image, int top, int bottom, const std::function<bool(QColor)>& match) {
    std::pair<int, int> span{-1, -1};
    for (int y = std::max(0, top); y <= bottom && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!match(image.pixelColor(x, y))) continue;
            if (span.first < 0 || x < span.first) span.first = x;
            span.second = std::max(span.second, x);
        }
    }
    return span;
}

// The columns of the picture's dark ink (lightness under 90) over its whole height.
inline std::pair<int, int> darkInkColumns(const QImage& image) {
    return columnsWhere(image, 0, image.height() - 1, [](QColor c) { return c.lightness() < 90; });
}

// The highest contrast any pixel of `box` in `image` has against `background` (1: none stands
// out): whether a text painted there reads on it.
inline qreal bestContrastIn(const QImage& image, const QRect& box, const QColor& background) {
    qreal best = 1;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) best = std::max(best, kavlo::contrastRatio(image.pixelColor(x, y), background));
    }
    return best;
}

}  // namespace kavlo_test
