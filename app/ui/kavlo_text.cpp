#include "ui/kavlo_text.h"

#include <QEvent>
#include <QPalette>

namespace kavlo {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent, const LabelOptions& options) {
    QLabel* l = options.align ? new DirLabel(text, *options.align, parent) : new QLabel(text, parent);
    if (options.hinted) {
        QFont hinted = font;
        hinted.setHintingPreference(QFont::PreferDefaultHinting);
        l->setFont(hinted);
    } else {
        l->setFont(font);
    }
    if (options.wordWrap) l->setWordWrap(true);
    if (options.passesClicks) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (options.colorRule) {
        setLabelColor(l, color);
    } else {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color);
        l->setPalette(pal);
    }
    return l;
}

QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent,
              const LabelOptions& options) {
    return label(text, kitFont(pixelSize, weight), color, parent, options);
}

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent, const LabelOptions& options) {
    return label(text, style.font(), QColor::fromRgba(style.color), parent, options);
}

void setLabelColor(QLabel* label, const QColor& color) {
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alphaF()));
}

DirLabel::DirLabel(const QString& text, Qt::Alignment logical, QWidget* parent) : QLabel(text, parent), logical_(logical) {
    setTextFormat(Qt::PlainText);
    applyAlignment();
}

void DirLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange) applyAlignment();
}

void DirLabel::applyAlignment() {
    // Qt aligns each paragraph by its own direction; fix the side so every line starts at the
    // layout's start edge.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment vertical = logical_ & Qt::AlignVertical_Mask;
    Qt::Alignment horizontal = logical_ & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignAbsolute) {
        setAlignment(logical_);
        return;
    }
    if (horizontal & Qt::AlignLeft) horizontal = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    else if (horizontal & Qt::AlignRight) horizontal = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    setAlignment(horizontal | vertical);
}

}  // namespace kavlo
