#include "screens/auth/owner_pin_dialogs.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/auth/auth_ui.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

QString ownerPinEntryError(const QString& pin, const QString& confirmation) {
    const QString p = pin.trimmed();
    if (p.size() < 4 || p.size() > 6) return QStringLiteral("mu_pin_len");
    if (p != confirmation.trimmed()) return QStringLiteral("mu_pin_mismatch");
    return {};
}

QCoro::Task<bool> showSetOwnerPinDialog(QWidget* context, AppState& state, QString bodyKey, bool force) {
    const QString lang = state.locale();
    auto t = [&](const QString& key) { return KavloLocalizations::t(lang, key); };

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("setPinBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(auth_ui::label(t(bodyKey), 13, 400, QColor::fromRgba(auth_ui::kGrey), body));
    KavloField* pin = auth_ui::secretField(t(QStringLiteral("mu_pin")), true, 6, body);
    pin->setObjectName(QStringLiteral("pinField"));
    KavloField* confirm = auth_ui::secretField(t(QStringLiteral("mu_pin_confirm")), true, 6, body);
    confirm->setObjectName(QStringLiteral("pinConfirmField"));
    col->addWidget(pin);
    col->addWidget(confirm);

    KavloDialog::Options o;
    o.title = t(QStringLiteral("mu_set_pin_title"));
    o.accent = QColor::fromRgba(auth_ui::kTeal);
    o.body = body;
    QList<QWidget*> actions;
    KavloButton* cancel = nullptr;
    if (!force) {
        cancel = new KavloButton(t(QStringLiteral("cancel")));
        cancel->setObjectName(QStringLiteral("pinCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        actions << cancel;
    }
    auto* save = new KavloButton(t(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("pinSave"));
    save->setIcon(kavlo::Glyph::check);
    actions << save;
    o.actions = actions;
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("setOwnerPinDialog"));
    if (cancel) cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
    save->setOnPressed([dialog, pin, confirm, lang] {
        const QString error = ownerPinEntryError(pin->text(), confirm->text());
        if (!error.isEmpty()) {
            confirm->setErrorText(KavloLocalizations::t(lang, error));
            return;
        }
        // The page closes with the PIN itself; it is stored (hashed) by the caller below.
        closeKavloModal(dialog, pin->text().trimmed());
    });
    // Enter does nothing special here.
    pin->lineEdit()->setFocus();
    QPointer<AppState> guard(&state);
    const QVariant v = co_await auth_ui::openDialog(context, dialog, !force);
    if (!guard || v.typeId() != QMetaType::QString) co_return false;
    guard->setOwnerPin(v.toString());
    co_return true;
}

QCoro::Task<bool> verifyOwnerPinDialog(QWidget* context, AppState& state) {
    if (!state.hasOwnerPin()) co_return true;
    const QString lang = state.locale();
    auto t = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    KavloField* field = auth_ui::secretField(QString(), true, 6, body);
    field->setObjectName(QStringLiteral("verifyPinField"));
    field->lineEdit()->setAlignment(Qt::AlignCenter);
    col->addWidget(field);
    KavloDialog::Options o;
    o.title = t("mu_enter_owner_pin");
    o.accent = QColor::fromRgba(auth_ui::kTeal);
    o.body = body;
    auto* cancel = new KavloButton(t("cancel"));
    cancel->setObjectName(QStringLiteral("verifyPinCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* go = new KavloButton(t("mu_continue"));
    go->setObjectName(QStringLiteral("verifyPinContinue"));
    o.actions = {cancel, go};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("verifyOwnerPinDialog"));
    AppState* s = &state;
    auto submit = [dialog, field, s, lang] {
        if (s->verifyOwnerPin(field->text().trimmed())) {
            closeKavloModal(dialog, true);
            return;
        }
        field->setErrorText(KavloLocalizations::t(lang, "mu_wrong"));
        field->setText(QString());
    };
    cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
    go->setOnPressed(submit);
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, dialog, submit);
    field->lineEdit()->setFocus();
    const QVariant v = co_await auth_ui::openDialog(context, dialog, true);
    co_return v.isValid() && v.toBool();
}
