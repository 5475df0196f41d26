#pragma once
// The movements of a customer's or supplier's account ("transactions" of the party): making a
// payment entry, recognising one, the payments by box for the cash figures, and the receipt of a
// payment as text (to send) and as a small page (to print).
//
// A payment entry, keys in order: "amount" (minus the paid amount), "note", "date" (local
// ISO-8601), "box" (the payment box), "kind" = "payment", then "seller" and "sellerId" when a
// staff member acts.

#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class SessionActor;

namespace kavlo::payments {

// What a payment receipt says, in its text and its page alike.
struct PaymentReceipt {
    QString currency;
    timetext::Instant date;
    bool isCustomer = true;
    QString language;
    QString boxLabel;
    QString note;
    double amount = 0;
    double remaining = 0;  // the party's running figure after the payment
    QString partyName;
    QString shopName;
};

// Builds the printable page of a receipt; the document layer supplies the real one.
class ReceiptPdfBuilder {
public:
    virtual ~ReceiptPdfBuilder() = default;
    virtual QCoro::Task<QByteArray> build(PaymentReceipt receipt) = 0;
};

class PartyPayments {
public:
    // A new payment entry for the caller to append; "amount" is minus the absolute amount.
    static Json newPayment(const QString& box, timetext::Instant date, const QString& note, double amount,
                           const SessionActor* actor = nullptr);
    // "kind" is "payment" and "box" is a text that is not blank.
    static bool isPayment(const Json& entry);

    // Each payment entry of the customers, then of the suppliers, in list order, as
    // {"box", "date", "in", "amount", "name", "note", "party"}; parties and entries are not
    // filtered by status.
    static std::vector<Json> boxRows(const std::vector<Json>& customers, const std::vector<Json>& suppliers);
    // The same walk over one side without building rows: (box trimmed, absolute amount).
    static void forEachBoxPayment(const std::vector<Json>& parties,
                                  const std::function<void(const QString& box, double amount)>& visit);
    // The same over one party.
    static void forEachBoxPayment(const Json& party, const std::function<void(const QString& box, double amount)>& visit);

    // Box (trimmed) -> the sum of the absolute amounts of the payments of one "transactions"
    // list, in the order boxes are first met; empty for nothing or a non-list.
    static std::vector<std::pair<QString, double>> totalsByBox(const Json* transactions);

    // The receipt as lines joined by a line break.
    static QString receiptText(const PaymentReceipt& receipt);
};

}  // namespace kavlo::payments
