#pragma once
// One run of the shop import over the lists as stored, without storage: the products, parties,
// documents, balances, payments and expenses stages change the run's own view of the lists (the
// stored rows stay untouched; changed rows and added rows are kept beside them), count what happens
// and collect the warnings and the stock effects. A dry run and a real run are the same run; only
// the real one is written afterwards (import_engine). Look-ups go through maps kept up to date as
// records are added, so a run costs time linear in rows plus records.

#include "import/core/import_schema.h"
#include "import/core/sheet_plan.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kavlo::import {

struct KindCount {
    int added = 0;
    int updated = 0;
    int skipped = 0;
    Json toJson() const;
    bool operator==(const KindCount&) const = default;
};

struct ImportOptions {
    ExistingMode existingProducts = ExistingMode::skip;
    ExistingMode existingParties = ExistingMode::skip;
};

struct ImportResult {
    QString batchId;
    std::array<KindCount, 9> counts{};  // per ImportKind, in declaration order
    QStringList warnings;
    KindCount& of(ImportKind kind) { return counts[std::size_t(kind)]; }
    const KindCount& of(ImportKind kind) const { return counts[std::size_t(kind)]; }
};

// The words a run writes: the label ("imp_label" in the user's language), the language code, and the
// lookup of the "imp_w_" warnings.
struct ImportTexts {
    QString label;
    QString language;
    std::function<QString(const QString& key)> t;
};

// A stored list as a run sees it: the stored rows, the rows it changed and the rows it added.
class RunList {
public:
    explicit RunList(const std::vector<Json>& stored) : stored_(&stored) {}
    std::size_t size() const { return stored_->size() + added_.size(); }
    std::size_t storedSize() const { return stored_->size(); }
    const Json& at(std::size_t i) const;
    // The row to change (a stored row is copied at its first change).
    Json& edit(std::size_t i);
    std::size_t append(Json row);
    const std::map<std::size_t, Json>& changed() const { return changed_; }
    const std::deque<Json>& added() const { return added_; }
    // The run's rows handed over to be written (the run is done with them).
    std::map<std::size_t, Json>& changedRows() { return changed_; }
    std::deque<Json>& addedRows() { return added_; }

private:
    const std::vector<Json>* stored_;
    std::map<std::size_t, Json> changed_;
    std::deque<Json> added_;
};

// The stock a real run moves: a ledger move of the product as it then was, and the lots brought to a
// target when asked.
struct StockEffect {
    Json product;
    qint64 delta = 0;
    bool create = false;  // a create move; else an adjust move
    std::optional<qint64> target;
    double cost = 0;
};

struct ShopListsView {
    const std::vector<Json>& inventory;
    const std::vector<Json>& customers;
    const std::vector<Json>& suppliers;
    const std::vector<Json>& sales;
    const std::vector<Json>& purchases;
    const std::vector<Json>& expenses;
};

class ImportRun {
public:
    ImportRun(ShopListsView lists, ImportTexts texts, ImportOptions options, bool dryRun, QString batchId,
              QDateTime runDate, std::function<QString()> newId);

    // Runs every stage over the plans (plans of kind skip take part in none).
    void run(const std::vector<SheetPlan>& plans);

    const ImportResult& result() const { return result_; }
    // The batch record of a real run.
    Json batchRecord(const QString& fileName) const;

    RunList inventory, customers, suppliers, sales, purchases, expenses;
    std::vector<StockEffect> effects;
    // Counted up by one per sheet row handled, for a screen showing how far a run on a worker is.
    std::atomic<std::size_t>* rowsDone = nullptr;

private:
    struct PartySide {
        RunList* list;
        const char* balanceField;
        QHash<QString, std::vector<std::size_t>> byKey;  // name key -> active parties
    };
    class PartyConflict {};

    // The formulas without a saved value met in one sheet's fed columns.
    struct Unsaved {
        const SheetPlan* plan;
        int cells = 0;
        int rows = 0;
        std::set<int> columns;
    };

    QString cell(const SheetPlan& plan, const SheetRow& row, const char* key) const;
    // A row one of whose fed cells holds a formula without a saved value: it would read as empty,
    // so nothing of it is imported; its cells are tallied for the sheet's warning.
    bool unsaved(const SheetPlan& plan, const SheetRow& row);
    void unsavedWarnings();
    std::optional<double> number(const SheetPlan& plan, const SheetRow& row, const char* key) const;
    QString w(const char* key) const;
    void tick() {
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
    }
    void indexParties(PartySide& side);
    void indexProduct(std::size_t i);
    std::optional<std::size_t> findProduct(const QString& name) const;
    std::size_t ensureProduct(const QString& name, std::optional<double> buy, std::optional<double> sell);
    // creditCustomer: the single matching party, none for a new name, PartyConflict otherwise.
    std::optional<std::size_t> existingParty(bool isCustomer, const QString& name, const QString& phone = {}) const;
    std::size_t ensureParty(bool isCustomer, const QString& name, const QString& phone = {});
    void addOpening(bool isCustomer, std::size_t party, double amount, const QString& note, const QString& date);
    void skipParty(ImportKind kind, const QString& name);
    QString partyId(bool isCustomer, std::size_t party);

    void productsStage(const SheetPlan& plan);
    void partiesStage(const SheetPlan& plan);
    void documentsStage(const SheetPlan& plan);
    void customerBalances();
    void paymentsStage(const SheetPlan& plan);
    void expensesStage(const SheetPlan& plan);

    ImportTexts texts_;
    ImportOptions options_;
    bool dryRun_;
    QString batchId_;
    std::string batch_;
    QDateTime runDate_;
    QString runDateText_;
    std::function<QString()> newId_;
    ImportResult result_;

    QHash<QString, std::size_t> productByKey_;
    PartySide customerSide_, supplierSide_;
    Json prevProducts_ = Json::object();
    QSet<QString> prevKept_;  // the names in prevProducts_ (an ordered object's look-up walks it)
    QStringList createdProducts_;
    QSet<QString> createdProductNames_;
    bool customerBalanceSheet_ = false, supplierBalanceSheet_ = false;
    std::vector<std::size_t> balanceOrder_;
    std::map<std::size_t, double> balanceOf_;
    QSet<QString> importedRefs_, paymentSigs_, expenseSigs_;
    std::vector<Unsaved> unsaved_;
};

// The changes of a list: rows changed in place, rows removed, rows added at the end; applied in
// that order, the removals from the back so the places stay right.
struct ListEdits {
    std::map<std::size_t, Json>* changed = nullptr;
    const std::set<std::size_t>* removed = nullptr;
    std::deque<Json>* added = nullptr;  // moved into the list
};
void applyEdits(RecordList& list, const ListEdits& edits);

// The signature that recognises a payment or an expense imported before.
QString importSignature(const QString& name, const QString& dateText, double amount);
// The expense category of a category key; the institution keeps no salaries category.
QString expenseCategory(const QString& key, bool withSalaries = true);

}  // namespace kavlo::import
