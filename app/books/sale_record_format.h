#pragma once
// The stored form of one sale (a map of "kavlo_sales"), made by one function for every writer of
// sales: the shop's sale editor (a new sale, an edit), the quote conversion, the cash desk and the
// import. Each writer stores its own keys in its own fixed order (every device reads each writer's
// sales as they have always been written), from the same fields:
//
//   editor            quote conversion   cash desk        import
//   docNo (edit)      id                 id               id
//   debtAllocated (e) items              items            items
//   debtDueDate       total              total            total
//   items             date               date             date
//   total             shop               invoiceName      importBatch
//   date              invoiceName        paymentStatus    importKind
//   shop              invoiceSerial      paidAmount       importRef
//   invoiceName       paymentStatus      customerName     importMethod
//   invoiceSerial     paidAmount         customerPhone    invoiceName
//   paymentStatus     paymentMethod      customerId       customerName
//   paidAmount        customerName       debtDueDate      customerPhone
//   paymentMethod     customerPhone      seller           paymentStatus
//   payments (edit)   customerId         sellerId         paidAmount
//   customerName      fromQuoteId        payMethod        customerId
//   customerPhone     saleMode           paymentMethod
//   customerId        debtDueDate        note
//   seller, sellerId
//   saleMode
//   lastEditedAt (e)
//   id
//   status, modifiedBy, modifiedAt (edit)
//
// A key is written only when the writer stores it and it holds something: "debtDueDate" for a sale
// that is not "paid" (an edit also when the old sale had one), "customerId" when the sale is linked
// to a customer, "seller"/"sellerId" when the stamp holds them, "saleMode" ("wholesale") in wholesale
// mode, "importRef"/"importMethod" when the sheet gave them. The cash desk and the import take no
// invoice serial and copy no shop information.
//
// An edit rebuilds the sale from scratch, keeping only the keys keptKeys() names: every other key of
// the old sale is dropped ("fromQuoteId", the cash desk's "payMethod" and "note", import tags...).

#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kavlo::books {

enum class SaleWriter { editor, quoteConversion, cashDesk, import };

// What a writer decided for the sale being written.
struct SaleFields {
    std::vector<Json> items;  // the line maps, as the writer made them
    double total = 0;
    Json shop = Json::object();  // the shop information at this save
    QString invoiceName;
    QString paymentStatus;  // "paid", "partial" or "debt"
    double paidAmount = 0;
    QString paymentMethod;  // the payment box
    QString debtDueDate;    // "" or yyyy-MM-dd
    QString customerName;
    QString customerPhone;
    std::optional<QString> customerId;  // when the sale is linked to a customer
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
    // The quote conversion: the quote the sale was made from.
    QString fromQuoteId;
    // The cash desk: "cash" or "card", and the cashier's note.
    QString payMethod;
    QString note;
    // The import: the batch, the kind of sheet and, when given, the sheet's invoice number and method.
    std::string importBatch;
    QString importKind;
    std::optional<QString> importRef;
    std::optional<QString> importMethod;
};

class SaleRecordFormat {
public:
    static Json newSale(const SaleFields& fields, SaleWriter writer = SaleWriter::editor);
    // The editor's edit. `old` is the stored sale as it is; hostile values (a serial stored as text,
    // null fields) are read with the stored format's defaults, never thrown on.
    static Json editedSale(const Json& old, const SaleFields& fields);

    // A stored serial as a whole number: an integer, a double cut towards zero, or a text of one;
    // nothing for anything else (null, empty, not finite, negative).
    static std::optional<qint64> serialOf(const Json& sale);
    // The keys an edit keeps from the old sale when they hold something.
    static const std::vector<const char*>& keptKeys();
    // Every key the writer may store, in its order (the table above).
    static std::vector<std::string> keysOf(SaleWriter writer);
};

}  // namespace kavlo::books
