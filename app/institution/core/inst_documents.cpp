#include "institution/core/inst_documents.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/list_repository.h"
#include "books/official_serials.h"
#include "books/prepared_change.h"
#include "books/projected_read.h"
#include "books/storage_keys.h"
#include "institution/core/inst_lots.h"
#include "institution/core/inst_stock.h"
#include "institution/core/inst_write_lane.h"
#include "models/audit.h"
#include "store/store_error.h"
#include "utils/clock.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

// The property of the books that says the baseline was looked at in this run.
const char* const kBaselineLooked = "instStockBaselineLooked";

QString nowText(const Clock& clock) { return timetext::localIso(clock.now()); }

DocRefusal refusalOf(const std::exception& error) {
    if (dynamic_cast<const StateError*>(&error)) return {DocError::changedElsewhere, {}};
    return {DocError::failed, {}};
}

// Whether a stored row's text names the document, read in its "id" member alone (a document's first
// member as written). A plain text is compared as it stands; an id stored otherwise (a number, an
// escape) is read as the record would read it.
bool textNamesDocument(std::string_view row, const json::IdMatch& isDocument, std::string_view plainId) {
    const std::optional<std::string_view> value = books::memberText(row, "id");
    if (!value) return false;
    if (value->size() >= 2 && value->front() == '"' && value->find('\\') == std::string_view::npos) {
        const std::string_view inner = value->substr(1, value->size() - 2);
        if (inner == plainId) return true;
        // Plain ASCII reads as itself: it differs.
        if (std::all_of(inner.begin(), inner.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return false;
    }
    const std::optional<Json> read = json::parse(*value);
    if (!read) return false;
    Json member = Json::object();
    member["id"] = *read;
    return isDocument(member);
}

std::optional<std::size_t> indexOf(const TrackedRows& rows, const QString& id) {
    // Compared as stored, without a text made of every id and without parsing the rows: a busy
    // institution's documents are looked through on the window's thread at every write, and a row
    // not parsed yet is read in its id alone, from its stored text.
    const json::IdMatch isDocument(id);
    if (isDocument.empty()) return std::nullopt;
    const store::ImagePtr image = rows.unreadCount() == 0 ? nullptr : rows.trackedImage();
    const std::vector<std::int64_t>* base = image ? rows.knownRows(image) : nullptr;
    if (!base) {
        const std::vector<Json>& all = rows.view();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].is_object() && isDocument(all[i])) return i;
        return std::nullopt;
    }
    const std::string plainId = id.toStdString();
    const std::vector<Json>& held = rows.rowsAsTheyStand();
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!TrackedRows::isUnread(held[i])) {
            if (held[i].is_object() && isDocument(held[i])) return i;
        } else if (textNamesDocument(image->rows[static_cast<std::size_t>((*base)[i])], isDocument, plainId)) {
            return i;
        }
    }
    return std::nullopt;
}

// The edit's answer over the stored copy at `at` (none when not stored), which must name `id`. A
// stored copy that cannot be read refuses: what it holds cannot be known, so nothing goes over it.
Result<InstDocument, DocRefusal> editStored(const TrackedRows& rows, const std::optional<std::size_t>& at, const QString& id,
                                            const DocumentEdit& edit, const Clock& clock) {
    std::optional<InstDocument> stored;
    if (at) {
        stored = InstDocument::fromMap(std::as_const(rows)[*at], clock);
        if (!stored) return fail(DocRefusal{DocError::unreadableStored, {}});
    }
    Result<InstDocument, DocRefusal> edited = edit(stored);
    if (!edited) return edited;
    // An edit names the document it was asked for.
    if (edited->id != id) return fail(DocRefusal{DocError::changedElsewhere, {}});
    return edited;
}

// The stock an invoice neither cancelled nor trashed takes: its product lines; nothing for any other
// document or when `apply` is false.
Quantities stockTarget(const InstDocument& document, bool apply) {
    if (!apply || !document.isInvoice() || document.status == QLatin1String("cancelled") || document.isTrashed()) return {};
    return document.productQuantities();
}

// Lowers `held` by `returned` per product; an entry left at 0.0001 or less goes.
void lowerHeld(Quantities& held, const Quantities& returned) {
    for (const auto& [id, qty] : returned) {
        const double next = quantityOf(held, id) - qty;
        if (next > 0.0001) setQuantity(held, id, next);
        else std::erase_if(held, [&id](const auto& e) { return e.first == id; });
    }
}

// What the cash desk's returns gave back of a stored desk sale that holds its stock: its product
// lines less what it still holds (a desk sale holds its lines in full until a return).
Quantities givenBackAtDesk(const InstDocument& stored) {
    if (!stored.sellerId || stockTarget(stored, true).empty()) return {};
    Quantities back;
    for (const auto& [id, qty] : stored.productQuantities()) {
        const double gone = qty - quantityOf(stored.stockApplied, id);
        if (gone > 0.0001) back.emplace_back(id, gone);
    }
    return back;
}

Quantities lessReturned(Quantities target, const Quantities& returned) {
    lowerHeld(target, returned);
    return target;
}

// The dated lots read and parsed on workers in a write's turn, before its change opens: 50,000 lots
// read and parsed where the change first moved stock held the window half a second at every sale.
struct LotsAhead {
    std::optional<QString> updatedAt;  // the text's time when it was read
    std::optional<std::string> text;
    InstLots lots;
};

