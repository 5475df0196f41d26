#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class AppConfig;
class MachineIdentity;

// A stable identity of the machine (64 lower-case hexadecimal characters): the SHA-256 of a salt
// followed by the operating system's machine id. The raw id never leaves here. Computed at the
// first call and cached, also when there is none (the system is asked at most once per source).
// The application context owns the one object of a run (`AppContext::machineId`).
//
// The salt is the setting "identity/machine_salt" (KAVLO_IDENTITY_MACHINE_SALT); its default is the
// program's historic value, so identities stay the same as long as the setting is not changed.
class MachineId {
public:
    static constexpr auto saltKey = "identity/machine_salt";
    static constexpr auto defaultSalt = "kavlo-machineid-1:";  // 18 ASCII characters ending with ':'

    // The built-in salt and the system's machine id.
    MachineId();
    // The built-in salt and `source`.
    explicit MachineId(std::unique_ptr<MachineIdentity> source);
    ~MachineId();
    MachineId(const MachineId&) = delete;
    MachineId& operator=(const MachineId&) = delete;

    // Takes the salt from the settings. Call at start-up, before the first `get`.
    void configure(const AppConfig& config);
    // Reads from `source` from now on (the system's when null) and forgets the cached value.
    void useSource(std::unique_ptr<MachineIdentity> source);

    QCoro::Task<std::optional<QString>> get();
    QString hashOf(const QString& guid) const;

private:
    std::optional<QString> compute();

    QString salt_;
    std::unique_ptr<MachineIdentity> source_;
    bool computed_ = false;
    std::optional<QString> value_;
};
