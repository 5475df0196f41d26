/*
 * Builds a statement for one deal in two forms, a CSV text and an A4 PDF, and gives it a file name
 * and a place on disk. Both builders read the same deal methods and share the helpers for labels,
 * money, dates and entry lists, so the two forms show the same figures. The CSV builder passes
 * every cell through one escaping function. The PDF builder collects blocks in reading order
 * through a small layout class that holds the language and direction, then hands them to the flow
 * renderer. Writing is a separate step: the builders only return their result, and the caller
 * passes bytes and a name to the writer.
 */
#include "documents/core/private_statement.h"

#include "documents/core/document_text.h"
#include "documents/core/pdf_kit.h"
#include "documents/core/shop_pdf.h"
#include "institution/core/inst_format.h"
#include "l10n/kavlo_localizations.h"
#include "utils/time_text.h"

#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kavlo::institution {

namespace pdf = documents::pdf;
namespace palette = documents::palette;

namespace {

// The callers pass only the tail of a key: "title" looks up "inst_private_st_title". A new label
// needs its entry under that full key.
QString stLabel(const QString& language, const char* key) {
    return KavloLocalizations::t(language, QStringLiteral("inst_private_st_") + QLatin1String(key));
}

// Number and currency become one string with a blank between them, so figure() can hold the pair
// together in an Arabic cell.
QString stMoney(double amount, const QString& currency) { return instNumber(amount) + u' ' + currency; }

// The entries of one type, oldest date text first (equal dates in the order added).
std::vector<DealEntry> stEntriesOf(const PrivateDeal& deal, bool pay) {
    std::vector<DealEntry> out;
    // Matching entries are copied, so sorting leaves the deal's own order as it was.
    for (const DealEntry& e : deal.entries)
        if (pay ? e.isPay() : e.isReceive()) out.push_back(e);
    // The dates are compared as text, which follows time only while they share one ISO form and
    // offset. "2024-01-09" sorts before "2024-01-10", and an entry with an empty date comes first.
    // The sort has to be stable to keep entries of one day in the order they were added.
    std::stable_sort(out.begin(), out.end(), [](const DealEntry& a, const DealEntry& b) { return a.date < b.date; });
    return out;
}

// ---- The PDF's colours and blocks --------------------------------------------------------------------


class StatementLayout {
public:
    // Only the exact code "ar" turns the layout right to left; any other language text gives left
    // to right.
    StatementLayout(const QString& language) : lang_(language), rtl_(language == QLatin1String("ar")) {}

