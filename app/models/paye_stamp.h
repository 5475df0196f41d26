#pragma once
// The paid stamp's mode as the documents ask for it. The application context holds the one stamp
// of a run (`AppContext::payeStamp`); the app state registers itself as its resolver once it has
// loaded its settings. Until then, once that state is gone, and when the resolver fails, no stamp
// is printed.

#include <QString>

#include <functional>
#include <optional>

// What the stamp carries besides "PAYÉ" and the date.
enum class PayeStampMode { number, shop, both };

QString payeStampModeName(PayeStampMode mode);
PayeStampMode payeStampModeFromName(const QString& name);  // anything unknown is `both`

class PayeStamp {
public:
    using Resolver = std::function<std::optional<PayeStampMode>()>;

    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    std::optional<PayeStampMode> current() const;

private:
    Resolver resolver_;
};
