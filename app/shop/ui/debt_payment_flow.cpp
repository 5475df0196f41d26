/*
 * Takes one payment from request to receipt as a coroutine: look up the account, ask for the
 * amount, write the payment, show the result. The balance read at the start ties the steps
 * together, since the sheet shows it and the write receives it as seenBalance. A closed sheet ends
 * the flow silently, and a failed write ends it with a message, so the done dialog appears only
 * after a successful write.
 */
#include "shop/ui/debt_payment_flow.h"

#include "modules/module_registry.h"
#include "debt/core/debt_actions.h"
#include "debt/core/debt_book_view.h"
#include "debt/core/unified_debt.h"
#include "documents/core/shop_documents.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/record_payment_sheet.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_snack.h"
#include "utils/clock.h"


namespace kavlo::shop {

// Returns a copy, so the caller can keep it while the shop's lists change. Inactive records are
// skipped even when their key matches.
std::optional<Json> merchantPartyOf(const MerchantShopState& shop, bool isSupplier, const QString& key) {
    const RecordList& parties = isSupplier ? shop.suppliers() : shop.customers();
    for (const Json& party : parties.rows)
        if (debt::UnifiedDebt::active(party) && debt::recordKey(party) == key) return party;
    return std::nullopt;
}

// The shop is held by reference and read again after the sheet closes, so it must outlive the
// flow; the strings are copies. module.books must not be null.
QCoro::Task<> recordMerchantDebtPayment(QWidget* context, modules::ModuleServices module, MerchantShopState& shop,
                                        QString lang, QString currency, bool isSupplier, QString partyKey) {
    if (module.state && module.state->role() == UserRole::employee) co_return;
    const std::optional<Json> party = merchantPartyOf(shop, isSupplier, partyKey);
    const auto say = [context, lang](const char* key) {
        KavloSnack snack;
        snack.text = KavloLocalizations::t(lang, key);
        showAppSnack(context, snack);
    };
    if (!party) {
        say("debt_changed_balance");
        co_return;
    }
    const double balance = debt::UnifiedDebt::balance(*party);
    const QString name = json::text(*party, "name");
    // The services keep pointers to outlets and pdf. As locals of the coroutine both last across
    // the waits, until the done dialog has closed.
    DocumentReceiptOutlets outlets(documents::DocumentOutlets::of(module));
    documents::PaymentReceiptPdf pdf;
    PaymentScreensServices services{*module.books, module.clock, module.program ? module.program->urlLauncher : nullptr, &outlets, &pdf};
    // An amount above the balance is refused in the sheet, under the amount, while what was typed
    // is still there to correct; the write checks it again against the live account.
    auto refuse = [balance, lang](double amount) {
        // An empty text means the amount is accepted.
        return debt::UnifiedDebt::aboveBalance(amount, balance) ? KavloLocalizations::t(lang, "debt_changed_balance") : QString();
    };
    auto asking = showRecordPaymentSheet(context, services, currency, !isSupplier, lang, name, balance, std::move(refuse));
    const std::optional<RecordedPayment> payment = co_await kavlo::guarded(context, std::move(asking));
    if (!payment) co_return;

    debt::DebtPayment request;
    request.isSupplier = isSupplier;
    request.partyKey = partyKey;
    // The balance from before the sheet opened, not a fresh one, so that a change made in the
    // meantime can be noticed by the write.
    request.seenBalance = balance;
    request.amount = payment->amount;
    request.box = payment->method;
    request.date = payment->date;
    request.note = payment->note;
    request.actor.clock = module.clock;
    request.actor.staff = module.program ? module.program->actor : nullptr;
    const Result<debt::DebtPaymentDone, debt::DebtPaymentError> done = debt::recordDebtPayment(*module.books, request);
    if (!done) {
        say(done.error() == debt::DebtPaymentError::changedBalance ? "debt_changed_balance" : "save_failed_retry");
        co_return;
    }
    const QString shopName = shop.shopInfo.valueOr(QStringLiteral("name"));
    // Name, phone and balance come from the write's result, not from the copy taken before the
    // sheet opened.
    auto showing = showPaymentDoneDialog(context, services, currency, !isSupplier, lang, done->name, done->phone,
                                         done->balance, *payment, shopName);
    co_await kavlo::guarded(context, std::move(showing));
}

}  // namespace kavlo::shop
