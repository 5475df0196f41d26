#pragma once
// Where a picture holds ink of some kind: render tests check which side a text starts on.

#include <QColor>
#include <QImage>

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

}  // namespace kavlo_test
