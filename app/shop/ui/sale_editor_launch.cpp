#include "shop/ui/sale_editor_launch.h"

#include "app_context.h"
#include "books/books.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "platform/serial_ports.h"
#include "shop/core/kavlo_data_manager.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/ui/invoice_export_service.h"
#include "shop/ui/sale_editor_screen.h"
#include "stock/core/free_items_book.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_services.h"
#include "utils/log.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace kavlo::shop {

namespace {

// What the editor reaches for the whole run: the serial scanner's ports, the document service until
// the document layer supplies one, and the shelves of the shop.
struct EditorRunServices {
    LibSerialPorts ports;
    UnavailableInvoiceExport exporter;
};

EditorRunServices& runServices() {
    static EditorRunServices services;
    return services;
}

SaleCommitSteps liveSteps(const SaleEditorLaunch& launch, const QPointer<SalesScreen>& screen) {
    AppContext& app = launch.app;
    stock::StockServices& stock = stock::servicesOf(app);
    SaleCommitSteps s;
    s.nextInvoiceSerial = [&app]() -> QCoro::Task<qint64> { co_return KavloDataManager::of(app).nextInvoiceSerial(); };
    s.syncInventoryInPlace = [&app](RecordList& list) -> QCoro::Task<> {
        KavloDataManager::of(app).syncInventoryInPlace(list);
        co_return;
    };
    s.loadSuppliers = [&app]() -> QCoro::Task<RecordList> { co_return KavloDataManager::of(app).loadList(QStringLiteral("kavlo_suppliers")); };
    RecordList* sales = &launch.sales;
    RecordList* inventory = &launch.inventory;
    RecordList* customers = &launch.customers;
    s.write = [&app, &stock, sales, inventory, customers]() -> QCoro::Task<> {
        auto writing = writeSaleBooks(app.store, *app.docNumbering, stock.lots, stock.ledger, {*sales, *inventory, *customers});
        co_await writing;
    };
    s.reload = launch.reload ? launch.reload : std::function<QCoro::Task<>()>([]() -> QCoro::Task<> { co_return; });
    LocalStore* store = &app.store;
    const Clock* clock = app.clock.get();
    s.rememberLines = [store, clock](const std::vector<Json>& items) {
        try {
            stock::FreeItemsBook::rememberLines(*store, items, clock);
        } catch (const std::exception& e) {
            qCWarning(kavloUi) << "free lines not remembered:" << e.what();
        }
    };
    s.editorShown = [screen] { return !screen.isNull(); };
    s.dialogShown = [screen] { return !screen.isNull(); };
    s.markUnsaved = launch.markUnsaved ? launch.markUnsaved : [](bool) {};
    s.inventoryUnsaved = launch.inventoryUnsaved ? launch.inventoryUnsaved : [] { return false; };
    return s;
}

}  // namespace

QCoro::Task<> openSaleEditor(QWidget* context, SaleEditorLaunch launch) {
    Navigator* navigator = Navigator::of(context);
    if (!navigator) co_return;
    AppContext& app = launch.app;
    const QString language = app.appState ? app.appState->locale() : QStringLiteral("ar");
    // Kept while the editor is open (this frame lives until it closes).
    auto shelfStores = std::make_shared<stock::ShelfStores>(app.store, app.clock.get());
    auto shelves = std::make_shared<stock::ProductStorageLocation>(*shelfStores);
    auto books = std::make_shared<books::Books>(app.store);
    auto screenRef = std::make_shared<QPointer<SalesScreen>>();

    SalesScreenInputs in;
    in.language = language;
    in.currency = launch.currency;
    in.appCurrency = app.appState ? app.appState->currency() : launch.currency;
    in.shopInfo = &launch.shopInfo;
    in.saveShop = launch.saveShop;
    in.store = &app.store;
    in.shelves = shelves.get();
    in.clock = app.clock.get();
    in.serialPorts = &runServices().ports;
    in.preferences = app.platform.preferences.get();
    in.exporter = &runServices().exporter;
    in.books = books.get();
    // The commit is made when the first save is pressed, over the screen's state.
    stock::StockServices& stock = stock::servicesOf(app);
    const SaleEditorLaunch kept = launch;
    in.makeCommit = [&app, &stock, kept, screenRef, language](SaleEditorState& state) {
        SaleCommitServices services{.lots = stock.lots, .ledger = stock.ledger, .actor = *app.actor};
        services.clock = app.clock.get();
        services.language = language;
        services.auditName = kept.auditName;
        services.shopInfo = kept.shopInfo.entries;
        return std::make_unique<SaleCommit>(state, services, liveSteps(kept, *screenRef));
    };

    auto* screen = new SalesScreen(SaleEditorOpening{launch.inventory, launch.sales, launch.customers, launch.suppliers,
                                                     launch.initialParty, launch.editIndex},
                                   std::move(in));
    *screenRef = screen;
    co_await navigator->pushForResult<bool>(screen);
}

}  // namespace kavlo::shop
