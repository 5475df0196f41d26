/*
 * Draws the "PAYÉ" stamp as a page block and gives the same wording as plain strings. paidStamp()
 * builds a StampBlock whose constructor fixes the text lines. measure() and paint() then derive
 * all geometry from the widest line outwards through padding, inner frame, gap and outer frame.
 * stampLines() applies the mode and blank rules separately, so a change to what the stamp says has
 * to be made in both places.
 */
#include "documents/core/paid_stamp.h"

#include "documents/core/document_text.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kavlo::documents {

namespace {

const QString kPaid = QStringLiteral("PAY\u00C9");

struct Sizes {
    double line, date, word, outer, outerRadius, gap, inner, innerRadius, padX, padY;
};
// From text to outer edge a side takes padX + inner + gap + outer: 14 + 0.8 + 3 + 2 = 19.8 here, 8
// + 0.8 + 2 + 1.4 = 12.2 in the compact set.
constexpr Sizes kNormal{9, 8, 30, 2, 8, 3, 0.8, 6, 14, 5};
constexpr Sizes kCompact{7, 6, 20, 1.4, 6, 2, 0.8, 4, 8, 3};

class StampBlock final : public pdf::Block {
public:
    // Lines left out stay null pointers, which innerWidth() and lines() skip. Only word_ is set
    // unconditionally, and innerWidth() relies on that. A mode that is neither `number` nor `shop`
    // shows both name and number.
    StampBlock(QString date, PayeStampMode mode, QString docNo, QString shopName, bool compact)
        : s_(compact ? kCompact : kNormal) {
        const QString name = shopName.trimmed();
        const QString number = docNo.trimmed();
        const pdf::Style line{s_.line, true, kStampColor};
        word_ = pdf::text(kPaid, pdf::Style{s_.word, true, kStampColor, 3}, pdf::Align::center, false);
        if (mode != PayeStampMode::number && !name.isEmpty()) name_ = pdf::text(name, line, pdf::Align::center, false, 1);
        if (mode != PayeStampMode::shop && !number.isEmpty())
            number_ = pdf::text(QStringLiteral("N\u00B0 ") + number, pdf::Style{s_.line, false, kStampColor},
                                pdf::Align::center, false);
        if (!date.isEmpty()) date_ = pdf::text(date, pdf::Style{s_.date, false, kStampColor}, pdf::Align::center, false);
    }

    double natural(const pdf::Context& c, double available) override {
        return std::min(available, innerWidth(c) + 2 * frame());
    }
    // The offered width is ignored: the lines are measured at the stamp's own text width, the same
    // w that paint() works out from the inner frame, so height and drawing agree.
    double measure(double, const pdf::Context& c) override {
        const double w = innerWidth(c) - 2 * s_.padX;
        double h = 0;
        for (const pdf::BlockPtr& b : lines()) h += b->measure(w, c);
        return h + 2 * s_.padY + 2 * frame();
    }
    // The size comes from the stamp itself, not from the box, which only places it: centred
    // across, aligned to the top. The turn is not counted in measure(), so the corners reach
    // outside the upright rectangle.
    void paint(QPainter& painter, const QRectF& box, const pdf::Context& c) override {
        const double width = natural(c, 1e6);
        const double height = measure(width, c);
        const QRectF outer(box.left() + (box.width() - width) / 2, box.top(), width, height);
        painter.save();
        // Turned about its centre: -0.21 rad with the y axis up is +0.21 rad with Qt's y axis down.
        painter.translate(outer.center());
        painter.rotate(-kStampAngle * 180.0 / M_PI);
        painter.translate(-outer.center());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kStampColor, s_.outer));
        // Qt centres a pen on its path, so insetting by half the pen width keeps the whole stroke
        // inside the rectangle: a 2 wide line is drawn 1 further in.
        const double ho = s_.outer / 2;
        painter.drawRoundedRect(outer.adjusted(ho, ho, -ho, -ho), s_.outerRadius, s_.outerRadius);
        const QRectF innerFrame = outer.adjusted(s_.outer + s_.gap, s_.outer + s_.gap, -(s_.outer + s_.gap), -(s_.outer + s_.gap));
        painter.setPen(QPen(kStampColor, s_.inner));
        const double hi = s_.inner / 2;
        painter.drawRoundedRect(innerFrame.adjusted(hi, hi, -hi, -hi), s_.innerRadius, s_.innerRadius);
        const double w = innerFrame.width() - 2 * s_.inner - 2 * s_.padX;
        double y = innerFrame.top() + s_.inner + s_.padY;
        for (const pdf::BlockPtr& b : lines()) {
            const double h = b->measure(w, c);
            b->paint(painter, QRectF(innerFrame.left() + s_.inner + s_.padX, y, w, h), c);
            y += h;
        }
        // Undoes the rotation as well as pen and brush, so blocks painted afterwards stay upright.
        painter.restore();
    }

private:
    double frame() const { return s_.outer + s_.gap + s_.inner; }
    // The width inside the inner frame's line: the widest line but the name, which is cut to it
    // when longer (and to at least a few words' room).
    double innerWidth(const pdf::Context& c) {
        double w = word_->natural(c, 1e6);
        if (number_) w = std::max(w, number_->natural(c, 1e6));
        if (date_) w = std::max(w, date_->natural(c, 1e6));
        // With the other lines at most 100 wide, a name of 250 counts as 160 and one of 130 as
        // 130.
        if (name_) w = std::max(w, std::min(name_->natural(c, 1e6), w * 1.6));
        return w + 2 * s_.padX;
    }
    // This order is the printed order, top to bottom, and has to match stampLines().
    std::vector<pdf::BlockPtr> lines() const {
        std::vector<pdf::BlockPtr> out;
        for (const pdf::BlockPtr& b : {name_, word_, number_, date_}) {
            if (b) out.push_back(b);
        }
        return out;
    }

    Sizes s_;
    pdf::BlockPtr name_, word_, number_, date_;
};

}  // namespace

QStringList stampLines(PayeStampMode mode, const QString& date, const QString& docNo, const QString& shopName) {
    QStringList out;
    if (mode != PayeStampMode::number && !shopName.trimmed().isEmpty()) out << shopName.trimmed();
    out << kPaid;
    if (mode != PayeStampMode::shop && !docNo.trimmed().isEmpty()) out << QStringLiteral("N\u00B0 ") + docNo.trimmed();
    if (!date.isEmpty()) out << date;
    return out;
}

pdf::BlockPtr paidStamp(const QString& date, PayeStampMode mode, const QString& docNo, const QString& shopName,
                        bool compact) {
    return std::make_shared<StampBlock>(date, mode, docNo, shopName, compact);
}

}  // namespace kavlo::documents
