// The Security section: the app lock through the system's local authentication, the owner PIN at
// start with its change and the idle auto-lock, and the inventory password with its recovery phone.

#include "screens/settings/settings_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/local_auth.h"
#include "screens/auth/inventory_otp_screen.h"
#include "screens/auth/owner_pin_dialogs.h"
#include "screens/desktop/desktop_layout.h"
#include "screens/settings/settings_texts.h"
#include "screens/settings/settings_tiles.h"
#include "security/inventory_password.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"
#include "utils/typed_number.h"
#include "widgets/compact_options.h"
#include "ui/kavlo_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using kavlo::guarded;
using namespace settings;

namespace {

// The wording is shared by two paths of toggleLock: the check made before asking, which finds
// neither biometrics nor device support, and the notEnrolled error that the request itself can
// return.
QString noMethodText(const QString& lang) {
    return KavloLocalizations::t(lang, "settings_lock_no_method");
}

// What the person reads when the lock request could not be put.
QString authErrorText(const QString& lang, LocalAuthError error) {
    // The switch has no default, so a compiler with switch warnings on can point out a new
    // LocalAuthError value that has no text yet. The failed case leaves the switch and takes the
    // general temporary-error text below it.
    switch (error) {
    case LocalAuthError::notEnrolled:
        return noMethodText(lang);
    case LocalAuthError::lockedOut:
        return KavloLocalizations::t(lang, "settings_lock_locked_out");
    case LocalAuthError::failed:
        break;
    }
    return KavloLocalizations::t(lang, "settings_lock_temporary_error");
}

}  // namespace

// ---- Items ------------------------------------------------------------------------------------

QList<QWidget*> SettingsScreen::securityItems() {
    const QString lang = language();
    const Access a = access();
    // visibleItems decides both which rows appear and their order, since the loop appends in the
    // order it returns. A new security row therefore needs an entry there as well as a case here.
    const QVector<Item> visible = visibleItems(Section::security, a);
    // The widgets are made without a parent, so whoever takes the list has to take them over.
    QList<QWidget*> out;
    for (Item item : visible) {
        QWidget* w = nullptr;
        switch (item) {
        case Item::appLock:
            // The callback drops the returned task. A QCoro task starts running when it is called
            // and goes on after its Task object is gone, so the flow still runs to its end. The
            // row shows the state as it was when the row was built.
            w = new SwitchRow(QStringLiteral("lock"), stext(lang, QStringLiteral("lock")), stext(lang, QStringLiteral("lockSub")),
                              state().lockEnabled(), [this](bool on) { toggleLock(on); });
            break;
        case Item::pinAtStart:
            w = new SwitchRow(QStringLiteral("pin"), t("pl_lock_start"), t("pl_lock_start_sub"), state().pinLockOnStart(),
                              [this](bool on) { togglePinAtStart(on); });
            break;
        case Item::changePin: {
            SettingsTile::Spec spec;
            spec.icon = QStringLiteral("password");
            spec.title = t("mu_change_pin");
            spec.onTap = [this] { changeOwnerPin(); };
            w = new SettingsTile(spec);
            break;
        }
        case Item::autoLock: {
            auto* box = new QWidget;
            auto* col = new QVBoxLayout(box);
            col->setContentsMargins(12, 6, 12, 6);
            col->setSpacing(8);
            auto* head = new QHBoxLayout;
            head->setSpacing(12);
            head->addWidget(new kavlo::IconView(kavlo::Icon::timer, 22, kavlo::color(kavlo::Token::accent), box));
            head->addWidget(label(t("mu_auto_lock"), 14, 600, kavlo::rgba(kavlo::Token::ink), box), 1);
            col->addLayout(head);
            QVector<KavloSegment> chips;
            // 0 stands for "off" and gets its own text, because a plural form of zero minutes
            // would not say that. The other values read as a count, so 5 goes through
            // count_minutes. The number itself travels as the chip's value and comes back through
            // toInt into setAutoLock.
            for (int minutes : {0, 5, 15, 30}) {
                const QString text = minutes == 0 ? t("mu_off")
                                                  : KavloLocalizations::plural(lang, "count_minutes", minutes);
                chips.push_back({QIcon(), text, minutes});
            }
            auto* choice = new KavloSegmented(chips, state().autoLockMinutes(),
                                              [this](const QVariant& v) { setAutoLock(v.toInt()); }, box);
            // This names the inner control. The box around it gets the item name at the end of the
            // loop, so both can be found separately.
            choice->setObjectName(QStringLiteral("autoLockChoice"));
            col->addWidget(choice, 0, Qt::AlignLeading);
            w = box;
            break;
        }
        case Item::inventoryHeading: {
            auto* heading = label(t("inv_pwd_lock_title"), 12, 700, kavlo::rgba(kavlo::Token::muted));
            heading->setContentsMargins(6, 8, 6, 0);
            w = heading;
            break;
        }
        case Item::inventorySwitch:
            // This switch reads a member of the screen, not the app state as the two switches
            // above do. A change of invPwdEnabled_ is therefore not seen by itself: the flows that
            // set it call rebuildDialog afterwards.
            w = new SwitchRow(QStringLiteral("inventory"), t("inv_pwd_protect_title"), t("inv_pwd_protect_sub"),
                              invPwdEnabled_, [this](bool on) { toggleInventoryPassword(on); });
            break;
        case Item::inventoryChangePassword: {
            SettingsTile::Spec spec;
            spec.icon = QStringLiteral("lock_reset");
            spec.title = t("inv_pwd_change_title");
            spec.onTap = [this] { showChangePasswordDialog(); };
            w = new SettingsTile(spec);
            break;
        }
        case Item::inventoryChangePhone: {
            SettingsTile::Spec spec;
            spec.icon = QStringLiteral("phone");
            spec.title = t("inv_pwd_change_phone_title");
            spec.subtitle = t("inv_pwd_change_phone_sub");
            spec.onTap = [this] { showChangePhoneDialog(); };
            w = new SettingsTile(spec);
            break;
        }
        // Items that belong to other sections leave w null and are skipped below.
        default: break;
        }
        if (!w) continue;
        // The object name is the item's name, the key by which the section dialog looks up its
        // widgets. It is set here once for every kind of row, so a case above need not set it.
        w->setObjectName(itemName(item));
        out << w;
    }
    return out;
}

