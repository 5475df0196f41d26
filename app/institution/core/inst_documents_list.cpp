#include "institution/core/inst_documents_list.h"

#include "books/books.h"
#include "books/storage_keys.h"
#include "institution/core/inst_records.h"
#include "utils/off_thread.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kavlo::institution {

namespace {

void sortNewestFirst(std::vector<DocumentListRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const DocumentListRow& a, const DocumentListRow& b) { return a.issueDate > b.issueDate; });
}

// Rows in one part of a long list, each part on a worker of its own.
constexpr std::size_t kRowsPerPart = 4000;

}  // namespace

DocumentListing documentListing(std::span<const Json> stored, const QString& docType, const Clock& clock) {
    DocumentListing out;
    out.docType = docType;
    for (const Json& map : stored) {
        const std::optional<InstDocument> d = InstDocument::fromMap(map, clock);
        if (!d || d->isTrashed() || d->docType != docType) continue;
        DocumentListRow row;
        row.id = d->id;
        row.docNo = d->docNo;
        row.clientName = d->clientName;
        row.serial = d->serial;
        row.projectName = d->projectName;
        row.issueDate = d->issueDate;
        row.status = d->status;
        row.paymentState = d->paymentState();
        row.total = d->subtotal() + d->taxAmount();
        out.total += row.total;
        // The stored map is the document's map form; its status as read joins the extras, so a
        // document stored without one is found as the draft it reads as.
        row.search = RecordSearch::indexed(map, {d->serial, d->clientName, d->projectName, row.paymentState, d->status});
        out.rows.push_back(std::move(row));
    }
    sortNewestFirst(out.rows);
    return out;
}

std::vector<std::size_t> matchingDocumentRows(const DocumentListing& listing, const QString& query) {
    std::vector<std::size_t> out;
    out.reserve(listing.rows.size());
    if (query.trimmed().isEmpty()) {
        for (std::size_t i = 0; i < listing.rows.size(); ++i) out.push_back(i);
        return out;
    }
    const RecordSearch::Query q = RecordSearch::query(query);
    for (std::size_t i = 0; i < listing.rows.size(); ++i)
        if (RecordSearch::matches(listing.rows[i].search, q)) out.push_back(i);
    return out;
}

QString documentBadgeState(const DocumentListRow& row, bool isQuote) { return isQuote ? row.status : row.paymentState; }

QCoro::Task<std::shared_ptr<const DocumentListing>> loadDocumentListing(books::Books& books, QString docType,
                                                                        const Clock& clock) {
    // A copy read and parsed on workers, never the books' kept list (a write may edit that meanwhile).
    auto stored = std::make_shared<const RecordList>(co_await books.readAsync(books::keys::instDocuments));
    const std::vector<Json>& rows = stored->rows.view();  // parsed: read by several workers at once
    const Clock* at = &clock;
    std::vector<QFuture<std::shared_ptr<DocumentListing>>> parts;
    for (std::size_t from = 0; from < rows.size() || parts.empty(); from += kRowsPerPart) {
        const std::size_t count = std::min(kRowsPerPart, rows.size() - std::min(from, rows.size()));
        parts.push_back(offthread::start(offthread::workPool(), [stored, from, count, docType, at] {
            return documentListing(std::span<const Json>(stored->rows.view()).subspan(from, count), docType, *at);
        }));
    }
    std::vector<DocumentListing> built;
    built.reserve(parts.size());
    for (auto& part : parts) built.push_back(co_await offthread::take(std::move(part)));
    co_return co_await offthread::run([built = std::move(built), stored = std::move(stored), docType]() mutable {
        auto listing = std::make_shared<DocumentListing>();
        listing->docType = docType;
        for (DocumentListing& part : built) {
            listing->total += part.total;
            std::move(part.rows.begin(), part.rows.end(), std::back_inserter(listing->rows));
        }
        // The parts kept the stored order; the merge sorts the whole as one list would be.
        sortNewestFirst(listing->rows);
        built.clear();
        stored.reset();  // the copy goes here, on a worker, not on the window
        return std::shared_ptr<const DocumentListing>(std::move(listing));
    });
}

QCoro::Task<std::vector<std::size_t>> filterDocumentListing(std::shared_ptr<const DocumentListing> listing, QString query) {
    co_return co_await offthread::run([listing = std::move(listing), query] { return matchingDocumentRows(*listing, query); });
}

}  // namespace kavlo::institution