QCoro::Task<std::shared_ptr<LotsAhead>> readLotsAhead(const DocBooks& in) {
    auto ahead = std::make_shared<LotsAhead>();
    ahead->updatedAt = in.books.updatedAt(keys::instExpiry);
    ahead->text = co_await in.books.textAsync(keys::instExpiry);
    const QDate today = in.clock.nowLocal().date();
    co_return co_await offthread::run([ahead, today] {
        ahead->lots = InstLots(ahead->text, today);
        return ahead;
    });
}

// The products and the lots a change moves, taken into it at the first move.
class StockWork {
public:
    // `ahead`: the lots read on workers in this write's turn, taken when still the stored ones.
    StockWork(books::BooksChange& change, const DocBooks& in, std::shared_ptr<LotsAhead> ahead = {})
        : change_(change), in_(in), ahead_(std::move(ahead)) {}

    // Moves the stock held from `held` to `target` under the document's id.
    Result<void, DocRefusal> align(const QString& reference, const Quantities& held, const Quantities& target) {
        if (sameQuantities(held, target)) return success;
        const Quantities deltas = stockDifferences(target, held);
        if (deltas.empty()) return success;
        if (!products_) {
            products_ = &change_.list(keys::instProducts);
            if (ahead_ && ahead_->updatedAt == in_.books.updatedAt(keys::instExpiry)) {
                before_ = std::move(ahead_->text);
                lots_ = std::move(ahead_->lots);
            } else {
                // Written since (a pull): read as it stands now.
                before_ = in_.books.text(keys::instExpiry);
                lots_ = InstLots(before_, in_.clock.nowLocal().date());
            }
            ahead_.reset();
        }
        if (lots_.unreadable()) return fail(DocRefusal{DocError::unreadableStored, {}});
        Result<QStringList, StockRefusal> moved = moveStock(products_->rows, lots_, deltas, reference, in_.clock);
        if (!moved) return fail(DocRefusal{DocError::stockRefused, moved.error().items});
        return success;
    }

    // The lots written in the change, refused when another writer stored them since they were read.
    void finish() {
        if (!products_ || !lots_.changed()) return;
        const std::optional<std::string> after = lots_.text();
        if (!after) return;
        change_.putText(keys::instExpiry, [before = before_, after = *after](const std::optional<std::string>& stored) {
            if (stored != before) throw StateError(StateRefusal::changedElsewhere, "the dated lots changed while stock moved");
            return std::optional<std::string>(after);
        });
    }

private:
    books::BooksChange& change_;
    const DocBooks& in_;
    std::shared_ptr<LotsAhead> ahead_;
    RecordList* products_ = nullptr;
    std::optional<std::string> before_;
    InstLots lots_;
};

// Commits the change, the transaction and its wait for the disk on a worker; a failure is
// answered, with nothing written. The change and its books outlive the wait (the caller's frame).
QCoro::Task<Result<void, DocRefusal>> commit(books::BooksChange& change) {
    std::optional<DocRefusal> refused;
    try {
        co_await change.commitAsync();
        if (!change.committed()) refused = DocRefusal{DocError::failed, {}};  // the books went meanwhile
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "writing the institution's documents failed:" << e.what();
        refused = refusalOf(e);
    }
    if (refused) co_return fail(*refused);
    co_return success;
}

// The documents and the products a write edits, read and parsed on workers first, in the write's
// turn: where the change asks for them (the first read of 50,000 documents, or a read after a pull
// wrote them) they would be read and parsed on the calling thread, holding the window for seconds.
QCoro::Task<Result<void, DocRefusal>> readOnWorkers(books::Books& books) {
    std::optional<DocRefusal> refused;
    try {
        co_await loadDocuments(books);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the institution's documents failed:" << e.what();
        refused = refusalOf(e);
    }
    if (refused) co_return fail(*refused);
    co_return success;
}

// The cash desk's returns per invoice id: per trimmed item name, the quantity given back.
std::map<QString, std::map<QString, double>> returnsByInvoice(const std::vector<Json>& returns) {
    std::map<QString, std::map<QString, double>> out;
    for (const Json& ret : returns) {
        if (!ret.is_object()) continue;
        const Json* invoice = json::field(ret, "invoiceId");
        const Json* items = json::field(ret, "items");
        if (!invoice || invoice->is_null() || !items || !items->is_array()) continue;
        const QString invoiceId = json::textForm(invoice);
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            const QString name = json::textForm(item, "name").trimmed();
            out[invoiceId][name] += json::number(item, "qty");
        }
    }
    return out;
}

}  // namespace

QCoro::Task<Result<void, DocRefusal>> commitChange(books::BooksChange& change) { return commit(change); }

QCoro::Task<> loadDocumentRows(books::Books& books) {
    // One read of the documents at a time: two askers at once (the read started at the module's
    // open and the invoices list, or a save) would each read and split the whole text; the second
    // takes its turn after the first and finds the list read.
    WriteLane& lane = WriteLane::of(books, QStringLiteral("instDocumentsReadLane"));
    co_await lane.turn();
    const WriteLane::Turn turn(lane);
    co_await books.list(keys::instDocuments).load();
}

QCoro::Task<> loadDocuments(books::Books& books) {
    const QPointer<books::Books> alive(&books);
    co_await loadDocumentRows(books);
    if (!alive) co_return;
    co_await books.list(keys::instProducts).load();
}

