#pragma once
// KavloSpinner: the kit's turning ring for a wait without a known end (one turn a second). It
// turns only while shown, so a spinner on a hidden page costs nothing. A button's own wait is
// KavloButton::setLoading.

#include <QTimer>
#include <QWidget>

class KavloSpinner : public QWidget {
    Q_OBJECT
public:
    // A ring `side` wide with strokes `stroke` thick.
    KavloSpinner(int side, qreal stroke, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    bool turning() const { return timer_.isActive(); }
    qreal phase() const { return phase_; }
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int side_;
    qreal stroke_;
    QColor color_;
    QTimer timer_;
    qreal phase_ = 0;
};
