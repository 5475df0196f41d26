#pragma once
// The one label helper of the screens and widgets: plain text in the kit's face (kavlo_tokens.h)
// at a size and weight, or in one of the kit's text styles, in a colour (from the tokens).

#include "ui/kavlo_tokens.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace kavlo {

QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
QLabel* label(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

}  // namespace kavlo
