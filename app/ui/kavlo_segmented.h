#pragma once
// KavloSegmented: a compact switch between a few values, pills on a pale track. It keeps no choice
// of its own: a tap reports the pill's value (also for the pill already selected) and the screen
// sets the new selection.

#include "ui/kavlo_paint.h"

#include <QVariant>
#include <QVector>
#include <QWidget>

#include <functional>

struct KavloSegment {
    QIcon icon;
    QString label;
    QVariant value;
};

class KavloSegmented : public QWidget {
    Q_OBJECT
public:
    explicit KavloSegmented(QWidget* parent = nullptr);
    KavloSegmented(QVector<KavloSegment> segments, QVariant selected, std::function<void(const QVariant&)> onChanged,
                   QWidget* parent = nullptr);

    void setSegments(QVector<KavloSegment> segments);
    void setSelected(const QVariant& value);
    void setOnChanged(std::function<void(const QVariant&)> onChanged) { onChanged_ = std::move(onChanged); }
    QVariant selected() const { return selected_; }
    const QVector<KavloSegment>& segments() const { return segments_; }

    // The pill boxes in widget coordinates, in segment order (reading order follows the direction).
    QVector<QRectF> pillRects() const;
    int hoveredIndex() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void changed(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // Reached with Tab it shows a teal ring; the arrows choose the pill beside the selected one.
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void report(const QVariant& value);
    qreal pillWidth(const KavloSegment& s, bool selected) const;
    int indexAt(const QPointF& pos) const;

    QVector<KavloSegment> segments_;
    QVariant selected_;
    std::function<void(const QVariant&)> onChanged_;
    int hovered_ = -1;
    int pressed_ = -1;
    QVariantAnimation* slide_;  // eases the selected pill's fill from the old pill to the new one
    int previous_ = -1;
};
