#include "books/doc_numbering.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/numbered_lists.h"
#include "books/official_serials.h"
#include "books/prepared_change.h"
#include "books/projected_read.h"

#include "storage/local_store.h"
#include "store/list_store.h"
#include "store/row_merge.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <coroutine>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <future>
#include <thread>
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

// What was read of stored list images (each image's rows without a number by their index in the
// image). An image never changes once made, so this holds while it lives; the numbering of a list
// at each save then reads only the rows changed since the image (a shop's 100,000 sales were read
// whole at every sale). Held by the numbering of one store, shared with the workers reading ahead.
class DocNumbering::ImageCache {
public:
    std::shared_ptr<const DocNumbering::ListNumbers> find(const store::ImagePtr& image) {
        std::lock_guard lock(mutex_);
        for (const auto& [kept, numbers] : entries_)
            if (!kept.owner_before(image) && !image.owner_before(kept)) return numbers;
        return nullptr;
    }

    void put(const store::ImagePtr& image, DocNumbering::ListNumbers numbers) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const auto& e) {
            return e.first.expired() || (!e.first.owner_before(image) && !image.owner_before(e.first));
        });
        // A few lists are numbered (sales, products, parties ...): more images than that alive
        // at once are old ones still held somewhere.
        constexpr std::size_t kKept = 32;
        if (entries_.size() >= kKept) entries_.erase(entries_.begin());
        entries_.emplace_back(image, std::make_shared<const DocNumbering::ListNumbers>(std::move(numbers)));
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::weak_ptr<const store::ListImage>, std::shared_ptr<const DocNumbering::ListNumbers>>> entries_;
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

namespace {
struct SeriesNumber {
    const DocSeries* series = nullptr;
    qint64 number = 0;
};
const DocSeries* seriesOfAscii(std::string_view prefix);
std::optional<SeriesNumber> seriesNumberOf(std::string_view text);
}  // namespace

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

std::optional<ParsedDocNo> DocNumbering::parseUtf8(std::string_view text) {
    const auto read = seriesNumberOf(text);
    if (!read) return std::nullopt;
    return ParsedDocNo{read->series->prefix, read->number};
}

