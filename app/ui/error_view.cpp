/*
 * Shows a failure as a red panel that can offer a retry, and builds widgets so that an exception
 * ends up as such a panel. The panel's layout holds the label, with the retry button added below
 * it on demand.
 */
#include "ui/error_view.h"

#include "ui/kavlo_button.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

ErrorView::ErrorView(const QString& message, QWidget* parent) : QFrame(parent), message_(message) {
    setObjectName(QStringLiteral("errorView"));
    setAutoFillBackground(true);
    // The automatic background fill uses the palette's Window colour, so this change is what turns
    // the panel red.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xCD, 0xD2));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    label_ = new QLabel(message, this);
    QFont f = label_->font();
    f.setPixelSize(12);
    label_->setFont(f);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label_);
}

void ErrorView::setMessage(const QString& message) {
    message_ = message;
    label_->setText(message);
}

void ErrorView::setRetry(const QString& label, std::function<void()> retry) {
    if (!retry) {
        delete retry_;
        // Nulling the pointer lets a later call create a new button.
        retry_ = nullptr;
        return;
    }
    if (!retry_) {
        retry_ = new KavloButton(label, this);
        retry_->setObjectName(QStringLiteral("errorRetry"));
        layout()->addWidget(retry_);
        layout()->setAlignment(retry_, Qt::AlignHCenter);
    }
    // A button kept from an earlier call takes the new label and callback here, so repeated calls
    // do not stack buttons.
    retry_->setLabel(label);
    retry_->setOnPressed(std::move(retry));
}

QWidget* buildGuarded(const std::function<QWidget*()>& build, QWidget* parent) {
    try {
        QWidget* w = build();
        if (w) {
            // Reparenting hides a widget in Qt, so one already under this parent is left alone.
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
