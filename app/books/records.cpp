#include "books/records.h"

namespace kavlo::books {

namespace {
std::optional<QString> firstText(const Json& row, std::initializer_list<const char*> keys, bool trim) {
    for (const char* k : keys) {
        const Json* v = json::field(row, k);
        if (!v || !v->is_string()) continue;
        QString t = QString::fromStdString(v->get<std::string>());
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
        if (v && v->is_number()) return v->get<double>();
    }
    return std::nullopt;
}

QString StaffAccountRecord::id() const {
    const Json* v = json::field(*record_, "id");
    if (!v || v->is_null()) return {};
    if (v->is_string()) return json::qstr(v->get<std::string>());
    return json::qstr(json::dump(*v));
}

}  // namespace kavlo::books
