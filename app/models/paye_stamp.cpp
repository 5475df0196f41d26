#include "models/paye_stamp.h"

#include "utils/log.h"

#include <exception>

QString payeStampModeName(PayeStampMode mode) {
    switch (mode) {
    case PayeStampMode::number: return QStringLiteral("number");
    case PayeStampMode::shop: return QStringLiteral("shop");
    case PayeStampMode::both: break;
    }
    return QStringLiteral("both");
}

PayeStampMode payeStampModeFromName(const QString& name) {
    if (name == QLatin1String("number")) return PayeStampMode::number;
    if (name == QLatin1String("shop")) return PayeStampMode::shop;
    return PayeStampMode::both;
}

std::optional<PayeStampMode> PayeStamp::current() const {
    if (!resolver_) return std::nullopt;
    try {
        return resolver_();
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "resolving the paid stamp failed:" << e.what();
        return std::nullopt;
    }
}
