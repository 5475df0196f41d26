#pragma once
// What the module's screens share: amounts as they show them, the masked figure, a toned snack, the
// box drop-down, and the sheets of the account pages (add or edit an account, a manual entry).

#include "models/user_role.h"
#include "parties/ui/parties_screens.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QComboBox;

namespace kavlo::parties {

// "1250 USD" (rounded, no decimals) and "1250.50 USD".
QString wholeMoney(double amount, const QString& currency);
QString money2(double amount, const QString& currency);
// What a figure hidden from the role shows (the one mask of models/user_role.h).
using ::hiddenFigure;
KavloSnack partySnack(const QString& text, kavlo::Token tone, int durationMs = 4000);

// A drop-down of the boxes by their label, `selected` chosen (added at the end when not listed).
QComboBox* boxDropDown(const std::vector<QString>& boxes, const QString& selected, const QString& language,
                       const std::vector<payments::BankAccount>& banks);

// The add/edit sheet of an account (none: a new one); true once the account was saved.
QCoro::Task<bool> editPartySheet(QWidget* context, const PartiesInputs& inputs, std::optional<Json> party);
// The manual entry sheet; the typed amount and note once they read as an entry.
QCoro::Task<std::optional<ManualEntry>> manualEntrySheet(QWidget* context, const PartiesInputs& inputs, bool flag);

}  // namespace kavlo::parties
