#include "shop/ui/sale_mode_bar.h"

#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_guard.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kavlo::shop {

SaleModeBar::SaleModeBar(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    using namespace kavlo::layout;
    setObjectName(QStringLiteral("saleModeBar"));
    const QString lang = in_.lang;
    mode_ = new KavloSegmented(
        {KavloSegment{QIcon(), KavloLocalizations::t(lang, "sale_mode_retail"), false},
         KavloSegment{kavlo::icon(kavlo::Icon::localShipping), KavloLocalizations::t(lang, "sale_mode_wholesale"), true}},
        in_.editor->wholesale, [this](const QVariant& value) { setWholesale(value.toBool()); });
    mode_->setObjectName(QStringLiteral("saleModeSwitch"));
    customer_ = new KavloButton;
    customer_->setObjectName(QStringLiteral("salePickCustomer"));
    customer_->setVariant(KavloButtonVariant::outline);
    customer_->setIcon(kavlo::Icon::person);
    customer_->setOnPressed([this] { pickCustomer(); });
    clear_ = new KavloIconButton(kavlo::Icon::close);
    clear_->setObjectName(QStringLiteral("saleClearCustomer"));
    clear_->setOnPressed([this] {
        in_.editor->clearCustomer();
        refresh();
        if (in_.onChanged) in_.onChanged();
    });
    Row{mode_, grow(customer_), clear_}.spacing(gap::sm).attach(this);
    refresh();
}

void SaleModeBar::refresh() {
    mode_->setSelected(in_.editor->wholesale);
    const auto& customer = in_.editor->selectedCustomer;
    const QString name = customer ? json::text(*customer, "name") : QString();
    customer_->setLabel(customer ? name : KavloLocalizations::t(in_.lang, "pick_customer"));
    clear_->setVisible(customer.has_value());
}

void SaleModeBar::setWholesale(bool wholesale) {
    if (wholesale == in_.editor->wholesale) return;
    in_.editor->setWholesale(wholesale);
    refresh();
    if (in_.onChanged) in_.onChanged();
}

QCoro::Task<> SaleModeBar::pickCustomer() {
    const std::vector<Json>* customers = &in_.editor->customers.rows.view();
    const QString lang = in_.lang;
    const std::function<QWidget*(QWidget*)> build = [customers, lang](QWidget*) {
        return new CustomerPickerSheet(*customers, lang);
    };
    auto asking = showAdaptiveSheet<int>(this, build);
    const std::optional<int> chosen = co_await kavlo::guarded(this, std::move(asking));
    if (!chosen) co_return;
    SaleEditorState& editor = *in_.editor;
    if (*chosen < 0 || std::size_t(*chosen) >= editor.customers.size()) co_return;
    editor.pickCustomer(editor.customers[std::size_t(*chosen)]);
    refresh();
    if (in_.onChanged) in_.onChanged();
}

CustomerPickerSheet::CustomerPickerSheet(const std::vector<Json>& customers, QString lang, QWidget* parent)
    : QWidget(parent), customers_(customers), lang_(std::move(lang)) {
    using namespace kavlo::layout;
    setObjectName(QStringLiteral("customerPicker"));
    search_ = new KavloField(kavloInputDecoration(KavloLocalizations::t(lang_, "search"), kavlo::icon(kavlo::Icon::search)));
    search_->setObjectName(QStringLiteral("customerPickerSearch"));
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { showMatches(text); });
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch();
    scroll_ = kavlo::scrollArea();
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(list_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const int end = scroll_->verticalScrollBar()->maximum();
        if (end > 0 && value >= end - scroll_->viewport()->height()) showMore();
    });
    Column{search_, grow(scroll_)}.spacing(gap::md).margins(gap::lg).attach(this);
    showMatches({});
    QTimer::singleShot(0, search_->lineEdit(), [edit = QPointer<QLineEdit>(search_->lineEdit())] {
        if (edit) edit->setFocus();
    });
}

QSize CustomerPickerSheet::sizeHint() const {
    constexpr int kWidth = 420;
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), kWidth));
    if (scroll_ && list_) hint.rheight() += list_->sizeHint().height() - scroll_->sizeHint().height();
    // The sheet's frame adds its title bar above.
    if (const QWidget* top = window(); top && top != this)
        hint.setHeight(std::min(hint.height(), top->height() * 7 / 10 - DesktopLayout::kTitleBarHeight));
    return hint;
}

void CustomerPickerSheet::showMatches(const QString& query) {
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    shown_.clear();
    matches_.clear();
    for (const Json* customer : SaleEditorState::customerChoices(customers_, query))
        matches_.push_back(std::size_t(customer - customers_.data()));
    showMore();
    scroll_->verticalScrollBar()->setValue(0);
}

void CustomerPickerSheet::showMore() {
    using namespace kavlo::layout;
    constexpr std::size_t kPage = 60;
    const std::size_t until = std::min(matches_.size(), shown_.size() + kPage);
    for (std::size_t k = shown_.size(); k < until; ++k) {
        const std::size_t position = matches_[k];
        const Json* customer = &customers_[position];
        const bool wholesale = SaleEditorState::isWholesaleCustomer(*customer);
        auto* row = new KavloListRow;
        row->setObjectName(QStringLiteral("customerPickerRow"));
        auto* mark = new kavlo::IconView(wholesale ? kavlo::Icon::localShipping : kavlo::Icon::person, 20,
                                         kavlo::color(wholesale ? kavlo::Token::accent : kavlo::Token::muted));
        QStringList detail;
        const QString phone = json::text(*customer, "phone");
        if (!phone.isEmpty()) detail << phone;
        if (wholesale) detail << KavloLocalizations::t(lang_, "customer_wholesale");
        auto* name = kavlo::label(json::text(*customer, "name"), kavlo::kStrongLabel);
        name->setTextFormat(Qt::PlainText);
        auto* sub = kavlo::label(detail.join(QStringLiteral(" \u00B7 ")), kavlo::kSecondary);
        sub->setTextFormat(Qt::PlainText);
        sub->setVisible(!detail.isEmpty());
        Row{mark, Column{name, sub}.spacing(2), Stretch{}}.spacing(gap::md).margins(gap::sm).attach(row);
        const int index = int(shown_.size());
        row->setOnTap([this, index] { choose(index); });
        rows_->insertWidget(rows_->count() - 1, row);
        shown_.push_back(position);
    }
}

void CustomerPickerSheet::choose(int row) {
    if (row < 0 || std::size_t(row) >= shown_.size()) return;
    closeKavloModal(this, QVariant(int(shown_[std::size_t(row)])));
}

}  // namespace kavlo::shop
