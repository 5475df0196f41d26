#include "services/machine_id.h"

#include "platform/machine_identity.h"
#include "utils/app_config.h"

#include <QCryptographicHash>

namespace {
struct MachineIdState {
    QString salt = QString::fromLatin1(MachineId::defaultSalt);
    std::unique_ptr<MachineIdentity> source;
    bool computed = false;
    std::optional<QString> value;
};

MachineIdState& state() {
    static MachineIdState s;
    return s;
}

std::optional<QString> compute() {
    try {
        auto& s = state();
        if (!s.source) s.source = MachineIdentity::system();
        const std::optional<QString> guid = s.source->readMachineGuid();
        if (!guid || guid->isEmpty()) return std::nullopt;
        return MachineId::hashOf(*guid);
    } catch (...) {
        return std::nullopt;
    }
}
}  // namespace

void MachineId::configure(const AppConfig& config) {
    state().salt = config.value(QString::fromLatin1(saltKey), QString::fromLatin1(defaultSalt));
}

void MachineId::useSource(std::unique_ptr<MachineIdentity> source) {
    auto& s = state();
    s.source = std::move(source);
    s.computed = false;
    s.value.reset();
}

QString MachineId::hashOf(const QString& guid) {
    const QByteArray input = (state().salt + guid.trimmed().toLower()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<std::optional<QString>> MachineId::get() {
    auto& s = state();
    if (!s.computed) {
        s.computed = true;
        s.value = compute();
    }
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the cache.
    co_return std::optional<QString>(s.value);
}
