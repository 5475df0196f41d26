/*
 * Turns the state of the server sync into what the owner home shows: a status colour, a tooltip
 * and lines about failed uploads. pendingUploads, pushTrouble and pushWait read the sync service;
 * color, tooltip and troubleText work only on the values handed to them, with the current time as
 * a parameter. Storage keys become book titles through one table, and keys it lacks are shown by
 * their bare name.
 */
#include "screens/desktop/sync_status.h"
#include "ui/kavlo_tokens.h"

#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "sync/server_sync_service.h"
#include "sync/sync_outbox.h"

#include <QHash>

#include <algorithm>

namespace sync_status {

namespace {

// The name of the book each synced list belongs to, by "db/key": the title of its screen.
const QHash<QString, const char*>& bookTitles() {
    namespace keys = kavlo::books::keys;
    // Built once, at the first call, and shared by the later ones.
    static const QHash<QString, const char*> titles = [] {
        // Different keys may share a title, as cashTransactions and cashbox do; troubleText
        // therefore removes repeated names after the translation.
        const std::pair<kavlo::books::StorageKey, const char*> rows[] = {
            {keys::inventory, "inventory"},       {keys::customers, "customers"},
            {keys::suppliers, "suppliers"},       {keys::sales, "sales"},
            {keys::purchases, "purchases"},       {keys::quotes, "quotes"},
            {keys::expenses, "expenses"},         {keys::cashTransactions, "cashbox"},
            {keys::cashbox, "cashbox"},           {keys::shopEmployees, "employees"},
            {keys::instDocuments, "inst_invoices"}, {keys::instProducts, "inst_inventory"},
            {keys::instEmployees, "employees"},   {keys::instExpenses, "expenses"},
            {keys::contracts, "contracts"},       {keys::banks, "banks"},
            {keys::assets, "assets"},             {keys::privateAccounts, "private_accounts"},
            {keys::staffAccounts, "sellers_title"},
        };
        QHash<QString, const char*> out;
        // The lookup in bookName needs exactly this form: database name, slash, key name.
        for (const auto& [key, title] : rows) out.insert(key.databaseName() + u'/' + key.name(), title);
        // The running numbers of a book are named after the book they number.
        out.insert(QStringLiteral("kavlo/kavlo_invoice_seq"), "sales");
        out.insert(QStringLiteral("kavlo/kavlo_quote_seq"), "quotes");
        return out;
    }();
    return titles;
}

// Whole hours from `from` to `to`, cut towards zero.
qint64 wholeHours(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to) / 3'600'000; }

}  // namespace

QString homeText(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("home_"), key);
}

// The outbox is not asked before the sync is ready.
int pendingUploads(const ServerSyncService& sync) { return sync.isReady() ? sync.outbox().pendingCount().value() : 0; }

PushTrouble pushTrouble(const ServerSyncService& sync) {
    PushTrouble trouble;
    // Sorted, so that the message keeps its order whatever order the sync service holds the keys
    // in.
    trouble.rejected = QStringList(sync.rejectedKeys().begin(), sync.rejectedKeys().end());
    std::sort(trouble.rejected.begin(), trouble.rejected.end());
    trouble.tooLarge = QStringList(sync.tooLargeKeys().begin(), sync.tooLargeKeys().end());
    std::sort(trouble.tooLarge.begin(), trouble.tooLarge.end());
    trouble.failed = sync.lastPushFailed();
    return trouble;
}

std::optional<qint64> pushWait(const ServerSyncService& sync) {
    if (!sync.isReady()) return std::nullopt;
    const auto left = sync.pushWaitLeft();
    return left ? std::optional<qint64>(left->count()) : std::nullopt;
}

QString bookName(const QString& language, const QString& name) {
    const auto it = bookTitles().constFind(name);
    if (it != bookTitles().constEnd()) return KavloLocalizations::t(language, *it);
    const qsizetype slash = name.indexOf(u'/');
    // "db/some_key" gives "some_key"; a name without a slash is returned whole.
    return slash < 0 ? name : name.mid(slash + 1);
}

// Gives at most two lines: one for size or plain failure, where size takes precedence, and one for
// rejected books. Two rejected keys that share the cashbox title name it once.
QString troubleText(const QString& language, const PushTrouble& trouble) {
    QStringList lines;
    if (!trouble.tooLarge.isEmpty()) {
        // Said instead of the bare failure: the push failed because of its size.
        QStringList books;
        for (const QString& name : trouble.tooLarge) books << bookName(language, name);
        books.removeDuplicates();
        lines << KavloLocalizations::t(language, "sync_too_large_books", {{"books", books.join(QStringLiteral(", "))}});
    } else if (trouble.failed) {
        lines << KavloLocalizations::t(language, "sync_push_failed");
    }
    if (!trouble.rejected.isEmpty()) {
        QStringList books;
        for (const QString& name : trouble.rejected) books << bookName(language, name);
        books.removeDuplicates();
        lines << KavloLocalizations::t(language, "sync_rejected_books", {{"books", books.join(QStringLiteral(", "))}});
    }
    return lines.join(u'\n');
}

QColor color(const std::optional<QDateTime>& lastSyncAt, const QDateTime& now, int pending, const PushTrouble& trouble) {
    if (!lastSyncAt) return kavlo::color(kavlo::Token::danger);
    // Age is judged before pending work, so an old sync stays red even with nothing left to
    // upload. Hours are cut: 71 h 59 min count as 71 and are still amber. A last sync that lies in
    // the future passes both age checks.
    const qint64 hours = wholeHours(*lastSyncAt, now);
    if (hours >= 72) return kavlo::color(kavlo::Token::danger);
    if (hours >= 24) return kavlo::color(kavlo::Token::warning);
    if (pending > 0 || trouble.any()) return kavlo::color(kavlo::Token::warning);
    return kavlo::color(kavlo::Token::success);
}

QString tooltip(const QString& language, const std::optional<QDateTime>& lastSyncAt, const QDateTime& now, int pending,
                const PushTrouble& trouble, std::optional<qint64> waitSeconds) {
    // Each extra part brings its own leading line break, so the whole can be appended to either
    // first line, and an empty one adds nothing.
    QString pendingLine =
        pending > 0 ? QStringLiteral("\n%1 %2").arg(pending).arg(homeText(language, QStringLiteral("pendingUpload"))) : QString();
    // Tested for presence and not for its size: a wait of 0 seconds still gets its line.
    if (waitSeconds) pendingLine += u'\n' + KavloLocalizations::t(language, "sync_push_waits", {{"n", QString::number(*waitSeconds)}});
    if (trouble.any()) pendingLine += u'\n' + troubleText(language, trouble);
    if (!lastSyncAt) return homeText(language, QStringLiteral("neverSynced")) + pendingLine;
    const qint64 hours = wholeHours(*lastSyncAt, now);
    // 50 hours give 2 days, and 50 - 48 leaves 2 hours: "(2d 2h)".
    const qint64 days = hours / 24;
    return QStringLiteral("%1: %2 (%3d %4h)%5")
        .arg(homeText(language, QStringLiteral("lastSync")), lastSyncAt->toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .arg(days)
        .arg(hours - 24 * days)
        .arg(pendingLine);
}

}  // namespace sync_status
