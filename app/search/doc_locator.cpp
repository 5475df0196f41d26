#include "search/doc_locator.h"

#include "books/records.h"
#include "books/storage_keys.h"
#include "books/doc_numbering.h"
#include "storage/local_store.h"
#include "utils/log.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace {
using kavlo::books::NumberedRecord;
using kavlo::books::StorageKey;

std::optional<DocHit> searchList(const std::vector<Json>& rows, const QString& number, StorageKey list) {
    for (const auto& row : rows) {
        if (NumberedRecord(row).docNo() == number) return DocHit{row, number, DocLocator::sectionOf(list)};
    }
    return std::nullopt;
}

}  // namespace

QString DocHit::label() const { return NumberedRecord(row).label().value_or(docNo); }

std::optional<QString> DocHit::date() const { return NumberedRecord(row).date(); }

std::optional<double> DocHit::amount() const { return NumberedRecord(row).amount(); }

const std::array<StorageKey, 18>& DocLocator::lists() { return kavlo::books::kNumberedLists; }

QString DocLocator::sectionOf(StorageKey list) {
    return list.databaseName() == kavlo::books::institutionDatabase() ? QStringLiteral("institution")
                                                                      : QStringLiteral("merchant");
}

DocLocator::ListLoader DocLocator::booksLoader(LocalStore& store) {
    return [&store](StorageKey list) -> std::optional<std::vector<Json>> {
        try {
            return store.of(list).loadList(list.name()).rows;
        } catch (const std::exception& e) {
            qCWarning(kavloStore).noquote() << "document lookup: reading" << list.name() << "failed:" << e.what();
            return std::nullopt;
        } catch (...) {
            qCWarning(kavloStore).noquote() << "document lookup: reading" << list.name() << "failed";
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
        const auto rows = load(list);
        if (!rows) continue;
        if (auto hit = searchList(*rows, *number, list)) return hit;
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
        const auto rows = load(list);
        if (!rows) continue;
        if (auto hit = searchList(*rows, *number, list)) co_return hit;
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
