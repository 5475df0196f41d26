#pragma once
// Choosing a person by name in a sale, a quote or a debt-book entry: who may be suggested, what
// a typed text suggests, and whether a typed name still belongs to the customer picked earlier.

#include "utils/json_util.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavlo::shop {

inline constexpr std::size_t kMaxNameSuggestions = 8;

// The customers neither deleted nor trashed whose trimmed "name" is not empty, in list order.
std::vector<const Json*> activeCustomers(const std::vector<Json>& customers);

// For a typed text: the first 8 active customers whose lower-cased name contains the trimmed,
// lower-cased text, or whose non-empty phone contains it; none for an empty text.
std::vector<const Json*> nameSuggestions(const std::vector<Json>& customers, const QString& typed);

// The id when the customer with that id still bears the typed name (trimmed, any case); else none.
std::optional<QString> linkedCustomerId(const std::vector<Json>& customers, const std::optional<QString>& id,
                                        const QString& typedName);

}  // namespace kavlo::shop
