/*
 * Turns trees of blocks into the bytes of a PDF. A block tells its height for a given width
 * (measure), the width it would like (natural), and draws itself in a box (paint); containers
 * answer by asking their children. renderFlow() spreads a list of blocks over pages of a fixed
 * size, while renderRoll() makes a single page as tall as its content. Both measure before they
 * paint, and some blocks depend on that order because they keep layouts or heights from measuring.
 * Sizes are in points, except inside text layouts, which work in the writer's device units.
 */
#include "documents/core/pdf_kit.h"

#include "documents/core/document_error.h"
#include "documents/core/document_text.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace kavlo::documents::pdf {

namespace {

// The writer's resolution: ten device units per point, so every size the layouts name (7.5, 9.5,
// 10.5 pt) is a whole number of device units (Qt's font engines round pixel sizes).
constexpr int kResolution = 720;
// Device units per point, 10 here: a 7.5 pt font is 75 units tall. Text layouts multiply by it on
// the way in and divide by it on the way out.
constexpr double kScale = kResolution / 72.0;

// Cairo's line box is 1.87 em tall (ascent 1.30, descent 0.57): room for stacked Arabic marks that
// few texts use. A cell's lines are packed tighter by cutting blank space off that box, less where
// Arabic letters may carry marks above them; the glyphs themselves are drawn whole (nothing clips).
struct LineTrim {
    double top;     // em cut above the first line and between lines
    double bottom;  // em cut below the last line and between lines
};
// Arabic text loses 0.34 em per line and Latin text 0.54 em, so by the 1.87 em box a 10 pt line
// takes 15.3 points in Arabic and 13.3 in Latin.
constexpr LineTrim kArabicTrim{0.22, 0.12};
constexpr LineTrim kLatinTrim{0.36, 0.18};

// The order of the two families matters: TextBlock::cairoCovers() takes the first one as the main
// face, and the second only serves characters the first lacks. Without hinting, glyph shapes and
// widths are not adjusted to a pixel grid, which suits a file that is scaled freely.
QFont face(const QString& family, const QString& fallback, bool bold) {
    QFont f;
    f.setFamilies({family, fallback});
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::PreferOutline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

// The fonts once registered, shared by every thread that builds a document. The theme stays empty
// until theme() has loaded all it needs; read and write it only with the mutex held.
struct LoadedTheme {
    QMutex mutex;
    std::optional<Theme> theme;
};
LoadedTheme& loaded() {
    // A function's static is built on first use, and the language makes that safe when two threads
    // arrive together.
    static LoadedTheme l;
    return l;
}

// Registers one embedded face; the family it gave, or empty when it could not be loaded.
QString registerFace(const QString& path) {
    // Qt needs a QGuiApplication before its font database is used. A negative id means the font
    // was refused.
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

// Turns a logical side into a physical one by the direction of the page, not of the text: on a
// right-to-left page, start is the right edge and end the left. Centre is the same in both.
Qt::Alignment absolute(Align align, bool rtlPage) {
    switch (align) {
    case Align::center: return Qt::AlignHCenter;
    case Align::start: return rtlPage ? Qt::AlignRight : Qt::AlignLeft;
    case Align::end: return rtlPage ? Qt::AlignLeft : Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// ---- Text -----------------------------------------------------------------------------------------

class TextBlock final : public Block {
public:
    // Holds up to two layouts of the same text: single_, on one endless line, and layout_, wrapped
    // or cut for one width. The first is built once and serves every width it fits in; the second
    // is built only when the text is too wide or has several lines, and again when the width
    // changes. Both stay with the block, so it must be used with one theme and one resolution.
    explicit TextBlock(TextSpec spec) : spec_(std::move(spec)) {}

    double measure(double width, const Context& c) override {
        // paint() makes the same test with the width of its box, so a block painted at the width
        // it was measured at takes the same branch and fills the height reported here.
        if (fitsOnOneLine(width, c)) return singleHeight_;
        layOut(width, c);
        return height_;
    }
    // The width of the unwrapped text, capped at what is offered. At the cap, measure() finds that
    // the text does not fit and lays it out again within that width.
    double natural(const Context& c, double available) override {
        layOutSingle(c);
        return std::min(available, natural_);
    }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override {
        painter.save();
        painter.translate(box.topLeft());
        // Undoes the points-to-device scale set by beginPainter(), because the layouts below are
        // already in device units. From here to restore(), coordinates are device units counted
        // from the box's corner.
        painter.scale(1 / kScale, 1 / kScale);
        painter.setPen(spec_.style.color);
        if (fitsOnOneLine(box.width(), c)) {
            // The one line laid out once, placed in the box as its alignment says.
            const double room = box.width() * kScale - singleWidth_;
            const Qt::Alignment a = absolute(spec_.align, c.rtl);
            // single_ was laid out flush left, so alignment is only a shift. In a box of 200
            // points, a line of 1200 units leaves 2000 - 1200 = 800 units: it starts at 400 when
            // centred and at 800 when aligned right.
            const double x = a & Qt::AlignHCenter ? room / 2 : a & Qt::AlignRight ? room : 0;
            single_->draw(&painter, QPointF(x, 0));
        } else {
            if (width_ != box.width()) layOut(box.width(), c);
            layout_->draw(&painter, QPointF(0, 0));
        }
        painter.restore();
    }

private:
    QFont font(const Context& c) const {
        QFont f = spec_.style.bold ? c.theme->bold : c.theme->regular;
        f.setPointSizeF(spec_.style.size);
        if (spec_.style.letterSpacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spec_.style.letterSpacing);
        // When the Cairo face has every visible character of the cell, the cell does not look
        // further: the isolate marks (which no shipped face but a Latin fallback carries) are then
        // hidden by the shaper instead of pulling that face into the file.
        if (cairoCovers(f, c)) f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoFontMerging));
        return f;
    }

    bool cairoCovers(const QFont& merged, const Context& c) const {
        // A copy of the main face alone, with merging switched off, so the metrics answer for that
        // face and not for a fallback that would fill in. No size is set, since only the presence
        // of glyphs is asked.
        QFont only(merged.families().value(0));
        only.setWeight(merged.weight());
        only.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
        const QFontMetricsF metrics(only, c.device);
        // Goes by whole code points, not UTF-16 units, so a character stored as a surrogate pair
        // is looked up once as itself. The four isolate marks are skipped as they have no visible
        // shape; the first other character that is absent settles the answer.
        for (const char32_t u : spec_.text.toUcs4()) {
            if (u == 0x2066 || u == 0x2067 || u == 0x2068 || u == 0x2069) continue;
            if (!metrics.inFontUcs4(u)) return false;
        }
        return true;
    }

    // A cell without Arabic letters (an amount, a code, a Latin name) is laid out left to right,
    // also in a right-to-left document, where it keeps its place at the page's start edge: it needs
    // no isolate marks, whose glyphs the Cairo faces lack (each would pull a fallback face into the
    // file). Cells with Arabic letters keep the isolates around their numbers.
    bool plainLtr() const { return !hasArabicScript(spec_.text); }
    Qt::LayoutDirection direction() const {
        return plainLtr() ? Qt::LeftToRight : textDirectionFor(spec_.text, spec_.rtl);
    }
    QString shownText() const {
        if (!plainLtr()) return spec_.text;
        QString shown = spec_.text;
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Both go together, so no
        // closing mark is left without its opening one.
        shown.remove(QChar(0x2066));
        shown.remove(QChar(0x2069));
        return shown;
    }

    // Lays `shown` out in lines of `lineWidth` device units, packed as the trim says; the height in
    // points.
    std::unique_ptr<QTextLayout> build(const QString& shown, const QFont& f, const Context& c, Qt::Alignment align,
                                       bool wrap, double lineWidth, double* height) const {
        auto layout = std::make_unique<QTextLayout>(shown, f, c.device);
        QTextOption option;
        option.setTextDirection(direction());
        // The side was already resolved by the caller. Without AlignAbsolute, Qt would swap left
        // and right once more for a right-to-left paragraph.
        option.setAlignment(align | Qt::AlignAbsolute);
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        const LineTrim trim = hasArabicScript(shown) ? kArabicTrim : kLatinTrim;
        const double em = spec_.style.size * kScale;
        const double top = trim.top * em;
        // Each line moves down by its height less both cuts, and starting at -top lifts the whole
        // text by the first cut. Three 10 pt Latin lines of 18.7 points each thus take 3 x (18.7 -
        // 5.4) = 39.9 points.
        const double cut = (trim.top + trim.bottom) * em;
        double y = -top;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, y));
            y += line.height() - cut;
        }
        // The height does not come from the lines when the text is empty: one trimmed line of the
        // font's own height is used, so a blank cell still keeps the room of a line.
        layout->endLayout();
        // The first line starts `top` higher, the last ends `bottom` shorter.
        *height = (shown.isEmpty() ? QFontMetricsF(f, c.device).height() - cut : y + top) / kScale;
        return layout;
    }

