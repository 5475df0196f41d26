/*
 * Turns a text into Code 128 bars measured in modules, and wraps them in a drawable block with the
 * text as caption. code128Bars has zint encode the text and lay out its vector, then rebases the
 * rectangles so that the first bar starts at 0. code128Block encodes while the block is being
 * built, so a text that cannot be encoded throws before anything is painted.
 */
#include "documents/core/code128.h"

#include "documents/core/document_error.h"
#include "documents/core/pdf_palette.h"

#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kavlo::documents {

std::optional<BarcodeBars> code128Bars(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // The deleter frees the symbol and the vector it owns on every return, so the bars are copied
    // out before then.
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return std::nullopt;
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray utf8 = text.toUtf8();
    // Codes below ZINT_ERROR are warnings and still leave a usable symbol.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size())) >= ZINT_ERROR)
        return std::nullopt;
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) return std::nullopt;
    // The vector's unit is the module times the symbol's scale; the bars are its foreground rectangles.
    const double unit = symbol->scale > 0 ? symbol->scale : 1;
    BarcodeBars out;
    double first = std::numeric_limits<double>::max(), last = 0;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        if (r->colour != -1) continue;
        out.bars.push_back({r->x / unit, r->width / unit});
        first = std::min(first, double(r->x) / unit);
        last = std::max(last, double(r->x + r->width) / unit);
    }
    if (out.bars.empty()) return std::nullopt;
    std::sort(out.bars.begin(), out.bars.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    // Drops the blank margin before the first bar: bars running from 10 to 78 become 0 to 68,
    // which gives 68 modules.
    for (BarcodeBars::Bar& bar : out.bars) bar.start -= first;
    out.modules = last - first;
    return out;
}

pdf::BlockPtr code128Block(const QString& text, QSizeF size, double textSize) {
    std::optional<BarcodeBars> bars = code128Bars(text);
    if (!bars) throw DocumentError(DocumentErrorCode::barcodeFailed, text);
    const double captionHeight = textSize * 1.4;
    const double barsHeight = std::max(1.0, size.height() - captionHeight);
    // The bars are moved into the painter function because it runs after this function has
    // returned.
    pdf::BlockPtr drawing = pdf::custom(QSizeF(size.width(), barsHeight),
                                        [bars = std::move(*bars)](QPainter& painter, const QRectF& box, const pdf::Context&) {
                                            // A box 136 wide over 68 modules gives 2 per module.
                                            const double module = box.width() / bars.modules;
                                            painter.save();
                                            // An outline would widen each bar and narrow the gaps.
                                            painter.setPen(Qt::NoPen);
                                            painter.setBrush(palette::kBarInk);
                                            for (const BarcodeBars::Bar& bar : bars.bars)
                                                painter.drawRect(QRectF(box.left() + bar.start * module, box.top(),
                                                                        bar.width * module, box.height()));
                                            painter.restore();
                                        });
    pdf::BlockPtr caption = pdf::text(text, pdf::Style{textSize, false, palette::kBarInk}, pdf::Align::center, false, 1);
    return pdf::box(pdf::column({drawing, caption}), pdf::BoxSpec{QMarginsF(), Qt::transparent, Qt::transparent, 0, 0, size.width()});
}

}  // namespace kavlo::documents
