/*
 * Takes one document from picked or given bytes to a stamped, shared file. The pick methods read
 * the chosen file and, like openPhoto and openPdf, hand the bytes to open(), which decodes them on
 * a worker and passes the result to take(). Marks are then edited through the selected index, and
 * exportAndShare() writes copies of pages and marks on a worker before sharing the file. busy_
 * keeps a second open or export from starting during a worker's run, and changed() tells the
 * screen to read the state again.
 */
#include "institution/ui/inst_stamp_session.h"

#include "institution/core/inst_format.h"
#include "platform/app_folders.h"
#include "platform/file_dialogs.h"
#include "platform/share_sheet.h"
#include "ui/kavlo_guard.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QFile>

#include <utility>

namespace kavlo::institution {

namespace {
// The constructor sets this name and of() searches for it; if the two differed, each call of of()
// would make another session.
const char* const kSessionName = "instStampSession";

// Brings both images back from the worker as one result, so stamp_ and signature_ are set
// together.
struct OrgImages {
    QImage stamp;
    QImage signature;
};

// The file's bytes; empty when it cannot be read.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
}  // namespace

InstStampSession::InstStampSession(Services services, QObject* parent) : QObject(parent), services_(services) {
    setObjectName(QString::fromLatin1(kSessionName));
}

// Looks only at direct children, so a session owned by some nested object is not taken for this
// one. `services` counts on the first call alone: a session already there keeps those it was made
// with.
InstStampSession* InstStampSession::of(QObject* owner, const Services& services) {
    if (auto* found = owner->findChild<InstStampSession*>(QString::fromLatin1(kSessionName), Qt::FindDirectChildrenOnly))
        return found;
    return new InstStampSession(services, owner);
}

QCoro::Task<> InstStampSession::loadOrg(QString stampPath, QString signaturePath) {
    if (orgAsked_) co_return;
    // Set before the wait, so a second call during the reading returns at once instead of reading
    // again. That return does not mean the images are there; orgLoaded_ does.
    orgAsked_ = true;
    OrgImages images = co_await kavlo::guarded(this, offthread::run([stampPath, signaturePath] {
        return OrgImages{readImageFile(stampPath), readImageFile(signaturePath)};
    }));
    stamp_ = std::move(images.stamp);
    signature_ = std::move(images.signature);
    orgLoaded_ = true;
    emit changed();
}

QCoro::Task<> InstStampSession::pickPhoto(QString dialogTitle) {
    if (hasDocument() || !services_.fileDialogs) co_return;
    FileDialogOptions options;
    options.title = dialogTitle;
    options.filters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff)")};
    std::optional<QString> path;
    try {
        path = co_await kavlo::guarded(this, services_.fileDialogs->openFile(options));
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "the image picker failed:" << e.what();
        emit message(QStringLiteral("doc_stamp_failed"), true);
        co_return;
    }
    if (!path || path->isEmpty()) co_return;
    const QString file = *path;
    QByteArray bytes = co_await kavlo::guarded(this, offthread::run([file] { return readAll(file); }));
    // The document state may have changed while the dialog was up, so open() checks hasDocument()
    // and busy_ again.
    co_await kavlo::guarded(this, open(std::move(bytes), false));
}

QCoro::Task<> InstStampSession::pickPdf(QString dialogTitle) {
    if (hasDocument() || busy_ || !services_.fileDialogs) co_return;
    setBusy(true);
    FileDialogOptions options;
    options.title = dialogTitle;
    options.filters = {QStringLiteral("PDF (*.pdf)")};
    std::optional<QString> path;
    try {
        path = co_await kavlo::guarded(this, services_.fileDialogs->openFile(options));
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "the file selector failed:" << e.what();
        setBusy(false);
        emit message(QStringLiteral("doc_stamp_failed"), true);
        co_return;
    }
    // Must come before open(), which returns without a word while busy_ is set.
    setBusy(false);
    if (!path || path->isEmpty()) co_return;
    const QString file = *path;
    QByteArray bytes = co_await kavlo::guarded(this, offthread::run([file] { return readAll(file); }));
    co_await kavlo::guarded(this, open(std::move(bytes), true));
}

QCoro::Task<> InstStampSession::openPhoto(QByteArray bytes) {
    co_await kavlo::guarded(this, open(std::move(bytes), false));
}

QCoro::Task<> InstStampSession::openPdf(QByteArray bytes) {
    co_await kavlo::guarded(this, open(std::move(bytes), true));
}

