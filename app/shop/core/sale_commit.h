#pragma once
// Committing a sale: the save of the sale payment dialog. It checks the dialog's answers and the
// editor's lines, takes an invoice serial, reads the products again, checks stock and expiry, the
// customer's name and, for an edit, what recorded payments rely on; then builds the sale record,
// gives back what an edited sale took, takes the stock of the new lines (lots, cost, stock moves),
// places the record, links its unpaid part to the customer's account and writes everything in one
// transaction. The caller (the payment dialog) shows the messages of the result and, after a
// saved new sale, the post-save actions.
//
// The steps that wait on storage or on the module are handed in (SaleCommitSteps), so the order
// can be checked and the store made to fail in tests; `live` gives the real ones.

#include "storage/record_list.h"
#include "shop/core/sale_state.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Clock;
class SessionActor;

namespace kavlo::stock {
class StockBatchStore;
class StockLedger;
}  // namespace kavlo::stock

namespace kavlo::shop {

// What the payment dialog holds when save is pressed.
struct SaleAnswers {
    QString invoiceName;
    QString customerName;
    QString phone;
    QString status = QStringLiteral("paid");  // "paid", "partial" or "debt"
    QString paidText;                         // the typed amount (read for "partial" only)
    QString box = QStringLiteral("cash");     // the payment box key
    QString dueDate;                          // "" or yyyy-MM-dd
    std::optional<QString> linkedCustomerId;  // the customer picked in the dialog or the editor
};

// A text of the table with its placeholders; several are shown one per line.
struct SaleMessage {
    QString key;
    std::vector<std::pair<QString, QString>> params;
    bool operator==(const SaleMessage&) const = default;
};

enum class SaleCommitOutcome {
    saved,          // written in one transaction; the editor's lines were cleared for a new sale
    refused,        // a check said no (messages); nothing was changed, but a new sale's serial is used
    refusedByData,  // the stored data refused the write: nothing written, the lists read again, the
                    // editor's lines kept to save again
    writeFailed,    // the write failed: nothing was written and nothing changed; run() again saves the
                    // editor's lines anew
    ignored,        // a commit is running, or the editor has no lines
    closed,         // the editor or the dialog went away during a wait: no message
};

struct SaleCommitResult {
    SaleCommitOutcome outcome = SaleCommitOutcome::ignored;
    std::vector<SaleMessage> messages;  // shown joined by a newline
    Json record;                        // the sale written (saved only)
    bool edit = false;
};

// The waits of a commit, in the order it takes them.
struct SaleCommitSteps {
    // The next invoice serial as stored now; nothing is written (the sale's transaction stores it).
    std::function<QCoro::Task<qint64>()> nextInvoiceSerial;
    // A new sale that took its serial and then did not go through still uses it: stored on its own.
    std::function<void(qint64 serial)> keepSerial;
    // Re-reads the products (and the lots when they have no unsaved change) into the shared list.
    std::function<QCoro::Task<>(RecordList& inventory)> syncInventoryInPlace;
    std::function<QCoro::Task<RecordList>()> loadSuppliers;
    // Opens the sale's change right before the commit changes anything in memory.
    std::function<void()> begin;
    // Numbers the lists, then writes the serial, sales, products, lots, moves and customers in one
    // transaction (the customer and supplier names checked inside it). Throws StateError when the
    // stored data refuses it, anything else when the write failed; then nothing was written, the
    // lists and lots are back as stored and the moves the sale queued are gone (those queued before
    // it are queued again): a stock::StockChange. The new sale's serial is refused as well when the
    // counter reached it since it was taken (a pull raised it past another till's sale that holds it).
    std::function<QCoro::Task<>(std::optional<qint64> serial)> write;
    // Gives back everything the sale changed in memory since begin, its moves too (a step of the
    // commit threw).
    std::function<void()> drop;
    // The module reads all its lists again (after a refusal by the data).
    std::function<QCoro::Task<>()> reload;
    // Free lines remembered for the next sale (errors are the callee's).
    std::function<void(const std::vector<Json>& items)> rememberLines;
    // Whether the editor, and the dialog, are still shown after a wait.
    std::function<bool()> editorShown;
    std::function<bool()> dialogShown;
};

// What the commit works with besides the editor's state.
struct SaleCommitServices {
    stock::StockBatchStore& lots;
    stock::StockLedger& ledger;
    const SessionActor& actor;
    const Clock* clock = nullptr;
    QString language = QStringLiteral("ar");  // the words of the customer's debt entry
    QString auditName;                        // who is stamped as "modifiedBy" on an edit
    std::function<Json()> shopInfo;            // the shop information now, copied into the record
    const std::vector<Json>* sellerReturns = nullptr;  // the cash desk's returns (none: no return)
};

class SaleCommit {
public:
    SaleCommit(SaleEditorState& editor, SaleCommitServices services, SaleCommitSteps steps);

    // Runs the commit for the dialog's answers.
    QCoro::Task<SaleCommitResult> run(SaleAnswers answers);

    // The last run ended in a failed write: the next run tries the sale again.
    bool writePending() const { return writeFailed_; }

    // The dialog's own checks, in order: the invoice name, the customer name of a sale on credit,
    // the paid amount of a partial payment (a finite number strictly between 0 and the total,
    // written with a decimal point). Then the lines: quantities of 1 or more and, on stock lines,
    // at most their limit; prices and totals finite and not negative. The paid amount on success.
    static std::optional<SaleMessage> checkAnswers(const SaleAnswers& answers, const std::vector<Json>& lines,
                                                   double total, double* paid = nullptr);

    // The shortage entries "name (available)" joined as the stock message shows them.
    static QString joinShortages(const QStringList& entries);

private:
    QCoro::Task<SaleCommitResult> commit(SaleAnswers answers);
    QCoro::Task<SaleCommitResult> write(Json record, bool edit);
    // Steps 11-15 without a pause: the record, the stock, its place in the list, the debt link.
    Json applySale(const SaleAnswers& answers, double total, double paidAmount, const QString& customerName,
                   const std::optional<QString>& linkedId, bool returns, bool edit);
    SaleCommitResult stop(SaleCommitOutcome outcome, std::vector<SaleMessage> messages = {});
    SaleCommitResult finish(Json record, bool edit);

    SaleEditorState& editor_;
    SaleCommitServices services_;
    SaleCommitSteps steps_;
    bool writeFailed_ = false;
    // A new sale's serial once taken: kept (stored on its own) unless the sale's write stores it.
    std::optional<qint64> serial_;
};

}  // namespace kavlo::shop