void readDocumentsAhead(books::Books& books) {
    [](books::Books& books) -> QCoro::Task<> {
        try {
            co_await loadDocumentRows(books);
        } catch (const std::exception& e) {
            // The list or the write that needs them reads again and answers for it.
            qCWarning(kavloStore).noquote() << "reading the institution's documents ahead failed:" << e.what();
        }
    }(books);
}

// ---- Reading ---------------------------------------------------------------------------------------

std::vector<InstDocument> documents(const DocBooks& in) {
    return documentsIn(in.books.list(keys::instDocuments).list().rows.view(), in.clock);
}

std::vector<InstDocument> documentsIn(const std::vector<Json>& rows, const Clock& clock) {
    std::vector<InstDocument> out;
    for (const Json& row : rows) {
        std::optional<InstDocument> document = InstDocument::fromMap(row, clock);
        if (document && !document->isTrashed()) out.push_back(std::move(*document));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const InstDocument& a, const InstDocument& b) { return a.issueDate > b.issueDate; });
    return out;
}

std::vector<InstDocument> documentsOfType(const DocBooks& in, const QString& docType) {
    std::vector<InstDocument> all = documents(in);
    std::erase_if(all, [&docType](const InstDocument& d) { return d.docType != docType; });
    return all;
}

std::optional<InstDocument> documentById(const DocBooks& in, const QString& id) {
    const TrackedRows& rows = in.books.list(keys::instDocuments).list().rows;
    const std::optional<std::size_t> at = indexOf(rows, id);
    if (!at) return std::nullopt;
    return InstDocument::fromMap(rows[*at], in.clock);
}

Json editableOf(const InstDocument& document) {
    const Json map = document.toMap();
    Json out = Json::object();
    for (const char* key : {"clientName", "clientPhone", "projectName", "contractId", "issueDate", "dueDate", "lines", "taxRate", "notes"}) {
        const Json* value = json::field(map, key);
        out[key] = value ? *value : Json();
    }
    return out;
}

bool stillAsShown(const InstDocument& shown, const std::optional<InstDocument>& stored) {
    return stored && !stored->isTrashed() && stored->status == shown.status && editableOf(*stored) == editableOf(shown);
}

int unreadableDocuments(const DocBooks& in) {
    int count = 0;
    for (const Json& row : in.books.list(keys::instDocuments).list().rows.view())
        if (!InstDocument::fromMap(row, in.clock)) ++count;
    return count;
}

double oldCreditForClientIn(const std::vector<Json>& rows, const Clock& clock, const QString& name, const QString& phone,
                            const std::optional<QString>& excludeId) {
    const QString wantedName = name.trimmed();
    const QString wantedPhone = phone.trimmed();
    if (wantedName.isEmpty() && wantedPhone.isEmpty()) return 0;
    double sum = 0;
    for (const Json& row : rows) {
        const std::optional<InstDocument> d = InstDocument::fromMap(row, clock);
        if (!d || !d->isInvoice() || d->isTrashed() || d->status == QLatin1String("cancelled")) continue;
        if (excludeId && d->id == *excludeId) continue;
        const bool same = wantedPhone.isEmpty() ? d->clientName.trimmed() == wantedName
                                                : d->clientPhone.trimmed() == wantedPhone;
        if (same) sum += std::max(0.0, d->total() - d->paidTotal());
    }
    return sum;
}

namespace {

// The codes of the active products over the stored products' rows (CommercialFacts).
std::map<QString, QString> productCodesOver(const std::vector<Json>& rows, const Clock& clock) {
    std::map<QString, QString> codes;
    for (const Json& row : rows) {
        const std::optional<InstProduct> product = InstProduct::fromMap(row, clock);
        if (!product || product->isDeleted()) continue;
        if (const QString code = product->code.trimmed(); !code.isEmpty()) codes[product->id] = code;
    }
    return codes;
}

}  // namespace

double oldCreditForClient(const DocBooks& in, const QString& name, const QString& phone,
                          const std::optional<QString>& excludeId) {
    return oldCreditForClientIn(in.books.list(keys::instDocuments).list().rows.view(), in.clock, name, phone, excludeId);
}

QCoro::Task<CommercialFacts> commercialFacts(books::Books& books, InstDocument document) {
    WriteLane& lane = WriteLane::of(books);
    co_await lane.turn();
    const WriteLane::Turn turn(lane);
    // Copies of the stored lists, read and parsed on workers: the kept lists stay the window's.
    auto documentRows = std::make_shared<RecordList>(co_await books.readAsync(keys::instDocuments));
    auto productRows = std::make_shared<RecordList>(co_await books.readAsync(keys::instProducts));
    // The copies go to the worker whole and are freed there: freeing tens of thousands of rows is
    // work too.
    co_return co_await offthread::run([documentRows = std::move(documentRows), productRows = std::move(productRows),
                                       document = std::move(document)]() mutable {
        // A clock of the worker's own: the records only ask it for an id a stored row lacks.
        const SystemClock clock;
        CommercialFacts facts;
        facts.productCodes = productCodesOver(productRows->rows.view(), clock);
        facts.oldCredit = oldCreditForClientIn(documentRows->rows.view(), clock, document.clientName, document.clientPhone, document.id);
        documentRows.reset();
        productRows.reset();
        return facts;
    });
}

// ---- Writes ----------------------------------------------------------------------------------------

