#pragma once
// The staff login's real steps over a device: its account service, store, outbox, sync and state.

#include "account/staff_login_flow.h"

struct AppContext;

namespace kavlo::staff {

// The preferences the staff login keeps on this device: wrong tries, the wait, and the accounts
// verified online per handle (ids only).
inline constexpr auto kStaffTriesKey = "staffLoginFailedTries";
inline constexpr auto kStaffRetryKey = "staffLoginRetryAt";
inline constexpr auto kStaffVerifiedKey = "staffLoginVerified";

// `confirmSwitch` asks the user before another workspace's books are wiped; `shown` says whether
// the screen is still there.
StaffLoginSteps liveStaffLoginSteps(AppContext& context, std::function<QCoro::Task<std::optional<bool>>()> confirmSwitch,
                                    std::function<bool()> shown);

// The owner's section judged from the pulled books: "merchant" or "institution".
QString detectOwnerSection(AppContext& context);

}  // namespace kavlo::staff
