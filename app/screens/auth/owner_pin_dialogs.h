#pragma once
// The two owner-PIN dialogs: choosing a new PIN (asked twice) and asking the current one.

#include <QCoro/QCoroTask>
#include <QString>

class AppState;
class QWidget;

// Asks a new 4-6 digit PIN twice and stores it. True when a PIN was saved; false when cancelled or
// closed by a click outside. In `force` mode there is no cancel and a click outside does nothing.
QCoro::Task<bool> showSetOwnerPinDialog(QWidget* context, AppState& state,
                                        QString bodyKey = QStringLiteral("mu_set_pin_body"), bool force = false);

// True at once when no owner PIN is set; otherwise true once the right PIN was typed, false when
// cancelled or closed by a click outside. Wrong PINs may be typed again.
QCoro::Task<bool> verifyOwnerPinDialog(QWidget* context, AppState& state);

// The checks of the set dialog: "" when the pair is accepted, else the text key of the error.
QString ownerPinEntryError(const QString& pin, const QString& confirmation);
