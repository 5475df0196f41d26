/*
 * Asks for the name, phone and due term of a new debt account and ends with the account to open.
 * The typed texts are kept in members, since rebuildForm() throws away and remakes everything
 * below the name at each change, choosing the parts by how the name matches the accounts of both
 * sides. save() checks the phone, calls the open action and either emits finished or stores an
 * error key and rebuilds. show() wraps the dialog in a modal and turns the finished signal into
 * its result.
 */
#include "debt/ui/open_debt_account_dialog.h"

#include "debt/core/debt_book_view.h"
#include "widgets/debt_term_field.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kavlo::debt {

using namespace kavlo::layout;

namespace {

// "name · docNo · phone" with the empty parts left out.
QString accountLine(const Json& account) {
    QStringList parts;
    for (const char* field : {"name", "docNo", "phone"}) {
        const QString part = json::text(account, field).trimmed();
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

}  // namespace

QString OpenDebtAccountDialog::t(const char* key) const {
    return KavloLocalizations::t(KavloLocalizations::languageOr(in_.lang, QStringLiteral("en")), key);
}

OpenDebtAccountDialog::OpenDebtAccountDialog(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("openDebtAccount"));
    name_ = new KavloField(kavloInputDecoration(t("udebt_acc_name_label"), kavlo::icon(kavlo::Icon::person)));
    name_->lineEdit()->setObjectName(QStringLiteral("debt-account-name"));
    // textEdited comes only from the user's typing, not from setText. A new name drops the error
    // and the retry state, as both belong to the name tried before. The name field stands outside
    // dynamic_, so the rebuild at each letter leaves it and its cursor alone.
    connect(name_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        name_text_ = text;
        errorKey_.clear();
        failedAfterCreate_ = false;
        rebuildForm();
    });
    save_ = new KavloButton(t("udebt_acc_save"), [this] { save(); });
    save_->setObjectName(QStringLiteral("debt-account-save"));
    save_->setIcon(kavlo::icon(kavlo::Icon::check));
    error_ = kavlo::label({}, kavlo::kSecondary, nullptr, {.wordWrap = true});
    kavlo::setLabelColor(error_, kavlo::color(kavlo::Token::danger));
    dynamic_ = new QWidget;
    dynamicLayout_ = new QVBoxLayout(dynamic_);
    dynamicLayout_->setContentsMargins(0, 0, 0, 0);
    dynamicLayout_->setSpacing(gap::sm);

    auto* body = new QWidget;
    Column{kavlo::label(t("udebt_acc_name_caption"), kavlo::kSecondary), name_, dynamic_, error_}
        .spacing(gap::sm)
        .attach(body);
    KavloDialog::Options options;
    options.title = t(in_.isSupplier ? "udebt_acc_title_supplier" : "udebt_acc_title_customer");
    options.icon = kavlo::icon(kavlo::Icon::person);
    options.body = body;
    options.actions = {save_};
    options.maxWidth = 440;
    options.showClose = true;
    options.enterAction = save_;
    auto* dialog = new KavloDialog(options);
    Column{dialog}.attach(this);
    rebuildForm();
}

