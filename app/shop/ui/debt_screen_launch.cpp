/*
 * Builds the unified debt screen for the shop's root and hands it callbacks for what the screen
 * can't do alone. Recording a payment runs the flow here, from sheet to write to done dialog; a
 * new document opens the purchases tab for a supplier or pushes the sale editor for a customer.
 * The callbacks outlast the call that creates them, so they hold guarded pointers to the screen,
 * the shop and the root and check them before use. Shop changes refresh the screen.
 */
#include "shop/ui/debt_screen_launch.h"

#include "app_context.h"
#include "debt/core/debt_actions.h"
#include "debt/core/debt_book_view.h"
#include "debt/ui/unified_debt_screen.h"
#include "documents/core/shop_documents.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/record_payment_sheet.h"
#include "shop/ui/sale_editor_launch.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_snack.h"
#include "utils/clock.h"

#include <QPointer>

namespace kavlo::shop {

namespace {

// Returns a copy of the active record with the key, or none, so that the result stays valid when
// the shop's lists change.
std::optional<Json> partyOf(const MerchantShopState& shop, bool isSupplier, const QString& key) {
    const RecordList& parties = isSupplier ? shop.suppliers() : shop.customers();
    for (const Json& party : parties.rows)
        if (debt::UnifiedDebt::active(party) && debt::recordKey(party) == key) return party;
    return std::nullopt;
}

}  // namespace

// The app and shop are references used again after the sheet closes, so both must outlive the
// flow. The language, currency and key are copies that live in the coroutine.
QCoro::Task<> recordMerchantDebtPayment(QWidget* context, AppContext& app, MerchantShopState& shop, QString lang,
                                        QString currency, bool isSupplier, QString partyKey) {
    // Employees are turned away before anything is read or shown.
    if (app.appState && app.appState->role() == UserRole::employee) co_return;
    const std::optional<Json> party = partyOf(shop, isSupplier, partyKey);
    const auto say = [context, lang](const char* key) {
        KavloSnack snack;
        snack.text = KavloLocalizations::t(lang, key);
        showAppSnack(context, snack);
    };
    // An account that is missing or no longer active is reported as a changed balance, since what
    // the user saw no longer holds.
    if (!party) {
        say("debt_changed_balance");
        co_return;
    }
    const double balance = debt::UnifiedDebt::balance(*party);
    const QString name = json::text(*party, "name");
    // The services point to these two locals, which must therefore last until the done dialog has
    // closed.
    DocumentReceiptOutlets outlets(documents::DocumentOutlets::of(app));
    documents::PaymentReceiptPdf pdf;
    PaymentScreensServices services{*app.books, app.clock.get(), app.platform.urlLauncher.get(), &outlets, &pdf};
    auto asking = showRecordPaymentSheet(context, services, currency, !isSupplier, lang, name, balance);
    const std::optional<RecordedPayment> payment = co_await kavlo::guarded(context, std::move(asking));
    if (!payment) co_return;

    debt::DebtPayment request;
    request.isSupplier = isSupplier;
    request.partyKey = partyKey;
    // The balance the sheet showed. If the account stood at 100 when the sheet opened, 100 is sent
    // even if it has moved since, which lets the write detect the change.
    request.seenBalance = balance;
    request.amount = payment->amount;
    request.box = payment->method;
    request.date = payment->date;
    request.note = payment->note;
    request.actor.clock = app.clock.get();
    request.actor.staff = app.actor.get();
    const Result<debt::DebtPaymentDone, debt::DebtPaymentError> done = debt::recordDebtPayment(*app.books, request);
    if (!done) {
        // Only a moved balance gets its own message; other errors ask the user to try again.
        // Either way the done dialog is skipped.
        say(done.error() == debt::DebtPaymentError::changedBalance ? "debt_changed_balance" : "save_failed_retry");
        co_return;
    }
    const QString shopName = shop.shopInfo.valueOr(QStringLiteral("name"));
    auto showing = showPaymentDoneDialog(context, services, currency, !isSupplier, lang, done->name, done->phone,
                                         done->balance, *payment, shopName);
    co_await kavlo::guarded(context, std::move(showing));
}

// Gives null when the root has no shop or no app context, as the callbacks need both.
QWidget* unifiedDebtScreen(MerchantScreen& root) {
    MerchantShopState* shop = root.shop();
    AppContext* app = root.inputs().app;
    if (!shop || !app) return nullptr;
    debt::UnifiedDebtScreen::Inputs in;
    in.lang = root.language();
    in.currency = root.currency();
    QPointer<MerchantShopState> state(shop);
    in.lists = [shop] {
        return debt::DebtBookView::Lists{&shop->customers().rows.view(), &shop->suppliers().rows.view(),
                                         &shop->sales().rows.view(), &shop->purchases().rows.view()};
    };
    // Falls back to 0 once the shop is gone.
    in.version = [state] { return state ? state->version() : 0; };
    in.books = app->books.get();
    in.preferences = app->platform.preferences.get();
    in.launcher = app->platform.urlLauncher.get();
    in.clock = app->clock.get();
    const QString lang = in.lang;
    const QString currency = in.currency;
    QWidget* tab = root.inputs().tabContext;
    QPointer<MerchantScreen> rootRef(&root);
    // The callbacks are made before the screen exists, so they share this holder, which is filled
    // right after construction. It holds a guarded pointer: it doesn't own the screen, and it
    // reads as null once the screen is destroyed.
    auto self = std::make_shared<QPointer<debt::UnifiedDebtScreen>>();
    // True means the flow ran, not that a payment was written: a closed sheet gives true as well.
    // False comes back when the screen or the shop is gone.
    in.recordPayment = [self, app, state, lang, currency](bool isSupplier, QString key) -> QCoro::Task<bool> {
        if (!*self || !state) co_return false;
        co_await kavlo::guarded(*self, recordMerchantDebtPayment(*self, *app, *state, lang, currency, isSupplier, key));
        co_return true;
    };
    in.newDoc = [self, app, state, lang, currency, tab, rootRef](bool isSupplier, QString key) -> QCoro::Task<> {
        if (!*self || !state) co_return;
        if (isSupplier) {
            // The purchase orders are their own tab.
            if (rootRef) rootRef->openModule(QStringLiteral("purchases"));
            co_return;
        }
        Navigator* navigator = Navigator::of(*self);
        if (!navigator) co_return;
        SaleEditorLaunch launch;
        launch.app = app;
        launch.shop = state;
        launch.language = lang;
        launch.currency = currency;
        launch.tabContext = tab;
        // With an empty key the editor opens without a party; otherwise the customer is looked up
        // now, so the editor gets the current record.
        if (!key.isEmpty()) launch.initialParty = partyOf(*state, false, key);
        QPointer<Navigator> nav(navigator);
        // The editor closes by popping the navigator, which may be gone by then, hence the guarded
        // pointer.
        launch.onClose = [nav] {
            if (nav) nav->pop();
        };
        navigator->push(openSaleEditor(launch));
        co_return;
    };
    auto* screen = new debt::UnifiedDebtScreen(std::move(in));
    *self = screen;
    QPointer<debt::UnifiedDebtScreen> guard(screen);
    // The screen is the connection's context, so the connection ends with it.
    QObject::connect(shop, &MerchantShopState::changed, screen, [guard] {
        if (guard) guard->refresh();
    });
    return screen;
}

}  // namespace kavlo::shop
