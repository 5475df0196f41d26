/*
 * Wraps the kit's modal host, field and message bar for the auth screens: failure and success
 * start from snackOf's plain bar and change only its fill or duration, and each call that shows a
 * message does nothing when its context is null.
 */
#include "screens/auth/auth_ui.h"
#include "ui/kavlo_tokens.h"

#include "screens/onboarding/onboarding_look.h"

#include "navigation/navigator.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"

#include <QLabel>
#include "ui/kavlo_digits.h"

namespace auth_ui {

QCoro::Task<QVariant> openDialog(QWidget* context, QWidget* content, bool dismissible) {
    QWidget* over = KavloModalHost::targetFor(context, false);
    // Without a host the content has no owner, so it is deleted here and the caller must not use
    // its pointer afterwards. The result is the same invalid value as from a dialog closed without
    // one.
    if (!over || !content) {
        delete content;
        co_return QVariant();
    }
    auto* host = new KavloModalHost(context, dismissible ? KavloModalHost::Kind::alert : KavloModalHost::Kind::dialog);
    host->setBarrierDismisses(dismissible);
    host->setContent(content);
    const QVariant v = co_await runKavloModal(host);
    co_return v;
}

KavloField* secretField(const QString& label, bool digitsOnly, int maxLength, QWidget* parent) {
    auto* field = new KavloField(kavloInputDecoration(label), parent);
    QLineEdit* edit = field->lineEdit();
    edit->setEchoMode(QLineEdit::Password);
    // Zero or less leaves QLineEdit's own length limit in place.
    if (maxLength > 0) edit->setMaxLength(maxLength);
    if (digitsOnly) {
        kavlo::acceptDigits(edit);
    }
    return field;
}

KavloSnack snackOf(const QString& text) {
    KavloSnack s;
    s.text = text;
    return s;
}

void snack(QWidget* context, const QString& text) {
    if (context) showAppSnack(context, snackOf(text));
}

void failure(QWidget* context, const QString& text) {
    if (!context) return;
    KavloSnack s = snackOf(text);
    s.fill = kavlo::color(kavlo::Token::danger);
    showAppSnack(context, s);
}

void success(QWidget* context, const QString& text, int durationMs) {
    if (!context) return;
    KavloSnack s = snackOf(text);
    s.fill = kavlo::color(kavlo::Token::success);
    s.durationMs = durationMs;
    showAppSnack(context, s);
}

bool stillShown(QWidget* screen) {
    if (!screen) return false;
    Navigator* nav = Navigator::of(screen);
    // A screen outside any navigator passes this test. The next one fails only when the window is
    // visible and the screen in it is not, so a window not yet shown still counts.
    if (nav && nav->top() != screen) return false;
    if (screen->window()->isVisible() && !screen->isVisible()) return false;
    return true;
}

}  // namespace auth_ui
