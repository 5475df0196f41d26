/*
 * Checks how a sheet's rows become a plan that says what kind of data they hold, which row has the
 * headers and which column fills which field. Detection builds the plan from the sheet's name and
 * headers, and setKind and setColumn then change it by hand. RememberedMapping stores such a plan
 * in preferences under a key made from the headers, and puts it back on a later plan whose headers
 * match. Several checks work on a plan left by the calls before them, so their order matters.
 */
#include "import/core/sheet_plan.h"

#include "platform/doubles/platform_doubles.h"

#include <gtest/gtest.h>

using namespace kavlo::import;

namespace {

std::shared_ptr<const ImportSheet> sheetOf(const QString& name, std::vector<QStringList> rows) {
    return std::make_shared<const ImportSheet>(ImportSheet{name, std::move(rows)});
}

// Decodes as UTF-8 because some headers are accented; an empty part between two bars stays as a
// blank header, so column numbers hold.
QStringList split(const char* headers) { return QString::fromUtf8(headers).split(QLatin1Char('|')); }

}  // namespace

TEST(SheetDetection, KindsHeaderRowsAndMappings) {
    const struct {
        const char* sheet;
        const char* headers;
        ImportKind kind;
        // Pairs of zero-based column and field key. A column without a pair stays unmapped: with
        // "Prix|Prix de vente|Nom", column 0 takes sellPrice and column 1 gets nothing.
        ColumnMapping mapping;
    } cases[] = {
        {"Feuil1", "Nom|Téléphone|Solde", ImportKind::customers, {{0, "name"}, {1, "phone"}, {2, "balance"}}},
        {"Fournisseurs", "Nom|Téléphone|Solde", ImportKind::suppliers, {{0, "name"}, {1, "phone"}, {2, "balance"}}},
        {"Sheet1", "Date|Customer|Amount", ImportKind::customerPayments, {{0, "date"}, {1, "party"}, {2, "amount"}}},
        {"Sheet1", "Invoice|Customer|Total", ImportKind::sales, {{0, "invoiceNo"}, {1, "party"}, {2, "total"}}},
        {"Ventes", "Client|Article|Qté|Prix|Montant", ImportKind::products, {{1, "name"}, {3, "sellPrice"}, {2, "quantity"}}},
        {"Sheet1", "Name|Price|Date", ImportKind::sales, {{1, "price"}, {2, "date"}, {0, "product"}}},
        {"Sheet1", "Prix|Prix de vente|Nom", ImportKind::products, {{2, "name"}, {0, "sellPrice"}}},
        {"Sheet1", "Name|Points balance|Phone", ImportKind::customers, {{0, "name"}, {2, "phone"}}},
        {"Sheet1", "Alpha|Beta|Gamma", ImportKind::skip, {}},
    };
    for (const auto& c : cases) {
        const SheetPlan plan = ImportDetect::detect(sheetOf(QString::fromUtf8(c.sheet), {split(c.headers), {"x", "1", "2"}}), QString());
        EXPECT_EQ(plan.kind, c.kind) << c.headers;
        EXPECT_EQ(plan.headerRow, 0) << c.headers;
        ColumnMapping want;
        for (const auto& [col, key] : c.mapping) want.emplace_back(col, key);
        // The pairs need not come in column order, as in price 1, date 2, product 0, so both sides
        // are sorted, on copies, before comparing.
        auto sorted = [](ColumnMapping m) {
            std::sort(m.begin(), m.end());
            return m;
        };
        EXPECT_EQ(sorted(plan.mapping), sorted(want)) << c.headers;
    }
}

