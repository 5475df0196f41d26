#pragma once
// A yes/no question in the kit's dialog look, for the settings and the linked-devices screen.
// The kit's own showKavloConfirm hands a lambda temporary to a co_await, which GCC 12 destroys
// twice (its captured texts are released twice and the heap breaks); this one builds its dialog
// from a named function object. Buttons: "confirmCancel" (no) and "confirmOk" (yes).

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace settings {

// true (yes), false (no), or nothing when closed otherwise.
QCoro::Task<std::optional<bool>> askYesNo(QWidget* context, QString title, QString message, QString yesLabel,
                                          QString noLabel, bool danger = false);

}  // namespace settings
