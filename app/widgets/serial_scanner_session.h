#pragma once
// What the scanner sheet does with a serial (COM) scanner, without its widgets: the chosen mode,
// port and speed (remembered in the preferences "scanner_*"), the connection status, and the
// reading of codes: bytes arrive in chunks, a code ends at a line feed.

#include "platform/serial_ports.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class Preferences;

// Turns received bytes into lines: each byte one character, a line ends at LF, carriage
// returns are dropped, blank lines are skipped.
class SerialLineBuffer {
public:
    // The first complete non-blank line, if one has arrived; what follows it stays buffered.
    std::optional<QString> append(const QByteArray& bytes);
    QString pending() const { return buffer_; }
    void clear() { buffer_.clear(); }

private:
    QString buffer_;
};

enum class SerialStatus { idle, connecting, ready, error };

class SerialScannerSession : public QObject {
    Q_OBJECT
public:
    static constexpr auto modeKey = "scanner_mode";
    static constexpr auto portKey = "scanner_com_port";
    static constexpr auto baudKey = "scanner_baud";
    static const QList<int>& speeds();  // 2400 ... 115200
    static constexpr int pollIntervalMs = 20;

    SerialScannerSession(SerialPorts& ports, Preferences& preferences, QObject* parent = nullptr);
    ~SerialScannerSession() override;

    QString mode() const { return mode_; }
    QStringList ports() const { return ports_; }
    std::optional<QString> selectedPort() const { return selectedPort_; }
    int baud() const { return baud_; }
    SerialStatus status() const { return status_; }
    QString lastCode() const { return lastCode_; }
    bool isOpen() const { return handle_ != nullptr; }

    void loadPrefs();
    void savePrefs();
    void setMode(const QString& mode);          // "hid" or "serial"
    void refreshPorts();
    void selectPort(const QString& name) { selectedPort_ = name; emit changed(); }
    void setBaud(int baud) { baud_ = baud; emit changed(); }
    void connectSerial();
    void closeSerial();

    // Received bytes (the reader calls this; tests may too).
    void onData(const QByteArray& bytes);

signals:
    void changed();
    void codeRead(const QString& code);

private:
    void poll();
    void setStatus(SerialStatus status);

    SerialPorts& serialPorts_;
    Preferences& prefs_;
    QString mode_ = QStringLiteral("hid");
    QStringList ports_;
    std::optional<QString> selectedPort_;
    int baud_ = 9600;
    SerialStatus status_ = SerialStatus::idle;
    QString lastCode_;
    std::unique_ptr<SerialPortHandle> handle_;
    SerialLineBuffer receive_;
    QTimer pollTimer_;
    bool finished_ = false;  // a code was read; nothing more is taken
};