    // The text on one unbounded line, laid out once: its natural width, and what most cells draw.
    void layOutSingle(const Context& c) {
        if (single_) return;
        const QFont f = font(c);
        // With wrapping off and a width of 1e7 units, only a line separator within the text can
        // start a second line. Left alignment keeps the line at x = 0, which paint() counts on
        // when it shifts it.
        single_ = build(shownText(), f, c, Qt::AlignLeft, false, 1e7, &singleHeight_);
        singleWidth_ = single_->lineCount() > 0 ? single_->lineAt(0).naturalTextWidth() : 0;
        // Rounded up to a whole unit, plus half a point of slack, so that a box given exactly this
        // width passes fitsOnOneLine() despite rounding. For example 1200.3 units become 1201 / 10
        // + 0.5 = 120.6 points.
        natural_ = std::ceil(single_->maximumWidth()) / kScale + 0.5;
    }

    bool fitsOnOneLine(double width, const Context& c) {
        layOutSingle(c);
        // A text with its own line breaks is never taken as a single line, however wide the box.
        // The 0.01 unit absorbs rounding in the conversion from points.
        return single_->lineCount() <= 1 && singleWidth_ <= width * kScale + 0.01;
    }

    // Lays the text out wrapped (or cut with an ellipsis) at `width` points.
    void layOut(double width, const Context& c) {
        // Containers measure a child again just before painting it, so the same width is often
        // asked for several times in a row; the layout is then reused.
        if (layout_ && width == width_) return;
        QString shown = shownText();
        const QFont f = font(c);
        // With maxLines at 1 the text is shortened first and then laid out without wrapping; other
        // values wrap at words, or inside a word too long for the line.
        if (spec_.maxLines == 1) {
            const QFontMetricsF metrics(f, c.device);
            shown = metrics.elidedText(shown, Qt::ElideRight, width * kScale);
        }
        layout_ = build(shown, f, c, absolute(spec_.align, c.rtl), spec_.maxLines != 1, width * kScale, &height_);
        width_ = width;
    }