namespace {

// What the baseline works out on a worker: the documents, the products and the lots as read, each
// invoice that holds no stock yet given what it holds now.
struct BaselineWork {
    RecordList documents;
    RecordList products;
    std::vector<Json> returns;
    std::optional<std::string> lotsBefore;
    QDate today;
    std::optional<std::string> lotsAfter;  // set when the lots moved
    bool documentsChanged = false;
    bool productsMoved = false;
    bool lotsUnreadable = false;
    std::exception_ptr error;
};

// Every invoice without "stockApplied" takes the stock of its product lines (one refused for its
// dated stock is left for its next save), or, a cash-desk sale whose stock the desk took, records
// it less what came back at the desk. The invoice's "stockApplied" is the record that it was done.
void workOutBaseline(BaselineWork& work, const Clock& clock) {
    const auto returns = returnsByInvoice(work.returns);
    TrackedRows& docs = work.documents.rows;
    InstLots lots;
    bool lotsRead = false;
    const std::size_t count = docs.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<InstDocument> d = InstDocument::fromMap(std::as_const(docs)[i], clock);
        if (!d || !d->isInvoice() || !d->stockApplied.empty()) continue;
        Quantities applied;
        if (!d->sellerId) {
            applied = stockTarget(*d, true);
            const Quantities deltas = stockDifferences(applied, {});
            if (!deltas.empty()) {
                if (!lotsRead) {
                    lots = InstLots(work.lotsBefore, work.today);
                    lotsRead = true;
                }
                // Unreadable lots: nothing moves, and the stored lots stay as they are.
                if (lots.unreadable()) {
                    work.lotsUnreadable = true;
                    continue;
                }
                // A refused invoice (its products' dated stock is short) takes nothing now; its next
                // save takes it and tells the user.
                if (!moveStock(work.products.rows, lots, deltas, d->id, clock)) continue;
                work.productsMoved = true;
            }
        } else {
            // The desk took this sale's stock when it sold: recorded, less what came back at the desk.
            applied = d->productQuantities();
            const auto back = returns.find(d->id);
            if (back != returns.end()) {
                for (const InstDocLine& line : d->lines) {
                    if (!line.productId || quantityOf(applied, *line.productId) == 0) continue;
                    const auto returned = back->second.find(line.description.trimmed());
                    if (returned == back->second.end() || returned->second <= 0) continue;
                    const double left = quantityOf(applied, *line.productId) - returned->second;
                    if (left <= 0.0001) std::erase_if(applied, [&](const auto& e) { return e.first == *line.productId; });
                    else setQuantity(applied, *line.productId, left);
                }
            }
        }
        if (applied.empty()) continue;
        d->stockApplied = applied;
        docs[i] = d->toMap();
        work.documentsChanged = true;
    }
    if (lotsRead && lots.changed()) work.lotsAfter = lots.text();
}

// The baseline, run in a write's turn. The documents, the products and the returns are read and the
// stock worked out on workers, and everything it changes, with the mark that it ran, is written in
// one change on a worker (one transaction, one push): the window is not held over 50,000 documents.
QCoro::Task<Result<void, DocRefusal>> baselineInTurn(DocBooks in) {
    books::Books& books = in.books;
    if (books.property(kBaselineLooked).toBool()) co_return success;
    const QPointer<books::Books> alive(&books);
    auto work = std::make_shared<BaselineWork>();
    try {
        if (books.text(keys::instStockBaseline) == std::optional<std::string>("1")) {
            books.setProperty(kBaselineLooked, true);
            co_return success;
        }
        work->documents = co_await books.readAsync(keys::instDocuments);
        if (!alive) co_return fail(DocRefusal{DocError::failed, {}});
        work->products = co_await books.readAsync(keys::instProducts);
        if (!alive) co_return fail(DocRefusal{DocError::failed, {}});
        RecordList returns = co_await books.readAsync(keys::instSellerReturns);
        if (!alive) co_return fail(DocRefusal{DocError::failed, {}});
        work->returns = returns.rows.view();
        work->lotsBefore = books.text(keys::instExpiry);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the institution's documents for the stock baseline failed:" << e.what();
        memory::releaseOnWorker(std::move(work));
        co_return fail(refusalOf(e));
    }
    work->today = in.clock.nowLocal().date();
    const Clock& clock = in.clock;
    co_await offthread::run([work, &clock] {
        try {
            workOutBaseline(*work, clock);
        } catch (...) {
            work->error = std::current_exception();
        }
        return true;
    });
    if (!alive) co_return fail(DocRefusal{DocError::failed, {}});
    std::optional<DocRefusal> refused;
    try {
        if (work->error) std::rethrow_exception(work->error);
        books::PreparedChange change(books);
        if (work->documentsChanged) change.add(keys::instDocuments, std::move(work->documents));
        if (work->productsMoved) change.add(keys::instProducts, std::move(work->products));
        if (work->lotsAfter) {
            change.putText(keys::instExpiry, [before = work->lotsBefore, after = *work->lotsAfter](const std::optional<std::string>& stored) {
                if (stored != before) throw StateError(StateRefusal::changedElsewhere, "the dated lots changed while the baseline took stock");
                return std::optional<std::string>(after);
            });
        }
        // Lots that cannot be read held back some invoices: they take their stock at their next
        // save, which refuses while the lots stay unreadable, so the baseline is done all the same.
        if (work->lotsUnreadable) qCWarning(kavloStore) << "the stock baseline left invoices without stock: the dated lots cannot be read";
        change.putText(keys::instStockBaseline, [](const std::optional<std::string>&) { return std::optional<std::string>("1"); });
        co_await change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "writing the institution's stock baseline failed:" << e.what();
        refused = refusalOf(e);
    }
    memory::releaseOnWorker(std::move(work));
    if (refused) co_return fail(*refused);
    if (!alive) co_return fail(DocRefusal{DocError::failed, {}});
    books.setProperty(kBaselineLooked, true);
    co_return success;
}

}  // namespace

