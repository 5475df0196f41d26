/*
 * Works out what a spreadsheet holds: the row with its headings, the kind of data below it, and
 * which column feeds which field. Detection tries the first rows against each kind's fields,
 * scores the fits and fills a plan with the best one; the plan can then be corrected by column or
 * by kind. The mapping that results can be stored in the preferences under a hash of the headings
 * and laid over a later plan with the same headings. Detection has to come before that lookup,
 * since the headings are read from the header row it sets.
 */
#include "import/core/sheet_plan.h"

#include "import/core/import_values.h"
#include "platform/preferences.h"
#include "utils/json_util.h"

#include <algorithm>
#include <map>

namespace kavlo::import {

// Empty when there is no sheet, no header row was found (a negative index) or the index lies past
// the last row, so callers can take an empty list as "nothing to map".
QStringList SheetPlan::headers() const {
    if (!sheet || headerRow < 0 || std::size_t(headerRow) >= sheet->rows.size()) return {};
    return sheet->rows[std::size_t(headerRow)].toList();
}

// The size is compared before subtracting because both are unsigned: 3 rows with data beginning at
// 5 would otherwise wrap to a huge count instead of 0.
std::size_t SheetPlan::dataCount() const {
    if (!sheet || sheet->rows.size() <= dataBegin()) return 0;
    return sheet->rows.size() - dataBegin();
}

std::optional<int> SheetPlan::colOf(const QString& key) const {
    for (const auto& [column, field] : mapping)
        if (field == key) return column;
    return std::nullopt;
}

std::optional<QString> SheetPlan::fieldOf(int column) const {
    for (const auto& [c, field] : mapping)
        if (c == column) return field;
    return std::nullopt;
}

QStringList SheetPlan::missingRequired() const {
    QStringList missing;
    for (const ImportField& field : ImportSchema::fields(kind))
        if (field.required && !has(field.key)) missing << field.key;
    return missing;
}

// Keeps the mapping one to one: a column feeds one field and a field has one column. With column 0
// on "date" and column 2 on "total", putting "date" on column 2 removes both entries and leaves
// only 2 to "date", so "total" is then unmapped. No key just frees the column.
void SheetPlan::setColumn(int column, const std::optional<QString>& key) {
    if (!key) {
        std::erase_if(mapping, [column](const auto& entry) { return entry.first == column; });
        return;
    }
    std::erase_if(mapping, [&](const auto& entry) { return entry.second == *key || entry.first == column; });
    mapping.emplace_back(column, *key);
}

// Field keys belong to a kind, so the old mapping is replaced rather than carried over, and
// columns set by hand are lost. Without a header row the new mapping comes out empty.
void SheetPlan::setKind(ImportKind newKind) {
    kind = newKind;
    mapping = newKind == ImportKind::skip ? ColumnMapping{} : ImportDetect::autoMap(headers(), newKind);
}

namespace {

// Greedy matching: every heading and field pair with a positive score is a candidate, and the best
// ones are taken first, each using up its column and its field. Say field 0 scores 5 on column 1,
// and field 1 scores 5 on column 1 and 3 on column 2: field 0 takes column 1 and field 1 falls
// back to column 2. Entries come out in order of score, not of column.
ColumnMapping autoMapNormal(const QStringList& normalHeaders, ImportKind kind) {
    const std::vector<ImportField>& fields = ImportSchema::fields(kind);
    struct Candidate {
        int score;
        int field;
        int column;
    };
    std::vector<Candidate> candidates;
    for (int c = 0; c < normalHeaders.size(); ++c)
        for (int j = 0; j < int(fields.size()); ++j)
            if (const int s = ImportSchema::matchScoreNormal(normalHeaders[c], fields[std::size_t(j)]); s > 0)
                candidates.push_back({s, j, c});
    // Ties go to the field listed earlier in the schema, then to the leftmost column. No two
    // candidates share both field and column, so the order is total and the same headings give the
    // same mapping, although std::sort is not stable.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.field != b.field) return a.field < b.field;
        return a.column < b.column;
    });
    ColumnMapping mapping;
    std::vector<bool> columnTaken(std::size_t(normalHeaders.size()), false);
    std::vector<bool> fieldTaken(fields.size(), false);
    for (const Candidate& c : candidates) {
        if (columnTaken[std::size_t(c.column)] || fieldTaken[std::size_t(c.field)]) continue;
        columnTaken[std::size_t(c.column)] = true;
        fieldTaken[std::size_t(c.field)] = true;
        mapping.emplace_back(c.column, fields[std::size_t(c.field)].key);
    }
    return mapping;
}

QStringList normalise(const QStringList& headers) {
    QStringList out;
    out.reserve(headers.size());
    for (const QString& h : headers) out << ImportSchema::normHeader(h);
    return out;
}

