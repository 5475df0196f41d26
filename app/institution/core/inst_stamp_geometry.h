#pragma once
// Where the stamping tool's marks lie on a page, and where a page lies on an A4 sheet. A mark is
// kept in fractions of its page (its centre, its width), so the screen's page box and the page's
// own pixels show it at the same place and the same share of the width.

#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

namespace kavlo::institution {

enum class StampMarkKind { stamp, signature, date };

struct StampMark {
    StampMarkKind kind = StampMarkKind::stamp;
    QImage image;  // the stamp or the signature; none for a date
    QString text;  // the date; empty for an image mark
    int page = 0;  // from 0
    // The centre as fractions of the page: x of its width from the left, y of its height from the top.
    QPointF center;
    // An image mark's width as a fraction of the page's width; a date's font is this times 0.26
    // of the page's width.
    double widthFraction = 0;
    double angle = 0;  // radians about the centre, positive turning clockwise on the page
};

namespace stampgeo {

inline constexpr double kRasterDpi = 150;        // a PDF page's pixels per inch
inline constexpr double kMinWidth = 0.05;        // a mark's width never goes below 5 % of the page
inline constexpr double kMaxWidth = 1.5;         // nor beyond 150 %
inline constexpr double kDateFontShare = 0.26;   // a date's font size per unit of widthFraction
inline constexpr QPointF kNewCenter{0.5, 0.78};  // across the middle, 78 % of the way down
inline constexpr double kNewImageWidth = 0.26;
inline constexpr double kNewDateWidth = 0.30;

// A new mark on `page`: the image for a stamp or a signature, the text for a date.
StampMark newMark(StampMarkKind kind, int page, QImage image, QString dateText);

// A drag of `delta` pixels over a page box of `box`: the centre moves by the same share of the box
// and never leaves the page (each fraction held within 0..1).
void drag(StampMark& mark, QPointF delta, QSizeF box);
// A pinch of `factor` (anything but exactly 1): the width scaled, held within kMinWidth..kMaxWidth.
void scale(StampMark& mark, double factor);
void turn(StampMark& mark, double radians);

// An image mark's size on a page `pageWidth` wide: that share of the width, the image's own aspect.
QSizeF imageSize(const StampMark& mark, double pageWidth);
// A date mark's font size in pixels on a page `pageWidth` wide.
double dateFontPixels(const StampMark& mark, double pageWidth);
// Page coordinates of the mark's own (origin at its centre, turned with it) on a page of `page`.
QTransform placement(const StampMark& mark, QSizeF page);

// The A4 sheet of the stamped PDF, in points, with 2 cm on every side.
QSizeF a4Points();
QMarginsF a4Margins();
// The box of a page of `pixels` on the A4 sheet, in points: as large as fits the content area,
// its aspect kept, centred; a page wider than 17 : 25.7 takes the full width, a narrower one the
// full height.
QRectF onA4(QSizeF pixels);

}  // namespace stampgeo

}  // namespace kavlo::institution
