/*
 * Builds a sample workbook in Arabic, French or English that shows a user how to lay out data for
 * import. The three language functions hold the sheets as plain text, a heading row followed by
 * one example row. sheetsFor builds them once and shares them, and build writes the chosen set
 * through the table of writer functions that xlsxCalls returns, then hands back the finished file
 * as bytes. A writer that does not load, or a step that fails on the way, gives an empty result
 * instead of a partial file.
 */
#include "import/core/import_template.h"

#include "import/core/spreadsheet_calls.h"

#include <QFile>
#include <QTemporaryDir>

namespace kavlo::import {

namespace {

// Decodes each cell as UTF-8, so the literals, the Arabic escapes included, must be compiled with
// UTF-8 as the narrow string encoding or the text comes out garbled.
QStringList row(std::initializer_list<const char*> cells) {
    QStringList out;
    for (const char* c : cells) out << QString::fromUtf8(c);
    return out;
}

// The sample customer and the two sample phone numbers, the same in every language.
constexpr const char* kCustomerPhone = "22334455";
constexpr const char* kSupplierPhone = "36112233";

// The example rows agree with each other across sheets: the sale and the purchase name the
// product, customer and supplier of the first three sheets, letter for letter. The figures agree
// too: 2 at 60 makes 120, paid in full, and 50 at the cost of 45 makes 2250 with nothing paid.
// Change a name or a price in one sheet and the others must follow.
std::vector<TemplateSheet> arabic() {
    // Shared by the customers sheet and the sale, so the two cannot drift apart.
    const char* customer = "\u0623\u062D\u0645\u062F \u0633\u0627\u0644\u0645";
    return {
        {QStringLiteral(u"\u0627\u0644\u0645\u0646\u062A\u062C\u0627\u062A"),
         {row({"\u0627\u0633\u0645 \u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0644\u0628\u0627\u0631\u0643\u0648\u062F", "\u0633\u0639\u0631 \u0627\u0644\u0634\u0631\u0627\u0621", "\u0633\u0639\u0631 \u0627\u0644\u0628\u064A\u0639", "\u0633\u0639\u0631 \u0627\u0644\u062C\u0645\u0644\u0629", "\u0627\u0644\u0643\u0645\u064A\u0629", "\u0627\u0644\u0648\u062D\u062F\u0629"}),
          row({"\u0633\u0643\u0631 1 \u0643\u0644\u063A", "6111234567890", "45", "60", "55", "100", "\u0643\u064A\u0633"})}},
        {QStringLiteral(u"\u0627\u0644\u0639\u0645\u0644\u0627\u0621"), {row({"\u0627\u0633\u0645 \u0627\u0644\u0639\u0645\u064A\u0644", "\u0627\u0644\u0647\u0627\u062A\u0641", "\u0627\u0644\u0631\u0635\u064A\u062F"}), row({customer, kCustomerPhone, "1500"})}},
        {QStringLiteral(u"\u0627\u0644\u0645\u0648\u0631\u062F\u0648\u0646"), {row({"\u0627\u0633\u0645 \u0627\u0644\u0645\u0648\u0631\u062F", "\u0627\u0644\u0647\u0627\u062A\u0641", "\u0627\u0644\u0631\u0635\u064A\u062F"}), row({"\u0634\u0631\u0643\u0629 \u0627\u0644\u062A\u0648\u0632\u064A\u0639", kSupplierPhone, "20000"})}},
        {QStringLiteral(u"\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A"),
         {row({"\u0631\u0642\u0645 \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u0627\u0644\u0639\u0645\u064A\u0644", "\u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0644\u0643\u0645\u064A\u0629", "\u0633\u0639\u0631 \u0627\u0644\u0648\u062D\u062F\u0629", "\u0627\u0644\u0645\u0628\u0644\u063A", "\u0627\u0644\u0645\u062F\u0641\u0648\u0639"}),
          row({"1001", "01/10/2026", customer, "\u0633\u0643\u0631 1 \u0643\u0644\u063A", "2", "60", "120", "120"})}},
        {QStringLiteral(u"\u0627\u0644\u0645\u0634\u062A\u0631\u064A\u0627\u062A"),
         {row({"\u0631\u0642\u0645 \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u0627\u0644\u0645\u0648\u0631\u062F", "\u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0644\u0643\u0645\u064A\u0629", "\u0633\u0639\u0631 \u0627\u0644\u0634\u0631\u0627\u0621", "\u0627\u0644\u0645\u0628\u0644\u063A", "\u0627\u0644\u0645\u062F\u0641\u0648\u0639"}),
          row({"A-55", "28/09/2026", "\u0634\u0631\u0643\u0629 \u0627\u0644\u062A\u0648\u0632\u064A\u0639", "\u0633\u0643\u0631 1 \u0643\u0644\u063A", "50", "45", "2250", "0"})}},
        {QStringLiteral(u"\u0627\u0644\u0645\u0635\u0627\u0631\u064A\u0641"), {row({"\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u0627\u0644\u0628\u064A\u0627\u0646", "\u0627\u0644\u0645\u0628\u0644\u063A", "\u0627\u0644\u0641\u0626\u0629"}), row({"05/10/2026", "\u0625\u064A\u062C\u0627\u0631 \u0623\u0643\u062A\u0648\u0628\u0631", "15000", "\u0625\u064A\u062C\u0627\u0631"})}},
    };
}

// Keeps the sheet order, column order and figures of the Arabic set; only the words differ. A
// column added here belongs in the other two languages as well, in both the heading and the
// example row.
std::vector<TemplateSheet> french() {
    const char* customer = "Ahmed Salem";
    return {
        {QStringLiteral("Articles"),
         {row({"Désignation", "Code-barres", "Prix d'achat", "Prix de vente", "Prix de gros", "Quantité", "Unité"}),
          row({"Sucre 1 kg", "6111234567890", "45", "60", "55", "100", "Sac"})}},
        {QStringLiteral("Clients"), {row({"Nom client", "Téléphone", "Solde"}), row({customer, kCustomerPhone, "1500"})}},
        {QStringLiteral("Fournisseurs"), {row({"Fournisseur", "Téléphone", "Solde"}), row({"Société de distribution", kSupplierPhone, "20000"})}},
        {QStringLiteral("Ventes"),
         {row({"N° facture", "Date", "Client", "Désignation", "Quantité", "Prix unitaire", "Montant", "Payé"}),
          row({"1001", "01/10/2026", customer, "Sucre 1 kg", "2", "60", "120", "120"})}},
        {QStringLiteral("Achats"),
         {row({"N° facture", "Date", "Fournisseur", "Désignation", "Quantité", "Prix d'achat", "Montant", "Payé"}),
          row({"A-55", "28/09/2026", "Société de distribution", "Sucre 1 kg", "50", "45", "2250", "0"})}},
        {QStringLiteral(u"Dépenses"), {row({"Date", "Libellé", "Montant", "Catégorie"}), row({"05/10/2026", "Loyer octobre", "15000", "Loyer"})}},
    };
}

// The dates are day first here too, as 28/09/2026 shows, whatever the habit of an English reader.
std::vector<TemplateSheet> english() {
    const char* customer = "Ahmed Salem";
    return {
        {QStringLiteral("Products"),
         {row({"Product name", "Barcode", "Cost", "Sales price", "Wholesale price", "Quantity", "Unit"}),
          row({"Sugar 1 kg", "6111234567890", "45", "60", "55", "100", "Bag"})}},
        {QStringLiteral("Customers"), {row({"Customer name", "Phone", "Balance"}), row({customer, kCustomerPhone, "1500"})}},
        {QStringLiteral("Suppliers"), {row({"Supplier name", "Phone", "Balance"}), row({"Distribution Co", kSupplierPhone, "20000"})}},
        {QStringLiteral("Sales"),
         {row({"Invoice number", "Date", "Customer", "Product", "Quantity", "Unit price", "Amount", "Paid"}),
          row({"1001", "01/10/2026", customer, "Sugar 1 kg", "2", "60", "120", "120"})}},
        {QStringLiteral("Purchases"),
         {row({"Invoice number", "Date", "Supplier", "Product", "Quantity", "Purchase price", "Amount", "Paid"}),
          row({"A-55", "28/09/2026", "Distribution Co", "Sugar 1 kg", "50", "45", "2250", "0"})}},
        {QStringLiteral("Expenses"), {row({"Date", "Description", "Amount", "Category"}), row({"05/10/2026", "October rent", "15000", "Rent"})}},
    };
}

}  // namespace

// The first call builds all three sets, whichever language it asks for; later calls only pick one.
// The reference stays valid until the program ends. The match is exact, so "fr" gives French,
// while "FR", "fr_FR" or an empty string falls through to Arabic.
const std::vector<TemplateSheet>& ImportTemplate::sheetsFor(const QString& language) {
    static const std::vector<TemplateSheet> ar = arabic();
    static const std::vector<TemplateSheet> fr = french();
    static const std::vector<TemplateSheet> en = english();
    if (language == u"fr") return fr;
    if (language == u"en") return en;
    return ar;
}

// Makes the same test that build starts with, without creating a file. True means only that the
// writer is there; build can still fail on the disk.
bool ImportTemplate::writerLoads() {
    return xlsxCalls() != nullptr;
}

std::optional<QByteArray> ImportTemplate::build(const QString& language) {
    const XlsxCalls* xlsx = xlsxCalls();
    if (!xlsx) return std::nullopt;
    // The writer writes a file; the bytes are read back from a folder of our own.
    QTemporaryDir folder;
    // The folder is removed with everything in it when this object goes out of scope, so each
    // return below cleans up after itself.
    if (!folder.isValid()) return std::nullopt;
    const QByteArray path = folder.filePath(QStringLiteral("template.xlsx")).toLocal8Bit();
    lxw_workbook_options options{};
    // The options keep a bare pointer into this array, so it needs a name and must live on
    // unchanged while the writer uses it; a temporary would leave the pointer dangling.
    const QByteArray tmp = folder.path().toLocal8Bit();
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* workbook = xlsx->workbookNewOpt(path.constData(), &options);
    if (!workbook) return std::nullopt;
    // Must follow the same rule as sheetsFor: whatever is neither "fr" nor "en" gets the Arabic
    // text, and so the right-to-left layout.
    const bool rightToLeft = language != u"fr" && language != u"en";
    for (const TemplateSheet& sheet : sheetsFor(language)) {
        const QByteArray name = sheet.name.toUtf8();
        lxw_worksheet* worksheet = xlsx->addWorksheet(workbook, name.constData());
        if (!worksheet) {
            // Closing is also what frees the workbook, so it is needed even though the result is
            // thrown away.
            xlsx->workbookClose(workbook);
            return std::nullopt;
        }
        if (rightToLeft) xlsx->rightToLeft(worksheet);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r)
            for (int c = 0; c < sheet.rows[r].size(); ++c) {
                const QByteArray text = sheet.rows[r][c].toUtf8();
                // Every cell goes in as text, numbers and dates included, so the barcode
                // 6111234567890 keeps its digits and 01/10/2026 is not reinterpreted by a
                // spreadsheet's locale.
                xlsx->writeString(worksheet, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr);
            }
        // The heading row decides how many columns are widened: seven headings give columns 0 to
        // 6. A sheet therefore needs at least one row, and that row at least one cell.
        xlsx->setColumn(worksheet, 0, lxw_col_t(sheet.rows.front().size() - 1), 18, nullptr);
    }
    // The file is complete only once the close succeeds, so this has to come before the read. The
    // workbook pointer is dead afterwards.
    if (xlsx->workbookClose(workbook) != LXW_NO_ERROR) return std::nullopt;
    // Undoes the toLocal8Bit above, so that Qt opens the same path the writer was given.
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace kavlo::import
