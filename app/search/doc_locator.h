#pragma once
// Finds the first stored record that carries a document number typed in any accepted form,
// across the shop's lists in the main database and the institution's lists, in a fixed order.
// Nothing is cached: every lookup reads the lists afresh.

#include "books/storage_keys.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

struct DocHit {
    Json row;         // the record as stored
    QString docNo;    // the canonical number searched for ("SI-000012")
    QString section;  // "merchant" or "institution"

    // The first of "invoiceName", "customerName", "clientName", "name", "title", "supplier",
    // "description", "note" with something other than blanks, trimmed; else the number.
    QString label() const;
    // The first non-empty text of "date", "issueDate", "createdAt", "startDate", as stored.
    std::optional<QString> date() const;
    // The first number of "total", "amount", "salary", "cost".
    std::optional<double> amount() const;
};

class LocalStore;

class DocLocator {
public:
    DocLocator() = delete;

    // The lists searched, in order (kavlo::books::kNumberedLists).
    static const std::array<kavlo::books::StorageKey, 18>& lists();
    // "merchant" for a list of the main database, "institution" for one of the institution's.
    static QString sectionOf(kavlo::books::StorageKey list);

    // Reads one list; nothing when it cannot be read (the lookup goes on with the next list).
    using ListLoader = std::function<std::optional<std::vector<Json>>(kavlo::books::StorageKey list)>;
    // The books of `store`, each list read afresh as stored now; the store must outlive
    // the loader.
    static ListLoader booksLoader(LocalStore& store);

    // The canonical number of a typed text, when it is a valid number of a registered series.
    static std::optional<QString> canonical(const QString& text);

    static std::optional<DocHit> find(const QString& text, const ListLoader& load);
    // The same, letting the event loop run between the lists so typing stays fluid.
    static QCoro::Task<std::optional<DocHit>> findAsync(QString text, ListLoader load);
};

// The lookup dialog's state: only the newest request may change it.
class DocLookupState {
public:
    QString query;
    bool busy = false;
    std::optional<DocHit> hit;

    // A change of the text: returns the request number when a lookup must run for it.
    std::optional<int> begin(const QString& text);
    // The result of a lookup; dropped (false) when a newer change came meanwhile.
    bool finish(int request, std::optional<DocHit> result);
    int counter() const { return counter_; }

private:
    int counter_ = 0;
};
