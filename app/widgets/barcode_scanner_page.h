#pragma once
// The scan button's entry point: opens the scanner sheet and gives back the code read, or
// nothing when the sheet was closed without one. Callers pass the app's language.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class Preferences;
class QWidget;
class SerialPorts;

class BarcodeScannerPage {
public:
    BarcodeScannerPage() = delete;
    static QCoro::Task<std::optional<QString>> open(QWidget* context, QString language, SerialPorts& ports,
                                                    Preferences& preferences);
};