    TextSpec spec_;
    std::unique_ptr<QTextLayout> single_;
    double singleHeight_ = 0;
    double singleWidth_ = 0;  // device units
    std::unique_ptr<QTextLayout> layout_;
    double width_ = -2;
    double height_ = 0;
    double natural_ = 0;
};

// ---- Simple blocks ------------------------------------------------------------------------------

class SpaceBlock final : public Block {
public:
    explicit SpaceBlock(double h) : h_(h) {}
    double measure(double, const Context&) override { return h_; }
    // Takes no width of its own, so a spacer never widens a container that is sized by its
    // children.
    double natural(const Context&, double) override { return 0; }
    void paint(QPainter&, const QRectF&, const Context&) override {}

private:
    double h_;
};

class RuleBlock final : public Block {
public:
    RuleBlock(double thickness, QColor color, double dash, double padding)
        : thickness_(thickness), color_(color), dash_(dash), padding_(padding) {}
    double measure(double, const Context&) override { return thickness_ + 2 * padding_; }
    void paint(QPainter& painter, const QRectF& box, const Context&) override {
        QPen pen(color_, thickness_);
        pen.setCapStyle(Qt::FlatCap);
        // Qt counts dash lengths in pen widths, hence the division: a 2 point dash on a 0.8 point
        // line is passed as 2.5. A dashed rule therefore needs a thickness above zero.
        if (dash_ > 0) pen.setDashPattern({dash_ / thickness_, dash_ / thickness_});
        painter.setPen(pen);
        // The pen spreads evenly to both sides of the path, so the line is drawn half its
        // thickness below the padding to fill exactly the band that measure() counted.
        const double y = box.top() + padding_ + thickness_ / 2;
        painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }

private:
    double thickness_;
    QColor color_;
    double dash_;
    double padding_;
};

// Reserves a fixed size and hands the drawing to a function. That function gets a rectangle of the
// declared size at the box's top left corner, even if the box is larger or smaller, and its
// changes to the painter are undone afterwards.
class CustomBlock final : public Block {
public:
    CustomBlock(QSizeF size, std::function<void(QPainter&, const QRectF&, const Context&)> draw)
        : size_(size), draw_(std::move(draw)) {}
    double measure(double, const Context&) override { return size_.height(); }
    double natural(const Context&, double available) override { return std::min(available, size_.width()); }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override {
        painter.save();
        draw_(painter, QRectF(box.topLeft(), size_), c);
        painter.restore();
    }

private:
    QSizeF size_;
    std::function<void(QPainter&, const QRectF&, const Context&)> draw_;
};

// A row of a table that knows its table's header: drawn over the row when the row opens the table
// (`first`) or, in a flow, when the row starts a page the table runs onto.
class HeadedRowBlock final : public Block {
public:
    HeadedRowBlock(BlockPtr header, BlockPtr row, bool first) : header_(std::move(header)), row_(std::move(row)), first_(first) {}
    double measure(double width, const Context& c) override {
        // Both heights are kept for repeatedHeight() and paintWith(), which do not measure again:
        // measure() must have run, at the width that will be painted, before either is used. The
        // header is measured for later rows too, since one of them may open a page.
        headerHeight_ = header_->measure(width, c);
        rowHeight_ = row_->measure(width, c);
        return first_ ? headerHeight_ + rowHeight_ : rowHeight_;
    }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override { paintWith(painter, box, c, first_); }
    // The header's height above the row when the flow draws it again (0 for the first row, which
    // carries it already).
    double repeatedHeight() const { return first_ ? 0 : headerHeight_; }
    // The caller decides about the header here, because only the flow knows whether the row starts
    // a page. The box must include the header's height when it is asked for; place() adds it.
    void paintWith(QPainter& painter, const QRectF& box, const Context& c, bool withHeader) {
        double y = box.top();
        if (withHeader) {
            header_->paint(painter, QRectF(box.left(), y, box.width(), headerHeight_), c);
            y += headerHeight_;
        }
        row_->paint(painter, QRectF(box.left(), y, box.width(), rowHeight_), c);
    }

private:
    BlockPtr header_;
    BlockPtr row_;
    bool first_ = false;
    double headerHeight_ = 0;
    double rowHeight_ = 0;
};