    // Fills in the document's direction for each cell, so the start and end alignments follow the
    // language without the callers passing a flag.
    pdf::BlockPtr text(const QString& value, double size, bool bold, QColor colour, pdf::Align align = pdf::Align::start,
                       int maxLines = 0) const {
        return pdf::text(value, pdf::Style{size, bold, colour}, align, rtl_, maxLines);
    }
    // A figure or a date: kept in its left-to-right order inside an Arabic cell.
    pdf::BlockPtr figure(const QString& value, double size, bool bold, QColor colour,
                         pdf::Align align = pdf::Align::start) const {
        return text(documents::keepLtr(value), size, bold, colour, align);
    }
    // "label: value" on one line.
    pdf::BlockPtr kv(const char* key, const QString& value) const {
        // The label keeps its own width and the value takes the rest of the row, so a long value
        // wraps beside the label and not under it. The 3 pt space is part of the block, which lets
        // infoBox stack these lines without spacing of its own.
        return pdf::column({pdf::row({pdf::naturalWidth(text(stLabel(lang_, key) + QStringLiteral(": "), 10, true, palette::kStatementLabel)),
                                      pdf::flex(text(value, 10, false, palette::kSoftInk))}),
                            pdf::space(3)});
    }
    // The lines are taken by value and moved in under the heading. The box grows with them, so two
    // boxes side by side may differ in height.
    pdf::BlockPtr infoBox(const char* heading, std::vector<pdf::BlockPtr> lines) const {
        std::vector<pdf::BlockPtr> children{text(stLabel(lang_, heading), 9, true, palette::kStatementTeal), pdf::space(4)};
        for (pdf::BlockPtr& line : lines) children.push_back(std::move(line));
        pdf::BoxSpec spec;
        spec.padding = QMarginsF(10, 10, 10, 10);
        spec.fill = palette::kShade;
        spec.border = palette::kStatementBorder;
        spec.borderWidth = 1;
        spec.radius = 8;
        return pdf::box(pdf::column(std::move(children)), spec);
    }
    // A caption over a figure in a filled frame, inside an unpainted outer box that only adds 3 pt
    // on the left and right. The rows holding these boxes use no spacing, so neighbours stand 3 +
    // 3 = 6 pt apart. The caption is held to one line, cut with an ellipsis, so that a long
    // translation cannot push its figure below the others in the row.
    pdf::BlockPtr summaryBox(const char* key, const QString& value, QColor colour) const {
        pdf::BoxSpec spec;
        spec.padding = QMarginsF(6, 8, 6, 8);
        spec.fill = palette::kShade;
        spec.border = palette::kStatementBorder;
        spec.borderWidth = 1;
        spec.radius = 6;
        pdf::BoxSpec outer;
        outer.padding = QMarginsF(3, 0, 3, 0);
        return pdf::box(pdf::box(pdf::column({text(stLabel(lang_, key), 8, false, palette::kSoftInk, pdf::Align::start, 1), pdf::space(3),
                                              figure(value, 11, true, colour)}),
                                 spec),
                        outer);
    }
    // One table row: cells side by side, each framed (1 pt between cells and around them).
    pdf::BlockPtr tableRow(const std::vector<std::pair<QString, double>>& cells, bool header) const {
        // The second value of each pair is the column's share of the width. Every row is laid out
        // on its own, so the header and all the rows of a table must pass the same shares or the
        // columns will not line up.
        std::vector<pdf::Child> children;
        for (const auto& [value, share] : cells) {
            pdf::BoxSpec spec;
            spec.padding = QMarginsF(5, 5, 5, 5);
            spec.border = palette::kTableRule;
            spec.borderWidth = 0.5;
            if (header) spec.fill = palette::kStatementTeal;
            // Body values sit at the right edge in both languages: that is the start side of an
            // Arabic page and the end side of a left-to-right one. Header cells are centred.
            pdf::BlockPtr cell = header ? text(value, 9, true, palette::kPaper, pdf::Align::center)
                                        : pdf::text(documents::keepLtr(value), pdf::Style{9, false, palette::kInk},
                                                    rtl_ ? pdf::Align::start : pdf::Align::end, rtl_);
            children.push_back(pdf::flex(pdf::box(cell, spec), share));
        }
        return pdf::row(std::move(children), 0, pdf::VAlign::center);
    }
    const QString& lang() const { return lang_; }
    bool rtl() const { return rtl_; }

private:
    QString lang_;
    bool rtl_;
};

}  // namespace

// ---- Texts -------------------------------------------------------------------------------------------

QString statementDate(const QString& iso) {
    // An empty text and one that does not parse both give an empty result, so a missing date
    // leaves a blank cell and never stops a builder.
    if (iso.trimmed().isEmpty()) return {};
    const std::optional<timetext::Instant> at = timetext::parseIso(iso.trimmed());
    if (!at) return {};
    // The day is read after the change to local time and may differ from the one in the text:
    // "2024-03-31T22:30:00Z" gives "01/04/2024" where the clock is three hours ahead of UTC.
    return at->toLocal().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// The apostrophe goes in before the quoting, so it ends up inside the quotes as the first
// character of the cell's content. For example =A1,"x" becomes '=A1,"x" and is then written as
// "'=A1,""x""".
QString statementCsvCell(const QString& cell) {
    QString value = cell;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // Only the first character decides, so "-5" and a phone number starting with "+" get the
    // apostrophe too, while "5-3" stays as it is.
    if (!value.isEmpty() && formulaStarts.contains(value.front())) value.prepend(u'\'');
    const bool quoted = value.contains(u',') || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r');
    if (!quoted) return value;
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

// Works on UTF-16 units: a character outside the basic plane is two surrogates, and neither is in
// a kept range, so both go. A dot or a slash is dropped as well, so a title cannot add a folder or
// a second extension to the name.
QString statementSafeName(const QString& title) {
    QString kept;
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (ascii || (u >= 0x0600 && u <= 0x06FF) || u == ' ') kept += c;
    }
    // Trimming comes before the blanks are replaced; the other way round, outer blanks would stay
    // as underscores. Each inner blank becomes its own underscore: "A / B" loses the slash, keeps
    // both blanks and gives "A__B".
    kept = kept.trimmed();
    if (kept.isEmpty()) return QStringLiteral("deal");
    kept.replace(u' ', u'_');
    return kept;
}

QString statementFileName(const PrivateDeal& deal, const QString& extension) {
    return QStringLiteral("kachf_") + statementSafeName(deal.shownTitle()) + u'.' + extension;
}

// The folder is created first when it is missing. QSaveFile writes to a temporary file and puts it
// in place only on commit.
std::optional<QString> writeStatementFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    if (!QDir().mkpath(folder)) return std::nullopt;
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    // The checks run in order and stop at the first failure, a short write included. Returning
    // before the commit discards the temporary file, so an earlier file of that name keeps its
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return std::nullopt;
    return path;
}

