#pragma once
// The stamping tool's document: its pages as pictures (a photo, or every page of a PDF at 150 dpi),
// the organisation's stamp and signature read from their files, a page with its marks drawn in,
// and the stamped file: a PNG for a photo, an A4 PDF with 2 cm margins for a PDF. Every function
// here may run on a worker; none touches a widget.

#include "institution/core/inst_stamp_geometry.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

class PdfRasterizer;
class QPaintDevice;

namespace kavlo::institution {

// Why a document could not be read or written; each has its message (stampFaultKey).
enum class StampFault {
    none,
    notAnImage,     // a photo whose bytes no image decoder reads
    pdfUnreadable,  // not a PDF, or damaged
    pdfLocked,      // protected by a password
    pdfNoPages,
    unavailable,    // the PDF reader cannot be loaded
    exportFailed,   // a page that cannot be drawn, a PDF that cannot be made, a file that cannot be written
};
// The text key of the fault's message.
const char* stampFaultKey(StampFault fault);

struct StampDocument {
    enum class Kind { image, pdf };
    Kind kind = Kind::image;
    std::vector<QImage> pages;  // in order; their pixel sizes are the pages' sizes
};

struct StampLoad {
    StampFault fault = StampFault::none;
    StampDocument document;  // no page on a fault
};

// The first frame of any image the decoders know (PNG, JPEG ...); null when none reads the bytes.
QImage decodeImage(const QByteArray& bytes);
// The image of a file; null for an empty path, a missing file or one that is not an image.
QImage readImageFile(const QString& path);

// A photo as a one-page document.
StampLoad loadPhoto(const QByteArray& bytes);
// Every page of a PDF at 150 dpi.
StampLoad loadPdf(PdfRasterizer& rasterizer, const QByteArray& pdf);

// The colour a date mark is written in (the paper's, whatever the screen's theme).
QColor dateColour();
// The bold face a date mark is written in, `pixels` high on `device` (the documents' own face, so
// the screen and the file show the same letters).
QFont dateFont(double pixels, const QPaintDevice& device);

// Page `index` of `page` with the marks of that page drawn in, in their order, at the page's own
// pixel size; what of a mark lies outside the page is cut.
QImage compositePage(const QImage& page, int index, const std::vector<StampMark>& marks);

// The A4 PDF of the pages, one page each, every page's picture placed by stampgeo::onA4.
QByteArray stampedPdf(const std::vector<QImage>& pages);

struct StampExport {
    StampFault fault = StampFault::none;
    QString path;  // the file written
};
// Writes "<folder>/doc_<ms>.png" for a photo (its page with the marks) or "<folder>/doc_<ms>.pdf"
// (each page with marks drawn again, the others as they were read). A file of that name is replaced.
StampExport exportStamped(const StampDocument& document, const std::vector<StampMark>& marks, const QString& folder,
                          qint64 epochMs);

}  // namespace kavlo::institution
