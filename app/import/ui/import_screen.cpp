/*
 * Takes a spreadsheet from a picked file to stored records: its sheets are detected and mapped, a
 * dry run gives a preview, the real run stores a batch, and a history lets batches be undone. The
 * steps are coroutines that change shared state (the plans, the preview, the result, the error,
 * the history) and then have rebuild() draw the page from it. Reading and detection run on a
 * worker in load(), while preview and import both go through startRun(), which picks the section's
 * engine. A step sets the busy state before its long work and clears it last, and while it is set
 * the page's step buttons are given empty actions. Changing the mapping drops the preview, and
 * with it the import button on its card.
 */
#include "import/ui/import_screen.h"

#include "books/books.h"
#include "import/core/import_template.h"
#include "import/core/import_values.h"
#include "import/core/table_reader.h"
#include "import/ui/daftar_dialog.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/file_dialogs.h"
#include "platform/preferences.h"
#include "stock/core/stock_services.h"
#include "ui/error_view.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QLocale>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <climits>

using namespace kavlo::layout;

namespace kavlo::import {

namespace {

// A choice of the mapping that leaves the mouse wheel to the page: the wheel over a sheet's card
// scrolls the screen and never changes a kind or a column on its way (the toolkit's combo box takes
// the wheel and changes its choice, even without focus). The keyboard and the popup choose.
class MappingChoice : public QComboBox {
public:
    // Strong focus accepts Tab and a click but not the wheel, which a combo box would accept by
    // default.
    MappingChoice() { setFocusPolicy(Qt::StrongFocus); }

protected:
    // Qt hands an ignored wheel event on to the parent widget, which is how it gets to the scroll
    // area.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

KavloSnack snackOf(const QString& text, std::optional<QColor> fill = std::nullopt) {
    KavloSnack snack;
    snack.text = text;
    snack.fill = fill;
    return snack;
}

QLabel* text(const QString& value, qreal size, int weight, kavlo::Token colour, bool wrap = false) {
    kavlo::LabelOptions options;
    options.wordWrap = wrap;
    options.align = kavlo::kStartAligned;
    return kavlo::label(value, size, weight, kavlo::color(colour), nullptr, options);
}

// An empty action is allowed: the page passes one for a step that must not start now, or for a
// button that gets its action later.
KavloButton* button(const QString& label, kavlo::Icon icon, KavloButtonVariant variant, std::function<void()> action) {
    auto* b = new KavloButton(label, std::move(action));
    b->setIcon(icon);
    b->setVariant(variant);
    return b;
}

KavloCard* card(QWidget* content, std::optional<kavlo::Token> tint = std::nullopt, std::optional<QColor> border = std::nullopt) {
    auto* c = new KavloCard(content);
    c->setFlat(true);
    if (tint) c->setColor(kavlo::color(*tint));
    if (border) c->setBorderColor(*border);
    return c;
}

// A picked file's bytes, read on a worker: at most the reader's cap, in pieces (a file may grow, or
// be a device that never ends).
Result<QByteArray, ReadError> fileBytes(const QString& path) {
    const ReadLimits limits;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(ReadError::ioError);
    // Turns a large file away by its reported size before memory is reserved for it. The loop
    // checks again, because that size may be out of date or zero.
    if (file.size() > limits.maxFileBytes) return fail(ReadError::fileTooLarge);
    QByteArray bytes;
    bytes.reserve(file.size());
    for (;;) {
        const QByteArray piece = file.read(1024 * 1024);
        if (piece.isEmpty()) break;
        bytes += piece;
        // Checked after each piece of 1 MiB, so the buffer goes past the cap by no more than one
        // piece.
        if (bytes.size() > limits.maxFileBytes) return fail(ReadError::fileTooLarge);
    }
    // An empty piece ends the loop both at the end of the file and on a failed read; only the
    // file's error state tells them apart, so a half-read file is not taken for a whole one.
    if (file.error() != QFileDevice::NoError) return fail(ReadError::ioError);
    return bytes;
}

}  // namespace

// The bar, the timer and the column must exist before the first rebuild(), which fills the column.
// The page is shown without a history at first, and loadHistory() rebuilds it once the records are
// there.
ImportScreen::ImportScreen(modules::ModuleServices services, bool institution, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), institution_(institution) {
    setObjectName(QStringLiteral("importScreen"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("importProgress"));
    // A range of 0 to 0 makes Qt show a moving bar without a value, for work whose size is not
    // known yet.
    progress_->setRange(0, 0);
    progress_->setFixedHeight(3);
    progress_->setTextVisible(false);
    progress_->setVisible(false);
    progressCount_ = new QLabel(this);
    progressCount_->setObjectName(QStringLiteral("importProgressCount"));
    progressCount_->setAlignment(Qt::AlignCenter);
    progressCount_->setVisible(false);
    progressTimer_ = new QTimer(this);
    progressTimer_->setObjectName(QStringLiteral("importProgressTimer"));
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, [this] { showProgress(); });
    QScrollArea* scroll = kavlo::scrollArea(this);
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    body_ = new QWidget;
    body_->setMaximumWidth(820);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(12);
    Row{Stretch{}, grow(body_, 100), Stretch{}}.attach(page);
    scroll->setWidget(page);
    Column{progress_, progressCount_, grow(scroll)}.spacing(0).attach(this);
    if (services_.state)
        connect(services_.state, &AppState::changed, this, [this] {
            // The language or the look may have changed: every part is built again.
            if (intro_) intro_->deleteLater();
            // rebuild() reuses the intro while this pointer is set, so it has to be null for a new
            // one to be made in the new language. Clearing historyShown_ does the same for the
            // history card.
            intro_ = nullptr;
            historyShown_ = false;
            rebuild();
        });
    rebuild();
    // The task starts at once and runs on after its handle is dropped, so the constructor does not
    // wait for the history.
    auto loading = loadHistory();
    Q_UNUSED(loading);
}

// Without an app state the language is Arabic, and rebuild() then lays the page out from right to
// left.
QString ImportScreen::lang() const { return services_.state ? services_.state->locale() : QStringLiteral("ar"); }

// Looks the key up in the current language and fills its "{name}" places one after another. The
// text is fixed once made, which is why a change of language has to rebuild the page.
QString ImportScreen::t(const QString& key, const QList<std::pair<QString, QString>>& params) const {
    QString value = KavloLocalizations::t(lang(), key);
    for (const auto& [name, replacement] : params) value.replace(QLatin1Char('{') + name + QLatin1Char('}'), replacement);
    return value;
}

// Formats with the separators and digits of the page's language; any language other than Arabic
// and French uses the English form, where 12500 reads "12,500".
QString ImportScreen::count(qint64 n) const {
    const QLocale locale(lang() == u"ar" ? QLocale::Arabic : lang() == u"fr" ? QLocale::French : QLocale::English);
    return locale.toString(n);
}

QString ImportScreen::readErrorText(ReadError error) const {
    // The caps the screen reads with: the reader's own.
    const ReadLimits limits;
    // Whole mebibytes, the fraction dropped: 10,000,000 bytes are shown as 9.
    const auto mb = [this](qint64 bytes) { return count(bytes / (1024 * 1024)); };
    switch (error) {
        case ReadError::oldXls: return t(QStringLiteral("imp_old_xls"));
        case ReadError::noReader: return t(QStringLiteral("imp_no_reader"));
        case ReadError::unreadable: return t(QStringLiteral("imp_unreadable"));
        case ReadError::ioError: return t(QStringLiteral("imp_io_error"));
        case ReadError::fileTooLarge:
            return t(QStringLiteral("imp_cap_file"), {{QStringLiteral("n"), mb(limits.maxFileBytes)}, {QStringLiteral("m"), mb(limits.maxTextFileBytes)}});
        case ReadError::tooManyParts: return t(QStringLiteral("imp_cap_parts"), {{QStringLiteral("n"), count(limits.maxEntries)}});
        // One part being too large and all parts together being too large share a text, since it
        // names both caps.
        case ReadError::partTooLarge:
        case ReadError::unpackedTooLarge:
            return t(QStringLiteral("imp_cap_unpacked"), {{QStringLiteral("n"), mb(limits.maxEntryBytes)}, {QStringLiteral("m"), mb(limits.maxTotalBytes)}});
        case ReadError::elementTooLarge: return t(QStringLiteral("imp_cap_element"));
        case ReadError::tooManyRows: return t(QStringLiteral("imp_cap_rows"), {{QStringLiteral("n"), count(limits.maxRows)}});
        case ReadError::tooManyColumns: return t(QStringLiteral("imp_cap_columns"), {{QStringLiteral("n"), count(limits.maxColumns)}});
        case ReadError::tooManyStrings: return t(QStringLiteral("imp_cap_strings"), {{QStringLiteral("n"), count(limits.maxSharedStrings)}});
        case ReadError::tooMuchData: return t(QStringLiteral("imp_cap_data"), {{QStringLiteral("n"), mb(limits.maxKeptBytes)}});
    }
    return t(QStringLiteral("imp_unreadable"));
}

// The kinds this section can import. The sheet cards offer them as choices, and load() uses the
// same list to turn a detected or remembered kind that is not offered into skip, so the two must
// stay in agreement.
std::vector<ImportKind> ImportScreen::kinds() const {
    if (institution_) return InstImportEngine::kindsFor(institutionType());
    return {kAllKinds.begin(), kAllKinds.end()};
}

std::optional<QString> ImportScreen::institutionType() const {
    return services_.state ? services_.state->institutionType() : std::nullopt;
}

// The preview and the import both start here with the same plans, texts and choices for existing
// records, so the dry run counts what the import would do with them. It is no coroutine itself: it
// reads the screen's state at the call and hands back the engine's own task.
QCoro::Task<Result<ImportResult, ImportError>> ImportScreen::startRun(bool dryRun, std::shared_ptr<ImportProgress> progress) {
    // Only the real run gives the engine the file's name; a dry run passes an empty one.
    const QString file = dryRun ? QString() : fileName_.value_or(QString());
    if (institution_)
        return InstImportEngine::apply(InstImportServices{*services_.books, services_.clock}, active(), texts(), institutionType(),
                                       {existingProducts_, existingParties_}, dryRun, file, std::move(progress));
    return ImportEngine::apply(services(), active(), texts(), {existingProducts_, existingParties_}, dryRun, file, std::move(progress));
}

// Stored data that cannot be read has a message of its own; the other errors share the general
// one.
QString ImportScreen::failureText(ImportError error) const {
    if (error == ImportError::unreadableStored) return t(QStringLiteral("inst_imp_unreadable"));
    return t(QStringLiteral("imp_failed"));
}

// The plans a run will use. A sheet that is skipped or lacks a required column is left out without
// an error, though its card still shows on the page; when nothing remains, rebuild() gives the
// preview button no action. The plans are copied, so an edit to plans_ afterwards does not change
// the returned list.
std::vector<SheetPlan> ImportScreen::active() const {
    std::vector<SheetPlan> out;
    for (const SheetPlan& plan : plans_)
        if (plan.kind != ImportKind::skip && plan.missingRequired().isEmpty()) out.push_back(plan);
    return out;
}

// Bundles the shop engine's needs for one call. The books are passed on by dereferencing the
// pointer, so it must be set before a shop run or undo starts.
ImportServices ImportScreen::services() const {
    stock::StockServices& stock = stock::servicesOf(services_);
    return ImportServices{*services_.books, stock.lots, stock.ledger, services_.clock};
}

// The lookup function captures the language by value, so it does not need the screen and one run
// keeps one language even if the app's language changes meanwhile.
ImportTexts ImportScreen::texts() const {
    const QString language = lang();
    return ImportTexts{KavloLocalizations::t(language, "imp_label"), language,
                       [language](const QString& key) { return KavloLocalizations::t(language, key); }};
}

// Ends with a rebuild because the buttons' actions depend on busy_. A step should therefore set
// its results first and call this with false last, so that one rebuild shows both. Leaving the
// busy state also drops the progress and puts the bar back to its thin, uncounted form for the
// next step.
void ImportScreen::setBusy(bool busy) {
    busy_ = busy;
    progress_->setVisible(busy);
    if (!busy) {
        running_.reset();
        progressTimer_->stop();
        progressCount_->setVisible(false);
        progress_->setRange(0, 0);
        progress_->setFixedHeight(3);
    }
    rebuild();
}

// Called after setBusy(true), which shows the bar; the timer then polls until setBusy(false) stops
// it. Reading a file does not call this, so its bar moves without a count.
void ImportScreen::follow(std::shared_ptr<ImportProgress> progress) {
    running_ = std::move(progress);
    progressTimer_->start();
}

// Polls the counters of the running engine every 100 ms. They are atomics because the engine may
// change them while they are read, and relaxed loads are enough since the values are only
// displayed. A tick that finds no run does nothing.
void ImportScreen::showProgress() {
    if (!running_) return;
    // Tested before the counts: while storing, done and total may still hold the finished rows,
    // and showing them would look like a bar stuck at its end.
    if (running_->writing.load(std::memory_order_relaxed)) {
        // Every row is handled and the result is being stored: the bar moves, the words say so.
        progress_->setFixedHeight(6);
        progress_->setRange(0, 0);
        progressCount_->setText(t(QStringLiteral("imp_writing")));
        progressCount_->setVisible(true);
        return;
    }
    const std::size_t total = running_->total.load(std::memory_order_relaxed);
    if (total == 0) return;  // still reading the lists: the bar keeps moving without a count
    // The two counters are loaded one after the other and need not belong to the same moment, so
    // done is held to the total and the bar cannot pass its end.
    const std::size_t done = std::min(running_->done.load(std::memory_order_relaxed), total);
    progress_->setFixedHeight(6);
    // The bar takes an int, so larger totals are capped for it, while the label below keeps the
    // full numbers: 250 of 1000 reads "250 / 1,000" in English.
    progress_->setRange(0, int(std::min<std::size_t>(total, INT_MAX)));
    progress_->setValue(int(std::min<std::size_t>(done, INT_MAX)));
    progressCount_->setText(count(qint64(done)) + QStringLiteral(" / ") + count(qint64(total)));
    progressCount_->setVisible(true);
}

// The preview was counted with the earlier mapping or choices and no longer holds. Dropping it
// also removes the import button, so a changed plan has to be previewed again before it can be
// imported.
void ImportScreen::planChanged() {
    preview_.reset();
    rebuild();
}

void ImportScreen::setExistingProducts(ExistingMode mode) {
    existingProducts_ = mode;
    planChanged();
}

void ImportScreen::setExistingParties(ExistingMode mode) {
    existingParties_ = mode;
    planChanged();
}

// ---- Steps --------------------------------------------------------------------------------------

QCoro::Task<> ImportScreen::pick() {
    FileDialogOptions options;
    options.title = t(QStringLiteral("imp_pick"));
    options.filters << QStringLiteral("Excel / CSV (*.xlsx *.xls *.csv *.txt)");
    auto asking = services_.program->fileDialogs->openFile(options);
    const std::optional<QString> path = co_await kavlo::guarded(this, std::move(asking));
    // A cancelled dialog leaves the page as it was; the old plans are only cleared in load().
    if (!path) co_return;
    co_await kavlo::guarded(this, openFile(*path));
}

QCoro::Task<> ImportScreen::openFile(QString path) {
    const QString name = QFileInfo(path).fileName();
    // The source is called by load() on its worker, long after this call is made, so it holds its
    // own copies of the path and the name.
    co_await kavlo::guarded(this, load(name, [path, name]() -> Result<QByteArray, ReadError> {
        // An old workbook is refused by its name: its bytes are not read.
        if (TableReader::isOldExcel(name)) return QByteArray();
        return fileBytes(path);
    }));
}

// Takes the same road as a picked file for bytes already in memory; the name is still needed, as
// the reader and the detection are given it.
QCoro::Task<> ImportScreen::loadFile(QString name, QByteArray bytes) {
    co_await kavlo::guarded(this, load(name, [bytes]() -> Result<QByteArray, ReadError> { return bytes; }));
}

// The shared path for any source of bytes. The earlier file's plans, preview, result and error go
// first, so the rebuild inside setBusy(true) already shows a page without them. If reading fails,
// the plans stay empty and only the error is shown.
QCoro::Task<> ImportScreen::load(QString name, std::function<Result<QByteArray, ReadError>()> source) {
    error_.clear();
    plans_.clear();
    preview_.reset();
    imported_.reset();
    setBusy(true);
    // The file's bytes, reading and detection on a worker: a big workbook never holds the window.
    // Whatever fails there comes back as a failure the page shows, with its buttons back.
    auto reading = offthread::run([name, source = std::move(source)]() -> Result<std::vector<SheetPlan>, ReadError> {
        try {
            const Result<QByteArray, ReadError> bytes = source();
            // Each stage ends the worker's job with its own error, so the page can say whether
            // getting the bytes or parsing them went wrong.
            if (!bytes) return fail(bytes.error());
            auto sheets = TableReader::read(name, *bytes);
            if (!sheets) return fail(sheets.error());
            std::vector<SheetPlan> plans;
            // Each sheet is moved into a shared constant object before detection, so its rows are
            // not copied on the way into the plan.
            for (ImportSheet& sheet : *sheets) plans.push_back(ImportDetect::detect(std::make_shared<const ImportSheet>(std::move(sheet)), name));
            return plans;
        } catch (const std::bad_alloc&) {
            // This handler has to come before the one for std::exception, which is a base of
            // bad_alloc and would otherwise report a lack of memory as an unreadable file.
            qCWarning(kavloUi) << "reading an import file ran out of memory";
            return fail(ReadError::tooMuchData);
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "reading an import file failed:" << e.what();
            return fail(ReadError::unreadable);
        }
    });
    Result<std::vector<SheetPlan>, ReadError> read = co_await kavlo::guarded(this, std::move(reading));
    if (!read) {
        error_ = readErrorText(read.error());
    } else {
        const std::vector<ImportKind> offered = kinds();
        bool known = false;
        for (SheetPlan& plan : *read) {
            // Done after the worker has finished, because it reads the program's preferences. It
            // comes before the check of the kind, since a remembered mapping can bring in a kind
            // that this section does not offer.
            RememberedMapping::applyRemembered(plan, *services_.program->preferences);
            if (std::find(offered.begin(), offered.end(), plan.kind) == offered.end()) {
                plan.kind = ImportKind::skip;
                // The mapped fields belonged to the kind just dropped and mean nothing for a
                // skipped sheet.
                plan.mapping.clear();
            }
            known = known || plan.kind != ImportKind::skip;
        }
        fileName_ = name;
        plans_ = std::move(*read);
        // The plans are kept even when no sheet was recognised: the message appears above the
        // cards, and the user can still choose a kind by hand.
        if (!known) error_ = t(QStringLiteral("imp_no_sheets"));
    }
    setBusy(false);
}

QCoro::Task<> ImportScreen::runPreview() {
    // The button loses its action while busy, but this function can also be called directly; the
    // check keeps a second run from starting over the first.
    if (busy_) co_return;
    setBusy(true);
    auto progress = std::make_shared<ImportProgress>();
    follow(progress);
    auto running = startRun(true, progress);
    Result<ImportResult, ImportError> result = co_await kavlo::guarded(this, std::move(running));
    if (result) preview_ = *result;
    else error_ = failureText(result.error());
    setBusy(false);
    // Must follow setBusy(false), whose rebuild creates the preview card that is looked up by
    // name.
    if (preview_) bringIntoView(QStringLiteral("importPreview"));
}

// Waits for the event loop, since a card added by a rebuild has no final position yet. The card is
// looked up when the timer fires, not before, so a rebuild in between leaves no stale pointer; if
// no card has that name, nothing happens.
void ImportScreen::bringIntoView(const QString& name) {
    QTimer::singleShot(0, this, [this, name] {
        // The page takes its new height from the pending layout requests first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QWidget* card = body_->findChild<QWidget*>(name)) scroll_->ensureWidgetVisible(card, 0, 16);
    });
}

// Repeats the run of the preview with dryRun off, so the records are stored this time. On success
// the mapping cards give way to the result card; on failure they stay.
QCoro::Task<> ImportScreen::runImport() {
    if (busy_) co_return;
    setBusy(true);
    auto progress = std::make_shared<ImportProgress>();
    follow(progress);
    auto running = startRun(false, progress);
    Result<ImportResult, ImportError> result = co_await kavlo::guarded(this, std::move(running));
    if (!result) {
        // Nothing was stored: the plans and the preview stay for another try.
        error_ = failureText(result.error());
        setBusy(false);
        co_return;
    }
    // Mappings are remembered only once an import has been stored, so a failed try leaves the
    // remembered ones alone.
    for (const SheetPlan& plan : plans_) RememberedMapping::remember(plan, *services_.program->preferences);
    // The history with the new batch is read before the page changes, so the page is built once
    // with the result and the history together: each build of it held the window tens of ms.
    std::vector<Json> history = co_await kavlo::guarded(this, readHistory());
    // From here to the end there is no further wait, so these changes appear together in the one
    // rebuild made by setBusy(false).
    imported_ = *result;
    preview_.reset();
    plans_.clear();
    fileName_.reset();
    error_.clear();
    showHistory(std::move(history));
    setBusy(false);
}

// Each section's engine reads its own history. Like startRun(), this only hands back the engine's
// task for the caller to await.
QCoro::Task<std::vector<Json>> ImportScreen::readHistory() {
    return institution_ ? InstImportEngine::history(*services_.books) : ImportEngine::history(*services_.books);
}

// Stores the records without drawing them. Clearing the flag makes the next rebuild() replace the
// history card, so a caller must see to that rebuild.
void ImportScreen::showHistory(std::vector<Json> history) {
    history_ = std::move(history);
    historyShown_ = false;
}

// For use outside a busy step, so it rebuilds by itself; runImport() and undoBatch() call the two
// halves separately and let setBusy(false) do the drawing.
QCoro::Task<> ImportScreen::loadHistory() {
    std::vector<Json> history = co_await kavlo::guarded(this, readHistory());
    showHistory(std::move(history));
    rebuild();
}

// Removes what one batch stored, after a confirmation unless ask is false. The id is taken by
// value because the button that supplied it may be gone before the work is finished.
QCoro::Task<> ImportScreen::undoBatch(QString batchId, bool ask) {
    if (busy_) co_return;
    if (ask) {
        KavloConfirm question(t(QStringLiteral("imp_undo")), t(QStringLiteral("imp_undo_confirm")), t(QStringLiteral("imp_undo")),
                              t(QStringLiteral("cancel")));
        question.danger = true;
        auto asking = showKavloConfirm(this, question);
        const std::optional<bool> yes = co_await kavlo::guarded(this, std::move(asking));
        if (!yes || !*yes) co_return;
    }
    setBusy(true);
    auto undoing = institution_ ? InstImportEngine::undo(InstImportServices{*services_.books, services_.clock}, batchId)
                                : ImportEngine::undo(services(), batchId);
    Result<UndoResult, ImportError> result = co_await kavlo::guarded(this, std::move(undoing));
    // A failed undo leaves the history and the result card untouched, so their undo buttons come
    // back for another try.
    if (!result) {
        showAppSnack(this, snackOf(failureText(result.error()), QColor::fromRgba(kavlo::kSnackFailureFill)));
        setBusy(false);
        co_return;
    }
    std::vector<Json> history = co_await kavlo::guarded(this, readHistory());
    // The result card goes away only if it shows this batch. Undoing an older batch from the
    // history leaves the card of the latest import standing.
    if (imported_ && imported_->batchId == batchId) imported_.reset();
    showHistory(std::move(history));
    QString message = t(QStringLiteral("imp_undone"), {{QStringLiteral("n"), QString::number(result->removed)}});
    // The second sentence is added only when something was kept: 8 removed and 2 kept give both,
    // 10 removed and none kept give the first alone.
    if (result->kept >= 1) message += t(QStringLiteral("imp_undone_kept"), {{QStringLiteral("k"), QString::number(result->kept)}});
    showAppSnack(this, snackOf(message));
    setBusy(false);
}

// The workbook is built before the user is asked where to save it, so a missing writer or a failed
// build is reported without a pointless file dialog.
QCoro::Task<> ImportScreen::saveTemplate() {
    if (!ImportTemplate::writerLoads()) {
        showAppSnack(this, snackOf(t(QStringLiteral("imp_no_reader")), QColor::fromRgba(kavlo::kSnackFailureFill)));
        co_return;
    }
    const std::optional<QByteArray> bytes = ImportTemplate::build(lang());
    if (!bytes) {
        showAppSnack(this, snackOf(t(QStringLiteral("save_failed_retry")), QColor::fromRgba(kavlo::kSnackFailureFill)));
        co_return;
    }
    FileDialogOptions options;
    options.title = t(QStringLiteral("imp_template"));
    options.suggestedName = QString::fromLatin1(ImportTemplate::kFileName);
    options.filters << QStringLiteral("Excel (*.xlsx)");
    auto asking = services_.program->fileDialogs->saveFile(options);
    const std::optional<QString> path = co_await kavlo::guarded(this, std::move(asking));
    if (!path) co_return;
    QFile file(*path);
    // A write that stores fewer bytes than the template holds counts as a failure, just like a
    // file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()) {
        showAppSnack(this, snackOf(t(QStringLiteral("save_failed_retry")), QColor::fromRgba(kavlo::kSnackFailureFill)));
        co_return;
    }
    file.close();
    showAppSnack(this, snackOf(t(QStringLiteral("imp_template_saved")), QColor::fromRgba(kavlo::kSnackSuccessFill)));
}

// The backup import reports its own outcome and returns nothing, so the history is read again
// whatever happened, even after a cancel.
QCoro::Task<> ImportScreen::importBackup() {
    if (busy_) co_return;
    auto running = runDaftarImport(this, services_, lang());
    co_await kavlo::guarded(this, std::move(running));
    co_await kavlo::guarded(this, loadHistory());
}

// ---- Page ---------------------------------------------------------------------------------------

void ImportScreen::rebuild() {
    // Set before any card is built, because sheetCard() reads the direction to choose its arrows.
    setLayoutDirection(lang() == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
    // The intro and the history stay as built while their texts stay: a page rebuilt for a change of
    // state (busy, a result) only sets their buttons again.
    const bool historyKept = historyShown_ && !history_.empty();
    // Empties the column from the front. Deleting a layout item does not delete its widget, so the
    // widgets are handled apart: kept cards stay children of the body and are added again below,
    // the others are released. Spacing and stretch items have no widget and only their item is
    // deleted.
    while (QLayoutItem* item = column_->takeAt(0)) {
        QWidget* w = item->widget();
        const bool kept = w && (w == intro_ || (historyKept && w == historyCard_));
        if (w && !kept) {
            if (w == historyCard_) historyCard_ = nullptr;
            // Deleted later, not at once: a rebuild often starts inside the press handler of a
            // button on this very page, which must still exist when the handler returns.
            w->deleteLater();
        }
        delete item;
    }
    // Covers a card that should be replaced but was not met in the column above.
    if (!historyKept && historyCard_) {
        historyCard_->deleteLater();
        historyCard_ = nullptr;
    }
    if (!intro_) intro_ = introCard();
    // Done on every rebuild, even for a kept intro, because its buttons must follow the current
    // busy state.
    armIntro();
    column_->addWidget(intro_);
    if (!error_.isEmpty()) column_->addWidget(errorBox());
    if (imported_) column_->addWidget(resultCard());
    if (!plans_.empty()) {
        auto* file = text(fileName_.value_or(QString()), 14, 700, kavlo::Token::ink);
        file->setObjectName(QStringLiteral("importFileName"));
        auto* line = new QWidget;
        Row{new kavlo::IconView(kavlo::Icon::description, 18, kavlo::color(kavlo::Token::muted)), grow(file)}.attach(line);
        column_->addWidget(line);
        for (std::size_t i = 0; i < plans_.size(); ++i) column_->addWidget(sheetCard(i));
        if (QWidget* options = optionsCard()) column_->addWidget(options);
        if (preview_) {
            column_->addWidget(previewCard());
        } else {
            // The button has no action while a step is running or when no sheet is ready, that is,
            // each one is skipped or lacks a required column.
            auto* preview = button(t(QStringLiteral("imp_preview")), kavlo::Icon::eye, KavloButtonVariant::filled,
                                   busy_ || active().empty() ? std::function<void()>() : [this] { auto r = runPreview(); Q_UNUSED(r); });
            preview->setObjectName(QStringLiteral("importPreviewButton"));
            column_->addWidget(preview);
        }
    }
    if (!history_.empty()) {
        // Building the card also fills the list of undo buttons, so it has to come before
        // armHistory(). A kept card keeps its buttons and only has their actions set again.
        if (!historyCard_) historyCard_ = historyCard();
        historyShown_ = true;
        armHistory();
        column_->addWidget(historyCard_);
    }
    column_->addSpacing(40);
    // The stretch takes up the spare height, so a short page stays at the top.
    column_->addStretch(1);
}

// Builds the one card that outlives most rebuilds. It therefore holds nothing that depends on the
// step in progress: only texts of the current language and buttons without actions.
QWidget* ImportScreen::introCard() {
    auto* content = new QWidget;
    auto* title = text(t(QStringLiteral("imp_title")), 18, 700, kavlo::Token::ink);
    auto* intro = text(t(QStringLiteral("imp_intro")), 13.5, 400, kavlo::Token::ink, true);
    auto* rules = text(t(QStringLiteral("imp_rules")), 12, 400, kavlo::Token::muted, true);
    QWidget* instNote = nullptr;
    if (institution_) {
        instNote = new QWidget;
        Row{new kavlo::IconView(kavlo::Icon::apartment, 16, kavlo::color(kavlo::Token::muted)),
            grow(text(t(QStringLiteral("imp_inst_note")), 12, 400, kavlo::Token::muted, true))}
            .attach(instNote);
    }
    // Their steps are set by armIntro, as the screen is busy or not.
    auto* pickButton = button(t(QStringLiteral("imp_pick")), kavlo::Icon::upload, KavloButtonVariant::filled, {});
    pickButton->setObjectName(QStringLiteral("importPickButton"));
    auto* templateButton = button(t(QStringLiteral("imp_template")), kavlo::Icon::grid, KavloButtonVariant::outline, {});
    templateButton->setObjectName(QStringLiteral("importTemplateButton"));
    KavloButton* backup = nullptr;
    // The debt-book backup is offered in the shop only, so backupButton_ is null for an
    // institution and armIntro() has to check it.
    if (!institution_) {
        backup = button(t(QStringLiteral("daftar_import")), kavlo::Icon::menuBook, KavloButtonVariant::outline, {});
        backup->setObjectName(QStringLiteral("importBackupButton"));
    }
    // Kept so that armIntro() can reach the buttons later without building the card again.
    pickButton_ = pickButton;
    templateButton_ = templateButton;
    backupButton_ = backup;
    auto* rulesRow = new QWidget;
    Row{new kavlo::IconView(kavlo::Icon::shield, 16, kavlo::color(kavlo::Token::muted)), grow(rules)}.attach(rulesRow);
    Column{Row{new kavlo::IconView(kavlo::Icon::upload, 22, kavlo::color(kavlo::Token::accent)), grow(title)}, intro, rulesRow, instNote,
           Row{pickButton, templateButton, backup, Stretch{}}.spacing(8)}
        .spacing(10)
        .attach(content);
    KavloCard* c = card(content, kavlo::Token::accentWash);
    c->setObjectName(QStringLiteral("importIntro"));
    return c;
}

void ImportScreen::armIntro() {
    // Wraps a step for a button: an empty function while busy, the step itself otherwise. Both
    // branches are made the same type, which the conditional needs.
    const auto idle = [this](auto step) { return busy_ ? std::function<void()>() : std::function<void()>(step); };
    if (pickButton_) pickButton_->setOnPressed(idle([this] { auto r = pick(); Q_UNUSED(r); }));
    if (templateButton_) templateButton_->setOnPressed(idle([this] { auto r = saveTemplate(); Q_UNUSED(r); }));
    if (backupButton_) backupButton_->setOnPressed(idle([this] { auto r = importBackup(); Q_UNUSED(r); }));
}

// Gives each undo button its batch, or an empty action while busy. It works on the list that
// historyCard() filled, so a change of the busy state does not need a new card.
void ImportScreen::armHistory() {
    for (const auto& [undo, id] : historyUndo_)
        if (undo) undo->setOnPressed(busy_ ? std::function<void()>() : [this, id] { auto r = undoBatch(id); Q_UNUSED(r); });
}

QWidget* ImportScreen::errorBox() {
    auto* box = new ErrorView(error_);
    box->setObjectName(QStringLiteral("importError"));
    return box;
}

// Shared by the preview and the result, so the expected and the actual numbers appear in the same
// form.
QWidget* ImportScreen::countsTable(const ImportResult& result) {
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("importCounts"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(0, 2);
    for (int c = 1; c <= 3; ++c) grid->setColumnStretch(c, 1);
    const char* heads[] = {"imp_added", "imp_updated", "imp_skipped"};
    // The headings start in column 1; column 0 holds the names of the kinds and has no heading.
    for (int c = 0; c < 3; ++c) grid->addWidget(text(t(QString::fromLatin1(heads[c])), 12, 600, kavlo::Token::muted), 0, c + 1, Qt::AlignCenter);
    int row = 1;
    for (ImportKind kind : kAllKinds) {
        const KindCount& c = result.of(kind);
        // Kinds with nothing to report get no line, and the row number advances only for those
        // shown. If only products and customers have counts, they stand in rows 1 and 2 without
        // gaps.
        if (kind == ImportKind::skip || c.added + c.updated + c.skipped == 0) continue;
        grid->addWidget(text(t(QStringLiteral("imp_k_") + kindName(kind)), 13, 500, kavlo::Token::ink), row, 0);
        grid->addWidget(text(QString::number(c.added), 13, 700, kavlo::Token::success), row, 1, Qt::AlignCenter);
        grid->addWidget(text(QString::number(c.updated), 13, 400, kavlo::Token::ink), row, 2, Qt::AlignCenter);
        grid->addWidget(text(QString::number(c.skipped), 13, 400, kavlo::Token::muted), row, 3, Qt::AlignCenter);
        ++row;
    }
    return table;
}

QWidget* ImportScreen::resultCard() {
    auto* content = new QWidget;
    // Copied, because imported_ is reset when the batch is undone, while the button's handler may
    // still be around.
    const QString batch = imported_->batchId;
    auto* undo = button(t(QStringLiteral("imp_undo")), kavlo::Icon::history, KavloButtonVariant::outline,
                        busy_ ? std::function<void()>() : [this, batch] { auto r = undoBatch(batch); Q_UNUSED(r); });
    undo->setTone(KavloTone::danger);
    undo->setObjectName(QStringLiteral("importResultUndo"));
    Column{text(t(QStringLiteral("imp_done")), 16, 700, kavlo::Token::ink), countsTable(*imported_), Row{undo, Stretch{}}}.spacing(10).attach(content);
    KavloCard* c = card(content, kavlo::Token::accentContainer);
    c->setObjectName(QStringLiteral("importResult"));
    return c;
}

// Draws one sheet with its kind, its column choices and a sample of its data. The reference to the
// plan is used only while building; the handlers keep the index and look the plan up again when
// they run, so they do not hold a reference into the vector.
QWidget* ImportScreen::sheetCard(std::size_t index) {
    SheetPlan& plan = plans_[index];
    const QStringList headers = plan.headers();
    const QStringList missing = plan.kind == ImportKind::skip ? QStringList() : plan.missingRequired();
    // The frame tells the sheet's state at a glance: a neutral line for a skipped sheet, a warning
    // colour when a required field has no column, the accent when it will take part in the run.
    const QColor frame = plan.kind == ImportKind::skip ? kavlo::color(kavlo::Token::divider)
                         : !missing.isEmpty()          ? kavlo::color(kavlo::Token::warning)
                                                       : kavlo::color(kavlo::Token::accent);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QWidget;
    Row{new kavlo::IconView(kavlo::Icon::grid, 18, frame),
        grow(text(plan.sheet->name + QStringLiteral("  ·  ") + t(QStringLiteral("imp_sheet_rows"), {{QStringLiteral("n"), QString::number(plan.dataCount())}}),
                  14, 700, kavlo::Token::ink))}
        .attach(heading);
    column->addWidget(heading);

    auto* kind = new MappingChoice;
    kind->setObjectName(QStringLiteral("importKind"));
    for (ImportKind k : kinds()) kind->addItem(t(QStringLiteral("imp_k_") + kindName(k)), int(k));
    kind->setCurrentIndex(kind->findData(int(plan.kind)));
    // The activated signal comes only from a choice by the user, not from setCurrentIndex(), so
    // building the card does not set off another rebuild.
    connect(kind, &QComboBox::activated, this, [this, index, kind](int i) {
        plans_[index].setKind(ImportKind(kind->itemData(i).toInt()));
        // The plan is changed at once but the rebuild is queued, so the combo box finishes its own
        // signal before the page that holds it is replaced.
        QMetaObject::invokeMethod(this, [this] { planChanged(); }, Qt::QueuedConnection);
    });
    auto* kindRow = new QWidget;
    Row{text(t(QStringLiteral("imp_kind")), 13, 500, kavlo::Token::muted), grow(kind)}.attach(kindRow);
    column->addWidget(kindRow);

    if (plan.kind != ImportKind::skip) {
        if (!missing.isEmpty()) {
            QStringList labels;
            for (const QString& key : missing) labels << t(QStringLiteral("imp_f_") + key);
            auto* warn = text(t(QStringLiteral("imp_missing"), {{QStringLiteral("fields"), labels.join(QStringLiteral(u"\u060C "))}}), 13, 700,
                              kavlo::Token::warning, true);
            warn->setObjectName(QStringLiteral("importMissing"));
            column->addWidget(warn);
        }
        column->addWidget(text(t(QStringLiteral("imp_columns")), 12, 600, kavlo::Token::muted));
        const std::vector<ImportField>& fields = ImportSchema::fields(plan.kind);
        for (int c = 0; c < headers.size(); ++c) {
            // A column with a blank header gets no line. The number c remains the column's real
            // position: headers "Name", "" and "Price" give choices for columns 0 and 2.
            if (trimmed(headers[c]).isEmpty()) continue;
            auto* name = text(headers[c], 13, 700, kavlo::Token::ink);
            name->setMinimumWidth(80);
            auto* choice = new MappingChoice;
            choice->setObjectName(QStringLiteral("importColumn%1").arg(c));
            // The empty key stands for an ignored column; the handler below turns it back into no
            // field.
            choice->addItem(t(QStringLiteral("imp_ignore")), QString());
            for (const ImportField& f : fields)
                choice->addItem(t(QStringLiteral("imp_f_") + f.key) + (f.required ? QStringLiteral(" *") : QString()), f.key);
            const std::optional<QString> mapped = plan.fieldOf(c);
            // An unmapped column shows the first item, ignore. So does a field that the current
            // kind does not list, since findData() gives -1 and the maximum lifts that to 0.
            choice->setCurrentIndex(mapped ? std::max(0, choice->findData(*mapped)) : 0);
            connect(choice, &QComboBox::activated, this, [this, index, c, choice](int i) {
                const QString key = choice->itemData(i).toString();
                plans_[index].setColumn(c, key.isEmpty() ? std::nullopt : std::optional<QString>(key));
                QMetaObject::invokeMethod(this, [this] { planChanged(); }, Qt::QueuedConnection);
            });
            auto* line = new QWidget;
            // The arrow points from the header to its field, and so turns around with the layout
            // direction.
            Row{grow(name, 2), new kavlo::IconView(layoutDirection() == Qt::RightToLeft ? kavlo::Icon::chevronLeft : kavlo::Icon::chevronRight, 16,
                                                   kavlo::color(kavlo::Token::faint)),
                grow(choice, 3)}
                .attach(line);
            column->addWidget(line);
        }
        // The first three data rows of the mapped columns.
        std::vector<int> columns;
        for (const auto& [c, key] : plan.mapping) columns.push_back(c);
        // Sorted so that the sample follows the order of the sheet: mapped columns 4, 0 and 2 are
        // shown as 0, 2 and 4.
        std::sort(columns.begin(), columns.end());
        if (!columns.empty() && plan.dataCount() > 0) {
            auto* sample = new QWidget;
            sample->setObjectName(QStringLiteral("importSample"));
            auto* grid = new QGridLayout(sample);
            grid->setContentsMargins(0, 4, 0, 0);
            grid->setHorizontalSpacing(14);
            for (std::size_t k = 0; k < columns.size(); ++k) {
                grid->addWidget(text(t(QStringLiteral("imp_f_") + plan.fieldOf(columns[k]).value_or(QString())), 12, 700, kavlo::Token::muted), 0, int(k));
                // A sheet with two data rows shows two; the limit is the smaller of three and what
                // there is.
                for (std::size_t r = 0; r < std::min<std::size_t>(3, plan.dataCount()); ++r) {
                    const SheetRow row = plan.dataRow(r);
                    // A row may have fewer cells than the header, so a column beyond its end is
                    // shown blank. Data starts at grid row 1, under the field names.
                    grid->addWidget(text(columns[k] < row.size() ? row[columns[k]] : QString(), 12, 400, kavlo::Token::ink), int(r) + 1, int(k));
                }
            }
            // The sample gets its own scroll area, so a wide sheet scrolls inside its card instead
            // of widening the page.
            QScrollArea* sideways = kavlo::scrollArea();
            sideways->setWidget(sample);
            sideways->setWidgetResizable(true);
            // Fixed from the sample's own height, so its few rows fit without a scroll area that
            // grows with the page.
            sideways->setFixedHeight(sample->sizeHint().height() + 12);
            column->addWidget(sideways);
        }
    }
    KavloCard* c = card(content, std::nullopt, frame);
    c->setBorderWidth(1.5);
    c->setObjectName(QStringLiteral("importSheetCard"));
    return c;
}

// Asks what to do with records that already exist, only for the kinds present among the plans. It
// returns null when there is nothing to ask, and rebuild() then adds no card.
QWidget* ImportScreen::optionsCard() {
    bool products = false, parties = false;
    for (const SheetPlan& plan : plans_) {
        products = products || plan.kind == ImportKind::products;
        // The institution makes opening balances, not party records: the choice would change nothing.
        parties = parties || (!institution_ && (plan.kind == ImportKind::customers || plan.kind == ImportKind::suppliers));
    }
    if (!products && !parties) return nullptr;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The mode travels through the control as an int and is turned back into the enum when chosen.
    const auto choice = [this](ExistingMode mode, std::function<void(ExistingMode)> set) {
        return new KavloSegmented({{QIcon(), t(QStringLiteral("imp_skip")), int(ExistingMode::skip)},
                                   {QIcon(), t(QStringLiteral("imp_update")), int(ExistingMode::update)}},
                                  int(mode), [set](const QVariant& v) { set(ExistingMode(v.toInt())); });
    };
    if (products) {
        column->addWidget(text(t(QStringLiteral("imp_existing_products")), 13, 600, kavlo::Token::ink));
        // Queued because the setter rebuilds the page and so replaces the control that is still
        // reporting the choice.
        auto* s = choice(existingProducts_, [this](ExistingMode m) { QMetaObject::invokeMethod(this, [this, m] { setExistingProducts(m); }, Qt::QueuedConnection); });
        s->setObjectName(QStringLiteral("importExistingProducts"));
        column->addWidget(s, 0, Qt::AlignLeading);
    }
    if (parties) {
        column->addWidget(text(t(QStringLiteral("imp_existing_parties")), 13, 600, kavlo::Token::ink));
        auto* s = choice(existingParties_, [this](ExistingMode m) { QMetaObject::invokeMethod(this, [this, m] { setExistingParties(m); }, Qt::QueuedConnection); });
        s->setObjectName(QStringLiteral("importExistingParties"));
        column->addWidget(s, 0, Qt::AlignLeading);
    }
    return card(content);
}

// Shows the outcome of the dry run and carries the only button that starts the import, which is
// why an import cannot be started from the page without a current preview.
QWidget* ImportScreen::previewCard() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(text(t(QStringLiteral("imp_summary")), 16, 700, kavlo::Token::ink));
    column->addWidget(countsTable(*preview_));
    if (!preview_->warnings.isEmpty()) {
        auto* head = new QWidget;
        Row{new kavlo::IconView(kavlo::Icon::warning, 16, kavlo::color(kavlo::Token::warning)),
            grow(text(t(QStringLiteral("imp_warnings")) + QStringLiteral(" (") + QString::number(preview_->warnings.size()) + QLatin1Char(')'), 13, 600,
                      kavlo::Token::ink))}
            .attach(head);
        column->addWidget(head);
        QStringList shown;
        // At most 50 warnings are listed, while the heading gives the full number: with 120
        // warnings it reads "(120)" above 50 lines.
        for (int i = 0; i < std::min<qsizetype>(50, preview_->warnings.size()); ++i) shown << QStringLiteral(u"• ") + preview_->warnings[i];
        auto* list = text(shown.join(QLatin1Char('\n')), 12, 400, kavlo::Token::muted, true);
        list->setObjectName(QStringLiteral("importWarnings"));
        column->addWidget(list);
    }
    auto* go = button(t(QStringLiteral("imp_do")), kavlo::Icon::upload, KavloButtonVariant::filled,
                      busy_ ? std::function<void()>() : [this] { auto r = runImport(); Q_UNUSED(r); });
    go->setObjectName(QStringLiteral("importDoButton"));
    column->addWidget(go);
    KavloCard* c = card(content, kavlo::Token::warningTint);
    c->setObjectName(QStringLiteral("importPreview"));
    return c;
}

// Lists up to 20 records in the order the engine returned them. The undo buttons are made without
// actions and collected for armHistory(), which rebuild() calls right after.
QWidget* ImportScreen::historyCard() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(text(t(QStringLiteral("imp_history")), 14, 700, kavlo::Token::ink));
    // The entries belong to the buttons of the card being replaced and must not be armed again.
    historyUndo_.clear();
    for (std::size_t i = 0; i < std::min<std::size_t>(20, history_.size()); ++i) {
        const Json& record = history_[i];
        const bool undone = json::boolean(record, "undone");
        const QString file = json::text(record, "file");
        const QString id = json::idOf(record);
        // A record without a file name is titled by its batch id, so its line is never blank while
        // it has an id.
        auto* title = text(file.isEmpty() ? id : file, 13, 600, undone ? kavlo::Token::muted : kavlo::Token::ink);
        if (undone) {
            QFont f = title->font();
            f.setStrikeOut(true);
            title->setFont(f);
        }
        QStringList parts;
        const QString date = json::text(record, "date");
        // Keeps the first 16 characters, which in an ISO date and time reach to the minutes, and
        // puts a space in place of the T. A shorter value is left out of the line.
        if (date.size() >= 16) parts << date.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
        // Records without a counts object are still listed, only without numbers; for the others
        // the line gives the added count of each kind, not the updated or skipped ones.
        if (const Json* counts = json::field(record, "counts"); counts && counts->is_object())
            for (const auto& [kind, c] : counts->items())
                parts << t(QStringLiteral("imp_k_") + QString::fromStdString(kind)) + QStringLiteral(": ") + QString::number(json::integer(c, "added"));
        auto* subtitle = text(parts.join(QStringLiteral(" · ")), 11.5, 400, kavlo::Token::muted, true);
        KavloButton* undo = nullptr;
        // A batch already undone stays in the list, muted and struck through, but gets no button,
        // so it cannot be undone again from here.
        if (!undone) {
            undo = button(QString(), kavlo::Icon::history, KavloButtonVariant::soft, {});
            historyUndo_.emplace_back(undo, id);
            undo->setTone(KavloTone::danger);
            undo->setToolTip(t(QStringLiteral("imp_undo")));
            undo->setObjectName(QStringLiteral("importHistoryUndo"));
        }
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("importHistoryRow"));
        Row{new kavlo::IconView(kavlo::Icon::history, 18, kavlo::color(undone ? kavlo::Token::muted : kavlo::Token::accent)),
            grow(Column{title, subtitle}.spacing(2)), undo}
            .attach(row);
        column->addWidget(row);
    }
    KavloCard* c = card(content);
    c->setObjectName(QStringLiteral("importHistory"));
    return c;
}

}  // namespace kavlo::import
