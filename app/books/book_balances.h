#pragma once
// The debt book's one rule the shop reads: an account carries a balance when it is not deleted and
// its base balance or one of its other currencies' balances is not 0 (beyond a millionth). The
// shop's dashboard tile of the debt book counts them.

#include "utils/json_util.h"

#include <vector>

namespace kavlo::books {

bool carriesBalance(const Json& bookAccount);
int accountsCarryingBalance(const std::vector<Json>& bookAccounts);

}  // namespace kavlo::books
