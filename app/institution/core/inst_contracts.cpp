/*
 * Edits the module's in-memory list of contracts and the entries under "invoices", and works out
 * the figures and search results shown from it. An edit runs in a fixed order: the form, if there
 * is one, is checked, the row is located from the caller's reference, and only then is the record
 * touched, so a refusal leaves the list as it was. Each edit of a kept contract answers a fresh
 * ContractRef, which the caller must use from then on because the old snapshot may no longer equal
 * the row. Assigning a serial is the one operation that suspends and writes to the store itself;
 * the others leave saving to the caller.
 */
#include "institution/core/inst_contracts.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/official_serials.h"
#include "books/storage_keys.h"
#include "institution/core/inst_format.h"
#include "institution/core/inst_staff_rows.h"
#include "institution/core/inst_write_lane.h"
#include "models/audit.h"
#include "search/record_search.h"
#include "storage/record_list.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <cmath>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

// Two maps the same but for the keys named (the number a save stamps, the serial a print gives).
bool sameButFor(const Json& a, const Json& b, std::initializer_list<const char*> aside) {
    // A value that is not a map has no keys to set aside, so it is compared whole.
    if (!a.is_object() || !b.is_object()) return a == b;
    Json left = a;
    Json right = b;
    for (const char* key : aside) {
        left.erase(key);
        right.erase(key);
    }
    return left == right;
}

// The number a save stamps and the serials prints give are not changes a form must know of.
Json withoutStamps(const Json& contract) {
    // Works on a copy, so the stored record keeps its number and serials. The contains check comes
    // first because indexing a missing "invoices" would add a null one.
    Json out = contract;
    out.erase("docNo");
    if (Json* entries = out.contains("invoices") ? &out["invoices"] : nullptr; entries && entries->is_array())
        for (Json& entry : *entries)
            if (entry.is_object()) entry.erase("serial");
    return out;
}

// Example: a contract that gained "docNo" since it was shown still counts as the same, while one
// that gained an "id" or whose entry went from 500 to 600 does not.
bool sameContract(const Json& a, const Json& b) {
    if (!a.is_object() || !b.is_object()) return a == b;
    return withoutStamps(a) == withoutStamps(b);
}
// Setting the serial aside lets a reference taken before a print still match the entry after it.
bool sameEntry(const Json& a, const Json& b) { return sameButFor(a, b, {"serial"}); }

}  // namespace

namespace {

// Answers ascending indexes into the list as passed, not copies of records. Trimming only decides
// whether the search is blank; the matcher gets the text as typed.
std::vector<std::size_t> foundIn(const std::vector<Json>& records, const QString& search, const QStringList& fields) {
    std::vector<std::size_t> out;
    out.reserve(records.size());
    const bool all = search.trimmed().isEmpty();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (all || RecordSearch::matches(records[i], search, fields)) out.push_back(i);
    return out;
}

}  // namespace

std::vector<std::size_t> recordsFound(const std::vector<Json>& records, const QString& search) {
    return foundIn(records, search, RecordSearch::defaultFields());
}

// Built once, on the first call, so the returned reference stays valid for the life of the
// program.
const QStringList& contractSearchFields() {
    static const QStringList fields = RecordSearch::defaultFields() + QStringList{QStringLiteral("client")};
    return fields;
}

std::vector<std::size_t> contractsFound(const std::vector<Json>& contracts, const QString& search) {
    return foundIn(contracts, search, contractSearchFields());
}

// The snapshot, not the row, decides which key is used, and there is no fallback: a snapshot with
// an "id" that no row carries finds nothing, even if a row has the same "docNo". Where several
// rows match, the first is taken. With neither key the contents must be equal, so a contract
// edited meanwhile is not found at all.
std::optional<std::size_t> findContract(const TrackedRows& rows, const ContractRef& ref) {
    const std::vector<Json>& all = rows.view();
    const QString id = json::text(ref.snapshot, "id");
    const QString docNo = json::text(ref.snapshot, "docNo");
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!id.isEmpty()) {
            if (json::text(all[i], "id") == id) return i;
        } else if (!docNo.isEmpty()) {
            if (json::text(all[i], "docNo") == docNo) return i;
        } else if (sameContract(all[i], ref.snapshot)) {
            return i;
        }
    }
    return std::nullopt;
}

