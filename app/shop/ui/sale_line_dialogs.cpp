#include "shop/ui/sale_line_dialogs.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kavlo::shop {

using namespace kavlo::layout;

namespace {

QString txt(const QString& language, const char* key) { return KavloLocalizations::t(language, QLatin1String(key)); }

}  // namespace

// ---- Price dialog ----------------------------------------------------------------------------

LinePriceForm::LinePriceForm(QString language, double unitPrice, QWidget* parent)
    : QWidget(parent), language_(std::move(language)) {
    setObjectName(QStringLiteral("linePriceForm"));
    field_ = new KavloField(kavloInputDecoration(txt(language_, "sell_price")), this);
    field_->setObjectName(QStringLiteral("linePriceField"));
    field_->setText(SaleLines::priceFieldText(unitPrice));
    field_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectAllOnFocus(field_->lineEdit());
    cancel_ = new KavloButton(txt(language_, "cancel"));
    cancel_->setObjectName(QStringLiteral("linePriceCancel"));
    cancel_->setVariant(KavloButtonVariant::outline);
    cancel_->setTone(KavloTone::neutral);
    save_ = new KavloButton(txt(language_, "save"));
    save_->setObjectName(QStringLiteral("linePriceSave"));
    save_->setIcon(Icon::check);
    cancel_->setOnPressed([this] { emit cancelled(); });
    const auto save = [this] {
        if (const std::optional<double> p = submit()) emit accepted(*p);
    };
    save_->setOnPressed(save);
    connect(field_->lineEdit(), &QLineEdit::returnPressed, this, save);
    Column{field_}.attach(this);
}

std::optional<double> LinePriceForm::submit() {
    const std::optional<double> price = SaleLines::readPrice(field_->text());
    if (!price) {
        KavloSnack snack;
        snack.text = txt(language_, "price_invalid");
        snack.fill = QColor::fromRgba(kSnackFailureFill);
        showAppSnack(this, snack);
    }
    return price;
}

QCoro::Task<std::optional<double>> showLinePriceDialog(QWidget* context, QString language, double unitPrice) {
    if (!KavloModalHost::targetFor(context, false)) co_return std::optional<double>{};
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);
    host->setBarrierDismisses(true);
    host->setObjectName(QStringLiteral("linePriceDialog"));
    auto* form = new LinePriceForm(language, unitPrice);
    KavloDialog::Options o;
    o.title = txt(language, "edit");
    o.icon = kavlo::icon(Icon::priceChange);
    o.body = form;
    o.actions = {form->cancelButton(), form->saveButton()};
    auto* dialog = new KavloDialog(o);
    QObject::connect(form, &LinePriceForm::accepted, dialog, [dialog](double p) { closeKavloModal(dialog, p); });
    QObject::connect(form, &LinePriceForm::cancelled, dialog, [dialog] { closeKavloModal(dialog); });
    host->setContent(dialog);
    QTimer::singleShot(0, form, [form] { form->field()->lineEdit()->setFocus(); });
    const QVariant v = co_await kavlo::guarded(context, runKavloModal(host));
    if (!v.isValid()) co_return std::optional<double>{};
    co_return std::optional<double>(v.toDouble());
}

// ---- Leave question ----------------------------------------------------------------------------

