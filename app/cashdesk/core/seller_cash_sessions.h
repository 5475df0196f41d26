#pragma once
// Cash sessions: a cashier opens one with the cash in the drawer (the opening float) and closes it
// at the end of the shift with the cash, card and debt totals since the opening. The list
// "seller_cash_sessions" (newest first) lives in the database of the desk's section: the main
// database for the shop, "institution" for the institution. A cashier has at most one open
// session; a second opening is refused with "already_open".

#include "utils/json_util.h"
#include "utils/result.h"
#include "utils/time_text.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "books/books.h"

namespace kavlo::cashdesk {

struct SellerCashSession {
    QString id;  // microseconds of the opening
    QString sellerId;
    QString sellerName;
    timetext::Instant openedAt;
    double openingFloat = 0;
    std::optional<timetext::Instant> closedAt;  // none while open
    double cashTotal = 0;
    double cardTotal = 0;
    double debtTotal = 0;
    QString note;

    bool open() const { return !closedAt.has_value(); }
    // An unreadable "openedAt" reads as `now`; an unreadable "closedAt" reads as open.
    static SellerCashSession fromJson(const Json& object, timetext::Instant now);
    Json toJson() const;
};

// Why an opening or a closing was not stored.
enum class CashSessionError {
    alreadyOpen,  // "already_open": the cashier has an open session
    badFloat,     // the opening float is not a finite amount of 0 or more
    refused,      // the stored data refused the write (read again, retry)
    failed,       // the store could not write
};

// The message word of a refusal, as the desk's services report them ("already_open").
QString cashSessionErrorWord(CashSessionError error);

// Reads an opening float as typed: blanks trimmed, a comma taken as the decimal point ("12,5" is
// 12.5); none for anything that is not a finite amount of 0 or more.
std::optional<double> parseOpeningFloat(const QString& typed);

class SellerCashboxService {
public:
    SellerCashboxService(books::Books& books, const QString& dbName);

    // The books are still there (they go with the run).
    bool alive() const { return !books_.isNull(); }
    std::vector<SellerCashSession> all();
    std::optional<SellerCashSession> openSessionFor(const QString& sellerId);
    kavlo::Result<SellerCashSession, CashSessionError> open(const QString& sellerId, const QString& sellerName,
                                                            double openingFloat);
    // Closes the session with that id (again, when it was closed); an unknown id changes nothing.
    kavlo::Result<void, CashSessionError> close(const QString& id, double cardTotal, double cashTotal, double debtTotal);

private:
    QPointer<books::Books> books_;  // the run's books; gone only with the run
    bool institution_;
};

}  // namespace kavlo::cashdesk
