#include "platform/machine_identity.h"

#include <QFile>
#include <QRegularExpression>

bool MachineIdentity::isWellFormedGuid(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f-]{36}$"));
    return form.match(text).hasMatch();
}

std::optional<QString> LinuxMachineIdentity::readMachineGuid() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString id = QString::fromLatin1(file.read(256)).trimmed();
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!form.match(id).hasMatch()) return std::nullopt;
    return id;
}

std::unique_ptr<MachineIdentity> MachineIdentity::system() {
#ifdef _WIN32
    return makeWindowsMachineIdentity();
#else
    return std::make_unique<LinuxMachineIdentity>();
#endif
}
