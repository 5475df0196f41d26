/*
 * Builds the product list and the purchases screen from the shop's root and enters them in the
 * module registry. Each builder gathers the root's services into an inputs struct of plain values,
 * pointers and functions, then hands the struct to its screen. The product, purchase and supplier
 * lists are fetched anew on a call, through a guarded pointer to the shop state, and that state's
 * change signal refreshes the screen. Without a shop state a builder returns null. Functions that
 * the program can't back, such as scanning or the password question, are left empty, and the
 * product list reads an empty function as "not offered" or "not needed".
 */
#include "inventory/ui/inventory_module.h"

#include "books/storage_keys.h"
#include "books/books.h"
#include "documents/core/purchase_order_pdf.h"
#include "documents/ui/document_actions.h"
#include "inventory/core/inventory_modules.h"
#include "inventory/core/purchase_rules.h"
#include "inventory/core/purchase_share.h"
#include "inventory/ui/inventory_password_prompt.h"
#include "inventory/ui/inventory_texts.h"
#include "inventory/ui/inventory_screen.h"
#include "inventory/ui/product_sheet.h"
#include "inventory/ui/purchases_screen.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "net/kavlo_api.h"
#include "utils/app_config.h"
#include "platform/serial_ports.h"
#include "platform/share_sheet.h"
#include "ui/kavlo_guard.h"
#include "widgets/barcode_scanner_page.h"
#include "ui/kavlo_snack.h"
#include "security/inventory_password.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_button.h"
#include "platform/app_folders.h"
#include "shop/core/merchant_state.h"
#include "shop/core/merchant_tiles.h"
#include "shop/ui/document_screens.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/shop_module.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_services.h"
#include "stock/ui/stock_screens.h"

#include <QHash>
#include <QPointer>