namespace {

// The series of an upper-case ASCII prefix, found without making a text of it.
const DocSeries* seriesOfAscii(std::string_view prefix) {
    for (const DocSeries& s : DocSeriesRegistry::all()) {
        if (s.prefix.size() != static_cast<qsizetype>(prefix.size())) continue;
        if (std::equal(prefix.begin(), prefix.end(), s.prefix.begin(),
                       [](char a, QChar b) { return b.unicode() == static_cast<unsigned char>(a); }))
            return &s;
    }
    return nullptr;
}

// parseUtf8's reading, the series named rather than its prefix copied: every number of a long list
// is read on several threads at once, and each copy of the one prefix text moves a reference count
// they all share.
std::optional<SeriesNumber> seriesNumberOf(std::string_view text) {
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        const auto parsed = DocNumbering::parse(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        if (!parsed) return std::nullopt;
        return SeriesNumber{DocSeriesRegistry::byPrefix(parsed->prefix), parsed->number};
    }
    // ASCII: the same steps as parse (trim, upper-case, runs of blanks and "_" to "-", the shape).
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    char normal[32];
    std::size_t n = 0;
    for (std::size_t i = from; i < to;) {
        if (n + 1 >= sizeof normal) return std::nullopt;  // longer than any number the shape allows
        const char c = text[i];
        if (blank(c) || c == '_') {
            while (i < to && (blank(text[i]) || text[i] == '_')) ++i;
            normal[n++] = '-';
            continue;
        }
        normal[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        ++i;
    }
    std::size_t letters = 0;
    while (letters < n && normal[letters] >= 'A' && normal[letters] <= 'Z') ++letters;
    if (letters < 1 || letters > 5) return std::nullopt;
    std::size_t digitsFrom = letters;
    if (digitsFrom < n && normal[digitsFrom] == '-') ++digitsFrom;
    const std::size_t digits = n - digitsFrom;
    if (digits < 1 || digits > 12) return std::nullopt;
    qint64 number = 0;
    for (std::size_t i = digitsFrom; i < n; ++i) {
        if (normal[i] < '0' || normal[i] > '9') return std::nullopt;
        number = number * 10 + (normal[i] - '0');
    }
    const DocSeries* series = seriesOfAscii(std::string_view(normal, letters));
    if (!series) return std::nullopt;
    return SeriesNumber{series, number};
}

}  // namespace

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

NumbersUsedUp::NumbersUsedUp(const QString& what)
    : std::runtime_error("every number of " + what.toStdString() + " up to " + std::to_string(DocNumbering::kLastNumber) +
                         " was given out: no further number is given") {}

qint64 DocNumbering::nextAfter(qint64 counter, const QString& what) {
    if (counter >= kLastNumber) throw NumbersUsedUp(what);
    return std::max<qint64>(counter, 0) + 1;
}

DocNumbering::DocNumbering(LocalStore& store)
    : store_(store), queue_(std::make_unique<JobQueue>()), images_(std::make_shared<ImageCache>()) {}

DocNumbering::~DocNumbering() = default;

Json DocNumbering::loadCounters() { return countersOf(store_.mainDb().getString(kCountersKey)); }

Json DocNumbering::countersOf(const std::optional<std::string>& text) {
    Json counters = Json::object();
    if (!text || text->empty()) return counters;
    const auto value = json::parse(*text);
    if (!value || !value->is_object()) return counters;
    for (auto it = value->begin(); it != value->end(); ++it) {
        std::optional<qint64> n;
        if (it->is_number_unsigned()) {
            if (it->get<std::uint64_t>() <= static_cast<std::uint64_t>(kLastNumber)) n = it->get<qint64>();
        } else if (it->is_number_integer()) {
            n = it->get<qint64>();
        } else if (it->is_number_float()) {
            // Compared as a double first: a value beyond any whole number is never converted.
            const double d = it->get<double>();
            if (d >= 0 && d < static_cast<double>(kLastNumber) + 1) n = static_cast<qint64>(d);
        } else if (it->is_string()) {
            n = integerText(json::qstr(it->get<std::string>()));
        }
        if (n && counts(*n)) counters[it.key()] = *n;
    }
    return counters;
}

std::string DocNumbering::raisedCountersText(const std::optional<std::string>& stored, const Json& ours) {
    Json counters = countersOf(stored);
    for (auto it = ours.begin(); it != ours.end(); ++it) {
        if (!it->is_number_integer()) continue;
        const qint64 mine = it->get<qint64>();
        const auto found = counters.find(it.key());
        if (found == counters.end() || !found->is_number_integer() || found->get<qint64>() < mine) counters[it.key()] = mine;
    }
    return json::dump(counters);
}

std::string DocNumbering::givenCountersText(const std::optional<std::string>& stored, const Json& seen, const Json& raised,
                                            const QStringList& gave) {
    const Json now = countersOf(stored);
    for (const QString& prefix : gave)
        if (counterOf(now, prefix) > counterOf(seen, prefix)) throw kavlo::books::CountersMoved();
    return raisedCountersText(stored, raised);
}

int DocNumbering::stampWith(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf, Json& counters) {
    return stampTracked(rows, series, std::move(seriesOf), counters, nullptr, nullptr);
}

void DocNumbering::throughBooks(const std::function<void(kavlo::books::Books&)>& write) {
    if (books_) {
        write(*books_);
        return;
    }
    kavlo::books::Books own(store_);
    write(own);
}

void DocNumbering::persistCounters(const Json& counters) {
    throughBooks([&counters](kavlo::books::Books& books) {
        kavlo::books::BooksChange change(books);
        change.putText(kavlo::books::keys::docCounters, [counters](const std::optional<std::string>& stored) {
            return std::optional<std::string>(raisedCountersText(stored, counters));
        });
        change.commit();
    });
}

// ---- Numbering ------------------------------------------------------------------------------

DocNumbering::Access DocNumbering::jsonAccess(std::function<const std::vector<Json>&()> read,
                                              std::function<Json&(std::size_t)> write, const DocSeries* series,
                                              SeriesOf seriesOf) {
    return rowAccess([read] { return read().size(); }, [read](std::size_t i) -> const Json& { return read()[i]; },
                     std::move(write), series, std::move(seriesOf));
}

DocNumbering::Access DocNumbering::rowAccess(std::function<std::size_t()> count, std::function<const Json&(std::size_t)> row,
                                             std::function<Json&(std::size_t)> write, const DocSeries* series,
                                             SeriesOf seriesOf) {
    Access access;
    access.count = std::move(count);
    access.isNumbered = [row](std::size_t i) { return json::hasText(row(i), "docNo"); };
    access.number = [row](std::size_t i) { return json::text(row(i), "docNo"); };
    access.parsedNumber = [row](std::size_t i) -> std::optional<ParsedDocNo> {
        const Json* f = json::field(row(i), "docNo");
        if (!f || !f->is_string() || f->get_ref<const std::string&>().empty()) return std::nullopt;
        return parseUtf8(f->get_ref<const std::string&>());
    };
    access.creationKey = [row](std::size_t i) { return dateOf(row(i)); };
    access.seriesOf = [row, series, seriesOf](std::size_t i) -> const DocSeries* {
        if (series) return series;
        if (!seriesOf) throw std::invalid_argument("numbering needs a series or a series chooser");
        return seriesOf(row(i));
    };
    access.write = [write](std::size_t i, const QString& n) { write(i)["docNo"] = json::str(n); };
    access.parallelReads = true;
    return access;
}

DocNumbering::Access DocNumbering::trackedAccess(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf) {
    // Rows are read through the const side: reading one parses it at most, and touches nothing.
    return rowAccess([&rows] { return rows.size(); }, [&rows](std::size_t i) -> const Json& { return std::as_const(rows)[i]; },
                     [&rows](std::size_t i) -> Json& { return rows.changeInPlace(i); }, series, std::move(seriesOf));
}

QCoro::Task<int> DocNumbering::stampMaps(std::vector<Json>& rows, const DocSeries* series, SeriesOf seriesOf) {
    return stampIndexed(jsonAccess([&rows]() -> const std::vector<Json>& { return rows; },
                                   [&rows](std::size_t i) -> Json& { return rows[i]; }, series, std::move(seriesOf)));
}

QCoro::Task<int> DocNumbering::stampMaps(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf) {
    return stampIndexed(trackedAccess(rows, series, std::move(seriesOf)));
}

namespace {

// body(from, to, part) over [0, count): in parts on several threads when the rows may be read so
// and are many (every save of a shop's 100,000 sales reads each of their numbers twice).
template <class Body>
void inParts(std::size_t count, bool parallel, std::size_t parts, Body body) {
    if (!parallel || parts <= 1) {
        body(0, count, 0);
        return;
    }
    const std::size_t step = (count + parts - 1) / parts;
    std::vector<std::future<void>> running;
    for (std::size_t part = 1; part * step < count; ++part)
        running.push_back(std::async(std::launch::async, body, part * step, std::min(count, (part + 1) * step), part));
    body(0, std::min(count, step), 0);
    for (auto& r : running) r.get();
}

std::size_t partsFor(std::size_t count) {
    constexpr std::size_t kRowsPerPart = 20000;
    return std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count / kRowsPerPart + 1);
}

using Highest = std::vector<ParsedDocNo>;

// Raises the highest number of the prefix to `parsed`, when it is a number the counters count.
void raiseIn(Highest& highest, const ParsedDocNo& parsed) {
    if (!DocNumbering::counts(parsed.number)) return;
    auto it = std::find_if(highest.begin(), highest.end(), [&](const ParsedDocNo& h) { return h.prefix == parsed.prefix; });
    if (it == highest.end()) {
        highest.push_back(parsed);
    } else if (it->number < parsed.number) {
        it->number = parsed.number;
    }
}

std::optional<ParsedDocNo> numberIn(const Json* docNo) {
    if (!docNo || !docNo->is_string() || docNo->get_ref<const std::string&>().empty()) return std::nullopt;
    return DocNumbering::parseUtf8(docNo->get_ref<const std::string&>());
}

using ImageNumbers = DocNumbering::ListNumbers;

// The image's numbers, read from its texts (only their "docNo", which a sale holds near its
// start: a row not parsed yet stays so).
ImageNumbers readImage(const store::ListImage& image) {
    static const std::vector<std::string> kNumber{"docNo"};
    const std::vector<Json> numbers = kavlo::books::projectRows(image.rows.flat(), kNumber);
    ImageNumbers out;
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        const Json* docNo = json::field(numbers[j], "docNo");
        if (docNo && docNo->is_string() && !docNo->get_ref<const std::string&>().empty()) {
            if (const auto parsed = numberIn(docNo)) raiseIn(out.highest, *parsed);
        } else {
            out.unnumbered.push_back(j);
        }
    }
    return out;
}

}  // namespace

