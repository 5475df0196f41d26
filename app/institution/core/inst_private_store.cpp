#include "institution/core/inst_private_store.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "institution/core/inst_write_lane.h"
#include "models/audit.h"
#include "store/store_error.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

QString privateNow(const Clock& clock) { return timetext::localIso(clock.now()); }

std::optional<std::size_t> privateIndexOf(const TrackedRows& rows, const QString& id) {
    const std::vector<Json>& all = rows.view();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].is_object() && json::textForm(all[i], "id") == id) return i;
    return std::nullopt;
}

// Latest creation first; a record without one last; equal texts keep their stored order.
template <typename Record>
void privateNewestFirst(std::vector<Record>& records) {
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (!a.createdAt || !b.createdAt) return a.createdAt.has_value() && !b.createdAt.has_value();
        return *a.createdAt > *b.createdAt;
    });
}

bool privateFiguresAllowed(const PrivateDeal& deal) {
    if (!dealFigureAllowed(deal.requestedQty) || !dealFigureAllowed(deal.unitPrice)) return false;
    return std::all_of(deal.entries.begin(), deal.entries.end(),
                       [](const DealEntry& e) { return dealFigureAllowed(e.qty) && dealFigureAllowed(e.amount); });
}

// Commits the change on a worker; a failure is answered, with nothing written.
QCoro::Task<Result<void, PrivateError>> commitPrivate(books::BooksChange& change) {
    std::optional<PrivateError> refused;
    try {
        co_await change.commitAsync();
        if (!change.committed()) refused = PrivateError::failed;  // the books went meanwhile
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "writing the private accounts failed:" << e.what();
        refused = dynamic_cast<const StateError*>(&e) ? PrivateError::changedElsewhere : PrivateError::failed;
    }
    if (refused) co_return fail(*refused);
    co_return success;
}

// One write of the private lists: its turn in the lane, one change, `edit` on it and one commit on
// a worker. `edit` answers true to commit, false when there is nothing to write (an unknown id), or
// the refusal; `committed` runs once the lists are stored, still in the turn.
template <typename Edit, typename Committed>
QCoro::Task<Result<void, PrivateError>> writePrivate(PrivateBooks in, Edit edit, Committed committed) {
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    const WriteLane::Turn turn(lane);
    books::BooksChange change(in.books);
    const Result<bool, PrivateError> edited = edit(change);
    if (!edited) co_return fail(edited.error());
    if (!*edited) co_return success;
    if (Result<void, PrivateError> written = co_await commitPrivate(change); !written) co_return written;
    committed(change);
    co_return success;
}

template <typename Edit>
QCoro::Task<Result<void, PrivateError>> writePrivate(PrivateBooks in, Edit edit) {
    co_return co_await writePrivate(in, std::move(edit), [](books::BooksChange&) {});
}

// Stamps the stored record of the id in `list` as trashed by `actor`: true when it did, false for an
// unknown id; one that cannot be read is refused.
template <typename Record>
Result<bool, PrivateError> trashStored(RecordList& list, const QString& id, const QString& actor, const Clock& clock) {
    const std::optional<std::size_t> at = privateIndexOf(list.rows, id);
    if (!at) return false;
    Json stamped = std::as_const(list.rows)[*at];
    if (!Record::fromMap(stamped, clock)) return fail(PrivateError::unreadableStored);
    Audit::stampDeleted(stamped, actor, QStringLiteral("trashed"), &clock);
    list.rows[*at] = Record::fromMap(stamped, clock)->toMap();
    return true;
}

