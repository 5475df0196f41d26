#pragma once
// What the screens do with a finished document: save the bytes as a file in the documents folder,
// share a file, print the bytes, send a text through WhatsApp; and the words of a failure, shown
// as a red message. The actions keep nothing between calls; failures are DocumentErrors.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

class AppFolders;
class Clock;
class DocumentPrinter;
class ShareSheet;
class UrlLauncher;
class QWidget;
struct AppContext;

namespace kavlo::documents {

// The platform services the actions reach; a missing one fails its action.
struct DocumentOutlets {
    AppFolders* folders = nullptr;
    DocumentPrinter* printer = nullptr;
    ShareSheet* share = nullptr;
    UrlLauncher* launcher = nullptr;
    const Clock* clock = nullptr;

    static DocumentOutlets of(AppContext& context);
};

// The print job's name.
inline const QString kPrintJobName = QStringLiteral("Document");

class DocumentActions {
public:
    // Writes the bytes to "<documents>/invoice_<clean name>_<ms>.pdf" (replacing a file of that
    // name), flushed to disk; the file's path.
    static QCoro::Task<QString> savePdfToFile(DocumentOutlets outlets, QByteArray pdf, QString name);
    // Shares the one file with a subject; false when the person cancelled.
    static QCoro::Task<bool> sharePdfFile(DocumentOutlets outlets, QString path, QString subject);
    // The print dialog for the job "Document" with the bytes unchanged; false when cancelled.
    static QCoro::Task<bool> printPdf(DocumentOutlets outlets, QByteArray pdf);
    // Opens the first WhatsApp link the system can open (whatsAppCandidates); false when none.
    static QCoro::Task<bool> shareWhatsApp(DocumentOutlets outlets, QString phone, QString text);

    // The failure in the user's language.
    static QString errorText(const QString& language, const std::exception& error);
    // The failure as a red message at the bottom of the window of `from`.
    static void showError(QWidget* from, const QString& language, const std::exception& error);
};

}  // namespace kavlo::documents
