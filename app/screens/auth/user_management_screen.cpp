/*
 * Lets the owner add, edit and delete the staff accounts of the device. The constructor lays out
 * the fixed parts once, and rebuildList() alone redraws the rows in list_. The three actions
 * follow one pattern: wait for a dialog through kavlo::guarded(), call the seller service, then
 * reload() and show a message. A refusal by the service comes back as a SellerError and goes to
 * refusal(), while an exception goes to saveFailed(); in both cases the list on screen stays as it
 * was.
 */
#include "screens/auth/user_management_screen.h"

#include "app_context.h"
#include "sync/device_services.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "screens/auth/auth_ui.h"
#include "account/seller_service.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_scroll.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {


QString initialOf(const QString& text, const QString& fallback) {
    // "anna" gives "A". The fallback differs by caller: "M" for an owner without an e-mail, "?"
    // for a staff member without a name.
    return text.isEmpty() ? fallback : text.left(1).toUpper();
}

}  // namespace

QString UserManagementScreen::text(const QString& language, const char* key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("sellers_"), QString::fromLatin1(key));
}

// cashboxesOverview is a factory and may be empty. It is stored here, before the button's
// visibility is decided from it below.
UserManagementScreen::UserManagementScreen(AppContext& context, std::function<QWidget*()> cashboxesOverview,
                                           QWidget* parent)
    : QWidget(parent), context_(context), cashboxesOverview_(std::move(cashboxesOverview)) {
    setObjectName(QStringLiteral("userManagementScreen"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    auto* bar = new QHBoxLayout;
    bar->addWidget(kavlo::label(t("title"), 18, 700, kavlo::color(kavlo::Token::ink), this, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}), 1);
    auto* boxes = new KavloButton(QString(), this);
    boxes->setObjectName(QStringLiteral("sellerCashboxes"));
    boxes->setToolTip(t("boxes"));
    boxes->setIcon(kavlo::Icon::calculator);
    boxes->setVariant(KavloButtonVariant::outline);
    boxes->setOnPressed([this] {
        Navigator* nav = Navigator::of(this);
        // The factory is called on each press, so every visit gets a newly built overview.
        if (nav && cashboxesOverview_) nav->push(cashboxesOverview_());
    });
    // The overview reads the staff members' cash sessions and sales: without it (no cash desk
    // yet) the button would lead nowhere, so it is not shown.
    boxes->setVisible(static_cast<bool>(cashboxesOverview_));
    bar->addWidget(boxes);
    auto* add = new KavloButton(t("add"), this);
    add->setObjectName(QStringLiteral("addSeller"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    add->setOnPressed([this] { addSeller(); });
    bar->addWidget(add);
    outer->addLayout(bar);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    AppState& state = *context_.appState;
    auto* ownerRow = new QHBoxLayout;
    ownerRow->addWidget(kavlo::label(initialOf(state.userEmail(), QStringLiteral("M")), 22, 800, kavlo::color(kavlo::Token::accent), content, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    auto* ownerTexts = new QVBoxLayout;
    ownerTexts->addWidget(kavlo::label(t("owner"), 15, 700, kavlo::color(kavlo::Token::ink), content, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    ownerTexts->addWidget(kavlo::label(t("owner_sub"), 12, 400, kavlo::color(kavlo::Token::muted), content, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    ownerRow->addLayout(ownerTexts, 1);
    ownerRow->addWidget(new kavlo::IconView(kavlo::Icon::checkCircle, 18, kavlo::color(kavlo::Token::accent), content));
    col->addLayout(ownerRow);

    auto* handleRow = new QHBoxLayout;
    auto* handleTexts = new QVBoxLayout;
    handleTexts->addWidget(kavlo::label(t("account_id"), 13, 600, kavlo::color(kavlo::Token::success), content, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    auto* handle = kavlo::label(state.userHandle(), 18, 800, kavlo::color(kavlo::Token::ink), content, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
    handle->setObjectName(QStringLiteral("ownerHandle"));
    // The handle reads left to right in every language, like the request number on the switch
    // screen.
    handle->setLayoutDirection(Qt::LeftToRight);
    QFont mono = handle->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    handle->setFont(mono);
    handleTexts->addWidget(handle);
    handleRow->addLayout(handleTexts, 1);
    // This text comes straight from KavloLocalizations, because t() looks only in the "sellers_"
    // area.
    auto* copy = new KavloButton(KavloLocalizations::t(state.locale(), "copy"), content);
    copy->setObjectName(QStringLiteral("copyHandle"));
    copy->setVariant(KavloButtonVariant::outline);
    copy->setOnPressed([this] {
        // The handle is read at the press and not captured when the page is built, so the copy
        // matches the current state.
        if (context_.platform.clipboard) context_.platform.clipboard->setText(context_.appState->userHandle());
        message(QStringLiteral("copied"), false);
    });
    handleRow->addWidget(copy);
    col->addLayout(handleRow);
    col->addWidget(kavlo::label(t("sellers"), 15, 700, kavlo::color(kavlo::Token::ink), content, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    // The rows get a host widget and layout of their own, so that rebuildList() can empty list_
    // completely without touching the headings and hints around it.
    auto* listHost = new QWidget(content);
    list_ = new QVBoxLayout(listHost);
    list_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(listHost);
    col->addWidget(kavlo::label(t("hint") + u'\n' + KavloLocalizations::t(state.locale(), "mu_hint"), 12, 400, kavlo::color(kavlo::Token::warning), content, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    col->addStretch();
    auto* scroll = kavlo::scrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // Must come after list_ is created above, because rebuildList() uses it without a null test.
    reload();
}

QString UserManagementScreen::t(const char* key) const { return text(context_.appState->locale(), key); }

// Takes a key of the "sellers_" area, not finished text. The signal is sent before the notice is
// shown and carries the same text, so a listener learns of the outcome without looking at the
// widgets.
void UserManagementScreen::message(const QString& key, bool failure) {
    const QString msg = text(context_.appState->locale(), key.toLatin1().constData());
    emit messageShown(msg, failure);
    if (failure) auth_ui::failure(this, msg);
    else auth_ui::success(this, msg);
}

// Fetches the whole list again after a change instead of patching accounts_, so the rows show what
// the service holds.
void UserManagementScreen::reload() {
    accounts_ = context_.sellers->all();
    rebuildList();
}

void UserManagementScreen::rebuildList() {
    // takeAt() hands the layout item over to the caller, so it is deleted here. Deleting the item
    // does not delete its widget, which is scheduled separately with deleteLater(), as the action
    // that leads here started from a button in one of these rows.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (accounts_.empty()) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("noSellers"));
        auto* c = new QVBoxLayout(empty);
        c->addWidget(kavlo::label(t("no_sellers"), 15, 700, kavlo::color(kavlo::Token::ink), empty, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}));
        c->addWidget(kavlo::label(t("no_sellers_sub"), 12, 400, kavlo::color(kavlo::Token::muted), empty, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}));
        list_->addWidget(empty);
        return;
    }
    for (const SellerAccount& a : accounts_) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("sellerRow_") + a.id);
        auto* h = new QHBoxLayout(row);
        auto* avatar = kavlo::label(initialOf(a.name, QStringLiteral("?")), 18, 800, kavlo::color(kavlo::Token::accent), row, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
        avatar->setObjectName(QStringLiteral("sellerAvatar"));
        h->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kavlo::label(a.name, 14, 700, kavlo::color(kavlo::Token::ink), row, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
        texts->addWidget(kavlo::label(t("sellers"), 12, 400, kavlo::color(kavlo::Token::muted), row, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
        h->addLayout(texts, 1);
        auto* edit = new KavloButton(t("edit"), row);
        edit->setObjectName(QStringLiteral("editSeller"));
        edit->setVariant(KavloButtonVariant::soft);
        // Both handlers copy the account: reload() replaces accounts_, and a reference into the
        // old vector would dangle.
        edit->setOnPressed([this, a] { editSeller(a); });
        auto* del = new KavloButton(t("delete"), row);
        del->setObjectName(QStringLiteral("deleteSeller"));
        del->setVariant(KavloButtonVariant::soft);
        del->setTone(KavloTone::danger);
        del->setOnPressed([this, a] { deleteSeller(a); });
        h->addWidget(edit);
        h->addWidget(del);
        list_->addWidget(row);
    }
}

// There is no default branch, so a compiler that warns about unhandled enumerators can point here
// when SellerError gains a value.
void UserManagementScreen::refusal(SellerError error) {
    switch (error) {
    case SellerError::duplicateName: return message(QStringLiteral("dup_name"), true);
    case SellerError::duplicatePassword: return message(QStringLiteral("dup_pwd"), true);
    case SellerError::unreadableList: return message(QStringLiteral("unreadable"), true);
    }
}

// The exception's text goes to the log only; the user sees a general "try again" message. That key
// lies outside the "sellers_" area, so message() cannot be used and its two steps are repeated
// here.
void UserManagementScreen::saveFailed(const std::exception& e) {
    qCWarning(kavloUi).noquote() << "saving a seller account failed:" << e.what();
    const QString msg = KavloLocalizations::t(context_.appState->locale(), "save_failed_retry");
    emit messageShown(msg, true);
    auth_ui::failure(this, msg);
}

// Nothing is stored until the dialog has returned a result; a cancelled dialog ends the task
// without a message.
QCoro::Task<> UserManagementScreen::addSeller() {
    auto asked = showSellerDialog(false);
    const auto result = co_await kavlo::guarded(this, std::move(asked));
    if (!result) co_return;
    // The names are bound in the field order of DialogResult, while add() takes cashBox first. The
    // bindings refer to result, which lives in the coroutine's frame.
    const auto& [name, password, role, cashBox] = *result;
    try {
        // Two kinds of failure are kept apart: a name, password or list the service refuses is
        // returned as an error the user can read about, while a failed save is thrown and caught
        // below.
        const auto added = context_.sellers->add(cashBox, name, password, role);
        if (!added) {
            refusal(added.error());
            co_return;
        }
        // Reloading comes first, so the new row is already in place when the success message
        // appears.
        reload();
        message(QStringLiteral("added"), false);
    } catch (const std::exception& e) {
        saveFailed(e);
    }
}

// The account is a copy of the row as it was when pressed. Its id names the record to update, so
// changing the name does not lose the link to it.
QCoro::Task<> UserManagementScreen::editSeller(SellerAccount account) {
    // Name, role and cash box permission are filled in from the account; the password is not, so
    // its field starts empty.
    auto asked = showSellerDialog(true, account.name, account.role, account.cashBox);
    const auto result = co_await kavlo::guarded(this, std::move(asked));
    if (!result) co_return;
    const auto& [name, password, role, cashBox] = *result;
    try {
        // An empty password field is passed as nullopt and not as an empty string, which lets
        // update() tell "no new password given" from a new one.
        const auto updated = context_.sellers->update(account.id, cashBox, name,
                                                   password.isEmpty() ? std::nullopt : std::optional<QString>(password), role);
        if (!updated) {
            refusal(updated.error());
            co_return;
        }
        reload();
        message(QStringLiteral("updated"), false);
    } catch (const std::exception& e) {
        saveFailed(e);
    }
}

QCoro::Task<> UserManagementScreen::deleteSeller(SellerAccount account) {
    KavloConfirm question{t("delete_title"), KavloLocalizations::fill(t("delete_confirm"), {{"name", account.name}}),
                          t("delete"), t("cancel")};
    question.danger = true;
    question.dismissible = true;
    question.objectName = QStringLiteral("deleteSellerDialog");
    auto asked = showKavloConfirm(this, std::move(question));
    const std::optional<bool> yes = co_await kavlo::guarded(this, std::move(asked));
    // The answer has three states: nothing when the question was dismissed, false for cancel and
    // true for delete. Only true goes on to remove the account.
    if (!yes || !*yes) co_return;
    try {
        context_.sellers->remove(account.id);
        reload();
        message(QStringLiteral("deleted"), false);
    } catch (const std::exception& e) {
        saveFailed(e);
    }
}

// Serves both adding and editing; edit changes the title, the password label and whether the
// password may be left empty. The dialog only collects and checks the form, and the callers do the
// saving.
QCoro::Task<std::optional<UserManagementScreen::DialogResult>> UserManagementScreen::showSellerDialog(
    bool edit, QString fixedName, QString initialRole, bool initialCashBox) {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(kavlo::label(t("role"), 13, 600, kavlo::color(kavlo::Token::ink), body, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    auto* chips = new QHBoxLayout;
    auto* seller = new KavloButton(t("role_seller"), body);
    seller->setObjectName(QStringLiteral("roleSeller"));
    auto* supervisor = new KavloButton(t("role_supervisor"), body);
    supervisor->setObjectName(QStringLiteral("roleSupervisor"));
    chips->addWidget(seller);
    chips->addWidget(supervisor);
    col->addLayout(chips);
    auto* roleSub = kavlo::label(QString(), 12, 400, kavlo::color(kavlo::Token::muted), body, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
    col->addWidget(roleSub);
    auto* cash = new QCheckBox(t("cashbox_perm"), body);
    cash->setObjectName(QStringLiteral("cashBoxSwitch"));
    cash->setChecked(initialCashBox);
    cash->setToolTip(t("cashbox_perm_sub"));
    col->addWidget(cash);
    auto* name = new KavloField(kavloInputDecoration(t("name"), kavlo::icon(kavlo::Icon::person)), body);
    name->setObjectName(QStringLiteral("sellerName"));
    name->setText(fixedName);
    col->addWidget(name);
    auto* password = auth_ui::secretField(edit ? t("new_password") : t("password"), false, 0, body);
    password->setObjectName(QStringLiteral("sellerPassword"));
    col->addWidget(password);
    auto* error = kavlo::label(QString(), 12, 500, kavlo::color(kavlo::Token::danger), body, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
    error->setObjectName(QStringLiteral("sellerDialogError"));
    error->hide();
    col->addWidget(error);

    // The lambdas below capture by copy, so the chosen role is held through a shared pointer. With
    // a plain QString each handler would keep its own value, and saving would not see the last
    // choice.
    auto role = std::make_shared<QString>(initialRole);
    const QString sellerSub = t("role_seller_sub");
    const QString supervisorSub = t("role_supervisor_sub");
    auto show = [=] {
        // Everything but "supervisor" is shown as seller, so one chip is always filled, even for
        // an unknown role.
        const bool sup = *role == QLatin1String("supervisor");
        seller->setVariant(sup ? KavloButtonVariant::outline : KavloButtonVariant::filled);
        supervisor->setVariant(sup ? KavloButtonVariant::filled : KavloButtonVariant::outline);
        roleSub->setText(sup ? supervisorSub : sellerSub);
        // Only supervisors can be given the cash box permission. Hiding the box does not clear its
        // tick, so switching to seller and back brings the earlier choice back.
        cash->setVisible(sup);
    };
    seller->setOnPressed([=] {
        *role = QStringLiteral("seller");
        show();
    });
    supervisor->setOnPressed([=] {
        *role = QStringLiteral("supervisor");
        show();
    });
    // Applies the initial role once, since the chips, the description and the cash box have no
    // matching look before the first call.
    show();

    KavloDialog::Options o;
    o.title = edit ? t("edit_title") : t("add_title");
    o.accent = kavlo::color(kavlo::Token::accent);
    o.body = body;
    auto* cancel = new KavloButton(t("cancel"));
    cancel->setObjectName(QStringLiteral("sellerCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* save = new KavloButton(t("save"));
    save->setObjectName(QStringLiteral("sellerSave"));
    save->setIcon(kavlo::Icon::check);
    o.actions = {cancel, save};
    o.enterAction = save;
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("sellerDialog"));
    // The form's result travels beside the dialog: the modal closes with a plain true, and this
    // shared slot carries the DialogResult from the save handler to the waiting coroutine.
    auto answer = std::make_shared<std::optional<DialogResult>>();
    const QString emptyText = t("empty");
    // New passwords: at least 6 characters (every device compares the stored digest, unsalted).
    const QString shortText = KavloLocalizations::t(context_.appState->locale(), "cd_pwd_short");
    cancel->setOnPressed([dialog] { closeKavloModal(dialog); });
    // Each failed check shows its text and returns with the dialog open, so the entries are kept
    // for correction. Checks run in order and only the first failure is reported.
    save->setOnPressed([=] {
        const QString trimmed = name->text().trimmed();
        // A name of spaces only counts as empty after trimming. The password is required for a new
        // account; when editing, leaving it empty is allowed.
        if (trimmed.isEmpty() || (!edit && password->text().isEmpty())) {
            error->setText(emptyText);
            error->show();
            return;
        }
        // An empty password gets this far only in edit mode and skips the length test. With the
        // minimum of 6, "abc12" is refused and "abc123" passes.
        if (!password->text().isEmpty() && password->text().size() < SellerService::kMinPasswordLength) {
            error->setText(shortText);
            error->show();
            return;
        }
        // The tick may still be set from before a change to seller, so it counts only together
        // with the supervisor role: ticked, then switched to seller, gives false.
        const bool sup = *role == QLatin1String("supervisor");
        *answer = DialogResult{trimmed, password->text(), *role, sup && cash->isChecked()};
        closeKavloModal(dialog, true);
    });
    const QVariant v = co_await auth_ui::openDialog(this, dialog, true);
    // Cancel closes without a value, and an invalid QVariant reads as false. When the value is
    // true, the save handler has already filled answer, so it can be returned without another
    // test.
    if (!v.toBool()) co_return std::nullopt;
    co_return *answer;
}