// Inserts or replaces a record of its id in `key`, the rules of both upserts; the record answered
// carries the stored number.
template <typename Record>
QCoro::Task<Result<Record, PrivateError>> upsertPrivateRecord(PrivateBooks in, books::StorageKey key, Record record,
                                                       std::optional<QString> actor) {
    RecordList* written = nullptr;
    const Result<void, PrivateError> done = co_await writePrivate(
        in,
        [&](books::BooksChange& change) -> Result<bool, PrivateError> {
            RecordList& list = change.list(key);
            written = &list;
            const std::optional<std::size_t> at = privateIndexOf(list.rows, record.id);
            if (at) {
                // What the stored record holds cannot be known: writing over it could lose it.
                if (!Record::fromMap(std::as_const(list.rows)[*at], in.clock)) return fail(PrivateError::unreadableStored);
                if (actor) {
                    record.modifiedBy = *actor;
                    record.modifiedAt = privateNow(in.clock);
                }
                list.rows[*at] = record.toMap();
            } else {
                if (!record.createdAt) record.createdAt = privateNow(in.clock);
                list.rows.push_back(record.toMap());
            }
            return true;
        },
        [&](books::BooksChange&) {
            // Found again: the list is the repository's own, and a pull may have written it meanwhile.
            const TrackedRows& rows = written->rows;
            if (const std::optional<std::size_t> again = privateIndexOf(rows, record.id)) record.docNo = json::text(rows[*again], "docNo");
        });
    if (!done) co_return fail(done.error());
    co_return record;
}

// Runs `edit` on the stored deal of the id in one change; nothing for an unknown id.
template <typename Edit>
QCoro::Task<Result<void, PrivateError>> editPrivateDeal(PrivateBooks in, QString dealId, Edit edit) {
    co_return co_await writePrivate(in, [&](books::BooksChange& change) -> Result<bool, PrivateError> {
        RecordList& deals = change.list(keys::privateDeals);
        const std::optional<std::size_t> at = privateIndexOf(deals.rows, dealId);
        if (!at) return false;
        std::optional<PrivateDeal> deal = PrivateDeal::fromMap(std::as_const(deals.rows)[*at], in.clock);
        if (!deal) return fail(PrivateError::unreadableStored);
        edit(*deal);
        deals.rows[*at] = deal->toMap();
        return true;
    });
}

}  // namespace

QCoro::Task<> loadPrivateAccounts(books::Books& books) {
    co_await books.list(keys::privateAccounts).load();
    co_await books.list(keys::privateDeals).load();
}

// ---- Reading ---------------------------------------------------------------------------------------

std::vector<PrivateAccount> privateAccounts(const PrivateBooks& in) {
    std::vector<PrivateAccount> out;
    for (const Json& row : in.books.list(keys::privateAccounts).list().rows.view()) {
        std::optional<PrivateAccount> account = PrivateAccount::fromMap(row, in.clock);
        if (account && !account->isTrashed()) out.push_back(std::move(*account));
    }
    privateNewestFirst(out);
    return out;
}

std::optional<PrivateAccount> privateAccountById(const PrivateBooks& in, const QString& id) {
    const TrackedRows& rows = in.books.list(keys::privateAccounts).list().rows;
    const std::optional<std::size_t> at = privateIndexOf(rows, id);
    if (!at) return std::nullopt;
    return PrivateAccount::fromMap(rows[*at], in.clock);
}

std::vector<PrivateDeal> privateDealsFor(const PrivateBooks& in, const QString& accountId) {
    std::vector<PrivateDeal> out;
    for (const Json& row : in.books.list(keys::privateDeals).list().rows.view()) {
        if (!row.is_object() || json::textForm(row, "accountId") != accountId) continue;
        std::optional<PrivateDeal> deal = PrivateDeal::fromMap(row, in.clock);
        if (deal && !deal->isTrashed() && deal->accountId == accountId) out.push_back(std::move(*deal));
    }
    privateNewestFirst(out);
    return out;
}

std::optional<PrivateDeal> privateDealById(const PrivateBooks& in, const QString& id) {
    const TrackedRows& rows = in.books.list(keys::privateDeals).list().rows;
    const std::optional<std::size_t> at = privateIndexOf(rows, id);
    if (!at) return std::nullopt;
    return PrivateDeal::fromMap(rows[*at], in.clock);
}

PrivateTotals privateAccountTotals(const std::vector<PrivateDeal>& dealsOfAccount) {
    PrivateTotals totals;
    totals.deals = static_cast<int>(dealsOfAccount.size());
    for (const PrivateDeal& deal : dealsOfAccount) {
        if (deal.cancelled) continue;
        totals.total += deal.totalValue();
        totals.paid += deal.paidTotal();
    }
    totals.remaining = std::max(0.0, totals.total - totals.paid);
    return totals;
}