QCoro::Task<Result<void, DocRefusal>> ensureStockBaseline(DocBooks in) {
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    const WriteLane::Turn turn(lane);
    co_return co_await baselineInTurn(in);
}

namespace {

// Whether a write runs the one-time stock baseline first: those that may move stock do.
enum class Baseline { run, skip };

// A write's turn with what every write of the documents does first in it: the baseline (when asked)
// and the documents and products read on workers. `refused` says why nothing may be written; the
// turn ends with this object either way.
struct WriteTurn {
    std::unique_ptr<WriteLane::Turn> held;
    std::optional<DocRefusal> refused;
    std::shared_ptr<LotsAhead> lots;  // read when asked (a write that may move stock)
};

// Whether a write reads the dated lots ahead, on workers.
enum class Lots { ahead, whenMoved };

QCoro::Task<WriteTurn> beginWrite(DocBooks in, Baseline baseline, Lots lots = Lots::whenMoved) {
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    WriteTurn turn;
    turn.held = std::make_unique<WriteLane::Turn>(lane);
    if (baseline == Baseline::run) {
        if (Result<void, DocRefusal> done = co_await baselineInTurn(in); !done) {
            turn.refused = done.error();
            co_return turn;
        }
    }
    if (Result<void, DocRefusal> read = co_await readOnWorkers(in.books); !read) {
        turn.refused = read.error();
        co_return turn;
    }
    if (lots == Lots::ahead) {
        try {
            turn.lots = co_await readLotsAhead(in);
        } catch (const std::exception& e) {
            // Read again where stock moves, which answers for it.
            qCWarning(kavloStore).noquote() << "reading the institution's dated lots ahead failed:" << e.what();
        }
    }
    co_return turn;
}

// The write of a document in its turn: the document given, or the one an edit answers over the
// stored copy of `id`.
QCoro::Task<Result<InstDocument, DocRefusal>> upsertInTurn(DocBooks in, InstDocument document, std::optional<QString> actor,
                                                           const DocumentEdit* edit) {
    // An edit may change the lines; a document with products may move stock.
    const Lots lots = edit || !stockTarget(document, true).empty() ? Lots::ahead : Lots::whenMoved;
    const WriteTurn turn = co_await beginWrite(in, Baseline::run, lots);
    if (turn.refused) co_return fail(*turn.refused);
    books::BooksChange change(in.books);
    RecordList& docs = change.list(keys::instDocuments);
    const std::optional<std::size_t> at = indexOf(docs.rows, document.id);
    std::optional<InstDocument> stored;
    if (at) {
        stored = InstDocument::fromMap(std::as_const(docs.rows)[*at], in.clock);
        // What the stored copy holds cannot be known: writing over it could take its stock twice.
        if (!stored) co_return fail(DocRefusal{DocError::unreadableStored, {}});
    }
    if (edit) {
        Result<InstDocument, DocRefusal> edited = editStored(docs.rows, at, document.id, *edit, in.clock);
        if (!edited) {
            change.drop();
            co_return fail(edited.error());
        }
        document = std::move(*edited);
    }
    Quantities held;
    if (at) {
        held = stored->stockApplied;
        if (actor) {
            document.modifiedBy = *actor;
            document.modifiedAt = nowText(in.clock);
        }
    } else if (!document.createdAt) {
        document.createdAt = nowText(in.clock);
    }
    Quantities target = stockTarget(document, true);
    // What came back at the cash desk stays back: saving the invoice again (its lines unchanged by
    // a return) must not take it a second time.
    if (stored) target = lessReturned(target, givenBackAtDesk(*stored));
    StockWork stock(change, in, turn.lots);
    if (Result<void, DocRefusal> moved = stock.align(document.id, held, target); !moved) co_return fail(moved.error());
    document.stockApplied = target;
    stock.finish();
    if (at) docs.rows[*at] = document.toMap();
    else docs.rows.push_back(document.toMap());
    if (Result<void, DocRefusal> written = co_await commit(change); !written) co_return fail(written.error());
    // Found again: the list is the repository's own, and a pull may have written it meanwhile.
    if (const std::optional<std::size_t> written = indexOf(docs.rows, document.id))
        document.docNo = json::text(std::as_const(docs.rows)[*written], "docNo");
    co_return document;
}

}  // namespace

QCoro::Task<Result<InstDocument, DocRefusal>> upsertDocument(DocBooks in, InstDocument document, std::optional<QString> actor) {
    co_return co_await upsertInTurn(in, std::move(document), std::move(actor), nullptr);
}

QCoro::Task<Result<InstDocument, DocRefusal>> saveDocumentEdit(DocBooks in, QString id, DocumentEdit edit,
                                                               std::optional<QString> actor) {
    InstDocument named;
    named.id = std::move(id);
    co_return co_await upsertInTurn(in, std::move(named), std::move(actor), &edit);
}