int DocNumbering::stampWith(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf, Json& counters,
                            ListNumbers* numbers) {
    return stampTracked(rows, series, std::move(seriesOf), counters, numbers, images_.get());
}

int DocNumbering::stampTracked(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf, Json& counters,
                               ListNumbers* numbers, ImageCache* images) {
    // The number is written here and no reference outlives the save: the rows count as stored
    // again afterwards (the first save of a book numbers every row of its lists).
    const Access access = trackedAccess(rows, series, std::move(seriesOf));
    const std::size_t count = access.count();
    bool changed = false;
    const store::ImagePtr image = rows.trackedImage();
    const std::vector<std::int64_t>* known = image ? rows.knownRows(image) : nullptr;
    // The rows the numbering left without a number (a series chooser passes some by).
    const auto leftUnnumbered = [&](const std::vector<std::size_t>& collected) {
        if (!numbers) return;
        numbers->unnumbered.clear();
        for (const std::size_t i : collected)
            if (i < count && !access.isNumbered(i)) numbers->unnumbered.push_back(i);
    };
    // The image's numbers not known yet are read from its texts (their numbers only, no row
    // parsed), whatever the rows changed since: a number the image held counts as for a known
    // image (BooksChange::commitAsync reads them on a worker before).
    std::shared_ptr<const ImageNumbers> ofImage = known && images ? images->find(image) : nullptr;
    if (known && !ofImage) {
        ImageNumbers read = readImage(*image);
        if (images) images->put(image, read);
        ofImage = std::make_shared<const ImageNumbers>(std::move(read));
    }
    if (!ofImage) {
        if (count == 0) {
            if (numbers) *numbers = {};
            return 0;
        }
        const std::vector<std::size_t> collected = unnumbered(access);
        const int numbered = numberRows(access, collected, counters, changed, nullptr, numbers ? &numbers->highest : nullptr);
        leftUnnumbered(collected);
        return numbered;
    }

    // Tracked rows: the numbers of the image they were read from, then those of the rows changed
    // since. A number the image held still counts where this change edited or removed its row.
    Highest found = ofImage->highest;
    std::vector<std::size_t> collected;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t k = (*known)[i];
        if (k >= 0) {
            if (!ofImage->unnumbered.empty() &&
                std::binary_search(ofImage->unnumbered.begin(), ofImage->unnumbered.end(), static_cast<std::size_t>(k)))
                collected.push_back(i);
            continue;
        }
        const Json& row = std::as_const(rows)[i];
        const Json* docNo = json::field(row, "docNo");
        if (const auto parsed = numberIn(docNo)) raiseIn(found, *parsed);
        if (!json::hasText(row, "docNo")) collected.push_back(i);
    }
    const int numbered = numberRows(access, collected, counters, changed, &found, numbers ? &numbers->highest : nullptr);
    leftUnnumbered(collected);
    return numbered;
}

void DocNumbering::readWholeImage(ImageCache& images, const store::ImagePtr& image) {
    if (images.find(image)) return;
    images.put(image, readImage(*image));
}

void DocNumbering::readNumbersAhead(store::ImagePtr image) {
    if (!image || image->rows.empty()) return;
    // The worker holds the cache itself: the numbering may be gone before it is done.
    offthread::workPool()->start([images = images_, image = std::move(image)] { readWholeImage(*images, image); });
}

QCoro::Task<> DocNumbering::readNumbersOf(const TrackedRows& rows) {
    store::ImagePtr image = rows.trackedImage();
    if (!image || image->rows.empty() || images_->find(image)) co_return;
    co_await offthread::run([images = images_, image = std::move(image)] {
        readWholeImage(*images, image);
        return true;
    });
}

void DocNumbering::rememberSaved(const TrackedRows& rows, ListNumbers numbers) {
    const store::ImagePtr image = rows.trackedImage();
    // Written as given: the image's row i is row i.
    if (!image || !rows.knownRows(image) || image->rows.size() != rows.size()) return;
    images_->put(image, std::move(numbers));
}

std::vector<std::size_t> DocNumbering::unnumbered(const Access& access) {
    const std::size_t count = access.count();
    const std::size_t parts = partsFor(count);
    std::vector<std::vector<std::size_t>> found(parts);
    inParts(count, access.parallelReads, parts, [&access, &found](std::size_t from, std::size_t to, std::size_t part) {
        for (std::size_t i = from; i < to; ++i)
            if (!access.isNumbered(i)) found[part].push_back(i);
    });
    std::vector<std::size_t> collected;
    for (auto& f : found) collected.insert(collected.end(), f.begin(), f.end());
    return collected;
}

