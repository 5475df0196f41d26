#pragma once
// KavloLogo: the product's icon, optionally on a coloured tile and with the product name beside it.
// KavloEmptyState: the placeholder where a list or table has nothing to show.

#include "ui/kavlo_icons.h"
#include "ui/kavlo_paint.h"

#include <QWidget>

#include <optional>

class QLabel;

class KavloLogo : public QWidget {
    Q_OBJECT
public:
    explicit KavloLogo(int size = 64, QWidget* parent = nullptr);

    void setWordmark(bool on, const QColor& color = QColor::fromRgba(kavlo::kInk), std::optional<qreal> fontSize = {});
    void setTileColor(const QColor& color);
    // The icon image; the app icon resource by default. A missing image draws the teal fallback.
    void setImagePath(const QString& path);
    bool usesFallback() const { return image_.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal tileSide() const;
    int size_;
    bool wordmark_ = false;
    QColor wordmarkColor_ = QColor::fromRgba(kavlo::kInk);
    std::optional<qreal> wordmarkSize_;
    std::optional<QColor> tile_;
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