// Built once, on first use. The words go through the same ImportValues::key as the sheet and file
// name they are searched in, so both sides are in the same form.
const std::map<ImportKind, QStringList>& hints() {
    static const std::map<ImportKind, QStringList> table = [] {
        const std::vector<std::pair<ImportKind, std::vector<const char*>>> raw{
            {ImportKind::products, {"\u0645\u0646\u062A\u062C", "\u0645\u0646\u062A\u062C\u0627\u062A", "\u0627\u0644\u0645\u062E\u0632\u0648\u0646", "\u0645\u062E\u0632\u0648\u0646", "\u0627\u0635\u0646\u0627\u0641", "\u0623\u0635\u0646\u0627\u0641", "\u0633\u0644\u0639", "\u0645\u0648\u0627\u062F", "article", "produit",
                                    "stock", "inventaire", "item", "product", "inventory"}},
            {ImportKind::customers, {"\u0639\u0645\u0644\u0627\u0621", "\u0627\u0644\u0639\u0645\u0644\u0627\u0621", "\u0632\u0628\u0627\u0626\u0646", "\u0627\u0644\u0632\u0628\u0627\u0626\u0646", "client", "customer"}},
            {ImportKind::suppliers, {"\u0645\u0648\u0631\u062F\u064A\u0646", "\u0627\u0644\u0645\u0648\u0631\u062F\u064A\u0646", "\u0645\u0648\u0631\u062F\u0648\u0646", "\u0645\u0645\u0648\u0646\u064A\u0646", "fournisseur", "supplier", "vendor"}},
            {ImportKind::sales, {"\u0645\u0628\u064A\u0639\u0627\u062A", "\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A", "\u0641\u0648\u0627\u062A\u064A\u0631 \u0627\u0644\u0628\u064A\u0639", "vente", "facture", "sale", "receipt", "invoice", "ticket"}},
            {ImportKind::purchases, {"\u0645\u0634\u062A\u0631\u064A\u0627\u062A", "\u0627\u0644\u0645\u0634\u062A\u0631\u064A\u0627\u062A", "\u0641\u0648\u0627\u062A\u064A\u0631 \u0627\u0644\u0634\u0631\u0627\u0621", "achat", "purchase", "bon de réception"}},
            {ImportKind::expenses, {"\u0645\u0635\u0627\u0631\u064A\u0641", "\u0627\u0644\u0645\u0635\u0627\u0631\u064A\u0641", "\u0645\u0635\u0631\u0648\u0641\u0627\u062A", "dépense", "depense", "charge", "expense"}},
            {ImportKind::customerPayments, {"\u062A\u062D\u0635\u064A\u0644", "\u0645\u0642\u0628\u0648\u0636\u0627\u062A", "\u062F\u0641\u0639\u0627\u062A \u0627\u0644\u0639\u0645\u0644\u0627\u0621", "\u062A\u0633\u062F\u064A\u062F\u0627\u062A", "encaissement", "règlements client",
                                            "reglements client", "règlement client", "reglement client", "customer payment",
                                            "payments received"}},
            {ImportKind::supplierPayments, {"\u0645\u062F\u0641\u0648\u0639\u0627\u062A", "\u062F\u0641\u0639\u0627\u062A \u0627\u0644\u0645\u0648\u0631\u062F\u064A\u0646", "décaissement", "decaissement", "règlements fournisseur",
                                            "reglements fournisseur", "règlement fournisseur", "supplier payment", "payments made"}},
        };
        std::map<ImportKind, QStringList> out;
        for (const auto& [kind, words] : raw)
            for (const char* w : words) out[kind] << ImportValues::key(QString::fromUtf8(w));
        // Makes an empty entry, because kindHints reads with at(), which throws for a kind that
        // has no entry.
        out[ImportKind::skip];
        return out;
    }();
    return table;
}

}  // namespace

const QStringList& ImportDetect::kindHints(ImportKind kind) { return hints().at(kind); }

ColumnMapping ImportDetect::autoMap(const QStringList& headers, ImportKind kind) {
    if (kind == ImportKind::skip) return {};
    return autoMapNormal(normalise(headers), kind);
}

