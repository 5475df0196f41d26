// The stamping tool's pages: each page of a PDF drawn by poppler into a picture, in the printing
// library so that the program's start does not load poppler (platform/pdf_rasterizer.h).

#include "platform/pdf_rasterizer.h"

#include <poppler-qt6.h>

#include <memory>

namespace {

class PopplerPdfRasterizer final : public PdfRasterizer {
public:
    PdfRaster rasterize(const QByteArray& pdf, double dpi) override {
        std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
        if (!document) return {PdfRasterFault::unreadable, {}};
        if (document->isLocked()) return {PdfRasterFault::locked, {}};
        const int count = document->numPages();
        if (count < 1) return {PdfRasterFault::noPages, {}};
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        // Poppler draws the page on its paper colour (white unless set), so a page has no see-through
        // background.
        PdfRaster out;
        out.pages.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<Poppler::Page> page = document->page(i);
            if (!page) return {PdfRasterFault::unreadable, {}};
            QImage image = page->renderToImage(dpi, dpi);
            if (image.isNull()) return {PdfRasterFault::unreadable, {}};
            out.pages.push_back(image.convertToFormat(QImage::Format_RGB32));
        }
        return out;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT PdfRasterizer* kavlo_new_pdf_rasterizer() {
    return new PopplerPdfRasterizer;
}
