#include "services/paye_stamp.h"

#include <exception>

namespace {
PayeStamp::Resolver& resolver() {
    static PayeStamp::Resolver r;
    return r;
}
}  // namespace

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

void PayeStamp::setResolver(Resolver r) { resolver() = std::move(r); }

std::optional<PayeStampMode> PayeStamp::current() {
    const Resolver& r = resolver();
    if (!r) return std::nullopt;
    try {
        return r();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
