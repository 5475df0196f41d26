#pragma once
// Starting a downloaded installer is the system's business: on Windows the installer runs as its
// own process; elsewhere the program cannot install itself and says so.

#include <QList>
#include <QString>
#include <QStringList>

enum class InstallerStart {
    started,
    unsupported,  // this system cannot run the installer
    failed,
};

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts the program detached with these arguments; it keeps running after this one exits.
    virtual InstallerStart start(const QString& program, const QStringList& arguments) = 0;
};

// Windows: starts the installer; other systems: reports that installing is not supported.
class SystemInstallerLauncher final : public InstallerLauncher {
public:
    InstallerStart start(const QString& program, const QStringList& arguments) override;
};
