#pragma once
// Turns the two phone inputs (country code, number) into one international number.

#include <QString>

#include <optional>

namespace phone_rules {

inline constexpr const char* defaultCountryCode = "+222";

// "+" and digits, or nothing when the input is not a valid number. The country code may carry
// "00" in place of "+", be empty (read as +222) or lack its "+". For +222 the number has
// 8 digits starting with 2, 3 or 4 (an 11-digit form starting with "222" loses those three);
// elsewhere one leading 0 is dropped and the whole has 8 to 15 digits after "+".
std::optional<QString> normalize(const QString& countryCode, const QString& number);

}  // namespace phone_rules
