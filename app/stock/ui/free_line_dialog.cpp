/*
 * Builds the free-line form, shows it in a modal and hands the checked line back to the awaiting
 * caller. Remembered items are loaded once into the form, and each change of the name text filters
 * them into the suggestions on show. Those suggestions, their row widgets and their forget buttons
 * are parallel lists that share one index, so they are rebuilt together. Adding runs the check
 * first: a failure shows a message and keeps the form open, a success emits the line, which the
 * dialog function stores before it closes the modal.
 */
#include "stock/ui/free_line_dialog.h"

#include "l10n/kavlo_localizations.h"
#include "stock/core/free_items_book.h"
#include "stock/core/invoice_lines.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"
#include "widgets/control_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kavlo::stock {

namespace {

QString txt(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

// Gives the localization key of the message for a failed check. The switch has no default, and the
// return after it covers a value outside the listed ones.
const char* problemKey(FreeLineProblem problem) {
    switch (problem) {
    case FreeLineProblem::nameRequired: return "item_name_required";
    case FreeLineProblem::priceInvalid: return "price_invalid";
    case FreeLineProblem::quantityInvalid: return "qty_invalid_min1";
    case FreeLineProblem::costInvalid: return "cost_invalid";
    }
    return "price_invalid";
}

// A field with the currency code at its end.
QWidget* withSuffix(KavloField* field, const QString& suffix, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(field, 1);
    // The code is aligned to the top with a fixed offset of 14, so it stays at the same height
    // beside the input whatever height the field takes.
    auto* code = label(suffix, 12.5, 600, color(Token::muted), box);
    code->setObjectName(QStringLiteral("currencySuffix"));
    row->addWidget(code, 0, Qt::AlignTop);
    code->setContentsMargins(0, 14, 0, 0);
    return box;
}

// One suggestion: a history icon, the name in semi-bold over its price, and a forget button.
class SuggestionRow : public KavloListRow {
public:
    // Builds the row from one remembered item. The price line is left out when the item has no
    // numeric price. It is rounded to whole units for display only: 12.75 reads as 13 here, while
    // pick() puts 12.75 into the field.
    SuggestionRow(const Json& item, const QString& language, const QString& currency, std::function<void()> onPick,
                  std::function<void()> onForget, QWidget* parent)
        : KavloListRow(parent) {
        setObjectName(QStringLiteral("freeSuggestion"));
        setOnTap(std::move(onPick));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 4, 2);
        row->setSpacing(8);
        row->addWidget(new IconView(Icon::history, 18, color(Token::muted), this));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* name = label(json::textForm(item, "name"), 13.5, 600, color(Token::ink), this, {.align = kStartAligned});
        name->setObjectName(QStringLiteral("freeSuggestionName"));
        texts->addWidget(name);
        if (const auto price = json::numberOpt(item, "price")) {
            auto* p = label(QStringLiteral("%1 %2").arg(QString::number(*price, 'f', 0), currency), 11.5, 500, color(Token::muted),
                            this, {.align = kStartAligned});
            p->setObjectName(QStringLiteral("freeSuggestionPrice"));
            texts->addWidget(p);
        }
        row->addLayout(texts, 1);
        forget_ = new KavloIconButton(Icon::close, this);
        forget_->setObjectName(QStringLiteral("freeSuggestionForget"));
        forget_->setBoxSize(28);
        forget_->setIconSize(16);
        forget_->setTooltip(txt(language, "free_name_forget"));
        forget_->setOnPressed(std::move(onForget));
        row->addWidget(forget_);
    }
    KavloIconButton* forgetButton() const { return forget_; }

private:
    // A child of the row, so the pointer is valid exactly as long as the row is.
    KavloIconButton* forget_;
};

}  // namespace

QString freeLineAmountText(double value) {
    // Whole doubles below 1e15 are exact and print without an exponent or a decimal part: 1250.0
    // gives "1250". A value such as 12.5 fails the trunc test and takes the JSON path below.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) return QString::number(value, 'f', 0);
    // The shortest text that reads back as the same double, as the stored JSON writes it.
    return QString::fromStdString(json::dump(Json(value)));
}