QCoro::Task<> InstStampSession::open(QByteArray bytes, bool pdf) {
    if (hasDocument() || busy_) co_return;
    if (pdf && !services_.rasterizer) {
        emit message(QStringLiteral("doc_stamp_failed"), true);
        co_return;
    }
    setBusy(true);
    // The worker gets the pointer and the bytes, not the session, so it touches no member from
    // another thread.
    PdfRasterizer* rasterizer = services_.rasterizer;
    // Rasterising every page at 150 dpi and decoding a large photo take long: on a worker.
    StampLoad loaded = co_await kavlo::guarded(this, offthread::run([bytes = std::move(bytes), pdf, rasterizer] {
        return pdf ? loadPdf(*rasterizer, bytes) : loadPhoto(bytes);
    }));
    // Cleared before the fault is looked at, so both outcomes release the session. On success
    // changed() goes out here with no document yet, and again from take().
    setBusy(false);
    if (loaded.fault != StampFault::none) {
        qCInfo(kavloUi) << "a document to stamp could not be read:" << stampFaultKey(loaded.fault);
        emit message(QString::fromLatin1(stampFaultKey(loaded.fault)), true);
        co_return;
    }
    // The end of an open, for the program's benchmark.
    qCDebug(kavloUi) << "a document to stamp opened:" << loaded.document.pages.size() << "pages";
    take(std::move(loaded.document));
}

// Marks, page index and selection refer to the document, so all are reset before changed() lets
// anyone read them.
void InstStampSession::take(StampDocument document) {
    document_ = std::move(document);
    marks_.clear();
    pageIndex_ = 0;
    selected_.reset();
    emit changed();
}

// True also when nothing was added for lack of a document or while busy: false is kept for a
// missing image, which includes one that loadOrg() has not delivered yet. A date needs no image
// and passes that check.
bool InstStampSession::addMark(StampMarkKind kind, const QDate& today) {
    if (!hasDocument() || busy_) return true;
    const QImage* image = kind == StampMarkKind::stamp ? &stamp_ : kind == StampMarkKind::signature ? &signature_ : nullptr;
    if (image && image->isNull()) return false;
    marks_.push_back(stampgeo::newMark(kind, pageIndex_, image ? *image : QImage(), kind == StampMarkKind::date ? instDateDay(today) : QString()));
    selected_ = int(marks_.size()) - 1;
    emit changed();
    return true;
}

void InstStampSession::select(std::optional<int> index) {
    // An index outside the marks becomes no selection: with two marks, 0 and 1 are kept and 2
    // clears it.
    if (index && (*index < 0 || *index >= int(marks_.size()))) index.reset();
    if (selected_ == index) return;
    selected_ = index;
    emit changed();
}

void InstStampSession::removeSelected() {
    if (!selected_) return;
    marks_.erase(marks_.begin() + *selected_);
    // Erasing moves the later marks down by one: after removing 1 of 0, 1, 2, index 1 would name
    // the former 2, so the selection is dropped.
    selected_.reset();
    emit changed();
}

void InstStampSession::dragSelected(QPointF delta, QSizeF box) {
    if (!selected_) return;
    // The index is used unchecked here and in the two methods below; this holds because a
    // selection is checked in select() and cleared whenever marks are removed or replaced.
    stampgeo::drag(marks_[std::size_t(*selected_)], delta, box);
    emit changed();
}

void InstStampSession::scaleSelected(double factor) {
    if (!selected_) return;
    stampgeo::scale(marks_[std::size_t(*selected_)], factor);
    emit changed();
}

void InstStampSession::turnSelected(double radians) {
    if (!selected_) return;
    stampgeo::turn(marks_[std::size_t(*selected_)], radians);
    emit changed();
}

void InstStampSession::showPage(int index) {
    if (!hasDocument()) return;
    // With three pages, 5 becomes 2 and -1 becomes 0. The check above is needed: without pages the
    // upper bound would be -1, below the lower one, which std::clamp does not allow.
    index = std::clamp(index, 0, int(document_.pages.size()) - 1);
    if (index == pageIndex_) return;
    pageIndex_ = index;
    selected_.reset();
    emit changed();
}

QCoro::Task<> InstStampSession::exportAndShare(QString subject) {
    if (!hasDocument() || busy_) co_return;
    if (marks_.empty()) {
        emit message(QStringLiteral("doc_stamp_add_first"), false);
        co_return;
    }
    // The share sheet is needed last but checked here, so no file is written that could not be
    // handed on.
    if (!services_.folders || !services_.clock || !services_.shareSheet) {
        emit message(QStringLiteral("doc_stamp_failed"), true);
        co_return;
    }
    setBusy(true);
    const QString folder = services_.folders->temp();
    const qint64 ms = services_.clock->now().msecs();
    // The pages and marks are copied (shared pixels): the person may go on editing meanwhile.
    StampExport written = co_await kavlo::guarded(this, offthread::run([document = document_, marks = marks_, folder, ms] {
        return exportStamped(document, marks, folder, ms);
    }));
    setBusy(false);
    if (written.fault != StampFault::none) {
        qCWarning(kavloUi) << "the stamped document could not be written";
        emit message(QString::fromLatin1(stampFaultKey(written.fault)), true);
        co_return;
    }
    // Kept before sharing, so the path is known even when the share sheet fails.
    lastExport_ = written.path;
    try {
        co_await kavlo::guarded(this, services_.shareSheet->shareFile(written.path, subject));
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "the stamped document could not be shared:" << e.what();
        emit message(QStringLiteral("doc_stamp_failed"), true);
    }
}

void InstStampSession::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit changed();
}

}  // namespace kavlo::institution
