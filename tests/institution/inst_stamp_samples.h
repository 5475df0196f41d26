#pragma once
// Documents for the stamping tool's tests: PDFs written here (by the toolkit, or object by object
// for the broken and protected ones), plain pictures, and the box of the pixels of one colour.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRect>
#include <QStringList>

#include <functional>
#include <vector>

namespace inst_stamp_samples {

// An A4 PDF of one page per colour, each page filled edge to edge with it.
inline QByteArray filledPdf(const std::vector<QColor>& colours) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (i > 0) writer.newPage();
        painter.fillRect(QRect(-10, -10, 700, 900), colours[i]);
    }
    painter.end();
    return bytes;
}

// A PDF of these objects ("<< ... >>" bodies numbered from 1), with a true cross-reference table;
// `trailerExtra` goes into the trailer (an /Encrypt reference).
inline QByteArray handmadePdf(const QStringList& objects, const QByteArray& trailerExtra = {}) {
    QByteArray out("%PDF-1.4\n");
    std::vector<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i].toLatin1() + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailerExtra + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The smallest rectangle holding every pixel the test accepts (empty when none does).
inline QRect boxOf(const QImage& image, const std::function<bool(QColor)>& accept) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (accept(image.pixelColor(x, y))) box = box.united(QRect(x, y, 1, 1));
    return box;
}

inline bool reddish(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

}  // namespace inst_stamp_samples

namespace inst_stamp_samples {

// A letter of `pages` A4 pages: a heading and lines of text, as a scanned paper would be.
inline QByteArray letterPdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        QFont heading = painter.font();
        heading.setPixelSize(22);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(QRectF(60, 70, 475, 40), Qt::AlignCenter, QStringLiteral("ATTESTATION %1").arg(i + 1));
        QFont body = heading;
        body.setPixelSize(12);
        body.setBold(false);
        painter.setFont(body);
        for (int line = 0; line < 24; ++line)
            painter.drawText(QPointF(70, 150 + line * 20), QStringLiteral("Ligne %1 du document a tamponner, page %2.").arg(line + 1).arg(i + 1));
    }
    painter.end();
    return bytes;
}

// A round blue stamp and a dark signature scribble on a transparent ground.
inline QImage stampPicture() {
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 60, 170), 10));
    p.drawEllipse(QRectF(10, 10, 280, 280));
    p.setPen(QPen(QColor(30, 60, 170), 4));
    p.drawEllipse(QRectF(40, 40, 220, 220));
    QFont f = p.font();
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(40, 40, 220, 220), Qt::AlignCenter, QStringLiteral("CLINIQUE\nATLAS"));
    return image;
}

inline QImage signaturePicture() {
    QImage image(400, 160, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 40), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(QPointF(20, 110));
    path.cubicTo(80, 10, 120, 150, 170, 70);
    path.cubicTo(210, 10, 240, 140, 290, 80);
    path.cubicTo(320, 50, 350, 120, 380, 60);
    p.drawPath(path);
    return image;
}

}  // namespace inst_stamp_samples
