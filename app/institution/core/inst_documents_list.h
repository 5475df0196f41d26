#pragma once
// What the quotes and invoices lists show, worked out without widgets and away from the window: the
// stored documents of one type that are not in the trash, newest issue date first, each as the row
// the list paints (number, client, serial, project, date, total, the state its badge shows) with its
// search text made once; the two figures over all of them; and which rows a query keeps.
//
// A busy institution keeps tens of thousands of documents: the reading, the parsing, the sorting
// and every search run on workers (loadDocumentListing, filterDocumentListing), so the window only
// takes the finished rows.

#include "search/record_search.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

struct DocumentListRow {
    QString id;
    QString docNo;
    QString clientName;
    QString serial;
    QString projectName;
    QString issueDate;
    QString status;        // as stored ("draft" when absent)
    QString paymentState;  // "unpaid", "partial" or "paid"
    double total = 0;      // subtotal + tax
    RecordSearch::Indexed search;
};

struct DocumentListing {
    QString docType;
    std::vector<DocumentListRow> rows;  // newest issue date (as text) first
    double total = 0;                   // of every row, whatever a query keeps
    // False for the rows of one part of the stored list shown while the rest is still read: its
    // rows and total are that part's only.
    bool whole = true;
};

// The listing of the stored rows of one type ("quote" or "invoice"); unreadable and trashed
// documents are left out. Any thread.
DocumentListing documentListing(std::span<const Json> stored, const QString& docType, const Clock& clock);
// The positions of the rows a query keeps, in order: every row for a blank query; otherwise those
// whose stored map, serial, client, project or payment state hold every word of the query, or whose
// number the query names (RecordSearch). Any thread.
std::vector<std::size_t> matchingDocumentRows(const DocumentListing& listing, const QString& query);

// The state word of a row's badge: an invoice's payment state, a quote's status.
QString documentBadgeState(const DocumentListRow& row, bool isQuote);

// The rows of the newest part of the stored list, handed over (on the awaiting thread) before the
// other parts are done; not whole.
using FirstDocumentRows = std::function<void(std::shared_ptr<const DocumentListing>)>;

// The listing of the documents as stored now, read and built on workers: the stored rows stay as
// their texts, and each part of a long list parses its own share on a worker of its own, the newest
// part (the latest stored) first. When there is more than one part, `firstRows` is given that part
// as soon as it is built. Store errors are thrown.
QCoro::Task<std::shared_ptr<const DocumentListing>> loadDocumentListing(books::Books& books, QString docType,
                                                                        const Clock& clock, FirstDocumentRows firstRows = {});
// matchingDocumentRows on a worker (for a blank query, every row at once).
QCoro::Task<std::vector<std::size_t>> filterDocumentListing(std::shared_ptr<const DocumentListing> listing, QString query);

}  // namespace kavlo::institution
