#pragma once
// The WhatsApp mark of the icon catalogue (a telephone handset inside a round speech bubble) in
// dark teal, at the size given.

#include <QWidget>

class WhatsAppIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb color = 0xFF00695C;
    explicit WhatsAppIcon(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
};
