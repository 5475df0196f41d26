/*
 * Runs a change to the book at once and turns a failure into a red snack whose text is looked up
 * by the error's key; callers learn from the returned bool.
 */
#include "debtbook/ui/book_outcome.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_snack.h"

#include <QPointer>

namespace kavlo::debtbook {

void showBookMessage(QWidget* context, const QString& language, const char* key) {
    KavloSnack snack;
    snack.text = KavloLocalizations::t(language, key);
    snack.fill = QColor::fromRgba(kSnackFailureFill);
    showAppSnack(context, snack);
}

bool runBookChange(QWidget* context, const QString& language, std::function<BookResult<void>()> change,
                   std::function<void()> done) {
    const BookResult<void> r = change();
    if (r) {
        if (done) done();
        return true;
    }
    KavloSnack snack;
    snack.text = KavloLocalizations::t(language, bookErrorKey(r.error()));
    snack.fill = QColor::fromRgba(kSnackFailureFill);
    // Other errors get the message alone.
    if (r.error() == BookError::failed || r.error() == BookError::refused) {
        // The change the user made is kept here, not in the book: retry makes it again.
        QPointer<QWidget> from(context);
        snack.actionLabel = KavloLocalizations::t(language, "retry");
        // The action holds copies of change and done, so neither may refer to the caller's locals.
        // A retry that fails comes back through here and can offer another.
        snack.onAction = [from, language, change, done] {
            if (from) runBookChange(from, language, change, done);
        };
    }
    showAppSnack(context, snack);
    return false;
}

}  // namespace kavlo::debtbook