QCoro::Task<int> DocNumbering::stampIndexed(Access access) {
    const std::size_t count = access.count();
    if (count == 0) co_return 0;
    // The rows to number are chosen at the moment of the call.
    const std::vector<std::size_t> collected = unnumbered(access);

    JobQueue& queue = *queue_;
    co_await queue.turn();
    JobQueue::Release release{queue};
    co_return runJob(access, collected);
}

int DocNumbering::runJob(const Access& access, const std::vector<std::size_t>& collected) {
    Json counters = loadCounters();
    bool changed = false;
    const int numbered = numberRows(access, collected, counters, changed);
    if (changed || numbered > 0) persistCounters(counters);
    return numbered;
}

std::vector<ParsedDocNo> DocNumbering::highestOf(const Access& access) {
    const std::size_t count = access.count();
    const std::size_t parts = partsFor(count);
    std::vector<Highest> highestOf(parts);
    inParts(count, access.parallelReads, parts, [&](std::size_t from, std::size_t to, std::size_t part) {
        for (std::size_t i = from; i < to; ++i) {
            std::optional<ParsedDocNo> parsed;
            if (access.parsedNumber) {
                parsed = access.parsedNumber(i);
            } else if (access.isNumbered(i)) {
                parsed = parse(access.number(i));
            }
            if (parsed) raiseIn(highestOf[part], *parsed);
        }
    });
    Highest highest;
    for (const Highest& part : highestOf)
        for (const ParsedDocNo& h : part) raiseIn(highest, h);
    return highest;
}

int DocNumbering::numberRows(const Access& access, const std::vector<std::size_t>& collected, Json& counters,
                             bool& changed, const std::vector<ParsedDocNo>* readAlready, std::vector<ParsedDocNo>* after) {
    const std::size_t count = access.count();

    // Raise pass: no number already in the list is ever given out again. The highest number of each
    // prefix is found first, so the counters are looked at once per prefix, not once per row.
    const Highest highest = readAlready ? *readAlready : highestOf(access);
    for (const ParsedDocNo& h : highest) {
        if (counterOf(counters, h.prefix) < h.number) {
            counters[json::str(h.prefix)] = h.number;
            changed = true;
        }
    }
    if (after) *after = highest;

    // Each creation key read once (compareDates' readings of it), not once per comparison: a date
    // read as local time looks the zone up, and an import numbers tens of thousands of rows.
    struct CreationKey {
        std::optional<QString> text;
        std::optional<timetext::Instant> instant;
        std::optional<qint64> counter;
    };
    std::vector<std::pair<std::size_t, CreationKey>> order;
    for (std::size_t i : collected) {
        if (i >= count) continue;
        CreationKey key{access.creationKey(i), std::nullopt, std::nullopt};
        if (key.text && !key.text->isEmpty()) {
            key.instant = timetext::parseIso(*key.text);
            key.counter = integerText(key.text->section(u'_', 0, 0));
        }
        order.emplace_back(i, std::move(key));
    }
    // The order of compareDates.
    const auto compare = [](const CreationKey& a, const CreationKey& b) {
        const bool hasA = a.text && !a.text->isEmpty();
        const bool hasB = b.text && !b.text->isEmpty();
        if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? -1 : 1);
        if (a.instant && b.instant) return *a.instant < *b.instant ? -1 : (*b.instant < *a.instant ? 1 : 0);
        if (a.counter && b.counter) return *a.counter < *b.counter ? -1 : (*b.counter < *a.counter ? 1 : 0);
        return a.text->compare(*b.text);
    };
    // Stable merge sort: keys of mixed kinds need not order transitively.
    std::stable_sort(order.begin(), order.end(), [&compare](const auto& a, const auto& b) { return compare(a.second, b.second) < 0; });

    int numbered = 0;
    for (const auto& [i, key] : order) {
        if (access.isNumbered(i)) continue;  // an earlier job numbered it
        const DocSeries* series = access.seriesOf(i);
        if (!series) continue;
        const qint64 next = nextAfter(counterOf(counters, series->prefix), series->prefix);
        counters[json::str(series->prefix)] = next;
        access.write(i, series->format(next));
        if (after) raiseIn(*after, ParsedDocNo{series->prefix, next});
        ++numbered;
    }
    return numbered;
}

// ---- Pulled lists -----------------------------------------------------------------------------

namespace doc_numbering_detail {

using Highest = std::vector<ParsedDocNo>;
using kavlo::books::SerialList;

// What the pulled rows hold. The row views view `text` (or scanRows' repairs), the texts and
// indexes `fields`: all live as long as this does.
struct PulledNumbers {
    std::shared_ptr<const std::string> text;
    const SerialList* serial = nullptr;  // the serial the list's records carry, if any
    store::ScannedRows rows;
    // Per pulled row its id (or, without one, its own key) and number (and serial).
    std::shared_ptr<const std::vector<Json>> fields;
    Highest highest;
    qint64 highestSerial = 0;  // of the serials the counter counts
    std::vector<std::string_view> idTexts, numberTexts;  // per pulled row ("" where it has none)
    std::vector<std::string_view> ownKeys;  // the own keys of the pulled rows without an id
    std::optional<store::BasicKeyIndex<std::string_view>> ids, keys;
    std::optional<store::BasicKeyIndex<std::string_view>> owners;  // number -> the first pulled row holding it
    std::unordered_map<qint64, std::size_t> serialOwners;           // serial -> the first pulled row holding it
};

// A stored row a pulled record of another identity clashes with, by its place in the stored rows.
struct Clash {
    std::size_t at = 0;
    // The series of its number when a pulled record holds that number (it takes the next one of
    // the series); null when its number stays.
    const DocSeries* series = nullptr;
    bool serial = false;  // a pulled record holds its serial: it takes the next serial
};

// The stored rows that clash (ascending places), and the highest number of each series and the
// highest serial the stored rows hold, which the counters pass as they pass the pulled ones.
struct Clashes {
    std::vector<Clash> rows;
    Highest stored;
    qint64 storedSerial = 0;
    bool empty() const { return rows.empty(); }
};

}  // namespace doc_numbering_detail

