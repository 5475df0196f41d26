#include "plugin_registrant.h"

#include <array>

namespace runner {

namespace {

// The services behind these names live in the application library (its platform layer); what the
// runner adds is their registration with the engine, which makes them reachable under the name.
void registerPlatformService(PluginRegistrar& registrar) {
    registrar.publish();
}

// The sign-in plugins that sit between the file selector and the serial ports in the original
// order need an SDK this build has no access to, and the application never calls them; the
// remaining services keep their relative order.
constexpr std::array<PluginEntry, 9> kPlatformPlugins{{
    {"file_dialogs", &registerPlatformService},
    {"serial_ports", &registerPlatformService},
    {"secure_storage", &registerPlatformService},
    {"local_authentication", &registerPlatformService},
    {"printing", &registerPlatformService},
    {"screen_information", &registerPlatformService},
    {"sharing", &registerPlatformService},
    {"url_launcher", &registerPlatformService},
    {"window_management", &registerPlatformService},
}};

}  // namespace

std::span<const PluginEntry> platformPlugins() {
    return kPlatformPlugins;
}

void registerPlugins(Engine& engine) {
    for (const PluginEntry& plugin : kPlatformPlugins) {
        if (PluginRegistrar* registrar = engine.registrarForPlugin(plugin.registrationName)) {
            plugin.registerWith(*registrar);
        }
    }
}

}  // namespace runner
