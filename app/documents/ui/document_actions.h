#pragma once
// What the screens do with a finished document: save the bytes as a file in the documents folder,
// share a file, print the bytes, send a text through WhatsApp (the core's outlets,
// documents/core/document_outlets.h, awaited by the screen under its guard); and the words of a
// failure, shown as a red message. The actions keep nothing between calls; failures are
// DocumentErrors.

#include "documents/core/document_outlets.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace kavlo::documents {

class DocumentActions {
public:
    // Writes the bytes to "<documents>/invoice_<clean name>_<ms>.pdf" (replacing a file of that
    // name), flushed to disk; the file's path.
    static QCoro::Task<QString> savePdfToFile(DocumentOutlets outlets, QByteArray pdf, QString name) {
        return documents::savePdfToFile(outlets, std::move(pdf), std::move(name));
    }
    // Shares the one file with a subject; false when the person cancelled.
    static QCoro::Task<bool> sharePdfFile(DocumentOutlets outlets, QString path, QString subject) {
        return documents::sharePdfFile(outlets, std::move(path), std::move(subject));
    }
    // The one save the person asked for: the save dialog in the documents folder, the bytes written
    // where chosen; none when cancelled (nothing written). See documents::savePdfAs.
    static QCoro::Task<std::optional<QString>> savePdfAs(DocumentOutlets outlets, QByteArray pdf, QString name, QString title) {
        return documents::savePdfAs(outlets, std::move(pdf), std::move(name), std::move(title));
    }
    // The two joined: the bytes saved under `name`, then that file shared with a subject.
    static QCoro::Task<bool> saveAndSharePdf(DocumentOutlets outlets, QByteArray pdf, QString name, QString subject) {
        return documents::saveAndSharePdf(outlets, std::move(pdf), std::move(name), std::move(subject));
    }
    // The print dialog for the job "Document" with the bytes unchanged; false when cancelled.
    static QCoro::Task<bool> printPdf(DocumentOutlets outlets, QByteArray pdf) { return documents::printPdf(outlets, std::move(pdf)); }
    // Opens the first WhatsApp link the system can open (whatsAppCandidates); false when none.
    static QCoro::Task<bool> shareWhatsApp(DocumentOutlets outlets, QString phone, QString text) {
        return documents::shareWhatsApp(outlets, std::move(phone), std::move(text));
    }

    // The failure in the user's language.
    static QString errorText(const QString& language, const std::exception& error);
    // The failure as a red message at the bottom of the window of `from`.
    static void showError(QWidget* from, const QString& language, const std::exception& error);
};

}  // namespace kavlo::documents
