/*
 * Draws the institution's two A4 layouts, the institution document and the commercial invoice, as
 * PDF bytes. Each reads its pictures and works out its sums first, then appends blocks from top to
 * bottom to one list, and renderFlow turns that list into pages. The helpers above them build the
 * shared pieces, and the `rtl` flag, true for "ar", goes to the text helpers so that their text
 * runs with the page. The inputs are only read. The gaps in the numbered steps are mostly the
 * space blocks between them.
 */
#include "documents/core/institution_pdf.h"

#include "documents/core/code128.h"
#include "documents/core/document_blocks.h"
#include "documents/core/document_text.h"
#include "documents/core/paid_stamp.h"
#include "documents/core/pdf_kit.h"
#include "documents/core/pdf_palette.h"
#include "documents/core/shop_pdf.h"

#include "institution/core/inst_format.h"
#include "l10n/amount_in_words.h"
#include "utils/time_text.h"

#include <array>

namespace kavlo::documents {

using namespace pdf;
using namespace palette;
using institution::InstDocument;
using institution::instQuantity;

// Once there are payment records they alone count, even if their paid total is 0, and the payment
// mode is ignored. Without records, mode "full" means the whole total: 500 due gives 500 paid, and
// any other mode gives 0.
double commercialPaid(const InstDocument& document) {
    if (!document.payments.empty()) return document.paidTotal();
    return document.paymentMode == QLatin1String("full") ? document.total() : 0;
}

// 0.004 as the person reads it: 100 - 99.996 is 0.0040000000000049 in binary, still "0.004 left".
bool showsPaidStamp(double remaining, double paid) { return remaining <= 0.004 + 1e-9 && paid > 0; }

// The two layouts and their routines, in a namespace of their own so the program's batched
// compilation keeps them apart from the other layouts' helpers of the same names.
namespace instpdf {

// A label of the institution's layouts: French for "fr", English for "en", Arabic for any other
// code (the table's own fallback).
QString label(const QString& lang, const char* key) { return t(lang, key); }

Style st(double size, bool bold = false, QColor color = kInk) { return Style{size, bold, color}; }

// "Label: value", the label in bold 10 pt dark grey, the value in 10 pt grey, 2 pt below.
BlockPtr kv(const QString& label, const QString& value, bool rtl) {
    // The caption takes its natural width and the value the rest of the row. The colon is added
    // here, so callers pass captions without one.
    return column({row({naturalWidth(text(label + u':', st(10, true, kDarkInk), Align::start, rtl)),
                        flex(text(value, st(10, false, kSoftInk), Align::start, rtl))},
                       3, VAlign::top),
                   space(2)});
}

// The calendar date of an ISO-8601 text as yyyy-MM-dd; empty when absent or unreadable.
QString fmt(const QString& iso) {
    // The date is taken after the change to local time: 23:30 UTC on 7 March prints as 8 March
    // where the clock is an hour ahead.
    const std::optional<timetext::Instant> at = timetext::parseIso(iso.trimmed());
    return at ? institution::instDateDay(at->toLocal().date()) : QString();
}
// An absent date and an unreadable one both give empty text; a caller that wants no row at all has
// to test for the date itself.
QString fmt(const std::optional<QString>& iso) { return iso ? fmt(*iso) : QString(); }

// "TVA (19%)": the rate and its sign kept in their order on a right-to-left page.
QString taxLabel(const QString& lang, double rate) {
    // Only "19%" is isolated; the brackets stay outside and follow the direction of the page.
    return label(lang, "ipdf_tax") + QStringLiteral(" (") + keepLtr(instQuantity(rate) + u'%') + u')';
}

// A missing key, an empty value and one of spaces alone come back the same, so callers need only
// isEmpty().
QString value(const TextMap& map, const char* key) { return map.valueOr(QString::fromLatin1(key)).trimmed(); }

// One row of a table: the cells in their columns' shares and alignments, on a fill; body rows
// carry a hairline under them.
BlockPtr tableRow(const std::vector<QString>& cells, const std::vector<double>& shares, const std::vector<Align>& aligns,
                  Style style, bool rtl, QColor fill, bool header, double padY) {
    std::vector<Child> children;
    // The three lists run in parallel, so `shares` and `aligns` need an entry for each cell.
    // Shares are relative weights: in the institution document's line table they add up to 8.6, so
    // the description's 3 takes about 35% of the width.
    for (std::size_t i = 0; i < cells.size(); ++i) children.push_back(flex(text(cells[i], style, aligns[i], rtl), shares[i]));
    BoxSpec spec;
    spec.padding = QMarginsF(4, padY, 4, padY);
    spec.fill = fill;
    BlockPtr cellsRow = box(row(std::move(children), 4), spec);
    if (header) return cellsRow;
    return column({cellsRow, rule(0.5, kHairline, 0, 0)});
}

// The amount-in-words box.
BlockPtr wordsBox(const QString& lang, const QString& currency, double amount, bool rtl) {
    // The caller picks the amount: the institution document passes its total with tax, the
    // commercial invoice the new total with the old credit in it.
    BoxSpec spec;
    spec.padding = QMarginsF(8, 8, 8, 8);
    spec.fill = kRowShade;
    spec.border = kHairline;
    spec.borderWidth = 0.8;
    spec.radius = 6;
    const QString caption = label(lang, "ipdf_words") + u':';
    return box(row({naturalWidth(text(caption, st(10, true, kDarkInk), Align::start, rtl)),
                    flex(text(amountInWords(lang, currency, amount), st(10, false, kDarkInk), Align::start, rtl))},
                   4, VAlign::top),
               spec);
}

// A light box of kv lines (the client of either layout).
BlockPtr infoBox(std::vector<BlockPtr> lines) {
    // Both callers first check that at least one line will be added, so no empty frame is drawn.
    BoxSpec spec;
    spec.padding = QMarginsF(10, 10, 10, 10);
    spec.fill = kShade;
    spec.border = kHairline;
    spec.borderWidth = 0.8;
    spec.radius = 8;
    return box(column(std::move(lines)), spec);
}

// Null stands for "no picture". Callers that set a gap beside a picture test for it, so the gap
// goes away together with the picture.
BlockPtr pictureOrNull(const QImage& picture, double width, double height, double radius) {
    if (picture.isNull()) return nullptr;
    return image(picture, QSizeF(width, height), radius, false);
}

// The page's direction uses the same test as each layout's own `rtl`; change them together, or
// columns and text would run opposite ways.
FlowPage a4(const QString& lang, double margin) {
    FlowPage page;
    page.size = QSizeF(kA4Width, kA4Height);
    page.margins = QMarginsF(margin, margin, margin, margin);
    page.rtl = lang == QLatin1String("ar");
    page.footer = pageFooter(lang);
    return page;
}

// The general layout for quotes and invoices, with a payment schedule and a signature row. It
// deals with this document alone: the client's old credit, the product codes and the person
// serving are not used.
QByteArray institutionDocument(const InstitutionDocumentInputs& in) {
    const QString& lang = in.language;
    const bool rtl = lang == QLatin1String("ar");
    const InstDocument& doc = in.document;
    const auto money = [&in](double amount) { return moneyText(amount, in.currency); };

    // Everything read and worked out first.
    const QImage logo = readDocumentImage(in.logoPath);
    const QImage stampImage = readDocumentImage(in.stampPath);
    const QImage signature = readDocumentImage(in.signaturePath);
    const QString name = value(in.orgInfo, "name");
    const QString branch = value(in.orgInfo, "branch");
    const QString legalRep = value(in.orgInfo, "legalRep");
    const QString legalNote = value(in.orgInfo, "legalNote");
    const QString terms = value(in.orgInfo, "paymentTerms");
    const double subtotal = doc.subtotal();
    const double tax = doc.taxAmount();
    // Summed from the two figures printed above it, so the three lines of the totals box agree.
    const double total = subtotal + tax;
    const double paid = doc.paidTotal();
    // Also decides the paid stamp, together with `paid`: at most 0.004 may be left and something
    // must have been paid, so a document of 0 with no payment gets no stamp.
    const double remaining = doc.remaining();

    std::vector<BlockPtr> blocks;
    // 1. Header band.
    {
        std::vector<BlockPtr> org;
        if (!name.isEmpty()) org.push_back(text(name, st(19, true), Align::start, rtl));
        if (!branch.isEmpty())
            org.push_back(text(label(lang, "ipdf_branch") + QStringLiteral(": ") + branch, st(11, false, kSoftInk),
                               Align::start, rtl));
        org.push_back(space(4));
        // The order here is the order on the page. The first entry is the key in the profile, the
        // second its caption, and a detail without a value prints no line. The count in the
        // array's type has to grow with the list.
        const std::array<std::pair<const char*, QString>, 6> details{{
            {"nif", label(lang, "ipdf_nif")},
            {"rc", label(lang, "ipdf_rc")},
            {"email", label(lang, "ipdf_email")},
            {"phone", label(lang, "ipdf_phone")},
            {"whatsapp", label(lang, "ipdf_whatsapp")},
            {"iban", QStringLiteral("IBAN")},
        }};
        for (const auto& [key, caption] : details)
            if (const QString v = value(in.orgInfo, key); !v.isEmpty()) org.push_back(kv(caption, v, rtl));
        std::vector<Child> band;
        // Logo and gap are added as a pair; without a logo the name starts at the edge of the
        // page.
        if (BlockPtr picture = pictureOrNull(logo, 74, 74, 8)) {
            band.push_back(fixedWidth(picture, 74));
            band.push_back(fixedWidth(space(0), 14));
        }
        // Takes the width the others leave, which pushes the number box to the far side.
        band.push_back(flex(column(std::move(org))));
        if (BlockPtr number = docNoBox(doc.docNo, lang)) {
            band.push_back(fixedWidth(space(0), 10));
            band.push_back(naturalWidth(number));
        }
        blocks.push_back(column({row(std::move(band), 0, VAlign::top), space(12), rule(2, kTeal, 0, 0)}));
    }
    blocks.push_back(space(14));
    // 3. Title row.
    {
        std::vector<BlockPtr> left{text(doc.isQuote() ? label(lang, "ipdf_quote") : label(lang, "ipdf_invoice"),
                                        st(18, true, kTeal), Align::start, rtl)};
        if (!doc.serial.isEmpty())
            left.push_back(text(label(lang, "ipdf_serial") + QStringLiteral(": ") + keepLtr(doc.serial), st(12, true), Align::start, rtl));
        // Printed even when the issue date is unreadable, then with an empty value; this layout
        // does not fall back to today.
        std::vector<BlockPtr> right{placed(kv(label(lang, "ipdf_date"), fmt(doc.issueDate), rtl), Align::end)};
        if (doc.dueDate && !doc.dueDate->isEmpty()) {
            // The same field means two things: how long a quote holds, or when an invoice has to
            // be paid.
            const QString due = label(lang, doc.isQuote() ? "ipdf_valid_until" : "ipdf_due_date");
            right.push_back(placed(kv(due, fmt(doc.dueDate), rtl), Align::end));
        }
        if (!terms.isEmpty()) right.push_back(placed(kv(label(lang, "ipdf_terms"), terms, rtl), Align::end));
        blocks.push_back(row({flex(column(std::move(left))), naturalWidth(column(std::move(right)))}, 12, VAlign::top));
    }
    blocks.push_back(space(12));
    // 5. Client box.
    if (!doc.clientName.isEmpty() || !doc.projectName.isEmpty()) {
        std::vector<BlockPtr> lines;
        if (!doc.clientName.isEmpty()) lines.push_back(kv(label(lang, "ipdf_client"), doc.clientName, rtl));
        // A phone alone does not open this box; it joins one opened by a client or project name.
        // The commercial invoice's customer box does open for a phone alone.
        if (!doc.clientPhone.isEmpty()) lines.push_back(kv(label(lang, "ipdf_phone"), doc.clientPhone, rtl));
        if (!doc.projectName.isEmpty()) lines.push_back(kv(label(lang, "ipdf_project"), doc.projectName, rtl));
        blocks.push_back(infoBox(std::move(lines)));
    }
    blocks.push_back(space(12));
    // 7. Lines, one block per row so pages break between them, the header again on every page.
    {
        // Header and rows both use these two lists, which keeps the columns in line. Adding a
        // column means changing both lists, the header cells and the row cells together.
        const std::vector<double> shares{0.5, 3, 1, 0.8, 1.6, 1.7};
        const std::vector<Align> aligns{Align::center, Align::start, Align::center, Align::center, Align::end, Align::end};
        BlockPtr header = tableRow({QStringLiteral("N°"), label(lang, "ipdf_description"), label(lang, "ipdf_unit"),
                                    label(lang, "ipdf_qty"), label(lang, "ipdf_unit_price"), label(lang, "ipdf_line_total")},
                                   shares, aligns, st(10, true, kPaper), rtl, kTeal, true, 5);
        std::vector<BlockPtr> rows;
        for (std::size_t i = 0; i < doc.lines.size(); ++i) {
            const institution::InstDocLine& line = doc.lines[i];
            // Numbered from 1. The line total is worked out here from quantity and unit price: 3
            // at 1250 prints 3750.00 and the currency.
            rows.push_back(tableRow({QString::number(i + 1), line.description, line.unit, instQuantity(line.qty),
                                     money(line.unitPrice), money(line.qty * line.unitPrice)},
                                    shares, aligns, st(10), rtl, kPaper, false, 4));
        }
        for (BlockPtr& block : tableWithHeader(std::move(header), std::move(rows))) blocks.push_back(std::move(block));
    }
    blocks.push_back(space(10));
    // 9. Totals.
    {
        BoxSpec bar;
        bar.padding = QMarginsF(8, 6, 8, 6);
        bar.fill = kTeal;
        bar.radius = 4;
        // Fixes the totals at 240 pt instead of the full width, so that they can be placed at the
        // end side below.
        BoxSpec width;
        width.width = 240;
        // The tax row is printed at a rate of 0 too; the commercial invoice leaves it out.
        BlockPtr totals = box(column({totalRow(label(lang, "ipdf_subtotal"), money(subtotal), rtl),
                                      totalRow(taxLabel(lang, doc.taxRate), money(tax), rtl), space(4),
                                      box(row({flex(text(label(lang, "ipdf_total_with_tax"),
                                                         st(11, true, kPaper), Align::start, rtl)),
                                               naturalWidth(text(money(total), st(12, true, kPaper), Align::end, rtl))},
                                              8),
                                          bar)}),
                              width);
        blocks.push_back(placed(totals, Align::end));
    }
    blocks.push_back(space(8));
    // 11. Amount in words.
    blocks.push_back(wordsBox(lang, in.currency, total, rtl));
    // 12. Payment schedule.
    if (!doc.payments.empty()) {
        blocks.push_back(space(14));
        blocks.push_back(text(label(lang, "ipdf_schedule"), st(12, true, kTeal), Align::start, rtl));
        blocks.push_back(space(4));
        const std::vector<double> shares{2.4, 1.6, 1.2, 1.2};
        const std::vector<Align> aligns{Align::start, Align::end, Align::center, Align::center};
        // Added as an ordinary block, not through tableWithHeader, so this header is not repeated
        // if the schedule runs onto another page.
        blocks.push_back(tableRow({label(lang, "ipdf_payment"), label(lang, "ipdf_amount"), label(lang, "ipdf_status"),
                                   label(lang, "ipdf_date")},
                                  shares, aligns, st(9, true, kDarkInk), rtl, kHeadShade, true, 4));
        for (const institution::InstPayment& payment : doc.payments) {
            // A payment counts as received once it has a paid date, and status and date both
            // follow from that: a received one shows the day it was paid, an open one the day it
            // is due.
            const bool received = payment.paidDate && !payment.paidDate->isEmpty();
            blocks.push_back(tableRow({payment.label, money(payment.amount),
                                       received ? label(lang, "ipdf_paid_status") : label(lang, "ipdf_due_status"),
                                       received ? fmt(payment.paidDate) : fmt(payment.dueDate)},
                                      shares, aligns, st(9), rtl, kPaper, false, 3));
        }
        blocks.push_back(space(6));
        // Label and amount share one text here, so the amount is isolated to keep its digits and
        // currency code in order beside an Arabic label.
        blocks.push_back(row({flex(text(label(lang, "ipdf_collected") + QStringLiteral(": ") + keepLtr(money(paid)),
                                         st(10, false, kCollected), Align::start, rtl)),
                              naturalWidth(text(label(lang, "ipdf_remaining") + QStringLiteral(": ") + keepLtr(money(remaining)),
                                                st(10, false, kOutstanding), Align::end, rtl))},
                             8));
    }
    blocks.push_back(space(24));
    // 14. Paid stamp.
    if (in.stamp && showsPaidStamp(remaining, paid))
        blocks.push_back(column({space(8), placed(paidStamp(fmt(doc.issueDate), *in.stamp, doc.docNo, name), Align::center), space(8)}));
    // 15. Signature row.
    {
        BoxSpec caption;
        caption.width = 140;
        const QString signer = !legalRep.isEmpty() ? legalRep : label(lang, "ipdf_signature");
        // The signature may be null and is handed to column() as it is; the ruled caption under it
        // is drawn either way.
        BlockPtr start = column({pictureOrNull(signature, 110, 50, 0),
                                 box(column({rule(1, kCaptionRule, 0, 0), space(3), text(signer, st(10, false, kDarkInk), Align::center, rtl)}),
                                     caption)});
        // The empty flexible child takes the spare width, so the signature stays at the start and
        // the stamp, if there is one, goes to the far end.
        std::vector<Child> sides{naturalWidth(start), flex(space(0))};
        if (BlockPtr picture = pictureOrNull(stampImage, 90, 90, 0)) sides.push_back(naturalWidth(picture));
        // Aligned at the bottom because the two sides differ in height: the 50 pt signature with
        // its caption and the 90 pt stamp end on the same line.
        blocks.push_back(row(std::move(sides), 0, VAlign::bottom));
    }
    // 16. Notes.
    if (!doc.notes.trimmed().isEmpty()) {
        blocks.push_back(space(12));
        // Trimming only decides whether there are notes; they are printed as they were written.
        blocks.push_back(text(doc.notes, st(9, false, kSoftInk), Align::start, rtl));
    }
    // 17. Legal note.
    if (!legalNote.isEmpty()) {
        blocks.push_back(space(16));
        blocks.push_back(column({rule(0.5, kFrame, 0, 4), text(legalNote, st(9, false, kGrey), Align::center, rtl)}));
    }
    // 18. Payment numbers.
    if (BlockPtr bar = PaymentNumbers::bar(in.paymentNumbers)) blocks.push_back(bar);

    return renderFlow(a4(lang, kInstitutionMargin), blocks, !doc.serial.isEmpty() ? doc.serial : doc.docNo);
}

// The layout for an invoice of products, which also works as a statement of the client's account:
// what was owed before is added to this invoice, and the paid amount is set against the sum. A
// serial that cannot be encoded throws here, so no PDF comes back.
QByteArray commercialInvoice(const InstitutionDocumentInputs& in) {
    const QString& lang = in.language;
    const bool rtl = lang == QLatin1String("ar");
    const InstDocument& doc = in.document;
    const auto money = [&in](double amount) { return moneyText(amount, in.currency); };

    // Everything read and worked out first.
    const QImage logo = readDocumentImage(in.logoPath);
    const QImage stampImage = readDocumentImage(in.stampPath);
    const QString name = value(in.orgInfo, "name");
    const QString city = value(in.orgInfo, "city");
    QString date = fmt(doc.issueDate);
    // A commercial invoice needs a date, so an unreadable one becomes the day the inputs were
    // resolved, or today if that time is not valid. The date row and the paid stamp both use this
    // text.
    if (date.isEmpty()) date = institution::instDateDay((in.now.isValid() ? in.now : QDateTime::currentDateTime()).date());
    const double subtotal = doc.subtotal();
    const double tax = doc.taxAmount();
    // Governs only the rows of the account box; the total below includes the tax amount in either
    // case.
    const bool showTax = doc.taxRate > 0;
    const double total = subtotal + tax;
    // With an old credit of 200, a subtotal of 1000 and 160 of tax, the total is 1160 and the new
    // total 1360; 500 paid then leaves 860.
    const double newTotal = in.oldCredit + total;
    const double paid = commercialPaid(doc);
    // Measured against the new total, so paying this invoice in full is not enough while old
    // credit is open: 1000 paid on a total of 1000 with 200 owed before leaves 200, and no paid
    // stamp.
    const double remaining = newTotal - paid;
    double articles = 0;
    // The sum of the quantities, not the number of lines: lines of 3 and 1.5 count as 4.5.
    for (const institution::InstDocLine& line : doc.lines) articles += line.qty;
    // The barcode is made first: a serial it cannot hold fails the build before any page.
    BlockPtr barcode = doc.serial.isEmpty() ? nullptr : code128Block(doc.serial, QSizeF(130, 42), 7);

    std::vector<BlockPtr> blocks;
    // 1. Header band.
    {
        std::vector<BlockPtr> org;
        if (!name.isEmpty()) org.push_back(text(name, st(19, true), Align::start, rtl));
        org.push_back(space(4));
        const std::array<std::pair<const char*, QString>, 4> details{{
            {"nif", QStringLiteral("NIF")},
            {"rc", QStringLiteral("RC")},
            {"phone", label(lang, "ipdf_short_phone")},
            {"whatsapp", QStringLiteral("WhatsApp")},
        }};
        for (const auto& [key, caption] : details)
            if (const QString v = value(in.orgInfo, key); !v.isEmpty()) org.push_back(kv(caption, v, rtl));
        std::vector<Child> band{flex(column(std::move(org)))};
        // The logo follows the name here, where the institution document puts it first. Each
        // optional item brings its own gap, so a missing one leaves no hole in the band.
        if (BlockPtr picture = pictureOrNull(logo, 64, 64, 8)) {
            band.push_back(fixedWidth(space(0), 10));
            band.push_back(fixedWidth(picture, 64));
        }
        // The stamp picture stands in the header because this layout has no signature row to hold
        // it.
        if (BlockPtr picture = pictureOrNull(stampImage, 58, 58, 0)) {
            band.push_back(fixedWidth(space(0), 8));
            band.push_back(fixedWidth(picture, 58));
        }
        if (BlockPtr number = docNoBox(doc.docNo, lang)) {
            band.push_back(fixedWidth(space(0), 8));
            band.push_back(naturalWidth(number));
        }
        blocks.push_back(column({row(std::move(band), 0, VAlign::top), space(10), rule(2, kTeal, 0, 0)}));
    }
    blocks.push_back(space(8));
    // 3. City and date beside the serial's barcode.
    {
        std::vector<BlockPtr> left;
        if (!city.isEmpty()) left.push_back(kv(label(lang, "ipdf_city"), city, rtl));
        left.push_back(kv(label(lang, "ipdf_date"), date, rtl));
        std::vector<Child> info{flex(column(std::move(left)))};
        // Without a serial there is no barcode, and the city and date take the whole row.
        if (barcode) info.push_back(fixedWidth(barcode, 130));
        blocks.push_back(row(std::move(info), 12, VAlign::top));
    }
    blocks.push_back(space(8));
    // 5. Banner, the same words in every language.
    {
        BoxSpec spec;
        spec.padding = QMarginsF(14, 5, 14, 5);
        spec.fill = kTeal;
        spec.radius = 6;
        // The words are French on every page, so the text is laid out left to right even when the
        // page is Arabic.
        blocks.push_back(placed(box(text(QStringLiteral("Facture N° ") + doc.serial, st(13, true, kPaper), Align::center, false), spec),
                                Align::center));
    }
    blocks.push_back(space(10));
    // 7. Customer box.
    if (!doc.clientName.isEmpty() || !doc.clientPhone.isEmpty()) {
        std::vector<BlockPtr> lines;
        if (!doc.clientName.isEmpty()) lines.push_back(kv(label(lang, "ipdf_customer"), doc.clientName, rtl));
        if (!doc.clientPhone.isEmpty()) lines.push_back(kv(label(lang, "ipdf_phone"), doc.clientPhone, rtl));
        blocks.push_back(infoBox(std::move(lines)));
    }
    blocks.push_back(space(10));
    // 9. Lines.
    {
        // The columns differ from the institution document's: the product code replaces the unit
        // and comes before the name. The header and row cells below must keep this order.
        const std::vector<double> shares{0.5, 1.1, 3, 1.5, 0.8, 1.6};
        const std::vector<Align> aligns{Align::center, Align::center, Align::start, Align::center, Align::center, Align::center};
        BlockPtr header = tableRow({QStringLiteral("N°"), QStringLiteral("Réf"), label(lang, "ipdf_item"),
                                    label(lang, "ipdf_short_unit_price"), label(lang, "ipdf_qty"), label(lang, "ipdf_line_total")},
                                   shares, aligns, st(10, true, kPaper), rtl, kTeal, true, 5);
        std::vector<BlockPtr> rows;
        for (std::size_t i = 0; i < doc.lines.size(); ++i) {
            const institution::InstDocLine& line = doc.lines[i];
            QString code;
            if (line.productId) {
                // A product without an entry in the map leaves the code cell empty and the line is
                // still printed. find() adds nothing to the shared inputs.
                const auto found = in.productCodes.find(*line.productId);
                if (found != in.productCodes.end()) code = found->second;
            }
            rows.push_back(tableRow({QString::number(i + 1), code, line.description, money(line.unitPrice), instQuantity(line.qty),
                                     money(line.qty * line.unitPrice)},
                                    shares, aligns, st(10), rtl, kPaper, false, 4));
        }
        // One block per row, the header again on every page the lines run onto.
        for (BlockPtr& block : tableWithHeader(std::move(header), std::move(rows))) blocks.push_back(std::move(block));
    }
    blocks.push_back(space(6));
    // 11. Count of articles and the person serving.
    {
        std::vector<Child> count{flex(text(label(lang, "ipdf_articles") + QStringLiteral(": ") + keepLtr(instQuantity(articles)),
                                           st(10, true, kDarkInk), Align::start, rtl))};
        // Empty for the owner; the count of articles then has the row to itself.
        if (const QString server = in.servedBy.trimmed(); !server.isEmpty())
            count.push_back(naturalWidth(text(label(lang, "ipdf_served_by") + QStringLiteral(": ") + server, st(10, false, kSoftInk),
                                              Align::end, rtl)));
        blocks.push_back(row(std::move(count), 8));
    }
    blocks.push_back(space(10));
    // 13. Account box.
    {
        // Inside this lambda `label` is the caption passed in, not the function that looks texts
        // up, so callers pass the finished text. A given colour applies to caption and amount
        // alike; without one each keeps its own default ink.
        const auto accRow = [rtl](const QString& label, const QString& amount, bool strong = false,
                                  std::optional<QColor> colour = std::nullopt) {
            return column({space(2),
                           row({flex(text(label, st(11, strong, colour.value_or(kDarkInk)), Align::start, rtl)),
                                naturalWidth(text(amount, st(11, strong, colour.value_or(kInk)), Align::end, rtl))},
                               8),
                           space(2)});
        };
        std::vector<BlockPtr> rows;
        // At a rate of 0 the subtotal would only repeat the total, so both rows are left out.
        if (showTax) {
            rows.push_back(accRow(label(lang, "ipdf_subtotal"), money(subtotal)));
            rows.push_back(accRow(taxLabel(lang, doc.taxRate), money(tax)));
        }
        rows.push_back(accRow(label(lang, "ipdf_total"), money(total), true));
        // Without old credit the new total equals the total just printed, so neither row is
        // needed.
        if (in.oldCredit > 0) {
            rows.push_back(accRow(label(lang, "ipdf_old_credit"), money(in.oldCredit), false, kOutstanding));
            rows.push_back(accRow(label(lang, "ipdf_new_total"), money(newTotal), true, kTeal));
        }
        rows.push_back(accRow(label(lang, "ipdf_paid"), money(paid)));
        rows.push_back(rule(0.8, kHairline, 0, 4.6));
        // Red while something is owed, green once nothing is. A client who paid more than the new
        // total sees a negative amount in green.
        rows.push_back(accRow(label(lang, "ipdf_left_to_pay"), money(remaining), true, remaining > 0 ? kRed : kGreen));
        BoxSpec spec;
        spec.padding = QMarginsF(12, 12, 12, 12);
        spec.fill = kRowShade;
        spec.border = kTeal;
        spec.borderWidth = 0.8;
        spec.radius = 8;
        blocks.push_back(box(column(std::move(rows)), spec));
    }
    blocks.push_back(space(8));
    // 15. Paid stamp.
    if (in.stamp && showsPaidStamp(remaining, paid))
        blocks.push_back(column({space(8), placed(paidStamp(date, *in.stamp, doc.docNo, name), Align::center), space(8)}));
    // 16. Amount in words, of the new total.
    blocks.push_back(wordsBox(lang, in.currency, newTotal, rtl));
    // 17. Payment numbers.
    if (BlockPtr bar = PaymentNumbers::bar(in.paymentNumbers)) blocks.push_back(bar);

    return renderFlow(a4(lang, kCommercialMargin), blocks, !doc.serial.isEmpty() ? doc.serial : doc.docNo);
}

}  // namespace instpdf

// buildPdfFor calls one of these two on a worker, with inputs that nothing changes meanwhile. A
// failure leaves as an exception and is turned into a Result there.
QByteArray buildInstitutionDocumentPdf(const InstitutionDocumentInputs& in) { return instpdf::institutionDocument(in); }
QByteArray buildCommercialInvoicePdf(const InstitutionDocumentInputs& in) { return instpdf::commercialInvoice(in); }

}  // namespace kavlo::documents
