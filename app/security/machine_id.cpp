/*
 * Turns the operating system's machine id into a salted hash and remembers the outcome. get() runs
 * compute() once per source, and compute() passes the id it read to hashOf(). configure() changes
 * the salt but leaves a cached value alone, which is why it has to come first.
 */
#include "security/machine_id.h"

#include "platform/machine_identity.h"
#include "utils/app_config.h"
#include "utils/log.h"

#include <QCryptographicHash>

#include <exception>

MachineId::MachineId() : salt_(QString::fromLatin1(defaultSalt)) {}

MachineId::MachineId(std::unique_ptr<MachineIdentity> source)
    : salt_(QString::fromLatin1(defaultSalt)), source_(std::move(source)) {}

// Defined here because the header only declares MachineIdentity, and unique_ptr needs the complete
// type to delete it.
MachineId::~MachineId() = default;

void MachineId::configure(const AppConfig& config) {
    salt_ = config.value(QString::fromLatin1(saltKey), QString::fromLatin1(defaultSalt));
}

void MachineId::useSource(std::unique_ptr<MachineIdentity> source) {
    source_ = std::move(source);
    computed_ = false;
    value_.reset();
}

QString MachineId::hashOf(const QString& guid) const {
    // Trimming and lower-casing make " AB-1 " and "ab-1" give the same identity.
    const QByteArray input = (salt_ + guid.trimmed().toLower()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> MachineId::compute() {
    try {
        // Created at first need, so a null source passed to useSource() also ends up here.
        if (!source_) source_ = MachineIdentity::system();
        const std::optional<QString> guid = source_->readMachineGuid();
        if (!guid || guid->isEmpty()) return std::nullopt;
        return hashOf(*guid);
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform).noquote() << "reading the machine id failed:" << e.what();
        return std::nullopt;
    } catch (...) {
        qCWarning(kavloPlatform) << "reading the machine id failed";
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> MachineId::get() {
    if (!computed_) {
        computed_ = true;
        value_ = compute();
    }
    // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the cache.
    co_return std::optional<QString>(value_);
}