QCoro::Task<Result<void, DocRefusal>> savePayment(DocBooks in, QString documentId, InstPayment payment,
                                                  std::optional<DocumentEdit> edit) {
    const WriteTurn turn = co_await beginWrite(in, Baseline::skip);
    if (turn.refused) co_return fail(*turn.refused);
    books::BooksChange change(in.books);
    RecordList& docs = change.list(keys::instDocuments);
    const std::optional<std::size_t> at = indexOf(docs.rows, documentId);
    std::optional<InstDocument> d;
    if (edit) {
        Result<InstDocument, DocRefusal> edited = editStored(docs.rows, at, documentId, *edit, in.clock);
        if (!edited) {
            change.drop();
            co_return fail(edited.error());
        }
        d = std::move(*edited);
    }
    if (!at) {
        change.drop();
        co_return success;
    }
    if (!d) d = InstDocument::fromMap(std::as_const(docs.rows)[*at], in.clock);
    if (!d) co_return fail(DocRefusal{DocError::unreadableStored, {}});
    const auto same = std::find_if(d->payments.begin(), d->payments.end(), [&](const InstPayment& p) { return p.id == payment.id; });
    if (same != d->payments.end()) *same = payment;
    else d->payments.push_back(payment);
    docs.rows[*at] = d->toMap();
    co_return co_await commit(change);
}

QCoro::Task<Result<void, DocRefusal>> trashDocument(DocBooks in, QString documentId, QString actor, std::optional<DocumentEdit> edit) {
    const WriteTurn turn = co_await beginWrite(in, Baseline::run, Lots::ahead);
    if (turn.refused) co_return fail(*turn.refused);
    books::BooksChange change(in.books);
    RecordList& docs = change.list(keys::instDocuments);
    const std::optional<std::size_t> at = indexOf(docs.rows, documentId);
    std::optional<Json> stamped;
    if (edit) {
        Result<InstDocument, DocRefusal> edited = editStored(docs.rows, at, documentId, *edit, in.clock);
        if (!edited) {
            change.drop();
            co_return fail(edited.error());
        }
        stamped = edited->toMap();
    }
    if (!at) {
        change.drop();
        co_return success;
    }
    if (!stamped) stamped = std::as_const(docs.rows)[*at];
    if (!InstDocument::fromMap(*stamped, in.clock)) co_return fail(DocRefusal{DocError::unreadableStored, {}});
    Audit::stampDeleted(*stamped, actor, QStringLiteral("trashed"), &in.clock);
    std::optional<InstDocument> d = InstDocument::fromMap(*stamped, in.clock);
    StockWork stock(change, in, turn.lots);
    if (Result<void, DocRefusal> moved = stock.align(d->id, d->stockApplied, {}); !moved) co_return moved;
    d->stockApplied.clear();
    stock.finish();
    docs.rows[*at] = d->toMap();
    co_return co_await commit(change);
}

QCoro::Task<Result<InstDocument, DocRefusal>> convertQuoteToInvoice(DocBooks in, InstDocument quote, std::optional<DocumentEdit> edit) {
    const WriteTurn turn = co_await beginWrite(in, Baseline::run);
    if (turn.refused) co_return fail(*turn.refused);
    books::BooksChange change(in.books);
    RecordList& docs = change.list(keys::instDocuments);
    const std::optional<std::size_t> stored = indexOf(docs.rows, quote.id);
    if (edit) {
        Result<InstDocument, DocRefusal> edited = editStored(docs.rows, stored, quote.id, *edit, in.clock);
        if (!edited) {
            change.drop();
            co_return fail(edited.error());
        }
        quote = std::move(*edited);
    }
    std::optional<InstDocument> invoice = InstDocument::fromMap(quote.toMap(), in.clock);
    const QString now = nowText(in.clock);
    invoice->id = Audit::newId(&in.clock);
    invoice->docNo.clear();
    invoice->docType = QStringLiteral("invoice");
    invoice->stockApplied.clear();
    invoice->serial.clear();
    invoice->status = QStringLiteral("draft");
    invoice->quoteSourceId = quote.id;
    invoice->convertedToId.reset();
    invoice->issueDate = now;
    invoice->createdAt = now;
    invoice->modifiedBy.reset();
    invoice->modifiedAt.reset();
    quote.status = QStringLiteral("converted");
    quote.convertedToId = invoice->id;

    if (stored) docs.rows[*stored] = quote.toMap();
    docs.rows.push_back(invoice->toMap());
    if (Result<void, DocRefusal> written = co_await commit(change); !written) co_return fail(written.error());
    if (const std::optional<std::size_t> at = indexOf(docs.rows, invoice->id))
        invoice->docNo = json::text(std::as_const(docs.rows)[*at], "docNo");
    co_return *invoice;
}

// ---- Returns at the cash desk ---------------------------------------------------------------------

