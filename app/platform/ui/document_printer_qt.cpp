#include "platform/document_printer.h"

#include "utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

QString QtDocumentPrinter::besideTheProgram() {
#if defined(Q_OS_UNIX)
    // The library that holds this code (data/app.so in the program) has the printing library
    // beside it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QtDocumentPrinter::besideTheProgram), &info) && info.dli_fname) {
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).dir().filePath(QStringLiteral("printing"));
    }
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/printing"));
}

QtDocumentPrinter::QtDocumentPrinter(QString library) : library_(std::move(library)) {}

QtDocumentPrinter::~QtDocumentPrinter() = default;

DocumentPrinter& QtDocumentPrinter::loaded() {
    if (printer_) return *printer_;
    QLibrary library(library_);
    using Make = DocumentPrinter* (*)();
    const auto make = reinterpret_cast<Make>(library.resolve(KAVLO_NEW_DOCUMENT_PRINTER_SYMBOL));
    if (!make) {
        qCWarning(kavloPlatform).noquote() << "the printing library cannot be loaded:" << library.errorString();
        throw std::runtime_error("printing is not available");
    }
    // The library stays loaded for the process: its printer and its pages live on in the program.
    printer_.reset(make());
    return *printer_;
}

QCoro::Task<PrintOutcome> QtDocumentPrinter::print(QString jobName, QByteArray pdf) {
    co_return co_await loaded().print(std::move(jobName), std::move(pdf));
}
