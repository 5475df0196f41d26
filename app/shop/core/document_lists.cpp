/*
 * Reads plain JSON rows and returns places, texts or entries, keeping nothing between calls but
 * two fixed field lists. The places from `visibleSales` are meant to be narrowed by
 * `matchingRecords` and point into the list they came from, so they hold only while that list is
 * unchanged. The audit log is built once by `buildAuditLog` and then searched by `auditView`,
 * which returns pointers into it. Stored times are read by `readTime` throughout, so an unreadable
 * one counts as absent everywhere instead of failing.
 */
#include "shop/core/document_lists.h"

#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "search/record_search.h"
#include "utils/time_text.h"

#include <algorithm>

namespace kavlo::shop {

namespace {

std::optional<QDateTime> readTime(const Json& record, std::string_view key) {
    const Json* f = json::field(record, key);
    if (!f || !f->is_string()) return std::nullopt;
    const QString text = QString::fromStdString(f->get<std::string>()).trimmed();
    // A text without a zone is local time and is read as written (no time-zone lookup).
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) {
        // Only a text of exactly ten characters counts as a bare date here. Without the size test,
        // "2025-03-05xyz" would pass as the start of that day instead of being unreadable.
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (d.isValid() && text.size() == 10) t = d.startOfDay();
    }
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Prints the time in the zone it was read with and does not move it to local time:
// "2025-03-05T14:07:00Z" gives "05/03/2025 - 14:07" on any machine.
QString fmt(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy - HH:mm")); }

QString byLine(const QString& language, const char* key, const QString& by, const std::optional<QDateTime>& at) {
    QString line = KavloLocalizations::t(language, key) + QStringLiteral(": ") + (by.isEmpty() ? QStringLiteral("—") : by);
    if (at) line += QStringLiteral(" | ") + fmt(*at);
    return line;
}

// Kept in a static so that the list is built once, on first use, and not again for each trashed
// row searched.
const QStringList& trashFields() {
    static const QStringList fields = RecordSearch::defaultFields();
    return fields;
}

}  // namespace

std::vector<std::size_t> visibleSales(const std::vector<Json>& sales) {
    std::vector<std::size_t> out;
    out.reserve(sales.size());
    for (std::size_t i = 0; i < sales.size(); ++i)
        if (sales[i].is_object() && !Audit::isTrashed(sales[i])) out.push_back(i);
    return out;
}

// The places in `among` are used without a bounds check, so they must come from this same `rows`.
std::vector<std::size_t> matchingRecords(const std::vector<Json>& rows, const std::vector<std::size_t>& among,
                                         const QString& query) {
    if (query.trimmed().isEmpty()) return among;
    std::vector<std::size_t> out;
    for (std::size_t i : among)
        if (RecordSearch::matches(rows[i], query)) out.push_back(i);
    return out;
}

QString invoiceRowName(const Json& sale, std::size_t position, std::size_t count, const QString& language) {
    const QString name = json::text(sale, "invoiceName");
    if (!name.isEmpty()) return name;
    // With 5 rows shown, position 0 gives 5 and position 4 gives 1. `position` must stay below
    // `count`, as the unsigned subtraction would wrap round. A search changes `count`, and so the
    // number a nameless sale shows.
    return KavloLocalizations::t(language, "invoices_unnamed", {{"n", QString::number(count - position)}});
}

std::optional<QString> auditTimeText(const QString& iso) {
    // The text is wrapped in a one-member record so that it is read by the same rules as a stored
    // time.
    Json holder = Json::object();
    holder["t"] = iso.toStdString();
    const auto t = readTime(holder, "t");
    if (!t) return std::nullopt;
    return fmt(*t);
}

std::optional<QString> modifiedLine(const Json& sale, const QString& language) {
    if (!Audit::isModified(sale)) return std::nullopt;
    std::optional<QDateTime> at = readTime(sale, "modifiedAt");
    // "lastEditedAt" is used only when "modifiedAt" is not there at all. One that is there but
    // unreadable leaves the line without a time.
    if (!json::field(sale, "modifiedAt")) at = readTime(sale, "lastEditedAt");
    return byLine(language, "audit_edited_by", json::text(sale, "modifiedBy"), at);
}

QString saleDayText(const Json& sale, const QDate& today) {
    const auto t = readTime(sale, "date");
    const QDate d = t ? t->date() : today;
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

TrashLists trashLists(const std::vector<Json>& sales, const std::vector<Json>& products, const QString& salesQuery,
                      const QString& productsQuery) {
    TrashLists lists;
    const bool allSales = salesQuery.trimmed().isEmpty();
    const bool allProducts = productsQuery.trimmed().isEmpty();
    for (std::size_t i = 0; i < sales.size(); ++i) {
        if (!sales[i].is_object() || !Audit::isTrashed(sales[i])) continue;
        // Cleared before the query is tried, so a search that finds nothing can still be told from
        // an empty trash.
        lists.empty = false;
        if (allSales || RecordSearch::matches(sales[i], salesQuery, trashFields())) lists.sales.push_back(i);
    }
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (!products[i].is_object() || !Audit::isDeleted(products[i])) continue;
        lists.empty = false;
        if (allProducts || RecordSearch::matches(products[i], productsQuery, trashFields())) lists.products.push_back(i);
    }
    return lists;
}

QString deletedLine(const Json& record, const QString& language) {
    return byLine(language, "audit_deleted_by", json::text(record, "deletedBy"), readTime(record, "deletedAt"));
}

std::vector<AuditEntry> buildAuditLog(const std::vector<Json>& sales, const std::vector<Json>& products) {
    std::vector<AuditEntry> log;
    for (const Json& sale : sales) {
        if (!sale.is_object()) continue;
        AuditEntry e;
        const QString name = json::text(sale, "invoiceName");
        e.title = name.trimmed().isEmpty() ? QStringLiteral("#") : name;
        e.docNo = json::text(sale, "docNo");
        // The trash is tested first, so a sale that was edited and later trashed gives one entry,
        // the deletion, and its edit is not listed.
        if (Audit::isTrashed(sale)) {
            e.kind = AuditKind::deletedInvoice;
            e.actor = json::text(sale, "deletedBy");
            e.time = readTime(sale, "deletedAt");
        } else if (Audit::isModified(sale)) {
            e.kind = AuditKind::modified;
            e.actor = json::text(sale, "modifiedBy");
            e.time = json::field(sale, "modifiedAt") ? readTime(sale, "modifiedAt") : readTime(sale, "lastEditedAt");
        } else {
            continue;
        }
        if (e.actor.isEmpty()) e.actor = QStringLiteral("—");
        log.push_back(std::move(e));
    }
    for (const Json& product : products) {
        if (!product.is_object() || !Audit::isDeleted(product)) continue;
        AuditEntry e;
        e.kind = AuditKind::deletedItem;
        e.title = json::text(product, "name");
        if (e.title.isEmpty()) e.title = QStringLiteral("—");
        e.actor = json::text(product, "deletedBy");
        if (e.actor.isEmpty()) e.actor = QStringLiteral("—");
        e.time = readTime(product, "deletedAt");
        e.docNo = json::text(product, "docNo");
        log.push_back(std::move(e));
    }
    // Two undated entries compare as equal, and so do two of the same time. The stable sort then
    // keeps them in the order they were added, sales before products.
    std::stable_sort(log.begin(), log.end(), [](const AuditEntry& a, const AuditEntry& b) {
        if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
        return a.time && *a.time > *b.time;
    });
    return log;
}

QString auditActionKey(AuditKind kind) {
    switch (kind) {
    case AuditKind::modified: return QStringLiteral("audit_action_modified");
    case AuditKind::deletedInvoice: return QStringLiteral("audit_action_deleted_invoice");
    case AuditKind::deletedItem: return QStringLiteral("audit_action_deleted_item");
    }
    return {};
}

// `view.matching` points at the elements of `log`, so the log must outlive the view and must not
// be changed or moved while the view is used.
AuditView auditView(const std::vector<AuditEntry>& log, const QString& query, const QString& language) {
    AuditView view;
    const bool all = query.trimmed().isEmpty();
    static const QStringList fields{QStringLiteral("docNo"), QStringLiteral("name")};
    for (const AuditEntry& e : log) {
        if (!all) {
            // The entry is dressed as a record because the search takes one. The actor, the
            // translated action and the time as shown go in as extra texts, so the query is tried
            // on what the user sees, such as "05/03/2025".
            Json record = Json::object();
            record["docNo"] = e.docNo.toStdString();
            record["name"] = e.title.toStdString();
            const QStringList extra{e.actor, KavloLocalizations::t(language, auditActionKey(e.kind).toLatin1().constData()),
                                    e.time ? fmt(*e.time) : QString()};
            if (!RecordSearch::matches(record, query, fields, extra)) continue;
        }
        view.matching.push_back(&e);
        // Counted after the search, so `all` equals the sum of the three kinds and the size of
        // `matching`.
        ++view.all;
        switch (e.kind) {
        case AuditKind::modified: ++view.modified; break;
        case AuditKind::deletedInvoice: ++view.deletedInvoice; break;
        case AuditKind::deletedItem: ++view.deletedItem; break;
        }
    }
    return view;
}

}  // namespace kavlo::shop
