/*
 * Builds the sale editor on the module's shared lists and keeps one editor per module state, so
 * that a tab built again gets the same widget back. keptSaleEditor goes through a keeper object
 * parented to the state; the keeper returns its editor, or moves the running sale into a new one
 * when the look has changed. Both entry points end in buildSaleEditor, which fills the screen's
 * inputs with callbacks and raw pointers, then constructs the screen from a draft or from a fresh
 * opening. The helpers behind those pointers are shared objects that must live as long as the
 * screen.
 */
#include "shop/ui/sale_editor_launch.h"

#include "books/books.h"
#include "platform/app_folders.h"
#include "books/list_repository.h"
#include "books/storage_keys.h"
#include "documents/ui/payment_numbers_editor.h"
#include "models/app_state.h"
#include "platform/serial_ports.h"
#include "shop/core/merchant_state.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/ui/invoice_export_service.h"
#include "shop/ui/shop_branding.h"
#include "shop/ui/sale_editor_screen.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_services.h"
#include "ui/kavlo_guard.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kavlo::shop {

namespace {

// What the editor reaches for the whole run: the serial scanner's ports.
struct EditorRunServices {
    LibSerialPorts ports;
};

// Made on the first call and kept until the program ends, so the ports pointer handed to each
// editor outlives it.
EditorRunServices& runServices() {
    static EditorRunServices services;
    return services;
}

}  // namespace

namespace {

QWidget* buildSaleEditor(const SaleEditorLaunch& launch, std::optional<SaleEditorDraft> draft);

// Keeps the editor of the module state it is a child of.
class SaleEditorKeeper : public QObject {
public:
    // The class declares no Q_OBJECT, so findChild cannot tell its type from a plain QObject: the
    // name alone identifies the keeper, and no other direct child of the state may carry it.
    static SaleEditorKeeper& of(MerchantShopState& shop) {
        static const QString name = QStringLiteral("saleEditorKeeper");
        if (auto* found = shop.findChild<SaleEditorKeeper*>(name, Qt::FindDirectChildrenOnly)) return *found;
        auto* keeper = new SaleEditorKeeper(&shop);
        keeper->setObjectName(name);
        return *keeper;
    }

    // With an unchanged look the same editor comes back. With a changed one it also comes back
    // while a save is running, and look_ stays as it was, so the next call sees the difference
    // again and can rebuild then.
    QWidget* editorFor(const SaleEditorLaunch& launch) {
        const QString look = lookOf(launch);
        if (editor_ && (look == look_ || !editor_->mayHandOver())) return editor_;
        std::optional<SaleEditorDraft> draft;
        if (editor_) {
            QPointer<SalesScreen> old = editor_;
            // Moves the sale's state and search text out and closes the pages open over the old
            // editor, which is left without a state. This has to happen before the new screen is
            // built from the draft.
            draft = old->releaseDraft();
            old->setParent(nullptr);
            // Deleted from the event loop, so that a call still running inside the old editor can
            // return first.
            old->deleteLater();
        }
        editor_ = static_cast<SalesScreen*>(buildSaleEditor(launch, std::move(draft)));
        look_ = look;
        return editor_;
    }

private:
    explicit SaleEditorKeeper(QObject* parent) : QObject(parent) {}

    // Joins what an editor cannot change once built: Arabic, MRU and the light theme give
    // "ar|MRU|l", and switching to dark gives "ar|MRU|d", which asks for a new editor. Without an
    // app state the theme counts as light.
    static QString lookOf(const SaleEditorLaunch& launch) {
        const bool dark = launch.services.state && launch.services.state->darkMode();
        return launch.language + u'|' + launch.currency + u'|' + (dark ? u'd' : u'l');
    }

    // Becomes null when the page showing the editor deletes it; the next request then builds an
    // empty editor, with no draft to carry over.
    QPointer<SalesScreen> editor_;
    QString look_;
};

}  // namespace

QWidget* keptSaleEditor(const SaleEditorLaunch& launch) {
    if (!launch.shop) return openSaleEditor(launch);
    return SaleEditorKeeper::of(*launch.shop).editorFor(launch);
}

QWidget* openSaleEditor(const SaleEditorLaunch& launch) { return buildSaleEditor(launch, std::nullopt); }

