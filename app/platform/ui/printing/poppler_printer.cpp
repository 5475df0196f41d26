// The print dialog and poppler's pages, in a library of their own (data/printing.so) that the
// program loads at its first print (platform/ui/document_printer_qt.cpp): poppler and the twenty
// libraries it brings (the PDF formats' image codecs, a certificate store) and Qt Print Support
// took 15-80 ms of every start before the window's first frame, for a print that most sessions
// never ask for.

#include "platform/document_printer.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QLoggingCategory>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <poppler-qt6.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {
constexpr int kMaxDpi = 300;

// The program's category for the system services (utils/log.h), by its name.
Q_LOGGING_CATEGORY(printingLog, "kavlo.platform", QtInfoMsg)

// Turns the print dialog's end (or its destruction) into one signal of an object that outlives the
// wait: the dialog's own signal is not a reliable place to resume from, as the dialog is on its
// way out when it emits it.
class PrintDialogWatcher : public QObject {
    Q_OBJECT
public:
    int result = QDialog::Rejected;
    bool ended = false;
    void end(int value) {
        if (ended) return;
        ended = true;
        result = value;
        emit done();
    }
signals:
    void done();
};

QPageSize paperOf(const Poppler::Page& page) {
    return QPageSize(page.pageSizeF(), QPageSize::Point, QString(), QPageSize::FuzzyMatch);
}

class PopplerDocumentPrinter final : public DocumentPrinter {
public:
    QCoro::Task<PrintOutcome> print(QString jobName, QByteArray pdf) override;
};
}  // namespace

extern "C" Q_DECL_EXPORT DocumentPrinter* kavlo_new_document_printer() {
    return new PopplerDocumentPrinter;
}

QCoro::Task<PrintOutcome> PopplerDocumentPrinter::print(QString jobName, QByteArray pdf) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked() || document->numPages() < 1) throw std::runtime_error("the document cannot be read");
    std::unique_ptr<Poppler::Page> first = document->page(0);
    if (!first) throw std::runtime_error("the document has no page");

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setPageSize(paperOf(*first));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));
    printer->setFullPage(true);

    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(jobName);
    PrintDialogWatcher watcher;
    QObject::connect(dialog, &QDialog::finished, &watcher, [&watcher](int result) { watcher.end(result); });
    QObject::connect(dialog, &QObject::destroyed, &watcher, [&watcher] { watcher.end(QDialog::Rejected); });
    dialog->open();
    co_await qCoro(&watcher, &PrintDialogWatcher::done);
    if (watcher.result != QDialog::Accepted) co_return PrintOutcome::cancelled;
    // The dialog writes its own paper into the printer when accepted: the document's comes back.
    printer->setPageSize(paperOf(*first));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));
    printer->setFullPage(true);

    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const int dpi = std::clamp(printer->resolution(), 72, kMaxDpi);
    QPainter painter;
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page) throw std::runtime_error("a page cannot be read");
        if (i == 0) {
            if (!painter.begin(printer.get())) throw std::runtime_error("the printer cannot be opened");
        } else {
            printer->setPageSize(paperOf(*page));
            if (!printer->newPage()) throw std::runtime_error("the printer refused a page");
        }
        const QImage image = page->renderToImage(dpi, dpi);
        if (image.isNull()) throw std::runtime_error("a page cannot be rendered");
        painter.drawImage(QRectF(printer->paperRect(QPrinter::DevicePixel)), image);
    }
    if (!painter.end()) throw std::runtime_error("the printer did not finish");
    qCInfo(printingLog) << "printed" << jobName << document->numPages() << "pages";
    co_return PrintOutcome::printed;
}

#include "poppler_printer.moc"
