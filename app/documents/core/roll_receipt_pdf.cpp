/*
 * Builds the narrow paper-roll receipt of a sale. The shop texts, the sale's figures and its item
 * lines are read first, so a field of the wrong type throws before any block is made. Small
 * lambdas then turn those values into centred lines, label and value rows and dashed rules, pushed
 * in printing order and handed to the roll renderer. The paid and remaining sums come from the
 * same figures type that the A4 invoice uses.
 */
#include "documents/core/document_text.h"
#include "documents/core/paid_stamp.h"
#include "documents/core/pdf_palette.h"
#include "documents/core/record_fields.h"
#include "documents/core/shop_pdf.h"

#include "stock/core/product_units.h"

namespace kavlo::documents {

using namespace pdf;
using namespace palette;

QByteArray buildRollReceiptPdf(const ShopDocumentInputs& in, int widthMm) {
    const QString& lang = in.language;
    const bool rtl = lang == QLatin1String("ar");
    const Json& sale = in.record;
    // An 80 mm roll gets 9 point text and a 58 mm roll 7.5; the larger sizes below are offsets
    // from this base, so they shrink with it.
    const double base = widthMm >= 70 ? 9 : 7.5;

    const QString name = fields::trimmed(in.shop, "name");
    const QString phone = fields::trimmed(in.shop, "phone");
    const QString address = fields::trimmed(in.shop, "address");
    const SaleFigures figures = SaleFigures::of(sale);
    const QString stamp = documentTimeStamp(fields::text(sale, "date"), in.now);
    const QString customer = fields::text(sale, "customerName").trimmed();

    struct Item {
        QString name, detail, amount;
    };
    std::vector<Item> items;
    for (const Json& line : fields::objects(sale, "items")) {
        const QString itemName = fields::text(line, "name");
        const double qty = fields::number(line, "qty", 0.0);
        const double price = fields::number(line, "price", 0.0);
        // Kept optional so that a stored total of 0 is printed as 0. Without a total, a quantity
        // of 2.5 at a price of 4 gives 10.
        const std::optional<double> total = fields::number(line, "total");
        // These four results are dropped on purpose: the reads throw when a field has the wrong
        // type, before the unit helpers are given the same line.
        fields::text(line, "unit");
        fields::number(line, "factor");
        fields::number(line, "unitQty");
        fields::number(line, "unitPrice");
        items.push_back({itemName,
                         keepLtr(stock::ProductUnits::qtyLabel(line, lang)) + QStringLiteral(" \u00D7 ") +
                             keepLtr(tableAmount(stock::ProductUnits::unitPriceOf(line))),
                         tableAmount(total.value_or(price * qty))});
    }

    // A size of 0 stands for the base size, which lets callers ask for bold alone.
    const auto st = [base](bool bold = false, double size = 0) { return Style{size > 0 ? size : base, bold}; };
    // The value keeps its natural width and the label takes what is left of the row.
    const auto kv = [&](const QString& label, const QString& value, bool bold = false, double size = 0) {
        return row({flex(text(label, st(bold, size), Align::start, rtl)), naturalWidth(text(value, st(bold, size), Align::end, rtl))},
                   4, VAlign::top);
    };
    const auto dashed = [] { return rule(0.6, kInk, 3, 3); };
    const auto centred = [&](const QString& value, bool bold = false, double size = 0) {
        return text(value, st(bold, size), Align::center, rtl);
    };

    std::vector<BlockPtr> blocks;
    if (!name.isEmpty()) blocks.push_back(centred(name, true, base + 3));
    if (!address.isEmpty()) blocks.push_back(centred(address));
    if (!phone.isEmpty()) blocks.push_back(centred(phone));
    blocks.push_back(dashed());
    if (!figures.docNo.isEmpty()) blocks.push_back(kv(t(lang, "doc_number"), figures.docNo));
    blocks.push_back(kv(t(lang, "date"), stamp));
    if (!customer.isEmpty()) blocks.push_back(kv(t(lang, "customer_name_label"), customer));
    blocks.push_back(dashed());
    for (const Item& item : items) {
        blocks.push_back(text(item.name, st(true), Align::start, rtl));
        blocks.push_back(kv(item.detail, item.amount));
    }
    blocks.push_back(dashed());
    blocks.push_back(kv(t(lang, "total"), moneyText(figures.total, in.currency), true, base + 2));
    // A partly paid sale of 100 with 40 paid prints 40 and 60. A paid sale skips both rows, since
    // they would repeat the total and a zero, and gets the stamp instead when one is given.
    if (figures.status != QLatin1String("paid")) {
        blocks.push_back(kv(t(lang, "paid_amount"), moneyText(figures.paid, in.currency)));
        blocks.push_back(kv(t(lang, "remaining_amount"), moneyText(figures.remaining, in.currency), true));
    } else if (in.stamp) {
        blocks.push_back(column({space(4), placed(paidStamp(stamp.left(10), *in.stamp, figures.docNo, name, true), Align::center),
                                 space(4)}));
    }
    blocks.push_back(dashed());
    for (const PaymentNumberEntry& entry : in.paymentNumbers)
        blocks.push_back(centred(entry.label + QStringLiteral("  ") + keepLtr(entry.number)));
    // The closing rule depends on the list, otherwise two dashed rules would follow each other
    // with nothing between them.
    if (!in.paymentNumbers.empty()) blocks.push_back(dashed());
    blocks.push_back(centred(t(lang, "receipt_thanks")));
    // Converts 6 mm to points, 72 to the inch of 25.4 mm: about 17 points of blank paper after the
    // last line.
    blocks.push_back(space(6 * 72 / 25.4));

    return renderRoll(rollWidth(widthMm), QMarginsF(kRollMargin, kRollMargin, kRollMargin, kRollMargin), rtl, blocks,
                      figures.docNo);
}

}  // namespace kavlo::documents
