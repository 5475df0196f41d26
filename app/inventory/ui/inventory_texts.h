#pragma once
// The words of the inventory use cases' answers.

#include "inventory/core/purchase_rules.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"

namespace kavlo::inventory {

// The message's text in the language, each placeholder filled.
inline QString messageText(const QString& language, const InventoryMessage& message) {
    QString text = KavloLocalizations::t(language, message.key);
    for (const auto& [name, value] : message.args) text.replace(name, value);
    return text;
}

// A floating message in the tone's colour (red refusals, green successes, amber trash).
inline KavloSnack toneSnack(const QString& text, kavlo::Token tone, int durationMs = 4000) {
    KavloSnack snack;
    snack.text = text;
    snack.fill = kavlo::color(tone);
    snack.durationMs = durationMs;
    return snack;
}

}  // namespace kavlo::inventory
