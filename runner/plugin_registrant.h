#pragma once
// The native plugins the runner registers with a started engine, in the order they are registered.

#include "engine.h"

#include <span>

namespace runner {

struct PluginEntry {
    const char* registrationName;
    PluginRegistrationFunction registerWith;
};

// The platform services of the program, by their registration names, in registration order.
std::span<const PluginEntry> platformPlugins();

// Asks the engine for each plugin's registrar, in order, and hands it to the plugin's registration
// function. A name the engine gives no registrar for is passed over.
void registerPlugins(Engine& engine);

}  // namespace runner
