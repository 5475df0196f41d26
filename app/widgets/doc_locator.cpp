#include "widgets/doc_locator.h"

#include "books/storage_keys.h"
#include "services/doc_numbering.h"
#include "services/local_store.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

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

std::optional<DocHit> searchList(const std::vector<Json>& rows, const QString& number, const char* section) {
    const std::string wanted = number.toStdString();
    for (const auto& row : rows) {
        const Json* docNo = json::field(row, "docNo");
        if (docNo && docNo->is_string() && docNo->get_ref<const std::string&>() == wanted) {
            return DocHit{row, number, QString::fromLatin1(section)};
        }
    }
    return std::nullopt;
}

}  // namespace

QString DocHit::label() const {
    return firstText(row, {"invoiceName", "customerName", "clientName", "name", "title", "supplier", "description", "note"},
                     true)
        .value_or(docNo);
}

std::optional<QString> DocHit::date() const {
    return firstText(row, {"date", "issueDate", "createdAt", "startDate"}, false);
}

std::optional<double> DocHit::amount() const {
    for (const char* k : {"total", "amount", "salary", "cost"}) {
        const Json* v = json::field(row, k);
        if (v && v->is_number()) return v->get<double>();
    }
    return std::nullopt;
}

namespace {
using namespace kavlo::books;
constexpr DocLocator::ListRef ref(StorageKey list, const char* section) { return {list.key, list.database, section}; }
}  // namespace

const std::array<DocLocator::ListRef, 18>& DocLocator::lists() {
    static const std::array<ListRef, 18> table{{
        ref(keys::sales, "merchant"),
        ref(keys::purchases, "merchant"),
        ref(keys::quotes, "merchant"),
        ref(keys::customers, "merchant"),
        ref(keys::suppliers, "merchant"),
        ref(keys::inventory, "merchant"),
        ref(keys::expenses, "merchant"),
        ref(keys::shopEmployees, "merchant"),
        ref(keys::sellerReturns, "merchant"),
        ref(keys::instDocuments, "institution"),
        ref(keys::instProducts, "institution"),
        ref(keys::instEmployees, "institution"),
        ref(keys::instExpenses, "institution"),
        ref(keys::contracts, "institution"),
        ref(keys::banks, "institution"),
        ref(keys::assets, "institution"),
        ref(keys::privateAccounts, "institution"),
        ref(keys::privateDeals, "institution"),
    }};
    return table;
}

DocLocator::ListLoader DocLocator::localDbLoader(LocalStore& store) {
    return [&store](const QString& database, const QString& key) -> std::optional<std::vector<Json>> {
        try {
            return store.byName(database).loadList(key).rows;
        } catch (...) {
            return std::nullopt;
        }
    };
}

std::optional<QString> DocLocator::canonical(const QString& text) {
    const auto parsed = DocNumbering::parse(text);
    if (!parsed) return std::nullopt;
    const DocSeries* series = DocSeriesRegistry::byPrefix(parsed->prefix);
    if (!series) return std::nullopt;
    return series->format(parsed->number);
}

std::optional<DocHit> DocLocator::find(const QString& text, const ListLoader& load) {
    const auto number = canonical(text);
    if (!number) return std::nullopt;
    for (const auto& list : lists()) {
        const auto rows = load(QString::fromLatin1(list.database), QString::fromLatin1(list.key));
        if (!rows) continue;
        if (auto hit = searchList(*rows, *number, list.section)) return hit;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<DocHit>> DocLocator::findAsync(QString text, ListLoader load) {
    const auto number = canonical(text);
    if (!number) co_return std::nullopt;
    for (const auto& list : lists()) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(0);
        co_await tick;
        const auto rows = load(QString::fromLatin1(list.database), QString::fromLatin1(list.key));
        if (!rows) continue;
        if (auto hit = searchList(*rows, *number, list.section)) co_return hit;
    }
    co_return std::nullopt;
}

std::optional<int> DocLookupState::begin(const QString& text) {
    ++counter_;
    query = text;
    busy = DocNumbering::parse(text).has_value();
    if (!busy) {
        hit.reset();
        return std::nullopt;
    }
    return counter_;
}

bool DocLookupState::finish(int request, std::optional<DocHit> result) {
    if (request != counter_) return false;
    hit = std::move(result);
    busy = false;
    return true;
}