class ImageBlock final : public Block {
public:
    ImageBlock(QImage picture, QSizeF size, double radius, bool cover)
        : picture_(std::move(picture)), size_(size), radius_(radius), cover_(cover) {}
    double measure(double, const Context&) override { return size_.height(); }
    double natural(const Context&, double available) override { return std::min(available, size_.width()); }
    void paint(QPainter& painter, const QRectF& box, const Context&) override {
        const QRectF target(box.topLeft(), size_);
        QRectF source(QPointF(0, 0), QSizeF(picture_.size()));
        QRectF drawn = target;
        // The lower bound of 1 keeps a picture without height from causing a division by zero.
        const double ratio = source.width() / std::max(1.0, source.height());
        const double boxRatio = target.width() / std::max(1.0, target.height());
        // Covering fills the whole target and cuts equal parts off the picture's longer direction.
        // A 200 x 100 picture in a square target has ratio 2 against 1, so its middle 100 pixels
        // are used, from x = 50 to 150.
        if (cover_) {
            if (ratio > boxRatio) {
                const double w = source.height() * boxRatio;
                source = QRectF(source.x() + (source.width() - w) / 2, source.y(), w, source.height());
            } else {
                const double h = source.width() / boxRatio;
                source = QRectF(source.x(), source.y() + (source.height() - h) / 2, source.width(), h);
            }
        } else {
            // Otherwise the whole picture is shown at the largest size that fits, centred: 200 x
            // 100 in a 50 x 50 target is drawn 50 x 25, with 12.5 points blank above and below.
            QSizeF fitted = source.size().scaled(target.size(), Qt::KeepAspectRatio);
            drawn = QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The rounded corners follow the target, not the drawn picture, so a fitted picture that
        // does not reach the corners is not rounded.
        if (radius_ > 0) painter.setClipPath(rounded(target, radius_));
        painter.drawImage(drawn, picture_, source);
        painter.restore();
    }

private:
    QImage picture_;
    QSizeF size_;
    double radius_;
    bool cover_;
};

// ---- Containers -----------------------------------------------------------------------------------

class RowBlock final : public Block {
public:
    RowBlock(std::vector<Child> children, double spacing, VAlign valign)
        : children_(std::move(children)), spacing_(spacing), valign_(valign) {}

    double measure(double width, const Context& c) override {
        widths(width, c);
        double h = 0;
        // The tallest child sets the row's height; shorter ones are placed within it by paint().
        for (std::size_t i = 0; i < children_.size(); ++i) h = std::max(h, children_[i].block->measure(widths_[i], c));
        return h;
    }
    double natural(const Context& c, double available) override {
        double w = spacing_ * std::max<double>(0, double(children_.size()) - 1);
        // A stretching child counts with its natural width here, as there is no spare room to
        // share out yet.
        for (Child& child : children_) w += child.fixed > 0 ? child.fixed : child.block->natural(c, available);
        return std::min(available, w);
    }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override {
        // widths_ is overwritten by every measure() and may hold the result for another width, so
        // it is worked out again for this box.
        widths(box.width(), c);
        double x = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const double w = widths_[i];
            const double h = children_[i].block->measure(w, c);
            double y = box.top();
            if (valign_ == VAlign::center) y += (box.height() - h) / 2;
            if (valign_ == VAlign::bottom) y += box.height() - h;
            // x is the distance from the edge where reading starts. On a right-to-left page it is
            // counted from the right: in a box from 0 to 200, a first child 50 wide is placed at
            // 150.
            const double left = c.rtl ? box.right() - x - w : box.left() + x;
            children_[i].block->paint(painter, QRectF(left, y, w, h), c);
            x += w + spacing_;
        }
    }

private:
    // Shares the width out in three passes: fixed widths first, then children that take their
    // natural width, then the stretching ones, which split the remainder by their flex. The order
    // matters, as each pass needs the sums of those before it.
    void widths(double width, const Context& c) {
        widths_.assign(children_.size(), 0);
        // The count becomes a double before 1 is taken off; as an unsigned number, an empty row
        // would wrap round to a huge value.
        double used = spacing_ * std::max<double>(0, double(children_.size()) - 1);
        double shares = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const Child& child = children_[i];
            if (child.fixed > 0) widths_[i] = child.fixed;
            else if (!child.natural) shares += child.flex;
        }
        // A child of its own width leaves room to the ones that stretch (a long value beside its label).
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const Child& child = children_[i];
            // With a stretching child present, a natural one is offered 70% of the row: at 200
            // points and a spacing of 8, a long value gets 140 and leaves 200 - 8 - 140 = 52 for
            // its label.
            if (child.natural) widths_[i] = child.block->natural(c, shares > 0 ? width * 0.7 : width);
            used += widths_[i];
        }
        // When the other children already use more than the row has, the stretching ones get zero,
        // not a negative width.
        const double left = std::max(0.0, width - used);
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const Child& child = children_[i];
            if (child.fixed <= 0 && !child.natural) widths_[i] = shares > 0 ? left * child.flex / shares : 0;
        }
    }

    std::vector<Child> children_;
    double spacing_;
    VAlign valign_;
    std::vector<double> widths_;
};

