#pragma once
// The institution's printed contract papers: the official invoice of one payment or instalment of a
// contract (A4), and the deal's two reports, its expenses and its finance (A4, as many pages as its
// expenses need). The builders read only what they are given (the caller resolves the images, the
// stamp and the payment numbers), write nothing and may run on a worker. A field of the wrong kind
// in the contract or the entry fails the build with a DocumentError.

#include "documents/core/payment_numbers.h"
#include "models/paye_stamp.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace kavlo::documents {

struct InstalmentInvoiceInputs {
    Json contract;   // "client", "phone", "title"
    Json entry;      // a copy of the entry: "serial", "amount", "note", "paid", "date", "dueDate", "docNo"
    QString currency;
    QString language;  // "ar" makes the page right to left
    TextMap org;       // the organisation profile's texts
    // Resolved by the caller:
    QImage logo, stamp, signature;  // null: not printed
    std::optional<PayeStampMode> paidStamp;
    std::vector<PaymentNumberEntry> paymentNumbers;
    QDateTime now;  // the date printed when the entry's date does not parse
};
QByteArray buildInstalmentInvoicePdf(const InstalmentInvoiceInputs& in);

// The figures of a deal and its expenses, newest first, as the deal screens computed them.
struct DealExpenseLine {
    QString description;
    double amount = 0;
    QDateTime date;
};
struct DealReportInputs {
    QString language;
    QString currency;
    QString title;
    QString client;
    double value = 0;
    double collected = 0;
    double remaining = 0;
    double expenses = 0;
    double netProfit = 0;
    std::vector<DealExpenseLine> lines;
};
// The deal report: revenue (value, collected, remaining), costs (the expenses and their total) and
// the net profit.
QByteArray buildDealReportPdf(const DealReportInputs& in);
// The deal expenses report: the deal's value, its expenses and the net profit, then each expense.
QByteArray buildDealExpensesPdf(const DealReportInputs& in);

// The same reports as texts to share, one line each, every line ended by a line feed.
QString dealReportText(const DealReportInputs& in);
QString dealExpensesText(const DealReportInputs& in);

// An amount with no decimals (an exact half away from zero), a space and the currency: "5000 USD",
// "-700 USD"; and a date as day/month/year, "" when it is not valid. The deal screens write the same.
QString dealMoney(double amount, const QString& currency);
QString dealDate(const QDateTime& date);

}  // namespace kavlo::documents