FreeLineDialogInputs FreeLineDialogInputs::ofBooks(books::Books& books, QString language, QString currency) {
    FreeLineDialogInputs inputs;
    inputs.language = std::move(language);
    inputs.currency = std::move(currency);
    // Both callbacks keep this plain pointer, so the books must outlive the inputs and the form
    // that takes them over.
    books::Books* s = &books;
    inputs.loadItems = [s] { return FreeItemsBook::load(*s).rows; };
    inputs.forgetItem = [s](const QString& id) { FreeItemsBook::remove(*s, id); };
    return inputs;
}

// Builds the fields from top to bottom and wires them. No items are read here: the suggestion area
// stays hidden until loadItems() or a change of the name finds something to show.
FreeLineForm::FreeLineForm(FreeLineDialogInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("freeLineForm"));
    const QString& lang = inputs_.language;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* hint = label(txt(lang, "free_item_hint"), 12, 500, color(Token::muted), this, {.align = kStartAligned, .wordWrap = true});
    hint->setObjectName(QStringLiteral("freeLineHint"));
    v->addWidget(hint);

    name_ = new KavloField(kavloInputDecoration(txt(lang, "item_name"), kavlo::icon(Icon::editNote)), this);
    name_->setObjectName(QStringLiteral("freeLineName"));
    v->addWidget(name_);
    suggestions_ = new QWidget(this);
    suggestions_->setObjectName(QStringLiteral("freeLineSuggestions"));
    suggestionRows_ = new QVBoxLayout(suggestions_);
    suggestionRows_->setContentsMargins(0, 0, 0, 0);
    suggestionRows_->setSpacing(0);
    suggestions_->hide();
    v->addWidget(suggestions_);

    price_ = new KavloField(kavloInputDecoration(txt(lang, "sell_price")), this);
    price_->setObjectName(QStringLiteral("freeLinePrice"));
    price_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    quantity_ = new KavloField(kavloInputDecoration(txt(lang, "quantity")), this);
    quantity_->setObjectName(QStringLiteral("freeLineQuantity"));
    // An untouched quantity counts as one piece. The text is selected on focus, so typing replaces
    // the 1 instead of adding digits to it.
    quantity_->setText(QStringLiteral("1"));
    quantity_->setFixedWidth(96);
    quantity_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    selectAllOnFocus(quantity_->lineEdit());
    auto* amounts = new QHBoxLayout();
    amounts->setSpacing(8);
    amounts->addWidget(withSuffix(price_, inputs_.currency, this), 1);
    amounts->addWidget(quantity_, 0, Qt::AlignTop);
    v->addLayout(amounts);

    cost_ = new KavloField(kavloInputDecoration(txt(lang, "unit_cost_required")), this);
    cost_->setObjectName(QStringLiteral("freeLineCost"));
    cost_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    v->addWidget(withSuffix(cost_, inputs_.currency, this));
    auto* costHelp = label(txt(lang, "cost_required"), 11.5, 500, color(Token::warning), this, {.align = kStartAligned, .wordWrap = true});
    costHelp->setObjectName(QStringLiteral("freeLineCostHelp"));
    // Caps the wrapped help text at three lines and a small margin: with a line spacing of 15 the
    // limit is 15 * 3 + 4 = 49.
    costHelp->setMaximumHeight(costHelp->fontMetrics().lineSpacing() * 3 + 4);
    v->addWidget(costHelp);

    message_ = label(QString(), 12.5, 600, color(Token::danger), this, {.align = kStartAligned, .wordWrap = true});
    message_->setObjectName(QStringLiteral("freeLineMessage"));
    message_->hide();
    v->addWidget(message_);

    // Both buttons are created without a parent, because the dialog takes them into its action bar
    // later. Until then the destructor is responsible for them.
    cancel_ = new KavloButton(txt(lang, "cancel"));
    cancel_->setObjectName(QStringLiteral("freeLineCancel"));
    cancel_->setVariant(KavloButtonVariant::outline);
    cancel_->setTone(KavloTone::neutral);
    cancel_->setOnPressed([this] { emit cancelled(); });
    add_ = new KavloButton(txt(lang, "add"));
    add_->setObjectName(QStringLiteral("freeLineAdd"));
    add_->setVariant(KavloButtonVariant::soft);
    add_->setIcon(Icon::add);
    add_->setOnPressed([this] {
        if (const auto line = submit()) emit accepted(*line);
    });

    // textChanged also fires for text set by code, so pick() refreshes the suggestions through
    // this same connection.
    connect(name_->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshSuggestions(); });
    // Return in any of the four fields does the same as the add button, including the check.
    for (KavloField* f : {name_, price_, quantity_, cost_}) {
        connect(f->lineEdit(), &QLineEdit::returnPressed, this, [this] {
            if (const auto line = submit()) emit accepted(*line);
        });
    }
}

