#pragma once
// The paid stamp's mode as the documents ask for it. The app state registers the resolver once it
// has loaded its settings; until then, and when the resolver fails, no stamp is printed.

#include <QString>

#include <functional>
#include <optional>

// What the stamp carries besides "PAYÉ" and the date.
enum class PayeStampMode { number, shop, both };

QString payeStampModeName(PayeStampMode mode);
PayeStampMode payeStampModeFromName(const QString& name);  // anything unknown is `both`

class PayeStamp {
public:
    PayeStamp() = delete;
    using Resolver = std::function<std::optional<PayeStampMode>()>;

    static void setResolver(Resolver resolver);
    static std::optional<PayeStampMode> current();
};
