#include "institution/core/institution_state.h"

#include "institution/core/institution_profile.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/write_error.h"
#include "storage/blob_merge.h"
#include "models/app_state.h"
#include "utils/log.h"

#include <QElapsedTimer>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

std::string idOf(books::StorageKey key) { return key.key; }

// A save of a list that still holds exactly what it was read or last saved as writes nothing: every
// row is the stored row at its place. A row handed out for changing stays marked so after its save
// (a pay's employee, a transfer's two accounts), so such a row counts as unchanged while it reads
// as the stored one; past a few of them the list is simply written, which costs the window less
// than reading every row.
constexpr std::size_t kRowsComparedAtMost = 64;

bool holdsOnlyWhatIsStored(const RecordList& list) {
    const std::vector<std::int64_t>* known = list.knownRows();
    const store::ImagePtr image = list.rows.trackedImage();
    if (!known || !image || known->size() != image->rows.size()) return false;
    std::size_t compared = 0;
    std::optional<TrackedRows> stored;  // the stored rows, each read when compared
    for (std::size_t i = 0; i < known->size(); ++i) {
        const auto at = static_cast<std::int64_t>(i);
        const std::int64_t mark = (*known)[i];
        if (mark == at) continue;
        if (store::StoredList::originOf(mark) != at || ++compared > kRowsComparedAtMost) return false;
        if (!stored) stored = TrackedRows::unreadOver(image);
        if (!BlobMerge::sameText(list.rows[i], std::as_const(*stored)[i])) return false;
    }
    return true;
}

// The older version kept these two lists in the main database.
std::optional<books::StorageKey> legacyOf(books::StorageKey key) {
    if (key == keys::instEmployees) return keys::legacyInstEmployees;
    if (key == keys::instExpenses) return keys::legacyInstExpenses;
    return std::nullopt;
}

}  // namespace

const std::array<books::StorageKey, 5>& InstitutionState::listKeys() {
    static const std::array<books::StorageKey, 5> kKeys{keys::instEmployees, keys::instExpenses, keys::contracts,
                                                        keys::banks, keys::assets};
    return kKeys;
}

InstitutionState::InstitutionState(books::Books& books, Options options, QObject* parent)
    : QObject(parent), books_(books), options_(std::move(options)) {
    for (const books::StorageKey& key : listKeys()) lists_.emplace(idOf(key), std::make_shared<RecordList>());
    reloadTimer_.setInterval(options_.reloadEveryMs);
    connect(&reloadTimer_, &QTimer::timeout, this, [this] { reloadTick(); });
    connect(&books_, &books::Books::changed, this, [this](const QStringList& keys) { onBooksChanged(keys); });
    // Whoever tells a change of the lists (a use case, a screen, a reload) tells it through `changed`.
    connect(this, &InstitutionState::changed, this, [this] { ++listsVersion_; });
}

void InstitutionState::keepHomeFigures(quint64 version, InstDashboardFigures figures) {
    homeFigures_ = HomeFigures{version, std::move(figures)};
}

const InstDashboardFigures* InstitutionState::homeFigures(const QDateTime& now) const {
    if (!homeFigures_ || homeFigures_->version != listsVersion_ || !(now < homeFigures_->figures.holdsUntil)) return nullptr;
    return &homeFigures_->figures;
}

InstitutionState::~InstitutionState() { *alive_ = false; }

RecordList& InstitutionState::list(books::StorageKey key) {
    const auto it = lists_.find(idOf(key));
    if (it == lists_.end()) throw std::invalid_argument("not a list of the institution module");
    return *it->second;
}

void InstitutionState::start() {
    if (started_) return;
    started_ = true;
    runLoad();
}

QCoro::Task<> InstitutionState::runLoad() { co_await loadAll(); }

QCoro::Task<bool> InstitutionState::loadAll() {
    if (loadRunning_) co_return false;
    loadRunning_ = true;
    const std::shared_ptr<bool> alive = alive_;
    // What the lists were when the reads began: a save or an edit made while they are on workers
    // makes them older than the lists held.
    const quint64 savesAtRead = savesStarted_;
    const quint64 versionAtRead = listsVersion_;
    std::vector<std::pair<books::StorageKey, RecordList>> read;
    std::vector<books::StorageKey> moved;
    TextMap profile;
    try {
        for (const books::StorageKey& key : listKeys()) {
            RecordList loaded = co_await books_.readAsync(key);
            if (!*alive) co_return false;
            if (loaded.rows.empty()) {
                if (const std::optional<books::StorageKey> legacy = legacyOf(key)) {
                    const RecordList older = co_await books_.readAsync(*legacy);
                    if (!*alive) co_return false;
                    for (const Json& row : older.rows.view()) loaded.rows.push_back(row);
                    if (!older.rows.empty()) moved.push_back(key);
                }
            }
            read.emplace_back(key, std::move(loaded));
        }
        profile = loadOrgInfo(books_);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the institution's lists failed:" << e.what();
        loadRunning_ = false;
        if (loading_) {
            loadFailed_ = true;
            emit loadStateChanged();
        }
        co_return false;
    }
    if (saving_ || savesStarted_ != savesAtRead || listsVersion_ != versionAtRead) {
        // A save holds the lists now, or the lists changed or were saved since the reads began (a
        // quick save can end before a reload's reads do): the reload reads again once it may.
        loadRunning_ = false;
        reloadTimer_.start();
        co_return false;
    }
    for (auto& [key, loaded] : read) {
        // A list whose save failed keeps what the user did; its next save merges with what is stored.
        if (unsaved_.contains(key.name())) continue;
        list(key) = std::move(loaded);
    }
    profile_ = std::move(profile);
    loadRunning_ = false;
    const bool first = loading_;
    loading_ = false;
    loadFailed_ = false;
    if (first) emit loadStateChanged();
    emit changed();
    readNumbersAhead();
    // The rows of an older version's list, now the institution's own, are stored where they belong.
    if (!moved.empty()) co_await saveAll();
    co_return true;
}

