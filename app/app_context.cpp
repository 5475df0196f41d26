#include "app_context.h"

#include "models/app_state.h"

AppContext::AppContext() : clock(std::make_unique<SystemClock>()) {}

AppContext::~AppContext() = default;
