/*
 * Takes finished PDF bytes to the disk, the share sheet or the printer, and a text to WhatsApp.
 * Each action is a coroutine that takes the outlets by value and checks for the service it needs
 * before its first await. Both saves name their file with savedPdfPath and end in writePdf;
 * sharing works on a file, so saveAndSharePdf saves first. The outlets hold borrowed pointers, so
 * the services must outlive an action that is still awaited.
 */
#include "documents/core/document_outlets.h"

#include "modules/module_registry.h"
#include "documents/core/document_error.h"
#include "documents/core/document_text.h"
#include "platform/app_folders.h"
#include "platform/document_printer.h"
#include "platform/file_dialogs.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace kavlo::documents {

// The clock comes from the module's services directly, so it is there even when `program` is null
// and the other outlets stay null.
DocumentOutlets DocumentOutlets::of(const modules::ModuleServices& services) {
    DocumentOutlets o;
    if (services.program) {
        o.folders = services.program->folders;
        o.printer = services.program->printer;
        o.share = services.program->shareSheet;
        o.launcher = services.program->urlLauncher;
        o.dialogs = services.program->fileDialogs;
    }
    o.clock = services.clock;
    return o;
}

namespace {

// Written beside and renamed once complete and synced, so a reader never meets half a file. On a
// worker: the sync waits on the disk, tens of ms on a busy machine, which the window would wait too.
QCoro::Task<> writePdf(QString path, QByteArray pdf) {
    // The lambda runs on another thread and owns its path and bytes. A failed open, a short write
    // and a failed commit all end as false; without the commit QSaveFile drops what it wrote and
    // an earlier file at that path stays as it was.
    const bool written = co_await offthread::run([path, pdf = std::move(pdf)] {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit();
    });
    if (!written) throw DocumentError(DocumentErrorCode::writeFailed, QFileInfo(path).fileName());
}

}  // namespace

QCoro::Task<QString> savePdfToFile(DocumentOutlets outlets, QByteArray pdf, QString name) {
    if (!outlets.folders) throw DocumentError(DocumentErrorCode::noDocumentsFolder);
    const QString folder = outlets.folders->documents();
    // mkpath also succeeds when the folder already exists, and makes missing parents.
    if (folder.isEmpty() || !QDir().mkpath(folder)) throw DocumentError(DocumentErrorCode::noDocumentsFolder, folder);
    const qint64 ms = (outlets.clock ? outlets.clock->now() : SystemClock().now()).msecs();
    const QString path = savedPdfPath(folder, name, ms);
    co_await writePdf(path, std::move(pdf));
    co_return path;
}

QCoro::Task<std::optional<QString>> savePdfAs(DocumentOutlets outlets, QByteArray pdf, QString name, QString title) {
    if (!outlets.dialogs) co_return co_await savePdfToFile(outlets, std::move(pdf), std::move(name));
    if (!outlets.folders) throw DocumentError(DocumentErrorCode::noDocumentsFolder);
    // An unusable folder is no failure here, unlike in savePdfToFile: the dialog just gets no
    // starting directory, and the person picks the place.
    const QString folder = outlets.folders->documents();
    FileDialogOptions options;
    options.title = title;
    // The dialog starts in the documents folder, never in the program's own.
    if (!folder.isEmpty() && QDir().mkpath(folder)) options.directory = folder;
    const qint64 ms = (outlets.clock ? outlets.clock->now() : SystemClock().now()).msecs();
    // Built by savedPdfPath to keep one naming rule for both saves; the dialog takes the file name
    // alone.
    options.suggestedName = QFileInfo(savedPdfPath(folder, name, ms)).fileName();
    options.filters = {QStringLiteral("PDF (*.pdf)")};
    FileDialogs* dialogs = outlets.dialogs;
    const std::optional<QString> chosen = co_await dialogs->saveFile(std::move(options));
    // A blank answer counts as a cancel, like no answer.
    if (!chosen || chosen->trimmed().isEmpty()) co_return std::nullopt;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    co_await writePdf(path, std::move(pdf));
    co_return path;
}

QCoro::Task<bool> sharePdfFile(DocumentOutlets outlets, QString path, QString subject) {
    if (!outlets.share) throw DocumentError(DocumentErrorCode::shareFailed);
    ShareSheet* share = outlets.share;
    try {
        co_return co_await share->shareFile(path, subject);
    } catch (const DocumentError&) {
        // DocumentError is itself a std::exception, so it has to be caught first to keep its own
        // code.
        throw;
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform) << "sharing failed:" << e.what();
        throw DocumentError(DocumentErrorCode::shareFailed);
    }
}

// A failed save throws before anything is shared; a cancelled share returns false and leaves the
// saved file in place.
QCoro::Task<bool> saveAndSharePdf(DocumentOutlets outlets, QByteArray pdf, QString name, QString subject) {
    const QString path = co_await savePdfToFile(outlets, std::move(pdf), std::move(name));
    co_return co_await sharePdfFile(outlets, path, std::move(subject));
}

QCoro::Task<bool> printPdf(DocumentOutlets outlets, QByteArray pdf) {
    if (!outlets.printer) throw DocumentError(DocumentErrorCode::printFailed);
    DocumentPrinter* printer = outlets.printer;
    try {
        // The await sits inside the try so that a failure while printing reaches the handler
        // below.
        co_return co_await printer->print(kPrintJobName, pdf) == PrintOutcome::printed;
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform) << "printing failed:" << e.what();
        throw DocumentError(DocumentErrorCode::printFailed);
    }
}

QCoro::Task<bool> shareWhatsApp(DocumentOutlets outlets, QString phone, QString text) {
    if (!outlets.launcher) co_return false;
    UrlLauncher* launcher = outlets.launcher;
    for (const QString& candidate : whatsAppCandidates(phone, text)) {
        // The candidate is already percent-encoded ASCII: toLatin1 loses nothing, and fromEncoded
        // keeps "%20" from being encoded a second time.
        const QUrl url = QUrl::fromEncoded(candidate.toLatin1());
        if (!launcher->canLaunch(url)) continue;
        // The first link that can be opened decides the answer; if its launch fails, the later
        // ones are not tried.
        co_return co_await launcher->launch(url);
    }
    co_return false;
}

}  // namespace kavlo::documents
