/*
 * Carries out the writes behind the debt screen: changing a due date or term, recording a payment
 * and opening an account. Each one gathers its edits in a BooksChange, drops it when a check fails
 * before the save, and turns an exception from the commit into an error value. Records are found
 * by recordKey at the time of writing, so a list that was reordered since it was shown does no
 * harm. The payment and the new account are worked out on copies first, and only the resulting
 * rows go into the lists.
 */
#include "debt/core/debt_actions.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "debt/core/debt_book_view.h"
#include "store/store_error.h"
#include "utils/log.h"

#include <cmath>

namespace kavlo::debt {

namespace keys = books::keys;

namespace {

books::StorageKey partiesKey(bool isSupplier) { return isSupplier ? keys::suppliers : keys::customers; }
books::StorageKey docsKey(bool isSupplier) { return isSupplier ? keys::purchases : keys::sales; }

// The first active record of the rows with the key; -1 when none.
long indexOfKey(const std::vector<Json>& rows, const QString& key) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (UnifiedDebt::active(rows[i]) && recordKey(rows[i]) == key) return static_cast<long>(i);
    return -1;
}

// The account as the store holds it at the start of the transaction: by id, else by number, else
// by name.
const Json* storedAccount(const std::vector<Json>& stored, const Json& account) {
    const QString id = json::textForm(account, "id");
    const QString docNo = json::textForm(account, "docNo");
    const QString name = json::textForm(account, "name");
    for (const Json& row : stored) {
        // The first identifier the account has decides alone. An account with an id is not
        // searched by number or name, so a stored namesake with another id is not mistaken for it.
        if (!id.isEmpty()) {
            if (json::textForm(row, "id") == id) return &row;
        } else if (!docNo.isEmpty()) {
            if (json::textForm(row, "docNo") == docNo) return &row;
        } else if (json::textForm(row, "name") == name) {
            return &row;
        }
    }
    return nullptr;
}

// The account names are checked by every change of the parties (books/party_names.h); a payment
// checks besides that the account as stored still carries the balance it was paid against.
void checkStored(books::BooksChange& change, books::ListValidator check) {
    change.validateWith(std::move(check), {keys::customers.name(), keys::suppliers.name()}, {"docNo", "balance", "debt"});
}

}  // namespace

Result<void, DebtWriteError> editDueTerm(books::Books& books, bool isSupplier, bool isParty, const QString& key,
                                         const QString& from, const QString& to) {
    if (to == from) return success;
    const char* field = isParty ? "debtTerm" : "debtDueDate";
    books::BooksChange change(books);
    RecordList& list = change.list(isParty ? partiesKey(isSupplier) : docsKey(isSupplier));
    const long at = indexOfKey(list.rows.view(), key);
    // An absent field reads as "", so an empty `from` matches a record that never had a due date
    // or term.
    if (at < 0 || json::textForm(list.rows[static_cast<std::size_t>(at)], field) != from) {
        change.drop();
        return fail(DebtWriteError::changed);
    }
    list.rows[static_cast<std::size_t>(at)][field] = to.toStdString();
    try {
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << "due term not saved:" << e.what();
        // A refusal by the stored data and a store that could not write are told apart here, since
        // the caller reports them differently.
        return fail(books::writeErrorOf(e) == books::WriteError::refused ? DebtWriteError::refused
                                                                         : DebtWriteError::failed);
    }
    return success;
}