class ColumnBlock final : public Block {
public:
    ColumnBlock(std::vector<BlockPtr> children, double spacing) : children_(std::move(children)), spacing_(spacing) {}
    double measure(double width, const Context& c) override {
        double h = 0;
        for (const BlockPtr& child : children_) h += child->measure(width, c);
        return h + spacing_ * std::max<double>(0, double(children_.size()) - 1);
    }
    double natural(const Context& c, double available) override {
        double w = 0;
        for (const BlockPtr& child : children_) w = std::max(w, child->natural(c, available));
        return w;
    }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override {
        double y = box.top();
        for (const BlockPtr& child : children_) {
            // Measured at the same width as in measure(), so the children stack to the height the
            // column reported. The measuring also refreshes what a child keeps for its own
            // painting.
            const double h = child->measure(box.width(), c);
            child->paint(painter, QRectF(box.left(), y, box.width(), h), c);
            y += h + spacing_;
        }
    }

private:
    std::vector<BlockPtr> children_;
    double spacing_;
};

class PlacedBlock final : public Block {
public:
    PlacedBlock(BlockPtr child, Align align) : child_(std::move(child)), align_(align) {}
    // The child is measured at its natural width and not at the full one, because paint() gives it
    // just that width; otherwise the height could differ for a text that wraps.
    double measure(double width, const Context& c) override { return child_->measure(child_->natural(c, width), c); }
    double natural(const Context& c, double available) override { return child_->natural(c, available); }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override {
        const double w = child_->natural(c, box.width());
        const double h = child_->measure(w, c);
        double left = box.left();
        const Qt::Alignment a = absolute(align_, c.rtl);
        if (a & Qt::AlignHCenter) left += (box.width() - w) / 2;
        if (a & Qt::AlignRight) left = box.right() - w;
        child_->paint(painter, QRectF(left, box.top(), w, h), c);
    }

private:
    BlockPtr child_;
    Align align_;
};

class BoxBlock final : public Block {
public:
    BoxBlock(BlockPtr child, BoxSpec spec) : child_(std::move(child)), spec_(spec) {}
    double measure(double width, const Context& c) override {
        // Only the padding is taken off, not the border, which is drawn within the box: padding
        // narrower than the border lets the content touch it.
        const double inner = std::max(0.0, width - spec_.padding.left() - spec_.padding.right());
        return child_->measure(inner, c) + spec_.padding.top() + spec_.padding.bottom();
    }
    double natural(const Context& c, double available) override {
        if (spec_.width > 0) return std::min(available, spec_.width);
        const double pad = spec_.padding.left() + spec_.padding.right();
        // The child is offered what remains after the padding, which is then added back, so the
        // result is the width of the whole box.
        return std::min(available, child_->natural(c, available - pad) + pad);
    }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override {
        const double half = spec_.borderWidth / 2;
        // A stroke lies half on each side of its path. Moving the path in by half the border's
        // width puts the outer edge of the stroke on the edge of the box.
        const QRectF frame = box.adjusted(half, half, -half, -half);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(spec_.fill);
        if (spec_.borderWidth > 0 && spec_.border.alpha() > 0) painter.setPen(QPen(spec_.border, spec_.borderWidth));
        else painter.setPen(Qt::NoPen);
        if (spec_.fill.alpha() > 0 || spec_.borderWidth > 0) painter.drawPath(rounded(frame, spec_.radius));
        // Restored before the child is painted, so the child does not inherit the fill and pen of
        // the frame.
        painter.restore();
        const QRectF inner = box.marginsRemoved(spec_.padding);
        child_->paint(painter, QRectF(inner.left(), inner.top(), inner.width(), child_->measure(inner.width(), c)), c);
    }

private:
    BlockPtr child_;
    BoxSpec spec_;
};