namespace {

using kavlo::books::SerialList;

// The members a pulled list's rows are read in: the id, the number and, for a list whose records
// carry a serial, its member.
std::vector<std::string> namesRead(const SerialList* serial) {
    std::vector<std::string> names{"id", "docNo"};
    if (serial) names.emplace_back(serial->member);
    return names;
}

// Where a row's reading holds its own key (the "k" of its bookkeeping, store/row_sync.h) when it
// has no id: a name no member read above has.
constexpr const char* kOwnKey = "_sync.k";

// The member when it is a text, else "".
std::string_view textIn(const Json& fields, const char* name) {
    const Json* f = json::field(fields, name);
    return f && f->is_string() ? std::string_view(f->get_ref<const std::string&>()) : std::string_view();
}

// Each row read in those members only, on workers (a busy shop's sales are 130 MB of text); a row
// without an id (a product as the sheet stores it) also in its own key, read from its bookkeeping.
// A row with an id is not read further: a shop's 100,000 sales cost a look at their id each.
std::vector<Json> idsAndNumbers(const std::vector<std::string_view>& rows, const SerialList* serial) {
    std::vector<Json> out = kavlo::books::projectRows(rows, namesRead(serial));
    inParts(out.size(), true, partsFor(out.size()), [&rows, &out](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t i = from; i < to; ++i) {
            if (!textIn(out[i], "id").empty()) continue;
            if (std::optional<store::RowSync> sync = store::rowSync(rows[i]); sync && !sync->k.empty())
                out[i][kOwnKey] = std::move(sync->k);
        }
    });
    return out;
}

// What the settling takes a record for: its id, else its own key, so that records made apart
// without an id (products) that came to share a number are told apart as the merge tells them
// (store::bareRowKey), and a record is never taken for another one whose id equals its key. A row
// with neither has no identity: a pulled one is another record to every local row, a local one is
// never renumbered.
struct Identity {
    std::string_view text;
    bool ownKey = false;
    bool none() const { return text.empty(); }
};

Identity identityOf(const Json& fields) {
    if (const std::string_view id = textIn(fields, "id"); !id.empty()) return Identity{id, false};
    return Identity{textIn(fields, kOwnKey), true};
}

// The row's serial, 0 for none (a serial is 1 or more).
qint64 serialIn(const Json& fields, const SerialList* serial) {
    if (!serial) return 0;
    const std::optional<qint64> read = serial->read(fields);
    return read && *read >= 1 ? *read : 0;
}

// The same per series, for readers on several threads (no prefix text copied).
void raiseIn(std::vector<SeriesNumber>& highest, const SeriesNumber& read) {
    if (!DocNumbering::counts(read.number)) return;
    const auto it = std::find_if(highest.begin(), highest.end(), [&](const SeriesNumber& h) { return h.series == read.series; });
    if (it == highest.end()) {
        highest.push_back(read);
    } else if (it->number < read.number) {
        it->number = read.number;
    }
}

// The highest numbers the parts read.
Highest joined(const std::vector<std::vector<SeriesNumber>>& parts) {
    Highest out;
    for (const auto& part : parts)
        for (const SeriesNumber& h : part) raiseIn(out, ParsedDocNo{h.series->prefix, h.number});
    return out;
}

// Rows read in their identities and numbers, some of them borrowed from another reading: the
// stored rows after a pull's merge are mostly byte for byte the pulled rows at the same place,
// counted from the start or the end (new rows come at either end), and take those rows' reading.
struct ReadRows {
    std::shared_ptr<const std::vector<Json>> borrowed;
    std::vector<Json> own;
    std::vector<std::int64_t> from;  // per row: its row in `borrowed`, or -1 - its place in `own`

    const Json& operator[](std::size_t i) const {
        const std::int64_t f = from[i];
        return f >= 0 ? (*borrowed)[static_cast<std::size_t>(f)] : own[static_cast<std::size_t>(-1 - f)];
    }
    std::size_t size() const { return from.size(); }
};

// For each of `rows`, its place in `other` when the bytes there are the same, else -1.
std::vector<std::int64_t> samePlaces(const std::vector<std::string_view>& rows, const std::vector<std::string_view>& other) {
    const std::size_t n = rows.size();
    const std::size_t m = other.size();
    std::vector<std::int64_t> from(n, -1);
    inParts(n, true, partsFor(n), [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i < m && rows[i] == other[i]) {
                from[i] = static_cast<std::int64_t>(i);
            } else if (n - i <= m && rows[i] == other[m - (n - i)]) {
                from[i] = static_cast<std::int64_t>(m - (n - i));
            }
        }
    });
    return from;
}

using doc_numbering_detail::PulledNumbers;