Result<DebtPaymentDone, DebtPaymentError> recordDebtPayment(books::Books& books, const DebtPayment& payment) {
    const bool supplier = payment.isSupplier;
    books::BooksChange change(books);
    RecordList& parties = change.list(partiesKey(supplier));
    RecordList& docs = change.list(docsKey(supplier));
    const long at = indexOfKey(parties.rows.view(), payment.partyKey);
    // The first of two balance checks, against the lists in memory; the second runs against the
    // store during the save. The tolerance is needed because sums of doubles drift: 0.1 + 0.2 is
    // not exactly 0.3, and an exact comparison would refuse a good payment.
    if (at < 0 || std::abs(UnifiedDebt::balance(parties.rows.view()[static_cast<std::size_t>(at)]) - payment.seenBalance) >
                      UnifiedDebt::kRecordTolerance) {
        change.drop();
        return fail(DebtPaymentError::changedBalance);
    }
    // A reference into the list, so it may be used only until the row is written back below.
    const Json& live = parties.rows.view()[static_cast<std::size_t>(at)];

    // The engine works on this account and its own documents only (copies), so the lists keep
    // their row tracking and the save encodes the few rows that changed.
    const std::vector<Json>& allDocs = docs.rows.view();
    // These indexes tie each copy in `own` to its row: own[k] stands for allDocs[docIndexes[k]].
    const std::vector<std::size_t> docIndexes = UnifiedDebt::docsOf(supplier, parties.rows.view(), allDocs, live);
    std::vector<Json> party{live};
    std::vector<Json> own;
    own.reserve(docIndexes.size());
    for (std::size_t i : docIndexes) own.push_back(allDocs[i]);
    try {
        // The account is passed as the element of `party` itself, not as a separate copy, so the
        // payment shows up in party.front() afterwards.
        UnifiedDebt::applyPayment(supplier, party, own, party.front(), payment.amount, payment.box, payment.date,
                                  payment.note, payment.actor);
    } catch (const StateError& e) {
        // Nothing has been copied back at this point, so a refusal by the engine leaves the lists
        // as they were.
        change.drop();
        return fail(DebtPaymentError::changedBalance);
    }
    parties.rows[static_cast<std::size_t>(at)] = party.front();
    // Documents the payment did not touch are skipped, which keeps them out of the save. The
    // pairing by k holds only while applyPayment keeps `own` in the same order and length.
    for (std::size_t k = 0; k < docIndexes.size(); ++k)
        if (own[k] != allDocs[docIndexes[k]]) docs.rows[docIndexes[k]] = own[k];

    // The validator captures copies, so it does not depend on list rows or on the payment
    // argument. This copy already carries the new balance, which is why the balance paid against
    // is passed separately.
    const Json seen = party.front();
    const double seenBalance = payment.seenBalance;
    const QString storedKey = partiesKey(supplier).name();
    try {
        // Inside the transaction: the account as stored now must still carry the balance paid against.
        checkStored(change, [seen, seenBalance, storedKey](const books::ListsByKey& stored, const books::ListsByKey&) {
            const auto list = stored.find(storedKey);
            const Json* account = list == stored.end() ? nullptr : storedAccount(list->second, seen);
            // When the store has no such list or account there is no balance to compare, and the
            // check passes.
            if (account && std::abs(UnifiedDebt::balance(*account) - seenBalance) > UnifiedDebt::kRecordTolerance)
                throw StateError(StateRefusal::changedElsewhere, "Record changed on another device");
        });
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << "debt payment not saved:" << e.what();
        return fail(books::writeErrorOf(e) == books::WriteError::refused ? DebtPaymentError::changedBalance
                                                                         : DebtPaymentError::failed);
    }
    // The answer is filled from the copy made before the commit, so the account need not be looked
    // up again.
    DebtPaymentDone done;
    done.name = json::text(seen, "name");
    done.phone = json::text(seen, "phone");
    done.balance = UnifiedDebt::balance(seen);
    return done;
}

Result<OpenedAccount, OpenAccountError> openDebtAccount(books::Books& books, const NewDebtAccount& account,
                                                        const Clock* clock) {
    const bool supplier = account.isSupplier;
    books::BooksChange change(books);
    RecordList& own = change.list(partiesKey(supplier));
    // createParty needs both sides as plain vectors and adds to one of them. Working on copies
    // leaves the tracked list alone until the new account is known to be accepted.
    std::vector<Json> ownCopy = own.rows.view();
    // The other side is read from the books and not through the change, so it joins the save only
    // if its account was altered.
    std::vector<Json> otherCopy = books.list(partiesKey(!supplier)).list().rows.view();
    long existingAt = -1;
    if (!account.existingKey.isEmpty()) {
        existingAt = indexOfKey(otherCopy, account.existingKey);
        if (existingAt < 0) {
            change.drop();
            return fail(OpenAccountError::taken);
        }
    }
    // Points into otherCopy, which must not grow or shrink while this pointer is in use.
    Json* existing = existingAt >= 0 ? &otherCopy[static_cast<std::size_t>(existingAt)] : nullptr;
    // Kept to tell afterwards whether createParty altered the existing account.
    const Json before = existing ? *existing : Json();
    try {
        // createParty takes customers first and suppliers second whatever is being opened. For a
        // new supplier the own side is therefore the second argument.
        std::vector<Json>& customers = supplier ? otherCopy : ownCopy;
        std::vector<Json>& suppliers = supplier ? ownCopy : otherCopy;
        UnifiedDebt::createParty(customers, suppliers, supplier, account.name, account.phone, existing, clock);
    } catch (const FormatError&) {
        change.drop();
        return fail(OpenAccountError::badPhone);
    } catch (const StateError&) {
        change.drop();
        return fail(OpenAccountError::taken);
    }
    // Relies on createParty putting the new account at the end of its side.
    Json created = ownCopy.back();
    created["debtTerm"] = account.term.toStdString();
    own.rows.push_back(created);
    if (existing && *existing != before) {
        RecordList& other = change.list(partiesKey(!supplier));
        // Searched by the key the caller gave, not by that of the altered copy: an id just
        // received would change the copy's key, while the list still holds the row as it was.
        const long at = indexOfKey(other.rows.view(), account.existingKey);
        if (at < 0) {
            change.drop();
            return fail(OpenAccountError::refused);
        }
        other.rows[static_cast<std::size_t>(at)] = *existing;
    }
    try {
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << "debt account not saved:" << e.what();
        return fail(books::writeErrorOf(e) == books::WriteError::refused ? OpenAccountError::refused
                                                                         : OpenAccountError::failed);
    }
    return OpenedAccount{recordKey(created), supplier};
}

}  // namespace kavlo::debt
