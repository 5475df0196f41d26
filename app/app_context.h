#pragma once

#include "platform/platform.h"
#include "utils/app_config.h"

#include <memory>

// Everything the screens and services share, made once at start-up and handed down by reference.
// Tests build one from the platform doubles.
struct AppContext {
    AppConfig config;
    Platform platform;
};
