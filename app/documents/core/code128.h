#pragma once
// A Code 128 barcode of a text, encoded by zint (which picks the code sets) and drawn as black bars
// in a block of a fixed size, with the text printed under the bars.

#include "documents/core/pdf_kit.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace kavlo::documents {

struct BarcodeBars {
    struct Bar {
        double start = 0;  // in modules from the first bar
        double width = 0;  // in modules
    };
    std::vector<Bar> bars;
    double modules = 0;  // from the first bar's start to the last bar's end
};

// The bars of the text; none when Code 128 cannot hold it (empty, or a character outside Latin-1).
std::optional<BarcodeBars> code128Bars(const QString& text);

// The bars stretched over `size` less the text line, the text centred under them in `textSize`
// points; throws DocumentError(barcodeFailed) naming the text when it cannot be encoded.
pdf::BlockPtr code128Block(const QString& text, QSizeF size, double textSize);

}  // namespace kavlo::documents