QCoro::Task<LeaveAnswer> askLeaveChangedSale(QWidget* context, QString language, bool edit) {
    if (!KavloModalHost::targetFor(context, false)) co_return LeaveAnswer::keepEditing;
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);
    host->setBarrierDismisses(true);  // a click outside keeps editing
    host->setObjectName(QStringLiteral("saleLeaveConfirm"));
    auto* body = label(txt(language, edit ? "invoice_unsaved_edit" : "invoice_unsaved_new"), kavlo::kBody, nullptr,
                       {.align = kStartAligned, .wordWrap = true});
    body->setObjectName(QStringLiteral("leaveMessage"));
    auto* keep = new KavloButton(txt(language, "keep_editing"));
    keep->setObjectName(QStringLiteral("leaveKeepEditing"));
    keep->setVariant(KavloButtonVariant::outline);
    keep->setTone(KavloTone::neutral);
    auto* discard = new KavloButton(txt(language, edit ? "discard_changes" : "discard_invoice"));
    discard->setObjectName(QStringLiteral("confirmCancel"));
    discard->setVariant(KavloButtonVariant::outline);
    discard->setTone(KavloTone::danger);
    auto* save = new KavloButton(txt(language, edit ? "save_changes" : "save"));
    save->setObjectName(QStringLiteral("confirmOk"));
    save->setIcon(Icon::check);
    KavloDialog::Options o;
    o.title = txt(language, "unsaved_changes_title");
    o.icon = kavlo::icon(Icon::priceChange);
    o.body = body;
    o.actions = {keep, discard, save};
    o.maxWidth = 480;
    o.enterAction = save;
    auto* dialog = new KavloDialog(o);
    keep->setOnPressed([dialog] { closeKavloModal(dialog, int(LeaveAnswer::keepEditing)); });
    discard->setOnPressed([dialog] { closeKavloModal(dialog, int(LeaveAnswer::discard)); });
    save->setOnPressed([dialog] { closeKavloModal(dialog, int(LeaveAnswer::save)); });
    host->setContent(dialog);
    const QVariant v = co_await kavlo::guarded(context, runKavloModal(host));
    if (!v.isValid()) co_return LeaveAnswer::keepEditing;
    co_return static_cast<LeaveAnswer>(v.toInt());
}

// ---- Remove question ---------------------------------------------------------------------------

QCoro::Task<bool> confirmRemoveLine(QWidget* context, QString language, QString name) {
    KavloConfirm question(txt(language, "delete"), SaleLines::removeQuestion(language, txt(language, "delete"), name),
                          txt(language, "delete"), txt(language, "cancel"));
    question.danger = true;
    question.dismissible = true;
    question.icon = kavlo::icon(Icon::deleteForever);
    question.objectName = QStringLiteral("removeLineConfirm");
    const std::optional<bool> answer = co_await kavlo::guarded(context, showKavloConfirm(context, std::move(question)));
    co_return answer.value_or(false);
}

// ---- Stock warning -----------------------------------------------------------------------------

QString stockWarningText(const QString& language, const StockWarning& warning) {
    return KavloLocalizations::t(language, "not_enough_stock",
                                 {{"name", warning.name}, {"qty", QString::number(warning.quantity)}});
}

QCoro::Task<> showStockWarning(QWidget* context, QString language, StockWarning warning) {
    if (!KavloModalHost::targetFor(context, false)) co_return;
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);
    host->setBarrierDismisses(true);
    host->setObjectName(QStringLiteral("stockWarning"));

    auto* body = new QWidget;
    auto* glyph = new IconView(Icon::warning, 40, color(Token::onAccent), body);
    auto* text = label(stockWarningText(language, warning), 15, 700, color(Token::onAccent), body,
                       {.align = Qt::AlignHCenter, .wordWrap = true, .colorRule = true});
    text->setObjectName(QStringLiteral("stockWarningText"));
    auto* ok = new KavloButton(txt(language, "save"), body);
    ok->setObjectName(QStringLiteral("stockWarningOk"));
    ok->setIcon(Icon::check);
    ok->setVariant(KavloButtonVariant::outline);
    ok->setTone(KavloTone::neutral);
    Column{aligned(glyph, Qt::AlignHCenter), text, aligned(ok, Qt::AlignHCenter)}
        .spacing(gap::md)
        .attach(body);
    auto* card = new KavloCard(body);
    card->setColor(color(Token::danger));
    card->setBorderColor(Qt::transparent);
    card->setInset(24);
    card->setFixedWidth(380);
    ok->setOnPressed([card] { closeKavloModal(card); });
    host->setContent(card);
    co_await kavlo::guarded(context, runKavloModal(host));
}

}  // namespace kavlo::shop
