#pragma once
// KavloLogo: the program's logo (resources/logo/kavlo_logo.svg, drawn sharp at any size), optionally
// on a coloured tile and with the product name beside it.
// KavloEmptyState: the placeholder where a list or table has nothing to show.

#include "ui/kavlo_icons.h"
#include "ui/kavlo_paint.h"

#include <QWidget>

#include <optional>

class QLabel;
class QSvgRenderer;

namespace kavlo {
// Where the logo's drawing lives in the resources.
inline constexpr const char* kLogoPath = ":/logo/kavlo_logo.svg";
// Draws the logo into `box` (square); false when the drawing is missing.
bool paintLogo(QPainter& painter, const QRectF& box);
// The logo drawn in the sizes a window and a task bar ask for (16 to 256 pixels), with a drawing
// of its own: any thread may call it (the program draws them on a worker at its start).
QList<QImage> logoIconImages();
// Those images as an icon (the window's icon); the UI thread.
QIcon logoIcon(const QList<QImage>& images);
// Both of the above.
QIcon logoIcon();
}  // namespace kavlo

class KavloLogo : public QWidget {
    Q_OBJECT
public:
    explicit KavloLogo(int size = 64, QWidget* parent = nullptr);

    void setWordmark(bool on, const QColor& color = kavlo::color(kavlo::Token::ink), std::optional<qreal> fontSize = {});
    void setTileColor(const QColor& color);
    // An image in place of the logo's drawing. A missing image draws the teal fallback.
    void setImagePath(const QString& path);
    bool usesFallback() const { return !drawing_ && image_.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal tileSide() const;
    int size_;
    bool wordmark_ = false;
    QColor wordmarkColor_ = kavlo::color(kavlo::Token::ink);
    std::optional<qreal> wordmarkSize_;
    std::optional<QColor> tile_;
    bool drawing_ = true;  // the logo's own drawing; false once an image replaced it
    QPixmap image_;
};

class KavloEmptyState : public QWidget {
    Q_OBJECT
public:
    KavloEmptyState(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    KavloEmptyState(kavlo::Icon glyph, const QString& text, QWidget* parent = nullptr)
        : KavloEmptyState(kavlo::icon(glyph), text, parent) {}
    void setText(const QString& text);
    QString text() const;
    void setIcon(const QIcon& icon);
    // A smaller grey line under the text saying what will appear here; none when empty.
    void setDetail(const QString& detail);
    QString detail() const;

private:
    QWidget* disc_;
    QLabel* label_;
    QLabel* detail_;
    QIcon icon_;
};
