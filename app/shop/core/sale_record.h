#pragma once
// The stored form of one shop sale (a map of "kavlo_sales"): what a new sale writes, and how an edit
// rebuilds the sale from scratch, keeping only the keys the table below names as kept. Keys are
// written in one fixed order, so a sale reads the same whichever path wrote it.
//
//   key              new sale                          edit
//   docNo            -                                 kept when present and not null
//   debtAllocated    -                                 kept when present and not null
//   debtDueDate      when not "paid"                   when not "paid", or the old one was not null
//   items            the editor's lines                the same; the old lines when a seller return is active
//   total            computed                          computed
//   date             now                               the old date; now when it has none
//   shop             copy of the shop information      copied again
//   invoiceName      written                           written
//   invoiceSerial    the serial this commit took       the old serial as a whole number; left out when none
//   paymentStatus, paidAmount, paymentMethod           written
//   payments         -                                 the old list when it is a non-empty list
//   customerName, customerPhone                        written
//   customerId       when linked                       when linked
//   seller, sellerId the acting staff member           the old values, each when not null
//   saleMode         "wholesale" in wholesale mode     the same
//   lastEditedAt     -                                 now
//   id               a new id                          the old id; a new one when it has none
//   status, modifiedBy, modifiedAt  -                  "modified", who, now
//
// Every other key of the old sale is dropped by an edit ("fromQuoteId", the cash desk's "payMethod"
// and "note", import tags...).

#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavlo::shop {

// What the commit decided for the sale being written.
struct SaleFields {
    std::vector<Json> items;  // the line maps, as the editor made them
    double total = 0;
    Json shop = Json::object();  // the shop information at this save
    QString invoiceName;         // trimmed, never empty
    QString paymentStatus;       // "paid", "partial" or "debt"
    double paidAmount = 0;
    QString paymentMethod;
    QString debtDueDate;  // "" or yyyy-MM-dd
    QString customerName;
    QString customerPhone;
    std::optional<QString> customerId;  // when the name is linked to a customer
    bool wholesale = false;
    QString now;  // local ISO-8601 time of this save
    QString id;   // a fresh id, used when the sale has none
    // New sale: the serial taken by this commit; the "seller"/"sellerId" stamp of the acting staff
    // member (an empty object for the owner).
    qint64 invoiceSerial = 0;
    Json sellerStamp = Json::object();
    // Edit: who changes the sale, and whether a seller return of it is active (its lines then stay).
    QString modifiedBy;
    bool activeSellerReturn = false;
};

class SaleRecordFormat {
public:
    static Json newSale(const SaleFields& fields);
    // `old` is the stored sale as it is; hostile values (a serial stored as text, null fields) are
    // read with the stored format's defaults, never thrown on.
    static Json editedSale(const Json& old, const SaleFields& fields);

    // A stored serial as a whole number: an integer, a double cut towards zero, or a text of one;
    // nothing for anything else (null, empty, not finite, negative).
    static std::optional<qint64> serialOf(const Json& sale);
    // The keys an edit keeps from the old sale when they hold something.
    static const std::vector<const char*>& keptKeys();
};

}  // namespace kavlo::shop
