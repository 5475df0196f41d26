#pragma once
// What is done with a finished document through the platform: save the bytes as a file in the
// documents folder, share a file, print the bytes, send a text through WhatsApp. These touch no
// widget: a screen awaits them under its own guard (kavlo::guarded), and one closed meanwhile
// drops the answer. They keep nothing between calls; failures are DocumentErrors.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AppFolders;
class Clock;
class DocumentPrinter;
class FileDialogs;
class ShareSheet;
class UrlLauncher;
namespace kavlo::modules {
struct ModuleServices;
}

namespace kavlo::documents {

// The platform services the actions reach; a missing one fails its action.
struct DocumentOutlets {
    AppFolders* folders = nullptr;
    DocumentPrinter* printer = nullptr;
    ShareSheet* share = nullptr;
    UrlLauncher* launcher = nullptr;
    FileDialogs* dialogs = nullptr;
    const Clock* clock = nullptr;

    // The program's services a module was given (none without them) and its clock.
    static DocumentOutlets of(const modules::ModuleServices& services);
};

// The print job's name.
inline const QString kPrintJobName = QStringLiteral("Document");

// Writes the bytes to "<documents>/invoice_<clean name>_<ms>.pdf" (replacing a file of that name),
// flushed to disk; the file's path.
QCoro::Task<QString> savePdfToFile(DocumentOutlets outlets, QByteArray pdf, QString name);
// Shares the one file with a subject; false when the person cancelled.
QCoro::Task<bool> sharePdfFile(DocumentOutlets outlets, QString path, QString subject);
// The one save of a document the person asked to keep: the save dialog opens in the documents
// folder on the name savePdfToFile would give ("invoice_<clean name>_<ms>.pdf"), and the bytes are
// written where the person chose (".pdf" added to a name without a suffix), once; the file's path.
// None when the person cancelled: nothing is written anywhere. Without a save dialog the bytes go
// to the documents folder as savePdfToFile writes them. A failed write is a DocumentError.
QCoro::Task<std::optional<QString>> savePdfAs(DocumentOutlets outlets, QByteArray pdf, QString name, QString title);
// The two joined: the bytes saved under `name`, then that file shared with a subject.
QCoro::Task<bool> saveAndSharePdf(DocumentOutlets outlets, QByteArray pdf, QString name, QString subject);
// The print dialog for the job "Document" with the bytes unchanged; false when cancelled.
QCoro::Task<bool> printPdf(DocumentOutlets outlets, QByteArray pdf);
// Opens the first WhatsApp link the system can open (whatsAppCandidates); false when none.
QCoro::Task<bool> shareWhatsApp(DocumentOutlets outlets, QString phone, QString text);

}  // namespace kavlo::documents
