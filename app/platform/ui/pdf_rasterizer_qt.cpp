#include "platform/pdf_rasterizer.h"

#include "platform/document_printer.h"
#include "utils/log.h"

#include <QLibrary>

LibraryPdfRasterizer::LibraryPdfRasterizer(QString library)
    : library_(library.isEmpty() ? QtDocumentPrinter::besideTheProgram() : std::move(library)) {}

LibraryPdfRasterizer::~LibraryPdfRasterizer() = default;

PdfRaster LibraryPdfRasterizer::rasterize(const QByteArray& pdf, double dpi) {
    PdfRasterizer* rasterizer = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!tried_) {
            tried_ = true;
            QLibrary library(library_);
            using Make = PdfRasterizer* (*)();
            const auto make = reinterpret_cast<Make>(library.resolve(KAVLO_NEW_PDF_RASTERIZER_SYMBOL));
            // The library stays loaded for the process, like the printer's.
            if (make) loaded_.reset(make());
            else qCWarning(kavloPlatform).noquote() << "the printing library cannot be loaded:" << library.errorString();
        }
        rasterizer = loaded_.get();
    }
    if (!rasterizer) return {PdfRasterFault::unavailable, {}};
    return rasterizer->rasterize(pdf, dpi);
}
