#pragma once
// The institution's quotes and invoices ("inst_documents"): reading them, and every write of them as
// one change of the books: a document saved with the stock its product lines take, a payment
// recorded, a document moved to the trash (its stock given back), a quote turned into an invoice,
// an official serial given. Each opens one books::BooksChange over the documents (and, when stock
// moves, the products, inst_products, and their lots, inst_expiry), numbers from the change ("QT"
// for quotes, "SI" for every other document, the shop's invoices' counter) and commits once, so the
// documents, the products, the lots and the stock a document holds ("stockApplied") are written in
// one transaction.
//
// A stored document that cannot be read (inst_records.h) is carried on unchanged: it is not listed,
// and a write never drops it. A stored lots text that cannot be read refuses any write that would
// move dated stock.
//
// Each write's transaction and its wait for the disk run on a worker (BooksChange::commitAsync), so
// the window is not held while a busy institution's documents are written; the lists stay the
// repositories' own meanwhile. The writes of one books take turns: a write waits until the one
// before it is written, so two never edit the same lists at once. Before the first write of a run,
// the one-time baseline gives older invoices that hold no stock yet their stock
// (ensureStockBaseline).

#include "institution/core/inst_records.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class Clock;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

enum class DocError {
    stockRefused,      // an expiry-tracked product lacks unexpired dated stock (`items` names them)
    unreadableStored,  // the stored document, or the stored lots, cannot be read: nothing is written over them
    changedElsewhere,  // another writer changed what this write read; read again and retry
    failed,            // the store could not write; nothing was written
};

struct DocRefusal {
    DocError error = DocError::failed;
    QStringList items;  // stockRefused: "name (available)" per product
};

// What a write of the documents is given; it holds references only, so a write takes it by value
// and the books and the clock must outlive the write.
struct DocBooks {
    books::Books& books;
    const Clock& clock;
};

// Reads the documents on workers into the books' kept list, their rows left as their stored texts
// (a write finds and parses only the document it changes); a read already under way for these
// books is waited for, not made a second time. Store errors are thrown.
QCoro::Task<> loadDocumentRows(books::Books& books);
// The documents, then the products, read on workers (the first read of a big list).
QCoro::Task<> loadDocuments(books::Books& books);
// Starts reading the documents now, without waiting (the institution module's open), so the first
// invoices list or save finds them read; a failure is logged, and the next read tries again.
void readDocumentsAhead(books::Books& books);

// ---- Reading (the books' kept lists; loadDocuments first for a big list) -------------------------

// Every readable document that is not in the trash, latest issue date (as text) first.
std::vector<InstDocument> documents(const DocBooks& in);
// The same over stored rows read elsewhere (a copy a worker reads).
std::vector<InstDocument> documentsIn(const std::vector<Json>& rows, const Clock& clock);
// The same of one type ("quote" or "invoice").
std::vector<InstDocument> documentsOfType(const DocBooks& in, const QString& docType);
// The first stored document with the id, trashed ones included.
std::optional<InstDocument> documentById(const DocBooks& in, const QString& id);
// How many stored documents cannot be read (carried on as stored).
int unreadableDocuments(const DocBooks& in);
// What the client still owes on its other invoices: the remaining of every invoice neither trashed
// nor cancelled (cancelled invoices are out of the sales and the stock too), matched by the trimmed
// phone when one is given, else by the trimmed name; 0 when both are blank.
double oldCreditForClient(const DocBooks& in, const QString& name, const QString& phone,
                          const std::optional<QString>& excludeId = std::nullopt);
// The same over stored rows read elsewhere.
double oldCreditForClientIn(const std::vector<Json>& rows, const Clock& clock, const QString& name, const QString& phone,
                            const std::optional<QString>& excludeId = std::nullopt);

// What the commercial invoice of a document adds to it: the codes of the active products (product
// id -> trimmed code, empty codes left out) and the client's old credit (oldCreditForClient, the
// document itself left out, so printing it twice never makes it its own old credit).
struct CommercialFacts {
    std::map<QString, QString> productCodes;
    double oldCredit = 0;
};
// Gathered off the window in a turn of the write lane (no write of the documents or the products is
// half done meanwhile): both lists read from the store and worked through on workers, over
// `document`'s client. Store errors are thrown.
QCoro::Task<CommercialFacts> commercialFacts(books::Books& books, InstDocument document);

// ---- Writes ---------------------------------------------------------------------------------------
// A screen never writes its older copy over the stored one. It hands a write an edit: given the
// document of the id as the write finds it stored, inside the write's turn (none when no document of
// that id is stored), it answers the document the write works on, or a refusal (changedElsewhere
// when the stored copy no longer holds what the screen's change rests on, or went to the trash).
// What it was given is what is stored when the write lands, so only the screen's own change is
// written and whatever else was recorded meanwhile (by another screen or a pull) stays.
using DocumentEdit = std::function<Result<InstDocument, DocRefusal>(const std::optional<InstDocument>& stored)>;

// What an edit of a document rests on: the fields the editor changes (client, project, contract,
// dates, lines, tax, notes), as stored.
Json editableOf(const InstDocument& document);
// Whether the stored copy still holds what a screen shows of `shown`: it is stored, not in the
// trash, and its editable fields and status are those shown. A payment, a serial or a stamp
// recorded since changes nothing of it.
bool stillAsShown(const InstDocument& shown, const std::optional<InstDocument>& stored);

