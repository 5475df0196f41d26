#pragma once
// The scanner sheet: a modal bottom sheet that reads exactly one barcode and closes with it,
// either from a scanner in keyboard mode ("HID / USB") typing into its field, or from a scanner on
// a serial (COM) port. The chosen mode, port and speed are remembered ("scanner_*"); a serial
// connection lives only while the sheet is open, and opening the sheet never connects by itself.

#include "widgets/serial_scanner_session.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class KavloButton;
class KavloIconButton;
class KavloSegmented;
class KavloField;
class Preferences;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class SerialPorts;

class KavloSpinner;
namespace kavlo {
class TintedIcon;
}

// The connect / disconnect button of the serial body: teal to connect, red to disconnect, a
// white progress ring while connecting.
class ScannerConnectButton : public QWidget {
    Q_OBJECT
public:
    explicit ScannerConnectButton(QWidget* parent = nullptr);
    void setState(const QString& label, const QIcon& icon, const QColor& fill, bool busy, bool enabled);
    QString label() const { return label_; }
    QColor fill() const { return fill_; }
    bool busy() const { return busy_; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString label_;
    QIcon icon_;
    QColor fill_;
    bool busy_ = false;
    KavloSpinner* ring_;
};

// A green dot whose opacity runs from 0.3 to 1.0 and back, 900 ms each way, while it is shown.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    explicit PulsingDot(QWidget* parent = nullptr);
    qreal opacity() const { return opacity_; }
    bool pulsing() const;
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    class QVariantAnimation* animation_;
    qreal opacity_ = 0.3;
};

// The sheet's content.
class ScannerSheet : public QWidget {
    Q_OBJECT
public:
    ScannerSheet(QString language, SerialPorts& ports, Preferences& preferences, QWidget* parent = nullptr);
    ~ScannerSheet() override;

    SerialScannerSession& session() { return *session_; }
    KavloSegmented* modeSwitch() const { return mode_; }
    QLineEdit* hidField() const;
    QComboBox* portBox() const { return portBox_; }
    QComboBox* baudBox() const { return baudBox_; }
    KavloIconButton* refreshButton() const { return refresh_; }
    ScannerConnectButton* connectButton() const { return connect_; }
    KavloButton* okButton() const { return ok_; }
    KavloButton* cancelButton() const { return cancel_; }
    bool showsSerialBody() const;
    QString statusText() const;
    QString lastCodeText() const;
    PulsingDot* pulsingDot() const { return dot_; }

    // Enter in the field and the OK button: the trimmed text closes the sheet when not empty.
    void submitHID();

signals:
    // The sheet closes with this code.
    void codeChosen(const QString& code);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* buildHidBody();
    QWidget* buildSerialBody();
    void chooseMode(const QString& mode);
    void refresh();
    void finish(const QString& code);
    void focusHidLater();

    QString language_;
    std::unique_ptr<SerialScannerSession> session_;
    KavloSegmented* mode_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    KavloField* hid_ = nullptr;
    QComboBox* portBox_ = nullptr;
    QComboBox* baudBox_ = nullptr;
    KavloIconButton* refresh_ = nullptr;
    ScannerConnectButton* connect_ = nullptr;
    QWidget* statusPanel_ = nullptr;
    kavlo::TintedIcon* statusIcon_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* lastCode_ = nullptr;
    PulsingDot* dot_ = nullptr;
    KavloButton* cancel_ = nullptr;
    KavloButton* ok_ = nullptr;
    bool finished_ = false;
};

class WindowsScannerSheet {
public:
    WindowsScannerSheet() = delete;
    // Shows the sheet at the bottom of the nearest navigation stack of `context` (a tap outside,
    // Escape or Cancel close it without a code). Completes with the code, or nothing.
    static QCoro::Task<std::optional<QString>> open(QWidget* context, QString language, SerialPorts& ports,
                                                    Preferences& preferences);
};