// ---- CSV ---------------------------------------------------------------------------------------------

QString dealStatementCsv(const PrivateAccount& account, const QString& currency, const PrivateDeal& deal,
                         const QString& language, const QDate& today) {
    QStringList lines;
    // Cells are escaped one by one before the join, so the commas added here are the only ones
    // outside quotes. An empty list gives an empty line, which is how the sections are set apart.
    auto line = [&lines](const QStringList& cells) {
        QStringList escaped;
        for (const QString& cell : cells) escaped << statementCsvCell(cell);
        lines << escaped.join(u',');
    };
    auto pair = [&](const char* key, const QString& value) { line({stLabel(language, key), value}); };

    line({stLabel(language, "title")});
    line({});
    // The numbers, the phone and the title lose their whole row when empty. The person, product,
    // creation date and unit rows are always written, with an empty second cell when there is no
    // value.
    if (!deal.docNo.isEmpty()) pair("deal_no", deal.docNo);
    if (!account.docNo.isEmpty()) pair("account_no", account.docNo);
    pair("person", account.name);
    if (!account.phone.trimmed().isEmpty()) pair("phone", account.phone);
    if (!deal.title.trimmed().isEmpty()) pair("title_csv", deal.title);
    pair("product", deal.productName);
    pair("created", statementDate(deal.createdAt.value_or(QString())));
    pair("unit", deal.unit);
    pair("unit_price_csv", stMoney(deal.unitPrice, currency));
    pair("requested_qty", instNumber(deal.requestedQty));
    pair("received_qty", instNumber(deal.receivedQty()));
    pair("remaining_qty", instNumber(deal.remainingQty()));
    pair("total_csv", stMoney(deal.totalValue(), currency));
    pair("paid", stMoney(deal.paidTotal(), currency));
    pair("balance_due", stMoney(deal.remainingAmount(), currency));
    line({});
    // Both tables always get their heading and column names, even with no entries. Receipts have
    // three columns and payments four, so the rows of the file differ in length.
    line({stLabel(language, "receipts")});
    line({stLabel(language, "col_date"), stLabel(language, "col_qty"), stLabel(language, "col_notes")});
    for (const DealEntry& e : stEntriesOf(deal, false)) line({statementDate(e.date), instNumber(e.qty), e.notes});
    line({});
    line({stLabel(language, "payments")});
    line({stLabel(language, "col_date"), stLabel(language, "col_amount"), stLabel(language, "col_method"), stLabel(language, "col_notes")});
    for (const DealEntry& e : stEntriesOf(deal, true)) line({statementDate(e.date), stMoney(e.amount, currency), e.method, e.notes});
    line({});
    pair("printed", today.toString(QStringLiteral("dd/MM/yyyy")));
    // The mark is one character of the text; it becomes the bytes EF BB BF when the caller encodes
    // the string as UTF-8. Spreadsheets use it to recognise the encoding, without which Arabic may
    // be misread.
    return QChar(0xFEFF) + lines.join(u'\n') + u'\n';
}

// ---- PDF ---------------------------------------------------------------------------------------------