// Deletes only buttons that nobody took over. A button with a parent is deleted by that parent,
// and one already deleted reads as null through its QPointer, so neither is deleted twice.
FreeLineForm::~FreeLineForm() {
    if (add_ && !add_->parent()) delete add_.data();
    if (cancel_ && !cancel_->parent()) delete cancel_.data();
}

void FreeLineForm::loadItems() {
    if (inputs_.loadItems) {
        try {
            items_ = inputs_.loadItems();
        } catch (const std::exception& e) {
            // The dialog works on without suggestions.
            qCWarning(kavloUi).noquote() << "reading the remembered free lines failed:" << e.what();
            items_.clear();
        }
    }
    // Set after a failed read or without a loader too: it says that loading is over, not that
    // there are items. The refresh then uses whatever name was typed in the meantime.
    loaded_ = true;
    refreshSuggestions();
}

// Replaces all suggestion rows with those matching the current name text. It runs on each change
// of the name, after loading and after forgetting.
void FreeLineForm::refreshSuggestions() {
    // A row (or its forget button) may be the one whose click led here: it goes once its event is over.
    for (QWidget* row : rows_) {
        // Deletion waits for the event loop, so the old row is hidden and taken out of the layout
        // now. Otherwise it would still take up space beside the new rows.
        row->hide();
        suggestionRows_->removeWidget(row);
        row->deleteLater();
    }
    // The lists hold plain pointers and must not keep rows that are about to be deleted.
    rows_.clear();
    forgetButtons_.clear();
    shown_ = FreeItemsBook::suggest(items_, name_->text());
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        // The callbacks capture the position, not the item. This holds because shown_ and the rows
        // are only replaced together, here.
        const int index = static_cast<int>(i);
        auto* row = new SuggestionRow(shown_[i], inputs_.language, inputs_.currency, [this, index] { pick(index); },
                                      [this, index] { forget(index); }, suggestions_);
        suggestionRows_->addWidget(row);
        rows_.push_back(row);
        forgetButtons_.push_back(row->forgetButton());
    }
    suggestions_->setVisible(!shown_.empty());
    // The number of rows may have changed the height of the form, so the modal around it is fitted
    // again.
    refitKavloModal(this);
}

QStringList FreeLineForm::suggestionNames() const {
    QStringList out;
    for (const Json& item : shown_) out << json::textForm(item, "name");
    return out;
}

// Gives null for an index outside the rows on show, as forgetButton() does for its list.
QWidget* FreeLineForm::suggestionRow(int i) const {
    return i >= 0 && i < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(i)] : nullptr;
}

QWidget* FreeLineForm::forgetButton(int i) const {
    return i >= 0 && i < static_cast<int>(forgetButtons_.size()) ? forgetButtons_[static_cast<std::size_t>(i)] : nullptr;
}

void FreeLineForm::pick(int i) {
    if (i < 0 || i >= static_cast<int>(shown_.size())) return;
    // This must be a copy: setting the name below runs refreshSuggestions() at once, which
    // replaces shown_, and a reference into it would dangle before price and cost are read.
    const Json item = shown_[static_cast<std::size_t>(i)];
    // The suggestions follow the name field: the picked entry's name shows them again for itself.
    name_->setText(json::textForm(item, "name"));
    // A price or cost that the item lacks leaves the typed text of that field alone. The quantity
    // is not touched at all.
    if (const auto price = json::numberOpt(item, "price")) price_->setText(freeLineAmountText(*price));
    if (const auto cost = json::numberOpt(item, "cost")) cost_->setText(freeLineAmountText(*cost));
}

