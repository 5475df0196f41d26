#include "books/official_serials.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/projected_read.h"
#include "books/storage_keys.h"
#include "store/row_text.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QDate>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kavlo::books {

namespace {

bool digitsOnly(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// What the pulled documents hold: each serial's first holder, the ids, the highest serials.
struct PulledSerials {
    std::unordered_map<std::string, std::string> holder;  // trimmed serial -> id
    std::unordered_set<std::string> ids;
    HeldSerials held;
};

std::string idOf(const Json& row) { return json::textForm(row, "id").toStdString(); }

}  // namespace

std::optional<OfficialSerial> readOfficialSerial(const QString& serial) {
    const QStringList parts = serial.trimmed().split(u'-');
    if (parts.size() < 2) return std::nullopt;
    const QString& number = parts.at(parts.size() - 1);
    const QString& year = parts.at(parts.size() - 2);
    if (!digitsOnly(number) || number.size() > 15 || year.size() != 4 || !digitsOnly(year)) return std::nullopt;
    OfficialSerial out;
    out.number = number.toLongLong();
    out.year = year.toInt();
    out.quote = parts.size() >= 3 && parts.at(parts.size() - 3) == QLatin1String("DEV");
    if (out.number < 1) return std::nullopt;
    return out;
}

void HeldSerials::hold(const QString& serial) {
    const std::optional<OfficialSerial> read = readOfficialSerial(serial);
    if (!read) return;
    (read->quote ? quote : invoice).insert(read->number);
    qint64& highest = read->quote ? highestQuote : highestInvoice;
    highest = std::max(highest, read->number);
}

HeldSerials heldSerialsOf(const std::vector<Json>& documents) {
    HeldSerials out;
    for (const Json& document : documents)
        if (document.is_object()) out.hold(json::text(document, "serial"));
    return out;
}

QString officialCounterKey(bool quote) { return quote ? QStringLiteral("nextQuoteSerial") : QStringLiteral("nextSerial"); }

qint64 officialCounterOf(const TextMap& profile, bool quote) {
    bool whole = false;
    const qint64 n = profile.valueOr(officialCounterKey(quote)).trimmed().toLongLong(&whole);
    return whole && n >= 1 ? n : 1;
}

QString takeOfficialSerial(TextMap& profile, bool quote, int year, const HeldSerials& held) {
    qint64 n = officialCounterOf(profile, quote);
    while (held.holds(quote, n)) ++n;
    profile.set(officialCounterKey(quote), QString::number(n + 1));
    QString serial = (quote ? QStringLiteral("DEV-") : QString()) + QString::number(year) + u'-' +
                     QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    const QString prefix = profile.valueOr(QStringLiteral("serialPrefix")).trimmed();
    if (!prefix.isEmpty()) serial = prefix + u'-' + serial;
    return serial;
}

QCoro::Task<int> settlePulledOfficialSerials(Books& books, std::shared_ptr<const std::string> pulled) {
    if (!pulled) co_return 0;
    std::optional<PulledSerials> theirs;
    std::vector<Json> ours;
    try {
        // Both sides read in their ids and serials only, on workers.
        theirs = co_await offthread::run([pulled] {
            PulledSerials out;
            const store::ScannedRows rows = store::scanRows(*pulled, keys::instDocuments.key);
            for (const Json& row : projectRows(rows.rows, {"id", "serial"})) {
                const std::string id = idOf(row);
                if (!id.empty()) out.ids.insert(id);
                const QString serial = json::text(row, "serial").trimmed();
                if (serial.isEmpty()) continue;
                out.holder.emplace(serial.toStdString(), id);
                out.held.hold(serial);
            }
            return out;
        });
        ours = co_await readProjectedAsync(books, keys::instDocuments, {"id", "serial", "createdAt", "issueDate"});
    } catch (const std::exception& e) {
        // An unreadable side is left to the lists' own reading, which tells the user.
        qCWarning(kavloSync).noquote() << "pull: the institution's serials were not compared:" << e.what();
        co_return 0;
    }

    // Ours that the pull did not bring and whose serial a pulled document of another id holds.
    struct Clash {
        std::string id;
        QString serial;
        QString made;
    };
    std::vector<Clash> clashes;
    HeldSerials held = theirs->held;
    for (const Json& row : ours) {
        const QString serial = json::text(row, "serial").trimmed();
        held.hold(serial);
        const std::string id = idOf(row);
        if (serial.isEmpty() || id.empty() || theirs->ids.contains(id)) continue;
        const auto holder = theirs->holder.find(serial.toStdString());
        if (holder == theirs->holder.end() || holder->second == id) continue;
        const QString created = json::text(row, "createdAt");
        clashes.push_back({id, serial, created.isEmpty() ? json::text(row, "issueDate") : created});
    }
    ours.clear();

    TextMap profile;
    try {
        profile = books.map(keys::orgInfo).load();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pull: the organisation profile cannot be read; serials left as they are:" << e.what();
        co_return 0;
    }
    const auto behind = [&held](const TextMap& p) {
        return officialCounterOf(p, false) <= held.highestInvoice || officialCounterOf(p, true) <= held.highestQuote;
    };
    if (clashes.empty() && !behind(profile)) co_return 0;
    if (!clashes.empty()) co_await books.list(keys::instDocuments).load();

    // From here to the commit nothing waits: the documents and the profile are read and written
    // in one turn, so no serial is given meanwhile.
    BooksChange change(books);
    profile = books.map(keys::orgInfo).load();
    int given = 0;
    if (!clashes.empty()) {
        std::stable_sort(clashes.begin(), clashes.end(), [](const Clash& a, const Clash& b) { return a.made < b.made; });
        RecordList& documents = change.list(keys::instDocuments);
        const std::vector<Json>& rows = documents.rows.view();
        held = theirs->held;
        for (const Json& row : rows)
            if (row.is_object()) held.hold(json::text(row, "serial"));
        std::unordered_map<std::string, std::size_t> at;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].is_object()) at.emplace(idOf(rows[i]), i);
        for (const Clash& clash : clashes) {
            const auto found = at.find(clash.id);
            if (found == at.end()) continue;
            const std::size_t i = found->second;
            if (json::text(std::as_const(documents.rows)[i], "serial").trimmed() != clash.serial) continue;
            const std::optional<OfficialSerial> old = readOfficialSerial(clash.serial);
            const bool quote = old ? old->quote : json::text(std::as_const(documents.rows)[i], "docType") == QLatin1String("quote");
            const int year = old ? old->year : QDate::currentDate().year();
            // Past every serial either side holds, as the counters are raised below.
            if (officialCounterOf(profile, quote) <= held.highest(quote))
                profile.set(officialCounterKey(quote), QString::number(held.highest(quote) + 1));
            const QString serial = takeOfficialSerial(profile, quote, year, held);
            held.hold(serial);
            documents.rows[i]["serial"] = serial.toStdString();
            qCInfo(kavloSync).noquote() << "pull: an institution document's serial" << clash.serial
                                        << "was given on another device first; it now reads" << serial;
            ++given;
        }
    }
    for (const bool quote : {false, true})
        if (officialCounterOf(profile, quote) <= held.highest(quote))
            profile.set(officialCounterKey(quote), QString::number(held.highest(quote) + 1));
    change.map(keys::orgInfo, profile);
    change.commit();
    co_return given;
}

}  // namespace kavlo::books
