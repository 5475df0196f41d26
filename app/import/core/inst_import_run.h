#pragma once
// One run of the institution's import over its lists as stored, without storage: the products,
// sales, customer payments, opening balances and expenses stages work on the run's own view of
// the products, the documents and the expenses (stored rows are read through the institution's
// records and written back only when the run changed them; a stored map the records cannot read is
// carried on as it is), count what happens and collect the warnings. A dry run and a real run are
// the same run; only the real one is written afterwards (inst_import_engine), whole or not at all.
// The undo of a batch is planned here too, over the same lists.
//
// The institution has no suppliers, purchases or supplier payments; a customer row is an opening
// balance invoice in the client's name; a payment row is spread over the client's open invoices,
// oldest first. Imported invoices carry service lines only, so they move no stock.

#include "import/core/import_run.h"
#include "institution/core/inst_records.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class Clock;

namespace kavlo::import {

// The kinds the institution's import offers for an institution type, in the screen's order: the
// products only for a type that keeps an inventory ("commercial", "both").
std::vector<ImportKind> instKindsFor(const std::optional<QString>& institutionType);

// The institution's lists as a run reads them.
struct InstListsView {
    const std::vector<Json>& products;
    const std::vector<Json>& documents;
    const std::vector<Json>& expenses;
};

class InstImportRun {
public:
    InstImportRun(InstListsView lists, ImportTexts texts, std::optional<QString> institutionType, ImportOptions options,
                  QString batchId, QDateTime runDate, std::function<QString()> newId, const Clock& clock);

    void run(const std::vector<SheetPlan>& plans);

    const ImportResult& result() const { return result_; }
    // The batch record of a real run ("inst_import_batches").
    Json batchRecord(const QString& fileName) const;

    // What the run writes: stored rows it changed (by place, in their stored form) and rows it added.
    std::map<std::size_t, Json> changedProducts() const;
    std::map<std::size_t, Json> changedDocuments() const;
    std::vector<Json> addedProducts() const;
    std::vector<Json> addedDocuments() const;
    const std::vector<Json>& addedExpenses() const { return addedExpenses_; }

    // Counted up by one per sheet row handled.
    std::atomic<std::size_t>* rowsDone = nullptr;

private:
    QString cell(const SheetPlan& plan, const SheetRow& row, const char* key) const;
    std::optional<double> number(const SheetPlan& plan, const SheetRow& row, const char* key) const;
    QString w(const char* key) const { return texts_.t(QString::fromLatin1(key)); }
    void tick() {
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
    }
    QString dateText(const SheetPlan& plan, const SheetRow& row) const;
    QString nextPaymentId();
    std::size_t addDocument(institution::InstDocument document);
    // The client's invoices still owed on, oldest issue date first.
    std::vector<std::size_t> openDocsOf(const QString& clientKey) const;

    void productsStage(const SheetPlan& plan);
    void salesStage(const SheetPlan& plan);
    void paymentsStage(const SheetPlan& plan);
    void customersStage(const SheetPlan& plan);
    void expensesStage(const SheetPlan& plan);

    ImportTexts texts_;
    std::vector<ImportKind> offered_;
    ImportOptions options_;
    QString batchId_;
    QDateTime runDate_;
    QString runDateText_;
    std::function<QString()> newId_;
    const Clock& clock_;
    ImportResult result_;
    int paymentCounter_ = 0;

    // Stored rows as records (none: unreadable, carried as stored), then the rows the run added.
    std::size_t storedProducts_ = 0, storedDocuments_ = 0;
    std::vector<std::optional<institution::InstProduct>> products_;
    std::vector<std::optional<institution::InstDocument>> documents_;
    std::set<std::size_t> touchedProducts_, touchedDocuments_;
    const std::vector<Json>& storedExpenses_;
    std::vector<Json> addedExpenses_;

    QHash<QString, std::size_t> productByKey_;
    QHash<QString, std::vector<std::size_t>> invoicesByClient_;
    QSet<QString> knownRefs_, paymentKeys_, expenseSigs_;
    Json prevProducts_ = Json::object();
    QSet<QString> prevKept_;
    QStringList createdProducts_;
};

struct InstUndoPlan {
    bool found = false;  // the batch is in the history and not undone yet
    int kept = 0;
    int removed = 0;
    // Stored rows replaced (by place) and removed, per list.
    std::map<std::size_t, Json> productsChanged, documentsChanged;
    std::set<std::size_t> productsRemoved, documentsRemoved, expensesRemoved;
    QStringList productIdsRemoved;  // whose side-table entries and dated lots go with them
    std::optional<std::size_t> batchAt;  // the batch record's place in the history
};

// What undoing a batch does to the lists as stored: the batch's payments go from every document;
// its documents go unless a payment is left on them or they were edited since (then they stay,
// untagged); its expenses go; the products it updated get their earlier maps back; the products it
// made go unless a remaining document names them (then they stay, untagged). A product that stays
// keeps its lots, so a lot a sale took from is never taken away: that sale's invoice names it.
InstUndoPlan planInstUndo(InstListsView lists, const std::vector<Json>& batches, const QString& batchId, const Clock& clock);

}  // namespace kavlo::import
