#pragma once
// The official serials of the institution's documents: the number an invoice or a quote prints,
// given once per document from the organisation profile's counters ("org_info": "nextSerial" for
// invoices, "nextQuoteSerial" for quotes; each the number the next serial takes, a whole number
// held as text, 1 when absent or not whole). A serial reads "[prefix-][DEV-]<year>-<number>": the
// profile's trimmed "serialPrefix", "DEV-" for a quote, the year and the number padded to four
// digits (wider numbers are not cut).
//
// The official invoices of the contracts' instalments (the "serial" of each entry of a contract's
// "invoices") take their numbers from "nextSerial" too: invoices and instalments are one sequence.
//
// Two devices apart may both give the next serial. So that none is given twice once they meet:
// - a merge of the profile keeps the higher of two counters (merge_counters.h, `highest`);
// - a serial is never given with a number a stored document or instalment of its kind holds
//   (heldOfficialSerials, the one rule both the documents and the instalments take theirs by);
// - after a pull of the documents, a document of this device the pull did not bring (not pushed
//   yet) whose serial a pulled document of another id holds takes the next serial, oldest first;
//   after a pull of the contracts, the same for an instalment whose serial an instalment of
//   another contract holds; and an instalment whose serial a document holds takes the next
//   (documents and contracts travel apart, so neither side can tell which was given first: the
//   document keeps its number on every device alike). The counters are raised past every serial
//   either side holds (settlePulledOfficialSerials, run by the numbering's pull settling). A
//   printed paper keeps the serial it was printed with.

#include "books/storage_keys.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kavlo::books {

class Books;

struct OfficialSerial {
    bool quote = false;
    int year = 0;
    qint64 number = 0;
};

// A serial's kind, year and number; nothing for a text of another form.
std::optional<OfficialSerial> readOfficialSerial(const QString& serial);

// The serial numbers of each kind some documents hold.
struct HeldSerials {
    std::unordered_set<qint64> invoice;
    std::unordered_set<qint64> quote;
    qint64 highestInvoice = 0;
    qint64 highestQuote = 0;
    void hold(const QString& serial);
    bool holds(bool quote, qint64 number) const { return (quote ? this->quote : invoice).contains(number); }
    qint64 highest(bool quote) const { return quote ? highestQuote : highestInvoice; }
};
// Of document rows (each an object with its "serial", or not) and of contract rows (the "serial"
// of each entry of their "invoices"): the numbers a new serial must pass over.
HeldSerials heldOfficialSerials(const std::vector<Json>& documents, const std::vector<Json>& contracts);

// The profile counter of a kind ("nextQuoteSerial" or "nextSerial") and the number it gives (1 when
// absent or not a whole number of at least 1).
QString officialCounterKey(bool quote);
qint64 officialCounterOf(const TextMap& profile, bool quote);

// Gives the next serial of the kind in `year`: the profile's counter, passed on over every number
// `held` holds of the kind; the counter is left one past the number given.
QString takeOfficialSerial(TextMap& profile, bool quote, int year, const HeldSerials& held);

// After a pull brought the institution's documents or its contracts (`pulledKey`, `pulled` the
// pulled text): the clashing documents and instalments given new serials and the counters raised,
// in one change. Yields how many took a new serial. Any other key does nothing.
QCoro::Task<int> settlePulledOfficialSerials(Books& books, StorageKey pulledKey, std::shared_ptr<const std::string> pulled);

}  // namespace kavlo::books
