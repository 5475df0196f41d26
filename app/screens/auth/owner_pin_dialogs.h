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

// How the owner-PIN question ended.
enum class OwnerPinAnswer {
    cancelled,  // "Cancel" or a click outside
    verified,   // the right PIN
    forgot,     // "Forgot the PIN?"
};

// The one owner-PIN question, used wherever the owner PIN is asked. A wrong PIN shows "mu_wrong"
// and may be typed again; after three wrong PINs in a row the wait of owner_pin::Attempts runs: the
// field and "Continue" take nothing, and the time left is shown under the field, counting down,
// until it is over. "Forgot the PIN?" (with `offerForgot`) and "Cancel" stay usable meanwhile.
QCoro::Task<OwnerPinAnswer> askOwnerPin(QWidget* context, AppState& state, bool offerForgot = false);

// True at once when no owner PIN is set; otherwise true once the right PIN was typed (askOwnerPin),
// false when cancelled or closed by a click outside.
QCoro::Task<bool> verifyOwnerPinDialog(QWidget* context, AppState& state);

// Makes `field` the widget that has the keys once `dialog` has entered: the page gives the focus
// to the first widget after the dialog in its focus chain, which would otherwise be its title.
void focusOnEntry(QWidget* dialog, QWidget* field);

// The checks of the set dialog: "" when the pair is accepted, else the text key of the error.
QString ownerPinEntryError(const QString& pin, const QString& confirmation);
