#include "widgets/barcode_scanner_page.h"

#include "widgets/windows_scanner_sheet.h"

QCoro::Task<std::optional<QString>> BarcodeScannerPage::open(QWidget* context, QString language, SerialPorts& ports,
                                                             Preferences& preferences) {
    std::optional<QString> code = co_await WindowsScannerSheet::open(context, language, ports, preferences);
    co_return code;
}
