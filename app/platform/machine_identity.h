#pragma once

#include <QString>

#include <memory>
#include <optional>

// Reads the operating system's own identifier of the machine, which survives a reinstall of the
// program and a wipe of its preferences: the registry's MachineGuid on Windows, /etc/machine-id
// on Linux. Callers never show or send the raw value; MachineId digests it.
class MachineIdentity {
public:
    virtual ~MachineIdentity() = default;
    // The raw identifier when it can be read and is well formed, else nothing.
    virtual std::optional<QString> readMachineGuid() const = 0;

    // The reader of the running system.
    static std::unique_ptr<MachineIdentity> system();

    // The registry value's form: exactly 36 characters, each a hexadecimal digit or a hyphen,
    // tested on the raw text (a trailing space fails).
    static bool isWellFormedGuid(const QString& text);
};

// Linux: the systemd/D-Bus machine id, 32 hexadecimal digits and a line end.
class LinuxMachineIdentity final : public MachineIdentity {
public:
    explicit LinuxMachineIdentity(QString path = QStringLiteral("/etc/machine-id")) : path_(std::move(path)) {}
    std::optional<QString> readMachineGuid() const override;

private:
    QString path_;
};

// Tests: a fixed answer, counting the reads.
class FixedMachineIdentity final : public MachineIdentity {
public:
    explicit FixedMachineIdentity(std::optional<QString> value) : value_(std::move(value)) {}
    std::optional<QString> readMachineGuid() const override {
        ++reads;
        return value_;
    }
    mutable int reads = 0;

private:
    std::optional<QString> value_;
};

#ifdef _WIN32
// Windows: HKLM\SOFTWARE\Microsoft\Cryptography\MachineGuid from the 64-bit registry view
// (machine_identity_win.cpp).
std::unique_ptr<MachineIdentity> makeWindowsMachineIdentity();
#endif