namespace {

QString contractDateText(const QDateTime& date) { return timetext::localIso(date); }

// Nothing when the text does not parse as ISO-8601, so each caller picks its own fallback.
std::optional<QDateTime> contractDateOf(const Json& record, const char* key) {
    const std::optional<timetext::Instant> at = timetext::parseIso(json::text(record, key));
    if (!at) return std::nullopt;
    return at->toLocal();
}

// A missing or non-finite amount counts as 0, so one bad entry cannot turn a whole sum into NaN or
// infinity.
double entryAmount(const Json& entry) {
    const std::optional<double> amount = json::numberOpt(entry, "amount");
    return amount && std::isfinite(*amount) ? *amount : 0;
}

// Needs a real boolean true: an entry whose "paid" is absent, the text "true" or the number 1
// counts as unpaid.
bool entryPaid(const Json& entry) {
    const Json* paid = json::field(entry, "paid");
    return paid && paid->is_boolean() && paid->get<bool>();
}

// The strict lookup used by edits: the whole contract must be unchanged, and the entry must sit at
// its old index. Answers the entry's index and puts the contract's index in `contract`, which is
// meaningful only when the call succeeds.
Result<std::size_t, ContractError> locateEntryRow(const TrackedRows& contracts, const InstalmentRef& ref, std::size_t& contract) {
    const Result<std::size_t, ContractError> at = locateContract(contracts, ref.contract);
    if (!at) return fail(at.error());
    contract = at.value();
    const Json* entries = json::field(contracts[contract], "invoices");
    if (!entries || !entries->is_array() || ref.index >= entries->size()) return fail(ContractError::vanished);
    if (!sameEntry((*entries)[ref.index], ref.snapshot)) return fail(ContractError::changedElsewhere);
    return ref.index;
}

// The entry the reference names, as it is now (its serial given meanwhile or not): in its contract,
// at its place or, when entries were added before it, the first that reads the same.
std::optional<std::pair<std::size_t, std::size_t>> findEntryRow(const TrackedRows& contracts, const InstalmentRef& ref) {
    // The tolerant lookup used for serials: findContract accepts a contract found by its "id" or
    // "docNo" even when it has changed. Example: an entry shown at index 0 is found at index 1
    // after another was added at the top.
    const std::optional<std::size_t> contract = findContract(contracts, ref.contract);
    if (!contract) return std::nullopt;
    const Json* entries = json::field(contracts[*contract], "invoices");
    if (!entries || !entries->is_array()) return std::nullopt;
    // The old place is tried before the scan, so that of two entries reading the same, the one
    // that was shown is preferred.
    if (ref.index < entries->size() && sameEntry((*entries)[ref.index], ref.snapshot)) return std::pair{*contract, ref.index};
    for (std::size_t i = 0; i < entries->size(); ++i)
        if (sameEntry((*entries)[i], ref.snapshot)) return std::pair{*contract, i};
    return std::nullopt;
}

// Takes the entry by value and overwrites four keys, so a "serial" or "dueDate" already in it
// passes through. An empty map gives a new entry.
Json writeEntryFields(Json entry, const InstalmentForm& form, double amount) {
    entry["amount"] = amount;
    entry["note"] = json::str(form.note);
    entry["paid"] = form.paid;
    entry["date"] = json::str(contractDateText(form.date));
    return entry;
}

// Stricter than the contract's own value: "0" and "-5" are refused here, while checkContractForm
// accepts both.
Result<double, ContractError> checkEntryForm(const InstalmentForm& form) {
    const std::optional<double> amount = readAmount(form.amountText);
    if (!amount || *amount <= 0) return fail(ContractError::amountInvalid);
    return *amount;
}

}  // namespace

