#pragma once
// Small pieces the sign-in and user screens share: their dialogs (opened and awaited, optionally
// closed by a click outside), secret fields, short messages and the check that a screen
// is still shown after a wait.

#include "ui/kavlo_text.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QString>
#include <QVariant>

class QLabel;
class QLineEdit;
class QWidget;
class KavloField;
struct KavloSnack;

namespace auth_ui {


// Opens `content` as a page over `context` and completes with the value it was closed with
// (invalid when none). `dismissible`: a click outside closes it without a value.
QCoro::Task<QVariant> openDialog(QWidget* context, QWidget* content, bool dismissible);

// A masked field; `digitsOnly` limits it to at most `maxLength` digits (0: no limit).
KavloField* secretField(const QString& label, bool digitsOnly, int maxLength, QWidget* parent = nullptr);

// A message bar with only its text set.
KavloSnack snackOf(const QString& text);
// Floating short messages: neutral, red (failure) and green (success).
void snack(QWidget* context, const QString& text);
void failure(QWidget* context, const QString& text);
void success(QWidget* context, const QString& text, int durationMs = 4000);

// The screen exists, is the top of its navigation stack and is not hidden by a root that moved on.
bool stillShown(QWidget* screen);

}  // namespace auth_ui