QCoro::Task<> InstitutionState::readNumbersAhead() {
    // A list's first save numbers it from what its stored rows hold, read on a worker: read now, the
    // first pay or transfer goes straight to its write.
    DocNumbering* numbering = books_.numbering();
    if (!numbering) co_return;
    const std::shared_ptr<bool> alive = alive_;
    for (const books::StorageKey& key : listKeys()) {
        co_await numbering->readNumbersOf(list(key).rows);
        if (!*alive) co_return;
    }
}

void InstitutionState::refresh() {
    // The save starts first: its write goes on on a worker while the screens redraw.
    runSaves();
    emit changed();
}

QCoro::Task<> InstitutionState::runSaves() { co_await saveAll(); }

QCoro::Task<QStringList> InstitutionState::saveAll() {
    if (saving_) {
        saveAgain_ = true;
        co_return QStringList{};
    }
    saving_ = true;
    ++savesStarted_;
    const std::shared_ptr<bool> alive = alive_;
    // A save started goes to its end even when the module's frame closes on the way: the lists and
    // the books are held here, and this state is touched only while it lives.
    books::Books& books = books_;
    std::vector<std::pair<books::StorageKey, std::shared_ptr<RecordList>>> held;
    for (const books::StorageKey& key : listKeys()) held.emplace_back(key, lists_.at(idOf(key)));
    QStringList failed;
    QStringList written;
    QElapsedTimer took;
    took.start();
    do {
        if (*alive) saveAgain_ = false;
        failed.clear();
        for (const auto& [key, list] : held) {
            // Only the lists changed since their last save are written (a pay writes the employees
            // alone); a list whose save failed is written again, whatever changed since.
            const bool kept = *alive && unsaved_.contains(key.name());
            if (!kept && holdsOnlyWhatIsStored(*list)) continue;
            written << key.name();
            books::BooksChange change(books);
            change.include(key, *list);
            std::optional<books::WriteError> error;
            try {
                co_await change.commitAsync();
            } catch (const std::exception& e) {
                qCWarning(kavloStore).noquote() << "saving the institution's list" << key.name() << "failed:" << e.what();
                error = books::writeErrorOf(e);
            }
            if (!error) {
                if (*alive) unsaved_.remove(key.name());
                continue;
            }
            failed << key.name();
            if (!*alive) continue;
            if (*error == books::WriteError::failed) {
                unsaved_.insert(key.name());
                continue;
            }
            // Another device changed a record this list changed too: the stored list is the one to
            // work on (the same rows would be refused again).
            unsaved_.remove(key.name());
            std::optional<RecordList> again;
            try {
                again = co_await books.readAsync(key);
            } catch (const std::exception& e) {
                qCWarning(kavloStore).noquote() << "reading the institution's list again failed:" << e.what();
            }
            if (*alive && again) {
                *list = std::move(*again);
                ++listsVersion_;  // figures worked out before are not this list's
            }
        }
    } while (*alive && saveAgain_);
    if (!*alive) co_return failed;
    saving_ = false;
    // The real program's benchmark times a pay and a transfer to this line.
    qCDebug(kavloStore).noquote() << "the institution's lists saved in" << took.elapsed() << "ms, written:"
                                  << (written.isEmpty() ? QStringLiteral("none") : written.join(u',')) << "failed:" << failed.size();
    if (!failed.isEmpty()) emit saveFailed(failed);
    co_return failed;
}

int InstitutionState::addOnTopCheck(std::function<bool()> check) {
    const int id = nextCheck_++;
    onTopChecks_.emplace(id, std::move(check));
    return id;
}

void InstitutionState::removeOnTopCheck(int id) { onTopChecks_.erase(id); }

bool InstitutionState::onTop() const {
    if (onTopChecks_.empty()) return true;
    for (const auto& [id, check] : onTopChecks_)
        if (check && check()) return true;
    return false;
}

void InstitutionState::onBooksChanged(const QStringList& keys) {
    // A change made here is one of this state's own saves, whose lists it holds already, unless
    // another writer of this device (the import, its undo) wrote one of the lists: then what is
    // stored is no longer what the kept list was read from.
    const bool own = books_.tellingOwnChange();
    if (own && loading_) return;  // the first load reads them as they are
    if (!own && keys.contains(keys::staffAccounts.name()) && options_.appState) options_.appState->refreshSupervisorCashBoxGrant();
    bool ours = false;
    for (const books::StorageKey& key : listKeys())
        ours = ours || (keys.contains(key.name()) && (!own || !books_.unchangedSinceRead(key, list(key))));
    if (!ours) return;
    // Asked again at every tick: a dialog, sheet or page over the module puts the reload off.
    reloadTimer_.start();
}

void InstitutionState::reloadTick() {
    if (!onTop() || saving_ || loadRunning_) return;
    reloadTimer_.stop();
    runLoad();
}

}  // namespace kavlo::institution
