#pragma once
// The WhatsApp glyph (a telephone handset inside a round speech bubble) in dark teal, drawn from
// one inline vector path on a 24 by 24 view box and scaled to the size given.

#include <QWidget>

class WhatsAppIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb color = 0xFF00695C;
    // The drawing's path data (24 by 24, even-odd fill).
    static const char* pathData();

    explicit WhatsAppIcon(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
};
