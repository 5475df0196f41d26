#pragma once
// KavloSpinner: the kit's turning ring for a wait without a known end. It turns only while shown,
// so a spinner on a hidden page costs nothing.

#include <QTimer>
#include <QWidget>

class KavloSpinner : public QWidget {
    Q_OBJECT
public:
    explicit KavloSpinner(QWidget* parent = nullptr, int side = 36, const QColor& color = QColor::fromRgba(0xFF00897B));

    bool turning() const { return timer_.isActive(); }
    qreal phase() const { return phase_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer timer_;
    QColor color_;
    qreal phase_ = 0;
};
