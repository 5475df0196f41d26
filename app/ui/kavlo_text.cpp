#include "ui/kavlo_text.h"

#include <QPalette>

namespace kavlo {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent) {
    return label(text, kitFont(pixelSize, weight), color, parent);
}

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent) {
    return label(text, style.font(), QColor::fromRgba(style.color), parent);
}

}  // namespace kavlo
