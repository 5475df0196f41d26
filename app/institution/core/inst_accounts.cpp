/*
 * Finds, sums and edits the bank and cash accounts held as JSON rows in the shared state, and
 * records money moving in, out or between them. The writers check their input first, then change
 * the rows in memory, and last store the whole list under the banks key through saveList, whose
 * error goes back to the caller. An account is addressed by its id, which accountIndex turns into
 * a position; a position holds only while the list stays as it is, so each writer looks it up for
 * itself.
 */
#include "institution/core/inst_accounts.h"

#include "institution/core/inst_format.h"
#include "institution/core/institution_state.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "utils/time_text.h"

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

// Gives the account's movement list to write to. A missing or non-list "transactions" is first
// replaced by an empty list, so callers can insert without checking. The reference points into
// `account`.
Json& movementsOf(Json& account) {
    if (!json::field(account, "transactions") || !account["transactions"].is_array()) account["transactions"] = Json::array();
    return account["transactions"];
}

// Inserting at the front is what keeps the list newest first; nothing sorts it by date.
void putFirst(Json& account, Json movement) {
    Json& list = movementsOf(account);
    list.insert(list.begin(), std::move(movement));
}

Json movementOf(const char* type, double amount, const QString& note, const QString& date) {
    Json m = Json::object();
    m["type"] = type;
    m["amount"] = amount;
    m["note"] = note.toStdString();
    m["date"] = date.toStdString();
    return m;
}

}  // namespace

const QStringList& accountTypes() {
    static const QStringList kTypes{QStringLiteral("cash"), QStringLiteral("bank"), QStringLiteral("pocket")};
    return kTypes;
}

// An empty id finds nothing, so a blank selection can't match a row whose own id reads as empty.
// With duplicate ids the first row wins.
std::optional<std::size_t> accountIndex(const TrackedRows& banks, const QString& id) {
    if (id.isEmpty()) return std::nullopt;
    const std::vector<Json>& rows = banks.view();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].is_object() && json::idOf(rows[i]) == id) return i;
    return std::nullopt;
}

// Rows that are not maps are skipped, and an account below 0 lowers the sum: 500 and -120 give
// 380.
double totalCash(const TrackedRows& banks) {
    double total = 0;
    for (const Json& account : banks.view())
        if (account.is_object()) total += bankBalance(account);
    return total;
}

std::optional<double> formOpening(const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<double> value = typedNumber(text);
    if (!value) return std::nullopt;
    // Adding 0.0 turns a typed "-0" into plain 0 and leaves other values as they are.
    return *value + 0.0;
}

QCoro::Task<Result<QString, InstListError>> saveAccount(InstLists in, std::optional<QString> id, AccountForm form) {
    if (form.name.trimmed().isEmpty()) co_return fail(InstListError::blankName);
    const std::optional<double> opening = formOpening(form.opening);
    // An unknown type is answered with the same error as an unreadable opening balance.
    if (!opening || !accountTypes().contains(form.type)) co_return fail(InstListError::badAmount);
    TrackedRows& rows = in.state.banks().rows;
    QString written;
    if (id) {
        const std::optional<std::size_t> at = accountIndex(rows, *id);
        if (!at) co_return fail(InstListError::changed);
        Json& account = rows[*at];
        account["name"] = form.name.toStdString();
        account["type"] = form.type.toStdString();
        account["opening"] = *opening;
        // Called for its side effect: an account stored without a movement list gets an empty one.
        movementsOf(account);
        written = *id;
    } else {
        // The creation's milliseconds; one ms on while another account holds them.
        qint64 ms = in.clock.now().microsSinceEpoch / 1000;
        while (accountIndex(rows, QString::number(ms))) ++ms;
        // If 1700000000000 is taken, the new account gets 1700000000001.
        written = QString::number(ms);
        Json account = Json::object();
        account["id"] = written.toStdString();
        account["name"] = form.name.toStdString();
        account["type"] = form.type.toStdString();
        account["opening"] = *opening;
        account["transactions"] = Json::array();
        rows.push_back(std::move(account));
    }
    const Result<void, InstListError> saved = co_await saveList(in.state, keys::banks);
    if (!saved) co_return fail(saved.error());
    co_return written;
}

QCoro::Task<Result<void, InstListError>> deleteAccount(InstLists in, QString id) {
    TrackedRows& rows = in.state.banks().rows;
    const std::optional<std::size_t> at = accountIndex(rows, id);
    if (!at) co_return fail(InstListError::changed);
    rows.erase(*at);
    co_return co_await saveList(in.state, keys::banks);
}

QCoro::Task<Result<void, InstListError>> recordMovement(InstLists in, Movement movement) {
    const std::optional<double> amount = positiveAmount(movement.amount);
    const bool transfer = movement.kind == QLatin1String("transfer");
    const bool out = transfer || movement.kind == QLatin1String("withdraw");
    if (!amount || !(out || movement.kind == QLatin1String("deposit"))) co_return fail(InstListError::badAmount);
    // Taken once before the loop, so a retried movement keeps its first time and both legs of a
    // transfer carry the same one.
    const QString date = timetext::localIso(in.clock.now());
    for (int attempt = 0;; ++attempt) {
        // The rows and positions are looked up afresh on each attempt, since a refused save may
        // have replaced the list.
        TrackedRows& rows = in.state.banks().rows;
        const std::optional<std::size_t> at = accountIndex(rows, movement.accountId);
        if (!at) co_return fail(InstListError::changed);
        // Only money going out is compared with the balance, with a small tolerance so that
        // rounding doesn't refuse an amount equal to it.
        if (out && money::greater(*amount, bankBalance(std::as_const(rows)[*at]), money::kFineTolerance))
            co_return fail(InstListError::exceedsBalance);
        // Tested before the target is looked up, so an empty target is reported as sameAccount and
        // not as changed.
        if (transfer && (movement.targetId.isEmpty() || movement.targetId == movement.accountId))
            co_return fail(InstListError::sameAccount);
        const std::optional<std::size_t> target = transfer ? accountIndex(rows, movement.targetId) : std::nullopt;
        if (transfer && !target) co_return fail(InstListError::changed);
        if (!transfer) {
            putFirst(rows[*at], movementOf(out ? "withdraw" : "deposit", *amount, movement.note, date));
        } else {
            // Both positions were found before the first leg is written, so a missing target
            // leaves no half transfer. Writing a leg changes the inside of an account, not the
            // order of accounts, so `target` still holds.
            Json leg = movementOf("transfer_out", *amount, movement.note, date);
            leg["linkedAccountId"] = movement.targetId.toStdString();
            putFirst(rows[*at], std::move(leg));
            Json back = movementOf("transfer_in", *amount, movement.note, date);
            back["linkedAccountId"] = movement.accountId.toStdString();
            putFirst(rows[*target], std::move(back));
        }
        // One save covers both legs. Attempts count from 0, so a movement is tried three times at
        // most; any error other than `changed` ends the loop at once.
        const Result<void, InstListError> saved = co_await saveList(in.state, keys::banks);
        // Refused for another device's change of these accounts: the list was read again, the
        // movement is checked and made on it once more.
        if (saved || saved.error() != InstListError::changed || attempt >= 2) co_return saved;
    }
}

}  // namespace kavlo::institution
