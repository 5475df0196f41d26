/*
 * Runs the logout as one coroutine that loops over upload attempts. Each pass shows a progress
 * dialog, awaits the upload and waits for the dialog to close; a failed upload then leads to the
 * question whether to retry or leave. The answer decides whether clearing the session also wipes
 * the local books. Window, panel and dialog can be destroyed during an await, so they are held as
 * QPointers and tested before use.
 */
#include "screens/settings/logout_flow.h"
#include "sync/device_services.h"

#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_layout.h"
#include "screens/desktop/sync_status.h"
#include "screens/settings/settings_tiles.h"
#include "account/session_end.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace settings {

namespace {

// A small spinner beside one line of text, on a white card.
KavloCard* progressCard(const QString& text) {
    auto* content = new QWidget;
    auto* l = label(text, 14, 600, kavlo::rgba(kavlo::Token::ink), content);
    l->setWordWrap(true);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new KavloSpinner(26, 3, kavlo::color(kavlo::Token::accent), content));
    row->addWidget(l, 1);
    auto* card = new KavloCard(content);
    card->setObjectName(QStringLiteral("logoutProgress"));
    card->setColor(kavlo::color(kavlo::Token::card));
    card->setBorderColor(Qt::transparent);
    card->setFlat(true);
    card->setInset(QMargins(24, 22, 24, 22));
    card->setFixedWidth(340);
    return card;
}

// A centred box for the content's preferred size, over the whole window. The window owns it: the
// flow outlives the settings panel that started it.
DesktopModalHost* centredHost(QWidget* window, QWidget* content) {
    // The host keeps this geometry function and may call it after the content is gone; it then
    // falls back to 340 by 120.
    QPointer<QWidget> guard(content);
    auto* host = new DesktopModalHost(
        window, KavloModalHost::Layer::window,
        [guard](const QSize& area) {
            QSize s = guard ? guard->sizeHint() : QSize(340, 120);
            // Wrapped text needs the height that belongs to its width, which the plain size hint
            // may not give.
            if (guard && guard->hasHeightForWidth()) s.setHeight(guard->heightForWidth(s.width()));
            // Leaves at least 24 px free on each side. In an 800 by 400 window a content of 440 by
            // 500 is cut to 440 by 352 and placed at x 180, y 24.
            s = s.boundedTo(area - QSize(48, 48));
            return QRect(QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s);
        },
        kavlo::kDialogMs, 0.42);
    host->setContent(content);
    return host;
}

// "retry" or "leave"; nothing when the window went away. `waiting` says what the server was not
// seen to hold (empty: nothing more than the body).
QCoro::Task<QString> askRetryOrLeave(QWidget* window, QString lang, QString waiting) {
    // `lang` is a by-value parameter and so lives in the coroutine's frame, which keeps this
    // reference good across the await.
    auto t = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    KavloDialog::Options o;
    o.title = t("logout_sync_failed_title");
    o.icon = kavlo::icon(kavlo::Icon::warning);
    o.accent = kavlo::color(kavlo::Token::danger);
    o.maxWidth = 440;
    auto* body = label(t("logout_sync_failed_body"), 13.5, 400, kavlo::rgba(kavlo::Token::ink));
    body->setWordWrap(true);
    if (waiting.isEmpty()) {
        o.body = body;
    } else {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        body->setParent(box);
        column->addWidget(body);
        auto* details = label(waiting, 13, 600, kavlo::rgba(kavlo::Token::ink), box);
        details->setObjectName(QStringLiteral("logoutWaiting"));
        details->setWordWrap(true);
        column->addWidget(details);
        o.body = box;
    }
    auto* leave = new KavloButton(t("logout_anyway"));
    leave->setObjectName(QStringLiteral("logoutAnyway"));
    leave->setVariant(KavloButtonVariant::outline);
    leave->setTone(KavloTone::neutral);
    auto* retry = new KavloButton(t("retry_sync"));
    retry->setObjectName(QStringLiteral("retrySync"));
    o.actions = {leave, retry};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("logoutFailedDialog"));
    leave->setOnPressed([dialog] { closeKavloModal(dialog, QStringLiteral("leave")); });
    retry->setOnPressed([dialog] { closeKavloModal(dialog, QStringLiteral("retry")); });
    const QVariant answer = co_await runKavloModal(centredHost(window, dialog));
    // A dialog closed without an answer gives an empty string, which runLogout() takes as neither
    // choice.
    co_return answer.isValid() ? answer.toString() : QString();
}

// The lines of the failed upload's dialog that say what is waiting: the books the server was not
// seen to hold, those it refused, or the failed request; empty when nothing is known.
QString waitingText(const QString& language, const LogoutUpload& upload) {
    QStringList lines;
    QStringList books;
    // Refused books are left out here because the trouble text below covers them: with A and B
    // pending and B refused, this line names only A.
    for (const QString& name : upload.stillPending)
        if (!upload.rejected.contains(name)) books << sync_status::bookName(language, name);
    // Different internal names may share one display name, which should be read once.
    books.removeDuplicates();
    if (!books.isEmpty())
        lines << books.join(QStringLiteral(", ")) + QStringLiteral(" — ") + sync_status::homeText(language, QStringLiteral("pendingUpload"));
    sync_status::PushTrouble trouble;
    trouble.rejected = upload.rejected;
    trouble.failed = upload.requestFailed;
    if (const QString troubles = sync_status::troubleText(language, trouble); !troubles.isEmpty()) lines << troubles;
    return lines.join(u'\n');
}

}  // namespace

// The references and `drive` are used after the awaits, so their objects must live until the task
// has finished.
QCoro::Task<LogoutResult> runLogout(QPointer<QWidget> window, DeviceServices& device, AppState& state, Preferences& preferences,
                                    DriveSyncService* drive, QString language, QPointer<QWidget> panel, LogoutCheck check) {
    LogoutResult result;
    bool wipe = false;
    for (;;) {
        // Tested on every pass. Returning here leaves `ended` false and the session untouched.
        if (!window) co_return result;
        auto* card = progressCard(KavloLocalizations::t(language, "syncing_before_logout"));
        QPointer<KavloModalHost> progress = centredHost(window, card);
        // The task starts at once and is awaited only after the upload, so the dialog is up while
        // the upload runs.
        QCoro::Task<QVariant> shown = runKavloModal(progress);
        // Counted before the await, so failed attempts are included: two retries after a first
        // failure make 3.
        ++result.uploads;
        const LogoutUpload upload = co_await session_end::syncBeforeLogout(device.sync, check);
        if (progress) progress->closeWith({});
        // Lets the progress dialog finish closing before the question opens or the session ends.
        co_await std::move(shown);
        // This comes before the window test: a confirmed upload ends the session even if the
        // window closed meanwhile.
        if (upload.ok) {
            wipe = true;
            break;
        }
        if (!window) co_return result;
        const QString answer = co_await askRetryOrLeave(window, language, waitingText(language, upload));
        if (answer == QLatin1String("retry")) continue;
        if (answer != QLatin1String("leave")) co_return result;  // the window went away
        wipe = false;
        break;
    }
    // From here on the session ends whatever happens to the settings panel.
    result.wiped = co_await session_end::clearSessionAndCache(device, state, preferences, drive, wipe) && wipe;
    // Set whatever the clearing returned. `wiped` needs both a true result and a requested wipe,
    // so leaving after a failed upload gives ended true and wiped false.
    result.ended = true;
    if (panel) closeKavloModal(panel);
    co_return result;
}

}  // namespace settings
