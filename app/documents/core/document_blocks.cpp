/*
 * Builds the small blocks that page layouts share and loads pictures for them. The block functions
 * only describe content; pageFooter returns a function to be called with a page's number and the
 * page count.
 */
#include "documents/core/document_blocks.h"

#include "documents/core/document_text.h"
#include "documents/core/pdf_palette.h"

#include <QImageReader>

namespace kavlo::documents {

using namespace pdf;
using namespace palette;

BlockPtr docNoBox(const QString& docNo, const QString& language) {
    if (docNo.trimmed().isEmpty()) return nullptr;
    BoxSpec spec;
    spec.padding = QMarginsF(10, 6, 10, 6);
    spec.fill = kShade;
    spec.border = kFrame;
    spec.borderWidth = 0.8;
    spec.radius = 6;
    return box(column({text(t(language, "doc_number"), Style{7.5, false, kGrey}, Align::center, false),
                       text(docNo, Style{13, true}, Align::center, false)}),
               spec);
}

BlockPtr totalRow(const QString& label, const QString& value, bool rtl) {
    return column({space(2),
                   row({flex(text(label, Style{10, false, kGrey}, Align::start, rtl)),
                        naturalWidth(text(keepLtr(value), Style{10, true}, Align::end, rtl))},
                       8),
                   space(2)});
}

std::function<BlockPtr(int, int)> pageFooter(const QString& language) {
    // The language is captured by copy, since the returned function outlives this call.
    return [language](int number, int pages) {
        return column({space(8), text(t(language, "page") + u' ' +
                                          keepLtr(QString::number(number) + QStringLiteral(" / ") + QString::number(pages)),
                                      Style{9, false, kGrey}, Align::center, false)});
    };
}

QImage readDocumentImage(const QString& path) {
    if (path.trimmed().isEmpty()) return {};
    QImageReader reader(path.trimmed());
    // Must be set before read(), which applies the turn.
    reader.setAutoTransform(true);
    // size() is asked before decoding. The product is taken in 64 bits because 50000 by 50000
    // would overflow an int; 8000 by 5000 is exactly at the limit and still read.
    if (const QSize size = reader.size(); size.isValid() && qint64(size.width()) * size.height() > 40'000'000) return {};
    return reader.read();
}

}  // namespace kavlo::documents
