#include "widgets/barcode_wedge_listener.h"

#include "ui/kavlo_modal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

BarcodeWedgeListener::BarcodeWedgeListener(QWidget* wrapped, std::function<void(const QString&)> onScan,
                                           const Clock& clock, QWidget* parent)
    : QWidget(parent), wrapped_(wrapped), onScan_(std::move(onScan)), wedge_(clock, [this](const QString& code) { takeScan(code); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (wrapped_) layout->addWidget(wrapped_);
    qApp->installEventFilter(this);
}

BarcodeWedgeListener::~BarcodeWedgeListener() {
    qApp->removeEventFilter(this);
}

void BarcodeWedgeListener::takeScan(const QString& code) {
    if (!KavloModalHost::openOver(this)) {
        if (onScan_) onScan_(code);
        return;
    }
    // Held: the characters of the scan went to the focused field of the page as typed keys.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()); edit && edit->text().endsWith(code)) {
        edit->setText(edit->text().chopped(code.size()));
    }
}

bool BarcodeWedgeListener::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // Another screen is in view: its keys are its own.
    if (!isVisible()) return false;
    // A key event is delivered to the window first and then handed on to the focused widget and
    // its parents; look at it once, where it enters the application (the window), so that the
    // Enter of a scan can be swallowed before any control sees it.
    if (!watched->isWindowType()) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    BarcodeWedge::Key k;
    k.press = type == QEvent::KeyPress;
    k.autoRepeat = key->isAutoRepeat();
    k.enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    k.text = key->text();
    return wedge_.handleKey(k);
}
