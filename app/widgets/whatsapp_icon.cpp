#include "widgets/whatsapp_icon.h"

#include <QPainter>
#include <QSvgRenderer>

const char* WhatsAppIcon::pathData() {
    // Outer bubble with its tail at the lower left, the inner edge of the ring, then the handset.
    return "M12 2A10 10 0 0 0 3.4 17.1L2 22l5.1-1.3A10 10 0 1 0 12 2z"
           "M12 3.8a8.2 8.2 0 1 1-4.3 15.2l-.3-.2-3 .8.8-2.9-.2-.3A8.2 8.2 0 0 1 12 3.8z"
           "M9 6.9c-.3-.1-.6 0-.9.2l-.9.9c-.6.6-.8 1.5-.5 2.4.9 2.6 3.3 5.1 5.9 6.2.9.4 1.9.2 2.5-.4"
           "l.8-.8c.3-.3.3-.8 0-1.1l-1.6-1.3c-.3-.2-.7-.2-1 0l-.8.7c-1.3-.6-2.4-1.7-3-3l.7-.8c.2-.3.2-.7 0-1z";
}

WhatsAppIcon::WhatsAppIcon(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
}

void WhatsAppIcon::paintEvent(QPaintEvent*) {
    static const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                                    "<path fill=\"#00695C\" fill-rule=\"evenodd\" d=\"") +
                                  pathData() + QByteArrayLiteral("\"/></svg>");
    QSvgRenderer renderer(svg);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size_, size_));
}
