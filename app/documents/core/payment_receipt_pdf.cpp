/*
 * Builds the PDF of one payment on A6 paper. The texts, in the receipt's own language, become a
 * list of blocks from top to bottom (shop name, title, details, amounts), and renderFlow()
 * measures, places and draws them. isCustomer picks the wording: a receipt "received from" the
 * party, or else a voucher "paid to" it.
 */
#include "documents/core/document_text.h"
#include "documents/core/pdf_palette.h"
#include "documents/core/shop_pdf.h"

namespace kavlo::documents {

using namespace pdf;
using namespace palette;

QByteArray buildPaymentReceiptPdf(const payments::PaymentReceipt& r) {
    const QString& lang = r.language;
    const bool rtl = lang == QLatin1String("ar");
    const QString shopName = r.shopName.trimmed();
    const QString note = r.note.trimmed();
    const QString date = r.date.toLocal().date().toString(QStringLiteral("yyyy-MM-dd"));

    // The value is measured first and the label stretches over what is left; RowBlock offers such
    // a value at most 70% of the width.
    const auto rowOf = [&](const char* key, const QString& value, bool emphasised = false) {
        const Style valueStyle = emphasised ? Style{13, true} : Style{10};
        return column({space(3),
                       row({flex(text(t(lang, key), Style{10}, Align::start, rtl)),
                            naturalWidth(text(value, valueStyle, Align::end, rtl))},
                           8),
                       space(3)});
    };
    // A dash of 0 gives a solid line; with 6 points of padding above and below, it is 12.8 points
    // tall.
    const auto divider = [] { return rule(0.8, kFrame, 0, 6); };

    std::vector<BlockPtr> blocks;
    if (!shopName.isEmpty()) blocks.push_back(text(shopName, Style{14, true}, Align::center, rtl));
    blocks.push_back(space(4));
    blocks.push_back(text(t(lang, r.isCustomer ? "payment_receipt" : "payment_voucher"), Style{12, true}, Align::center, rtl));
    blocks.push_back(divider());
    blocks.push_back(rowOf("date", date));
    blocks.push_back(rowOf(r.isCustomer ? "received_from" : "paid_to", r.partyName));
    blocks.push_back(rowOf("payment_method", r.boxLabel));
    if (!note.isEmpty()) blocks.push_back(rowOf("note", note));
    blocks.push_back(divider());
    blocks.push_back(rowOf("amount", moneyText(r.amount, r.currency), true));
    blocks.push_back(rowOf("remaining_balance", moneyText(r.remaining, r.currency)));

    FlowPage page;
    page.size = QSizeF(kA6Width, kA6Height);
    page.margins = QMarginsF(kA6Margin, kA6Margin, kA6Margin, kA6Margin);
    page.rtl = rtl;
    return renderFlow(page, blocks, t(lang, r.isCustomer ? "payment_receipt" : "payment_voucher"));
}

}  // namespace kavlo::documents
