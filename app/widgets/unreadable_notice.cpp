#include "widgets/unreadable_notice.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/desktop/sync_status.h"
#include "services/local_store.h"
#include "ui/kavlo_snack.h"

UnreadableNotice::UnreadableNotice(LocalStore& store, AppState& state, QWidget* window)
    : QObject(window), state_(&state), window_(window) {
    QPointer<UnreadableNotice> self(this);
    store.addSetAsideListener([self](const SetAsideText& text) {
        if (self) self->tell(text.db, text.key, text.source == QLatin1String("pull"));
    });
}

void UnreadableNotice::tell(const QString& db, const QString& key, bool pulled) {
    const QString name = db + u'/' + key;
    if (told_.contains(name) || !state_ || !window_) return;
    told_.insert(name);
    const QString language = state_->locale();
    KavloSnack snack;
    snack.text = KavloLocalizations::t(language, pulled ? "book_unreadable_pulled" : "book_unreadable_stored",
                                       {{"book", sync_status::bookName(language, name)}});
    snack.fill = QColor::fromRgba(kavlo::kSnackWarningFill);
    snack.actionLabel = KavloLocalizations::t(language, "ok");  // stays until read and closed
    showAppSnack(window_, snack);
}
