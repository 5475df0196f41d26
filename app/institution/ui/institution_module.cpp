#include "institution/ui/institution_module.h"

#include "institution/core/institution_modules.h"
#include "institution/core/institution_profile.h"
#include "institution/core/institution_state.h"
#include "institution/ui/inst_stamp_screen.h"
#include "institution/ui/institution_home.h"
#include "institution/ui/institution_screen.h"
#include "institution/ui/org_profile_editor.h"
#include "models/app_state.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/module_placeholder.h"
#include "services/kavlo_notification_service.h"
#include "utils/clock.h"

#include <QHash>
#include <QPointer>

namespace kavlo::institution {

namespace {

// The home without the program's services (a frame built for a test of the frame alone): the
// organisation's name and logo read once from the books.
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

// The organisation profile's editor (the invoice header); a save reads the profile into the module's
// state again, so the home shows the new name and logo.
QWidget* orgProfileScreen(InstitutionScreen& root) {
    const modules::ModuleServices& services = root.services();
    OrgProfileEditorInputs in;
    in.books = services.books;
    in.language = root.language();
    in.clock = services.clock;
    if (services.program) {
        in.fileDialogs = services.program->fileDialogs;
        in.folders = services.program->folders;
    }
    QPointer<InstitutionState> state(root.state());
    in.saved = [state] {
        if (state) state->loadAll();
    };
    return new OrgProfileEditor(std::move(in));
}

// The document stamping tool. Its work is the tab's (the root's session), so a rebuild of the
// screen (the lists read again after a pull) keeps the document and its marks; the images are the
// profile's as the module's state read it.
QWidget* stampScreen(InstitutionScreen& root) {
    const modules::ModuleServices& services = root.services();
    InstStampSession::Services tools;
    if (services.program) {
        tools.rasterizer = services.program->rasterizer;
        tools.fileDialogs = services.program->fileDialogs;
        tools.shareSheet = services.program->shareSheet;
        tools.folders = services.program->folders;
    }
    tools.clock = services.clock;
    InstStampScreenInputs in;
    in.session = InstStampSession::of(&root, tools);
    in.language = root.language();
    in.clock = services.clock;
    if (const InstitutionState* state = root.state()) {
        in.stampPath = state->profile().valueOr(QStringLiteral("stamp"), QString()).trimmed();
        in.signaturePath = state->profile().valueOr(QStringLiteral("signature"), QString()).trimmed();
    }
    QPointer<InstitutionScreen> from(&root);
    in.openSettings = [from] {
        if (from && from->host()) from->host()->openModule(modules::ModuleRequest{QStringLiteral("invoice_settings")});
    };
    return new InstStampScreen(std::move(in));
}

// Every tab of the institution is built inside its root: the frame's one state (the five lists and
// the profile, loaded once), the role check, the save-all after a change.
modules::RootBuilder institutionRoot(InstitutionScreenInputs::Body body) {
    return [body = std::move(body)](const modules::ModuleRootContext& context) -> QWidget* {
        InstitutionState* state = institutionStateFor(context);
        if (!state) {
            if (context.request.id == QLatin1String("home")) return buildHome(context);
            return buildPlaceholderRoot(context);
        }
        InstitutionScreenInputs in;
        in.state = state;
        in.services = &context.services;
        in.section = context.section;
        in.request = context.request;
        in.tabContext = context.tabContext;
        in.host = context.host;
        in.body = body;
        return new InstitutionScreen(std::move(in));
    };
}

}  // namespace

void registerModule(modules::ModuleRegistry& registry) {
    // The institution's screens by module key, each built inside the institution's root (the role
    // check included); the home is the root's own. A key without a screen here keeps no root
    // builder: the frame shows the placeholder of its screen to come, named for the module. A new
    // screen is one more line here; its entry (who sees it, where it sits) is already in
    // moduleEntries().
    const QHash<QString, InstitutionScreenInputs::Body> screens{
        {QStringLiteral("invoice_settings"), orgProfileScreen},
        {QStringLiteral("inst_doc_stamp"), stampScreen},
    };
    for (modules::ModuleEntry entry : moduleEntries()) {
        if (entry.id == QLatin1String("home") || screens.contains(entry.id)) entry.build = institutionRoot(screens.value(entry.id));
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::institution
