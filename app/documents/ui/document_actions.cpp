/*
 * Puts a caught exception into words in the user's language and shows them over a widget's window.
 */
#include "documents/ui/document_actions.h"

#include "documents/core/document_error.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_snack.h"

namespace kavlo::documents {

QString DocumentActions::errorText(const QString& language, const std::exception& error) {
    if (const auto* e = dynamic_cast<const DocumentError*>(&error))
        return KavloLocalizations::t(language, documentErrorKey(e->code()), {{"field", e->detail()}});
    // An exception of another type gets the general write message; its own text is not shown.
    return KavloLocalizations::t(language, "doc_error_write", {{"field", QString()}});
}

void DocumentActions::showError(QWidget* from, const QString& language, const std::exception& error) {
    // Without a widget there is no window to show it in.
    if (!from) return;
    KavloSnack snack;
    snack.text = errorText(language, error);
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    showAppSnack(from, snack);
}

}  // namespace kavlo::documents