// ---- App lock ---------------------------------------------------------------------------------

QCoro::Task<> SettingsScreen::toggleLock(bool on) {
    // Switching off takes effect at once, without a question. Switching on goes through three
    // steps, each of which can end the flow with the lock still off: is there a method, does the
    // system confirm the person, then store the setting.
    if (!on) {
        state().setLockEnabled(false);
        co_return;
    }
    LocalAuth& auth = localAuth_;
    const QString lang = language();
    try {
        auto checking = auth.canCheckBiometrics();
        const bool biometrics = co_await guarded(this, std::move(checking));
        // Starts as true because the device is asked only when there are no biometrics. With
        // biometrics the second question is skipped and the test below passes; without them,
        // supported carries the device's own answer. For example, biometrics false and supported
        // true goes on to authenticate, while false and false stops with the no-method text.
        bool supported = true;
        if (!biometrics) {
            auto asking = auth.isDeviceSupported();
            supported = co_await guarded(this, std::move(asking));
        }
        if (!biometrics && !supported) {
            showMessage(noMethodText(lang), true);
            co_return;
        }
        LocalAuthOptions options;
        // Must stay false: a device without biometrics gets this far on isDeviceSupported alone,
        // and a request limited to biometrics would leave it no way to confirm.
        options.biometricOnly = false;
        options.stickyAuth = true;
        const QString reason = KavloLocalizations::t(lang, "lock_reason");
        auto authenticating = auth.authenticate(reason, options);
        const auto answer = co_await guarded(this, std::move(authenticating));
        // The answer has two layers. No value means the request could not be put, and the error
        // picks the text. A value of false means it was put but not confirmed, which ends the flow
        // below without a message. A value of true turns the lock on.
        if (!answer) {
            showMessage(authErrorText(lang, answer.error()), true);
            co_return;
        }
        if (!*answer) co_return;
        state().setLockEnabled(true);
        showMessage(KavloLocalizations::t(lang, "settings_lock_enabled"),
                    false, 2000);
    } catch (const std::exception& e) {
        // The screen lives here: a wait whose screen went ends with ObjectGone, which passes.
        qCWarning(kavloPlatform).noquote() << "local authentication broke:" << e.what();
        // An exception derived from std::exception reads like LocalAuthError::failed, so the
        // person sees the temporary-error text and the lock setting stays as it was.
        showMessage(authErrorText(lang, LocalAuthError::failed), true);
    }
}

