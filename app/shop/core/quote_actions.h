#pragma once
// The shop's quotes ("kavlo_quotes"): saved from the quote editor, approved, moved to the trash
// and converted into a sale. A quote moves neither stock nor money; only its conversion does, as
// one change of the quotes, sales, products (with lots and moves) and customers.
//
// A quote's "quoteStatus" ("draft", "approved", "converted"; anything else reads "draft") is apart
// from its record "status" (absent, or "trashed" once deleted). "quoteSerial" comes from
// "kavlo_quote_seq" at its first save, "docNo" ("QT-000001") at the commit of that save.

#include "shop/core/invoice_actions.h"

#include <QSet>

namespace kavlo::shop {

// "quoteStatus" read with its default.
QString quoteStatusOf(const Json& quote);
// "#0007": the serial padded to 4 digits; "" without one.
QString quoteSerialText(const Json& quote);
// The quotes not in the trash, in list order (new quotes come first), as indexes.
std::vector<std::size_t> liveQuoteIndexes(const std::vector<Json>& quotes);

enum class QuoteError {
    busy,          // the same quote is being saved or converted already
    gone,          // no longer in the list, or in the trash
    converted,     // converted already
    invalid,       // a line or a date that cannot be stored (`items` names the lines)
    stockShort,    // conversion: `items` are "name (on hand)"
    nameConflict,  // conversion: the credit customer's name cannot be attributed safely
    refused,       // the stored data refused the change
    failed,        // the store could not write
};
struct QuoteRefusal {
    QuoteError error = QuoteError::failed;
    QStringList items;
    bool operator==(const QuoteRefusal&) const = default;
};

// What the editor holds.
struct QuoteDraft {
    std::vector<Json> items;       // invoice lines
    QString invoiceName;
    QString customerName;
    QString customerPhone;
    QString validUntil;            // "yyyy-MM-dd" or an ISO date-time; "" none
    bool wholesale = false;
    std::optional<QString> customerId;
};

// The quote editor's saves: the first makes the quote (id, serial, date, "draft"), the next ones
// rewrite the same quote, so a second press of Save never makes a second quote or serial. A save
// asked while one runs answers `busy`.
class QuoteSaver {
public:
    explicit QuoteSaver(std::optional<RecordRef> editing = std::nullopt) : editing_(std::move(editing)) {}
    QCoro::Task<Result<QString, QuoteRefusal>> save(InvoiceBooks books, QuoteDraft draft);
    bool saving() const { return saving_; }
    // The quote the editor now edits.
    const std::optional<RecordRef>& editing() const { return editing_; }

private:
    std::optional<RecordRef> editing_;
    bool saving_ = false;
};

// "approved" from "draft"; anything else answers gone/converted.
QCoro::Task<Result<void, QuoteRefusal>> approveQuote(InvoiceBooks books, RecordRef quote);
// "status" "trashed" with who and when; "quoteStatus" stays.
QCoro::Task<Result<void, QuoteRefusal>> trashQuote(InvoiceBooks books, RecordRef quote);

// The payment question's answer.
struct ConversionAnswer {
    QString status = QStringLiteral("paid");  // "paid", "partial", "debt"
    double paid = 0;                          // partial only
    QString name;
    QString phone;
    QString method = QStringLiteral("cash");
    std::optional<QString> customerId;
};
// The answer's checks, amount before name: "paid_amount_invalid", "customer_name_required", or "".
QString conversionAnswerProblem(const ConversionAnswer& answer, double total);

// The conversions running now, one per quote: a second conversion of a quote that is being
// converted answers `busy` and makes nothing.
class QuoteConversions {
public:
    // The sale's "id" on success. The invoice serial is used up even when the conversion is refused.
    QCoro::Task<Result<QString, QuoteRefusal>> convert(InvoiceBooks books, RecordRef quote, ConversionAnswer answer,
                                                       Json shopInfo);
    bool running(const QString& key) const { return running_.contains(key); }

private:
    QSet<QString> running_;
};

}  // namespace kavlo::shop
