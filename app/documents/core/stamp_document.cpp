/*
 * Loads a photo or PDF into page pictures, draws marks onto those pages and writes the result as a
 * file. The two loaders fill a StampLoad whose pages are present only when its fault is none.
 * exportStamped then runs the other half: compositePage draws the marks of one page, and png or
 * stampedPdf encodes the pictures before writeWhole puts the bytes on disk. Mark positions and
 * sizes come from stampgeo, always computed from the pixel size of the page being drawn. No state
 * is kept between calls.
 */
#include "documents/core/stamp_document.h"

#include "documents/core/document_error.h"
#include "documents/core/pdf_kit.h"
#include "documents/core/pdf_palette.h"
#include "platform/pdf_rasterizer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

namespace kavlo::institution {

// StampFault::none also falls through to the general failure text, so check the fault before
// asking for its key.
const char* stampFaultKey(StampFault fault) {
    switch (fault) {
    case StampFault::notAnImage: return "doc_stamp_not_image";
    case StampFault::pdfUnreadable: return "doc_stamp_pdf_damaged";
    case StampFault::pdfLocked: return "doc_stamp_pdf_locked";
    case StampFault::pdfNoPages: return "doc_stamp_pdf_empty";
    case StampFault::none:
    case StampFault::unavailable:
    case StampFault::exportFailed: break;
    }
    return "doc_stamp_failed";
}

// The buffer has to be open before the reader uses it. Empty bytes return early with a null image,
// the same result as bytes that cannot be decoded.
QImage decodeImage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);  // a photo's orientation as the camera wrote it
    return reader.read();
}

QImage readImageFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return decodeImage(file.readAll());
}

StampLoad loadPhoto(const QByteArray& bytes) {
    QImage image = decodeImage(bytes);
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {StampFault::notAnImage, {}};
    StampLoad out;
    out.document.kind = StampDocument::Kind::image;
    out.document.pages.push_back(std::move(image));
    return out;
}

// An empty input is refused before the rasterizer is called. Each raster fault maps to one
// StampFault, and the pages are moved out of the raster rather than copied.
StampLoad loadPdf(PdfRasterizer& rasterizer, const QByteArray& pdf) {
    if (pdf.isEmpty()) return {StampFault::pdfUnreadable, {}};
    PdfRaster raster = rasterizer.rasterize(pdf, stampgeo::kRasterDpi);
    switch (raster.fault) {
    case PdfRasterFault::none: break;
    case PdfRasterFault::unreadable: return {StampFault::pdfUnreadable, {}};
    case PdfRasterFault::locked: return {StampFault::pdfLocked, {}};
    case PdfRasterFault::noPages: return {StampFault::pdfNoPages, {}};
    case PdfRasterFault::unavailable: return {StampFault::unavailable, {}};
    }
    // Checked even without a fault, so that a load that succeeds has at least one page.
    if (raster.pages.empty()) return {StampFault::pdfNoPages, {}};
    StampLoad out;
    out.document.kind = StampDocument::Kind::pdf;
    out.document.pages = std::move(raster.pages);
    return out;
}

QColor dateColour() {
    return documents::palette::kStampDate;
}

// Converts a pixel height to points through the device's vertical resolution: 40 pixels at 96 dpi
// give 40 * 72 / 96 = 30 points. The two lower bounds prevent a division by zero and a point size
// of zero or less, which Qt does not accept.
QFont dateFont(double pixels, const QPaintDevice& device) {
    QFont font = documents::pdf::theme().bold;
    font.setBold(true);
    font.setPointSizeF(std::max(0.1, pixels * 72.0 / std::max(1, device.logicalDpiY())));
    return font;
}