// Sets cells side by side at their natural widths, starts a new line when the next one does not
// fit, and centres every line. measure() and paint() both take their lines from lines(), so they
// agree as long as the width is the same.
class WrapBlock final : public Block {
public:
    WrapBlock(std::vector<BlockPtr> cells, double spacing, double runSpacing)
        : cells_(std::move(cells)), spacing_(spacing), runSpacing_(runSpacing) {}
    double measure(double width, const Context& c) override {
        double h = 0;
        for (const Line& line : lines(width, c)) h += line.height;
        const std::size_t n = lines(width, c).size();
        return h + runSpacing_ * std::max<double>(0, double(n) - 1);
    }
    void paint(QPainter& painter, const QRectF& box, const Context& c) override {
        double y = box.top();
        for (const Line& line : lines(box.width(), c)) {
            double x = box.left() + (box.width() - line.width) / 2;
            // An Arabic page reads its cells from the right.
            std::vector<std::size_t> order = line.cells;
            // Cells are still placed from left to right below; reversing the order puts the first
            // cell of the line at its right end.
            if (c.rtl) std::reverse(order.begin(), order.end());
            for (std::size_t i : order) {
                const double w = cells_[i]->natural(c, box.width());
                // Each cell gets the height of its line, not its own, so that boxes in one line
                // are drawn equally tall.
                cells_[i]->paint(painter, QRectF(x, y, w, line.height), c);
                x += w + spacing_;
            }
            y += line.height + runSpacing_;
        }
    }

private:
    struct Line {
        std::vector<std::size_t> cells;
        double width = 0;
        double height = 0;
    };
    std::vector<Line> lines(double width, const Context& c) {
        std::vector<Line> out;
        Line current;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const double w = cells_[i]->natural(c, width);
            const double add = current.cells.empty() ? w : current.width + spacing_ + w;
            // The first cell of a line is accepted whatever its width, so no empty line is made.
            // At width 100 and spacing 10, cells of 40, 40 and 30 give 40, then 90, then 130,
            // which is too wide: the third opens a second line.
            if (!current.cells.empty() && add > width) {
                out.push_back(current);
                current = Line();
            }
            current.width = current.cells.empty() ? w : current.width + spacing_ + w;
            current.height = std::max(current.height, cells_[i]->measure(w, c));
            current.cells.push_back(i);
        }
        if (!current.cells.empty()) out.push_back(current);
        return out;
    }

    std::vector<BlockPtr> cells_;
    double spacing_;
    double runSpacing_;
};

// ---- Writing --------------------------------------------------------------------------------------

// Qt 6.4 writes a page's MediaBox in whole points; the layouts name exact sizes (A4 is
// 595.28 x 841.89, a 58 mm roll 164.41 wide). Each "/MediaBox [0 0 W.000000 H.000000]" is written
// again with the exact size, padded to the same length so the file's offsets stay true. The content
// keeps Qt's whole-point origin: it moves by less than half a point.
void exactMediaBoxes(QByteArray& pdf, const std::vector<QSizeF>& sizes) {
    static const QByteArray kTag("/MediaBox [0 0 ");
    qsizetype from = 0;
    // Takes one size per page, in page order. If a tag is not found, the boxes not reached yet
    // stay as Qt wrote them.
    for (const QSizeF& size : sizes) {
        const qsizetype at = pdf.indexOf(kTag, from);
        if (at < 0) return;
        const qsizetype start = at + kTag.size();
        const qsizetype end = pdf.indexOf(']', start);
        if (end < 0) return;
        const QByteArray old = pdf.mid(start, end - start);
        QByteArray exact = QByteArray::number(size.width(), 'f', 6) + ' ' + QByteArray::number(size.height(), 'f', 6);
        // A shorter text gets leading spaces, which PDF allows between numbers: 999.600000 in
        // place of 1000.000000 needs one. A longer text cannot go in without moving the bytes that
        // follow, so that box is left alone.
        if (exact.size() <= old.size()) {
            exact = QByteArray(old.size() - exact.size(), ' ') + exact;
            pdf.replace(start, old.size(), exact);
        }
        from = end;
    }
}

// A PDF writer together with the memory it writes to. The buffer is declared first so that it is
// destroyed last, after the writer that points to it.
struct Writer {
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> pdf;

    Writer(QSizeF size, const QString& title) {
        buffer.open(QIODevice::WriteOnly);
        pdf = std::make_unique<QPdfWriter>(&buffer);
        pdf->setResolution(kResolution);
        // ExactMatch stops Qt from replacing the size with a standard paper size that is nearly
        // the same.
        pdf->setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
        // Margins are left to the layouts, which place their blocks from the corner of the sheet.
        pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf->setTitle(title);
        pdf->setCreator(QStringLiteral("Kavlo"));
    }
};

void beginPainter(QPainter& painter, QPdfWriter& writer) {
    if (!painter.begin(&writer)) throw DocumentError(DocumentErrorCode::writeFailed, QStringLiteral("pdf"));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on, everything drawn is given in points.
    painter.scale(kScale, kScale);
}

struct Placement {
    int page = 0;
    double y = 0;
    double height = 0;
    bool withHeader = false;  // a table's row that starts a page: its header drawn again above it
};

