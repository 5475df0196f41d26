/*
 * Draws the logo from an SVG, both as a widget and as a set of icon images, and provides the
 * placeholder for empty lists. The widgets share one renderer, while the icon images are made with
 * their own. The logo widget falls back in order: the SVG drawing, a replacement image, then an
 * accent tile with a calculator glyph. Its size hint and its painting use the same proportions of
 * the base size, so a change to one must be made in the other.
 */
#include "ui/kavlo_logo.h"
#include "ui/kavlo_icons.h"

#include <QIcon>
#include <QLabel>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace kavlo;

namespace kavlo {
namespace {
// Loaded at the first call and kept for the program's life, so the SVG is parsed once for all logo
// widgets.
QSvgRenderer& logoRenderer() {
    static QSvgRenderer renderer{QString::fromLatin1(kLogoPath)};
    return renderer;
}
}  // namespace

bool paintLogo(QPainter& painter, const QRectF& box) {
    QSvgRenderer& renderer = logoRenderer();
    if (!renderer.isValid()) return false;
    renderer.render(&painter, box);
    return true;
}

QList<QImage> logoIconImages() {
    // Not the shared drawing: the screens' logos may be painting with it meanwhile.
    QSvgRenderer renderer{QString::fromLatin1(kLogoPath)};
    // Without a drawing the list is empty, and the icon made from it is a null icon.
    if (!renderer.isValid()) return {};
    QList<QImage> images;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // The painter must let go of the image before it is copied into the list; a copy taken
        // while painting would force a deep copy.
        p.end();
        images << image;
    }
    return images;
}

QIcon logoIcon(const QList<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QIcon logoIcon() {
    return logoIcon(logoIconImages());
}
}  // namespace kavlo

KavloLogo::KavloLogo(int size, QWidget* parent) : QWidget(parent), size_(size) {
    // Settled once here, so painting can ignore the result of paintLogo and go straight to a
    // fallback when the drawing is invalid.
    drawing_ = logoRenderer().isValid();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KavloLogo::setWordmark(bool on, const QColor& color, std::optional<qreal> fontSize) {
    wordmark_ = on;
    wordmarkColor_ = color;
    wordmarkSize_ = fontSize;
    updateGeometry();
    update();
}
void KavloLogo::setTileColor(const QColor& color) {
    tile_ = color;
    updateGeometry();
    update();
}
void KavloLogo::setImagePath(const QString& path) {
    // Cleared even if the file fails to load: the pixmap is then null and painting takes the
    // accent fallback rather than the SVG.
    drawing_ = false;
    image_ = QPixmap(path);
    update();
}

qreal KavloLogo::tileSide() const { return tile_ ? size_ * 1.28 : size_; }

QSize KavloLogo::sizeHint() const {
    qreal w = tileSide();
    if (wordmark_) {
        // Font, letter spacing and the 0.34 gap must match those in paintEvent, or the name is cut
        // off or leaves spare room.
        QFont f = kitFont(wordmarkSize_.value_or(0.66 * size_), 900);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        w += 0.34 * size_ + QFontMetricsF(f).horizontalAdvance(QStringLiteral("Kavlo"));
    }
    // Rounded up so a fraction is not lost: size 64 on a tile asks for 82 x 82, not 81.
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(tileSide())));
}

void KavloLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal side = tileSide();
    // In right-to-left layouts the tile moves to the right edge and the name goes to its left.
    const qreal tileX = rtl ? width() - side : 0;
    const qreal top = (height() - side) / 2;
    if (tile_) {
        p.setPen(Qt::NoPen);
        p.setBrush(*tile_);
        p.drawRoundedRect(QRectF(tileX, top, side, side), 0.342 * size_, 0.342 * size_);
    }
    const qreal inset = tile_ ? 0.14 * size_ : 0;
    const QRectF iconBox(tileX + inset, top + inset, size_, size_);
    QPainterPath shape;
    shape.addRoundedRect(iconBox, 0.228 * size_, 0.228 * size_);
    if (drawing_) {
        paintLogo(p, iconBox);
    } else if (!image_.isNull()) {
        p.save();
        p.setClipPath(shape);
        // Scaled in device pixels to cover the box, then cropped to its middle. At size 64 and
        // pixel ratio 2 the target is 128 x 128, so a 200 x 100 image becomes 256 x 128 and the
        // source starts at x = 64.
        const QPixmap scaled = image_.scaled((iconBox.size() * devicePixelRatioF()).toSize(), Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation);
        QRectF src(QPointF(), QSizeF(scaled.size()));
        src.moveCenter(QPointF(scaled.width() / 2.0, scaled.height() / 2.0));
        p.drawPixmap(iconBox, scaled, QRectF((scaled.width() - iconBox.width() * devicePixelRatioF()) / 2,
                                             (scaled.height() - iconBox.height() * devicePixelRatioF()) / 2,
                                             iconBox.width() * devicePixelRatioF(), iconBox.height() * devicePixelRatioF()));
        p.restore();
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::accent));
        p.drawPath(shape);
        QRectF glyph(0, 0, 0.62 * size_, 0.62 * size_);
        glyph.moveCenter(iconBox.center());
        paintIcon(p, glyph, Icon::calculator, Qt::white);
    }
    if (wordmark_) {
        QFont f = kitFont(wordmarkSize_.value_or(0.66 * size_), 900);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        p.setFont(f);
        p.setPen(wordmarkColor_);
        const qreal gap = 0.34 * size_;
        // With width 200, size 64 and no tile, the gap is 21.76: left to right the text starts at
        // 85.76, right to left it ends at 114.24.
        const QRectF textBox = rtl ? QRectF(0, 0, tileX - gap, height()) : QRectF(side + gap, 0, width() - side - gap, height());
        // AlignAbsolute stops Qt from swapping left and right by itself in a right-to-left layout,
        // where the side is already chosen here.
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), QStringLiteral("Kavlo"));
    }
}

namespace {
// Paints the round badge with the tinted icon. It borrows a pointer to its owner's icon, so that
// icon must stay at the same address for as long as the disc can paint.
class Disc : public QWidget {
public:
    Disc(const QIcon* icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(62, 62); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::paleFill));
        p.drawEllipse(QRectF(rect()));
        QRectF box(0, 0, 30, 30);
        box.moveCenter(QRectF(rect()).center());
        paintTintedIcon(p, box, *icon_, kavlo::color(kavlo::Token::faint));
    }

private:
    const QIcon* icon_;
};
}  // namespace

KavloEmptyState::KavloEmptyState(const QIcon& icon, const QString& text, QWidget* parent) : QWidget(parent), icon_(icon) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 40, 24, 40);
    layout->setSpacing(16);
    // The icon member was set in the initializer list, so its address already holds a valid icon
    // here.
    disc_ = new Disc(&icon_, this);
    layout->addWidget(disc_, 0, Qt::AlignHCenter);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(kStrongLabel.font());
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::ink));
    label_->setPalette(pal);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("emptyDetail"));
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setFont(kSecondary.font());
    QPalette detailPal = detail_->palette();
    detailPal.setColor(QPalette::WindowText, kSecondary.shownColor());
    detail_->setPalette(detailPal);
    // Hidden until there is a detail, so the layout gives it neither height nor spacing.
    detail_->hide();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(label_);
    texts->addWidget(detail_);
    layout->addLayout(texts);
}

void KavloEmptyState::setDetail(const QString& detail) {
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}
QString KavloEmptyState::detail() const { return detail_->text(); }

void KavloEmptyState::setText(const QString& text) { label_->setText(text); }
QString KavloEmptyState::text() const { return label_->text(); }
void KavloEmptyState::setIcon(const QIcon& icon) {
    // Assigned in place, so the disc's pointer stays good and a repaint is enough.
    icon_ = icon;
    disc_->update();
}
