#pragma once
// Serial (COM) ports for barcode scanners: list the ports, open one for reading with fixed line
// settings, and read what has arrived without blocking. The real service is libserialport;
// tests use a pseudo-terminal behind the same interface.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

struct SerialLineSettings {
    int baud = 9600;
    int dataBits = 8;
    int stopBits = 1;
    // No parity and no flow control: the only settings scanners use.
    bool operator==(const SerialLineSettings&) const = default;
};

class SerialPortHandle {
public:
    virtual ~SerialPortHandle() = default;
    // Appends what has arrived to `into`; false on a read failure (the port is gone, say).
    virtual bool readAvailable(QByteArray& into) = 0;
};

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Port names as the system lists them now; empty when the listing fails.
    virtual QStringList list() = 0;
    // Opens the port read-only and applies the settings; nothing (and a reason) when it cannot.
    virtual std::unique_ptr<SerialPortHandle> openForReading(const QString& name, const SerialLineSettings& settings,
                                                             QString* error = nullptr) = 0;
};

class LibSerialPorts final : public SerialPorts {
public:
    QStringList list() override;
    std::unique_ptr<SerialPortHandle> openForReading(const QString& name, const SerialLineSettings& settings,
                                                     QString* error = nullptr) override;
};