namespace kavlo::inventory {

namespace {

using shop::MerchantScreen;
using shop::MerchantShopState;

// The serial scanners the product list's scan button reads, for the whole run.
SerialPorts& scannerPorts() {
    // Made at the first scan and kept to the end of the run, so a scanner page opened later gets
    // the same object as the one before it.
    static LibSerialPorts ports;
    return ports;
}

// Returns a maker instead of finished services, so the stock services and the audit name are
// looked up when an action starts, not when the screen opens. The struct is copied into the
// closure, but what its pointers lead to has to outlive the screen. Without an app state the audit
// name is empty; books and program are used without a test and must be set.
std::function<InventoryServices()> servicesOf(const modules::ModuleServices& services, const QString& language) {
    return [services, language] {
        stock::StockServices& stock = stock::servicesOf(services);
        const QString audit = services.state ? shop::auditActorName(*services.state, language) : QString();
        return InventoryServices{*services.books, stock.lots, stock.ledger, services.program->actor, audit, language};
    };
}

// Like servicesOf, a maker: the bank accounts are read from the books at each call, while the
// balances are worked out only when check.balances is called.
std::function<BoxCheck()> boxesOf(books::Books& books, MerchantShopState& shop, const QString& currency) {
    QPointer<MerchantShopState> state(&shop);
    return [&books, state, currency] {
        BoxCheck check;
        check.currency = currency;
        check.banks = payments::PaymentBoxes::loadBanks(books);
        // boxSources() takes a pointer to the accounts, and balances may run after this call has
        // returned and check has been moved. The shared copy keeps that pointer valid for as long
        // as the function exists.
        auto banks = std::make_shared<std::vector<payments::BankAccount>>(check.banks);
        check.balances = [state, banks] {
            // With the shop state gone the balances come back empty instead of being read through
            // a dead pointer.
            if (!state) return payments::BoxBalances{};
            const payments::BoxSources sources = state->boxSources(banks.get());
            return payments::PaymentBoxes::balances(sources);
        };
        return check;
    };
}

// When the maker's support reset the inventory password, the stored digest goes and the lock is
// turned off; the user is told once the list is shown. Any failure reads as no reset.
QCoro::Task<> checkSupportReset(QPointer<QWidget> screen, AppState* state, modules::ProgramServices program, QString language) {
    // The question is put for a device and an account handle, so without an app state or a handle
    // nothing is asked. The parameters are taken by value because the coroutine goes on after the
    // screen's builder has returned.
    if (!state || !program.inventoryPassword || !program.api || state->userHandle().isEmpty()) co_return;
    const bool reset = co_await kavlo::guarded(screen, program.api->checkInvPwdReset(state->deviceId(), state->userHandle()));
    if (!reset) co_return;
    // Once begun, the reset is carried out whether or not the list is still shown.
    InventoryPasswordService* lock = program.inventoryPassword;
    // The service, not the screen, is the guard's owner for these two steps. With the screen as
    // owner, closing the list between them could leave the password cleared and the lock still on.
    co_await kavlo::guarded(lock, lock->clearPassword());
    co_await kavlo::guarded(lock, lock->setEnabled(false));
    if (!screen) co_return;
    co_await kavlo::guarded(screen, showKavloDialogValue(screen, [language]() -> QWidget* {
        auto* body = kavlo::label(KavloLocalizations::t(language, "inv_pwd_reset_msg"), kavlo::kBody);
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignCenter);
        // The button is made before the dialog that holds it, so it closes the modal by way of the
        // body label, which sits in the same dialog.
        auto* ok = new KavloButton(KavloLocalizations::t(language, "ok"), [body] { closeKavloModal(body); });
        KavloDialog::Options o;
        o.icon = kavlo::icon(kavlo::Icon::lockReset);
        o.body = body;
        o.actions = {ok};
        return new KavloDialog(o);
    }));
}

// Sends an order as text by WhatsApp (to its supplier's phone when known), as a one-page PDF
// saved in the documents folder and shared, or as text through the share sheet.
QCoro::Task<> shareOrder(documents::DocumentOutlets outlets, QPointer<QWidget> from, Json order, QString how, QString language,
                         QString currency, std::vector<Json> suppliers) {
    // Made up front because both the WhatsApp way and the share sheet send it; the PDF is laid out
    // from the order itself.
    const QString text = purchaseText(order, currency, language);
    try {
        if (how == QLatin1String("whatsapp")) {
            // purchaseParty() gives a position in suppliers, not a record. An order whose supplier
            // isn't found is still sent, with an empty phone.
            const std::optional<std::size_t> party = purchaseParty(order, suppliers);
            const QString phone = party ? json::textForm(suppliers[*party], "phone") : QString();
            const bool opened = co_await kavlo::guarded(from, documents::DocumentActions::shareWhatsApp(outlets, phone, text));
            if (!opened)
                showAppSnack(from, inventory::toneSnack(KavloLocalizations::t(language, "app_not_installed"), kavlo::Token::danger));
        } else if (how == QLatin1String("pdf")) {
            const QByteArray pdf = documents::buildPurchaseOrderPdf(order, currency, language);
            co_await kavlo::guarded(from, documents::DocumentActions::saveAndSharePdf(outlets, pdf, inventory::purchasePdfStem(order),
                                                                               KavloLocalizations::t(language, "purchase_order")));
        } else if (outlets.share) {
            // Reached for a value of how other than "whatsapp" or "pdf"; without a share outlet
            // nothing happens.
            co_await kavlo::guarded(from, outlets.share->shareText(text));
        }
    } catch (const std::exception& e) {
        // The awaits may outlast the widget the request came from, and then there is nowhere left
        // to show the error.
        if (from) documents::DocumentActions::showError(from, language, e);
    }
}

// Works for a screen type that has a refresh(). The screen is also the connection's context
// object, so Qt cuts the connection when the screen is destroyed and the lambda never meets a dead
// pointer.
template <typename Screen>
void followChanges(MerchantShopState& shop, Screen* screen) {
    QObject::connect(&shop, &MerchantShopState::changed, screen, [screen] { screen->refresh(); });
}

// Fills the inputs completely before the screen is made, since its constructor already reads the
// catalogues and moves old shelf texts through them. Signals and the support's reset check come
// last, as they need the screen.
QWidget* inventoryScreen(MerchantScreen& root) {
    MerchantShopState* shop = root.shop();
    if (!shop) return nullptr;
    const modules::ModuleServices& services = root.services();
    const modules::ProgramServices& program = root.program();
    AppState* state = services.state;
    const QString language = root.language();
    InventoryScreenInputs in;
    in.language = language;
    in.currency = root.currency();
    // Without an app state there is no role to ask, and costs are shown.
    in.canSeeCost = !state || state->currentUser().canSeeCost();
    QPointer<MerchantShopState> lists(shop);
    in.products = [lists]() -> const std::vector<Json>& {
        static const std::vector<Json> none;
        return lists ? lists->products().rows.view() : none;
    };
    in.lots = &stock::servicesOf(services).lots;
    in.services = servicesOf(services, language);
    in.preferences = program.preferences;
    // Fixed when the screen opens, unlike the audit name inside in.services, which is read again
    // at each call.
    in.auditName = state ? shop::auditActorName(*state, language) : QString();
    in.documentsDir = program.folders ? program.folders->documents() : QString();
    in.lowStockOnly = root.inputs().request.lowStockOnly;
    // The scanner page needs the preferences. Without them in.scan stays empty and the screen
    // hides its scan button.
    if (Preferences* preferences = program.preferences) {
        in.scan = [preferences, language](QWidget* context) {
            return BarcodeScannerPage::open(context, language, scannerPorts(), *preferences);
        };
    }
    if (program.fileDialogs && program.folders && services.clock) {
        in.pickPicture = [dialogs = program.fileDialogs, folders = program.folders, clock = services.clock] {
            return pickProductPicture(*dialogs, *folders, *clock);
        };
    }
    // With any of the three absent in.unlock stays empty, and InventoryScreen::unlocked() then
    // lets actions through without a question.
    if (program.inventoryPassword && program.preferences && services.clock) {
        InventoryPasswordService* service = program.inventoryPassword;
        InventoryLock::Steps steps;
        steps.isEnabled = [service] { return service->isEnabled(); };
        steps.verify = [service](QString typed) { return service->verify(std::move(typed)); };
        // One lock serves the protected actions of this screen, so a wait earned in one holds for
        // the next. It is shared because std::function must be copyable, and it lives in
        // in.unlock, since askInventoryPassword() only borrows it by reference.
        auto lock = std::make_shared<InventoryLock>(*program.preferences, *services.clock, std::move(steps));
        PasswordHelp help;
        help.accountHandle = state ? state->userHandle() : QString();
        if (program.config) {
            help.whatsapp = program.config->value(QStringLiteral("support/whatsapp"));
            help.email = program.config->value(QStringLiteral("support/email"));
        }
        if (program.recoverInventoryPassword)
            help.recover = [recover = program.recoverInventoryPassword, handle = help.accountHandle](QWidget* context) {
                return recover(context, handle);
            };
        in.unlock = [lock, language, help](QWidget* context) { return askInventoryPassword(context, *lock, language, help); };
    }
    // A product's lots: the stock screens on their lots page, over the product list.
    QPointer<MerchantScreen> rootRef(&root);
    in.openLots = [rootRef](const QString& productName) {
        if (!rootRef) return;
        QWidget* page = shop::stockScreensScreen(*rootRef);
        // The product is chosen before the page is pushed, so the page comes up on its lots. A
        // widget of another type is pushed as it is.
        if (auto* screens = dynamic_cast<stock::StockScreens*>(page)) screens->showLots(productName);
        rootRef->pushPage(page);
    };
    // The "more" menu: the stock screens on their moves, expiry or shelves page.
    in.openStock = [rootRef](InventoryScreenInputs::StockPage page) {
        if (!rootRef) return;
        QWidget* stockPage = shop::stockScreensScreen(*rootRef);
        // The enum's value is passed on as the page number, so StockPage has to keep the numbering
        // that StockScreens::showPage() uses.
        if (auto* screens = dynamic_cast<stock::StockScreens*>(stockPage)) screens->showPage(int(page));
        rootRef->pushPage(stockPage);
    };
    in.clock = services.clock;
    // The inputs take only a raw pointer into this object. What keeps it alive is the empty lambda
    // connected to destroyed below, which holds the shared pointer until the screen goes; without
    // it the shelves would be freed when this function returns.
    auto shelfStores = std::make_shared<stock::ShelfStores>(*services.books, services.clock);
    in.shelves = &shelfStores->merchant();
    auto* screen = new InventoryScreen(std::move(in));
    QObject::connect(screen, &QObject::destroyed, [shelfStores] {});  // the shelves live as long as the screen
    // Catalogues and shelves written elsewhere (another device's pull, the shelves page) are read again.
    QObject::connect(services.books, &books::Books::changed, screen, [screen](const QStringList& keys) {
        if (keys.contains(books::keys::catalogs.name())) screen->loadCatalogs();
        if (keys.contains(books::keys::shelves.name())) screen->moveOldShelfTexts();
    });
    followChanges(*shop, screen);
    // Started but not awaited: the coroutine runs to its first wait, and the list is shown while
    // the answer is still on its way.
    checkSupportReset(screen, state, program, language);
    return screen;
}

QWidget* purchasesScreen(MerchantScreen& root) {
    MerchantShopState* shop = root.shop();
    if (!shop) return nullptr;
    const modules::ModuleServices& services = root.services();
    const QString language = root.language();
    PurchasesScreenInputs in;
    in.language = language;
    in.currency = root.currency();
    in.canSeeBoxes = !services.state || services.state->currentUser().canSeeCashBox();
    in.canSeeCost = !services.state || services.state->currentUser().canSeeCost();
    QPointer<MerchantShopState> state(shop);
    // Turns a picker, which names one list of the shop state, into a getter with the same fallback
    // as the product list: a static empty vector once the state is gone.
    auto listOf = [state](auto pick) {
        return [state, pick]() -> const std::vector<Json>& {
            static const std::vector<Json> none;
            return state ? pick(*state).rows.view() : none;
        };
    };
    // The return type is spelled out because a lambda without one would return a copy of the
    // RecordList, and the view taken from it would refer to a temporary.
    in.purchases = listOf([](MerchantShopState& s) -> const RecordList& { return s.purchases(); });
    in.suppliers = listOf([](MerchantShopState& s) -> const RecordList& { return s.suppliers(); });
    in.products = listOf([](MerchantShopState& s) -> const RecordList& { return s.products(); });
    in.services = servicesOf(services, language);
    in.boxes = boxesOf(*services.books, *shop, in.currency);
    in.share = [outlets = documents::DocumentOutlets::of(services), state, language,
                currency = in.currency](QWidget* from, Json order, QString how) -> QCoro::Task<> {
        // Copied at the moment of sharing, so the phone lookup doesn't depend on a list that may
        // change while the share is under way.
        std::vector<Json> suppliers = state ? state->suppliers().rows.view() : std::vector<Json>{};
        co_await kavlo::guarded(from, shareOrder(outlets, from, std::move(order), std::move(how), language, currency, std::move(suppliers)));
    };
    auto* screen = new PurchasesScreen(std::move(in));
    followChanges(*shop, screen);
    return screen;
}

}  // namespace

// The ids in the table have to match those of moduleEntries(). An entry without a row gets a
// default ShopScreen from QHash::value(), not an error.
void registerModule(modules::ModuleRegistry& registry) {
    // Each screen over the shop's lists, inside the shop's root.
    const QHash<QString, shop::ShopScreen> screens{
        {QStringLiteral("inventory"), {inventoryScreen}},
        {QStringLiteral("purchases"), {purchasesScreen}},
    };
    // Taken by value, as the entry is completed with its build function and then moved into the
    // registry.
    for (modules::ModuleEntry entry : moduleEntries()) {
        entry.build = shop::merchantRoot(screens.value(entry.id));
        registry.add(std::move(entry));
    }
}

}  // namespace kavlo::inventory