// Inserts the document (stamped with its creation time) or replaces the stored one of its id
// (stamped with the actor and the time when an actor is given). The stock its product lines take
// (an invoice neither cancelled nor trashed; nothing for anything else) is made equal to them: only
// the difference from what the stored copy held moves. Answers the document as written, numbered.
QCoro::Task<Result<InstDocument, DocRefusal>> upsertDocument(DocBooks in, InstDocument document,
                                                             std::optional<QString> actor = std::nullopt);
// The edit's answer over the stored copy of `id`, written as upsertDocument writes (the answer names
// the same id).
QCoro::Task<Result<InstDocument, DocRefusal>> saveDocumentEdit(DocBooks in, QString id, DocumentEdit edit,
                                                               std::optional<QString> actor = std::nullopt);
// Replaces the payment of the same id in the document, or appends it; nothing for an unknown id.
// With an edit, the payment goes into the edit's answer over the stored copy.
QCoro::Task<Result<void, DocRefusal>> savePayment(DocBooks in, QString documentId, InstPayment payment,
                                                  std::optional<DocumentEdit> edit = std::nullopt);
// Moves the document to the trash and gives back its stock; nothing for an unknown id. With an
// edit, what is trashed is its answer over the stored copy.
QCoro::Task<Result<void, DocRefusal>> trashDocument(DocBooks in, QString documentId, QString actor,
                                                    std::optional<DocumentEdit> edit = std::nullopt);
// A new draft invoice made from the quote (new id, no number, no serial, its lines, payments and
// client), the quote marked "converted"; one write. No stock moves until the invoice is saved. With
// an edit, the quote converted is its answer over the stored copy of `quote`'s id.
QCoro::Task<Result<InstDocument, DocRefusal>> convertQuoteToInvoice(DocBooks in, InstDocument quote,
                                                                    std::optional<DocumentEdit> edit = std::nullopt);
// The document's official serial, given once from the organisation profile's counters ("nextSerial"
// for invoices, "nextQuoteSerial" for quotes, "DEV-" in front; the year, "-" and four digits; the
// profile's "serialPrefix" and "-" before all; books/official_serials.h), never with a number a
// stored document's serial of its kind holds: a document with a serial, or whose stored copy has
// one, keeps it. The counter and a stored document's serial are written in one change; the caller
// saves a document not stored yet. Sets `document.serial`, which must outlive the write.
QCoro::Task<Result<QString, DocRefusal>> assignSerial(DocBooks in, InstDocument& document);

// ---- Returns at the cash desk ---------------------------------------------------------------------
// A return names lines of an invoice by their description; the stock of its product lines comes back
// under the invoice's id (the lots the invoice took, newest allocation first) and the invoice then
// holds that much less ("stockApplied"). The invoice keeps its lines, totals and payments; the return
// is a record of its own in the institution's "seller_returns".

// What may still be given back of each line of the invoice, in its order: the lines of one
// description together at most their quantity less what earlier returns of the invoice (`returns`,
// the stored return records) took back under that description, and the lines of one product together
// at most what the invoice still holds of it; handed out line by line.
std::vector<double> returnableByLine(const InstDocument& invoice, const std::vector<Json>& returns);

struct InvoiceReturnLine {
    std::optional<QString> productId;  // a line that moves stock; none for a service
    QString description;
    double qty = 0;
};

enum class InvoiceReturnError {
    unknownInvoice,    // no stored document has the id
    aboveReturnable,   // `items`: "description (returnable/asked)" per line asked above what is left
    unreadableStored,  // the invoice or the lots cannot be read: nothing is written over them
    changedElsewhere,
    failed,
};
struct InvoiceReturnRefusal {
    InvoiceReturnError error = InvoiceReturnError::failed;
    QStringList items;
};

// Records a return against the invoice in one change: the stock of its product lines given back,
// the invoice's "stockApplied" lowered by it, and `record` put first in the returns ("SR" numbered at
// the commit). Checked in the write's turn, before anything changes: the invoice must be stored, and
// the quantities asked, summed per description and per product, must stay within returnableByLine.
QCoro::Task<Result<void, InvoiceReturnRefusal>> recordInvoiceReturn(DocBooks in, QString invoiceId,
                                                                    std::vector<InvoiceReturnLine> lines, Json record);

// Lowers what the document of the id holds per product by the quantities given (an entry left at
// 0.0001 or less goes). An empty map, or an id no stored document (trashed ones included) has, writes
// nothing.
QCoro::Task<Result<void, DocRefusal>> reduceStockApplied(DocBooks in, QString invoiceId, Quantities returned);

// The one-time stock baseline of the documents of this database: every invoice that holds no stock
// yet takes what its product lines name (a cash-desk sale, whose stock the desk took, only records
// it, less what was returned at the desk). An invoice whose stock is refused (expiry) is left
// without stock and taken again at its next save; the others, the products, the lots and the mark
// that the baseline ran are written in one transaction, so no later run takes the same stock again
// (an invoice's "stockApplied" records that it was done). The lists are read and the stock worked
// out on workers and the change written on a worker, so 50,000 documents never hold the window.
// Runs once per database and run (each write calls it first).
QCoro::Task<Result<void, DocRefusal>> ensureStockBaseline(DocBooks in);

}  // namespace kavlo::institution