// The pulled text alone, on workers: its rows, their identities and numbers (and serials), the
// highest number of each series (and serial) and the indexes the comparison with the stored rows
// looks up.
std::shared_ptr<const PulledNumbers> numbersOf(std::shared_ptr<const std::string> text, const std::string& what,
                                               const SerialList* serial) {
    auto out = std::make_shared<PulledNumbers>();
    out->text = std::move(text);
    out->serial = serial;
    out->rows = store::scanRows(*out->text, what);
    out->fields = std::make_shared<const std::vector<Json>>(idsAndNumbers(out->rows.rows, serial));
    const std::vector<Json>& rows = *out->fields;
    if (rows.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a pulled list of more than 4 billion rows");
    const std::size_t count = rows.size();
    out->idTexts.resize(count);
    out->numberTexts.resize(count);
    // The texts and numbers read side by side; the indexes filled afterwards (the first row
    // holding a text owns it), the two at once.
    const std::size_t parts = partsFor(count);
    std::vector<std::vector<SeriesNumber>> highest(parts);
    std::vector<qint64> serials(serial ? count : 0);  // per pulled row, 0 for none
    inParts(count, true, parts, [&](std::size_t from, std::size_t to, std::size_t part) {
        for (std::size_t i = from; i < to; ++i) {
            out->idTexts[i] = textIn(rows[i], "id");
            out->numberTexts[i] = textIn(rows[i], "docNo");
            if (serial) serials[i] = serialIn(rows[i], serial);
            if (const auto read = seriesNumberOf(out->numberTexts[i])) raiseIn(highest[part], *read);
        }
    });
    out->highest = joined(highest);
    // The own keys of the rows without an id (none in a list whose every row has one).
    for (std::size_t i = 0; i < count; ++i)
        if (out->idTexts[i].empty())
            if (const std::string_view key = textIn(rows[i], kOwnKey); !key.empty()) out->ownKeys.push_back(key);
    // A number that is no series' number owns nothing a clash could name (clashingOf reads the
    // local number the same way), so every row's text is indexed; the serials' index beside them.
    auto ids = std::async(std::launch::async, [&out] {
        out->ids.emplace(out->idTexts);
        out->keys.emplace(out->ownKeys);
    });
    auto bySerial = std::async(std::launch::async, [&out, &serials] {
        out->serialOwners.reserve(serials.size());
        for (std::size_t i = 0; i < serials.size(); ++i) {
            if (serials[i] == 0) continue;
            out->serialOwners.emplace(serials[i], i);
            if (DocNumbering::counts(serials[i])) out->highestSerial = std::max(out->highestSerial, serials[i]);
        }
    });
    out->owners.emplace(out->numberTexts);
    ids.get();
    bySerial.get();
    return out;
}

// The stored rows in their identities and numbers: those that are the pulled rows at their places
// take the pulled rows' reading, only the others are read here.
ReadRows storedFieldsOf(const std::vector<std::string_view>& stored, const PulledNumbers& pulled) {
    ReadRows out;
    out.borrowed = pulled.fields;
    out.from = samePlaces(stored, pulled.rows.rows);
    std::vector<std::string_view> others;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (out.from[i] >= 0) continue;
        out.from[i] = -1 - static_cast<std::int64_t>(others.size());
        others.push_back(stored[i]);
    }
    out.own = idsAndNumbers(others, pulled.serial);
    return out;
}

using doc_numbering_detail::Clash;
using doc_numbering_detail::Clashes;

// Whether a pulled row is the record `who` (identityOf).
bool pulledHolds(const PulledNumbers& pulled, const Identity& who) {
    if (who.none()) return false;
    const auto& index = who.ownKey ? pulled.keys : pulled.ids;
    return index->find(who.text) != store::KeyIndex::npos;
}

// The local rows (identity, number and serial) not among the pulled rows whose number, or serial,
// a pulled row of another identity (or of none) holds, by their places; and the highest numbers
// the local rows hold. A local row of no identity is never renumbered: nothing tells it from the
// pulled row holding its number.
Clashes clashingOf(const ReadRows& local, const PulledNumbers& pulled) {
    const std::size_t parts = partsFor(local.size());
    std::vector<std::vector<Clash>> found(parts);
    std::vector<std::vector<SeriesNumber>> highest(parts);
    std::vector<qint64> highestSerial(parts, 0);
    inParts(local.size(), true, parts, [&](std::size_t from, std::size_t to, std::size_t part) {
        for (std::size_t i = from; i < to; ++i) {
            const std::string_view number = textIn(local[i], "docNo");
            const auto read = seriesNumberOf(number);
            if (read) raiseIn(highest[part], *read);
            const qint64 serial = serialIn(local[i], pulled.serial);
            if (DocNumbering::counts(serial)) highestSerial[part] = std::max(highestSerial[part], serial);
            // No pulled row is this record: any pulled row holding its number or serial is another.
            const Identity who = identityOf(local[i]);
            if (who.none() || pulledHolds(pulled, who)) continue;
            Clash clash{i, nullptr, false};
            if (read && pulled.owners->find(number) != store::KeyIndex::npos) clash.series = read->series;
            if (serial != 0) clash.serial = pulled.serialOwners.contains(serial);
            if (clash.series || clash.serial) found[part].push_back(clash);
        }
    });
    Clashes out;
    for (const auto& part : found) out.rows.insert(out.rows.end(), part.begin(), part.end());
    out.stored = joined(highest);
    out.storedSerial = *std::max_element(highestSerial.begin(), highestSerial.end());
    return out;
}

// The numbered list stored under `key` of database `db`, if it is one.
const kavlo::books::StorageKey* numberedList(const QString& db, const QString& key) {
    for (const kavlo::books::StorageKey& k : kavlo::books::kNumberedLists)
        if (k.databaseName() == db && k.name() == key) return &k;
    return nullptr;
}

bool isNumberedList(const QString& db, const QString& key) { return numberedList(db, key) != nullptr; }

// The stored list as its rows' texts, each parsed when first reached, read on workers. A stored
// text that is not a list of records fails the settling and stays as it is (the books' read keeps
// such a text aside); the books' read then finds the list known.
QCoro::Task<RecordList> storedRowsOf(LocalDb& database, kavlo::books::Books& books, kavlo::books::StorageKey key) {
    co_await database.lists().loadAsync(key.name());
    co_return co_await books.readAsync(key, false);
}

}  // namespace

struct DocNumbering::PulledRead {
    std::shared_ptr<const std::string> text;
    QFuture<std::shared_ptr<std::shared_ptr<const PulledNumbers>>> numbers;  // offthread::start's
    PulledRead() = default;
    PulledRead(const PulledRead&) = delete;
    PulledRead& operator=(const PulledRead&) = delete;
    // A reading nobody took is let go on a worker (100,000 rows freed here would hold the window);
    // one still under way is let go by its worker.
    ~PulledRead() {
        QThreadPool::globalInstance()->start([numbers = std::move(numbers), text = std::move(text)]() mutable {
            numbers = {};
            text.reset();
        });
    }
};