PrivateTotals privateAccountTotals(const PrivateBooks& in, const QString& accountId) {
    return privateAccountTotals(privateDealsFor(in, accountId));
}

// ---- Writes ----------------------------------------------------------------------------------------

QCoro::Task<Result<PrivateAccount, PrivateError>> upsertPrivateAccount(PrivateBooks in, PrivateAccount account,
                                                                       std::optional<QString> actor) {
    co_return co_await upsertPrivateRecord<PrivateAccount>(in, keys::privateAccounts, std::move(account), std::move(actor));
}

QCoro::Task<Result<PrivateDeal, PrivateError>> upsertPrivateDeal(PrivateBooks in, PrivateDeal deal,
                                                                 std::optional<QString> actor) {
    if (!privateFiguresAllowed(deal)) co_return fail(PrivateError::tooLarge);
    co_return co_await upsertPrivateRecord<PrivateDeal>(in, keys::privateDeals, std::move(deal), std::move(actor));
}

QCoro::Task<Result<void, PrivateError>> trashPrivateAccount(PrivateBooks in, QString accountId, QString actor) {
    co_return co_await writePrivate(in, [&](books::BooksChange& change) -> Result<bool, PrivateError> {
        const Result<bool, PrivateError> trashed = trashStored<PrivateAccount>(change.list(keys::privateAccounts), accountId, actor, in.clock);
        if (!trashed || !*trashed) return trashed;

        // Its deals go with it, in the same change; a deal that cannot be read is carried on as stored.
        RecordList& deals = change.list(keys::privateDeals);
        const QString now = privateNow(in.clock);
        for (std::size_t i = 0; i < deals.rows.size(); ++i) {
            const Json& row = std::as_const(deals.rows)[i];
            if (!row.is_object() || json::textForm(row, "accountId") != accountId) continue;
            std::optional<PrivateDeal> deal = PrivateDeal::fromMap(row, in.clock);
            if (!deal || deal->isTrashed() || deal->accountId != accountId) continue;
            deal->status = QStringLiteral("trashed");
            deal->deletedBy = actor;
            deal->deletedAt = now;
            deals.rows[i] = deal->toMap();
        }
        return true;
    });
}

QCoro::Task<Result<void, PrivateError>> trashPrivateDeal(PrivateBooks in, QString dealId, QString actor) {
    co_return co_await writePrivate(in, [&](books::BooksChange& change) {
        return trashStored<PrivateDeal>(change.list(keys::privateDeals), dealId, actor, in.clock);
    });
}

QCoro::Task<Result<void, PrivateError>> savePrivateEntry(PrivateBooks in, QString dealId, DealEntry entry) {
    if (!dealFigureAllowed(entry.qty) || !dealFigureAllowed(entry.amount)) co_return fail(PrivateError::tooLarge);
    co_return co_await editPrivateDeal(in, std::move(dealId), [&entry](PrivateDeal& deal) {
        const auto same = std::find_if(deal.entries.begin(), deal.entries.end(), [&](const DealEntry& e) { return e.id == entry.id; });
        if (same != deal.entries.end()) *same = entry;
        else deal.entries.push_back(entry);
    });
}

QCoro::Task<Result<void, PrivateError>> removePrivateEntry(PrivateBooks in, QString dealId, QString entryId) {
    co_return co_await editPrivateDeal(in, std::move(dealId), [&entryId](PrivateDeal& deal) {
        std::erase_if(deal.entries, [&](const DealEntry& e) { return e.id == entryId; });
    });
}

double readDealFigure(const QString& typed) {
    const QString text = typed.trimmed();
    // Digits with at most one point, at least one digit; a figure too long for a double reads as
    // infinite (refused as too large, never taken as 0).
    static const QRegularExpression decimal(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!decimal.match(text).hasMatch()) return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? value : std::numeric_limits<double>::infinity();
}

bool dealFigureAllowed(double value) { return std::isfinite(value) && value >= 0 && value <= kDealFigureLimit; }

}  // namespace kavlo::institution
