#include "institution/ui/institution_module.h"

#include "institution/core/institution_modules.h"
#include "institution/core/institution_profile.h"
#include "institution/ui/institution_home.h"
#include "models/app_state.h"
#include "screens/desktop/desktop_blocks.h"
#include "services/kavlo_notification_service.h"
#include "utils/clock.h"

#include <QHash>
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
    // The institution's screens by module key. A key without a screen here keeps no root builder:
    // the frame shows the placeholder of its screen to come, named for the module. A new screen is
    // one more line here; its entry (who sees it, where it sits) is already in moduleEntries().
    const QHash<QString, modules::RootBuilder> screens{
        {QStringLiteral("home"), buildHome},
    };
    for (modules::ModuleEntry entry : moduleEntries()) {
        entry.build = screens.value(entry.id);
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::institution
