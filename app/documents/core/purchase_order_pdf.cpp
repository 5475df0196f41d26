/*
 * Lays a purchase order out as a list of blocks and shortens its line table when the result runs
 * past one A4 page. One lambda builds the whole list for a given number of shown lines, so the
 * first attempt, the trials of the search and the final page share the same layout code. The page
 * count decides the path: a full list that fits is rendered as it is, otherwise a binary search
 * picks how many lines to show and a counter row stands for the rest.
 */
#include "documents/core/purchase_order_pdf.h"

#include "documents/core/document_text.h"
#include "documents/core/pdf_kit.h"
#include "documents/core/pdf_palette.h"
#include "documents/core/shop_pdf.h"
#include "inventory/core/purchase_rules.h"
#include "inventory/core/purchase_share.h"

namespace kavlo::documents {

using namespace pdf;
using namespace palette;

namespace {
constexpr double kMargin = 32;

// One strong colour serves both the bold label and the thin border, so a caller chooses just an
// ink and a pale fill.
BlockPtr chip(const QString& label, QColor ink, QColor fill, double size) {
    BoxSpec spec;
    spec.padding = QMarginsF(8, 3, 8, 3);
    spec.fill = fill;
    spec.border = ink;
    spec.borderWidth = 0.8;
    spec.radius = 6;
    return box(text(label, Style{size, true, ink}, Align::center, false), spec);
}
}  // namespace

QByteArray buildPurchaseOrderPdf(const Json& order, const QString& currency, const QString& lang) {
    const bool rtl = lang == QLatin1String("ar");
    // Compared exactly: an order with another status gets the orange pending chip.
    const bool received = json::text(order, "status") == QLatin1String("received");
    const bool credit = json::boolean(order, "onCredit");
    auto cell = [rtl](const QString& value, Style style) { return flex(text(value, style, Align::center, rtl)); };
    auto lineRow = [&](const Json& l, bool shaded) {
        BoxSpec spec;
        spec.padding = QMarginsF(4, 5, 4, 5);
        spec.fill = shaded ? kRowShade : kPaper;
        return box(row({cell(json::text(l, "product"), Style{11}), cell(keepLtr(inventory::purchaseQtyLabel(l, lang)), Style{11}),
                        cell(keepLtr(moneyText(inventory::purchaseLinePrice(l), currency)), Style{11}),
                        cell(keepLtr(moneyText(inventory::purchaseLineTotal(l), currency)), Style{11})}),
                   spec);
    };

    BoxSpec header;
    header.padding = QMarginsF(4, 6, 4, 6);
    header.fill = kPurple;
    const Style head{11, true, kPaper};
    BoxSpec totalBox;
    totalBox.padding = QMarginsF(12, 12, 12, 12);
    totalBox.fill = kPurpleTint;
    totalBox.border = kPurpleBorder;
    totalBox.borderWidth = 1;
    totalBox.radius = 8;
    const QString note = json::text(order, "note").trimmed();

    // The total count is passed apart from the shown count so that a shortened list can say how
    // many lines it leaves out, and so that trial layouts are measured with that extra row in
    // place.
    auto blocksWith = [&](std::size_t shown, std::size_t all, const std::vector<Json>& lines) {
        std::vector<BlockPtr> blocks{
            row({flex(text(t(lang, "purchase_order"), Style{22, true}, Align::start, rtl)),
                 naturalWidth(received ? chip(t(lang, "purchase_received"), kGreen, kGreenTint, 12)
                                       : chip(t(lang, "purchase_pending"), kOrange, kOrangeTint, 12))}),
            space(4),
            text(keepLtr(inventory::purchaseDateText(json::text(order, "date"))), Style{11, false, kSoftInk}, Align::start, rtl),
            space(12),
            rule(0.8, kFrame, 0, 0),
            space(10),
            row({flex(column({text(t(lang, "select_supplier"), Style{10, false, kGrey}, Align::start, rtl),
                              text(json::text(order, "supplier"), Style{14, true}, Align::start, rtl)})),
                 naturalWidth(credit ? chip(t(lang, "on_credit"), kRed, kRedTint, 11) : chip(t(lang, "on_cash"), kGreen, kGreenTint, 11))}),
            space(16),
            box(row({cell(t(lang, "product"), head), cell(t(lang, "quantity"), head), cell(t(lang, "buy_price"), head),
                     cell(t(lang, "total"), head)}),
                header)};
        for (std::size_t i = 0; i < shown; ++i) blocks.push_back(lineRow(lines[i], i % 2 == 1));
        // With 25 of 40 lines shown the row reads +15. The test also keeps the unsigned
        // subtraction from wrapping and omits the row when nothing was left out.
        if (shown < all)
            blocks.push_back(text(QStringLiteral("\u2026 +%1").arg(all - shown), Style{11, false, kGrey}, Align::center, rtl));
        blocks.push_back(space(14));
        // The total is the order's own stored figure, not a sum of the rows above, so leaving
        // lines out does not change it.
        blocks.push_back(box(row({flex(text(t(lang, "total"), Style{14, true}, Align::start, rtl)),
                                  naturalWidth(text(keepLtr(moneyText(json::number(order, "total"), currency)),
                                                    Style{16, true, kPurple}, Align::end, rtl))}),
                             totalBox));
        if (!note.isEmpty()) {
            blocks.push_back(space(10));
            blocks.push_back(text(note, Style{11, false, kSoftInk}, Align::start, rtl));
        }
        return blocks;
    };

    FlowPage page;
    page.size = QSizeF(kA4Width, kA4Height);
    page.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
    page.rtl = rtl;
    const std::vector<Json> lines = inventory::purchaseLines(order);
    std::vector<BlockPtr> blocks = blocksWith(lines.size(), lines.size(), lines);
    if (flowPageCount(page, blocks) > 1) {
        // One page: the most lines that fit are shown, the rest counted.
        std::size_t fits = 0, fails = lines.size();
        // The upper bound starts at the full count, just measured as too long, and the bounds
        // close in until they are neighbours. If 25 of 40 lines fit, the trials are 20 (fits), 30
        // (fails), 25 (fits), 27 (fails) and 26 (fails), which leaves 25.
        while (fails - fits > 1) {
            // A gap above 1 puts the middle strictly between the bounds, so each trial moves one
            // of them and the loop ends.
            const std::size_t mid = (fits + fails) / 2;
            (flowPageCount(page, blocksWith(mid, lines.size(), lines)) > 1 ? fails : fits) = mid;
        }
        // Built again because the trial lists were temporaries and the last one measured may have
        // been a count that failed.
        blocks = blocksWith(fits, lines.size(), lines);
    }
    return renderFlow(page, blocks, t(lang, "purchase_order"));
}

}  // namespace kavlo::documents