// Assigns each block a page and a height from the top without drawing anything. Blocks are not
// split: one that would pass the bottom moves whole to the next page. With no blocks there is
// still one page.
std::vector<Placement> place(const FlowPage& page, const std::vector<BlockPtr>& blocks, const Context& c,
                             double footerHeight, int* pages) {
    const double width = page.size.width() - page.margins.left() - page.margins.right();
    const double top = page.margins.top();
    // The footer's height is kept free on every page. A page 842 tall with 30 point margins and a
    // 20 point footer ends at 792.
    const double bottom = page.size.height() - page.margins.bottom() - footerHeight;
    std::vector<Placement> out;
    int p = 0;
    double y = top;
    for (const BlockPtr& block : blocks) {
        double h = block->measure(width, c);
        bool withHeader = false;
        // With a bottom of 792, a block 15 tall at 780 would end at 795 and so moves on. A block
        // already at the top stays even if it is too tall, since a new page would give it no more
        // room. The 0.01 keeps rounding from pushing out a block that fits exactly.
        if (y + h > bottom + 0.01 && y > top) {
            ++p;
            y = top;
            // A table running onto the new page shows its header again at the top.
            if (auto* headed = dynamic_cast<HeadedRowBlock*>(block.get()); headed && headed->repeatedHeight() > 0) {
                h += headed->repeatedHeight();
                withHeader = true;
            }
        }
        out.push_back({p, y, h, withHeader});
        y += h;
    }
    *pages = p + 1;
    return out;
}

}  // namespace

// ---- Public ----------------------------------------------------------------------------------------

Theme theme() {
    LoadedTheme& l = loaded();
    // Held while the fonts load, so a second thread waits and then finds the theme ready. The lock
    // is also released when a missing font throws, and the theme stays empty, so the next call
    // tries again.
    QMutexLocker lock(&l.mutex);
    if (!l.theme) {
        const QString regular = registerFace(QStringLiteral(":/fonts/Cairo-Regular.ttf"));
        const QString bold = registerFace(QStringLiteral(":/fonts/Cairo-Bold.ttf"));
        if (regular.isEmpty()) throw DocumentError(DocumentErrorCode::fontMissing, QStringLiteral("Cairo-Regular"));
        if (bold.isEmpty()) throw DocumentError(DocumentErrorCode::fontMissing, QStringLiteral("Cairo-Bold"));
        // The fallback is optional, unlike the two Cairo faces: if it cannot be registered, its
        // family name is still set, which lets an installed font of that name serve.
        QString naskh = registerFace(QStringLiteral(":/fonts/NotoNaskhArabic-Regular.ttf"));
        registerFace(QStringLiteral(":/fonts/NotoNaskhArabic-Bold.ttf"));
        if (naskh.isEmpty()) naskh = QStringLiteral("Noto Naskh Arabic");
        l.theme = Theme{face(regular, naskh, false), face(bold, naskh, true)};
    }
    // Returned as a copy, so callers can use it after the lock is gone.
    return *l.theme;
}

BlockPtr text(TextSpec spec) { return std::make_shared<TextBlock>(std::move(spec)); }
BlockPtr text(const QString& value, Style style, Align align, bool rtl, int maxLines) {
    return text(TextSpec{value, style, align, rtl, maxLines});
}
BlockPtr space(double height) { return std::make_shared<SpaceBlock>(height); }
BlockPtr rule(double thickness, QColor color, double dash, double padding) {
    return std::make_shared<RuleBlock>(thickness, color, dash, padding);
}
BlockPtr row(std::vector<Child> children, double spacing, VAlign valign) {
    return std::make_shared<RowBlock>(std::move(children), spacing, valign);
}
BlockPtr column(std::vector<BlockPtr> children, double spacing) {
    // A null entry is a part with nothing to print and takes neither height nor spacing. row() and
    // wrapCentred() do not filter, so their children must not be null.
    std::erase(children, nullptr);
    return std::make_shared<ColumnBlock>(std::move(children), spacing);
}
BlockPtr placed(BlockPtr child, Align align) { return std::make_shared<PlacedBlock>(std::move(child), align); }
BlockPtr box(BlockPtr child, BoxSpec spec) { return std::make_shared<BoxBlock>(std::move(child), spec); }
BlockPtr image(QImage picture, QSizeF size, double radius, bool cover) {
    return std::make_shared<ImageBlock>(std::move(picture), size, radius, cover);
}
BlockPtr wrapCentred(std::vector<BlockPtr> cells, double spacing, double runSpacing) {
    return std::make_shared<WrapBlock>(std::move(cells), spacing, runSpacing);
}
std::vector<BlockPtr> tableWithHeader(BlockPtr header, std::vector<BlockPtr> rows) {
    // A table without rows still shows its header.
    if (rows.empty()) return {std::move(header)};
    std::vector<BlockPtr> out;
    out.reserve(rows.size());
    // All rows share one header block, and the first carries it inside its own box, so the header
    // cannot be left alone at the foot of a page. Returning separate rows is what lets place()
    // break the table between them.
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(std::make_shared<HeadedRowBlock>(header, std::move(rows[i]), i == 0));
    return out;
}

