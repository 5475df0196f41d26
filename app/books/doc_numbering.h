#pragma once
// Document numbers ("SI-000042"): the 25 series, the per-prefix counters shared by every module
// and database (stored as "kavlo_doc_counters" in the main database and synced like any blob), the
// numbering of a list just before it is saved, and the parsing and matching of typed numbers.
// The parsing and matching are plain functions; the numbering is an object given the device's
// store (its counters), owned by the application context, running one job at a time. It writes
// its counters (and the lists a pull made it renumber) through the books that number with it
// (books::Books given this object), or through books made for the write when none do.

#include "books/storage_keys.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

class LocalStore;
namespace kavlo::books {
class Books;
struct SerialList;
}
// What a pull's settling reads of a pulled list and finds clashing (doc_numbering.cpp).
namespace doc_numbering_detail {
struct PulledNumbers;
struct Clashes;
}  // namespace doc_numbering_detail

struct DocSeries {
    QString key;     // "sales_invoice"
    QString prefix;  // "SI"
    int width = 6;

    // prefix + "-" + the number left-filled with "0" to six digits (longer numbers keep every digit).
    QString format(qint64 number) const;
    // "DocSeries(sales_invoice → SI)"
    QString toString() const;
};

class DocSeriesRegistry {
public:
    // Every series, in the fixed order lookups walk.
    static const std::vector<DocSeries>& all();
    // The series whose prefix equals the text trimmed and upper-cased.
    static const DocSeries* byPrefix(const QString& text);
    static const DocSeries* byKey(const QString& key);
    // A registered series by its key; the key must be one of the 25.
    static const DocSeries& series(const QString& key);
};

// A counter that has given out its last number: the number asked for is refused (nothing is
// written), as a number given twice or one the reading of numbers does not read back would be
// worse. `what` names the series ("SI") or the serial counter.
class NumbersUsedUp : public std::runtime_error {
public:
    explicit NumbersUsedUp(const QString& what);
};

struct ParsedDocNo {
    QString prefix;
    qint64 number = 0;
    bool operator==(const ParsedDocNo&) const = default;
};

class DocNumbering {
public:
    // `store` must outlive this object.
    explicit DocNumbering(LocalStore& store);
    ~DocNumbering();
    DocNumbering(const DocNumbering&) = delete;
    DocNumbering& operator=(const DocNumbering&) = delete;

    static inline const QString kCountersKey = kavlo::books::keys::docCounters.name();

    // The last number a counter gives out, document numbers and serials alike: well inside what
    // the reading of numbers takes (twelve digits) and what a double holds exactly. A record's
    // number past it is read, matched and checked against pulled numbers like any other but never
    // raises a counter: no device makes such a number, so leaving it out gives no number twice,
    // and one typed or pulled far ahead does not use a series up. A stored counter past it (raised
    // so by an earlier release) reads as none, as an unreadable one does: the numbering raises it
    // again past the numbers of the list it numbers.
    static constexpr qint64 kLastNumber = 999'999'999;
    // Whether a number a record holds raises the counters.
    static constexpr bool counts(qint64 number) { return number >= 0 && number <= kLastNumber; }
    // The number after `counter`; NumbersUsedUp (naming `what`) when the counter gave the last.
    static qint64 nextAfter(qint64 counter, const QString& what);

    using SeriesOf = std::function<const DocSeries*(const Json& row)>;

    // The record's "docNo" when it is a text, else "".
    static QString of(const Json* record);
    static std::optional<ParsedDocNo> parse(const QString& text);
    // The same reading of a stored UTF-8 text; plain ASCII is read without building a QString (the
    // numbering reads every number of a 100,000-row list before each save).
    static std::optional<ParsedDocNo> parseUtf8(std::string_view text);
    static bool matches(const QString& docNo, const QString& query);

