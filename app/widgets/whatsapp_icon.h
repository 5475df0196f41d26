#pragma once
// The WhatsApp mark of the icon catalogue (a telephone handset inside a round speech bubble) in
// dark teal, at the size given.

#include "ui/kavlo_tokens.h"

#include <QWidget>

class WhatsAppIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr kavlo::Token color = kavlo::Token::accentDeep;
    explicit WhatsAppIcon(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
};