BlockPtr custom(QSizeF size, std::function<void(QPainter&, const QRectF&, const Context&)> draw) {
    return std::make_shared<CustomBlock>(size, std::move(draw));
}

int flowPageCount(const FlowPage& page, const std::vector<BlockPtr>& blocks) {
    const Theme t = theme();
    // Used only for its resolution when measuring text; nothing is painted on it.
    Writer w(page.size, QString());
    const Context c{&t, page.rtl, w.pdf.get()};
    const double width = page.size.width() - page.margins.left() - page.margins.right();
    // The footer for page 1 of 1 stands for all of them, so its height must not depend on the page
    // numbers. renderFlow() does the same, which keeps the two page counts equal.
    const double footer = page.footer ? page.footer(1, 1)->measure(width, c) : 0;
    int pages = 0;
    place(page, blocks, c, footer, &pages);
    return pages;
}

QByteArray renderFlow(const FlowPage& page, const std::vector<BlockPtr>& blocks, const QString& title) {
    const Theme t = theme();
    Writer w(page.size, title);
    const Context c{&t, page.rtl, w.pdf.get()};
    const double width = page.size.width() - page.margins.left() - page.margins.right();
    const double footerHeight = page.footer ? page.footer(1, 1)->measure(width, c) : 0;
    int pages = 0;
    // Placing everything first gives the total number of pages, which the footer of the first page
    // already needs.
    const std::vector<Placement> placements = place(page, blocks, c, footerHeight, &pages);

    QPainter painter;
    beginPainter(painter, *w.pdf);
    int current = 0;
    const auto drawFooter = [&](int index) {
        if (!page.footer) return;
        BlockPtr footer = page.footer(index + 1, pages);
        const double top = page.size.height() - page.margins.bottom() - footerHeight;
        footer->paint(painter, QRectF(page.margins.left(), top, width, footer->measure(width, c)), c);
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        while (placements[i].page > current) {
            // The footer is drawn as its page is left, since a page cannot be drawn on once
            // newPage() has been called.
            drawFooter(current);
            if (!w.pdf->newPage()) throw DocumentError(DocumentErrorCode::writeFailed, QStringLiteral("page"));
            ++current;
        }
        const QRectF box(page.margins.left(), placements[i].y, width, placements[i].height);
        // place() sets withHeader only after finding that the block is a HeadedRowBlock, so the
        // cast needs no check of its own.
        if (placements[i].withHeader) static_cast<HeadedRowBlock&>(*blocks[i]).paintWith(painter, box, c, true);
        else blocks[i]->paint(painter, box, c);
    }
    // The loop draws footers only when moving on, so the last page gets its footer here.
    drawFooter(current);
    // Ending the painter writes the closing parts of the PDF into the buffer; the bytes are
    // complete only after this.
    if (!painter.end()) throw DocumentError(DocumentErrorCode::writeFailed, QStringLiteral("pdf"));
    QByteArray bytes = w.buffer.data();
    exactMediaBoxes(bytes, std::vector<QSizeF>(std::size_t(pages), page.size));
    return bytes;
}

QByteArray renderRoll(double width, QMarginsF margins, bool rtl, const std::vector<BlockPtr>& blocks,
                      const QString& title) {
    const Theme t = theme();
    // Measured on a writer of the roll's width first; the page is then made as tall as the content.
    double contentHeight = 0;
    const double inner = width - margins.left() - margins.right();
    {
        // The height of 100 is arbitrary, as only widths and the resolution affect the measuring.
        // Both writers have the same resolution, so heights found on this one hold for the final
        // one.
        Writer probe(QSizeF(width, 100), QString());
        const Context c{&t, rtl, probe.pdf.get()};
        for (const BlockPtr& block : blocks) contentHeight += block->measure(inner, c);
    }
    // The blocks are stacked without gaps, so the content ends exactly at the bottom margin. Three
    // blocks of 20 points with margins of 5 above and below give a page 70 points tall.
    const QSizeF size(width, contentHeight + margins.top() + margins.bottom());
    Writer w(size, title);
    const Context c{&t, rtl, w.pdf.get()};
    QPainter painter;
    beginPainter(painter, *w.pdf);
    double y = margins.top();
    for (const BlockPtr& block : blocks) {
        // Measured again at the same inner width, which gives the same heights as the probe and
        // readies each block for painting.
        const double h = block->measure(inner, c);
        block->paint(painter, QRectF(margins.left(), y, inner, h), c);
        y += h;
    }
    if (!painter.end()) throw DocumentError(DocumentErrorCode::writeFailed, QStringLiteral("pdf"));
    QByteArray bytes = w.buffer.data();
    // A roll is always one page, so a single size is passed.
    exactMediaBoxes(bytes, {size});
    return bytes;
}

}  // namespace kavlo::documents::pdf
