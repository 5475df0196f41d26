#include "institution/core/inst_documents_list.h"

#include "books/books.h"
#include "books/projected_read.h"
#include "books/storage_keys.h"
#include "institution/core/inst_documents.h"
#include "institution/core/inst_records.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QElapsedTimer>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kavlo::institution {

namespace {

void sortNewestFirst(std::vector<DocumentListRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const DocumentListRow& a, const DocumentListRow& b) { return a.issueDate > b.issueDate; });
}

// Rows in one part of a long list, each part on a worker of its own; the newest part, shown before
// the others are done, is smaller (still many screens of rows).
constexpr std::size_t kRowsPerPart = 4000;
constexpr std::size_t kFirstPartRows = 1000;

void addDocumentRow(DocumentListing& out, const Json& map, const Clock& clock) {
    const std::optional<InstDocument> d = InstDocument::fromMap(map, clock);
    if (!d || d->isTrashed() || d->docType != out.docType) return;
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

// Rows [from, from + count) of a list read without parsing its rows: each row still a text is
// parsed here, on the part's own worker, and dropped once its listing row is made (a parsed
// document costs several times its text). The list is this load's own copy and no row of it is
// reached meanwhile, so its rows are read as they stand without the list's lock.
DocumentListing partListing(const RecordList& stored, std::size_t from, std::size_t count, const QString& docType,
                            const Clock& clock) {
    DocumentListing out;
    out.docType = docType;
    const store::ImagePtr image = stored.rows.trackedImage();
    const std::vector<std::int64_t>* base = image ? stored.rows.knownRows(image) : nullptr;
    if (!base) return documentListing(std::span<const Json>(stored.rows.view()).subspan(from, count), docType, clock);
    const std::vector<Json>& held = stored.rows.rowsAsTheyStand();
    // Parsed a few dozen at a time: one call a row would cost as much again in the calls, and a
    // whole part parsed at once would hold thousands of parsed documents.
    constexpr std::size_t kBatch = 64;
    std::vector<std::string_view> texts;
    const auto parseBatch = [&] {
        std::vector<Json> maps;
        try {
            maps = books::wholeRows(texts);
        } catch (const std::exception&) {
            // A row that is not a record is left out, as an unreadable document is; the others stand.
            maps.assign(texts.size(), Json());
            for (std::size_t k = 0; k < texts.size(); ++k) {
                try {
                    maps[k] = std::move(books::wholeRows({texts[k]}).front());
                } catch (const std::exception&) {
                }
            }
        }
        for (const Json& map : maps) addDocumentRow(out, map, clock);
        texts.clear();
    };
    for (std::size_t i = from; i < from + count; ++i) {
        if (TrackedRows::isUnread(held[i])) {
            texts.push_back(image->rows[static_cast<std::size_t>((*base)[i])]);
            if (texts.size() == kBatch) parseBatch();
            continue;
        }
        // Rows keep their stored order: the batch before a parsed row goes first.
        if (!texts.empty()) parseBatch();
        addDocumentRow(out, held[i], clock);
    }
    if (!texts.empty()) parseBatch();
    sortNewestFirst(out.rows);
    return out;
}

}  // namespace

DocumentListing documentListing(std::span<const Json> stored, const QString& docType, const Clock& clock) {
    DocumentListing out;
    out.docType = docType;
    for (const Json& map : stored) addDocumentRow(out, map, clock);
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
                                                                        const Clock& clock, FirstDocumentRows firstRows) {
    // The documents' text is read and split once per books and kept (usually already at the module's
    // open): a read under way is waited for, and the copy below is then made from the store's rows in
    // memory, not from the 80 MB text again.
    QElapsedTimer took;
    took.start();
    co_await loadDocumentRows(books);
    const qint64 kept = took.elapsed();
    // A copy read on workers, never the books' kept list (a write may edit that meanwhile); its rows
    // stay texts, each part parsing its own.
    auto stored = std::make_shared<const RecordList>(co_await books.readAsync(books::keys::instDocuments, false));
    // For the program's benchmark: how long the list waited for the store before its parts began.
    qCDebug(kavloStore).noquote() << "institution documents read for their list:" << kept << "ms kept," << took.elapsed()
                                  << "ms to the stored rows";
    // Documents are stored in the order they were made: the newest are the last rows. Their part is
    // cut small, started first and awaited first, so its rows show after little work; the rest go
    // in bigger parts side by side.
    const std::size_t size = stored->size();
    std::vector<std::pair<std::size_t, std::size_t>> cuts;  // from, count; newest first
    for (std::size_t end = size, step = kFirstPartRows; end > 0 || cuts.empty(); step = kRowsPerPart) {
        const std::size_t count = std::min(step, end);
        cuts.emplace_back(end - count, count);
        end -= count;
    }
    std::reverse(cuts.begin(), cuts.end());  // stored order, the newest part last
    const std::size_t partCount = cuts.size();
    const Clock* at = &clock;
    std::vector<QFuture<std::shared_ptr<DocumentListing>>> parts(partCount);
    const auto startPart = [&](std::size_t p) {
        parts[p] = offthread::start(offthread::workPool(), [stored, cut = cuts[p], docType, at] {
            return partListing(*stored, cut.first, cut.second, docType, *at);
        });
    };
    // The newest part has the workers to itself: the others, started beside it, held its rows back
    // (and the window's own turn on a worker after them) by hundreds of milliseconds.
    startPart(partCount - 1);
    std::vector<DocumentListing> built(partCount);
    built.back() = co_await offthread::take(std::move(parts.back()));
    for (std::size_t p = partCount - 1; p-- > 0;) startPart(p);
    std::shared_ptr<const DocumentListing> first;
    if (partCount > 1 && firstRows) {
        auto shown = std::make_shared<DocumentListing>(std::move(built.back()));
        shown->whole = false;
        first = shown;
        firstRows(first);
    }
    for (std::size_t p = 0; p + 1 < partCount; ++p) built[p] = co_await offthread::take(std::move(parts[p]));
    co_return co_await offthread::run([built = std::move(built), first = std::move(first), stored = std::move(stored), docType]() mutable {
        auto listing = std::make_shared<DocumentListing>();
        listing->docType = docType;
        // The part handed over first is shared with the window: its rows are copied, not moved.
        if (first) {
            built.back().rows = first->rows;
            built.back().total = first->total;
        }
        for (DocumentListing& part : built) {
            listing->total += part.total;
            std::move(part.rows.begin(), part.rows.end(), std::back_inserter(listing->rows));
        }
        // The parts kept the stored order among equal dates; the merge sorts the whole as one list would be.
        sortNewestFirst(listing->rows);
        built.clear();
        stored.reset();  // the copy goes here, on a worker, not on the window
        return std::shared_ptr<const DocumentListing>(std::move(listing));
    });
}

QCoro::Task<std::vector<std::size_t>> filterDocumentListing(std::shared_ptr<const DocumentListing> listing, QString query) {
    // A blank query keeps every row: no search to run, and a worker's turn would wait behind the
    // parts of the list still being built (the newest part's rows waited 400 ms for it).
    if (query.trimmed().isEmpty()) co_return matchingDocumentRows(*listing, query);
    co_return co_await offthread::run([listing = std::move(listing), query] { return matchingDocumentRows(*listing, query); });
}

}  // namespace kavlo::institution