    // Numbers in place the rows whose "docNo" is not a non-empty text, oldest first, after raising
    // the counters past every number already in the list; yields how many it numbered. `series`
    // applies to every row; otherwise `seriesOf` is asked per row (none leaves the row alone).
    // The rows must stay alive until the task has finished. Storage errors fail the task.
    QCoro::Task<int> stampMaps(std::vector<Json>& rows, const DocSeries* series, SeriesOf seriesOf = {});
    // The same for a stored list's rows: only the rows given a number count as changed.
    QCoro::Task<int> stampMaps(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf = {});

    // Numbers in place against `counters` (raised first past every number already in the rows),
    // without storing them: the caller writes the counters in the same transaction as the rows
    // (books::BooksChange). Synchronous; yields how many it numbered. Every number of the rows is
    // read (the member below reads only the rows changed since a list image whose numbers it knows).
    static int stampWith(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf, Json& counters);
    // What a numbering read of a list: the highest number of each prefix its rows hold and the
    // rows left without a number (ascending).
    struct ListNumbers {
        std::vector<ParsedDocNo> highest;
        std::vector<std::size_t> unnumbered;
    };
    // The same, handing out what the rows hold once numbered, for rememberSaved. The rows' numbers
    // are read only where they changed since the image they are tracked against; that image's
    // numbers are taken as known (remembered, read ahead) or read from its texts (the numbers
    // alone). Rows tracked against no image are read whole. A number the image held still counts
    // where the rows no longer hold it.
    int stampWith(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf, Json& counters, ListNumbers* numbers);
    // After rows numbered by stampWith were written exactly as given (nothing another writer stored
    // was merged in) and tracked against the image written: that image holds `numbers`, so the
    // next numbering of these rows reads only the rows changed after it. A save that merged must
    // not call this (the merged rows' numbers were never read).
    void rememberSaved(const TrackedRows& rows, ListNumbers numbers);
    // Reads the numbers `image` holds now on a worker, so the first numbering of rows read from
    // it finds them read: a busy shop's first sale does not read the numbers of 100,000 sales on
    // the window.
    void readNumbersAhead(store::ImagePtr image);
    // Reads on a worker the numbers of the image `rows` are tracked against, unless they are known
    // (rows read again on the window, rows a pull's settling wrote): a change then numbers its rows
    // reading only those it changed. At 10,000 sales the first sale after a pull read every sale's
    // number on the window (0.4-0.6 s).
    QCoro::Task<> readNumbersOf(const TrackedRows& rows);
    // The counters as stored ("kavlo_doc_counters"): prefix -> whole number; unreadable entries and
    // entries past kLastNumber (or below 0) dropped.
    static Json countersOf(const std::optional<std::string>& text);
    // The stored counters, each raised to ours where ours is higher: no counter ever goes back, and
    // a raise made meanwhile by a pull is kept.
    static std::string raisedCountersText(const std::optional<std::string>& stored, const Json& ours);
    // The same for counters that gave numbers away from the writer's thread: `seen` the counters
    // the numbering started from, `raised` where it left them, `gave` the prefixes it gave numbers
    // of. kavlo::books::CountersMoved when a counter of `gave` is stored past the one seen: another
    // writer gave numbers of it meanwhile, maybe the same ones.
    static std::string givenCountersText(const std::optional<std::string>& stored, const Json& seen, const Json& raised,
                                         const QStringList& gave);
    // After a pull applied the list `key` of database `db` (`pulled`: the server's text of it):
    // raises the counters past every number the pulled rows and the stored rows hold (the pull's
    // own text of the counters may be another device's, below ours), then gives a new number to
    // each local record of the list whose number a pulled record of another identity holds (a sale
    // this device numbered while the other till gave the same number; the pulled one was pushed
    // first, so ours, not pushed yet, moves), and writes the records it changed. A record's
    // identity is its "id", else the merge's own key of it (the "k" of its bookkeeping,
    // store/row_sync.h), never equal to an id: a product the sheet made here without an id while
    // the other till made one with the same number moves as a sale does. A record with neither is
    // never renumbered. Lists that carry no numbers are left alone. A list whose records also carry
    // a serial (books/numbered_lists.h: a sale's "invoiceSerial", the number its invoice prints) has
    // the serial counter raised the same way past every pulled and stored serial, and a local
    // record whose serial a pulled record of another identity holds takes the next serial. Yields
    // how many records it renumbered (a new number, a new serial or both). No record is ever
    // dropped, and a renumbered record keeps its id and the merge's own key: other devices take it
    // for the same record. Only the rows without an id are read in their own key: a list whose rows
    // all have one (the sales) costs a look at each row's id, as before.
    // The stored rows are compared as their texts and only the records given a new number or
    // serial are parsed; the comparison, the renumbering and the write run on workers (a
    // kavlo::books::PreparedChange), the calling thread only hands the write over and announces it.
    // The renumbered records and the counters (the serial counter too) are written in one
    // transaction (a list of another database than the counters' is written after them): a write
    // that fails leaves both as they were, and the next settling of the list gives the same numbers.
    // `ahead`, when given, is readPulledAhead's reading of the same text, started while the pull
    // merged the list; any other reading is ignored and the text read here.
    // The institution's documents also carry official serials, settled after their numbers
    // (books/official_serials.h).
    struct PulledRead;
    QCoro::Task<int> settlePulled(QString db, QString key, std::shared_ptr<const std::string> pulled,
                                  std::shared_ptr<PulledRead> ahead = nullptr);
    // Starts reading a pulled list's rows in their identities and numbers on workers, before the
    // list is merged (what settlePulled reads of the pulled text alone). Null for a list without
    // numbers.
    static std::shared_ptr<PulledRead> readPulledAhead(const QString& db, const QString& key,
                                                       std::shared_ptr<const std::string> pulled);

