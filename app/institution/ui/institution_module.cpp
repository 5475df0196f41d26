#include "institution/ui/institution_module.h"

#include "documents/core/document_outlets.h"
#include "documents/core/institution_documents.h"
#include "documents/ui/document_actions.h"
#include "institution/core/institution_modules.h"
#include "institution/core/institution_profile.h"
#include "institution/core/institution_state.h"
#include "institution/ui/contracts_screen.h"
#include "institution/ui/inst_accounts_screens.h"
#include "institution/ui/inst_document_detail.h"
#include "institution/ui/inst_document_editor.h"
#include "institution/ui/inst_documents_list.h"
#include "institution/ui/inst_inventory_screen.h"
#include "institution/ui/inst_staff_screens.h"
#include "institution/ui/inst_stamp_screen.h"
#include "institution/ui/inst_dashboard_screen.h"
#include "institution/ui/inst_reports_screen.h"
#include "institution/ui/institution_screen.h"
#include "institution/ui/org_profile_editor.h"
#include "institution/ui/private_accounts_screen.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "models/user_role.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/module_placeholder.h"
#include "services/kavlo_notification_service.h"
#include "ui/kavlo_guard.h"
#include "utils/clock.h"

#include <QHash>
#include <QPointer>

namespace kavlo::institution {

namespace {

using L = KavloLocalizations;

// The home without the program's services (a frame built for a test of the frame alone): the
// organisation's name and logo and the owner's figures read once from the books.
QWidget* buildHome(const modules::ModuleRootContext& context) {
    const modules::ModuleServices& services = context.services;
    const InstitutionProfileHead head = loadInstitutionProfileHead(*services.books);
    InstDashboardInputs in;
    in.language = services.state->locale();
    in.currency = services.state->currency();
    in.name = head.name;
    in.logoPath = head.logoPath;
    in.isOwner = services.state->role() == UserRole::owner;
    if (in.isOwner) {
        namespace keys = books::keys;
        DashboardLists lists{services.books->read(keys::instEmployees).rows.take(), services.books->read(keys::instExpenses).rows.take(),
                             services.books->read(keys::contracts).rows.take(), services.books->read(keys::banks).rows.take()};
        in.figures = instDashboardFigures(lists, services.clock->nowLocal());
    }
    in.hasInventory = services.state->instHasInventory();
    in.hasProjects = services.state->instHasProjects();
    modules::ModuleHost* host = context.host;
    in.onOpen = [host](const QString& key) {
        if (host) host->openModule(modules::ModuleRequest{key});
    };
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
    return new InstDashboardScreen(std::move(in), services.clock->nowLocal());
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

// The PDF of a document in the layout that fits it.
DocumentPdfBuilder pdfBuilder(const modules::ModuleServices& services, const QString& currency, const QString& language) {
    const documents::DocumentEnvironment env = documents::DocumentEnvironment::of(services);
    // The person serving, printed on a commercial invoice: nobody for the owner.
    const QString userName =
        services.state && services.state->role() != UserRole::owner ? services.state->currentUserName() : QString();
    return documents::institutionPdfBuilder(env, userName, currency, language);
}

// The editor's print and share: the stored document of the id made into its PDF the way its page
// makes it (read once in the store, one making at a time, the serial given there), then printed or
// shared; a failure answered in the user's language.
QCoro::Task<EditorPrinted> printStored(QWidget* from, books::Books* books, const Clock* clock, DocumentPdfBuilder build,
                                       std::optional<documents::DocumentOutlets> outlets, QString language, QString documentId,
                                       QString action) {
    EditorPrinted out;
    try {
        const Result<DocumentPdf, ExportRefusal> made =
            co_await kavlo::guarded(from, documentPdf(DocBooks{*books, *clock}, documentId, std::move(build)));
        if (!made) {
            switch (made.error().error) {
            case ExportError::busy: co_return out;  // the first press's making goes on
            case ExportError::headerIncomplete: out.error = L::t(language, "header_incomplete"); break;
            case ExportError::gone: out.error = L::t(language, "inst_doc_changed_elsewhere"); break;
            case ExportError::store: out.error = L::t(language, "inst_doc_print_failed"); break;
            }
            co_return out;
        }
        out.serial = made->document.serial;
        if (!outlets) co_return out;
        if (action == QLatin1String("print")) {
            co_await kavlo::guarded(from, documents::DocumentActions::printPdf(*outlets, made->pdf));
        } else {
            co_await kavlo::guarded(from, documents::DocumentActions::saveAndSharePdf(*outlets, made->pdf, documentPdfName(made->document),
                                                                                      documentPdfSubject(made->document)));
        }
    } catch (const std::exception& e) {
        out.error = documents::DocumentActions::errorText(language, e);
    }
    co_return out;
}

// The editor's inputs, its print and share making the stored copy's PDF as the document's page does.
InstDocumentEditorInputs editorInputs(const modules::ModuleServices& services, const QString& language, const QString& currency,
                                      const QString& docType, std::optional<InstDocument> existing) {
    InstDocumentEditorInputs in = institutionEditorInputs(services, language, currency, docType, std::move(existing));
    if (services.books && services.clock) {
        books::Books* books = services.books;
        const Clock* clock = services.clock;
        DocumentPdfBuilder build = pdfBuilder(services, currency, language);
        std::optional<documents::DocumentOutlets> outlets;
        if (services.program) outlets = documents::DocumentOutlets::of(services);
        in.print = [books, clock, build, outlets, language](QWidget* from, QString documentId, QString action) {
            return printStored(from, books, clock, build, outlets, language, std::move(documentId), std::move(action));
        };
    }
    return in;
}

// The quotes or the invoices list of the institution.
InstitutionScreenInputs::Body documentsList(QString docType) {
    return [docType](InstitutionScreen& root) -> QWidget* {
        const modules::ModuleServices& services = root.services();
        InstDocumentsListInputs in;
        in.books = services.books;
        in.clock = services.clock;
        in.docType = docType;
        in.language = root.language();
        in.currency = root.currency();
        // A document's page, with the PDF in the layout that fits the document and the editor.
        InstDocumentDetailInputs detail;
        detail.books = services.books;
        detail.clock = services.clock;
        detail.language = in.language;
        detail.currency = in.currency;
        detail.actor = services.state && services.state->role() == UserRole::owner ? QStringLiteral("owner")
                                                                                  : (services.state ? services.state->currentUserName() : QString());
        if (services.program) detail.outlets = documents::DocumentOutlets::of(services);
        detail.buildPdf = pdfBuilder(services, in.currency, in.language);
        const modules::ModuleServices* from = &services;
        const QString language = in.language;
        const QString currency = in.currency;
        detail.openEditor = [from, language, currency](QWidget* page, InstDocument document) {
            const QString type = document.docType;
            return editInstitutionDocument(page, editorInputs(*from, language, currency, type, std::move(document)));
        };
        in.openNewEditor = [from, language, currency](QWidget* list, QString type) {
            return editInstitutionDocument(list, editorInputs(*from, language, currency, type, std::nullopt));
        };
        in.detailPage = [detail](const QString& id) -> QWidget* {
            InstDocumentDetailInputs page = detail;
            page.documentId = id;
            return new InstDocumentDetail(std::move(page));
        };
        return new InstDocumentsList(std::move(in));
    };
}

// The institution's products: who deletes and edits is stamped as the role table says (the owner
// "owner" on a delete and nobody on an edit, anyone else by name); buy prices only for a role that
// may see costs.
QWidget* inventoryScreen(InstitutionScreen& root) {
    const modules::ModuleServices& services = root.services();
    InstInventoryInputs in;
    in.books = services.books;
    in.clock = services.clock;
    in.language = root.language();
    in.currency = root.currency();
    const UserRole role = services.state ? services.state->role() : UserRole::owner;
    in.canSeeCost = AppUser(role, false).canSeeCost();
    const QString name = services.state ? services.state->currentUserName() : QString();
    in.deleteActor = role == UserRole::owner ? QStringLiteral("owner") : name;
    in.editActor = role == UserRole::owner ? QString() : name;
    return new InstInventoryScreen(std::move(in));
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
        {QStringLiteral("inst_quotes"), documentsList(QStringLiteral("quote"))},
        {QStringLiteral("inst_invoices"), documentsList(QStringLiteral("invoice"))},
        {QStringLiteral("inst_inventory"), inventoryScreen},
        {QStringLiteral("contracts"), [](InstitutionScreen& root) -> QWidget* { return new ContractsScreen(root); }},
        {QStringLiteral("employees"), employeesScreen},
        {QStringLiteral("expenses"), expensesScreen},
        {QStringLiteral("assets"), assetsScreen},
        {QStringLiteral("banks"), banksScreen},
        {QStringLiteral("private_accounts"), privateAccountsScreen},
        {QStringLiteral("inst_doc_stamp"), stampScreen},
        {QStringLiteral("monthly_report"), reportsScreen},
    };
    for (modules::ModuleEntry entry : moduleEntries()) {
        if (entry.id == QLatin1String("home") || screens.contains(entry.id)) entry.build = institutionRoot(screens.value(entry.id));
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::institution