// Removes the item from the store first and from memory second. If the store throws, the function
// returns early, so the suggestion stays in the list and can be forgotten again.
void FreeLineForm::forget(int i) {
    if (i < 0 || i >= static_cast<int>(shown_.size())) return;
    // The id is copied out because the refresh below replaces the list it comes from.
    const QString id = json::textForm(shown_[static_cast<std::size_t>(i)], "id");
    try {
        if (inputs_.forgetItem) inputs_.forgetItem(id);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "forgetting a remembered free line failed:" << e.what();
        showMessage(txt(inputs_.language, "save_failed_retry"));
        return;
    }
    std::erase_if(items_, [&](const Json& item) { return json::textForm(item, "id") == id; });
    // The suggestions are read again for the unchanged name text; the cursor ends at its end.
    QLineEdit* edit = name_->lineEdit();
    const QString typed = edit->text();
    // Called directly because setting the same text again emits no textChanged, so the connection
    // on the name field would not run.
    refreshSuggestions();
    edit->setText(typed);
    edit->setCursorPosition(static_cast<int>(typed.size()));
}

void FreeLineForm::showMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
    refitKavloModal(this);
}

// Asks isHidden() rather than isVisible(): a message counts as soon as it is set, even while the
// form itself is not on screen.
QString FreeLineForm::messageText() const { return message_->isHidden() ? QString() : message_->text(); }

// Checks the raw field texts and gives back the finished line. It neither emits accepted() nor
// closes anything; the add button and the Return key do that with its result.
std::optional<Json> FreeLineForm::submit() {
    auto checked = checkFreeLine(FreeLineDraft{name_->text(), price_->text(), quantity_->text(), cost_->text()});
    if (!checked) {
        showMessage(txt(inputs_.language, problemKey(checked.error())));
        return std::nullopt;
    }
    return std::move(checked).value();
}

QCoro::Task<std::optional<Json>> showFreeLineDialog(QWidget* context, FreeLineDialogInputs inputs) {
    // Without a place to show the modal the task ends here, before any widget is created.
    if (!KavloModalHost::targetFor(context, false)) co_return std::optional<Json>{};
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);
    host->setBarrierDismisses(true);  // a click outside cancels
    host->setObjectName(QStringLiteral("freeLineDialog"));
    // Copied before the inputs are moved into the form, as the title still needs it.
    const QString language = inputs.language;
    auto* form = new FreeLineForm(std::move(inputs));
    KavloDialog::Options o;
    o.title = txt(language, "free_item");
    o.icon = kavlo::icon(Icon::editNote);
    o.body = form;
    o.actions = {form->cancelButton(), form->addButton()};
    auto* dialog = new KavloDialog(o);
    // Shared with the slot below, so the line outlives the form, which may be gone once the modal
    // has closed.
    auto line = std::make_shared<std::optional<Json>>();
    // Connected before the closing slot on purpose: direct connections run in the order they were
    // made, so the line is stored before the modal closes and this function resumes.
    QObject::connect(form, &FreeLineForm::accepted, form, [line](const Json& l) { *line = l; });
    QObject::connect(form, &FreeLineForm::accepted, dialog, [dialog] { closeKavloModal(dialog, true); });
    QObject::connect(form, &FreeLineForm::cancelled, dialog, [dialog] { closeKavloModal(dialog); });
    host->setContent(dialog);
    // Loading starts once the dialog is open; until it ends there are no suggestions.
    QTimer::singleShot(0, form, [form] { form->loadItems(); });
    const QVariant v = co_await kavlo::guarded(context, runKavloModal(host));
    // Adding closes the modal with true. A result without a value means that no line was added, so
    // nothing is returned.
    if (!v.isValid()) co_return std::optional<Json>{};
    co_return *line;
}

// The button carries the short text and shows the longer one as its tooltip.
FreeLineButton::FreeLineButton(QString language, std::function<void()> onPressed, QWidget* parent)
    : KavloButton(KavloLocalizations::t(language, "free_item_short"), std::move(onPressed), parent) {
    setObjectName(QStringLiteral("freeLineButton"));
    setVariant(KavloButtonVariant::soft);
    setIcon(Icon::editNote);
    setToolTip(KavloLocalizations::t(language, "free_item"));
}

FreeLineBadge::FreeLineBadge(QString language, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("freeLineBadge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 6, 1);
    label_ = label(KavloLocalizations::t(language, "free_item_badge"), 10.5, 700, color(Token::inkSoft), this);
    row->addWidget(label_);
    // Keeps the tag at the size of its text: it may get narrower than its hint but does not
    // stretch across the list line.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString FreeLineBadge::text() const { return label_->text(); }

// Paints only the rounded background without an outline; the label is a child widget and is drawn
// on top of it.
void FreeLineBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color(Token::neutralFill));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace kavlo::stock
