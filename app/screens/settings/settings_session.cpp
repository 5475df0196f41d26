// The About & logout section: the about page, the logout, and the owner's account deletion with
// its cancellation during the grace period.

#include "screens/settings/settings_screen.h"

#include "app_context.h"
#include "sync/device_services.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/about_screen.h"
#include "screens/settings/logout_flow.h"
#include "screens/settings/settings_texts.h"
#include "screens/settings/settings_tiles.h"
#include "net/kavlo_api.h"
#include "account/session_end.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace settings;
using kavlo::guarded;

// Builds one tile for each item that visibleItems grants this access level, in the order it
// returns them, and hands the list to the caller. The tiles are created without a parent here.
// Each onTap captures the screen by raw pointer, so a tile must not be tapped after the screen is
// gone.
QList<QWidget*> SettingsScreen::aboutItems() {
    const QString lang = language();
    QList<QWidget*> out;
    for (Item item : visibleItems(Section::about, access())) {
        SettingsTile::Spec spec;
        switch (item) {
        case Item::about:
            spec.icon = QStringLiteral("info");
            spec.title = stext(lang, QStringLiteral("about"));
            spec.subtitle = stext(lang, QStringLiteral("about_sub"));
            spec.onTap = [this] { openAbout(); };
            break;
        case Item::logout:
            spec.icon = QStringLiteral("logout");
            spec.color = kavlo::rgba(kavlo::Token::danger);
            spec.title = stext(lang, QStringLiteral("logout"));
            spec.onTap = [this] { logout(); };
            break;
        case Item::deletion:
            spec.color = kavlo::rgba(kavlo::Token::danger);
            // The same item serves both states: with a deletion pending, the tile shows its date
            // and leads to cancelDeletionFlow, otherwise it leads to deleteAccountFlow. A tap
            // handler is fixed when the tile is built, so a change of deletionPending_ needs
            // rebuildDialog before the list can match it.
            if (deletionPending_) {
                spec.icon = QStringLiteral("warning");
                spec.title = stext(lang, QStringLiteral("del_pending"));
                spec.subtitle = KavloLocalizations::fill(stext(lang, QStringLiteral("del_pending_sub")),
                                                         {{"date", session_end::formatDate(deletionScheduledFor_)}});
                spec.onTap = [this] { cancelDeletionFlow(); };
            } else {
                spec.icon = QStringLiteral("delete_forever");
                spec.title = stext(lang, QStringLiteral("del_acc"));
                spec.subtitle = stext(lang, QStringLiteral("del_acc_sub"));
                spec.onTap = [this] { deleteAccountFlow(); };
            }
            break;
        // This continue belongs to the for loop, so an item without a case here adds no tile
        // instead of an empty one.
        default: continue;
        }
        auto* tile = new SettingsTile(spec);
        // The object name comes from the item and not from the text, so it stays the same in every
        // language and in both deletion states.
        tile->setObjectName(itemName(item));
        out << tile;
    }
    return out;
}

void SettingsScreen::openAbout() {
    AppContext& ctx = context_;
    // Both platform pointers are dereferenced here, so they must be set before the about page can
    // be opened.
    openPopup(new AboutScreen(state(), *ctx.platform.urlLauncher, *ctx.platform.clipboard,
                              SupportContacts::fromConfig(ctx.config)));
}

// Asks first, then hands over to runLogout. The question waits through guarded, while the logout
// itself is awaited plainly because it has to outlive this panel. Nothing after that last wait may
// touch the screen's members.
QCoro::Task<> SettingsScreen::logout() {
    const QString lang = language();
    KavloConfirm question(stext(lang, QStringLiteral("logout")), stext(lang, QStringLiteral("logout_confirm")),
                          stext(lang, QStringLiteral("logout")), KavloLocalizations::t(lang, "cancel"));
    question.danger = true;
    question.objectName = QStringLiteral("logoutConfirm");
    const std::optional<bool> yes = co_await guarded(this, showKavloConfirm(this, question));
    // No answer and an explicit no both end here, before anything of the session is touched.
    if (!yes || !*yes) co_return;
    // Not a wait of this screen: the flow goes on after the panel closed.
    auto result = runLogout(window(), *context_.device, state(), *context_.platform.preferences, context_.drive.get(), lang, QPointer<QWidget>(this));
    co_await std::move(result);
}

