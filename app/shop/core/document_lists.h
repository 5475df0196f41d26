#pragma once
// What the invoices list, the trash and the audit log show, worked out from the shop's lists without
// widgets: which records, in which order, under which names. Each is one pass over the lists; the
// searches go through RecordSearch (its per-record cache makes a keystroke cheap).

#include "utils/json_util.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavlo::shop {

// ---- Invoices list -----------------------------------------------------------------------------------

// The indexes of the sales not in the trash, in list order (new sales first).
std::vector<std::size_t> visibleSales(const std::vector<Json>& sales);
// Those of `visible` that the query matches (all for a blank query), in the same order.
std::vector<std::size_t> matchingRecords(const std::vector<Json>& rows, const std::vector<std::size_t>& among,
                                         const QString& query);
// The row's name: "invoiceName", else the numbered fallback counted within the shown list (the last
// row is #1).
QString invoiceRowName(const Json& sale, std::size_t position, std::size_t count, const QString& language);
// "05/03/2025 - 14:07" of an ISO text; none when it does not read.
std::optional<QString> auditTimeText(const QString& iso);
// The owner's line under a modified sale: "<edited by>: <by or —>[ | <time>]"; none when not modified.
std::optional<QString> modifiedLine(const Json& sale, const QString& language);
// "5/3/2025" of the sale's "date", today's date when it does not read.
QString saleDayText(const Json& sale, const QDate& today);

// ---- Trash -------------------------------------------------------------------------------------------

struct TrashLists {
    std::vector<std::size_t> sales;     // trashed sales the sales query matches
    std::vector<std::size_t> products;  // deleted products the products query matches
    bool empty = true;                  // nothing at all in the trash, whatever the queries
};
TrashLists trashLists(const std::vector<Json>& sales, const std::vector<Json>& products, const QString& salesQuery,
                      const QString& productsQuery);
// "<deleted by>: <by or —>[ | <time>]" of a trashed or deleted record.
QString deletedLine(const Json& record, const QString& language);

// ---- Audit log ---------------------------------------------------------------------------------------

enum class AuditKind { modified, deletedInvoice, deletedItem };

struct AuditEntry {
    AuditKind kind = AuditKind::modified;
    QString title;
    QString actor;
    std::optional<QDateTime> time;
    QString docNo;
};

// Trashed sales, edited sales and deleted products, the dated ones newest first, then the undated.
std::vector<AuditEntry> buildAuditLog(const std::vector<Json>& sales, const std::vector<Json>& products);
// The text key of a kind's action label.
QString auditActionKey(AuditKind kind);
// The entries passing the search, then their counts by kind (before the kind filter).
struct AuditView {
    std::vector<const AuditEntry*> matching;
    int all = 0;
    int modified = 0;
    int deletedInvoice = 0;
    int deletedItem = 0;
};
AuditView auditView(const std::vector<AuditEntry>& log, const QString& query, const QString& language);

}  // namespace kavlo::shop
