/*
 * Builds the A4 invoice or quote and defines the payment figures that the roll receipt shares. A
 * record is first read strictly into strings, sums and a status look, so a bad field throws before
 * any block exists. The blocks are then appended in printing order, from shop header to payment
 * numbers, and passed to the flow renderer with the page settings. The quote flag switches the
 * serial, the titles and the totals box, and keeps the paid stamp off.
 */
#include "documents/core/document_blocks.h"
#include "documents/core/document_text.h"
#include "documents/core/paid_stamp.h"
#include "documents/core/pdf_palette.h"
#include "documents/core/record_fields.h"
#include "documents/core/shop_pdf.h"

#include "l10n/amount_in_words.h"
#include "books/doc_numbering.h"
#include "payments/core/invoice_payments.h"
#include "stock/core/product_units.h"

#include <cmath>

namespace kavlo::documents {

using namespace pdf;
using namespace palette;

// The status decides, not the stored paid amount. For a total of 100 and a paidAmount of 30,
// "paid" gives 100 paid and 0 remaining, "debt" gives 0 and 100, and any other status gives 30 and
// 70.
SaleFigures SaleFigures::of(const Json& sale) {
    SaleFigures f;
    f.docNo = DocNumbering::of(&sale);
    // A record without a status counts as paid, and this holds for quotes too, so code that acts
    // on "paid" must test for a quote itself.
    f.status = fields::text(sale, "paymentStatus", QStringLiteral("paid"));
    f.total = fields::number(sale, "total", 0.0);
    // Read whatever the status is, so a paidAmount of the wrong type fails even where its value
    // goes unused.
    const double paidAmount = fields::number(sale, "paidAmount", 0.0);
    if (f.status == QLatin1String("paid")) f.paid = f.total;
    else if (f.status == QLatin1String("debt")) f.paid = 0;
    else f.paid = paidAmount;
    f.remaining = f.total - f.paid;
    return f;
}

namespace {

// One table row, already in printed form; the piece count alone stays a number because it is
// summed later.
struct Line {
    QString name;
    QString unitPrice;
    QString quantity;
    QString amount;
    qint64 pieces = 0;
};

// Reads the lines strictly (a wrong type fails), then in the forms the table prints.
std::vector<Line> linesOf(const Json& record, bool wholeQuantity, const QString& language) {
    std::vector<Line> out;
    for (const Json& item : fields::objects(record, "items")) {
        const QString name = fields::text(item, "name");
        const double qty = fields::number(item, "qty", 0.0);
        const double price = fields::number(item, "price", 0.0);
        const std::optional<double> total = fields::number(item, "total");
        // The four results are dropped: these reads exist to throw on a wrong type before the unit
        // helpers format the same item.
        fields::text(item, "unit");
        fields::number(item, "factor");
        fields::number(item, "unitQty");
        fields::number(item, "unitPrice");
        // Matters when a line has no stored total. With a quantity of 2.5 at a price of 4, whole
        // counting gives 2 * 4 = 8, otherwise the amount is 10.
        const double counted = wholeQuantity ? std::trunc(qty) : qty;
        Line line;
        line.name = name;
        line.unitPrice = tableAmount(stock::ProductUnits::unitPriceOf(item));
        line.quantity = stock::ProductUnits::qtyLabel(item, language);
        line.amount = tableAmount(total.value_or(price * counted));
        // Cut to whole pieces line by line, so two lines of 2.5 add up to 4 pieces, not 5.
        line.pieces = qint64(std::trunc(qty));
        out.push_back(std::move(line));
    }
    return out;
}

Style st(double size, bool bold = false, QColor color = kInk) { return Style{size, bold, color}; }

// The value takes its natural width and the label the rest, which lines the values up at the end
// edge.
BlockPtr kvRow(BlockPtr label, BlockPtr value) { return row({flex(std::move(label)), naturalWidth(std::move(value))}, 8); }

struct StatusLook {
    QColor color;
    QColor tint;
    const char* key;
};
// The key is a translation key, looked up when the badge is drawn. A status that is neither paid
// nor partial takes the red debt look.
StatusLook statusLook(const QString& status) {
    if (status == QLatin1String("paid")) return {kGreen, kGreenTint, "status_paid"};
    if (status == QLatin1String("partial")) return {kOrange, kOrangeTint, "status_partial"};
    return {kRed, kRedTint, "status_debt"};
}

BlockPtr tableRow(const std::vector<QString>& cells, Style style, bool rtl, QColor fill, bool header) {
    // Relative column widths in the order number, product, price, quantity, total. They sum to 8,
    // so the product column gets 3/8 of the width left after the gaps. A row may have at most five
    // cells, since the loop indexes this array by cell.
    static const double kShares[] = {0.6, 3, 1.4, 1.4, 1.6};
    std::vector<Child> children;
    for (std::size_t i = 0; i < cells.size(); ++i)
        children.push_back(flex(text(cells[i], style, Align::center, rtl), kShares[i]));
    BoxSpec spec;
    spec.padding = QMarginsF(4, header ? 5 : 4, 4, header ? 5 : 4);
    spec.fill = fill;
    BlockPtr cellsRow = box(row(std::move(children), 4), spec);
    if (header) return cellsRow;
    // The row and its thin rule form one block, so a page break between blocks cannot part them.
    // The header, returned above, has a solid fill and needs no rule.
    return column({cellsRow, rule(0.5, kFrame, 0, 0)});
}

}  // namespace

// The order of the pushes below is the order on paper. Sections with nothing to show are skipped,
// so their spacing has to be pushed together with them or a gap would remain.
QByteArray buildShopInvoicePdf(const ShopDocumentInputs& in) {
    const QString& lang = in.language;
    const bool rtl = lang == QLatin1String("ar");
    const Json& record = in.record;
    const bool quote = in.isQuote;

    // Everything read and worked out first.
    const QString name = fields::trimmed(in.shop, "name");
    const QString phone = fields::trimmed(in.shop, "phone");
    const QString address = fields::trimmed(in.shop, "address");
    const QString whatsapp = fields::trimmed(in.shop, "whatsapp");
    const QImage logo = readDocumentImage(in.logoPath);

    const QString invoiceName = fields::text(record, "invoiceName");
    // Quotes and invoices keep their serials in separate fields. A missing one leaves the label
    // empty, which drops the number line under the title.
    const std::optional<double> serial = fields::number(record, quote ? "quoteSerial" : "invoiceSerial");
    const QString serialLabel = serial ? serialText(*serial) : QString();
    const QString stamp = documentTimeStamp(fields::text(record, "date"), in.now);
    const SaleFigures figures = SaleFigures::of(record);
    const QString customer = fields::text(record, "customerName").trimmed();
    const QString customerPhone = fields::text(record, "customerPhone").trimmed();
    // The whole-quantity flag is on, so a line amount that has to be computed uses the truncated
    // quantity.
    const std::vector<Line> lines = linesOf(record, true, lang);
    qint64 pieces = 0;
    for (const Line& line : lines) pieces += line.pieces;
    // This local has the same name as the payments namespace. The loop below still reaches the
    // namespace, because name lookup before :: ignores variables.
    std::vector<std::pair<QString, double>> payments;
    for (const Json& payment : payments::InvoicePayments::list(record))
        payments.emplace_back(paymentDate(fields::text(payment, "date")), fields::number(payment, "amount", 0.0));
    // Worked out for quotes as well, though just the invoice branch of the totals box uses it.
    const StatusLook look = statusLook(figures.status);

    std::vector<BlockPtr> blocks;
    // 1. Shop header.
    {
        std::vector<Child> header;
        // Without a readable logo neither the picture nor its spacer is added, and the shop's
        // texts start at the edge.
        if (!logo.isNull()) {
            header.push_back(fixedWidth(image(logo, QSizeF(70, 70), 8, true), 70));
            header.push_back(fixedWidth(space(0), 14 - 10));
        }
        // The trailing underscore keeps this list apart from the item lines of the enclosing
        // scope, which the table needs later.
        std::vector<BlockPtr> lines_;
        if (!name.isEmpty()) lines_.push_back(text(name, st(18, true), Align::start, rtl));
        if (!address.isEmpty()) lines_.push_back(text(address, st(11, false, kGrey), Align::start, rtl));
        if (!phone.isEmpty()) lines_.push_back(text(phone, st(11, false, kGrey), Align::start, rtl));
        if (!whatsapp.isEmpty())
            lines_.push_back(text(QStringLiteral("WhatsApp: ") + whatsapp, st(11, false, kGrey), Align::start, rtl));
        header.push_back(flex(column(std::move(lines_))));
        // The number box can be null, in which case the header row simply has one cell fewer.
        if (BlockPtr box = docNoBox(figures.docNo, lang)) header.push_back(naturalWidth(box));
        blocks.push_back(column({row(std::move(header), 10, VAlign::top), space(12), rule(0.8, kFrame, 0, 0)}));
        blocks.push_back(space(12));
    }
    // 2. Title.
    {
        // A name stored on the record wins over the translated word for quote or invoice.
        const QString title = !invoiceName.isEmpty() ? invoiceName : t(lang, quote ? "quote" : "invoice_name");
        std::vector<BlockPtr> left{text(title, st(14, true), Align::start, rtl)};
        if (!serialLabel.isEmpty())
            left.push_back(text(t(lang, quote ? "quote_number" : "invoice_number") + QStringLiteral(": ") + keepLtr(serialLabel),
                                st(11, true, kGreen), Align::start, rtl));
        // A validity date passed along with an ordinary invoice is ignored.
        if (quote && !in.validUntil.isEmpty())
            left.push_back(text(t(lang, "quote_valid_until") + QStringLiteral(": ") + keepLtr(in.validUntil),
                                st(11, false, kGrey), Align::start, rtl));
        blocks.push_back(row({flex(column(std::move(left))), naturalWidth(text(stamp, st(11, false, kGrey), Align::end, rtl))},
                             12, VAlign::top));
        blocks.push_back(space(12));
    }
    // 3. Lines, one block per row so pages break between them.
    blocks.push_back(tableRow({QStringLiteral("N\u00B0"), t(lang, "product"), t(lang, "sell_price"), t(lang, "quantity"),
                               t(lang, "total")},
                              st(11, true, kPaper), rtl, kGreen, true));
    // Numbering starts at 1 while the shading follows the index from 0, so the second, fourth and
    // later even rows are the shaded ones.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        blocks.push_back(tableRow({QString::number(i + 1), line.name, line.unitPrice, line.quantity, line.amount}, st(11),
                                  rtl, i % 2 ? kRowShade : kPaper, false));
    }
    blocks.push_back(space(6));
    // 4. Total pieces at the end edge.
    blocks.push_back(placed(text(t(lang, "total_pieces") + QStringLiteral(": ") + keepLtr(QString::number(pieces)),
                                 st(11, true, kGrey), Align::end, rtl),
                            Align::end));
    blocks.push_back(space(10));
    // 5. Totals.
    {
        // Padding, border width and radius are common to both forms of the box; each branch has to
        // set the border colour and the fill.
        BoxSpec spec;
        spec.padding = QMarginsF(12, 12, 12, 12);
        spec.borderWidth = 0.8;
        spec.radius = 8;
        const QString total = moneyText(figures.total, in.currency);
        if (quote) {
            spec.border = kGreen;
            spec.fill = kGreenTint;
            blocks.push_back(box(kvRow(text(t(lang, "total"), st(14, true), Align::start, rtl),
                                       text(total, st(16, true, kGreen), Align::end, rtl)),
                                 spec));
        } else {
            spec.border = look.color;
            spec.fill = look.tint;
            // The badge is filled with the strong status colour and lettered in the paper colour,
            // the reverse of the pale box around it.
            BoxSpec badge;
            badge.padding = QMarginsF(8, 1, 8, 1);
            badge.fill = look.color;
            badge.radius = 4;
            std::vector<BlockPtr> rows{
                kvRow(text(t(lang, "total"), st(14, true), Align::start, rtl), text(total, st(16, true, look.color), Align::end, rtl)),
                space(6),
                kvRow(text(t(lang, "payment_status_label"), st(11, false, kGrey), Align::start, rtl),
                      box(text(t(lang, look.key), st(11, true, kPaper), Align::center, rtl), badge)),
                space(4),
                kvRow(text(t(lang, "paid_amount"), st(11), Align::start, rtl),
                      text(moneyText(figures.paid, in.currency), st(11), Align::end, rtl)),
                space(2),
                kvRow(text(t(lang, "remaining_amount"), st(11), Align::start, rtl),
                      text(moneyText(figures.remaining, in.currency), st(11, true, look.color), Align::end, rtl)),
            };
            // A single payment adds nothing to the paid amount above it, so the list starts at
            // two: payments of 30 and 20 are both shown with their dates.
            if (payments.size() > 1) {
                rows.push_back(rule(0.5, kFrame, 0, 6));
                rows.push_back(text(t(lang, "payments_title"), st(10, true, kGrey), Align::start, rtl));
                for (const auto& [date, amount] : payments)
                    rows.push_back(kvRow(text(date, st(9.5), Align::start, rtl),
                                         text(moneyText(amount, in.currency), st(9.5), Align::end, rtl)));
            }
            blocks.push_back(box(column(std::move(rows)), spec));
        }
        blocks.push_back(space(8));
    }
    // 6. Paid stamp.
    if (!quote && figures.status == QLatin1String("paid") && in.stamp) {
        // The stamp carries the document number, or the serial label when there is none; both may
        // be empty.
        const QString number = !figures.docNo.isEmpty() ? figures.docNo : serialLabel;
        blocks.push_back(column({space(8), placed(paidStamp(stamp.left(10), *in.stamp, number, name), Align::center), space(8)}));
    }
    // 7. Amount in words.
    {
        BoxSpec spec;
        spec.padding = QMarginsF(10, 8, 10, 8);
        spec.fill = kShade;
        spec.radius = 6;
        // The words are made from the same total as the figure in the box above, so the two cannot
        // come from different values.
        blocks.push_back(box(row({naturalWidth(text(t(lang, "amount_in_words") + QStringLiteral(":"), st(10, true), Align::start, rtl)),
                                  flex(text(amountInWords(lang, in.currency, figures.total), st(10), Align::start, rtl))},
                                 6, VAlign::top),
                             spec));
    }
    // 8. Customer.
    if (!customer.isEmpty()) {
        BoxSpec spec;
        spec.padding = QMarginsF(10, 8, 10, 8);
        spec.fill = kShade;
        spec.radius = 6;
        std::vector<BlockPtr> rows{text(t(lang, "customer_info"), st(11, true), Align::start, rtl),
                                   text(t(lang, "customer_name_label") + QStringLiteral(": ") + customer, st(11), Align::start, rtl)};
        if (!customerPhone.isEmpty())
            rows.push_back(text(t(lang, "customer_phone_label") + QStringLiteral(": ") + keepLtr(customerPhone), st(11),
                                Align::start, rtl));
        blocks.push_back(space(8));
        blocks.push_back(box(column(std::move(rows)), spec));
    }
    // 9. Payment numbers.
    if (BlockPtr bar = PaymentNumbers::bar(in.paymentNumbers)) blocks.push_back(bar);

    FlowPage page;
    page.size = QSizeF(kA4Width, kA4Height);
    page.margins = QMarginsF(kA4Margin, kA4Margin, kA4Margin, kA4Margin);
    // The direction is set on the page as well as on the single texts, which were given the same
    // flag above.
    page.rtl = rtl;
    page.footer = pageFooter(lang);
    // Unlike the printed heading, this title falls back to the document number and not to a
    // translated word.
    const QString title = !invoiceName.isEmpty() ? invoiceName : figures.docNo;
    return renderFlow(page, blocks, title);
}

}  // namespace kavlo::documents
