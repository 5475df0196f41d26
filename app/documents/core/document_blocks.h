#pragma once
// The blocks the A4 layouts share (the shop's invoice and quote, the institution's documents): the
// document-number box, a row of a totals block, the page footer, and an image file as a page reads
// it. One copy of each, so every layout prints them alike.

#include "documents/core/pdf_kit.h"

#include <QImage>
#include <QString>

#include <functional>

namespace kavlo::documents {

// "Document number" in 7.5 pt grey over the number, untrimmed, in bold 13 pt, centred in a shaded,
// framed box, always left to right; null when the number is blank.
pdf::BlockPtr docNoBox(const QString& docNo, const QString& language);

// One row of a totals block: the label at the start in 10 pt grey, the value at the end in bold
// 10 pt, 2 pt of space above and below.
pdf::BlockPtr totalRow(const QString& label, const QString& value, bool rtl);

// "Page", the page number, " / " and the count, in 9 pt grey, centred, 8 pt under the content.
std::function<pdf::BlockPtr(int page, int pages)> pageFooter(const QString& language);

// The image of a file, turned as its orientation says; a null image for an empty path, a missing
// or unreadable file, or one too big for a page's small picture (it is left out, never decoded whole).
QImage readDocumentImage(const QString& path);

}  // namespace kavlo::documents
