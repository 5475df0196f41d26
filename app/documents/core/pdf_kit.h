#pragma once
// The blocks every printed page is made of, drawn with QPainter on a QPdfWriter whose unit is the
// point (72 dpi): text cells laid out by QTextLayout (HarfBuzz shapes Arabic, the bidi algorithm
// orders each cell in its own direction), rows and columns that follow the page direction, framed
// and filled boxes, rules, images, wrapping bars; and the two page kinds: a flow over fixed pages
// (A4, A6) that breaks between blocks with a footer on each page, and one page exactly as tall as
// its content (the roll receipts).
//
// The faces are the Cairo faces the program embeds (":/fonts"), with Noto Naskh Arabic for a glyph
// Cairo lacks. A face that cannot be loaded fails the build (DocumentError::fontMissing): a page
// without Arabic glyphs is never produced. Everything here runs on any one thread at a time (the
// builders run on a worker).

#include "documents/core/pdf_palette.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace kavlo::documents::pdf {

// The page theme: Cairo Regular as the base face, Cairo Bold for bold text.
struct Theme {
    QFont regular;
    QFont bold;
};
// Loads the faces once per run; throws DocumentError(fontMissing) when one cannot be loaded.
Theme theme();

struct Style {
    double size = 10;  // points
    bool bold = false;
    QColor color = palette::kInk;
    double letterSpacing = 0;  // points
};

enum class Align { start, center, end };

// What every block is drawn in: the theme, the page direction, the device that measures text.
struct Context {
    const Theme* theme = nullptr;
    bool rtl = false;
    QPaintDevice* device = nullptr;
};

class Block {
public:
    virtual ~Block() = default;
    // The height at this width (a block may keep what it computed for paint).
    virtual double measure(double width, const Context& context) = 0;
    // The width it takes when it is not stretched; the whole width when it fills.
    virtual double natural(const Context& context, double available) { (void)context; return available; }
    virtual void paint(QPainter& painter, const QRectF& box, const Context& context) = 0;
};
using BlockPtr = std::shared_ptr<Block>;

// One text cell. Its direction is textDirectionFor(text, rtl flag of the cell); `align` is taken
// from the page direction (start is the right edge of an Arabic page).
struct TextSpec {
    QString text;
    Style style;
    Align align = Align::start;
    bool rtl = false;      // the document's direction flag (the cell is right to left when set)
    int maxLines = 0;      // 0: as many as it needs; 1: one line, cut with an ellipsis
};
BlockPtr text(TextSpec spec);
BlockPtr text(const QString& value, Style style, Align align, bool rtl, int maxLines = 0);

// Blank space of a height.
BlockPtr space(double height);
// A line across the width: thickness, colour, dash (0: solid) and space above and below.
BlockPtr rule(double thickness, QColor color, double dash, double padding);

struct Child {
    BlockPtr block;
    double flex = 1;     // share of the width left after fixed and natural children
    double fixed = 0;    // > 0: this width
    bool natural = false;  // its own width
};
inline Child flex(BlockPtr b, double share = 1) { return {std::move(b), share, 0, false}; }
inline Child fixedWidth(BlockPtr b, double width) { return {std::move(b), 0, width, false}; }
inline Child naturalWidth(BlockPtr b) { return {std::move(b), 0, 0, true}; }

enum class VAlign { top, center, bottom };
// Children side by side from the page's start edge.
BlockPtr row(std::vector<Child> children, double spacing = 0, VAlign valign = VAlign::center);
// Children one under the other, each the full width.
BlockPtr column(std::vector<BlockPtr> children, double spacing = 0);
// The child at its natural width, placed at the start, centre or end.
BlockPtr placed(BlockPtr child, Align align);

struct BoxSpec {
    QMarginsF padding;
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
    double width = 0;  // > 0: a fixed width (its natural width)
};
BlockPtr box(BlockPtr child, BoxSpec spec);

// An image drawn in a box of this size, cropped to fill it (`cover`) or scaled to fit, corners rounded.
BlockPtr image(QImage picture, QSizeF size, double radius, bool cover);

// Cells of their own width in rows that wrap at the page width, each row centred.
BlockPtr wrapCentred(std::vector<BlockPtr> cells, double spacing, double runSpacing);

// The rows of a table under its header, one block per row so a flow breaks pages between rows: the
// header goes over the first row (never left alone at the foot of a page) and is drawn again over
// the first row of every page the table runs onto. No rows: the header alone.
std::vector<BlockPtr> tableWithHeader(BlockPtr header, std::vector<BlockPtr> rows);

// A block drawn by a function, of a fixed size.
BlockPtr custom(QSizeF size, std::function<void(QPainter&, const QRectF&, const Context&)> draw);

// A fixed page size and margins, filled block by block from the top; a block that does not fit in
// what is left of a page starts the next one. `footer` (when set) is drawn under every page's
// content, given the page number and the count; its height is kept free on every page.
struct FlowPage {
    QSizeF size;  // points
    QMarginsF margins;
    bool rtl = false;
    std::function<BlockPtr(int page, int pages)> footer;
};
QByteArray renderFlow(const FlowPage& page, const std::vector<BlockPtr>& blocks, const QString& title);

// One page of a fixed width exactly as tall as its content and margins.
QByteArray renderRoll(double width, QMarginsF margins, bool rtl, const std::vector<BlockPtr>& blocks,
                      const QString& title);

// The number of pages the flow would make (for tests and the footer).
int flowPageCount(const FlowPage& page, const std::vector<BlockPtr>& blocks);

}  // namespace kavlo::documents::pdf