    // The same for objects of any type, through the caller's readers and writer. Objects whose
    // number, trimmed, is empty are numbered.
    template <typename T>
    QCoro::Task<int> stampObjects(std::vector<T>& objects, std::function<std::optional<QString>(const T&)> creationOf,
                                         std::function<QString(const T&)> numberOf,
                                         std::function<const DocSeries*(const T&)> seriesOf,
                                         std::function<void(T&, const QString&)> writeNumber) {
        Access access;
        access.count = [&objects] { return objects.size(); };
        access.isNumbered = [&objects, numberOf](std::size_t i) { return !numberOf(objects[i]).trimmed().isEmpty(); };
        access.number = [&objects, numberOf](std::size_t i) { return numberOf(objects[i]); };
        access.creationKey = [&objects, creationOf](std::size_t i) { return creationOf(objects[i]); };
        access.seriesOf = [&objects, seriesOf](std::size_t i) { return seriesOf(objects[i]); };
        access.write = [&objects, writeNumber](std::size_t i, const QString& n) { writeNumber(objects[i], n); };
        return stampIndexed(std::move(access));
    }

    // Creation order of unnumbered rows: the first non-empty date member, else the id of a row
    // with no "docNo" member; nothing otherwise.
    static std::optional<QString> dateOf(const Json& row);
    // Negative when a comes first: dates by instant, ids by their microseconds, else as texts;
    // a missing key sorts last.
    static int compareDates(const std::optional<QString>& a, const std::optional<QString>& b);

private:
    struct Access {
        std::function<std::size_t()> count;
        std::function<bool(std::size_t)> isNumbered;
        std::function<QString(std::size_t)> number;
        // The row's number read, when the rows can give it more cheaply than isNumbered + number.
        std::function<std::optional<ParsedDocNo>(std::size_t)> parsedNumber;
        // The readers only read and may run on several threads at once (a long list is read in
        // parts side by side).
        bool parallelReads = false;
        std::function<std::optional<QString>(std::size_t)> creationKey;
        std::function<const DocSeries*(std::size_t)> seriesOf;
        std::function<void(std::size_t, const QString&)> write;
    };
    class JobQueue;
    // The numbers read of list images (see the .cpp), shared with the workers reading ahead.
    class ImageCache;
    // Every number of `image`, kept in `images` (a worker's part).
    static void readWholeImage(ImageCache& images, const store::ImagePtr& image);
    friend class kavlo::books::Books;

