#include "services/doc_numbering.h"

#include "services/local_store.h"
#include "utils/time_text.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <stdexcept>

// The queue of numbering jobs: one job runs at a time, the others wait their turn in call order.
// A job that fails hands the turn on like any other.
class DocNumbering::JobQueue {
public:
    struct Turn {
        JobQueue& queue;
        bool await_ready() noexcept {
            if (queue.busy_) return false;
            queue.busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { queue.waiting_.push_back(h); }
        void await_resume() noexcept {}
    };
    struct Release {
        JobQueue& queue;
        ~Release() { queue.handOn(); }
    };

    Turn turn() { return Turn{*this}; }

private:
    void handOn() {
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        const auto next = waiting_.front();
        waiting_.pop_front();
        // The turn passes on directly (busy stays set); the next job resumes from the event loop.
        QTimer::singleShot(0, [next] { next.resume(); });
    }

    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

namespace {

std::optional<qint64> integerText(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The counter of a prefix (0 when absent) and raising it.
qint64 counterOf(const Json& counters, const QString& prefix) {
    const auto it = counters.find(json::str(prefix));
    return it != counters.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

}  // namespace

// ---- Series ---------------------------------------------------------------------------------

QString DocSeries::format(qint64 number) const {
    return prefix + u'-' + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

QString DocSeries::toString() const { return QStringLiteral("DocSeries(") + key + QString::fromUtf8(" → ") + prefix + u')'; }

const std::vector<DocSeries>& DocSeriesRegistry::all() {
    static const std::vector<DocSeries> series = [] {
        const char* table[][2] = {
            {"sales_invoice", "SI"},       {"purchase_invoice", "PI"},     {"quotation", "QT"},
            {"customer", "C"},             {"supplier", "S"},              {"product", "P"},
            {"employee", "EMP"},           {"contract", "CTR"},            {"expense", "EXP"},
            {"income", "INC"},             {"debt", "DBT"},                {"private_account", "PA"},
            {"private_deal", "PD"},        {"bank_account", "BA"},         {"asset", "AST"},
            {"inventory_adjustment", "IA"}, {"sales_return", "SR"},        {"purchase_return", "PR"},
            {"purchase_order", "PO"},      {"inventory_transfer", "IT"},   {"inventory_count", "IC"},
            {"vehicle", "VEH"},            {"hotel", "HOT"},               {"chef", "CHF"},
            {"service_order", "SV"},
        };
        std::vector<DocSeries> out;
        for (const auto& row : table) out.push_back(DocSeries{QString::fromLatin1(row[0]), QString::fromLatin1(row[1]), 6});
        return out;
    }();
    return series;
}

const DocSeries* DocSeriesRegistry::byPrefix(const QString& text) {
    const QString prefix = text.trimmed().toUpper();
    for (const DocSeries& s : all())
        if (s.prefix == prefix) return &s;
    return nullptr;
}

const DocSeries* DocSeriesRegistry::byKey(const QString& key) {
    for (const DocSeries& s : all())
        if (s.key == key) return &s;
    return nullptr;
}

const DocSeries& DocSeriesRegistry::series(const QString& key) {
    const DocSeries* s = byKey(key);
    if (!s) throw std::invalid_argument("no document series " + key.toStdString());
    return *s;
}

// ---- Reading numbers ------------------------------------------------------------------------

QString DocNumbering::of(const Json* record) { return record ? json::text(*record, "docNo") : QString(); }

std::optional<ParsedDocNo> DocNumbering::parse(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s_]+"));
    static const QRegularExpression shape(QStringLiteral("^([A-Z]{1,5})-?(\\d{1,12})$"));
    QString t = text.trimmed().toUpper();
    t.replace(separators, QStringLiteral("-"));
    const auto m = shape.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const DocSeries* series = DocSeriesRegistry::byPrefix(m.captured(1));
    if (!series) return std::nullopt;
    return ParsedDocNo{series->prefix, m.captured(2).toLongLong()};
}

bool DocNumbering::matches(const QString& docNo, const QString& query) {
    if (docNo.isEmpty()) return false;
    const QString q = query.trimmed();
    if (q.isEmpty()) return false;
    if (docNo.toUpper().contains(q.toUpper())) return true;
    const auto wanted = parse(q);
    if (!wanted) return false;
    const auto have = parse(docNo);
    return have && *have == *wanted;
}

// ---- Creation order -------------------------------------------------------------------------

std::optional<QString> DocNumbering::dateOf(const Json& row) {
    for (const char* name : {"createdAt", "issueDate", "date", "ts", "startDate", "hireDate"})
        if (json::hasText(row, name)) return json::text(row, name);
    const Json* docNo = json::field(row, "docNo");
    if ((!docNo || docNo->is_null()) && json::hasText(row, "id")) return json::text(row, "id");
    return std::nullopt;
}

int DocNumbering::compareDates(const std::optional<QString>& a, const std::optional<QString>& b) {
    const bool hasA = a && !a->isEmpty();
    const bool hasB = b && !b->isEmpty();
    if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? -1 : 1);
    const auto ia = timetext::parseIso(*a);
    const auto ib = timetext::parseIso(*b);
    if (ia && ib) return *ia < *ib ? -1 : (*ib < *ia ? 1 : 0);
    const auto na = integerText(a->section(u'_', 0, 0));
    const auto nb = integerText(b->section(u'_', 0, 0));
    if (na && nb) return *na < *nb ? -1 : (*nb < *na ? 1 : 0);
    return a->compare(*b);
}

// ---- Counters -------------------------------------------------------------------------------

DocNumbering::DocNumbering(LocalStore& store) : store_(store), queue_(std::make_unique<JobQueue>()) {}

DocNumbering::~DocNumbering() = default;

Json DocNumbering::loadCounters() {
    Json counters = Json::object();
    const auto text = store_.mainDb().getString(kCountersKey);
    if (!text || text->empty()) return counters;
    const auto value = json::parse(*text);
    if (!value || !value->is_object()) return counters;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (it->is_number_integer()) {
            counters[it.key()] = it->get<qint64>();
        } else if (it->is_number_float()) {
            counters[it.key()] = static_cast<qint64>(it->get<double>());
        } else if (it->is_string()) {
            if (const auto n = integerText(json::qstr(it->get<std::string>()))) counters[it.key()] = *n;
        }
    }
    return counters;
}

void DocNumbering::persistCounters(const Json& counters) {
    store_.mainDb().setString(kCountersKey, json::dump(counters));
}

// ---- Numbering ------------------------------------------------------------------------------

QCoro::Task<int> DocNumbering::stampMaps(std::vector<Json>& rows, const DocSeries* series, SeriesOf seriesOf) {
    Access access;
    access.count = [&rows] { return rows.size(); };
    access.isNumbered = [&rows](std::size_t i) { return json::hasText(rows[i], "docNo"); };
    access.number = [&rows](std::size_t i) { return json::text(rows[i], "docNo"); };
    access.creationKey = [&rows](std::size_t i) { return dateOf(rows[i]); };
    access.seriesOf = [&rows, series, seriesOf](std::size_t i) -> const DocSeries* {
        if (series) return series;
        if (!seriesOf) throw std::invalid_argument("numbering needs a series or a series chooser");
        return seriesOf(rows[i]);
    };
    access.write = [&rows](std::size_t i, const QString& n) { rows[i]["docNo"] = json::str(n); };
    return stampIndexed(std::move(access));
}

QCoro::Task<int> DocNumbering::stampIndexed(Access access) {
    const std::size_t count = access.count();
    if (count == 0) co_return 0;
    // The rows to number are chosen at the moment of the call.
    std::vector<std::size_t> collected;
    for (std::size_t i = 0; i < count; ++i)
        if (!access.isNumbered(i)) collected.push_back(i);

    JobQueue& queue = *queue_;
    co_await queue.turn();
    JobQueue::Release release{queue};
    co_return runJob(access, collected);
}

int DocNumbering::runJob(const Access& access, const std::vector<std::size_t>& collected) {
    Json counters = loadCounters();
    bool changed = false;
    const std::size_t count = access.count();

    // Raise pass: no number already in the list is ever given out again.
    for (std::size_t i = 0; i < count; ++i) {
        if (!access.isNumbered(i)) continue;
        const auto parsed = parse(access.number(i));
        if (!parsed) continue;
        if (counterOf(counters, parsed->prefix) < parsed->number) {
            counters[json::str(parsed->prefix)] = parsed->number;
            changed = true;
        }
    }

    std::vector<std::pair<std::size_t, std::optional<QString>>> order;
    for (std::size_t i : collected)
        if (i < count) order.emplace_back(i, access.creationKey(i));
    // Stable merge sort: keys of mixed kinds need not order transitively.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return compareDates(a.second, b.second) < 0; });

    int numbered = 0;
    for (const auto& [i, key] : order) {
        if (access.isNumbered(i)) continue;  // an earlier job numbered it
        const DocSeries* series = access.seriesOf(i);
        if (!series) continue;
        const qint64 next = counterOf(counters, series->prefix) + 1;
        counters[json::str(series->prefix)] = next;
        access.write(i, series->format(next));
        ++numbered;
    }
    if (changed || numbered > 0) persistCounters(counters);
    return numbered;
}