// ---- Owner PIN --------------------------------------------------------------------------------

QCoro::Task<> SettingsScreen::togglePinAtStart(bool on) {
    QPointer<SettingsScreen> self(this);
    // Taken before the dialogs, so that the steps after a wait work on the app state and not
    // through this screen.
    AppState& st = state();
    if (on) {
        // The start lock needs a PIN to ask for, so without one the person sets it first.
        // Cancelling that dialog returns false and leaves the setting untouched. When a PIN
        // already exists, the lock is switched on without asking for it.
        if (!st.hasOwnerPin()) {
            const QString bodyKey = QStringLiteral("mu_set_pin_body_lock");
            const bool set = co_await showSetOwnerPinDialog(this, st, bodyKey);
            if (!set) co_return;
        }
        st.setPinLockOnStart(true);
        co_return;
    }
    // Switching off asks for the current PIN first; a failed or cancelled check leaves the start
    // lock on.
    const bool verified = co_await verifyOwnerPinDialog(this, st);
    if (verified) st.setPinLockOnStart(false);
    Q_UNUSED(self);
}

// Asks for the current PIN, then opens the dialog for the new one. The first wait is guarded
// because the second dialog needs this screen as its parent: if the screen goes meanwhile, the
// flow ends there and does not touch a deleted object.
QCoro::Task<> SettingsScreen::changeOwnerPin() {
    AppState& st = state();
    auto verifying = verifyOwnerPinDialog(this, st);
    const bool verified = co_await guarded(this, std::move(verifying));
    if (!verified) co_return;
    const QString bodyKey = QStringLiteral("mu_set_pin_body_lock");
    co_await showSetOwnerPinDialog(this, st, bodyKey);
}

void SettingsScreen::setAutoLock(int minutes) { state().setAutoLockMinutes(minutes); }

// ---- Inventory password -----------------------------------------------------------------------

QCoro::Task<> SettingsScreen::toggleInventoryPassword(bool on) {
    QPointer<SettingsScreen> self(this);
    // The context outlives every screen, so its service may be used after this screen has gone.
    InventoryPasswordService& passwords = *context_.inventoryPassword;
    if (on) {
        // The result is not needed: on success the dialog flow has already stored the password and
        // set invPwdEnabled_, and after a cancel there is nothing to change.
        co_await showSetPasswordDialog();
    } else {
        const bool verified = co_await showVerifyPasswordDialog();
        if (verified) {
            // The service is updated first and the member after it, so the switch does not show
            // "off" before the service has finished. This clears the enabled flag and makes no
            // call to remove the password or phone.
            co_await passwords.setEnabled(false);
            if (self) self->invPwdEnabled_ = false;
        }
    }
    // Runs after a cancel too. The row is built again from invPwdEnabled_, so a tap on "on"
    // followed by closing the dialog ends with a row that shows "off" again.
    if (self) self->rebuildDialog();
}