// The conversion gives a picture of its own to draw on, so the caller's page stays as it was. It
// also brings indexed pages, on which QPainter cannot draw, into a format it can.
QImage compositePage(const QImage& page, int index, const std::vector<StampMark>& marks) {
    QImage out = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    const QSizeF size(out.width(), out.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const StampMark& mark : marks) {
        if (mark.page != index) continue;
        painter.save();
        // The transform makes the mark's centre the origin, which is why the image and the text
        // below are drawn in rectangles running from minus half to plus half their size. save()
        // and restore() keep one mark's transform from reaching the next.
        painter.setTransform(stampgeo::placement(mark, size));
        if (!mark.image.isNull()) {
            const QSizeF s = stampgeo::imageSize(mark, size.width());
            painter.drawImage(QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), mark.image);
        } else if (!mark.text.isEmpty()) {
            const QFont font = dateFont(stampgeo::dateFontPixels(mark, size.width()), out);
            // Measured on the same image it is drawn on, so the rectangle fits the letters at that
            // image's resolution.
            const QFontMetricsF metrics(font, &out);
            const double w = metrics.horizontalAdvance(mark.text);
            const double h = metrics.height();
            painter.setFont(font);
            painter.setPen(dateColour());
            // Fixed here so that the text is laid out the same way in a right-to-left application.
            painter.setLayoutDirection(Qt::LeftToRight);
            painter.drawText(QRectF(-w / 2, -h / 2, w, h), Qt::AlignCenter | Qt::TextDontClip, mark.text);
        }
        painter.restore();
    }
    painter.end();
    return out;
}

QByteArray stampedPdf(const std::vector<QImage>& pages) {
    namespace pdf = documents::pdf;
    pdf::FlowPage sheet;
    sheet.size = stampgeo::a4Points();
    sheet.margins = stampgeo::a4Margins();
    const QRectF content = QRectF(QPointF(0, 0), sheet.size).marginsRemoved(sheet.margins);
    // One block of the whole content area per page: the flow puts each on a page of its own.
    std::vector<pdf::BlockPtr> blocks;
    blocks.reserve(pages.size());
    for (const QImage& picture : pages) {
        // Each block holds its own QImage handle, because drawing happens later, inside
        // renderFlow. The pixels are shared, not copied.
        blocks.push_back(pdf::custom(content.size(), [picture, content](QPainter& painter, const QRectF& box, const pdf::Context&) {
            // The target is in page coordinates, while the flow says where the block really lies.
            // Shifting by the difference keeps the picture in place, and the shift is zero when
            // the block starts at the content's top left corner.
            const QRectF target = stampgeo::onA4(QSizeF(picture.size())).translated(box.topLeft() - content.topLeft());
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture);
            painter.restore();
        }));
    }
    return pdf::renderFlow(sheet, blocks, QString());
}

namespace {
// QSaveFile writes to a temporary file and only commit() puts it under the final name. After a
// short write or a failed commit, an earlier file of that name is still whole.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}
}  // namespace

StampExport exportStamped(const StampDocument& document, const std::vector<StampMark>& marks, const QString& folder,
                          qint64 epochMs) {
    // mkpath also succeeds when the folder already exists.
    if (document.pages.empty() || folder.isEmpty() || !QDir().mkpath(folder)) return {StampFault::exportFailed, {}};
    const auto marked = [&marks](int index) {
        return std::any_of(marks.begin(), marks.end(), [index](const StampMark& m) { return m.page == index; });
    };
    const QString stem = QDir(folder).filePath(QStringLiteral("doc_") + QString::number(epochMs));
    try {
        if (document.kind == StampDocument::Kind::image) {
            // A photo has only page 0, so marks set on another page are not drawn.
            const QImage page = compositePage(document.pages.front(), 0, marks);
            const QByteArray bytes = png(page);
            const QString path = stem + QStringLiteral(".png");
            if (page.isNull() || bytes.isEmpty() || !writeWhole(path, bytes)) return {StampFault::exportFailed, {}};
            return {StampFault::none, path};
        }
        // Only the pages that carry a mark are drawn again.
        std::vector<QImage> pages;
        pages.reserve(document.pages.size());
        for (std::size_t i = 0; i < document.pages.size(); ++i) {
            pages.push_back(marked(int(i)) ? compositePage(document.pages[i], int(i), marks) : document.pages[i]);
            // One page that cannot be drawn stops the export before anything is written, so no
            // file with a missing page results.
            if (pages.back().isNull()) return {StampFault::exportFailed, {}};
        }
        const QByteArray bytes = stampedPdf(pages);
        const QString path = stem + QStringLiteral(".pdf");
        if (bytes.isEmpty() || !writeWhole(path, bytes)) return {StampFault::exportFailed, {}};
        return {StampFault::none, path};
    } catch (const documents::DocumentError&) {
        // Only a DocumentError becomes a fault here; other exceptions pass on to the caller.
        return {StampFault::exportFailed, {}};
    }
}

}  // namespace kavlo::institution
