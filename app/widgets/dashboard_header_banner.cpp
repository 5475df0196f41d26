#include "widgets/dashboard_header_banner.h"

#include "ui/kavlo_paint.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_icons.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

using namespace kavlo;

namespace {

constexpr int kPad = 20;
constexpr int kTile = 64;
constexpr int kGap = 10;
constexpr int kBelow = 12;
constexpr qreal kNameLineHeight = 1.3;

QFont nameFont() { return kitFont(20, 900); }

}  // namespace

DashboardHeaderBanner::DashboardHeaderBanner(QString name, QString logoPath, QWidget* parent)
    : QWidget(parent), name_(name.trimmed()), logoPath_(logoPath.trimmed()) {
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

bool DashboardHeaderBanner::hasLogo() const { return !logoPath_.isEmpty() && QFileInfo(logoPath_).isFile(); }

bool DashboardHeaderBanner::drawsAnything() const { return !name_.isEmpty() || hasLogo(); }

QStringList DashboardHeaderBanner::nameLines(int width) const {
    if (name_.isEmpty()) return {};
    const int room = std::max(1, width - 2 * kPad);
    QTextLayout layout(name_, nameFont());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(room);
        if (lines.size() == 1) {
            // The second line takes the rest, ended with an ellipsis when it does not fit.
            const QString rest = name_.mid(line.textStart()).simplified();
            lines << QFontMetrics(nameFont()).elidedText(rest, Qt::ElideRight, room);
            break;
        }
        lines << name_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int DashboardHeaderBanner::heightForWidth(int width) const {
    if (!drawsAnything()) return 0;
    int h = kPad + kTile + kPad + kBelow;
    const auto lines = nameLines(width);
    if (!lines.isEmpty()) h += kGap + qCeil(lines.size() * QFontMetricsF(nameFont()).height() * kNameLineHeight);
    return h;
}

QSize DashboardHeaderBanner::sizeHint() const {
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

QSize DashboardHeaderBanner::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 320))}; }

void DashboardHeaderBanner::paintEvent(QPaintEvent*) {
    if (!drawsAnything()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF banner(0, 0, width(), height() - kBelow);

    paintShadow(p, banner, HT::radiusXl, Shadow{kavlo::color(kavlo::Token::accent, 0.22), QPointF(0, 6), 14, 0});
    QLinearGradient gradient(banner.topLeft(), banner.bottomLeft());
    gradient.setColorAt(0, kavlo::color(kavlo::Token::accent));
    gradient.setColorAt(1, kavlo::color(kavlo::Token::accent, 0.78));
    QPainterPath shape;
    shape.addRoundedRect(banner, HT::radiusXl, HT::radiusXl);
    p.fillPath(shape, gradient);

    const QRectF tile((width() - kTile) / 2.0, kPad, kTile, kTile);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 16, 16);
    QImage logo;
    if (hasLogo()) {
        QImageReader reader(logoPath_);
        reader.setAutoTransform(true);
        logo = reader.read();
    }
    if (!logo.isNull()) {
        paintShadow(p, tile, 16, Shadow{kavlo::color(kavlo::Token::shadow, 40 / 255.0), QPointF(0, 3), 8, 0});
        p.fillPath(tileShape, kavlo::color(kavlo::Token::card));
        // Covers the tile: scaled to fill, the overflow cut evenly.
        const QSizeF scaled = QSizeF(logo.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(tile.center().x() - scaled.width() / 2, tile.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        p.save();
        p.setClipPath(tileShape);
        p.drawImage(target, logo);
        p.restore();
    } else {
        p.fillPath(tileShape, kavlo::color(kavlo::Token::onAccent, 56 / 255.0));
        paintTintedIcon(p, QRectF(tile.center().x() - 16, tile.center().y() - 16, 32, 32), kavlo::icon(kavlo::Icon::storefront),
                        kavlo::color(kavlo::Token::onAccent));
    }

    const QStringList lines = nameLines(width());
    if (lines.isEmpty()) return;
    p.setFont(nameFont());
    p.setPen(kavlo::color(kavlo::Token::onAccent));
    const qreal lineHeight = QFontMetricsF(nameFont()).height() * kNameLineHeight;
    qreal y = tile.bottom() + kGap;
    for (const QString& line : lines) {
        p.drawText(QRectF(kPad, y, width() - 2 * kPad, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}
