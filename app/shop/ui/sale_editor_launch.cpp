#include "shop/ui/sale_editor_launch.h"

#include "app_context.h"
#include "books/books.h"
#include "models/app_state.h"
#include "platform/serial_ports.h"
#include "shop/core/kavlo_data_manager.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/ui/invoice_export_service.h"
#include "shop/core/merchant_state.h"
#include "shop/core/merchant_tiles.h"
#include "shop/ui/sale_editor_screen.h"
#include "stock/core/field_reading.h"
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

// Whether the commit's change to the shared lists is still only in memory.
struct UnsavedMark {
    bool unsaved = false;
};

SaleCommitSteps liveSteps(AppContext& app, MerchantShopState* shop, const std::shared_ptr<UnsavedMark>& mark,
                          const QPointer<SalesScreen>& screen) {
    stock::StockServices& stock = stock::servicesOf(app);
    SaleCommitSteps s;
    s.nextInvoiceSerial = [shop]() -> QCoro::Task<qint64> { co_return shop->data().nextInvoiceSerial(); };
    s.syncInventoryInPlace = [shop](RecordList& list) -> QCoro::Task<> {
        shop->data().syncInventoryInPlace(list);
        co_return;
    };
    s.loadSuppliers = [shop]() -> QCoro::Task<RecordList> { co_return shop->data().loadList(QStringLiteral("kavlo_suppliers")); };
    s.write = [&app, &stock, shop]() -> QCoro::Task<> {
        auto writing = writeSaleBooks(app.store, *app.docNumbering, stock.lots, stock.ledger,
                                      {shop->sales, shop->products, shop->customers});
        co_await writing;
        shop->touch();
    };
    s.reload = [shop]() -> QCoro::Task<> {
        auto loading = shop->loadAll();
        co_await loading;
    };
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
    s.markUnsaved = [mark](bool unsaved) { mark->unsaved = unsaved; };
    s.inventoryUnsaved = [mark, shop] { return mark->unsaved || shop->dirtyKeys().contains(QStringLiteral("inventory")); };
    return s;
}

}  // namespace

QWidget* openSaleEditor(const SaleEditorLaunch& launch) {
    AppContext& app = *launch.app;
    MerchantShopState* shop = launch.shop;
    const QString language = launch.language;
    auto shelfStores = std::make_shared<stock::ShelfStores>(app.store, app.clock.get());
    auto shelves = std::make_shared<stock::ProductStorageLocation>(*shelfStores);
    auto books = std::make_shared<books::Books>(app.store);
    auto screenRef = std::make_shared<QPointer<SalesScreen>>();
    auto mark = std::make_shared<UnsavedMark>();

    SalesScreenInputs in;
    in.language = language;
    in.currency = launch.currency;
    in.appCurrency = app.appState ? app.appState->currency() : launch.currency;
    in.shopInfo = &shop->shopInfo;
    in.saveShop = [shop] { shop->saveKeys({QStringLiteral("shop")}); };
    in.store = &app.store;
    in.shelves = shelves.get();
    in.clock = app.clock.get();
    in.serialPorts = &runServices().ports;
    in.preferences = app.platform.preferences.get();
    in.exporter = &runServices().exporter;
    in.books = books.get();
    in.close = launch.onClose;
    // The commit is made when the first save is pressed, over the screen's state.
    stock::StockServices& stock = stock::servicesOf(app);
    in.makeCommit = [&app, &stock, shop, screenRef, mark, language](SaleEditorState& state) {
        SaleCommitServices services{.lots = stock.lots, .ledger = stock.ledger, .actor = *app.actor};
        services.clock = app.clock.get();
        services.language = language;
        services.auditName = app.appState ? auditActorName(*app.appState, language) : QString();
        services.shopInfo = shop->shopInfo.entries;
        services.sellerReturns = &shop->sellerReturns.rows;
        return std::make_unique<SaleCommit>(state, services, liveSteps(app, shop, mark, *screenRef));
    };
    // A change left only in memory when the payment dialog closes (a failed write given up) stays
    // the module's to write: its lists are kept dirty and offered again.
    in.afterPaymentDialog = [mark, shop] {
        if (mark->unsaved) shop->markDirty({QStringLiteral("sales"), QStringLiteral("inventory"), QStringLiteral("customers")});
    };

    std::optional<Json> party = launch.initialParty;
    Json* partyInList = nullptr;
    if (party) {
        // The shared customer map, so its id is ensured where it is stored.
        const QString id = stock::field::textForm(*party, "id");
        for (Json& c : shop->customers.rows) {
            if (!id.isEmpty() && stock::field::textForm(c, "id") == id) {
                partyInList = &c;
                break;
            }
        }
    }
    auto partyCopy = std::make_shared<Json>(party.value_or(Json()));
    auto* screen = new SalesScreen(SaleEditorOpening{shop->products, shop->sales, shop->customers, &shop->suppliers,
                                                     party ? (partyInList ? partyInList : partyCopy.get()) : nullptr,
                                                     launch.editIndex},
                                   std::move(in));
    *screenRef = screen;
    // Kept alive with the editor.
    QObject::connect(screen, &QObject::destroyed, [shelfStores, shelves, books, mark, partyCopy] {});
    return screen;
}

}  // namespace kavlo::shop