std::shared_ptr<DocNumbering::PulledRead> DocNumbering::readPulledAhead(const QString& db, const QString& key,
                                                                        std::shared_ptr<const std::string> pulled) {
    if (!pulled || !isNumberedList(db, key)) return nullptr;
    auto read = std::make_shared<PulledRead>();
    read->text = pulled;
    const SerialList* serial = kavlo::books::serialListOf(*numberedList(db, key));
    read->numbers = offthread::start(QThreadPool::globalInstance(), [pulled = std::move(pulled), what = key.toStdString(), serial] {
        return numbersOf(pulled, what, serial);
    });
    return read;
}

QCoro::Task<int> DocNumbering::settlePulled(QString db, QString key, std::shared_ptr<const std::string> pulled,
                                            std::shared_ptr<PulledRead> ahead) {
    const int settled = co_await settlePulledNumbers(db, key, pulled, std::move(ahead));
    // The official serials are held by the documents and by the contracts' instalments alike.
    if (!pulled || !isNumberedList(db, key)) co_return settled;
    const kavlo::books::StorageKey list = *numberedList(db, key);
    if (list != kavlo::books::keys::instDocuments && list != kavlo::books::keys::contracts) co_return settled;
    std::unique_ptr<kavlo::books::Books> own;
    if (!books_) own = std::make_unique<kavlo::books::Books>(store_);
    co_return settled + co_await kavlo::books::settlePulledOfficialSerials(books_ ? *books_ : *own, list, std::move(pulled));
}

QCoro::Task<int> DocNumbering::settlePulledNumbers(QString db, QString key, std::shared_ptr<const std::string> pulled,
                                                   std::shared_ptr<PulledRead> ahead) {
    if (!pulled || !isNumberedList(db, key)) co_return 0;
    const kavlo::books::StorageKey listKey = *numberedList(db, key);
    // The books this numbering writes through, else books made for this settling.
    std::unique_ptr<kavlo::books::Books> own;
    if (!books_) own = std::make_unique<kavlo::books::Books>(store_);
    kavlo::books::Books& books = books_ ? *books_ : *own;
    QElapsedTimer timer;
    timer.start();
    // The pulled text is read alone (on workers, most often while the pull merged it), the stored
    // rows as the store holds them after the merge, as their texts: no whole text is built for
    // this, and only the rows given a new number or serial are ever parsed.
    const bool readEarly = ahead && ahead->text == pulled;
    if (!readEarly) ahead = readPulledAhead(db, key, pulled);
    RecordList list = co_await storedRowsOf(store_.byName(db), books, listKey);
    const qint64 loaded = timer.elapsed();
    std::shared_ptr<const PulledNumbers> numbers = co_await offthread::take(ahead->numbers);
    ahead.reset();
    const qint64 read = timer.elapsed();
    // The pulled rows are let go on a worker: 100,000 records freed here would hold the window.
    struct LetGo {
        std::shared_ptr<const PulledNumbers>& numbers;
        ~LetGo() {
            QThreadPool::globalInstance()->start([numbers = std::move(numbers)]() mutable { numbers.reset(); });
        }
    } letGo{numbers};

    // A renumbering is written only if no counter it gave from moved after it read them (a sale
    // numbered here meanwhile, written on a worker): then it is made again from the stored rows.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) list = co_await storedRowsOf(store_.byName(db), books, listKey);
        const qint64 compareFrom = timer.elapsed();
        struct Found {
            std::shared_ptr<const ReadRows> stored;
            Clashes clashing;
        };
        // The list's rows are its image's rows, place for place: the clashes are found by place.
        Found found = co_await offthread::run([image = list.rows.trackedImage(), numbers] {
            Found out;
            auto stored = std::make_shared<ReadRows>(
                storedFieldsOf(image ? image->rows.flat() : std::vector<std::string_view>(), *numbers));
            out.clashing = clashingOf(*stored, *numbers);
            out.stored = std::move(stored);
            return out;
        });
        qCDebug(kavloSync).noquote() << "pull:" << key << "numbers: stored rows loaded in" << loaded << "ms, the pulled rows"
                                     << (readEarly ? "read during the merge, waited for" : "read in") << read - loaded << "ms,"
                                     << found.stored->own.size() << "of" << found.stored->size()
                                     << "stored rows not the pulled ones, compared in" << timer.elapsed() - compareFrom << "ms,"
                                     << found.clashing.rows.size() << "clashing";
        QThreadPool::globalInstance()->start([stored = std::move(found.stored)]() mutable { stored.reset(); });

        std::optional<int> settled;
        {
            co_await queue_->turn();
            JobQueue::Release release{*queue_};
            try {
                settled = co_await settleClashes(books, listKey, *numbers, found.clashing, std::move(list));
            } catch (const kavlo::books::CountersMoved&) {
                if (attempt == kAttempts) throw;
                qCInfo(kavloSync).noquote() << "pull:" << key << "a counter moved while clashing numbers were given; given again";
            }
        }
        if (settled) co_return *settled;
    }
}