// Makes the changing part of the form from the stored texts and the live lists. A free name gets
// phone and term; a name known on this side gets buttons to open those accounts; a name known only
// on the other side gets open buttons and, for a single match, the reuse button.
void OpenDebtAccountDialog::rebuildForm() {
    const std::vector<Json>& own = in_.isSupplier ? in_.suppliers() : in_.customers();
    const std::vector<Json>& other = in_.isSupplier ? in_.customers() : in_.suppliers();
    const std::vector<const Json*> sameSide = UnifiedDebt::matches(name_text_, own);
    const std::vector<const Json*> otherSide = UnifiedDebt::matches(name_text_, other);
    const bool taken = !sameSide.empty() || !otherSide.empty();

    // Deleted later, not at once: a click on the reuse button can lead here through save() while
    // that button's handler is still running. Hidden first, so the old widgets do not show beside
    // the new ones until then.
    while (QLayoutItem* item = dynamicLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    phone_ = nullptr;
    reuse_ = nullptr;
    taken_ = nullptr;
    matchButtons_.clear();

    bool otherWithoutPhone = false;
    // With a match on the other side the phone is asked for only if an account there has none,
    // since save() passes a typed phone to a reused account only in that case.
    for (const Json* m : otherSide) otherWithoutPhone |= json::text(*m, "phone").trimmed().isEmpty();
    if (sameSide.empty() && (otherSide.empty() || otherWithoutPhone)) {
        dynamicLayout_->addWidget(kavlo::label(t("udebt_acc_phone_caption"), kavlo::kSecondary));
        phone_ = new KavloField(kavloInputDecoration(t("udebt_acc_phone_label"), kavlo::icon(kavlo::Icon::phone)));
        phone_->lineEdit()->setObjectName(QStringLiteral("debt-account-phone"));
        phone_->lineEdit()->setLayoutDirection(Qt::LeftToRight);
        phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        phone_->setText(phone_text_);
        connect(phone_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { phone_text_ = text; });
        dynamicLayout_->addWidget(phone_);
    }
    if (taken) {
        taken_ = kavlo::label(t("udebt_acc_taken"), kavlo::kStrongLabel);
        kavlo::setLabelColor(taken_, kavlo::color(kavlo::Token::accentDeep));
        dynamicLayout_->addWidget(taken_);
        // The side goes out with the key, so that picking a match of the other side leads the
        // caller to that side.
        const auto openButton = [this](const Json& account, bool side, const QString& text) {
            const QString key = recordKey(account);
            auto* b = new KavloButton(text, [this, key, side] { emit finished(key, side); });
            b->setVariant(KavloButtonVariant::outline);
            b->setIcon(kavlo::icon(kavlo::Icon::manageAccounts));
            matchButtons_.push_back(b);
            dynamicLayout_->addWidget(b);
        };
        for (const Json* m : sameSide)
            openButton(*m, in_.isSupplier, t("udebt_acc_open_existing") + QStringLiteral(" · ") + accountLine(*m));
        if (sameSide.empty()) {
            for (const Json* m : otherSide) openButton(*m, !in_.isSupplier, accountLine(*m));
            // With two or more matches it would be unclear which account takes the second role, so
            // they can only be opened.
            if (otherSide.size() == 1) {
                dynamicLayout_->addWidget(kavlo::label(t("udebt_acc_both_hint"), kavlo::kSecondary, nullptr, {.wordWrap = true}));
                const QString key = recordKey(*otherSide.front());
                reuse_ = new KavloButton(t(in_.isSupplier ? "udebt_acc_use_as_supplier" : "udebt_acc_use_as_customer"),
                                         [this, key] { save(key); });
                reuse_->setObjectName(QStringLiteral("debt-account-reuse"));
                reuse_->setVariant(KavloButtonVariant::soft);
                dynamicLayout_->addWidget(reuse_);
            }
        }
    } else {
        DebtTermField::Inputs term;
        term.lang = in_.lang;
        term.debtDueDate = term_;
        term.allowMonth = true;
        term.clock = in_.clock;
        term.onChanged = [this](const QString& value) {
            term_ = value;
            // Queued, because the rebuild replaces the very field whose callback is running.
            QMetaObject::invokeMethod(this, [this] { rebuildForm(); }, Qt::QueuedConnection);
        };
        dynamicLayout_->addWidget(new DebtTermField(term));
    }
    error_->setText(errorKey_.isEmpty() ? QString() : t(errorKey_.toLatin1().constData()));
    error_->setVisible(!errorKey_.isEmpty());
    save_->setLabel(t(failedAfterCreate_ ? "udebt_acc_retry" : "udebt_acc_save"));
    // A name of nothing but blanks or marks has an empty key and cannot be saved. A taken name
    // goes through the match buttons instead.
    save_->setEnabled(!UnifiedDebt::nameKey(name_text_).isEmpty() && !taken);
}

void OpenDebtAccountDialog::save(std::optional<QString> existingKey) {
    const std::vector<Json>& other = in_.isSupplier ? in_.customers() : in_.suppliers();
    // A typed phone goes to a new account, or to the reused account when it has none.
    bool existingLacksPhone = true;
    if (existingKey) {
        for (const Json& row : other)
            if (UnifiedDebt::active(row) && recordKey(row) == *existingKey) {
                existingLacksPhone = json::text(row, "phone").trimmed().isEmpty();
                break;
            }
    }
    // The phone text outlives its field: a number typed for a new name is still stored when the
    // name then matches an account that has a phone and the field disappears. It is dropped here
    // so that it is not sent for that account.
    const QString phone = existingLacksPhone ? phone_text_.trimmed() : QString();
    if (!phone.isEmpty() && !UnifiedDebt::dialNumber(phone)) {
        errorKey_ = QStringLiteral("udebt_acc_bad_phone");
        rebuildForm();
        return;
    }
    save_->setLoading(true);
    const Result<OpenedAccount, OpenAccountError> opened =
        in_.open(NewDebtAccount{in_.isSupplier, name_text_, phone, term_, existingKey.value_or(QString())});
    save_->setLoading(false);
    if (opened) {
        emit finished(opened->key, opened->isSupplier);
        return;
    }
    switch (opened.error()) {
    case OpenAccountError::badPhone: errorKey_ = QStringLiteral("udebt_acc_bad_phone"); break;
    case OpenAccountError::taken: errorKey_ = QStringLiteral("udebt_acc_check_name"); break;
    case OpenAccountError::refused:
    case OpenAccountError::failed:
        errorKey_ = QStringLiteral("udebt_acc_save_failed");
        failedAfterCreate_ = true;
        break;
    }
    rebuildForm();
    // The rebuild turns the button off when the name matches an account, which can be the one made
    // by the attempt that just failed. It is turned on again so that the save can be repeated.
    if (failedAfterCreate_) save_->setEnabled(!UnifiedDebt::nameKey(name_text_).isEmpty());
}

QCoro::Task<std::optional<OpenedAccount>> OpenDebtAccountDialog::show(QWidget* context, Inputs inputs) {
    const std::function<QWidget*()> build = [inputs]() -> QWidget* {
        auto* dialog = new OpenDebtAccountDialog(inputs);
        QObject::connect(dialog, &OpenDebtAccountDialog::finished, dialog, [dialog](const QString& key, bool isSupplier) {
            closeKavloModal(dialog, QVariantList{key, isSupplier});
        });
        return dialog;
    };
    const QVariant value = co_await kavlo::guarded(context, showKavloDialogValue(context, build));
    // A dialog closed without a choice gives no list, so its size is 0 and the result is none.
    const QVariantList pair = value.toList();
    if (pair.size() != 2) co_return std::nullopt;
    co_return OpenedAccount{pair[0].toString(), pair[1].toBool()};
}

}  // namespace kavlo::debt
