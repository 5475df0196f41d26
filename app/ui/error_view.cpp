#include "ui/error_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

ErrorView::ErrorView(const QString& message, QWidget* parent) : QFrame(parent), message_(message) {
    setObjectName(QStringLiteral("errorView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xCD, 0xD2));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* label = new QLabel(message, this);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
}

QWidget* buildGuarded(const std::function<QWidget*()>& build, QWidget* parent) {
    try {
        QWidget* w = build();
        if (w) {
            if (parent && w->parent() != parent) w->setParent(parent);
            return w;
        }
        return new ErrorView(QStringLiteral("Nothing was built"), parent);
    } catch (const std::exception& e) {
        return new ErrorView(QString::fromUtf8(e.what()), parent);
    } catch (...) {
        return new ErrorView(QStringLiteral("Unknown error"), parent);
    }
}
