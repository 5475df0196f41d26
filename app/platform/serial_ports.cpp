#include "platform/serial_ports.h"

#include <libserialport.h>

namespace {

QString lastError() {
    char* message = sp_last_error_message();
    const QString text = message ? QString::fromLocal8Bit(message) : QStringLiteral("serial port error");
    if (message) sp_free_error_message(message);
    return text;
}

class LibSerialPortHandle final : public SerialPortHandle {
public:
    explicit LibSerialPortHandle(sp_port* port) : port_(port) {}
    ~LibSerialPortHandle() override {
        sp_close(port_);
        sp_free_port(port_);
    }

    bool readAvailable(QByteArray& into) override {
        char buffer[512];
        for (;;) {
            const int n = sp_nonblocking_read(port_, buffer, sizeof(buffer));
            if (n < 0) return false;
            if (n == 0) return true;
            into.append(buffer, n);
            if (n < static_cast<int>(sizeof(buffer))) return true;
        }
    }

private:
    sp_port* port_;
};

}  // namespace

QStringList LibSerialPorts::list() {
    QStringList names;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return names;
    for (int i = 0; ports && ports[i]; ++i) names << QString::fromLocal8Bit(sp_get_port_name(ports[i]));
    sp_free_port_list(ports);
    return names;
}

std::unique_ptr<SerialPortHandle> LibSerialPorts::openForReading(const QString& name,
                                                                 const SerialLineSettings& settings, QString* error) {
    sp_port* port = nullptr;
    if (sp_get_port_by_name(name.toLocal8Bit().constData(), &port) != SP_OK) {
        if (error) *error = lastError();
        return nullptr;
    }
    if (sp_open(port, SP_MODE_READ) != SP_OK) {
        if (error) *error = lastError();
        sp_free_port(port);
        return nullptr;
    }
    sp_port_config* config = nullptr;
    bool ok = sp_new_config(&config) == SP_OK;
    ok = ok && sp_set_config_baudrate(config, settings.baud) == SP_OK;
    ok = ok && sp_set_config_bits(config, settings.dataBits) == SP_OK;
    ok = ok && sp_set_config_parity(config, SP_PARITY_NONE) == SP_OK;
    ok = ok && sp_set_config_stopbits(config, settings.stopBits) == SP_OK;
    ok = ok && sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE) == SP_OK;
    ok = ok && sp_set_config(port, config) == SP_OK;
    if (!ok && error) *error = lastError();
    if (config) sp_free_config(config);
    if (!ok) {
        sp_close(port);
        sp_free_port(port);
        return nullptr;
    }
    return std::make_unique<LibSerialPortHandle>(port);
}
