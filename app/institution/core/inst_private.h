#pragma once
// The institution's private accounts: people it deals with outside its own books, each deal an
// order of a quantity of one product at a unit price, followed by what was received and what was
// paid. Nothing here touches the institution's documents, stock, cash, bank accounts or reports.
//
// Stored forms ("private_accounts", "private_deals" of the institution database): each record is a
// map with the keys below in their order (optional ones only when set); a deal's entries are held
// inside its map. Reading: an absent key or a null takes its default; an empty "id" or "status"
// counts as absent. A value of the wrong kind (a number stored as a text, a text stored as a number,
// an entry that is not a map) makes the record unreadable: `fromMap` answers nothing, and the store
// carries the stored map on unchanged (inst_private_store.h). "cancelled" is true only when stored
// as the JSON literal true.
//
// The figures of a deal are computed on demand and never stored.

#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

class Clock;

namespace kavlo::institution {

struct PrivateAccount {
    QString id;
    QString docNo;  // "PA-000001", given at the first save
    QString name;
    QString phone;
    QString notes;
    QString photo;  // a local image path; shown only when inside the documents folder
    QString status = QStringLiteral("active");  // "active" or "trashed"
    std::optional<QString> createdAt;
    std::optional<QString> modifiedBy;
    std::optional<QString> modifiedAt;
    std::optional<QString> deletedBy;
    std::optional<QString> deletedAt;

    bool isTrashed() const { return status == QLatin1String("trashed"); }
    // An absent or empty "id" is made anew at each read.
    static std::optional<PrivateAccount> fromMap(const Json& map, const Clock& clock);
    Json toMap() const;
};

struct DealEntry {
    QString id;
    QString type = QStringLiteral("receive");  // "receive" or "pay"
    QString date;  // local ISO-8601; absent or null reads as now, an empty text stays empty
    double qty = 0;
    double amount = 0;
    QString method;
    QString notes;
    QString photo;

    bool isPay() const { return type == QLatin1String("pay"); }
    bool isReceive() const { return type == QLatin1String("receive"); }
    static std::optional<DealEntry> fromMap(const Json& map, const Clock& clock);
    Json toMap() const;
};

struct PrivateDeal {
    QString id;
    QString docNo;  // "PD-000001", given at the first save
    QString accountId;
    QString title;
    QString productName;
    QString unit;
    double requestedQty = 0;
    double unitPrice = 0;
    QString notes;
    bool cancelled = false;
    std::vector<DealEntry> entries;  // in the order they were added
    QString status = QStringLiteral("active");
    std::optional<QString> createdAt;
    std::optional<QString> modifiedBy;
    std::optional<QString> modifiedAt;
    std::optional<QString> deletedBy;
    std::optional<QString> deletedAt;

    bool isTrashed() const { return status == QLatin1String("trashed"); }
    static std::optional<PrivateDeal> fromMap(const Json& map, const Clock& clock);
    Json toMap() const;

    // The title, else the product name.
    QString shownTitle() const { return title.isEmpty() ? productName : title; }
    double totalValue() const { return requestedQty * unitPrice; }
    double paidTotal() const;    // Σ amount of the payments
    double receivedQty() const;  // Σ qty of the receipts
    double remainingAmount() const;  // total value - paid, never below 0
    double remainingQty() const;     // requested - received, never below 0
    // "cancelled"; "new" without entries; "completed" when both the quantity and the money are
    // done (within 0.0001, or nothing asked of that side); else "in_progress".
    QString dealStatus() const;
    // The mean of the received and the paid ratios (each within 0 and 1; 1 when nothing is asked
    // of that side), in percent.
    double progressPercent() const;
    // The entry of the greatest date text (the last added of those sharing it).
    std::optional<DealEntry> lastEntry() const;
};

// The highest unit price or requested quantity a deal takes: beyond it a total would no longer be
// written with its cents (a double holds 15 to 16 significant digits).
inline constexpr double kDealFigureLimit = 1e12;

}  // namespace kavlo::institution
