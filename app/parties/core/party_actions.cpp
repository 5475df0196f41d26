/*
 * Turns a filled-in form into one change of the books and answers with a value or an error code,
 * not an exception. Each write opens a BooksChange, finds its record by key in that change's own
 * rows, edits it there and hands it to commit. A path that gives up after the change is open drops
 * it first; the checks that need no records run before it is opened. An error from the commit is
 * logged and mapped to refused or failed.
 */
#include "parties/core/party_actions.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "debt/core/debt_book_view.h"
#include "debt/core/unified_debt.h"
#include "models/audit.h"
#include "parties/core/party_rules.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <cmath>

namespace kavlo::parties {

namespace keys = books::keys;
using debt::UnifiedDebt;

namespace {

books::StorageKey sideKey(bool isSupplier) { return isSupplier ? keys::suppliers : keys::customers; }

std::optional<std::size_t> indexOfKey(const std::vector<Json>& rows, const QString& key) {
    // An empty key means no account was named, so it must not be compared: it could match a record
    // that has no key of its own.
    if (key.isEmpty()) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (debt::recordKey(rows[i]) == key) return i;
    return std::nullopt;
}

// A customer and a supplier that are the same person share this value. A record without
// "debtIdentityId" stands for itself through its "id", so the other side can point at it by that
// id.
QString identityOf(const Json& party) {
    const QString own = json::textForm(party, "debtIdentityId");
    return own.isEmpty() ? json::textForm(party, "id") : own;
}

PartyWriteError commitError(const std::exception& e) {
    return books::writeErrorOf(e) == books::WriteError::refused ? PartyWriteError::refused : PartyWriteError::failed;
}

// Once this returns an error the caller must not report its new key or total, because they
// describe rows that were not saved.
Result<void, PartyWriteError> commit(books::BooksChange& change, const char* what) {
    try {
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << what << "not saved:" << e.what();
        return fail(commitError(e));
    }
    return success;
}

timetext::Instant nowOf(const Clock* clock) { return clock ? clock->now() : SystemClock().now(); }

}  // namespace

bool mayChangeAccounts(UserRole role) { return role != UserRole::employee; }

// Zero and negative input give none because the direction of an entry comes from its flag, not
// from a typed sign: "12.5" gives 12.5, while "-5" and "0" give none.
std::optional<double> typedAmount(const QString& text) {
    const std::optional<double> amount = typed::parseNumber(text.trimmed(), typed::kStrict);
    if (!amount || !std::isfinite(*amount) || *amount <= 0) return std::nullopt;
    return amount;
}

Result<QString, PartyWriteError> saveParty(books::Books& books, const PartyDraft& draft, const Clock* clock) {
    // These two checks come before the change is opened, so they can return without dropping
    // anything. An empty phone is allowed; only a typed one has to be dialable.
    if (UnifiedDebt::nameKey(draft.name).isEmpty()) return fail(PartyWriteError::emptyName);
    if (!draft.phone.trimmed().isEmpty() && !UnifiedDebt::dialNumber(draft.phone)) return fail(PartyWriteError::badPhone);
    const QString name = draft.name.trimmed();
    const bool supplier = draft.isSupplier;

    books::BooksChange change(books);
    RecordList& own = change.list(sideKey(supplier));
    RecordList& other = change.list(sideKey(!supplier));
    std::optional<std::size_t> at;
    if (!draft.key.isEmpty()) {
        // A key that no longer finds its record ends the edit here. Going on with an empty
        // position would add a second account instead.
        at = indexOfKey(own.rows.view(), draft.key);
        if (!at) {
            change.drop();
            return fail(PartyWriteError::changed);
        }
    }
    // Points into the change's own rows and is compared by address below, so the own list must not
    // be altered before the name checks are done.
    const Json* edited = at ? &own.rows.view()[*at] : nullptr;
    const QString identity = edited ? identityOf(*edited) : QString();
    for (const Json* match : UnifiedDebt::matches(name, own.rows.view()))
        if (match != edited) {
            change.drop();
            return fail(PartyWriteError::nameTaken);
        }
    // On the other side a match is accepted only if it has the edited account's identity. A new
    // account has no identity yet, so there every match counts as taken.
    for (const Json* match : UnifiedDebt::matches(name, other.rows.view()))
        if (identity.isEmpty() || identityOf(*match) != identity) {
            change.drop();
            return fail(PartyWriteError::nameTaken);
        }

    QString key;
    if (!at) {
        Json party = Json::object();
        party["id"] = Audit::newId(clock).toStdString();
        party["name"] = name.toStdString();
        party["phone"] = draft.phone.toStdString();
        if (!supplier && draft.wholesale) party["type"] = "wholesale";
        party[supplier ? "debt" : "balance"] = 0.0;
        party["transactions"] = Json::array();
        // The key has to be read before the record is moved into the list, since the moved-from
        // object no longer holds its fields.
        key = debt::recordKey(party);
        own.rows.push_back(std::move(party));
    } else {
        // Both records of one identity are renamed in the same change, so they are stored together
        // or not at all. Records that already have the name are left untouched.
        if (!identity.isEmpty()) {
            for (std::size_t i = 0; i < other.rows.size(); ++i)
                if (identityOf(other.rows.view()[i]) == identity && json::text(other.rows.view()[i], "name") != name)
                    other.rows[i]["name"] = name.toStdString();
        }
        Json& party = own.rows[*at];
        party["name"] = name.toStdString();
        party["phone"] = draft.phone.toStdString();
        if (!supplier) {
            if (draft.wholesale) party["type"] = "wholesale";
            else party.erase("type");
        }
        key = debt::recordKey(party);
    }
    if (const Result<void, PartyWriteError> done = commit(change, "account"); !done) return fail(done.error());
    return key;
}

Result<void, PartyWriteError> deleteParty(books::Books& books, bool isSupplier, const QString& key) {
    books::BooksChange change(books);
    RecordList& own = change.list(sideKey(isSupplier));
    const std::optional<std::size_t> at = indexOfKey(own.rows.view(), key);
    if (!at) {
        change.drop();
        return fail(PartyWriteError::changed);
    }
    own.rows.erase(*at);
    return commit(change, "account removal");
}

Result<double, PartyWriteError> addManualEntry(books::Books& books, const ManualEntry& entry, const Clock* clock) {
    if (!mayChangeAccounts(entry.role)) return fail(PartyWriteError::notAllowed);
    const std::optional<double> amount = typedAmount(entry.amountText);
    if (!amount) return fail(PartyWriteError::badAmount);
    // The flag has opposite senses on the two sides. With 50 typed, a customer with the flag set
    // gets +50 and a supplier with it set gets -50; cleared, the signs swap.
    const bool raises = entry.isSupplier ? !entry.flag : entry.flag;
    const double signedAmount = raises ? *amount : -*amount;

    books::BooksChange change(books);
    RecordList& own = change.list(sideKey(entry.isSupplier));
    const std::optional<std::size_t> at = indexOfKey(own.rows.view(), entry.key);
    // A record marked as deleted may still be in the list, so finding the key is not enough to
    // accept an entry.
    if (!at || Audit::isDeleted(own.rows.view()[*at])) {
        change.drop();
        return fail(PartyWriteError::changed);
    }
    Json& party = own.rows[*at];
    Json record = Json::object();
    record["amount"] = signedAmount;
    record["note"] = entry.note.toStdString();
    record["date"] = timetext::localIso(nowOf(clock)).toStdString();
    if (!party.contains("transactions") || !party["transactions"].is_array()) party["transactions"] = Json::array();
    party["transactions"].push_back(std::move(record));
    const char* field = entry.isSupplier ? "debt" : "balance";
    // The new total builds on the stored figure and does not sum the entries again: a stored 120
    // with an entry of -50 becomes 70. Total and entry must therefore change in the same commit.
    const double total = storedTotal(party, entry.isSupplier) + signedAmount;
    party[field] = total;
    if (const Result<void, PartyWriteError> done = commit(change, "manual entry"); !done) return fail(done.error());
    return total;
}

}  // namespace kavlo::parties
