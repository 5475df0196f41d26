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

// Reads the documents and the products on workers (the first read of a big list).
QCoro::Task<> loadDocuments(books::Books& books);

// ---- Reading (the books' kept lists; loadDocuments first for a big list) -------------------------

// Every readable document that is not in the trash, latest issue date (as text) first.
std::vector<InstDocument> documents(const DocBooks& in);
// The same of one type ("quote" or "invoice").
std::vector<InstDocument> documentsOfType(const DocBooks& in, const QString& docType);
// The first stored document with the id, trashed ones included.
std::optional<InstDocument> documentById(const DocBooks& in, const QString& id);
// Its map as stored: what a screen saw, for a write that must find it unchanged (`seen` below).
std::optional<Json> storedDocumentMap(const DocBooks& in, const QString& id);
// How many stored documents cannot be read (carried on as stored).
int unreadableDocuments(const DocBooks& in);
// What the client still owes on its other invoices: the remaining of every invoice neither trashed
// nor cancelled (cancelled invoices are out of the sales and the stock too), matched by the trimmed
// phone when one is given, else by the trimmed name; 0 when both are blank.
double oldCreditForClient(const DocBooks& in, const QString& name, const QString& phone,
                          const std::optional<QString>& excludeId = std::nullopt);

// ---- Writes ---------------------------------------------------------------------------------------
// A write given `seen` (the stored map a screen read and shows) works on the document only while the
// stored one is still that map, read again in the write's turn: a document gone or written since (by
// another screen or a pull from another device) is refused (DocError::changedElsewhere) and nothing
// is written, so a screen's older copy never overwrites newer data; the screen reads it again.

// Inserts the document (stamped with its creation time) or replaces the stored one of its id
// (stamped with the actor and the time when an actor is given). The stock its product lines take
// (an invoice neither cancelled nor trashed; nothing for anything else) is made equal to them: only
// the difference from what the stored copy held moves. Answers the document as written, numbered.
QCoro::Task<Result<InstDocument, DocRefusal>> upsertDocument(DocBooks in, InstDocument document,
                                                             std::optional<QString> actor = std::nullopt,
                                                             std::optional<Json> seen = std::nullopt);
// An edit made on a copy read earlier (an editor's working copy): given the document of the id as
// the write finds it stored (none when no document of that id is stored), it answers the document
// to write, or a refusal (changedElsewhere when the stored copy no longer holds what the edit was
// made on). It runs inside the write's turn, over the lists the write commits, so what it was given
// is what is stored when the write lands; the write then goes on as upsertDocument.
using DocumentEdit = std::function<Result<InstDocument, DocRefusal>(const std::optional<InstDocument>& stored)>;
QCoro::Task<Result<InstDocument, DocRefusal>> saveDocumentEdit(DocBooks in, QString id, DocumentEdit edit,
                                                               std::optional<QString> actor = std::nullopt);
// Replaces the payment of the same id in the document, or appends it; nothing for an unknown id.
QCoro::Task<Result<void, DocRefusal>> savePayment(DocBooks in, QString documentId, InstPayment payment,
                                                  std::optional<Json> seen = std::nullopt);
// Moves the document to the trash and gives back its stock; nothing for an unknown id.
QCoro::Task<Result<void, DocRefusal>> trashDocument(DocBooks in, QString documentId, QString actor,
                                                    std::optional<Json> seen = std::nullopt);
// A new draft invoice made from the quote (new id, no number, no serial, its lines, payments and
// client), the quote marked "converted"; one write. No stock moves until the invoice is saved.
QCoro::Task<Result<InstDocument, DocRefusal>> convertQuoteToInvoice(DocBooks in, InstDocument quote,
                                                                    std::optional<Json> seen = std::nullopt);
// The document's official serial, given once from the organisation profile's counters ("nextSerial"
// for invoices, "nextQuoteSerial" for quotes, "DEV-" in front; the year, "-" and four digits; the
// profile's "serialPrefix" and "-" before all; books/official_serials.h), never with a number a
// stored document's serial of its kind holds: a document with a serial, or whose stored copy has
// one, keeps it. The counter and a stored document's serial are written in one change; the caller
// saves a document not stored yet. Sets `document.serial`, which must outlive the write.
QCoro::Task<Result<QString, DocRefusal>> assignSerial(DocBooks in, InstDocument& document);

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
