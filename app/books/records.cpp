/*
 * Reads display fields from records whose member names differ by list, and finds a record again
 * after its list may have changed. Label, date and amount each walk a fixed order of names and
 * take the first usable value. RecordRef::at and locate both key a record through recordRefKey, so
 * their keys can be compared.
 */
#include "books/records.h"

namespace kavlo::books {

namespace {
std::optional<QString> firstText(const Json& row, std::initializer_list<const char*> keys, bool trim) {
    for (const char* k : keys) {
        const Json* v = json::field(row, k);
        if (!v || !v->is_string()) continue;
        QString t = QString::fromStdString(v->get<std::string>());
        // Without `trim` a text of blanks is returned as it stands; with it, the next key is
        // tried.
        if (trim) t = t.trimmed();
        if (!t.isEmpty()) return t;
    }
    return std::nullopt;
}
}  // namespace

std::optional<QString> NumberedRecord::label() const {
    return firstText(*record_,
                     {"invoiceName", "customerName", "clientName", "name", "title", "supplier", "description", "note"}, true);
}

std::optional<QString> NumberedRecord::date() const {
    return firstText(*record_, {"date", "issueDate", "createdAt", "startDate"}, false);
}

std::optional<double> NumberedRecord::amount() const {
    for (const char* k : {"total", "amount", "salary", "cost"}) {
        const Json* v = json::field(*record_, k);
        // A stored 0 ends the search too.
        if (v && v->is_number()) return v->get<double>();
    }
    return std::nullopt;
}

RecordRef RecordRef::at(const std::vector<Json>& rows, std::size_t index) {
    return RecordRef{index, index < rows.size() ? recordRefKey(rows[index]) : QString()};
}

QString recordRefKey(const Json& record) {
    const QString id = json::idOf(record);
    return id.isEmpty() ? json::textForm(record, "docNo") : id;
}

std::optional<std::size_t> locate(const std::vector<Json>& rows, const RecordRef& ref) {
    // Position goes first so duplicates resolve to the record seen: with keys A, B, B and index 2
    // this gives 2, the scan below 1.
    if (ref.index < rows.size() && rows[ref.index].is_object() &&
        (ref.key.isEmpty() || recordRefKey(rows[ref.index]) == ref.key))
        return ref.index;
    // Scanning with an empty key would match the first record that has neither id nor "docNo".
    if (ref.key.isEmpty()) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].is_object() && recordRefKey(rows[i]) == ref.key) return i;
    return std::nullopt;
}

}  // namespace kavlo::books
