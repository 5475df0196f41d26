#pragma once
// How the debt book's screens say what became of a change: nothing when it was written (the
// screen shows the change), a red message otherwise; a write that failed offers "retry", which
// makes the same change again.

#include "debtbook/core/book_keeper.h"

#include <QWidget>

#include <functional>

namespace kavlo::debtbook {

// Runs `change`; on success calls `done`; on failure shows the message (with retry for a failed
// write, which runs `change` and `done` again). Answers whether it was written now.
bool runBookChange(QWidget* context, const QString& language, std::function<BookResult<void>()> change,
                   std::function<void()> done);

// A red message of the text table.
void showBookMessage(QWidget* context, const QString& language, const char* key);

}  // namespace kavlo::debtbook