// Asks for a recovery phone, a password and its confirmation, stores them and enables the
// protection. Returns true once everything is stored and false when the dialog closes without a
// valid save. It serves both the first setup and the password change, so a change also replaces
// the recovery phone.
QCoro::Task<bool> SettingsScreen::showSetPasswordDialog() {
    QPointer<SettingsScreen> self(this);
    // The context outlives every screen, so its service may be used after this screen has gone.
    InventoryPasswordService& store = *context_.inventoryPassword;
    const QString lang = language();
    auto tx = [lang](const char* key) { return KavloLocalizations::t(lang, key); };

    struct Entry {
        QString phone;
        QString password;
        QString code;
    };
    // Carries the input out of the dialog. The save handler and this coroutine share the one
    // object, so it can be read after the dialog's fields are gone. It stays empty until a save
    // has passed the checks.
    auto entry = std::make_shared<std::optional<Entry>>();
    // Named, not a temporary of the co_await expression (GCC destroys those twice).
    std::function<QWidget*()> build1 = [=]() -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("setInvPasswordSheet"));
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* sub = label(tx("inv_pwd_set_dialog_sub"), 12.5, 400, kavlo::rgba(kavlo::Token::muted), body);
        sub->setAlignment(Qt::AlignCenter);
        sub->setWordWrap(true);
        col->addWidget(sub);
        auto* phoneLabel = label(tx("inv_pwd_phone_recovery_label"), 12.5, 600, kavlo::rgba(kavlo::Token::ink), body);
        phoneLabel->setWordWrap(true);
        col->addWidget(phoneLabel);
        auto* phoneRow = new QHBoxLayout;
        // The chosen dialling code is shared by the button text, the country picker and the save
        // handler, so a new choice reaches all three. It is stored apart from the phone number.
        auto code = std::make_shared<QString>(QStringLiteral("+222"));
        auto* country = new QPushButton(body);
        country->setObjectName(QStringLiteral("invCountry"));
        country->setCursor(Qt::PointingHandCursor);
        auto showCode = [country, code] {
            QString flag;
            // The loop does not stop at a match, so among countries with the same code the last
            // one gives the flag. With no match the button shows the code alone.
            for (const Country& c : recoveryCountries())
                if (c.code == *code) flag = c.flag + u' ';
            country->setText(flag + *code + QStringLiteral(" ▾"));
        };
        showCode();
        phoneRow->addWidget(country);
        auto* phone = new KavloField(kavloInputDecoration(tx("inv_pwd_phone_label")), body);
        phone->setObjectName(QStringLiteral("invPhone"));
        phone->lineEdit()->setPlaceholderText(QStringLiteral("22123456"));
        phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        phoneRow->addWidget(phone, 1);
        col->addLayout(phoneRow);
        auto* hint = label(tx("inv_pwd_phone_recovery_hint"), 11.5, 400, kavlo::rgba(kavlo::Token::faint), body);
        hint->setAlignment(Qt::AlignCenter);
        col->addWidget(hint);
        auto* password = new KavloField(kavloInputDecoration(tx("inv_pwd_label")), body);
        password->setObjectName(QStringLiteral("invPassword"));
        password->lineEdit()->setEchoMode(QLineEdit::Password);
        col->addWidget(password);
        auto* confirm = new KavloField(kavloInputDecoration(tx("inv_pwd_confirm_label")), body);
        confirm->setObjectName(QStringLiteral("invConfirm"));
        confirm->lineEdit()->setEchoMode(QLineEdit::Password);
        col->addWidget(confirm);
        auto* eye = new QPushButton(body);
        eye->setObjectName(QStringLiteral("invEye"));
        eye->setIcon(kavlo::icon(kavlo::Icon::eye, kavlo::color(kavlo::Token::muted)));
        eye->setIconSize(QSize(20, 20));
        eye->setFlat(true);
        eye->setCursor(Qt::PointingHandCursor);
        QObject::connect(eye, &QPushButton::clicked, body, [password, confirm] {
            // The new mode comes from the first field and is set on both, so the password and its
            // confirmation are hidden or shown together.
            const bool hidden = password->lineEdit()->echoMode() == QLineEdit::Password;
            const auto mode = hidden ? QLineEdit::Normal : QLineEdit::Password;
            password->lineEdit()->setEchoMode(mode);
            confirm->lineEdit()->setEchoMode(mode);
        });
        col->addWidget(eye, 0, Qt::AlignTrailing);
        auto* error = label(QString(), 12.5, 600, kavlo::rgba(kavlo::Token::danger), body);
        error->setObjectName(QStringLiteral("invError"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        error->hide();
        col->addWidget(error);
        auto* save = new KavloButton(tx("inv_pwd_save"));
        save->setObjectName(QStringLiteral("invSave"));
        save->setIcon(kavlo::Icon::check);
        save->setVariant(KavloButtonVariant::filled);
        save->setTone(KavloTone::primary);
        save->setExtended(true);

        KavloDialog::Options o;
        o.title = tx("inv_pwd_set_dialog_title");
        o.body = body;
        o.actions = {save};
        o.enterAction = save;
        o.showClose = true;
        o.maxWidth = 440;
        auto* dialog = new KavloDialog(o);
        QObject::connect(country, &QPushButton::clicked, body, [country, code, showCode, tx, lang]() {
            QVector<CompactOption<QString>> options;
            for (const Country& c : recoveryCountries()) options.push_back({c.code, c.name(lang), c.code, {}, c.flag, {}});
            CompactOptionsArgs args;
            args.title = tx("inv_pwd_phone_label");
            args.searchable = true;
            args.useDialog = true;
            args.searchLabel = tx("search");
            args.emptyLabel = tx("no_results");
            // A coroutine lambda must not rely on captures here: the lambda object is gone at the
            // end of this statement, while the coroutine is still waiting for a choice. Parameters
            // taken by value are kept in the coroutine's own frame.
            [](QPointer<QPushButton> button, QVector<CompactOption<QString>> options, CompactOptionsArgs args,
               std::shared_ptr<QString> code, std::function<void()> showCode) -> QCoro::Task<> {
                QWidget* anchor = button;
                const std::optional<QString> current = *code;
                const auto chosen = co_await showCompactOptions<QString>(anchor, options, current, args);
                // The dialog may have closed while the list was open. showCode holds a plain
                // pointer to the button, so it must not run once the button is gone. No choice
                // keeps the current code.
                if (!button || !chosen) co_return;
                *code = *chosen;
                showCode();
            }(country, options, args, code, showCode);
        });
        save->setOnPressed([=] {
            // The phone is trimmed and its digits are normalised before the check, so " 22123456 "
            // is kept as "22123456" and blanks alone count as empty. The password is neither
            // trimmed nor converted: "abc" and "abc " do not match.
            const QString phoneText = typed::westernDigits(phone->text().trimmed());
            QString problem;
            if (phoneText.isEmpty()) problem = tx("inv_pwd_err_phone_recovery");
            else if (password->text().isEmpty()) problem = tx("inv_pwd_err_pwd");
            else if (password->text() != confirm->text()) problem = tx("inv_pwd_no_match");
            // The checks run in the order phone, password, confirmation, and the first problem
            // found is the one shown. The dialog stays open with what was typed.
            if (!problem.isEmpty()) {
                error->setText(problem);
                error->show();
                return;
            }
            *entry = Entry{phoneText, password->text(), *code};
            // The entry is filled before the dialog closes, because closing is what lets the
            // waiting coroutine go on and read it.
            closeKavloModal(dialog, true);
        });
        return dialog;
    };
    const QVariant closed = co_await showKavloDialogValue(this, std::move(build1));
    // A dialog that closes without a value, with false, or without a filled entry counts as a
    // cancel, and nothing is stored.
    if (!closed.isValid() || !closed.toBool() || !*entry) co_return false;
    const Entry e = **entry;
    // Enabling comes last: if an earlier step throws, a first setup does not end with the
    // protection on and its password or phone missing. These steps run on even when the screen has
    // gone, since they use the service and the copied entry.
    co_await store.setPassword(e.password);
    co_await store.setPhone(e.phone);
    co_await store.setPhoneCode(e.code);
    co_await store.setEnabled(true);
    // With the screen gone there is nothing to update, but the password is stored, so the answer
    // is still true.
    if (!self) co_return true;
    self->invPwdEnabled_ = true;
    self->showMessage(KavloLocalizations::t(lang, "inv_pwd_activated"), false);
    self->rebuildDialog();
    co_return true;
}

