#pragma once
// Turning the pages of a PDF into pictures (the stamping tool's pages). Poppler does the work in
// the printing library (data/printing.so), which the program loads at the first use, as it does for
// a print: the program's start does not load poppler. `rasterize` blocks; callers run it on a
// worker, never on the window's thread.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// Why a PDF gave no pages.
enum class PdfRasterFault {
    none,
    unreadable,  // not a PDF, damaged beyond repair, or a page that cannot be drawn
    locked,      // encrypted with a password
    noPages,     // read, but it has no page
    unavailable, // the printing library cannot be loaded
};

struct PdfRaster {
    PdfRasterFault fault = PdfRasterFault::none;
    std::vector<QImage> pages;  // every page in order at the asked resolution; empty on a fault
};

class PdfRasterizer {
public:
    virtual ~PdfRasterizer() = default;
    // Every page at `dpi` dots per inch (the page's points times dpi / 72), all or nothing.
    virtual PdfRaster rasterize(const QByteArray& pdf, double dpi) = 0;
};

// The printing library's rasterizer, loaded at the first call (from any thread; one load).
class LibraryPdfRasterizer final : public PdfRasterizer {
public:
    // The printing library beside the program's own (QtDocumentPrinter::besideTheProgram()).
    explicit LibraryPdfRasterizer(QString library = {});
    ~LibraryPdfRasterizer() override;
    PdfRaster rasterize(const QByteArray& pdf, double dpi) override;

private:
    QString library_;
    std::mutex mutex_;
    std::unique_ptr<PdfRasterizer> loaded_;
    bool tried_ = false;
};

// What the printing library exports: a new rasterizer, owned by the caller.
#define KAVLO_NEW_PDF_RASTERIZER_SYMBOL "kavlo_new_pdf_rasterizer"
