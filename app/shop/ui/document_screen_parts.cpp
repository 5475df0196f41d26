/*
 * Gathers what an invoice use case needs from the tab (books, lots, ledger, clock, language,
 * acting user) and turns its outcome into a message. A refused action goes through refusalText for
 * its words, and snackOf then shows them in the tone the caller picks.
 */
#include "shop/ui/document_screen_parts.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "shop/core/merchant_state.h"
#include "shop/core/merchant_tiles.h"
#include "shop/ui/merchant_screen.h"
#include "stock/core/stock_services.h"
#include "stock/ui/stock_messages.h"
#include "ui/kavlo_snack.h"

namespace kavlo::shop {

// The tab's shop must be set, since its books are read here directly. Without an app state the
// actor stays an empty string.
InvoiceBooks invoiceBooksOf(MerchantScreen& root) {
    const modules::ModuleServices& services = root.services();
    stock::StockServices& stock = stock::servicesOf(services);
    const QString language = root.language();
    QString actor;
    if (services.state) actor = auditActorName(*services.state, language);
    return InvoiceBooks{root.shop()->books(), stock.lots, stock.ledger, services.clock, language, actor};
}

void snackOf(QWidget* from, const QString& text, SnackTone tone, int durationMs) {
    if (!from) return;
    KavloSnack snack;
    snack.text = text;
    switch (tone) {
    case SnackTone::success: snack.fill = QColor::fromRgba(kavlo::kSnackSuccessFill); break;
    case SnackTone::failure: snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill); break;
    case SnackTone::warning: snack.fill = QColor::fromRgba(kavlo::kSnackWarningFill); break;
    }
    snack.durationMs = durationMs;
    showAppSnack(from, snack);
}

// The two shortages also pass on their details from the refusal. Refused and failed break out of
// the switch and share the general retry message below it.
QString refusalText(const QString& language, const InvoiceActionRefusal& refusal) {
    switch (refusal.error) {
    case InvoiceActionError::stockShort: return stock::restoreStockShortMessage(language, refusal.items);
    case InvoiceActionError::expiryShort: return stock::expirySaleBlockedMessage(language, refusal.expiry);
    case InvoiceActionError::notCollectible: return KavloLocalizations::t(language, "amount_required");
    case InvoiceActionError::gone: return KavloLocalizations::t(language, "invoice_lost");
    case InvoiceActionError::refused:
    case InvoiceActionError::failed: break;
    }
    return KavloLocalizations::t(language, "save_failed_retry");
}

}  // namespace kavlo::shop