QByteArray dealStatementPdf(const PrivateAccount& account, const QString& currency, const PrivateDeal& deal,
                            const QString& language, const StatementOrg& org, const QDate& today) {
    const StatementLayout l(language);
    using pdf::Align;
    std::vector<pdf::BlockPtr> blocks;

    // Header: the logo, the organisation and the title, the numbers at the end side.
    std::vector<pdf::Child> header;
    // No path and a file that cannot be read both leave a null image, and the header is then built
    // without a logo.
    const QImage logo = org.logoPath.trimmed().isEmpty() ? QImage() : QImage(org.logoPath.trimmed());
    if (!logo.isNull()) {
        header.push_back(pdf::fixedWidth(pdf::image(logo, QSizeF(56, 56), 8, false), 56));
        // The gap is a blank child and not row spacing, so it exists only together with the logo.
        header.push_back(pdf::fixedWidth(pdf::space(0), 12));
    }
    std::vector<pdf::BlockPtr> titles;
    if (!org.name.trimmed().isEmpty()) titles.push_back(l.text(org.name.trimmed(), 16, true, palette::kInk));
    titles.push_back(l.text(stLabel(language, "title"), 13, true, palette::kStatementTeal));
    // The titles take all the width left between the logo and the numbers, which pushes the
    // numbers to the end edge.
    header.push_back(pdf::flex(pdf::column(std::move(titles))));
    std::vector<pdf::BlockPtr> numbers;
    if (!deal.docNo.isEmpty()) {
        numbers.push_back(l.text(stLabel(language, "deal_no"), 8, false, palette::kGrey, Align::end));
        numbers.push_back(l.figure(deal.docNo, 11, true, palette::kStatementTeal, Align::end));
        numbers.push_back(pdf::space(4));
    }
    numbers.push_back(l.text(stLabel(language, "printed"), 8, false, palette::kGrey, Align::end));
    numbers.push_back(l.figure(today.toString(QStringLiteral("dd/MM/yyyy")), 10, true, palette::kInk, Align::end));
    header.push_back(pdf::naturalWidth(pdf::column(std::move(numbers))));
    blocks.push_back(pdf::row(std::move(header), 0, pdf::VAlign::center));
    blocks.push_back(pdf::space(10));
    blocks.push_back(pdf::rule(2, palette::kStatementTeal, 0, 0));
    blocks.push_back(pdf::space(12));

    // The person and the deal.
    std::vector<pdf::BlockPtr> person;
    if (!account.docNo.isEmpty()) person.push_back(l.kv("account_no", documents::keepLtr(account.docNo)));
    // An empty name or product is printed as a dash so that the label does not stand alone; the
    // CSV leaves that cell empty.
    person.push_back(l.kv("name", account.name.isEmpty() ? QStringLiteral("\u2014") : account.name));
    if (!account.phone.trimmed().isEmpty()) person.push_back(l.kv("phone", documents::keepLtr(account.phone.trimmed())));
    std::vector<pdf::BlockPtr> dealLines;
    if (!deal.title.trimmed().isEmpty()) dealLines.push_back(l.kv("title_pdf", deal.title.trimmed()));
    dealLines.push_back(l.kv("product", deal.productName.isEmpty() ? QStringLiteral("\u2014") : deal.productName));
    dealLines.push_back(l.kv("created", documents::keepLtr(statementDate(deal.createdAt.value_or(QString())))));
    // Equal shares give both boxes the same width, and top alignment starts them level when one
    // has fewer lines.
    blocks.push_back(pdf::row({pdf::flex(l.infoBox("person", std::move(person))), pdf::flex(l.infoBox("deal", std::move(dealLines)))},
                              10, pdf::VAlign::top));
    blocks.push_back(pdf::space(12));

    // The figures.
    const QString unit = deal.unit.isEmpty() ? QString() : u' ' + deal.unit;
    blocks.push_back(pdf::row({pdf::flex(l.summaryBox("requested", instNumber(deal.requestedQty) + unit, palette::kStatementLabel)),
                               pdf::flex(l.summaryBox("received", instNumber(deal.receivedQty()) + unit, palette::kStatementTeal)),
                               pdf::flex(l.summaryBox("remaining", instNumber(deal.remainingQty()) + unit, palette::kStatementOrange)),
                               pdf::flex(l.summaryBox("unit_price_pdf", stMoney(deal.unitPrice, currency), palette::kStatementLabel))},
                              0, pdf::VAlign::top));
    blocks.push_back(pdf::space(6));
    // The progress is rounded to the nearest whole percent, so 99.6 is shown as "100%" although
    // something is still open.
    blocks.push_back(pdf::row({pdf::flex(l.summaryBox("total_pdf", stMoney(deal.totalValue(), currency), palette::kInk)),
                               pdf::flex(l.summaryBox("paid", stMoney(deal.paidTotal(), currency), palette::kStatementTeal)),
                               pdf::flex(l.summaryBox("balance_due", stMoney(deal.remainingAmount(), currency), palette::kStamp)),
                               pdf::flex(l.summaryBox("progress", QString::number(std::lround(deal.progressPercent())) + u'%', palette::kStatementLabel))},
                              0, pdf::VAlign::top));
    blocks.push_back(pdf::space(16));

    // The receipts and the payments, a row per block so a long table runs onto the next pages.
    const std::vector<DealEntry> receipts = stEntriesOf(deal, false);
    blocks.push_back(l.text(stLabel(language, "receipts"), 12, true, palette::kStatementTeal));
    blocks.push_back(pdf::space(6));
    // With no entries a grey sentence takes the place of the table, header included.
    if (receipts.empty()) {
        blocks.push_back(l.text(stLabel(language, "no_receipts"), 10, false, palette::kGrey));
    } else {
        // The unit stands once in the column head, as in "(kg)", and the cells below carry bare
        // numbers. Payment amounts carry the currency in every cell instead.
        const QString qtyHead = stLabel(language, "col_qty") + (deal.unit.isEmpty() ? QString() : QStringLiteral(" (") + deal.unit + u')');
        blocks.push_back(l.tableRow({{stLabel(language, "col_date"), 1}, {qtyHead, 1}, {stLabel(language, "col_notes"), 2}}, true));
        for (const DealEntry& e : receipts)
            blocks.push_back(l.tableRow({{statementDate(e.date), 1}, {instNumber(e.qty), 1}, {e.notes, 2}}, false));
    }
    blocks.push_back(pdf::space(14));
    const std::vector<DealEntry> payments = stEntriesOf(deal, true);
    blocks.push_back(l.text(stLabel(language, "payments"), 12, true, palette::kStatementTeal));
    blocks.push_back(pdf::space(6));
    if (payments.empty()) {
        blocks.push_back(l.text(stLabel(language, "no_payments"), 10, false, palette::kGrey));
    } else {
        // The shares add up to 5.3: across 530 pt the columns take 100, 130, 100 and 200 pt. The
        // wider second column leaves room for the currency.
        blocks.push_back(l.tableRow({{stLabel(language, "col_date"), 1}, {stLabel(language, "col_amount"), 1.3},
                                     {stLabel(language, "col_method"), 1}, {stLabel(language, "col_notes"), 2}},
                                    true));
        for (const DealEntry& e : payments)
            blocks.push_back(l.tableRow({{statementDate(e.date), 1}, {stMoney(e.amount, currency), 1.3}, {e.method, 1}, {e.notes, 2}}, false));
    }
    blocks.push_back(pdf::space(16));

    // The balance still due.
    pdf::BoxSpec finalSpec;
    finalSpec.padding = QMarginsF(12, 12, 12, 12);
    finalSpec.fill = palette::kStatementFinal;
    finalSpec.border = palette::kStatementTeal;
    finalSpec.borderWidth = 1;
    finalSpec.radius = 8;
    // Repeats the amount of the "balance_due" box above, taken from the same method. The amount
    // keeps its own width at the end edge and the label gets the rest.
    blocks.push_back(pdf::box(pdf::row({pdf::flex(l.text(stLabel(language, "final_balance"), 12, true, palette::kInk)),
                                        pdf::naturalWidth(l.figure(stMoney(deal.remainingAmount(), currency), 14, true, palette::kStamp, Align::end))}),
                              finalSpec));

    pdf::FlowPage page;
    page.size = QSizeF(documents::kA4Width, documents::kA4Height);
    page.margins = QMarginsF(30, 30, 30, 30);
    // The page needs the same flag as the text cells: it decides from which edge the rows place
    // their children, while the cells carry their own direction.
    page.rtl = l.rtl();
    // The footer holds the layout by reference, which is sound only because renderFlow finishes
    // before this function returns. The page count is kept left to right, so page 2 of 3 reads "2
    // / 3" in Arabic too.
    page.footer = [&l](int number, int pages) {
        return pdf::column({pdf::space(8), l.figure(QStringLiteral("%1 / %2").arg(number).arg(pages), 9, false, palette::kGrey, Align::center)});
    };
    return pdf::renderFlow(page, blocks, stLabel(language, "title"));
}

}  // namespace kavlo::institution