    QCoro::Task<int> stampIndexed(Access access);
    // Reading from `read`, numbering through `write`.
    static Access jsonAccess(std::function<const std::vector<Json>&()> read, std::function<Json&(std::size_t)> write,
                             const DocSeries* series, SeriesOf seriesOf);
    // The same reading `count` rows one by one through `row`.
    static Access rowAccess(std::function<std::size_t()> count, std::function<const Json&(std::size_t)> row,
                            std::function<Json&(std::size_t)> write, const DocSeries* series, SeriesOf seriesOf);
    // A stored list's rows: read without being parsed all at once, numbered in place.
    static Access trackedAccess(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf);
    int runJob(const Access& access, const std::vector<std::size_t>& collected);
    // Raises `counters` past the rows' numbers, then numbers the collected rows; `changed` tells
    // whether a counter moved.
    // `readAlready`: the highest numbers of the rows, when the caller has read them; `after`: those
    // numbers once the rows are numbered.
    static int numberRows(const Access& access, const std::vector<std::size_t>& collected, Json& counters, bool& changed,
                          const std::vector<ParsedDocNo>* readAlready = nullptr, std::vector<ParsedDocNo>* after = nullptr);
    static std::vector<ParsedDocNo> highestOf(const Access& access);
    static std::vector<std::size_t> unnumbered(const Access& access);
    // stampWith, reading and keeping the numbers of list images in `images` when given.
    static int stampTracked(TrackedRows& rows, const DocSeries* series, SeriesOf seriesOf, Json& counters,
                            ListNumbers* numbers, ImageCache* images);
    // settlePulled's numbers, serials and counters (all but the official serials).
    QCoro::Task<int> settlePulledNumbers(QString db, QString key, std::shared_ptr<const std::string> pulled,
                                         std::shared_ptr<PulledRead> ahead);
    using PulledNumbers = doc_numbering_detail::PulledNumbers;
    using Clashes = doc_numbering_detail::Clashes;
    // settlePulled's part under the numbering's turn: the counters raised and the clashing records
    // of `list` (read as its texts; the clashes name its rows by place) renumbered, the rows and the
    // transaction on workers. kavlo::books::CountersMoved when a counter it gave from moved before
    // its write (nothing was written; the stored rows are compared again).
    QCoro::Task<int> settleClashes(kavlo::books::Books& books, kavlo::books::StorageKey listKey, const PulledNumbers& numbers,
                                   const Clashes& clashing, RecordList list);
    // The counters raised to `counters` (when given) and the serial counter to `serialTo` (when
    // past `storedSerial`), alone, written on a worker.
    static QCoro::Task<> writeRaise(kavlo::books::Books& books, std::optional<Json> counters,
                                    const kavlo::books::SerialList* serial, qint64 storedSerial, qint64 serialTo);
    // Gives each row at the places `at` names the next number of the series named beside it, oldest
    // first, against `counters`, which the caller raised past every number the rows hold: the
    // numbering's own rule, reading and parsing those rows alone. Yields how many it numbered.
    static int renumberAt(TrackedRows& rows, const std::vector<std::pair<std::size_t, const DocSeries*>>& at, Json& counters);
    Json loadCounters();
    // The stored counters raised to `counters`, through the books.
    void persistCounters(const Json& counters);
    // `write` given the books this numbering writes through: those that number with it, else
    // books made for this one write (a numbering made alone holds none: the store may go first).
    void throughBooks(const std::function<void(kavlo::books::Books&)>& write);

    LocalStore& store_;
    // The numbering jobs of this store: one runs at a time, the others wait their turn.
    std::unique_ptr<JobQueue> queue_;
    std::shared_ptr<ImageCache> images_;
    kavlo::books::Books* books_ = nullptr;  // set by the books made with this numbering
};
