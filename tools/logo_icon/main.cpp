// Writes the Windows program's icon (runner/win32/resources/app_icon.ico) from the logo's drawing
// (resources/logo/kavlo_logo.svg): one PNG image per size, which every Windows since Vista reads.
//   kavlo_logo_icon <logo.svg> <out.ico>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

// Takes an int for the callers' convenience and keeps its low 16 bits; the icon format stores its
// numbers low byte first, so 32 is written as 20 00 in hex.
void putLe16(QByteArray& out, int v) {
    char b[2];
    qToLittleEndian<quint16>(static_cast<quint16>(v), b);
    out.append(b, 2);
}

void putLe32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

}  // namespace

// Exits with 2 for a wrong call and 1 for a file that cannot be read or written, so a build step
// can tell them apart.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kavlo_logo_icon <logo.svg> <out.ico>\n");
        return 2;
    }
    QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int sides[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> pngs;
    for (const int side : sides) {
        QImage image(side, side, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves
        // the background open.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // The painter has to let go of the image before it is saved.
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray out;
    putLe16(out, 0);  // reserved
    putLe16(out, 1);  // an icon
    putLe16(out, static_cast<int>(pngs.size()));
    // The image data starts after the 6-byte header and one 16-byte entry per image: with seven
    // sizes, at 6 + 16 * 7 = 118.
    quint32 offset = 6 + 16 * static_cast<quint32>(pngs.size());
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        // pngs was filled in the order of sides, so one index serves both.
        const int side = sides[i];
        out.append(static_cast<char>(side >= 256 ? 0 : side));  // 0 means 256
        out.append(static_cast<char>(side >= 256 ? 0 : side));
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        putLe16(out, 1);   // colour planes
        putLe16(out, 32);  // bits per pixel
        putLe32(out, static_cast<quint32>(pngs[i].size()));
        putLe32(out, offset);
        // The next image starts where this one ends, so the data must be appended below in the
        // order of the entries.
        offset += static_cast<quint32>(pngs[i].size());
    }
    for (const QByteArray& png : pngs) out.append(png);
    QFile file(QString::fromLocal8Bit(argv[2]));
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