namespace {

// What a worker threw, handed back to the awaiting thread.
struct Thrown {
    std::exception_ptr error;
    void rethrow() const {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace

QCoro::Task<> DocNumbering::writeRaise(kavlo::books::Books& books, std::optional<Json> counters,
                                       const kavlo::books::SerialList* serial, qint64 storedSerial, qint64 serialTo) {
    const bool serialRaised = serial && serialTo > storedSerial;
    if (!counters && !serialRaised) co_return;
    kavlo::books::PreparedChange change(books);
    if (counters)
        change.putText(kavlo::books::keys::docCounters, [raisedTo = std::move(*counters)](const std::optional<std::string>& stored) {
            return std::optional<std::string>(raisedCountersText(stored, raisedTo));
        });
    if (serialRaised) change.useSerial(serial->counter, serialTo);
    co_await change.commit();
}

int DocNumbering::renumberAt(TrackedRows& rows, const std::vector<std::pair<std::size_t, const DocSeries*>>& at, Json& counters) {
    std::unordered_map<std::size_t, const DocSeries*> seriesAt;
    std::vector<std::size_t> collected;
    for (const auto& [i, series] : at) {
        if (i >= rows.size() || !series) continue;
        rows[i]["docNo"] = "";
        seriesAt.emplace(i, series);
        collected.push_back(i);
    }
    Access access = trackedAccess(rows, nullptr, {});
    access.seriesOf = [seriesAt = std::move(seriesAt)](std::size_t i) -> const DocSeries* {
        const auto it = seriesAt.find(i);
        return it == seriesAt.end() ? nullptr : it->second;
    };
    // The caller raised the counters past every number the rows hold: no row else is read.
    const Highest none;
    bool changed = false;
    return numberRows(access, collected, counters, changed, &none);
}

// The counters raised past the pulled numbers, and the clashing records renumbered (under the
// numbering's turn): yields how many records were renumbered.
QCoro::Task<int> DocNumbering::settleClashes(kavlo::books::Books& books, kavlo::books::StorageKey listKey,
                                             const PulledNumbers& numbers, const Clashes& clashing, RecordList list) {
    using kavlo::books::PreparedChange;
    const Json seen = loadCounters();
    Json counters = seen;
    bool raised = false;
    const auto raiseTo = [&counters, &raised](const Highest& highest) {
        for (const ParsedDocNo& h : highest) {
            if (counterOf(counters, h.prefix) < h.number) {
                counters[json::str(h.prefix)] = h.number;
                raised = true;
            }
        }
    };
    // Past every number the pulled rows and the stored rows hold: a counter the pull's own text
    // left below a number this device gave (a server that keeps the last write it was sent may
    // hold another device's older counter) is raised again here.
    raiseTo(numbers.highest);
    raiseTo(clashing.stored);
    // The serial counter the same way, past every pulled and stored serial: a serial is taken from
    // the counter alone, so nothing else raises it past the sales this device holds.
    const kavlo::books::SerialList* serial = numbers.serial;
    const qint64 storedSerial = serial ? kavlo::books::serialOf(books.text(serial->counter)) : 0;
    qint64 serialCounter = std::max({storedSerial, numbers.highestSerial, clashing.storedSerial});
    if (clashing.empty()) {
        co_await writeRaise(books, raised ? std::optional<Json>(counters) : std::nullopt, serial, storedSerial, serialCounter);
        co_return 0;
    }

    // The clashing records numbered anew from the counters so raised, and given the serials after
    // the pulled ones, oldest first, on a worker: only their rows are parsed, and only they are
    // written.
    const Json raisedTo = counters;
    const qint64 serialRaisedTo = serialCounter;
    std::vector<std::pair<std::size_t, const DocSeries*>> renumbered;
    std::vector<std::size_t> newSerials;
    QStringList gave;
    for (const Clash& c : clashing.rows) {
        if (c.series) {
            renumbered.emplace_back(c.at, c.series);
            if (!gave.contains(c.series->prefix)) gave << c.series->prefix;
        }
        if (c.serial) newSerials.push_back(c.at);
    }
    struct Given {
        Thrown thrown;
        Json counters;
        qint64 serialCounter = 0;
    };
    Given given = co_await offthread::run([&list, renumbered, newSerials, counters, serialCounter, serial]() mutable {
        Given out;
        try {
            renumberAt(list.rows, renumbered, counters);
            std::stable_sort(newSerials.begin(), newSerials.end(), [&list](std::size_t a, std::size_t b) {
                return compareDates(dateOf(std::as_const(list.rows)[a]), dateOf(std::as_const(list.rows)[b])) < 0;
            });
            for (const std::size_t i : newSerials) {
                serialCounter = nextAfter(serialCounter, serial->counter.name());
                list.rows[i][serial->member] = serialCounter;
            }
        } catch (...) {
            out.thrown.error = std::current_exception();
        }
        out.counters = std::move(counters);
        out.serialCounter = serialCounter;
        return out;
    });
    bool usedUp = false;
    try {
        given.thrown.rethrow();
    } catch (const NumbersUsedUp&) {
        usedUp = true;
    }
    if (usedUp) {
        // No new number is left to give: the clash stays, the counters are still raised past the
        // pulled numbers.
        memory::releaseOnWorker(std::move(list));
        co_await writeRaise(books, raised ? std::optional<Json>(raisedTo) : std::nullopt, serial, storedSerial, serialRaisedTo);
        given.thrown.rethrow();
    }
    counters = std::move(given.counters);
    serialCounter = given.serialCounter;

    // The counters stored raised to ours, refused when one that gave numbers here moved since it
    // was read; the serial counter the same.
    const auto countersStep = [seen, counters, gave](const std::optional<std::string>& stored) {
        return std::optional<std::string>(givenCountersText(stored, seen, counters, gave));
    };
    const bool together = listKey.databaseName() == kavlo::books::keys::docCounters.databaseName();
    // Two files share no transaction: then the counters go first, so no number this device gives
    // out afterwards is one the list may still come to hold.
    if (!together) {
        PreparedChange first(books);
        first.putText(kavlo::books::keys::docCounters, countersStep);
        co_await first.commit();
    }
    PreparedChange change(books);
    change.add(listKey, std::move(list));
    change.numberNothing();
    if (together) change.putText(kavlo::books::keys::docCounters, countersStep);
    if (!newSerials.empty()) {
        change.putText(serial->counter, [storedSerial, serialCounter](const std::optional<std::string>& stored) {
            const qint64 now = kavlo::books::serialOf(stored);
            if (now > storedSerial) throw kavlo::books::CountersMoved();
            return now < serialCounter ? std::optional<std::string>(kavlo::books::serialText(serialCounter)) : std::nullopt;
        });
    } else if (serial && serialCounter > storedSerial) {
        change.useSerial(serial->counter, serialCounter);
    }
    co_await change.commit();
    co_return static_cast<int>(clashing.rows.size());
}