// `failed` leaves the switch and shares the final return, so a value outside the enum also gets
// the general save message.
const char* contractErrorKey(ContractError error) {
    switch (error) {
    case ContractError::requiredMissing: return "required_fields_missing";
    case ContractError::amountInvalid: return "ic_amount_invalid";
    case ContractError::vanished: return "ic_record_vanished";
    case ContractError::changedElsewhere: return "ic_record_changed";
    case ContractError::noOrganisationName: return "ic_header_needed";
    case ContractError::failed: break;
    }
    return "ic_save_failed";
}

std::optional<double> readAmount(const QString& text) {
    // The one reader of every amount the institution's forms take, so a contract reads what a
    // salary or a movement reads (Arabic-Indic digits included).
    return typedNumber(text);
}

// 1500 comes out as "1500" and gets ".0"; 0.5 already has a point; 1e+20 has an exponent, and
// appending ".0" to it would make it unreadable as a number.
QString amountFieldText(double amount) {
    QString text = QString::number(amount, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
        text += QStringLiteral(".0");
    return text;
}

// Rows that are not maps are left out of every figure, the count included. One `now` serves the
// whole pass, so the contracts are all judged at the same moment.
ContractListFigures contractListFigures(const std::vector<Json>& contracts, const QDateTime& now) {
    ContractListFigures out;
    for (const Json& contract : contracts) {
        if (!contract.is_object()) continue;
        ++out.count;
        const std::optional<double> value = json::numberOpt(contract, "value");
        // A contract without a usable value adds nothing to the total but is still counted, and
        // its status still considered. A negative value lowers the total.
        if (value && std::isfinite(*value)) out.totalValue += *value;
        const QString status = contractStatus(contract, now);
        if (status == QLatin1String("active")) ++out.active;
        if (status == QLatin1String("expiring")) ++out.expiring;
    }
    return out;
}

// Leaving out entries that are not maps shifts the positions after them: from a map, a number and
// a map, the second result is stored at index 2. InstalmentRef::index needs the stored position,
// not the place in this result.
std::vector<Json> instalmentsOf(const Json& contract) {
    std::vector<Json> out;
    const Json* entries = json::field(contract, "invoices");
    if (!entries || !entries->is_array()) return out;
    for (const Json& entry : *entries)
        if (entry.is_object()) out.push_back(entry);
    return out;
}

// Entries of 500 paid and 300 unpaid give invoiced 800, collected 500 and pending 300. The
// contract's own "value" plays no part here.
InstalmentTotals instalmentTotals(const Json& contract) {
    InstalmentTotals out;
    for (const Json& entry : instalmentsOf(contract)) {
        out.invoiced += entryAmount(entry);
        if (entryPaid(entry)) out.collected += entryAmount(entry);
    }
    out.pending = out.invoiced - out.collected;
    return out;
}

// Value 10000, entries of 4000 paid and 1000 unpaid, expenses 2500: collected 4000, remaining
// 6000, net profit 7500. Profit is reckoned from the agreed value, not from what has been
// collected, and unpaid entries change nothing.
DealFigures dealFigures(const Json& contract, double expensesTotal) {
    DealFigures out;
    const std::optional<double> value = json::numberOpt(contract, "value");
    out.value = value && std::isfinite(*value) ? *value : 0;
    for (const Json& entry : instalmentsOf(contract))
        if (entryPaid(entry)) out.collected += entryAmount(entry);
    out.remaining = out.value - out.collected;
    out.expenses = expensesTotal;
    out.netProfit = out.value - expensesTotal;
    return out;
}

// Finding comes before comparing so that a missing row and a changed one give different errors. A
// contract with neither "id" nor "docNo" is found by its contents, so once changed it reports
// vanished, not changedElsewhere.
Result<std::size_t, ContractError> locateContract(const TrackedRows& contracts, const ContractRef& ref) {
    const std::optional<std::size_t> at = findContract(contracts, ref);
    if (!at) return fail(ContractError::vanished);
    if (!sameContract(contracts[*at], ref.snapshot)) return fail(ContractError::changedElsewhere);
    return *at;
}

// Keeps a copy of the whole contract beside the entry, since both are compared later. An index
// past the end leaves the snapshot null, and locateEntryRow then refuses the reference.
InstalmentRef instalmentRef(const Json& contract, std::size_t index) {
    InstalmentRef ref{ContractRef::of(contract), index, Json()};
    const Json* entries = json::field(contract, "invoices");
    if (entries && entries->is_array() && index < entries->size()) ref.snapshot = (*entries)[index];
    return ref;
}

ContractForm contractFormOf(const Json* contract, const QDateTime& now) {
    ContractForm form;
    form.start = now;
    if (!contract) return form;
    form.client = json::text(*contract, "client");
    form.phone = json::text(*contract, "phone");
    form.title = json::text(*contract, "title");
    // A contract without a value leaves the text empty, which checkContractForm reads back as 0.
    if (const std::optional<double> value = json::numberOpt(*contract, "value")) form.valueText = amountFieldText(*value);
    if (const std::optional<QDateTime> start = contractDateOf(*contract, "startDate")) form.start = *start;
    form.end = contractDateOf(*contract, "endDate");
    form.monthlyRecurring = json::boolean(*contract, "monthlyRecurring");
    return form;
}

// An empty value has to be handled before readAmount, which gives nothing for text that is not a
// number and would make it amountInvalid.
Result<double, ContractError> checkContractForm(const ContractForm& form) {
    if (form.client.trimmed().isEmpty() || form.title.trimmed().isEmpty()) return fail(ContractError::requiredMissing);
    if (form.valueText.trimmed().isEmpty()) return 0.0;
    const std::optional<double> value = readAmount(form.valueText);
    if (!value) return fail(ContractError::amountInvalid);
    return *value;
}

namespace {

// The form's fields written over `record` where they stand (new ones after the others).
void writeContractForm(Json& record, const ContractForm& form, double value) {
    // The texts go in as typed: the trimming in checkContractForm serves the blank test and does
    // not alter the form.
    record["client"] = json::str(form.client);
    record["phone"] = json::str(form.phone);
    record["title"] = json::str(form.title);
    record["value"] = value;
    record["startDate"] = json::str(contractDateText(form.start));
    // Without an end date the key is still written, with an empty text, so clearing the date in
    // the form replaces the one stored before.
    record["endDate"] = form.end ? json::str(contractDateText(*form.end)) : std::string();
    record["monthlyRecurring"] = form.monthlyRecurring;
}

}  // namespace

// The record starts with neither "id" nor "docNo", so until it gets one, its reference finds it by
// its contents.
Result<ContractRef, ContractError> addContract(RecordList& contracts, const ContractForm& form) {
    const Result<double, ContractError> value = checkContractForm(form);
    if (!value) return fail(value.error());
    Json record = Json::object();
    writeContractForm(record, form, value.value());
    record["invoices"] = Json::array();
    contracts.rows.push_back(record);
    return ContractRef::of(record);
}

// The form is checked before the row is looked up, so a bad form is reported even when the
// contract has also vanished.
Result<ContractRef, ContractError> editContract(RecordList& contracts, const ContractRef& ref, const ContractForm& form) {
    const Result<double, ContractError> value = checkContractForm(form);
    if (!value) return fail(value.error());
    const Result<std::size_t, ContractError> at = locateContract(contracts.rows, ref);
    if (!at) return fail(at.error());
    Json& record = contracts.rows[at.value()];
    writeContractForm(record, form, value.value());
    return ContractRef::of(record);
}

// Needs the contract unchanged since it was shown: one that was edited meanwhile is refused with
// changedElsewhere and stays in the list.
Result<void, ContractError> removeContract(RecordList& contracts, const ContractRef& ref) {
    const Result<std::size_t, ContractError> at = locateContract(contracts.rows, ref);
    if (!at) return fail(at.error());
    contracts.rows.erase(at.value());
    return success;
}

// Uses findContract, not locateContract, so a contract changed since it was shown is accepted.
// `ref` is replaced on success, because a snapshot without the new "id" would make the next edit
// fail as changedElsewhere.
Result<QString, ContractError> ensureContractId(RecordList& contracts, ContractRef& ref, const Clock& clock) {
    const std::optional<std::size_t> at = findContract(contracts.rows, ref);
    if (!at) return fail(ContractError::vanished);
    // Reads go through as_const, so the list's non-const access is left for a row that is really
    // about to be written.
    const QString stored = json::text(std::as_const(contracts.rows)[*at], "id");
    if (!stored.isEmpty()) {
        ref = ContractRef::of(std::as_const(contracts.rows)[*at]);
        return stored;
    }
    Json& record = contracts.rows[*at];
    const QString id = Audit::ensureId(record, &clock);
    ref = ContractRef::of(record);
    return id;
}

// The form's default of paid holds for a new entry; a stored one without a true "paid" opens as
// unpaid. An entry with no amount leaves the text empty, not "0.0".
InstalmentForm instalmentFormOf(const Json* entry, const QDateTime& now) {
    InstalmentForm form;
    form.date = now;
    if (!entry) return form;
    if (json::numberOpt(*entry, "amount")) form.amountText = amountFieldText(entryAmount(*entry));
    form.note = json::text(*entry, "note");
    if (const std::optional<QDateTime> date = contractDateOf(*entry, "date")) form.date = *date;
    form.paid = entryPaid(*entry);
    return form;
}

Result<ContractRef, ContractError> addInstalment(RecordList& contracts, const ContractRef& ref, const InstalmentForm& form) {
    const Result<double, ContractError> amount = checkEntryForm(form);
    if (!amount) return fail(amount.error());
    const Result<std::size_t, ContractError> at = locateContract(contracts.rows, ref);
    if (!at) return fail(at.error());
    // Looked at through const access before anything is written, so the refusal below leaves the
    // record untouched. An absent or null list is not refused: it becomes an empty one.
    const Json* entries = json::field(std::as_const(contracts.rows)[at.value()], "invoices");
    // A list of another kind is carried on as it is: nothing is written over it.
    if (entries && !entries->is_null() && !entries->is_array()) return fail(ContractError::failed);
    Json& record = contracts.rows[at.value()];
    if (!entries || entries->is_null()) record["invoices"] = Json::array();
    Json& list = record["invoices"];
    // Inserting at the front moves every existing entry down by one, so InstalmentRefs taken
    // before this no longer pass locateEntryRow and must be made anew.
    list.insert(list.begin(), writeEntryFields(Json::object(), form, amount.value()));
    return ContractRef::of(record);
}

Result<ContractRef, ContractError> editInstalment(RecordList& contracts, const InstalmentRef& ref,
                                                  const InstalmentForm& form) {
    const Result<double, ContractError> amount = checkEntryForm(form);
    if (!amount) return fail(amount.error());
    std::size_t contract = 0;
    const Result<std::size_t, ContractError> at = locateEntryRow(contracts.rows, ref, contract);
    if (!at) return fail(at.error());
    Json& record = contracts.rows[contract];
    Json& entry = record["invoices"][at.value()];
    // The entry is copied into the call and the result assigned back, which keeps its place in the
    // list and its other keys.
    entry = writeEntryFields(entry, form, amount.value());
    return ContractRef::of(record);
}

// Writes the one key and leaves the amount unchecked, so an entry whose amount the form would
// refuse can still be marked.
Result<ContractRef, ContractError> setInstalmentPaid(RecordList& contracts, const InstalmentRef& ref, bool paid) {
    std::size_t contract = 0;
    const Result<std::size_t, ContractError> at = locateEntryRow(contracts.rows, ref, contract);
    if (!at) return fail(at.error());
    Json& record = contracts.rows[contract];
    record["invoices"][at.value()]["paid"] = paid;
    return ContractRef::of(record);
}

Result<ContractRef, ContractError> removeInstalment(RecordList& contracts, const InstalmentRef& ref) {
    std::size_t contract = 0;
    const Result<std::size_t, ContractError> at = locateEntryRow(contracts.rows, ref, contract);
    if (!at) return fail(at.error());
    Json& record = contracts.rows[contract];
    Json& list = record["invoices"];
    // Later entries move up by one, so references to them go stale as well. Removing the last
    // entry leaves an empty list, not a missing key.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at.value()));
    return ContractRef::of(record);
}

// Looks the entry up afresh after each stretch of waiting, because the list may change while the
// coroutine is suspended and an index kept across a co_await could point at another entry. `ref`
// is taken by value so that it lives as long as the coroutine does.
QCoro::Task<Result<QString, ContractError>> assignInstalmentSerial(SerialBooks in, InstalmentRef ref) {
    // Three answers: nothing when the entry is gone, an empty text when it has no serial yet,
    // otherwise the serial.
    const auto serialNow = [&in, &ref]() -> std::optional<QString> {
        const auto at = findEntryRow(in.contracts.rows, ref);
        if (!at) return std::nullopt;
        return json::text(std::as_const(in.contracts.rows)[at->first]["invoices"][at->second], "serial").trimmed();
    };
    std::optional<QString> given = serialNow();
    if (!given) co_return fail(ContractError::vanished);
    // An entry printed before is answered at once, without loading the documents or waiting for a
    // turn.
    if (!given->isEmpty()) co_return *given;
    // The documents' serials are read on workers before the turn (tens of thousands of documents).
    try {
        co_await in.books.list(keys::instDocuments).load();
        // Kept as texts until reached: parsed here on workers, not by the walk in the turn.
        co_await in.books.list(keys::instDocuments).parseOnWorkers();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the documents for an instalment's serial failed:" << e.what();
        co_return fail(ContractError::failed);
    }
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    // Held from here to the end, over both the counter and the entry, so a second print cannot
    // read the counter or the entry between the two writes.
    const WriteLane::Turn turn(lane);
    // A print started just before this one may have given it meanwhile.
    given = serialNow();
    if (!given) co_return fail(ContractError::vanished);
    if (!given->isEmpty()) co_return *given;
    TextMap profile;
    books::HeldSerials held;
    try {
        // Read inside the turn, not with the documents above, so the counter includes what the
        // previous holder of the turn wrote.
        profile = in.books.map(keys::orgInfo).load();
        // Never a number a document or an instalment holds already (one sequence for both).
        held = books::heldOfficialSerials(in.books.list(keys::instDocuments).list().rows.view(), in.contracts.rows.view());
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the organisation profile for an instalment's serial failed:" << e.what();
        co_return fail(ContractError::failed);
    }
    // Checked before a number is taken, so a refused print uses none up.
    if (profile.valueOr(QStringLiteral("name")).trimmed().isEmpty()) co_return fail(ContractError::noOrganisationName);
    const QString serial = books::takeOfficialSerial(profile, false, in.clock.nowLocal().date().year(), held);
    // The counter is stored before the entry holds its number: a failed save of the contracts then
    // leaves a gap, never a number given twice.
    books::BooksChange change(in.books);
    change.map(keys::orgInfo, profile);
    try {
        co_await change.commitAsync();
        // A commit can end without an exception and still not have been written, so both outcomes
        // are treated as a failure and the entry stays without a serial.
        if (!change.committed()) co_return fail(ContractError::failed);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "writing the serial counter failed:" << e.what();
        co_return fail(ContractError::failed);
    }
    // The commit suspended the coroutine, so the earlier position cannot be reused. If the entry
    // has gone by now, the number is already counted and stays a gap.
    const auto at = findEntryRow(in.contracts.rows, ref);
    if (!at) co_return fail(ContractError::vanished);
    // This changes the list in memory; the serial is stored when the caller saves the lists.
    in.contracts.rows[at->first]["invoices"][at->second]["serial"] = json::str(serial);
    co_return serial;
}

}  // namespace kavlo::institution