// ---- Deletion ---------------------------------------------------------------------------------

// The flows below wait through `guarded`: once this screen is gone they go no further.

QCoro::Task<> SettingsScreen::loadDeletionStatus() {
    // For other roles the deletion fields stay as they are and no request is sent.
    if (state().role() != UserRole::owner) co_return;
    const QString device = state().deviceId(), handle = state().userHandle();
    auto fetched = context_.api.fetchDeletionStatus(device, handle);
    const auto status = co_await guarded(this, std::move(fetched));
    // Without a status the last known state is kept, so a failed fetch does not turn a pending
    // deletion into none.
    if (!status) co_return;
    // Both fields are replaced together before the rebuild, because the tile reads the flag and
    // the date as a pair.
    deletionPending_ = status->pending;
    deletionScheduledFor_ = status->scheduledFor;
    rebuildDialog();
}

// Runs in three stages: a dialog that wants a confirmation word typed, the request to the service,
// and a closing dialog with the date the service set. The local state changes only after the
// service has accepted, so leaving the first dialog or a failed request keeps the tile as it was.
QCoro::Task<> SettingsScreen::deleteAccountFlow() {
    const QString lang = language();
    const QString word = stext(lang, QStringLiteral("del_confirm_word"));
    // The grace period the confirmation states until the service says otherwise.
    const int statedDays = 30;
    // Named, not a temporary of the co_await expression (GCC destroys those twice).
    std::function<QWidget*()> build1 = [=]() -> QWidget* {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        auto* text = label(KavloLocalizations::fill(stext(lang, QStringLiteral("del_body")), {{"d", QString::number(statedDays)}}),
                           13.5, 400, kavlo::rgba(kavlo::Token::ink), body);
        text->setObjectName(QStringLiteral("delBody"));
        text->setWordWrap(true);
        col->addWidget(text);
        auto* field = new KavloField(kavloInputDecoration(stext(lang, QStringLiteral("del_confirm_hint"))), body);
        field->setObjectName(QStringLiteral("delConfirmField"));
        col->addWidget(field);
        auto* cancel = new KavloButton(stext(lang, QStringLiteral("del_cancel")));
        cancel->setObjectName(QStringLiteral("delCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        auto* go = new KavloButton(stext(lang, QStringLiteral("del_go")));
        go->setObjectName(QStringLiteral("delGo"));
        KavloDialog::Options o;
        o.title = stext(lang, QStringLiteral("del_title"));
        o.icon = kavlo::icon(kavlo::Icon::warning);
        o.accent = kavlo::color(kavlo::Token::danger);
        o.body = body;
        o.actions = {cancel, go};
        o.showClose = true;
        o.maxWidth = 440;
        auto* dialog = new KavloDialog(o);
        dialog->setObjectName(QStringLiteral("deleteAccountDialog"));
        cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
        // Gives the confirm button its handler only while the typed word matches, ignoring case
        // and outer spaces. If the word were DELETE, " delete " would match and "delet" would take
        // the handler away again.
        auto refresh = [go, field, word, dialog] {
            const bool matches = field->text().trimmed().toUpper() == word.toUpper();
            if (matches) go->setOnPressed([dialog] { closeKavloModal(dialog, true); });
            else go->setOnPressed({});
        };
        // With the button as context object, Qt drops the connection when the button is destroyed,
        // so refresh is not called with a dangling pointer to it.
        QObject::connect(field->lineEdit(), &QLineEdit::textChanged, go, refresh);
        // textChanged does not fire for the initial text, so the first state of the button has to
        // be set by hand.
        refresh();
        return dialog;
    };
    auto asked = showKavloDialogValue(this, std::move(build1));
    const QVariant answer = co_await guarded(this, std::move(asked));
    // An invalid answer, from a dialog closed without a value, counts as a no, just like the false
    // of the cancel button.
    if (!answer.isValid() || !answer.toBool()) co_return;

    // Read after the dialog wait, so the request uses the identifiers that hold at the moment of
    // confirmation.
    const QString device = state().deviceId(), handle = state().userHandle();
    auto requested = context_.api.requestAccountDeletion(device, handle);
    const auto outcome = co_await guarded(this, std::move(requested));
    if (!outcome.value) {
        const ApiError error = outcome.error.value_or(ApiError{0, QStringLiteral("delete_failed")});
        showMessage(stext(lang, session_end::deletionErrorKey(error)), true, 5000);
        co_return;
    }
    const DeletionRequest request = *outcome.value;
    // The tile is switched to pending before the closing dialog opens, so the state is right
    // however that dialog is left.
    deletionPending_ = true;
    deletionScheduledFor_ = request.scheduledFor;
    rebuildDialog();

    // The date and the grace period as the service set them.
    QString body = KavloLocalizations::fill(stext(lang, QStringLiteral("del_done_body")),
                                            {{"date", session_end::formatDate(request.scheduledFor)}});
    const QString delBody = stext(lang, QStringLiteral("del_body"));
    // The part of del_body after its first blank line is reused with the service's number of days.
    // For "A\n\nB" the index is 1 and mid(3) gives "B". A translation without a blank line simply
    // adds nothing to the date text.
    const int graceAt = delBody.indexOf(QStringLiteral("\n\n"));
    if (graceAt >= 0)
        body += QStringLiteral("\n\n") +
                KavloLocalizations::fill(delBody.mid(graceAt + 2), {{"d", QString::number(request.graceDays)}});
    // Named, not a temporary of the co_await expression (GCC destroys those twice).
    std::function<QWidget*()> build2 = [=]() -> QWidget* {
        auto* text = label(body, 13.5, 400, kavlo::rgba(kavlo::Token::ink));
        text->setObjectName(QStringLiteral("delDoneBody"));
        text->setWordWrap(true);
        auto* ok = new KavloButton(KavloLocalizations::t(lang, "ok"));
        ok->setObjectName(QStringLiteral("delDoneOk"));
        KavloDialog::Options o;
        o.title = stext(lang, QStringLiteral("del_done_title"));
        o.body = text;
        o.actions = {ok};
        o.maxWidth = 440;
        auto* dialog = new KavloDialog(o);
        dialog->setObjectName(QStringLiteral("deletionDoneDialog"));
        ok->setOnPressed([dialog] { closeKavloModal(dialog, true); });
        return dialog;
    };
    // The answer is not used and nothing follows that touches the screen, so this wait needs no
    // guard.
    co_await showKavloDialogValue(this, std::move(build2));
}

// The counterpart of deleteAccountFlow: it confirms, asks the service, and clears the pending
// state only when the service reports that it cancelled.
QCoro::Task<> SettingsScreen::cancelDeletionFlow() {
    const QString lang = language();
    const QString title = stext(lang, QStringLiteral("del_undo_title"));
    const QString question = stext(lang, QStringLiteral("del_undo_body"));
    const QString yesLabel = stext(lang, QStringLiteral("del_undo_go")), noLabel = stext(lang, QStringLiteral("del_cancel"));
    KavloConfirm undo{title, question, yesLabel, noLabel};
    undo.icon = kavlo::icon(kavlo::Icon::info);
    undo.dismissible = true;  // a click outside answers nothing
    auto asked = showKavloConfirm(this, std::move(undo));
    const auto yes = co_await guarded(this, std::move(asked));
    // A dismissed question has no value and a refusal holds false; both leave the deletion
    // scheduled.
    if (!yes || !*yes) co_return;
    const QString device = state().deviceId(), handle = state().userHandle();
    auto cancelled = context_.api.cancelAccountDeletion(device, handle);
    const auto outcome = co_await guarded(this, std::move(cancelled));
    // Two levels are checked: a missing value means the request failed, while a value of false,
    // handled below, means the service answered without cancelling.
    if (!outcome.value) {
        const ApiError error = outcome.error.value_or(ApiError{0, QStringLiteral("cancel_failed")});
        showMessage(stext(lang, session_end::deletionErrorKey(error)), true, 5000);
        co_return;
    }
    if (!*outcome.value) {
        // The service did not cancel anything: say so and show what it holds now.
        showMessage(stext(lang, QStringLiteral("del_err")), true, 5000);
        // The flag and date are read afresh instead of guessed, since the local copy may no longer
        // match the service.
        co_await loadDeletionStatus();
        co_return;
    }
    deletionPending_ = false;
    // The date is cleared along with the flag, so no old date remains beside a deletion that is no
    // longer pending.
    deletionScheduledFor_.reset();
    showMessage(stext(lang, QStringLiteral("del_undone")), false);
    rebuildDialog();
}
