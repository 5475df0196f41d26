/*
 * Lays out the invoice of one contract entry and the two deal reports as lists of blocks that
 * renderFlow turns into PDF bytes, and writes the deal reports as plain text too. The invoice
 * builder reads its JSON fields first, then stacks header, title row, client box, amount table,
 * total, stamp and signatures from top to bottom. The deal reports print the figures they are
 * given without adding anything up, and share dealMoney and dealDate, so the PDF and the text show
 * an amount or a date alike.
 */
#include "documents/core/contract_pdf.h"

#include "documents/core/document_error.h"
#include "documents/core/document_text.h"
#include "documents/core/paid_stamp.h"
#include "documents/core/pdf_kit.h"
#include "documents/core/pdf_palette.h"
#include "documents/core/record_fields.h"
#include "documents/core/shop_pdf.h"
#include "utils/time_text.h"

#include <cmath>

namespace kavlo::documents {

using namespace pdf;
using namespace palette;

namespace {

constexpr double kContractInvoiceMargin = 30;
// Page measures are in points, 72 to an inch of 2.54 cm, so this is about 56.7.
constexpr double kDealReportMargin = 2 * 72 / 2.54;  // 2 cm

Style cst(double size, bool bold = false, QColor color = kInk) { return Style{size, bold, color}; }

// A label and its value on one line: "Label: " bold dark grey, the value grey.
BlockPtr ckv(const QString& label, const QString& value, bool rtl) {
    // The label keeps its natural width and the value takes the rest of the line.
    return row({naturalWidth(text(label + QStringLiteral(": "), cst(10, true, kDarkInk), Align::start, rtl)),
                flex(text(keepLtr(value), cst(10, false, kSoftInk), Align::start, rtl))});
}

// Both texts are laid out left to right whatever the page's direction, so the function takes no
// rtl flag. The caller leaves the box out when there is no number.
BlockPtr contractDocNoBox(const QString& docNo, const QString& language) {
    BoxSpec spec;
    spec.padding = QMarginsF(10, 6, 10, 6);
    spec.fill = kShade;
    spec.border = kFrame;
    spec.borderWidth = 0.8;
    spec.radius = 6;
    return box(column({text(t(language, "doc_number"), cst(7.5, false, kGrey), Align::center, false),
                       text(docNo, cst(13, true), Align::center, false)}),
               spec);
}

// "yyyy-MM-dd" of a stored date; nothing when it does not parse.
std::optional<QString> contractDayOf(const QString& iso) {
    // The day is taken after the change to local time, so an instant stored as 23:30 UTC on 1
    // March prints as 2 March where the clock is an hour ahead.
    const std::optional<timetext::Instant> at = timetext::parseIso(iso.trimmed());
    if (!at) return std::nullopt;
    return at->toLocal().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Returns the band, a gap and the teal rule as separate blocks, which the invoice builder uses as
// the start of its page list.
std::vector<BlockPtr> contractHeaderBand(const InstalmentInvoiceInputs& in, const QString& docNo, bool rtl) {
    const QString& lang = in.language;
    // Values are trimmed, so a profile text of spaces only counts as empty and its line is left
    // out.
    const auto org = [&](const char* key) { return fields::trimmed(in.org, key); };
    std::vector<BlockPtr> lines;
    if (!org("name").isEmpty()) lines.push_back(text(org("name"), cst(19, true), Align::start, rtl));
    if (!org("branch").isEmpty())
        lines.push_back(text(t(lang, "ic_inv_branch") + QStringLiteral(": ") + org("branch"),
                             cst(11, false, kSoftInk), Align::start, rtl));
    lines.push_back(space(4));
    const std::vector<std::pair<QString, const char*>> rows{
        {t(lang, "ic_inv_nif"), "nif"},
        {t(lang, "ic_inv_rc"), "rc"},
        {t(lang, "ic_inv_email"), "email"},
        {t(lang, "ic_inv_phone"), "phone"},
        {t(lang, "ic_inv_whatsapp"), "whatsapp"},
        {QStringLiteral("IBAN"), "iban"},
    };
    // Each row carries its own 2 pt gap, so a skipped row leaves no hole between its neighbours.
    for (const auto& [label, key] : rows)
        if (!org(key).isEmpty()) lines.push_back(column({ckv(label, org(key), rtl), space(2)}));
    if (!docNo.isEmpty()) lines.push_back(placed(contractDocNoBox(docNo, lang), Align::start));
    std::vector<Child> band;
    // The logo and the 14 pt gap after it are added together; without a logo the text column takes
    // the whole width.
    if (!in.logo.isNull()) {
        band.push_back(fixedWidth(image(in.logo, QSizeF(74, 74), 8, false), 74));
        band.push_back(fixedWidth(space(1), 14));
    }
    band.push_back(flex(column(std::move(lines))));
    return {row(std::move(band), 0, VAlign::top), space(12), rule(2, kTeal, 0, 0)};
}

// The signature image, when there is one, sits over a ruled caption 140 pt wide, and the stamp
// goes at the far end. The rule and caption are printed even without an image, which leaves a
// place to sign by hand.
BlockPtr contractSignatureRow(const InstalmentInvoiceInputs& in, bool rtl) {
    const QString rep = fields::trimmed(in.org, "legalRep");
    std::vector<BlockPtr> start;
    if (!in.signature.isNull()) start.push_back(placed(image(in.signature, QSizeF(110, 50), 0, false), Align::start));
    // The legal representative's name is the caption; without one the translated word for
    // signature stands in.
    start.push_back(placed(box(column({rule(1, kCaptionRule, 0, 0), space(3),
                                       text(rep.isEmpty() ? t(in.language, "ic_inv_signature") : rep,
                                            cst(10, false, kDarkInk), Align::center, rtl)}),
                               BoxSpec{QMarginsF(), Qt::transparent, Qt::transparent, 0, 0, 140}),
                           Align::start));
    std::vector<Child> children{naturalWidth(column(std::move(start)))};
    // This stretching gap pushes the stamp to the far end. The row is aligned at the bottom, so a
    // 90 pt stamp and a shorter signature stand on the same line.
    children.push_back(flex(space(1)));
    if (!in.stamp.isNull()) children.push_back(fixedWidth(image(in.stamp, QSizeF(90, 90), 0, false), 90));
    return row(std::move(children), 0, VAlign::bottom);
}

}  // namespace

QString dealMoney(double amount, const QString& currency) {
    // An infinite or NaN amount is printed as 0. std::round takes halves away from zero, so 2.5
    // gives 3 and -2.5 gives -3.
    const double whole = std::isfinite(amount) ? std::round(amount) : 0;
    // A small negative such as -0.4 rounds to negative zero, which would print as "-0". It
    // compares equal to 0, so it is swapped for a plain 0.0 and prints "0".
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0) + u' ' + currency;
}

QString dealDate(const QDateTime& date) {
    if (!date.isValid()) return {};
    // Day and month are padded to two digits: 5 March 2024 gives "05/03/2024".
    return QStringLiteral("%1/%2/%3")
        .arg(date.date().day(), 2, 10, QLatin1Char('0'))
        .arg(date.date().month(), 2, 10, QLatin1Char('0'))
        .arg(date.date().year());
}

QByteArray buildInstalmentInvoicePdf(const InstalmentInvoiceInputs& in) {
    const QString& lang = in.language;
    const bool rtl = lang == QLatin1String("ar");
    // Read strictly: a field of another kind fails the build, naming it.
    const QString serial = fields::text(in.entry, "serial").trimmed();
    const double amount = fields::number(in.entry, "amount", 0);
    const QString note = fields::text(in.entry, "note").trimmed();
    const Json* paidField = json::field(in.entry, "paid");
    // Only a JSON true counts as paid. A missing field, a number or a text such as "true" leaves
    // the invoice unpaid instead of failing the build.
    const bool paid = paidField && paidField->is_boolean() && paidField->get<bool>();
    // The entry's date falls back to the day of `now`, so the invoice always carries a date. The
    // due date below has no such fallback: when it does not parse, its line is left out.
    const QString dateText = contractDayOf(fields::text(in.entry, "date")).value_or(in.now.date().toString(QStringLiteral("yyyy-MM-dd")));
    const QString dueText = contractDayOf(fields::text(in.entry, "dueDate")).value_or(QString());
    const Json* docNoField = json::field(in.entry, "docNo");
    // Unlike the fields read through fields::text, a document number that is not a string is
    // treated as absent. The text is kept untrimmed.
    const QString docNo = docNoField && docNoField->is_string() ? QString::fromStdString(docNoField->get<std::string>()) : QString();
    const QString client = fields::text(in.contract, "client").trimmed();
    const QString phone = fields::text(in.contract, "phone").trimmed();
    const QString title = fields::text(in.contract, "title").trimmed();
    const QString terms = fields::trimmed(in.org, "paymentTerms");
    const QString legalNote = fields::trimmed(in.org, "legalNote");

    std::vector<BlockPtr> blocks = contractHeaderBand(in, docNo, rtl);
    blocks.push_back(space(14));
    // Title row: the title and the serial at the start, the dates and terms at the end.
    std::vector<BlockPtr> titleColumn{text(t(lang, "ic_inv_title"), cst(18, true, kTeal), Align::start, rtl)};
    if (!serial.isEmpty())
        titleColumn.push_back(text(t(lang, "ic_inv_serial") + QStringLiteral(": ") + keepLtr(serial), cst(12, true), Align::start, rtl));
    std::vector<BlockPtr> dates{ckv(t(lang, "ic_inv_date"), dateText, rtl)};
    if (!dueText.isEmpty()) dates.push_back(ckv(t(lang, "ic_inv_due"), dueText, rtl));
    if (!terms.isEmpty()) dates.push_back(ckv(t(lang, "ic_inv_terms"), terms, rtl));
    // The dates column is fixed at 210 pt and the title column takes what is left, so a long title
    // cannot squeeze the dates.
    blocks.push_back(row({flex(column(std::move(titleColumn))), fixedWidth(column(std::move(dates)), 210)}, 12, VAlign::top));
    blocks.push_back(space(12));
    // A client or a title opens this box; a phone number alone does not, since it is printed only
    // as a detail of the other two.
    if (!client.isEmpty() || !title.isEmpty()) {
        std::vector<BlockPtr> lines;
        if (!client.isEmpty()) lines.push_back(ckv(t(lang, "ic_inv_client"), client, rtl));
        if (!phone.isEmpty()) lines.push_back(ckv(t(lang, "ic_inv_phone"), phone, rtl));
        if (!title.isEmpty()) lines.push_back(ckv(t(lang, "ic_inv_contract"), title, rtl));
        blocks.push_back(box(column(std::move(lines), 2), BoxSpec{QMarginsF(10, 10, 10, 10), kShade, kHairline, 0.8, 8, 0}));
        blocks.push_back(space(12));
    }
    // The one-row table.
    const QString designation = !note.isEmpty() ? note : !title.isEmpty() ? title : t(lang, "ic_inv_service");
    // Formatted once and used in both the table and the total, so the two cannot differ.
    const QString money = keepLtr(moneyText(amount, in.currency));
    // The heading and the row under it are separate boxes. Their columns line up because both use
    // the shares 3 to 1 and the same side padding of 8, so change them together.
    blocks.push_back(box(row({flex(text(t(lang, "ic_inv_designation"), cst(10, true, kPaper), Align::start, rtl), 3),
                              flex(text(t(lang, "ic_inv_amount"), cst(10, true, kPaper), Align::end, rtl), 1)}),
                         BoxSpec{QMarginsF(8, 6, 8, 6), kTeal, Qt::transparent, 0, 0, 0}));
    blocks.push_back(box(row({flex(text(designation, cst(11), Align::start, rtl), 3), flex(text(money, cst(11), Align::end, rtl), 1)}),
                         BoxSpec{QMarginsF(8, 6, 8, 6), kPaper, kHairline, 0.5, 0, 0}));
    blocks.push_back(space(12));
    // The total, coloured by whether it was paid.
    const QColor ink = paid ? kGreen : kOrange;
    const QColor tint = paid ? kGreenTint : kOrangeTint;
    const BlockPtr badge = box(text(paid ? t(lang, "ic_inv_paid") : t(lang, "ic_inv_unpaid"),
                                    cst(10, true, kPaper), Align::center, rtl),
                               BoxSpec{QMarginsF(8, 2, 8, 2), ink, Qt::transparent, 0, 4, 0});
    blocks.push_back(box(row({flex(text(t(lang, "ic_inv_total"), cst(14, true), Align::start, rtl)), naturalWidth(badge),
                              fixedWidth(space(1), 10), naturalWidth(text(money, cst(16, true, ink), Align::end, rtl))}),
                         BoxSpec{QMarginsF(12, 12, 12, 12), tint, ink, 0.8, 8, 0}));
    blocks.push_back(space(24));
    // The stamp needs both a paid entry and a stamp mode from the caller; an unpaid entry is never
    // stamped even when a mode is set. It shows the entry's date and the document number, or the
    // serial when there is no number.
    if (paid && in.paidStamp) {
        blocks.push_back(space(8));
        blocks.push_back(placed(paidStamp(dateText, *in.paidStamp, docNo.isEmpty() ? serial : docNo, fields::trimmed(in.org, "name")),
                                Align::center));
        blocks.push_back(space(8));
    }
    blocks.push_back(contractSignatureRow(in, rtl));
    // The rule and gaps belong to the legal note and are left out with it, so the signatures then
    // end this part of the page.
    if (!legalNote.isEmpty()) {
        blocks.push_back(space(20));
        blocks.push_back(rule(0.8, kFrame, 0, 0));
        blocks.push_back(space(6));
        blocks.push_back(text(legalNote, cst(9, false, kGrey), Align::center, rtl));
    }
    if (!in.paymentNumbers.empty()) {
        blocks.push_back(space(10));
        blocks.push_back(PaymentNumbers::bar(in.paymentNumbers));
    }
    FlowPage page;
    page.size = QSizeF(kA4Width, kA4Height);
    page.margins = QMarginsF(kContractInvoiceMargin, kContractInvoiceMargin, kContractInvoiceMargin, kContractInvoiceMargin);
    page.rtl = rtl;
    // The serial is joined with its space only when there is one, so the title does not end in a
    // blank.
    return renderFlow(page, blocks, t(lang, "ic_inv_title") + (serial.isEmpty() ? QString() : u' ' + serial));
}

namespace {

// A printed row: the label at the start, the value at the end, 2 pt above and below.
BlockPtr dealRow(const QString& label, const QString& value, bool rtl, bool bold = false, QColor valueInk = kInk) {
    // The value keeps its natural width and the label gets the rest, less a gap of 8, so the
    // amounts line up at the end edge of the page.
    return column({space(2),
                   row({flex(text(label, cst(11, bold), Align::start, rtl)), naturalWidth(text(keepLtr(value), cst(11, bold, valueInk), Align::end, rtl))}, 8),
                   space(2)});
}

// Gives, for example, "Paint: 300 USD (05/03/2024)". dealDate returns an empty text for an invalid
// date, and the brackets are then dropped with it. The bullet has a fixed 12 pt column, so the
// descriptions all start at the same place.
BlockPtr dealBullet(const DealExpenseLine& line, const QString& currency, bool rtl) {
    const QString date = dealDate(line.date);
    const QString body = line.description + QStringLiteral(": ") + keepLtr(dealMoney(line.amount, currency)) +
                         (date.isEmpty() ? QString() : QStringLiteral(" (") + keepLtr(date) + u')');
    return column({space(1), row({fixedWidth(text(QStringLiteral("•"), cst(11), Align::center, rtl), 12), flex(text(body, cst(11), Align::start, rtl))}),
                   space(1)});
}

// The last step of both deal PDFs: it sets the page size, margins and direction, so the two
// reports differ only in the blocks they pass in.
QByteArray renderDealReport(const DealReportInputs& in, std::vector<BlockPtr> blocks) {
    FlowPage page;
    page.size = QSizeF(kA4Width, kA4Height);
    page.margins = QMarginsF(kDealReportMargin, kDealReportMargin, kDealReportMargin, kDealReportMargin);
    page.rtl = in.language == QLatin1String("ar");
    return renderFlow(page, blocks, t(in.language, "deal_report") + QStringLiteral(": ") + in.title);
}

}  // namespace

// Revenue comes first, then costs with one bullet for each expense, then the net profit under a
// rule.
QByteArray buildDealReportPdf(const DealReportInputs& in) {
    const QString& lang = in.language;
    const bool rtl = lang == QLatin1String("ar");
    const QString& cur = in.currency;
    std::vector<BlockPtr> blocks{
        text(t(lang, "deal_report") + QStringLiteral(": ") + in.title, cst(18, true), Align::start, rtl),
        text(t(lang, "client_label") + QStringLiteral(": ") + in.client, cst(12), Align::start, rtl),
        rule(0.8, kFrame, 0, 6),
        text(t(lang, "deal_revenue"), cst(12, true, kDealRevenue), Align::start, rtl),
        dealRow(t(lang, "deal_amount"), dealMoney(in.value, cur), rtl),
        dealRow(t(lang, "total_collected"), dealMoney(in.collected, cur), rtl),
        dealRow(t(lang, "remaining_amount"), dealMoney(in.remaining, cur), rtl),
        space(8),
        text(t(lang, "deal_costs"), cst(12, true, kDealLoss), Align::start, rtl),
        dealRow(t(lang, "total_expenses"), dealMoney(in.expenses, cur), rtl),
    };
    // The expenses are printed in the order given, without sorting. The total above them is
    // in.expenses, not a sum of these lines, so the caller has to keep the two in step.
    for (const DealExpenseLine& line : in.lines) blocks.push_back(dealBullet(line, cur, rtl));
    blocks.push_back(rule(0.8, kFrame, 0, 6));
    // A net profit of exactly 0 takes the gain colour; only a negative one is shown as a loss.
    blocks.push_back(dealRow(t(lang, "net_profit"), dealMoney(in.netProfit, cur), rtl, true, in.netProfit >= 0 ? kCollected : kDealLoss));
    return renderDealReport(in, std::move(blocks));
}

QByteArray buildDealExpensesPdf(const DealReportInputs& in) {
    const QString& lang = in.language;
    const bool rtl = lang == QLatin1String("ar");
    const QString& cur = in.currency;
    // Sets label and amount as one running text from the start edge, where dealRow puts them at
    // opposite ends.
    const auto line = [&](const char* key, double amount, bool bold = false, QColor ink = kInk) {
        return text(t(lang, key) + QStringLiteral(": ") + keepLtr(dealMoney(amount, cur)), cst(11, bold, ink), Align::start, rtl);
    };
    std::vector<BlockPtr> blocks{
        text(t(lang, "deal_report") + QStringLiteral(": ") + in.title, cst(18, true), Align::start, rtl),
        space(6),
        text(t(lang, "client_label") + QStringLiteral(": ") + in.client, cst(12), Align::start, rtl),
        rule(0.8, kFrame, 0, 6),
        line("deal_amount", in.value),
        line("total_expenses", in.expenses),
        line("net_profit", in.netProfit, true, in.netProfit >= 0 ? kCollected : kDealLoss),
        space(10),
        text(t(lang, "deal_expenses") + u':', cst(11, true), Align::start, rtl),
        space(4),
    };
    // Uses the same bullets as the deal report, so an expense reads the same on both papers.
    for (const DealExpenseLine& expense : in.lines) blocks.push_back(dealBullet(expense, cur, rtl));
    return renderDealReport(in, std::move(blocks));
}

// Follows the order of buildDealReportPdf, so a change to the sections there is needed here too.
QString dealReportText(const DealReportInputs& in) {
    const QString& lang = in.language;
    const QString& cur = in.currency;
    const QString colon = QStringLiteral(": ");
    QString out;
    // Adds the line feed itself, so a call with an empty text makes a blank line between sections.
    const auto line = [&out](const QString& text) { out += text + u'\n'; };
    line(QStringLiteral("🧾 ") + t(lang, "deal_report") + colon + in.title);
    line(t(lang, "client_label") + colon + in.client);
    line(QString());
    line(QStringLiteral("— ") + t(lang, "deal_revenue") + QStringLiteral(" —"));
    line(t(lang, "deal_amount") + colon + dealMoney(in.value, cur));
    line(t(lang, "total_collected") + colon + dealMoney(in.collected, cur));
    line(t(lang, "remaining_amount") + colon + dealMoney(in.remaining, cur));
    line(QString());
    line(QStringLiteral("— ") + t(lang, "deal_costs") + QStringLiteral(" —"));
    line(t(lang, "total_expenses") + colon + dealMoney(in.expenses, cur));
    for (const DealExpenseLine& e : in.lines)
        line(QStringLiteral("  • ") + e.description + colon + dealMoney(e.amount, cur) + QStringLiteral(" (") + dealDate(e.date) + u')');
    line(QString());
    line(t(lang, "net_profit") + colon + dealMoney(in.netProfit, cur));
    return out;
}

// The text form of buildDealExpensesPdf: the three figures come first, then a blank line and the
// list of expenses.
QString dealExpensesText(const DealReportInputs& in) {
    const QString& lang = in.language;
    const QString& cur = in.currency;
    const QString colon = QStringLiteral(": ");
    QString out;
    const auto line = [&out](const QString& text) { out += text + u'\n'; };
    line(QStringLiteral("📊 ") + t(lang, "deal_report") + colon + in.title);
    line(t(lang, "client_label") + colon + in.client);
    line(t(lang, "deal_amount") + colon + dealMoney(in.value, cur));
    line(t(lang, "total_expenses") + colon + dealMoney(in.expenses, cur));
    line(t(lang, "net_profit") + colon + dealMoney(in.netProfit, cur));
    line(QString());
    line(t(lang, "deal_expenses") + u':');
    for (const DealExpenseLine& e : in.lines)
        line(QStringLiteral("• ") + e.description + colon + dealMoney(e.amount, cur) + QStringLiteral(" (") + dealDate(e.date) + u')');
    return out;
}

}  // namespace kavlo::documents