namespace {

// The program and books pointers in the services are dereferenced here and must be set. A draft
// without a state is treated as no draft.
QWidget* buildSaleEditor(const SaleEditorLaunch& launch, std::optional<SaleEditorDraft> draft) {
    const modules::ModuleServices& services = launch.services;
    const modules::ProgramServices& program = *services.program;
    MerchantShopState* shop = launch.shop;
    const QString language = launch.language;
    // The inputs hold only raw pointers to the shelves and the exporter. The connection to the
    // screen's destroyed signal, at the end, owns the shared ones; without its captures they would
    // die when this function returns.
    auto shelfStores = std::make_shared<stock::ShelfStores>(*services.books, services.clock);
    auto shelves = std::make_shared<stock::ProductStorageLocation>(*shelfStores);
    // Empty until the screen exists, since the inputs are needed to construct it. The commit
    // callback reads it at the first save, when it is filled.
    auto screenRef = std::make_shared<QPointer<SalesScreen>>();

    SalesScreenInputs in;
    in.language = language;
    in.currency = launch.currency;
    in.appCurrency = services.state ? services.state->currency() : launch.currency;
    in.shopInfo = &shop->shopInfo;
    in.saveShop = [shop] { shop->saveShopInfo(); };
    in.shelves = shelves.get();
    in.lots = &stock::servicesOf(services).lots;
    in.clock = services.clock;
    in.serialPorts = &runServices().ports;
    in.preferences = program.preferences;
    auto exporter = std::make_shared<DocumentInvoiceExport>(documents::DocumentEnvironment::of(services),
                                                            documents::DocumentOutlets::of(services));
    in.exporter = exporter.get();
    in.books = services.books;
    in.close = launch.onClose;
    // The payment dialog suggests customers only: their rows alone are parsed for it.
    in.customersReady = [books = QPointer<books::Books>(services.books)]() -> QCoro::Task<> {
        if (books) co_await kavlo::guarded(books, books->list(books::keys::customers).parseOnWorkers());
    };
    // The commit is made when the first save is pressed, over the screen's state: the module's
    // storage steps and services, and whether the editor is still shown.
    in.makeCommit = [services, shop, screenRef, language](SaleEditorState& state) {
        SaleCommitSteps steps = moduleSaleSteps(services, *shop);
        // Copied as a guarded pointer, so both steps answer false once the screen is destroyed.
        const QPointer<SalesScreen> screen = *screenRef;
        steps.editorShown = [screen] { return !screen.isNull(); };
        steps.dialogShown = [screen] { return !screen.isNull(); };
        return std::make_unique<SaleCommit>(state, moduleSaleServices(services, *shop, language), std::move(steps));
    };

    // The shop header over the lines, drawn again after the branding sheet saved.
    const QString documents = program.folders ? program.folders->documents() : QString();
    auto header = std::make_shared<QPointer<QWidget>>();
    // Empties the box and draws the header again inside it. The box itself stays, because the
    // screen keeps a pointer to it to show and hide it.
    const auto fillHeader = [shop, documents](QWidget* box) {
        auto* column = static_cast<QVBoxLayout*>(box->layout());
        // takeAt gives up the layout item but does not delete its widget, so both are deleted.
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (QWidget* drawn = shopHeader(shop->shopInfo, documents, ShopHeaderLook::editor, box)) column->addWidget(drawn);
    };
    in.shopHeader = [header, fillHeader](SalesScreen&) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("salesShopHeader"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        fillHeader(box);
        *header = box;
        return box;
    };
    in.shopSettings = [program, clock = services.clock, books = services.books, shop, documents, header,
                       fillHeader](SalesScreen& screen) {
        ShopBrandingInputs branding;
        branding.language = screen.language();
        branding.documentsDir = documents;
        branding.info = &shop->shopInfo;
        // Without file dialogs, folders or a clock, pickLogo stays unset.
        if (program.fileDialogs && program.folders && clock) {
            FileDialogs* dialogs = program.fileDialogs;
            AppFolders* folders = program.folders;
            branding.pickLogo = [dialogs, folders, clock]() { return pickAndSaveLogo(*dialogs, *folders, *clock); };
        }
        branding.openPaymentNumbers = [books, language = screen.language()](QWidget* from) {
            documents::showPaymentNumbersEditor(from, *books, language);
        };
        branding.onShopChanged = [shop, header, fillHeader] {
            shop->saveShopInfo();
            // Null if the header was never drawn or went with its editor; the shop is saved either
            // way.
            if (*header) fillHeader(*header);
        };
        showShopSettings(&screen, std::move(branding));
    };

    std::optional<Json> party = launch.initialParty;
    Json* partyInList = nullptr;
    if (party) {
        // The shared customer map, so its id is ensured where it is stored.
        const QString id = json::textForm(*party, "id");
        RecordList& shared = shop->working(books::keys::customers);
        const std::vector<Json>& customers = shared.rows.view();
        for (std::size_t i = 0; i < customers.size(); ++i) {
            // An empty id matches nothing, otherwise a party without an id would be taken for the
            // first customer lacking one.
            if (!id.isEmpty() && json::textForm(customers[i], "id") == id) {
                // Points into the shared list, so the editor works on the stored customer; a party
                // not found there is passed as partyCopy instead.
                partyInList = &shared.rows[i];
                break;
            }
        }
    }
    auto partyCopy = std::make_shared<Json>(party.value_or(Json()));
    SalesScreen* screen = nullptr;
    if (draft && draft->state) {
        // The draft's state already carries its lines and customer, so the launch's party and edit
        // index are not used.
        screen = new SalesScreen(std::move(*draft), std::move(in));
    } else {
        screen = new SalesScreen(SaleEditorOpening{shop->working(books::keys::inventory), shop->working(books::keys::sales),
                                                   shop->working(books::keys::customers), &shop->working(books::keys::suppliers),
                                                   party ? (partyInList ? partyInList : partyCopy.get()) : nullptr,
                                                   launch.editIndex},
                                 std::move(in));
    }
    *screenRef = screen;
    // A reload after a pull refills the shared lists in place: the results, their stock and the
    // catalogue counts are drawn again from them.
    QObject::connect(shop, &MerchantShopState::changed, screen, [screen] { screen->productsChanged(); });
    // Kept alive with the editor.
    QObject::connect(screen, &QObject::destroyed, [shelfStores, shelves, partyCopy, exporter] {});
    return screen;
}

}  // namespace

}  // namespace kavlo::shop
