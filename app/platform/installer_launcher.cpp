#include "platform/installer_launcher.h"

#include <QProcess>

InstallerStart SystemInstallerLauncher::start(const QString& program, const QStringList& arguments) {
#ifdef Q_OS_WIN
    return QProcess::startDetached(program, arguments) ? InstallerStart::started : InstallerStart::failed;
#else
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    return InstallerStart::unsupported;
#endif
}