TEST(SheetDetection, HeaderRowAndEdges) {
    // A title row above the headers.
    const SheetPlan titled = ImportDetect::detect(sheetOf("S", {{"Stock list 2026"}, split("Name|Price|Qty"), {"Tea", "5", "3"}}), {});
    // Zero-based: the title is row 0 and the headers row 1, which leaves only the Tea row as data.
    EXPECT_EQ(titled.headerRow, 1);
    EXPECT_EQ(titled.kind, ImportKind::products);
    EXPECT_EQ(titled.dataCount(), 1u);
    // Headers past the first ten rows, or a single column: nothing recognised.
    std::vector<QStringList> late(10, QStringList{"a", "b"});
    // The ten filler rows take indexes 0 to 9, so these headers land at index 10 and the plan
    // falls back to header row 0.
    late.push_back(split("Name|Price"));
    const SheetPlan lateHeaders = ImportDetect::detect(sheetOf("S", late), {});
    EXPECT_EQ(lateHeaders.kind, ImportKind::skip);
    EXPECT_EQ(lateHeaders.headerRow, 0);
    EXPECT_TRUE(lateHeaders.mapping.empty());
    EXPECT_EQ(ImportDetect::detect(sheetOf("S", {{"Name"}, {"Tea"}}), {}).kind, ImportKind::skip);
    // Only headers: no data rows; unmapped keys; the missing required price.
    SheetPlan onlyHeaders = ImportDetect::detect(sheetOf("S", {split("Name|Price")}), {});
    EXPECT_EQ(onlyHeaders.dataCount(), 0u);
    EXPECT_EQ(onlyHeaders.colOf(QStringLiteral("barcode")), std::nullopt);
    // No field frees column 1, so the price has no column while name keeps column 0.
    onlyHeaders.setColumn(1, std::nullopt);
    EXPECT_EQ(onlyHeaders.missingRequired(), QStringList{"sellPrice"});
    // A field chosen for a second column moves there; a new kind maps again.
    onlyHeaders.setColumn(1, QStringLiteral("name"));
    EXPECT_EQ(onlyHeaders.colOf(QStringLiteral("name")), 1);
    EXPECT_EQ(onlyHeaders.fieldOf(0), std::nullopt);
    // Setting the kind maps from the headers afresh and discards choices made by hand: name
    // returns from column 1 to column 0.
    onlyHeaders.setKind(ImportKind::products);
    EXPECT_EQ(onlyHeaders.colOf(QStringLiteral("name")), 0);
    onlyHeaders.setKind(ImportKind::skip);
    EXPECT_TRUE(onlyHeaders.mapping.empty());
}

TEST(RememberedMapping, KeyValueAndApply) {
    // The exact number matters because it ends the preference key; with another hash, mappings
    // already saved would not be found.
    EXPECT_EQ(RememberedMapping::hash(QStringLiteral("abc")), 756227931u);
    // The signature is the normalised headers, blank ones included.
    EXPECT_EQ(RememberedMapping::signature({"Prix (TTC)", " ", "Nom"}), QStringLiteral("prix||nom"));
    EXPECT_EQ(RememberedMapping::key({"abc"}), QStringLiteral("imp_map_756227931"));

    MemoryPreferences preferences;
    SheetPlan first = ImportDetect::detect(sheetOf("A", {split("Col1|Col2|Col3"), {"Tea", "5", "x"}}), {});
    ASSERT_EQ(first.kind, ImportKind::skip);
    // The kind comes first, since setting it later would replace the columns chosen below.
    first.setKind(ImportKind::products);
    first.setColumn(0, QStringLiteral("name"));
    first.setColumn(2, QStringLiteral("sellPrice"));
    RememberedMapping::remember(first, preferences);
    EXPECT_EQ(preferences.getString(RememberedMapping::key(first.headers())),
              QStringLiteral(R"({"kind":"products","mapping":{"0":"name","2":"sellPrice"}})"));
    // Another file with the same headers opens as the first was left.
    SheetPlan second = ImportDetect::detect(sheetOf("B", {split("col1|COL2|col3"), {"Rice", "7", "9"}}), QStringLiteral("other.csv"));
    // These headers differ from the first sheet's only in case, so they normalise to the same key;
    // the sheet and file names play no part.
    RememberedMapping::applyRemembered(second, preferences);
    EXPECT_EQ(second.kind, ImportKind::products);
    EXPECT_EQ(second.mapping, first.mapping);
    // A broken mapping keeps the kind read before it.
    SheetPlan third = second;
    // Starting from an empty mapping shows that "x", which is no column number, adds no pair.
    third.mapping.clear();
    RememberedMapping::apply(third, QStringLiteral(R"({"kind":"customers","mapping":{"x":"name"}})"));
    EXPECT_EQ(third.kind, ImportKind::customers);
    EXPECT_TRUE(third.mapping.empty());
    RememberedMapping::apply(third, QStringLiteral("not json"));
    EXPECT_EQ(third.kind, ImportKind::customers);
}
