#include "documents/ui/document_actions.h"

#include "app_context.h"
#include "documents/core/document_error.h"
#include "documents/core/document_text.h"
#include "l10n/kavlo_localizations.h"
#include "platform/app_folders.h"
#include "platform/document_printer.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "ui/kavlo_snack.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace kavlo::documents {

DocumentOutlets DocumentOutlets::of(AppContext& context) {
    DocumentOutlets o;
    o.folders = context.platform.folders.get();
    o.printer = context.platform.printer.get();
    o.share = context.platform.shareSheet.get();
    o.launcher = context.platform.urlLauncher.get();
    o.clock = context.clock.get();
    return o;
}

QCoro::Task<QString> DocumentActions::savePdfToFile(DocumentOutlets outlets, QByteArray pdf, QString name) {
    if (!outlets.folders) throw DocumentError(DocumentErrorCode::noDocumentsFolder);
    const QString folder = outlets.folders->documents();
    if (folder.isEmpty() || !QDir().mkpath(folder)) throw DocumentError(DocumentErrorCode::noDocumentsFolder, folder);
    const qint64 ms = (outlets.clock ? outlets.clock->now() : SystemClock().now()).msecs();
    const QString path = savedPdfPath(folder, name, ms);
    // Written beside and renamed once complete and synced, so a reader never meets half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw DocumentError(DocumentErrorCode::writeFailed, QFileInfo(path).fileName());
    co_return path;
}

QCoro::Task<bool> DocumentActions::sharePdfFile(DocumentOutlets outlets, QString path, QString subject) {
    if (!outlets.share) throw DocumentError(DocumentErrorCode::shareFailed);
    ShareSheet* share = outlets.share;
    try {
        co_return co_await share->shareFile(path, subject);
    } catch (const DocumentError&) {
        throw;
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform) << "sharing failed:" << e.what();
        throw DocumentError(DocumentErrorCode::shareFailed);
    }
}

QCoro::Task<bool> DocumentActions::printPdf(DocumentOutlets outlets, QByteArray pdf) {
    if (!outlets.printer) throw DocumentError(DocumentErrorCode::printFailed);
    DocumentPrinter* printer = outlets.printer;
    try {
        co_return co_await printer->print(kPrintJobName, pdf) == PrintOutcome::printed;
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform) << "printing failed:" << e.what();
        throw DocumentError(DocumentErrorCode::printFailed);
    }
}

QCoro::Task<bool> DocumentActions::shareWhatsApp(DocumentOutlets outlets, QString phone, QString text) {
    if (!outlets.launcher) co_return false;
    UrlLauncher* launcher = outlets.launcher;
    for (const QString& candidate : whatsAppCandidates(phone, text)) {
        const QUrl url = QUrl::fromEncoded(candidate.toLatin1());
        if (!launcher->canLaunch(url)) continue;
        co_return co_await launcher->launch(url);
    }
    co_return false;
}

QString DocumentActions::errorText(const QString& language, const std::exception& error) {
    if (const auto* e = dynamic_cast<const DocumentError*>(&error))
        return KavloLocalizations::t(language, documentErrorKey(e->code()), {{"field", e->detail()}});
    return KavloLocalizations::t(language, "doc_error_write", {{"field", QString()}});
}

void DocumentActions::showError(QWidget* from, const QString& language, const std::exception& error) {
    if (!from) return;
    KavloSnack snack;
    snack.text = errorText(language, error);
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    showAppSnack(from, snack);
}

}  // namespace kavlo::documents