std::vector<double> returnableByLine(const InstDocument& invoice, const std::vector<Json>& returns) {
    std::map<QString, double> leftByName;
    for (const InstDocLine& line : invoice.lines) leftByName[line.description.trimmed()] += std::max(0.0, line.qty);
    for (const Json& ret : returns) {
        if (!ret.is_object() || json::textForm(ret, "invoiceId") != invoice.id) continue;
        const Json* items = json::field(ret, "items");
        if (!items || !items->is_array()) continue;
        for (const Json& item : *items)
            if (item.is_object()) leftByName[json::textForm(item, "name").trimmed()] -= json::number(item, "qty");
    }
    Quantities heldLeft = invoice.stockApplied;
    std::vector<double> out;
    out.reserve(invoice.lines.size());
    for (const InstDocLine& line : invoice.lines) {
        double& left = leftByName[line.description.trimmed()];
        double can = std::max(0.0, std::min(line.qty, left));
        if (line.isProduct() && line.productId && !line.productId->isEmpty()) {
            const double held = quantityOf(heldLeft, *line.productId);
            can = std::min(can, std::max(0.0, held));
            setQuantity(heldLeft, *line.productId, held - can);
        }
        left -= can;
        out.push_back(can);
    }
    return out;
}

namespace {

InvoiceReturnRefusal returnRefusalOf(const DocRefusal& r) {
    switch (r.error) {
    case DocError::unreadableStored: return {InvoiceReturnError::unreadableStored, {}};
    case DocError::changedElsewhere: return {InvoiceReturnError::changedElsewhere, {}};
    case DocError::stockRefused:
    case DocError::failed: break;
    }
    return {InvoiceReturnError::failed, {}};
}

bool movesStock(const InvoiceReturnLine& line) { return line.productId && !line.productId->isEmpty(); }

// The lines asked above what is left of the invoice, per description and then per product.
QStringList aboveReturnable(const InstDocument& invoice, const std::vector<double>& returnable,
                            const std::vector<InvoiceReturnLine>& lines) {
    std::map<QString, double> canByName;
    Quantities canByProduct;
    std::map<QString, QString> nameOfProduct;
    for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
        const InstDocLine& line = invoice.lines[i];
        canByName[line.description.trimmed()] += returnable[i];
        if (line.isProduct() && line.productId && !line.productId->isEmpty()) {
            setQuantity(canByProduct, *line.productId, quantityOf(canByProduct, *line.productId) + returnable[i]);
            nameOfProduct.emplace(*line.productId, line.description.trimmed());
        }
    }
    std::vector<std::pair<QString, double>> askedByName;
    Quantities askedByProduct;
    for (const InvoiceReturnLine& line : lines) {
        const QString name = line.description.trimmed();
        auto at = std::find_if(askedByName.begin(), askedByName.end(), [&](const auto& e) { return e.first == name; });
        if (at == askedByName.end()) askedByName.emplace_back(name, line.qty);
        else at->second += line.qty;
        if (movesStock(line))
            setQuantity(askedByProduct, *line.productId, quantityOf(askedByProduct, *line.productId) + line.qty);
    }
    auto said = [](const QString& name, double can, double asked) {
        return name + QStringLiteral(" (") + availableText(std::max(0.0, can)) + u'/' + availableText(asked) + u')';
    };
    QStringList out;
    for (const auto& [name, asked] : askedByName)
        if (asked > canByName[name] + 1e-9) out << said(name, canByName[name], asked);
    for (const auto& [id, asked] : askedByProduct) {
        const double can = quantityOf(canByProduct, id);
        if (asked <= can + 1e-9) continue;
        const auto named = nameOfProduct.find(id);
        const QString name = named == nameOfProduct.end() ? id : named->second;
        const QString item = said(name, can, asked);
        if (!out.contains(item)) out << item;
    }
    return out;
}

}  // namespace

QCoro::Task<Result<void, InvoiceReturnRefusal>> recordInvoiceReturn(DocBooks in, QString invoiceId,
                                                                    std::vector<InvoiceReturnLine> lines, Json record) {
    std::erase_if(lines, [](const InvoiceReturnLine& l) { return !(l.qty > 0); });
    const WriteTurn turn = co_await beginWrite(in, Baseline::run, Lots::ahead);
    if (turn.refused) co_return fail(returnRefusalOf(*turn.refused));
    books::BooksChange change(in.books);
    RecordList& docs = change.list(keys::instDocuments);
    std::optional<std::size_t> at;
    if (!invoiceId.isEmpty()) at = indexOf(docs.rows, invoiceId);
    if (!at) {
        change.drop();
        co_return fail(InvoiceReturnRefusal{InvoiceReturnError::unknownInvoice, {}});
    }
    std::optional<InstDocument> invoice = InstDocument::fromMap(std::as_const(docs.rows)[*at], in.clock);
    if (!invoice) {
        change.drop();
        co_return fail(InvoiceReturnRefusal{InvoiceReturnError::unreadableStored, {}});
    }
    RecordList& returns = change.list(keys::instSellerReturns);
    const QStringList above = aboveReturnable(*invoice, returnableByLine(*invoice, returns.rows.view()), lines);
    if (!above.isEmpty()) {
        change.drop();
        co_return fail(InvoiceReturnRefusal{InvoiceReturnError::aboveReturnable, above});
    }
    Quantities back;
    for (const InvoiceReturnLine& line : lines)
        if (movesStock(line)) setQuantity(back, *line.productId, quantityOf(back, *line.productId) + line.qty);
    StockWork stock(change, in, turn.lots);
    // Giving stock back is never refused; the products and the lots the invoice took take it back.
    if (Result<void, DocRefusal> moved = stock.align(invoice->id, back, {}); !moved) co_return fail(returnRefusalOf(moved.error()));
    stock.finish();
    if (!back.empty()) {
        lowerHeld(invoice->stockApplied, back);
        docs.rows[*at] = invoice->toMap();
    }
    returns.rows.insert(0, std::move(record));
    if (Result<void, DocRefusal> written = co_await commit(change); !written) co_return fail(returnRefusalOf(written.error()));
    co_return success;
}

