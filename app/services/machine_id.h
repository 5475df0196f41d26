#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class AppConfig;
class MachineIdentity;

// A stable identity of the machine (64 lower-case hexadecimal characters): the SHA-256 of a salt
// followed by the operating system's machine id. The raw id never leaves here. Computed at the
// first call of the run and cached, also when there is none (the system is asked at most once).
//
// The salt is the setting "identity/machine_salt" (KAVLO_IDENTITY_MACHINE_SALT); its default is the
// program's historic value, so identities stay the same as long as the setting is not changed.
class MachineId {
public:
    MachineId() = delete;

    static constexpr auto saltKey = "identity/machine_salt";
    static constexpr auto defaultSalt = "kavlo-machineid-1:";  // 18 ASCII characters ending with ':'

    // Takes the salt from the settings. Call at start-up, before the first `get`.
    static void configure(const AppConfig& config);
    // Reads from `source` from now on and forgets the cached value (tests, or another platform).
    static void useSource(std::unique_ptr<MachineIdentity> source);

    static QCoro::Task<std::optional<QString>> get();
    static QString hashOf(const QString& guid);
};