// Returns true when the service accepts the typed password. Cancelling, dismissing the dialog and
// a wrong password all return false, so callers need no further distinction.
QCoro::Task<bool> SettingsScreen::showVerifyPasswordDialog() {
    QPointer<SettingsScreen> self(this);
    const QString lang = language();
    auto tx = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    // The context outlives every screen, so its service may be used after this screen has gone.
    InventoryPasswordService* passwords = context_.inventoryPassword.get();
    // Named, not a temporary of the co_await expression (GCC destroys those twice).
    std::function<QWidget*()> build2 = [=]() -> QWidget* {
        auto* field = new KavloField(kavloInputDecoration(tx("inv_pwd_label")));
        field->setObjectName(QStringLiteral("invVerifyField"));
        field->lineEdit()->setEchoMode(QLineEdit::Password);
        auto* cancel = new KavloButton(tx("cancel"));
        cancel->setObjectName(QStringLiteral("invVerifyCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        auto* verify = new KavloButton(tx("inv_pwd_verify_btn"));
        verify->setObjectName(QStringLiteral("invVerifyGo"));
        KavloDialog::Options o;
        o.title = tx("inv_pwd_enter_current");
        o.body = field;
        o.actions = {cancel, verify};
        o.enterAction = verify;
        o.maxWidth = 400;
        auto* dialog = new KavloDialog(o);
        // false ends up the same as closing without a value: the last line of this method turns
        // both into false.
        cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
        // As with the country picker, the coroutine gets what it needs as parameters by value,
        // because it outlives the lambda that starts it. Screen and dialog come as QPointer, since
        // either may go while the service checks.
        verify->setOnPressed([dialog, field, self, lang, passwords] {
            // The inventory password is compared exactly as typed.
            [](QPointer<KavloDialog> dialog, QString typed, QPointer<SettingsScreen> self, QString lang,
               InventoryPasswordService* passwords) -> QCoro::Task<> {
                const bool ok = co_await passwords->verify(typed);
                // A wrong password also closes the dialog: the message appears on the screen, and
                // another try means starting the flow again.
                if (!ok && self) self->showMessage(KavloLocalizations::t(lang, "inv_pwd_wrong_title"), true);
                if (dialog) closeKavloModal(dialog, ok);
            }(dialog, field->text(), self, lang, passwords);
        });
        // The builder runs before the dialog is shown. The queued call sets the focus once control
        // is back in the event loop, when the field can take it.
        QMetaObject::invokeMethod(field->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return dialog;
    };
    const QVariant closed = co_await showKavloDialogValue(this, std::move(build2));
    co_return closed.isValid() && closed.toBool();
}

QCoro::Task<> SettingsScreen::showChangePasswordDialog() {
    auto verifying = showVerifyPasswordDialog();
    // The guard ends the flow if the screen goes during the check, so the set dialog is not opened
    // on a deleted screen.
    const bool verified = co_await guarded(this, std::move(verifying));
    if (!verified) co_return;
    co_await showSetPasswordDialog();
}

QCoro::Task<> SettingsScreen::showChangePhoneDialog() {
    QPointer<SettingsScreen> self(this);
    const QString lang = language();
    // The context, the handle and the texts are taken now, while the screen surely exists; the
    // waits below may outlast it.
    AppContext& ctx = context_;
    const QString handle = state().userHandle();
    auto tx = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    const QString title = tx("inv_pwd_title_change_phone"), question = tx("inv_pwd_remember_q");
    const QString yesLabel = tx("inv_pwd_yes_remember"), noLabel = tx("inv_pwd_no_remember");
    KavloConfirm asked{title, question, yesLabel, noLabel};
    asked.icon = kavlo::icon(kavlo::Icon::info);
    const auto remembers = co_await showKavloConfirm(this, std::move(asked));
    if (!self || !remembers) co_return;

    // Opens a page in a module popup over everything and waits for what it pops with.
    auto pageResult = [](QPointer<SettingsScreen> self, QWidget* page) -> QCoro::Task<bool> {
        // The page comes in without an owner. On the two early exits it has not been handed to a
        // navigator, so it is deleted here.
        if (!self) {
            delete page;
            co_return false;
        }
        auto* root = new QWidget;
        DesktopLayout::showModulePopup(self, root);
        // The person may close the popup while the page is waiting, so it is closed below only if
        // it still exists.
        QPointer<QWidget> rootGuard(root);
        Navigator* nav = Navigator::of(root);
        if (!nav) {
            delete page;
            co_return false;
        }
        const auto result = co_await nav->pushForResult<bool>(page);
        if (rootGuard) closeKavloModal(rootGuard);
        // A page that ends without a result counts as not confirmed.
        co_return result.value_or(false);
    };

    bool proof = false;
    // Either way the person proves themselves before the number can change: with the password, or
    // through the recovery page for the stored phone.
    if (*remembers) {
        proof = co_await self->showVerifyPasswordDialog();
    } else {
        InventoryPasswordService& store = *ctx.inventoryPassword;
        const std::optional<QString> phone = co_await store.getPhone();
        const QString startCode = co_await store.recoveryCountryCode();
        // Two waits lie behind this point, so the screen is checked again before it shows a
        // message or opens a page.
        if (!self) co_return;
        // A number made of blanks counts as none. Without a number the recovery page has nothing
        // to work with, so the flow stops with a message.
        if (!phone || phone->trimmed().isEmpty()) {
            self->showMessage(tx("inv_pwd_no_phone"), true);
            co_return;
        }
        auto* page = new InventoryOtpScreen(ctx, OtpFlowType::recoverPassword, phone, startCode, handle);
        proof = co_await pageResult(self, page);
    }
    if (!proof || !self) co_return;
    // Reached only with a proof. This page gets no phone and no start code, unlike the recovery
    // page, because the number is the thing being changed. Its result is not used.
    auto* change = new InventoryOtpScreen(ctx, OtpFlowType::changePhone, std::nullopt, std::nullopt, handle);
    co_await pageResult(self, change);
}