QCoro::Task<Result<void, DocRefusal>> reduceStockApplied(DocBooks in, QString invoiceId, Quantities returned) {
    if (returned.empty()) co_return success;
    const WriteTurn turn = co_await beginWrite(in, Baseline::skip);
    if (turn.refused) co_return fail(*turn.refused);
    books::BooksChange change(in.books);
    RecordList& docs = change.list(keys::instDocuments);
    const std::optional<std::size_t> at = indexOf(docs.rows, invoiceId);
    if (!at) {
        change.drop();
        co_return success;
    }
    std::optional<InstDocument> d = InstDocument::fromMap(std::as_const(docs.rows)[*at], in.clock);
    if (!d) {
        change.drop();
        co_return fail(DocRefusal{DocError::unreadableStored, {}});
    }
    lowerHeld(d->stockApplied, returned);
    docs.rows[*at] = d->toMap();
    co_return co_await commit(change);
}

namespace {

// A row as far as the serials go: an object holding its "serial" when it has one.
Json serialOnly(const Json& row) {
    Json out = Json::object();
    if (const Json* serial = row.is_object() ? json::field(row, "serial") : nullptr) out["serial"] = *serial;
    return out;
}

// The documents' rows as far as their serials go, taken on the window and read on a worker: a row not
// parsed yet as its stored text (the image holding the texts kept alive), a parsed one as its serial.
// Parsing every document to learn its serial took seconds and kept 50,000 parsed documents.
struct SerialRows {
    store::ImagePtr image;
    std::vector<std::string_view> texts;
    std::vector<Json> parsed;

    // Any thread: each row cut to its serial, the texts read in that member alone.
    std::vector<Json> read() const {
        std::vector<Json> out = parsed;
        out.reserve(parsed.size() + texts.size());
        for (const std::string_view text : texts) {
            Json row = Json::object();
            if (const std::optional<std::string_view> value = books::memberText(text, "serial")) {
                if (std::optional<Json> serial = json::parse(*value)) row["serial"] = std::move(*serial);
            }
            out.push_back(std::move(row));
        }
        return out;
    }
};

SerialRows serialRowsOf(const TrackedRows& rows) {
    SerialRows out;
    const store::ImagePtr image = rows.unreadCount() == 0 ? nullptr : rows.trackedImage();
    const std::vector<std::int64_t>* base = image ? rows.knownRows(image) : nullptr;
    if (!base) {
        for (const Json& row : rows.view()) out.parsed.push_back(serialOnly(row));
        return out;
    }
    out.image = image;
    const std::vector<Json>& held = rows.rowsAsTheyStand();
    out.texts.reserve(rows.unreadCount());
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (TrackedRows::isUnread(held[i])) out.texts.push_back(image->rows[static_cast<std::size_t>((*base)[i])]);
        else out.parsed.push_back(serialOnly(held[i]));
    }
    return out;
}

}  // namespace

QCoro::Task<Result<QString, DocRefusal>> assignSerial(DocBooks in, InstDocument& document) {
    if (!document.serial.trimmed().isEmpty()) co_return document.serial;
    // The instalments' serials are read before the turn: nothing waits inside it but the commit.
    try {
        co_await in.books.list(keys::contracts).load();
    } catch (const std::exception& e) {
        co_return fail(refusalOf(e));
    }
    const WriteTurn turn = co_await beginWrite(in, Baseline::skip);
    if (turn.refused) co_return fail(*turn.refused);
    books::BooksChange change(in.books);
    RecordList& docs = change.list(keys::instDocuments);
    const std::optional<std::size_t> at = indexOf(docs.rows, document.id);
    if (at) {
        // Given meanwhile (a second export of the same document): the stored serial is its serial.
        const QString stored = json::text(std::as_const(docs.rows)[*at], "serial");
        if (!stored.trimmed().isEmpty()) {
            change.drop();
            document.serial = stored;
            co_return stored;
        }
    }
    TextMap profile;
    try {
        profile = in.books.map(keys::orgInfo).load();
    } catch (const std::exception& e) {
        co_return fail(refusalOf(e));
    }
    // Never a number a document or an instalment holds already (a counter another device took back).
    const bool quote = document.isQuote();
    const TrackedRows* contracts = nullptr;
    try {
        contracts = &in.books.list(keys::contracts).list().rows;
    } catch (const std::exception& e) {
        change.drop();
        co_return fail(refusalOf(e));
    }
    // The documents' serials are read on workers, each row not parsed yet in its serial alone; the
    // contracts are walked there within the turn, in which no other write edits them.
    SerialRows serials = serialRowsOf(docs.rows);
    const books::HeldSerials held = co_await offthread::run([serials = std::move(serials), contracts]() mutable {
        return books::heldOfficialSerials(serials.read(), contracts->view());
    });
    const QString serial = books::takeOfficialSerial(profile, quote, in.clock.nowLocal().date().year(), held);
    change.map(keys::orgInfo, profile);
    if (at) docs.rows[*at]["serial"] = serial.toStdString();
    if (Result<void, DocRefusal> written = co_await commit(change); !written) co_return fail(written.error());
    document.serial = serial;
    co_return serial;
}

}  // namespace kavlo::institution
