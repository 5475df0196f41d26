/*
 * Reads, gives and repairs the official serials of documents and contract instalments.
 * `HeldSerials` gathers the numbers in use per kind, and `takeOfficialSerial` steps the profile's
 * counter past them. After a pull, `settlePulledOfficialSerials` first compares narrow readings of
 * both sides to find clashes, then loads the full lists, rebuilds what is held from them and
 * writes new serials and raised counters in one change. The first pass may wait between reads, so
 * its findings are checked again against the stored rows before anything is overwritten.
 */
#include "books/official_serials.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/projected_read.h"
#include "books/storage_keys.h"
#include "store/row_text.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QDate>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kavlo::books {

namespace {

// The empty test is needed because `all_of` is true for an empty range. Digits of other scripts
// are refused, which QChar's own digit test would let through.
bool digitsOnly(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// What the pulled documents hold: each serial's first holder, the ids, the highest serials.
struct PulledSerials {
    // Filled with `emplace`, so a serial that comes twice keeps the id of the row read first.
    std::unordered_map<std::string, std::string> holder;  // trimmed serial -> id
    std::unordered_set<std::string> ids;
    HeldSerials held;
};

std::string idOf(const Json& row) { return json::textForm(row, "id").toStdString(); }

// A contract's entries that are maps (an absent or non-list "invoices" holds none).
std::vector<Json> entriesOf(const Json& contract) {
    // The entries are copies: changing them does not change the contract, which is why the
    // renumbering further down walks the record's own array.
    std::vector<Json> out;
    const Json* entries = contract.is_object() ? json::field(contract, "invoices") : nullptr;
    if (!entries || !entries->is_array()) return out;
    for (const Json& entry : *entries)
        if (entry.is_object()) out.push_back(entry);
    return out;
}

// What names a contract across devices: its id, else its number.
std::string contractIdentity(const Json& contract) {
    // The "i:" and "n:" marks keep a contract with id 7 apart from one without an id whose number
    // is 7.
    const QString id = json::textForm(contract, "id");
    return (id.isEmpty() ? "n:" + json::text(contract, "docNo") : "i:" + id).toStdString();
}

// What the pulled contracts hold: each serial's contracts, and which (contract, serial) came.
struct PulledInstalments {
    std::unordered_map<std::string, std::unordered_set<std::string>> holders;  // trimmed serial -> contracts
    HeldSerials held;
    // True when the pull carries this serial under this same contract, in which case the
    // instalment is known to the other side and is not renumbered for another contract's sake.
    bool brought(const std::string& contract, const QString& serial) const {
        const auto it = holders.find(serial.toStdString());
        return it != holders.end() && it->second.contains(contract);
    }
    bool heldElsewhere(const std::string& contract, const QString& serial) const {
        const auto it = holders.find(serial.toStdString());
        if (it == holders.end()) return false;
        return std::any_of(it->second.begin(), it->second.end(), [&](const std::string& c) { return c != contract; });
    }
};

}  // namespace

// Reads from the end, so a prefix may hold dashes itself: "A-B-DEV-2025-0012" splits into five
// parts and gives number 12, year 2025, quote. Without "DEV" third from the end it is an invoice.
// At most 15 digits are taken, which fits a qint64, and number 0 is refused.
std::optional<OfficialSerial> readOfficialSerial(const QString& serial) {
    const QStringList parts = serial.trimmed().split(u'-');
    if (parts.size() < 2) return std::nullopt;
    const QString& number = parts.at(parts.size() - 1);
    const QString& year = parts.at(parts.size() - 2);
    if (!digitsOnly(number) || number.size() > 15 || year.size() != 4 || !digitsOnly(year)) return std::nullopt;
    OfficialSerial out;
    out.number = number.toLongLong();
    out.year = year.toInt();
    out.quote = parts.size() >= 3 && parts.at(parts.size() - 3) == QLatin1String("DEV");
    if (out.number < 1) return std::nullopt;
    return out;
}

// A serial of another form is passed over without notice, so it blocks no number and raises no
// counter.
void HeldSerials::hold(const QString& serial) {
    const std::optional<OfficialSerial> read = readOfficialSerial(serial);
    if (!read) return;
    (read->quote ? quote : invoice).insert(read->number);
    qint64& highest = read->quote ? highestQuote : highestInvoice;
    highest = std::max(highest, read->number);
}

HeldSerials heldOfficialSerials(const std::vector<Json>& documents, const std::vector<Json>& contracts) {
    HeldSerials out;
    for (const Json& document : documents)
        if (document.is_object()) out.hold(json::text(document, "serial"));
    for (const Json& contract : contracts)
        for (const Json& entry : entriesOf(contract)) out.hold(json::text(entry, "serial"));
    return out;
}

QString officialCounterKey(bool quote) { return quote ? QStringLiteral("nextQuoteSerial") : QStringLiteral("nextSerial"); }

// `toLongLong` clears `whole` for empty, mixed or overflowing text, so "", "12a", "0" and "-3" all
// give 1.
qint64 officialCounterOf(const TextMap& profile, bool quote) {
    bool whole = false;
    const qint64 n = profile.valueOr(officialCounterKey(quote)).trimmed().toLongLong(&whole);
    return whole && n >= 1 ? n : 1;
}

// With the counter at 7 and 7 and 8 held, 9 is given, the counter becomes 10 and the text is
// "2025-0009" for an invoice of 2025. The year does not restart the count. Only the map passed in
// changes, so the caller has to store it for the number to stay taken.
QString takeOfficialSerial(TextMap& profile, bool quote, int year, const HeldSerials& held) {
    qint64 n = officialCounterOf(profile, quote);
    while (held.holds(quote, n)) ++n;
    profile.set(officialCounterKey(quote), QString::number(n + 1));
    QString serial = (quote ? QStringLiteral("DEV-") : QString()) + QString::number(year) + u'-' +
                     QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    const QString prefix = profile.valueOr(QStringLiteral("serialPrefix")).trimmed();
    if (!prefix.isEmpty()) serial = prefix + u'-' + serial;
    return serial;
}

// Runs as a coroutine that holds `books` by reference, so that object must outlive the task.
QCoro::Task<int> settlePulledOfficialSerials(Books& books, StorageKey pulledKey, std::shared_ptr<const std::string> pulled) {
    const bool documentsPulled = pulledKey == keys::instDocuments;
    if (!pulled || (!documentsPulled && !(pulledKey == keys::contracts))) co_return 0;
    // One of the two is filled, chosen by `documentsPulled`; the code below reads `theirs` only
    // when documents were pulled.
    std::optional<PulledSerials> theirs;
    std::optional<PulledInstalments> theirEntries;
    std::vector<Json> ours;
    std::vector<Json> ourContracts;
    try {
        // Both sides read in their ids and serials only, on workers.
        if (documentsPulled) {
            // The shared pointer is captured by value, which keeps the pulled text alive while the
            // worker reads it.
            theirs = co_await offthread::run([pulled] {
                PulledSerials out;
                const store::ScannedRows rows = store::scanRows(*pulled, keys::instDocuments.key);
                for (const Json& row : projectRows(rows.rows, {"id", "serial"})) {
                    const std::string id = idOf(row);
                    if (!id.empty()) out.ids.insert(id);
                    const QString serial = json::text(row, "serial").trimmed();
                    if (serial.isEmpty()) continue;
                    // A pulled row without an id still counts as a holder, under an empty id, so
                    // it clashes with a local document of the same serial.
                    out.holder.emplace(serial.toStdString(), id);
                    out.held.hold(serial);
                }
                return out;
            });
        } else {
            theirEntries = co_await offthread::run([pulled] {
                PulledInstalments out;
                const store::ScannedRows rows = store::scanRows(*pulled, keys::contracts.key);
                for (const Json& row : projectRows(rows.rows, {"id", "docNo", "invoices"})) {
                    const std::string contract = contractIdentity(row);
                    for (const Json& entry : entriesOf(row)) {
                        const QString serial = json::text(entry, "serial").trimmed();
                        if (serial.isEmpty()) continue;
                        out.holders[serial.toStdString()].insert(contract);
                        out.held.hold(serial);
                    }
                }
                return out;
            });
        }
        ours = co_await readProjectedAsync(books, keys::instDocuments, {"id", "serial", "createdAt", "issueDate"});
        ourContracts = co_await readProjectedAsync(books, keys::contracts, {"id", "docNo", "invoices"});
    } catch (const std::exception& e) {
        // An unreadable side is left to the lists' own reading, which tells the user.
        qCWarning(kavloSync).noquote() << "pull: the institution's serials were not compared:" << e.what();
        co_return 0;
    }

    // Ours that the pull did not bring and whose serial a pulled holder of another identity holds;
    // and every instalment whose serial a document holds.
    struct Clash {
        bool instalment = false;
        std::string id;  // the document's id, or the instalment's contract
        QString serial;
        // The date text the clashes are sorted by; an empty one sorts first.
        QString made;
    };
    std::vector<Clash> clashes;
    HeldSerials held = documentsPulled ? theirs->held : theirEntries->held;
    std::unordered_set<std::string> documentSerials;
    for (const Json& row : ours) {
        const QString serial = json::text(row, "serial").trimmed();
        // Recorded ahead of the early exits below: the instalments and the counters need our
        // documents' serials whichever list was pulled.
        held.hold(serial);
        if (!serial.isEmpty()) documentSerials.insert(serial.toStdString());
        if (!documentsPulled) continue;
        const std::string id = idOf(row);
        // A document whose id came with the pull is known to the other side, so it is no
        // candidate.
        if (serial.isEmpty() || id.empty() || theirs->ids.contains(id)) continue;
        const auto holder = theirs->holder.find(serial.toStdString());
        if (holder == theirs->holder.end() || holder->second == id) continue;
        const QString created = json::text(row, "createdAt");
        clashes.push_back({false, id, serial, created.isEmpty() ? json::text(row, "issueDate") : created});
    }
    if (documentsPulled)
        for (const auto& [serial, id] : theirs->holder) documentSerials.insert(serial);
    for (const Json& contract : ourContracts) {
        const std::string identity = contractIdentity(contract);
        for (const Json& entry : entriesOf(contract)) {
            const QString serial = json::text(entry, "serial").trimmed();
            held.hold(serial);
            if (serial.isEmpty()) continue;
            // Tested for either pull, while a clash between two contracts needs the pulled
            // contracts. If ours has "2025-0004" under i:5 and the pull has it only under i:9,
            // ours clashes; if the pull has it under i:5 too, it stays.
            const bool underDocument = documentSerials.contains(serial.toStdString());
            const bool underInstalment =
                theirEntries && !theirEntries->brought(identity, serial) && theirEntries->heldElsewhere(identity, serial);
            if (underDocument || underInstalment) clashes.push_back({true, identity, serial, json::text(entry, "date")});
        }
    }
    ours.clear();
    ourContracts.clear();

    TextMap profile;
    try {
        profile = books.map(keys::orgInfo).load();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pull: the organisation profile cannot be read; serials left as they are:" << e.what();
        co_return 0;
    }
    // A counter names the next number to give, so being equal to the highest held is already
    // behind. With nothing held the highest is 0 and the default counter of 1 passes.
    const auto behind = [&held](const TextMap& p) {
        return officialCounterOf(p, false) <= held.highestInvoice || officialCounterOf(p, true) <= held.highestQuote;
    };
    if (clashes.empty() && !behind(profile)) co_return 0;
    const bool documentClashes = std::any_of(clashes.begin(), clashes.end(), [](const Clash& c) { return !c.instalment; });
    const bool instalmentClashes = std::any_of(clashes.begin(), clashes.end(), [](const Clash& c) { return c.instalment; });
    // The documents' rows are kept as texts until reached: the walks below reach every one, so they
    // are parsed on workers first, not there on the window.
    if (documentClashes || instalmentClashes) {
        co_await books.list(keys::instDocuments).load();
        co_await books.list(keys::instDocuments).parseOnWorkers();
    }
    if (instalmentClashes) co_await books.list(keys::contracts).load();

    // From here to the commit nothing waits: the documents, the contracts and the profile are read
    // and written in one turn, so no serial is given meanwhile.
    BooksChange change(books);
    // Read again because a serial may have been given during the waits above; the earlier copy
    // served only to decide whether there was work.
    profile = books.map(keys::orgInfo).load();
    int given = 0;
    if (!clashes.empty()) {
        // Stable, so clashes with equal dates keep the order found: documents before instalments.
        std::stable_sort(clashes.begin(), clashes.end(), [](const Clash& a, const Clash& b) { return a.made < b.made; });
        RecordList* documents = documentClashes ? &change.list(keys::instDocuments) : nullptr;
        RecordList* contracts = instalmentClashes ? &change.list(keys::contracts) : nullptr;
        // Started over from the pulled serials, then filled from the full rows, which may have
        // changed since the narrow reading.
        held = documentsPulled ? theirs->held : theirEntries->held;
        std::unordered_map<std::string, std::size_t> at;
        const std::vector<Json>& docRows = documents ? documents->rows.view() : books.list(keys::instDocuments).list().rows.view();
        for (std::size_t i = 0; i < docRows.size(); ++i) {
            if (!docRows[i].is_object()) continue;
            held.hold(json::text(docRows[i], "serial"));
            // The positions stay valid because the loop below rewrites rows in place and neither
            // adds nor removes one.
            at.emplace(idOf(docRows[i]), i);
        }
        std::unordered_map<std::string, std::size_t> contractAt;
        if (contracts) {
            const std::vector<Json>& rows = contracts->rows.view();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                for (const Json& entry : entriesOf(rows[i])) held.hold(json::text(entry, "serial"));
                contractAt.emplace(contractIdentity(rows[i]), i);
            }
        } else {
            for (const Json& row : books.list(keys::contracts).list().rows.view())
                for (const Json& entry : entriesOf(row)) held.hold(json::text(entry, "serial"));
        }
        // Keeps the kind and year of the old serial. One that cannot be read takes the kind passed
        // in and the current year.
        const auto nextSerial = [&](const QString& old, bool quoteIfUnread) {
            const std::optional<OfficialSerial> read = readOfficialSerial(old);
            const bool quote = read ? read->quote : quoteIfUnread;
            const int year = read ? read->year : QDate::currentDate().year();
            // Past every serial either side holds, as the counters are raised below.
            if (officialCounterOf(profile, quote) <= held.highest(quote))
                profile.set(officialCounterKey(quote), QString::number(held.highest(quote) + 1));
            // With the counter at 5 and 12 the highest held, the counter was just set to 13, so 13
            // is given and 14 is left; a free number below 12 is not filled.
            const QString serial = takeOfficialSerial(profile, quote, year, held);
            held.hold(serial);
            return serial;
        };
        for (const Clash& clash : clashes) {
            if (!clash.instalment) {
                const auto found = at.find(clash.id);
                if (found == at.end()) continue;
                const std::size_t i = found->second;
                // Skips a document whose serial changed during the waits. The read goes through
                // the const rows, and writable access is taken only for the row that gets a new
                // serial.
                if (json::text(std::as_const(documents->rows)[i], "serial").trimmed() != clash.serial) continue;
                const QString serial =
                    nextSerial(clash.serial, json::text(std::as_const(documents->rows)[i], "docType") == QLatin1String("quote"));
                documents->rows[i]["serial"] = serial.toStdString();
                qCInfo(kavloSync).noquote() << "pull: an institution document's serial" << clash.serial
                                            << "was given on another device first; it now reads" << serial;
                ++given;
                continue;
            }
            const auto found = contractAt.find(clash.id);
            if (found == contractAt.end()) continue;
            Json& record = contracts->rows[found->second];
            // `contains` is asked first because `[]` on a record without the member would add a
            // null one.
            Json* entries = record.contains("invoices") ? &record["invoices"] : nullptr;
            if (!entries || !entries->is_array()) continue;
            for (Json& entry : *entries) {
                if (!entry.is_object() || json::text(entry, "serial").trimmed() != clash.serial) continue;
                const QString serial = nextSerial(clash.serial, false);
                entry["serial"] = serial.toStdString();
                qCInfo(kavloSync).noquote() << "pull: an instalment's serial" << clash.serial
                                            << "is held by another invoice; it now reads" << serial;
                ++given;
                // One entry per clash: if a contract holds the clashing serial in two entries, two
                // clashes were recorded, and the second finds the entry the first left.
                break;
            }
        }
    }
    // Also reached without clashes, when only a counter was behind; `held` is then the one from
    // the first reading.
    for (const bool quote : {false, true})
        if (officialCounterOf(profile, quote) <= held.highest(quote))
            profile.set(officialCounterKey(quote), QString::number(held.highest(quote) + 1));
    // The profile goes into the same change as the renumbered rows, so the numbers just given are
    // stored as taken along with them.
    change.map(keys::orgInfo, profile);
    change.commit();
    // Counts new serials only, so 0 may also mean that the counters alone were raised.
    co_return given;
}

}  // namespace kavlo::books
