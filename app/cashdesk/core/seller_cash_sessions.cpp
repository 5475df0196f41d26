/*
 * Keeps cashiers' drawer sessions as rows of a stored list, converting between JSON rows and
 * SellerCashSession. Reading goes straight to the books' list, while opening and closing edit the
 * list inside a BooksChange and store it with commit(). The section flag set at construction picks
 * which of two lists the service works on. Exceptions thrown during a write are logged and
 * returned as error values.
 */
#include "cashdesk/core/seller_cash_sessions.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/list_repository.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "utils/log.h"

#include <cmath>
#include <set>

namespace kavlo::cashdesk {

namespace keys = books::keys;

SellerCashSession SellerCashSession::fromJson(const Json& o, timetext::Instant now) {
    SellerCashSession s;
    s.id = json::idOf(o);
    s.sellerId = json::text(o, "sellerId");
    s.sellerName = json::text(o, "sellerName");
    s.openedAt = timetext::parseIso(json::text(o, "openedAt")).value_or(now);
    s.openingFloat = json::number(o, "openingFloat");
    if (json::field(o, "closedAt")) s.closedAt = timetext::parseIso(json::text(o, "closedAt"));
    s.cashTotal = json::number(o, "cashTotal");
    s.cardTotal = json::number(o, "cardTotal");
    s.debtTotal = json::number(o, "debtTotal");
    s.note = json::text(o, "note");
    return s;
}

// Closing a session rewrites its row from this output, so a new stored field must be added both
// here and in fromJson or it is lost at closing.
Json SellerCashSession::toJson() const {
    Json o = Json::object();
    o["id"] = json::str(id);
    o["sellerId"] = json::str(sellerId);
    o["sellerName"] = json::str(sellerName);
    o["openedAt"] = json::str(timetext::localIso(openedAt));
    o["openingFloat"] = openingFloat;
    // The key is left out while the session is open; fromJson takes its absence as open.
    if (closedAt) o["closedAt"] = json::str(timetext::localIso(*closedAt));
    o["cashTotal"] = cashTotal;
    o["cardTotal"] = cardTotal;
    o["debtTotal"] = debtTotal;
    o["note"] = json::str(note);
    return o;
}

QString cashSessionErrorWord(CashSessionError error) {
    switch (error) {
    case CashSessionError::alreadyOpen: return QStringLiteral("already_open");
    case CashSessionError::badFloat: return QStringLiteral("bad_float");
    case CashSessionError::refused: return QStringLiteral("refused");
    case CashSessionError::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

std::optional<double> parseOpeningFloat(const QString& typed) {
    QString t = typed.trimmed();
    // A blank entry counts as an empty drawer, not as an error.
    if (t.isEmpty()) return 0.0;
    if (t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.'))) t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

// Any name other than exactly "institution" selects the shop's list.
SellerCashboxService::SellerCashboxService(books::Books& books, const QString& dbName)
    : books_(&books), institution_(dbName == QLatin1String("institution")) {}

namespace {
books::StorageKey sessionsKey(bool institution) {
    return institution ? keys::instSellerCashSessions : keys::sellerCashSessions;
}
}  // namespace

// Gives an empty list when the books are gone, the same as when there are no sessions; alive()
// tells the two apart.
std::vector<SellerCashSession> SellerCashboxService::all() {
    if (!books_) return {};
    const timetext::Instant now = books_->now();
    std::vector<SellerCashSession> out;
    for (const Json& row : books_->list(sessionsKey(institution_)).list().rows)
        if (row.is_object()) out.push_back(SellerCashSession::fromJson(row, now));
    return out;
}

std::optional<SellerCashSession> SellerCashboxService::openSessionFor(const QString& sellerId) {
    for (SellerCashSession& s : all())
        if (s.sellerId == sellerId && s.open()) return s;
    return std::nullopt;
}

kavlo::Result<SellerCashSession, CashSessionError> SellerCashboxService::open(const QString& sellerId,
                                                                              const QString& sellerName,
                                                                              double openingFloat) {
    // Repeats the bounds of parseOpeningFloat for callers that pass a number directly, and runs
    // before the books are touched.
    if (!std::isfinite(openingFloat) || openingFloat < 0) return kavlo::fail(CashSessionError::badFloat);
    if (!books_) return kavlo::fail(CashSessionError::failed);
    try {
        books::BooksChange change(*books_);
        // The search for an open session and the insertion use this same list.
        RecordList& list = change.list(sessionsKey(institution_));
        const timetext::Instant now = books_->now();
        std::set<QString> ids;
        for (const Json& row : list.rows) {
            // Rows that are not objects are skipped but stay in the list.
            if (!row.is_object()) continue;
            const SellerCashSession s = SellerCashSession::fromJson(row, now);
            if (s.sellerId == sellerId && s.open()) return kavlo::fail(CashSessionError::alreadyOpen);
            ids.insert(s.id);
        }
        SellerCashSession session;
        // The id is the opening time, moved up past ids already taken: at 1000 with "1000" and
        // "1001" stored, the session gets "1002".
        qint64 micros = now.microsSinceEpoch;
        while (ids.count(QString::number(micros))) ++micros;
        session.id = QString::number(micros);
        session.sellerId = sellerId;
        session.sellerName = sellerName;
        session.openedAt = now;
        session.openingFloat = openingFloat;
        // Inserting at the front keeps the list newest first.
        list.rows.insert(0, session.toJson());
        change.commit();
        return session;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a cash session was not opened:" << e.what();
        return kavlo::fail(books::writeErrorOf(e) == books::WriteError::refused ? CashSessionError::refused
                                                                                : CashSessionError::failed);
    }
}

// The card total comes before the cash total here, unlike the field order in SellerCashSession;
// all three are doubles, so swapped arguments would still compile.
kavlo::Result<void, CashSessionError> SellerCashboxService::close(const QString& id, double cardTotal, double cashTotal,
                                                                  double debtTotal) {
    if (!books_) return kavlo::fail(CashSessionError::failed);
    try {
        books::BooksChange change(*books_);
        RecordList& list = change.list(sessionsKey(institution_));
        const timetext::Instant now = books_->now();
        for (std::size_t i = 0; i < list.rows.size(); ++i) {
            if (!list.rows[i].is_object() || json::idOf(list.rows[i]) != id) continue;
            SellerCashSession s = SellerCashSession::fromJson(list.rows[i], now);
            // Nothing checks for an earlier closing: closing again replaces the closing time and
            // totals and clears the note.
            s.closedAt = now;
            s.cashTotal = cashTotal;
            s.cardTotal = cardTotal;
            s.debtTotal = debtTotal;
            s.note.clear();
            list.rows[i] = s.toJson();
            change.commit();
            return kavlo::success;
        }
        // No row matched, so commit() is not reached, yet the caller gets success just as after a
        // real closing.
        return kavlo::success;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a cash session was not closed:" << e.what();
        return kavlo::fail(books::writeErrorOf(e) == books::WriteError::refused ? CashSessionError::refused
                                                                                : CashSessionError::failed);
    }
}

}  // namespace kavlo::cashdesk
