/*
 * Turns shortage data into finished messages in the given language: a list of texts is joined into
 * the one placeholder of a single message, while expiry shortages are worded one message at a
 * time, each with its own figures.
 */
#include "stock/ui/stock_messages.h"

#include "l10n/kavlo_localizations.h"

namespace kavlo::stock {

QString shortageList(const QStringList& texts) { return texts.join(QStringLiteral(u"\u060C ")); }

QString restoreStockShortMessage(const QString& language, const QStringList& texts) {
    return KavloLocalizations::t(language, "restore_stock_short", {{"items", shortageList(texts)}});
}

QString purchaseEditStockShortMessage(const QString& language, const QStringList& texts) {
    return KavloLocalizations::t(language, "purchase_edit_stock_short", {{"items", shortageList(texts)}});
}

QString expirySaleBlockedMessage(const QString& language, const std::vector<StockExpiryShortage>& shortages) {
    QStringList lines;
    for (const StockExpiryShortage& s : shortages)
        lines << KavloLocalizations::t(language, "expiry_sale_blocked",
                                       {{"item", s.name},
                                        {"available", QString::number(s.sellable)},
                                        {"expired", QString::number(s.expired)},
                                        {"unknown", QString::number(s.undated)}});
    // The newline stands only between messages, so one shortage gives a single line and an empty
    // list gives an empty string.
    return lines.join(u'\n');
}

}  // namespace kavlo::stock
