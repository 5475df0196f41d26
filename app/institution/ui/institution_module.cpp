#include "institution/ui/institution_module.h"

#include "institution/core/institution_modules.h"
#include "institution/core/institution_profile.h"
#include "institution/ui/institution_home.h"
#include "models/app_state.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/module_placeholder.h"
#include "services/kavlo_notification_service.h"
#include "utils/clock.h"

#include <QPointer>

namespace kavlo::institution {

QWidget* buildHome(const modules::ModuleRootContext& context) {
    const modules::ModuleServices& services = context.services;
    const InstitutionProfileHead head = loadInstitutionProfileHead(*services.books);
    InstitutionHomeInputs in;
    in.language = services.state->locale();
    in.name = head.name;
    in.logoPath = head.logoPath;
    QPointer<QWidget> from(context.tabContext);
    in.onNotifications = [from, open = services.openNotifications] {
        if (from && open) open(from);
    };
    in.onSettings = [from, open = services.openSettings] {
        if (from && open) open(from);
    };
    NotificationUnreadCount* unread = services.unread;
    in.bindUnread = [unread](DesktopTopbar* bar) {
        if (unread) followUnreadCount(bar, *unread);
    };
    return new InstitutionHomeInterim(std::move(in), services.clock->nowLocal());
}

void registerModule(modules::ModuleRegistry& registry) {
    for (modules::ModuleEntry entry : moduleEntries()) {
        entry.build = entry.id == QLatin1String("home") ? modules::RootBuilder(buildHome)
                                                        : modules::RootBuilder(buildPlaceholderRoot);
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::institution
