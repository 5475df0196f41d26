#pragma once
// The institution's quotes and invoices, their lines and payments, and its products as values, with
// their stored maps. The maps are what every device, the cash desk and the import read and write:
// a writer gives exactly the keys below in their order (optional ones only when set), and a reader
// takes every map any of them wrote, with the defaults below.
//
// Reading: an absent key or a null takes its default; an empty "id", "docType", "status",
// "paymentMode" (and a line's "kind") counts as absent. A value of the wrong kind (a number stored as
// a text, a text stored as a number, a line that is not a map, a "stockApplied" that is not a map)
// makes the map unreadable: `fromMap` answers nothing and the caller carries the stored map on as
// it is, never dropping it. Numbers are JSON numbers, integer or not, read as doubles.

#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class Clock;

namespace kavlo::institution {

// Per product id, a quantity, in the order the ids came in.
using Quantities = std::vector<std::pair<QString, double>>;
double quantityOf(const Quantities& quantities, const QString& productId);  // 0 when absent
void setQuantity(Quantities& quantities, const QString& productId, double quantity);

struct InstDocLine {
    QString kind = QStringLiteral("service");  // "product" or "service"
    QString description;
    std::optional<QString> productId;
    double qty = 1;  // an absent quantity is 1, a stored 0 stays 0
    QString unit;
    double unitPrice = 0;

    bool isProduct() const { return kind == QLatin1String("product"); }
    static std::optional<InstDocLine> fromMap(const Json& map);
    Json toMap() const;
};

struct InstPayment {
    QString id;
    QString label;
    double amount = 0;
    std::optional<QString> dueDate;
    std::optional<QString> paidDate;  // a non-empty text: received
    QString note;

    bool isPaid() const { return paidDate && !paidDate->isEmpty(); }
    static std::optional<InstPayment> fromMap(const Json& map, const Clock& clock);
    Json toMap() const;
};

struct InstDocument {
    QString id;
    QString docNo;
    QString docType = QStringLiteral("invoice");
    QString serial;
    QString status = QStringLiteral("draft");
    QString clientName;
    QString clientPhone;
    QString projectName;
    std::optional<QString> contractId;
    QString issueDate;
    std::optional<QString> dueDate;
    std::vector<InstDocLine> lines;
    double taxRate = 0;
    QString paymentMode = QStringLiteral("full");
    std::vector<InstPayment> payments;
    QString notes;
    std::optional<QString> convertedToId;
    std::optional<QString> quoteSourceId;
    std::optional<QString> sellerId;
    std::optional<QString> seller;
    std::optional<QString> payMethod;
    Quantities stockApplied;  // written only when not empty
    std::optional<QString> importBatch;
    std::optional<QString> importRef;
    std::optional<QString> createdAt;
    std::optional<QString> modifiedBy;
    std::optional<QString> modifiedAt;
    std::optional<QString> deletedBy;
    std::optional<QString> deletedAt;

    // A new document of a type, with a new id and the issue date now.
    static InstDocument make(const QString& docType, const Clock& clock);
    // Absent "id" and "issueDate" are made anew at each read (a new id, now).
    static std::optional<InstDocument> fromMap(const Json& map, const Clock& clock);
    Json toMap() const;

    bool isQuote() const { return docType == QLatin1String("quote"); }
    bool isInvoice() const { return docType == QLatin1String("invoice"); }
    bool isTrashed() const { return status == QLatin1String("trashed"); }

    // Plain double arithmetic, nothing rounded.
    double subtotal() const;
    double taxAmount() const;
    double total() const;
    double paidTotal() const;  // the payments received
    double remaining() const;  // total - paid, never below 0
    // "unpaid", "partial" (more than 0.0001 remains) or "paid".
    QString paymentState() const;
    double progressPercent() const;  // within 0 and 100
    // Per product id, the summed quantity of the product lines that name a product.
    Quantities productQuantities() const;
};

struct InstProduct {
    QString id;
    QString docNo;
    QString name;
    QString code;
    QString category;
    QString unit;
    double buyPrice = 0;
    double sellPrice = 0;
    double qty = 0;     // stock on hand
    double minQty = 0;  // the low-stock threshold
    QString notes;
    QString status = QStringLiteral("active");  // "deleted": soft-deleted
    std::optional<QString> importBatch;
    std::optional<QString> createdAt;
    std::optional<QString> modifiedBy;
    std::optional<QString> modifiedAt;
    std::optional<QString> deletedBy;
    std::optional<QString> deletedAt;

    bool isDeleted() const { return status == QLatin1String("deleted"); }
    static std::optional<InstProduct> fromMap(const Json& map, const Clock& clock);
    Json toMap() const;

    // What a list of thousands reads of every product before it shapes the rows it shows: its name,
    // whether it is deleted and the stock figures' numbers, without reading its other texts. None
    // exactly when fromMap reads none.
    struct Brief {
        QString name;
        bool deleted = false;
        double buyPrice = 0;
        double sellPrice = 0;
        double qty = 0;
    };
    static std::optional<Brief> briefOf(const Json& map);
};

// Two quantity maps hold the same within 0.0001 (a missing entry of `b` counts 0; maps of different
// sizes differ).
bool sameQuantities(const Quantities& a, const Quantities& b);

}  // namespace kavlo::institution
