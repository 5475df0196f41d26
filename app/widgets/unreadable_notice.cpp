#include "widgets/unreadable_notice.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/desktop/sync_status.h"
#include "storage/local_store.h"
#include "ui/kavlo_snack.h"

#include <utility>

UnreadableNotice::UnreadableNotice(LocalStore& store, AppState& state, QWidget* window)
    : QObject(window), state_(&state), window_(window) {
    QPointer<UnreadableNotice> self(this);
    store.addSetAsideListener([self](const SetAsideText& text) {
        if (self) self->tell(text.db, text.key, text.source == QLatin1String("pull"));
    });
}

void UnreadableNotice::showFromNowOn() {
    showing_ = true;
    const auto waiting = std::exchange(waiting_, {});
    for (const auto& [name, pulled] : waiting) show(name, pulled);
}

void UnreadableNotice::tell(const QString& db, const QString& key, bool pulled) {
    const QString name = db + u'/' + key;
    if (told_.contains(name)) return;
    told_.insert(name);
    if (showing_) {
        show(name, pulled);
    } else {
        waiting_.append({name, pulled});
    }
}

void UnreadableNotice::show(const QString& name, bool pulled) {
    if (!state_ || !window_) return;
    const QString language = state_->locale();
    KavloSnack snack;
    snack.text = KavloLocalizations::t(language, pulled ? "book_unreadable_pulled" : "book_unreadable_stored",
                                       {{"book", sync_status::bookName(language, name)}});
    snack.fill = QColor::fromRgba(kavlo::kSnackWarningFill);
    snack.actionLabel = KavloLocalizations::t(language, "ok");  // stays until read and closed
    showAppSnack(window_, snack);
}
