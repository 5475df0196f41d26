#pragma once
// The shop's printed documents as PDF bytes: the A4 invoice and quote, the 58 and 80 mm roll
// receipts and the A6 receipt of a payment on an account. The builders read only what they are
// given (the caller resolves the stamp, the payment numbers and a trusted logo path first), write
// nothing and may run on a worker. A field of the wrong type, or a line that is not an object,
// fails the build with a DocumentError; a logo that is not an image is left out.

#include "documents/core/payment_numbers.h"
#include "models/paye_stamp.h"
#include "storage/record_list.h"
#include "payments/core/party_payments.h"
#include "utils/json_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kavlo::documents {

inline constexpr double kA4Width = 595.28, kA4Height = 841.89, kA4Margin = 28;
inline constexpr double kA6Width = 297.6377952755906, kA6Height = 419.52755905511816, kA6Margin = 28.346456692913385;
inline constexpr double kRollMargin = 3 * 72 / 25.4;  // 3 mm
// The page width of a roll of `widthMm` millimetres, in points (164.41 for 58, 226.77 for 80).
inline double rollWidth(int widthMm) { return widthMm * 72.0 / 25.4; }

// Everything one shop document is made from.
struct ShopDocumentInputs {
    QString currency;
    Json record;           // the sale or the quote
    QString language;      // "ar" makes the page right to left
    TextMap shop;          // "name", "phone", "address", "whatsapp", "logo"
    bool isQuote = false;
    QString validUntil;    // the quote's validity as the caller words it
    // Resolved by the caller:
    std::optional<PayeStampMode> stamp;            // none: no stamp
    std::vector<PaymentNumberEntry> paymentNumbers;
    QString logoPath;      // the shop's logo when it lies inside the documents folder, else empty
    QDateTime now;         // the time printed when the record's date does not parse
};

QByteArray buildShopInvoicePdf(const ShopDocumentInputs& in);
QByteArray buildRollReceiptPdf(const ShopDocumentInputs& in, int widthMm);
QByteArray buildPaymentReceiptPdf(const payments::PaymentReceipt& receipt);

// The values of a sale both layouts print, read strictly.
struct SaleFigures {
    QString docNo;
    QString status;  // "paid", "partial" or anything else (debt)
    double total = 0;
    double paid = 0;
    double remaining = 0;
    static SaleFigures of(const Json& sale);
};

}  // namespace kavlo::documents