// The sheet must not be null. If no row and kind reach a score above zero, the plan keeps its
// initial header row, kind and mapping.
SheetPlan ImportDetect::detect(std::shared_ptr<const ImportSheet> sheet, const QString& fileName) {
    SheetPlan plan;
    plan.sheet = std::move(sheet);
    const QString hintText = ImportValues::key(plan.sheet->name + QLatin1Char(' ') + fileName);
    int best = 0;
    const std::size_t rows = std::min<std::size_t>(10, plan.sheet->rows.size());
    for (std::size_t r = 0; r < rows; ++r) {
        const SheetRow row = plan.sheet->rows[r];
        int filled = 0;
        for (std::size_t k = 0; k < row.cellCount(); ++k) filled += trimmed(row.textAt(k).toString()).isEmpty() ? 0 : 1;
        // A row with a single filled cell, such as a title above the table, is not taken for
        // headings.
        if (filled < 2) continue;
        const QStringList normal = normalise(row.toList());
        for (ImportKind kind : kAllKinds) {
            if (kind == ImportKind::skip) continue;
            ColumnMapping m = autoMapNormal(normal, kind);
            const std::vector<ImportField>& fields = ImportSchema::fields(kind);
            const auto mapped = [&](const QString& key) {
                return std::any_of(m.begin(), m.end(), [&](const auto& e) { return e.second == key; });
            };
            bool candidate = true;
            for (const ImportField& f : fields) candidate = candidate && (!f.required || mapped(f.key));
            if (!candidate) continue;
            int score = 0;
            // Adds up the match scores of the mapped columns, so a row that names more of a kind's
            // fields ranks higher.
            for (const auto& [column, key] : m) score += ImportSchema::matchScoreNormal(normal[column], *ImportSchema::field(kind, key));
            const QStringList& words = kindHints(kind);
            // The bonus counts once however many words match. It is added only after the required
            // fields were found, so a name alone cannot select a kind.
            if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return hintText.contains(w); })) score += 4;
            // Sales and purchases need more than their required fields: an invoice number or a
            // date, and some amount. With a date but neither product nor invoice number, the 4
            // points taken off cancel a name hint: 6 + 4 - 4 = 6.
            if (kind == ImportKind::sales || kind == ImportKind::purchases) {
                if (!mapped(QStringLiteral("invoiceNo")) && !mapped(QStringLiteral("date"))) continue;
                if (!mapped(QStringLiteral("total")) && !mapped(QStringLiteral("lineTotal")) && !mapped(QStringLiteral("price"))) continue;
                if (!mapped(QStringLiteral("product")) && !mapped(QStringLiteral("invoiceNo"))) score -= 4;
            }
            // Strictly greater, so on equal scores the higher row wins, and within a row the kind
            // that comes first in kAllKinds.
            if (score > best) {
                best = score;
                plan.headerRow = int(r);
                plan.kind = kind;
                plan.mapping = std::move(m);
            }
        }
    }
    return plan;
}

// The order of the headings counts, as it must: the stored mapping refers to columns by position.
QString RememberedMapping::signature(const QStringList& headers) { return normalise(headers).join(QLatin1Char('|')); }

// Runs over UTF-16 units in wrapping 32-bit arithmetic. The result is part of a stored preference
// key, so changing any step would leave earlier mappings unfound. Zero is never returned: an empty
// signature gives 1.
quint32 RememberedMapping::hash(const QString& signature) {
    quint32 h = 0;
    for (QChar c : signature) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= (1u << 30) - 1;  // the low 30 bits
    return h == 0 ? 1 : h;
}

QString RememberedMapping::key(const QStringList& headers) {
    return QStringLiteral("imp_map_") + QString::number(hash(signature(headers)));
}

// JSON object keys are text, so column numbers are written as strings: "date" on column 0 is
// stored as "0": "date", and apply turns it back into a number.
QString RememberedMapping::value(const SheetPlan& plan) {
    Json mapping = Json::object();
    for (const auto& [column, field] : plan.mapping) mapping[std::to_string(column)] = field.toStdString();
    Json value = Json::object();
    value["kind"] = kindName(plan.kind).toStdString();
    value["mapping"] = std::move(mapping);
    return QString::fromStdString(json::dump(value));
}

// Text that does not parse, or has no known kind, leaves the plan as it was.
void RememberedMapping::apply(SheetPlan& plan, const QString& stored) {
    const std::optional<Json> value = json::parse(stored);
    if (!value || !value->is_object()) return;
    const Json* kind = json::field(*value, "kind");
    if (!kind || !kind->is_string()) return;
    const std::optional<ImportKind> parsed = kindFromName(QString::fromStdString(kind->get<std::string>()));
    if (!parsed) return;
    plan.kind = *parsed;
    const Json* mapping = json::field(*value, "mapping");
    if (!mapping || !mapping->is_object()) return;
    // Collected aside and moved in only at the end: one entry with a negative or non-numeric
    // column, or a field that is not text, drops the whole list and plan.mapping stays as it was.
    ColumnMapping out;
    for (const auto& [name, field] : mapping->items()) {
        bool ok = false;
        const int column = QString::fromStdString(name).toInt(&ok);
        if (!ok || column < 0 || !field.is_string()) return;
        out.emplace_back(column, QString::fromStdString(field.get<std::string>()));
    }
    plan.mapping = std::move(out);
}

void RememberedMapping::applyRemembered(SheetPlan& plan, const Preferences& preferences) {
    const QStringList headers = plan.headers();
    if (headers.isEmpty()) return;
    if (const std::optional<QString> stored = preferences.getString(key(headers))) apply(plan, *stored);
}

// Replaces whatever was stored for the same headings. Without headings nothing is written, since
// there is nothing to find it by again.
void RememberedMapping::remember(const SheetPlan& plan, Preferences& preferences) {
    const QStringList headers = plan.headers();
    if (headers.isEmpty()) return;
    preferences.setString(key(headers), value(plan));
}

}  // namespace kavlo::import
