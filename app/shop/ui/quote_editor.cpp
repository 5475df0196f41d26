/*
 * Lets the user build or change a quote on a working copy of its lines and hands the result to the
 * caller's save function as one draft. Changes go through QuoteLines and end in redraw(), which
 * rebuilds the rows from the line list; typing a quantity is the exception and only refreshes the
 * totals. Dialogs run as coroutines on copied values, and after the wait the editor checks that it
 * still exists before taking the result. A fingerprint taken at the end of construction is what
 * later tells whether leaving has to ask. Closing is reported once through a callback, and the
 * page does not remove itself.
 */
#include "shop/ui/quote_editor.h"

#include "l10n/kavlo_localizations.h"
#include "shop/core/customer_names.h"
#include "shop/ui/customer_name_field.h"
#include "shop/ui/document_screen_parts.h"
#include "shop/ui/search_results_keys.h"
#include "stock/core/invoice_lines.h"
#include "stock/ui/free_line_dialog.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "widgets/kavlo_date_picker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kavlo::shop {

using L = KavloLocalizations;
using namespace kavlo::layout;
using stock::InvoiceLines;
using stock::ProductUnits;

namespace {

// Rounds for display only, so 1250.75 is shown as "1251" while the stored amount keeps its
// decimals. The 'f' format also keeps large totals out of exponent notation.
QString whole(double v) { return QString::number(v, 'f', 0); }

// The add sheet's content: the product, its available stock, the unit chips, the price chips, the
// price and quantity fields, the error and Add.
class QuoteAddSheetView : public QWidget {
public:
    // `lines` is a copy of the quote's lines, shared with the editor: the sheet never writes into an
    // editor that may have gone while it was open.
    QuoteAddSheetView(QuoteAddSheet sheet, std::shared_ptr<std::vector<Json>> lines, QString lang, QString currency)
        : sheet_(std::move(sheet)), lines_(std::move(lines)), lang_(std::move(lang)), currency_(std::move(currency)) {
        setObjectName(QStringLiteral("quoteAddSheet"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(gap::sm);
        column->addWidget(kavlo::label(json::textForm(sheet_.product(), "name"), kavlo::kDialogTitle));
        column->addWidget(kavlo::label(L::t(lang_, "available") + QStringLiteral(": ") +
                                           ltrIsolate(sheet_.availableText(L::t(lang_, "piece"))),
                                       kavlo::kSecondary));
        // Empty hosts for the chip rows: redraw() can replace their content while the price and
        // quantity fields below stay the same widgets and keep their text.
        units_ = new QWidget;
        prices_ = new QWidget;
        column->addWidget(units_);
        column->addWidget(prices_);
        price_ = new KavloField(kavloInputDecoration(L::t(lang_, "sell_price") + QStringLiteral(" (") + currency_ + QLatin1Char(')')));
        price_->setObjectName(QStringLiteral("quoteAddPrice"));
        price_->setText(sheet_.priceText());
        // Typing a price does not redraw the sheet: the focus stays in the price field.
        connect(price_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { sheet_.typePrice(text); });
        column->addWidget(price_);
        qty_ = new KavloField(kavloInputDecoration(L::t(lang_, "quantity")));
        qty_->setObjectName(QStringLiteral("quoteAddQty"));
        qty_->setText(QStringLiteral("1"));
        connect(qty_->lineEdit(), &QLineEdit::returnPressed, this, [this] { add(); });
        connect(price_->lineEdit(), &QLineEdit::returnPressed, this, [this] { add(); });
        selectAllOnFocus(qty_->lineEdit());
        selectAllOnFocus(price_->lineEdit());
        column->addWidget(qty_);
        error_ = kavlo::label(QString(), kavlo::kBody);
        error_->setObjectName(QStringLiteral("quoteAddError"));
        kavlo::setLabelColor(error_, kavlo::color(kavlo::Token::danger));
        error_->setWordWrap(true);
        error_->hide();
        column->addWidget(error_);
        // Has to come last, as it fills both hosts and also sets the caption and focus of qty_.
        redraw();
    }

    // The button goes into the dialog's action row, outside this view's own layout, but its
    // handler calls back into the view. The two must therefore be placed in the same dialog.
    KavloButton* makeAdd() {
        auto* b = new KavloButton(L::t(lang_, "add"), [this] { add(); });
        b->setObjectName(QStringLiteral("quoteAddConfirm"));
        b->setIcon(kavlo::Icon::add);
        return b;
    }

private:
    static KavloButton* chip(const QString& label, bool selected, std::function<void()> onTap, bool enabled = true) {
        auto* b = new KavloButton(label, std::move(onTap));
        b->setVariant(selected ? KavloButtonVariant::filled : KavloButtonVariant::soft);
        b->setEnabled(enabled);
        return b;
    }

    // Rebuilds both chip rows from sheet_ after a unit or price choice. The old layout is deleted
    // first because a widget holds only one layout at a time, and deleting a layout does not
    // delete the widgets it arranged, so these are removed separately.
    void redraw() {
        delete units_->layout();
        // Deferred deletion matters here: redraw() is called from the click handler of one of
        // these chips, and deleting that button at once would destroy it while its own click is
        // still being handled.
        for (QWidget* w : units_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->deleteLater();
        delete prices_->layout();
        for (QWidget* w : prices_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->deleteLater();
        auto* unitRow = new QHBoxLayout(units_);
        unitRow->setContentsMargins(0, 0, 0, 0);
        const auto& units = sheet_.units();
        // With fewer than two units there is nothing to choose, so the whole row is hidden and
        // left empty.
        units_->setVisible(units.size() >= 2);
        if (units.size() >= 2) {
            unitRow->addWidget(kavlo::label(L::t(lang_, "sale_unit") + QLatin1Char(':'), kavlo::kSecondary));
            for (std::size_t i = 0; i < units.size(); ++i) {
                const stock::SaleUnit& u = units[i];
                // A unit that is not the base one shows its factor: a unit named "Box" with factor
                // 12 reads "Box (12)".
                const QString label = u.isBase() ? u.name : u.name + QStringLiteral(" (") + QString::number(u.factor) + QLatin1Char(')');
                const bool selected = u.factor == sheet_.selectedUnit().factor;
                // With the product already in the quote the unit cannot change.
                const bool locked = sheet_.lockedFactor().has_value();
                auto* c = chip(label, selected, [this, i] {
                    sheet_.chooseUnit(i);
                    // Setting the text from code does not raise textEdited, so the new unit's
                    // price is not passed to typePrice() as if the user had typed it.
                    price_->setText(sheet_.priceText());
                    redraw();
                }, !locked);
                c->setObjectName(QStringLiteral("quoteAddUnit_%1").arg(i));
                unitRow->addWidget(c);
            }
            unitRow->addStretch(1);
        }
        auto* priceRow = new QHBoxLayout(prices_);
        priceRow->setContentsMargins(0, 0, 0, 0);
        priceRow->addWidget(kavlo::label(L::t(lang_, "sell_price") + QLatin1Char(':'), kavlo::kSecondary));
        const auto& options = sheet_.options();
        for (std::size_t i = 0; i < options.size(); ++i) {
            // Once a price has been typed no chip is highlighted, even if one was chosen before.
            // That becomes visible at the next redraw, because typing does not cause one.
            const bool selected = int(i) == sheet_.selectedOption() && !sheet_.priceTyped();
            auto* c = chip(options[i].label, selected, [this, i] {
                sheet_.choosePrice(i);
                price_->setText(sheet_.priceText());
                redraw();
            });
            c->setObjectName(QStringLiteral("quoteAddPriceOption_%1").arg(i));
            priceRow->addWidget(c);
        }
        priceRow->addStretch(1);
        const QString unitName = sheet_.selectedUnit().name;
        // The caption follows the chosen unit, so that it is clear whether the number counts
        // pieces or packs.
        qty_->setDecoration(kavloInputDecoration(L::t(lang_, "quantity") +
                                                (unitName.isEmpty() ? QString() : QStringLiteral(" (") + unitName + QLatin1Char(')'))));
        // After every drawing the quantity takes the focus, all its text selected.
        QTimer::singleShot(0, qty_, [q = QPointer<KavloField>(qty_)] {
            // The first drawing happens in the constructor, before the view is inside its dialog,
            // so the focus request waits for the event loop. If the field already has the focus
            // its selection is left alone.
            if (q && !q->lineEdit()->hasFocus()) {
                q->lineEdit()->setFocus();
                q->lineEdit()->selectAll();
            }
        });
    }

    // Passes the raw texts of both fields to sheet_, which checks them and writes into the shared
    // lines. Closing the dialog with true is the signal on which showAddSheet() takes those lines
    // over; with a problem the dialog stays open for another try.
    void add() {
        switch (sheet_.add(*lines_, qty_->text(), price_->text())) {
        case QuoteAddSheet::Problem::priceInvalid: showError(L::t(lang_, "price_invalid")); return;
        case QuoteAddSheet::Problem::quantityInvalid: showError(L::t(lang_, "qty_invalid_min1")); return;
        case QuoteAddSheet::Problem::none: closeKavloModal(this, true); return;
        }
    }

    // The message is not cleared while typing: it stays until another failed add replaces it or
    // the sheet closes.
    void showError(const QString& text) {
        error_->setText(text);
        error_->show();
    }

    QuoteAddSheet sheet_;
    std::shared_ptr<std::vector<Json>> lines_;
    QString lang_;
    QString currency_;
    QWidget* units_ = nullptr;
    QWidget* prices_ = nullptr;
    KavloField* price_ = nullptr;
    KavloField* qty_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace

QString QuoteEditor::t(const char* key) const { return L::t(in_.language, key); }

// Creates the widgets, then fills them from the stored quote if there is one, then draws, and
// takes the fingerprint last. in_ is set in the initializer list because t() already reads the
// language from it while the widgets are made.
QuoteEditor::QuoteEditor(QuoteEditorInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("quoteEditor"));
    setFocusPolicy(Qt::StrongFocus);

    // leave() returns a task that nobody awaits here. A QCoro task starts running when it is
    // called and finishes on its own, so dropping it is enough; the same holds for the other
    // button handlers that start coroutines.
    auto* back = new KavloButton(t("back"), [this] { leave(); });
    back->setObjectName(QStringLiteral("quoteBack"));
    back->setIcon(kavlo::icon(kavlo::Icon::back, kavlo::color(kavlo::Token::accent)));
    back->setMirroredInRtl(true);
    back->setVariant(KavloButtonVariant::soft);
    auto* heading = kavlo::label(t(in_.quote ? "edit" : "new_quote"), kavlo::kDialogTitle);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("quoteSearch"));
    search_->setPlaceholderText(t("search"));
    search_->addAction(kavlo::icon(kavlo::Icon::search), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    // textChanged rather than textEdited, so that clearing the field from code, after a product
    // was added or on Escape, also empties and hides the result list.
    connect(search_, &QLineEdit::textChanged, this, [this] { showResults(); });
    QWidget* freeLine = nullptr;
    if (in_.freeLine) freeLine = new stock::FreeLineButton(in_.language, [this] { addFreeLine(); });

    results_ = new QListWidget;
    results_->setObjectName(QStringLiteral("quoteResults"));
    results_->setMaximumHeight(220);
    results_->hide();
    // Translates a row of the result list into a position in the product list through resultRows_.
    // The lower bound matters because Qt uses row -1 for "no item".
    const auto choose = [this](int row) {
        if (row >= 0 && std::size_t(row) < resultRows_.size()) showAddSheet(resultRows_[std::size_t(row)]);
    };
    connect(results_, &QListWidget::itemActivated, this, [this, choose](QListWidgetItem* item) { choose(results_->row(item)); });
    connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit results_->itemActivated(item); });
    // Down, Enter and Escape as in the sale editor.
    new SearchResultsKeys(search_, results_, choose, [this] { search_->clear(); }, this);

    // Each segment carries a bool, true for wholesale, which comes back in the callback. Retail is
    // only the starting selection; the stored mode is set further down, once the quote has been
    // read.
    mode_ = new KavloSegmented({{QIcon(), t("sale_mode_retail"), false},
                                {kavlo::icon(kavlo::Icon::localShipping), t("sale_mode_wholesale"), true}},
                               false, [this](const QVariant& v) { setWholesale(v.toBool()); });
    mode_->setObjectName(QStringLiteral("quoteMode"));

    linesHost_ = new QWidget;
    linesLayout_ = new QVBoxLayout(linesHost_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(gap::xs);

    title_ = new KavloField(kavloInputDecoration(t("quote_title_label")));
    title_->setObjectName(QStringLiteral("quoteTitle"));
    phone_ = new KavloField(kavloInputDecoration(t("customer_phone_label")));
    phone_->setObjectName(QStringLiteral("quotePhone"));
    CustomerNameField::Inputs customer;
    // The name field is given the phone's line edit, which is why phone_ is created first although
    // it is shown after the name.
    customer.phone = phone_->lineEdit();
    // The name field receives a pointer to the customer list. The static empty list gives it
    // something to point to that outlives this constructor when no customers function was
    // supplied.
    static const std::vector<Json> none;
    customer.customers = in_.customers ? &in_.customers() : &none;
    customer.lang = in_.language;
    customer.dense = true;
    // Keeps only the id of the picked customer. A null pick drops an earlier link, so the id
    // cannot remain after the selection is gone.
    customer.onSelected = [this](const Json* picked) {
        // A customer without an id cannot be linked; the quote then keeps the name alone.
        const QString id = picked ? json::textForm(*picked, "id") : QString();
        customerId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    };
    customer_ = new CustomerNameField(customer);
    customer_->setObjectName(QStringLiteral("quoteCustomer"));
    validUntilButton_ = new KavloButton(t("quote_valid_until"), [this] { pickValidUntil(); });
    validUntilButton_->setObjectName(QStringLiteral("quoteValidUntil"));
    validUntilButton_->setVariant(KavloButtonVariant::outline);
    validUntilButton_->setIcon(kavlo::Icon::calendarToday);
    auto* clear = new KavloIconButton(kavlo::Icon::close);
    clear->setObjectName(QStringLiteral("quoteValidUntilClear"));
    clear->setOnPressed([this] { setValidUntil(std::nullopt); });
    validUntilClear_ = clear;

    auto* body = new QWidget;
    // Only this part scrolls. The search, the mode switch, the total and Save sit outside it and
    // stay reachable however many lines there are.
    Column{linesHost_, title_, Row{grow(customer_, 3), grow(phone_, 2)}, Row{validUntilButton_, validUntilClear_, Stretch{}}, Stretch{}}
        .spacing(gap::md)
        .attach(body);
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);

    total_ = kavlo::label(QString(), kavlo::kDialogTitle);
    total_->setObjectName(QStringLiteral("quoteTotal"));
    save_ = new KavloButton(t("save"), [this] { save(); });
    save_->setObjectName(QStringLiteral("quoteSave"));
    save_->setIcon(kavlo::Icon::check);

    Column{Row{back, heading, Stretch{}}.spacing(gap::md),
           Row{grow(search_), freeLine}.spacing(gap::sm),
           results_,
           aligned(mode_, kavlo::kStartAligned),
           grow(scroll),
           Row{Column{kavlo::label(t("total"), kavlo::kSecondary), total_}.spacing(0), Stretch{}, save_}}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);

    if (in_.quote) {
        const Json& q = *in_.quote;
        title_->setText(json::textForm(q, "invoiceName"));
        customer_->setText(json::textForm(q, "customerName"));
        phone_->setText(json::textForm(q, "customerPhone"));
        // The first ten characters are the yyyy-MM-dd part, so a stored value with a time after it
        // is read as well. A missing or unreadable day leaves the quote without one.
        const QDate day = QDate::fromString(json::textForm(q, "validUntil").left(10), Qt::ISODate);
        if (day.isValid()) validUntil_ = day;
        // Any text other than "wholesale", including a missing one, counts as retail.
        wholesale_ = json::textForm(q, "saleMode") == QLatin1String("wholesale");
        const QString id = json::textForm(q, "customerId");
        if (!id.isEmpty()) customerId_ = id;
        lines_ = QuoteLines::startLines(q);
    }
    // Sets the switch directly instead of calling setWholesale(), which would also run the lines
    // through the mode change. Opening a quote must leave its stored lines as they are.
    mode_->setSelected(wholesale_);
    setValidUntil(validUntil_);
    redraw();
    // Taken after every field is filled. Any earlier and an untouched quote would differ from its
    // start, and leaving it would ask about unsaved changes.
    start_ = fingerprint();
}

// Reads the text fields at the moment of the call, while the lines, day, mode and customer id come
// from members. Because the texts are trimmed and the fingerprint is built from this draft, a
// space added at the end of a name is no change. No valid-until day becomes an empty string.
QuoteDraft QuoteEditor::draft() const {
    QuoteDraft d;
    d.items = lines_;
    d.invoiceName = title_->text().trimmed();
    d.customerName = customer_->text().trimmed();
    d.customerPhone = phone_->text().trimmed();
    d.validUntil = validUntil_ ? validUntil_->toString(Qt::ISODate) : QString();
    d.wholesale = wholesale_;
    d.customerId = customerId_;
    return d;
}

// Works from lines_, so a quantity text that is not yet a valid number does not take part in the
// comparison.
QString QuoteEditor::fingerprint() const { return QuoteLines::fingerprint(draft(), lines_); }

// Runs on each change of the search text. It remembers positions in the product list rather than
// copies, and adds one list row per position in the same order: if the matches are products 4 and
// 9, row 1 opens product 9.
void QuoteEditor::showResults() {
    static const std::vector<Json> none;
    const std::vector<Json>& products = in_.products ? in_.products() : none;
    resultRows_ = QuoteLines::results(products, search_->text());
    results_->clear();
    for (std::size_t i : resultRows_) {
        const Json& p = products[i];
        const QString detail = t("available") + QStringLiteral(": ") + QString::number(QuoteLines::availableOf(p)) +
                               QStringLiteral("  \u2022  ") + ltrIsolate(whole(json::number(p, "sellPrice")) + QLatin1Char(' ') + in_.currency);
        auto* item = new QListWidgetItem(kavlo::icon(kavlo::Icon::add, kavlo::color(kavlo::Token::accent)),
                                         json::textForm(p, "name") + QLatin1Char('\n') + detail);
        results_->addItem(item);
    }
    results_->setVisible(!resultRows_.empty());
}

QCoro::Task<> QuoteEditor::showAddSheet(std::size_t product) {
    static const std::vector<Json> none;
    const std::vector<Json>& products = in_.products ? in_.products() : none;
    // The product list is fetched again on each call, so a position remembered from an earlier
    // search may no longer exist in it.
    if (product >= products.size()) co_return;
    AddSheetWords words{t("piece"), t("sale_mode_retail"), t("sale_mode_wholesale")};
    // The sheet receives the current lines as well as the product, since a product already in the
    // quote restricts which unit can be chosen.
    QuoteAddSheet sheet(products[product], lines_, wholesale_, words);
    auto lines = std::make_shared<std::vector<Json>>(lines_);
    const QString lang = in_.language;
    const QString currency = in_.currency;
    QPointer<QuoteEditor> self(this);
    // The dialog's builder captures values and the shared copy but not the editor, so nothing in
    // the sheet refers back to it. The coroutine waits here until the dialog closes.
    const QVariant added = co_await kavlo::guarded(this, showKavloDialogValue(this, [sheet, lines, lang, currency]() -> QWidget* {
        auto* view = new QuoteAddSheetView(sheet, lines, lang, currency);
        KavloDialog::Options o;
        o.body = view;
        o.showClose = true;
        o.maxWidth = 460;
        o.actions = {view->makeAdd()};
        return new KavloDialog(o);
    }));
    // The editor's existence is checked before any member is touched. If the dialog closed without
    // an add, the value is not true and the copy is dropped, which leaves lines_ as it was.
    if (!self || !added.toBool()) co_return;
    // The copy began with the lines the quote already had, so it replaces the list instead of
    // being appended to it.
    lines_ = std::move(*lines);
    search_->clear();
    redraw();
}

// unitQty is counted in the line's own unit. When withQty() refuses the number the line stays as
// it was, and the redraw puts the stored quantity back into the field. Minus on a line with
// quantity 1 asks for 0, for instance, and withQty() decides about it.
void QuoteEditor::applyQty(std::size_t line, qint64 unitQty) {
    if (line >= lines_.size()) return;
    if (std::optional<Json> changed = QuoteLines::withQty(lines_[line], unitQty)) lines_[line] = std::move(*changed);
    redraw();
}

QCoro::Task<> QuoteEditor::editPrice(std::size_t line) {
    if (line >= lines_.size()) co_return;
    // Starts from two decimals, unlike the rounded price button in the row: a price of 12.75
    // appears as "13" there and "12.75" here, so saving without typing does not round it to a
    // whole number.
    const QString start = QString::number(ProductUnits::unitPriceOf(lines_[line]), 'f', 2);
    const QString lang = in_.language;
    const QString currency = in_.currency;
    QPointer<QuoteEditor> self(this);
    const QVariant typed = co_await kavlo::guarded(this, showKavloDialogValue(this, [start, lang, currency]() -> QWidget* {
        auto* field = new KavloField(kavloInputDecoration(L::t(lang, "sell_price") + QStringLiteral(" (") + currency + QLatin1Char(')')));
        field->setObjectName(QStringLiteral("quotePriceField"));
        field->setText(start);
        auto submit = [field, lang] {
            // An unreadable price is reported inside the dialog, which stays open with the typed
            // text. Save and Enter share this handler.
            const std::optional<double> price = QuoteLines::readPrice(field->text());
            if (!price) {
                snackOf(field, L::t(lang, "price_invalid"), SnackTone::failure);
                return;
            }
            closeKavloModal(field, *price);
        };
        QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field, submit);
        // An invalid QVariant stands for cancel. A price is returned as a valid one, so the two
        // cannot be confused, whatever the amount.
        auto* cancel = new KavloButton(L::t(lang, "cancel"), [field] { closeKavloModal(field, QVariant()); });
        cancel->setVariant(KavloButtonVariant::outline);
        auto* save = new KavloButton(L::t(lang, "save"), submit);
        save->setObjectName(QStringLiteral("quotePriceSave"));
        save->setIcon(kavlo::Icon::check);
        QTimer::singleShot(0, field, [field] {
            field->lineEdit()->setFocus();
            field->lineEdit()->selectAll();
        });
        KavloDialog::Options o;
        o.title = L::t(lang, "sell_price");
        o.body = field;
        o.actions = {cancel, save};
        return new KavloDialog(o);
    }));
    // The position was checked before the dialog opened, but the list may be shorter after the
    // wait, so it is checked again before use.
    if (!self || !typed.isValid() || line >= lines_.size()) co_return;
    if (std::optional<Json> changed = QuoteLines::withPrice(lines_[line], typed.toDouble())) lines_[line] = std::move(*changed);
    else failure(t("price_invalid"));
    redraw();
}

void QuoteEditor::removeLine(std::size_t line) {
    if (line >= lines_.size()) return;
    lines_.erase(lines_.begin() + std::ptrdiff_t(line));
    redraw();
}

// Serves both the switch and callers from code, which is why it sets the switch itself. The
// existing lines are handed over together with the products, and the redraw shows whatever changed
// in them.
void QuoteEditor::setWholesale(bool wholesale) {
    wholesale_ = wholesale;
    mode_->setSelected(wholesale);
    static const std::vector<Json> none;
    QuoteLines::setWholesale(lines_, in_.products ? in_.products() : none, wholesale);
    redraw();
}

// Keeps the stored day, the button's text and the clear button in step, so changes should go
// through here. The day is taken by value, which lets the constructor pass validUntil_ itself. The
// isolate keeps the digits in order inside right-to-left text.
void QuoteEditor::setValidUntil(std::optional<QDate> day) {
    validUntil_ = day;
    validUntilButton_->setLabel(day ? t("quote_valid_until") + QStringLiteral(": ") + ltrIsolate(day->toString(Qt::ISODate))
                                   : t("quote_valid_until"));
    validUntilClear_->setVisible(day.has_value());
}

QCoro::Task<> QuoteEditor::pickValidUntil() {
    const QDate today = in_.today.isValid() ? in_.today : QDate::currentDate();
    QPointer<QuoteEditor> self(this);
    // Offers days from yesterday to 3650 days ahead. The picker opens on the current choice, or a
    // week ahead when there is none. Cancelling leaves the day unchanged; only the clear button
    // removes it.
    const std::optional<QDate> picked = co_await kavlo::guarded(
        this, showKavloDatePicker(this, today.addDays(-1), validUntil_.value_or(today.addDays(7)), today.addDays(3650)));
    if (!self || !picked) co_return;
    setValidUntil(*picked);
}

QCoro::Task<> QuoteEditor::addFreeLine() {
    // The button exists only when this function was given, but the method is public and can be
    // called without it.
    if (!in_.freeLine) co_return;
    QPointer<QuoteEditor> self(this);
    const std::optional<Json> line = co_await kavlo::guarded(this, stock::showFreeLineDialog(this, in_.freeLine()));
    if (!self || !line) co_return;
    lines_.push_back(*line);  // never merged with another line
    redraw();
}

QString QuoteEditor::lineWarning(std::size_t line) const {
    // Asks isHidden() rather than isVisible(): the latter is also false while the page itself is
    // not on screen, which would lose a warning that is set.
    return line < lineWarnings_.size() && !lineWarnings_[line]->isHidden() ? lineWarnings_[line]->text() : QString();
}

QString QuoteEditor::totalText() const { return total_->text(); }

// Updates the labels of the existing rows without rebuilding them, so the quantity field being
// typed in survives. It relies on lineTotals_ and lineWarnings_ having the same length and the
// same order as lines_.
void QuoteEditor::refreshTotals() {
    static const std::vector<Json> none;
    const std::vector<Json>& products = in_.products ? in_.products() : none;
    for (std::size_t i = 0; i < lines_.size() && i < lineTotals_.size(); ++i) {
        lineTotals_[i]->setText(whole(json::number(lines_[i], "total")));
        // The number returned for a line over its stock is what replaces {qty} in the message.
        // Without one the warning is emptied and hidden.
        const std::optional<qint64> over = QuoteLines::overStock(lines_[i], products);
        lineWarnings_[i]->setText(over ? t("exceeds_available").replace(QStringLiteral("{qty}"), QString::number(*over)) : QString());
        lineWarnings_[i]->setVisible(over.has_value());
    }
    total_->setText(ltrIsolate(whole(QuoteLines::total(lines_)) + QLatin1Char(' ') + in_.currency));
}

// Builds one row and appends its warning, quantity field and total to the three parallel vectors.
// It must therefore be called once per line, in order from 0, after these were cleared. The total
// and warning stay empty until refreshTotals() fills them. The handlers keep the index, so adding
// or removing a line requires a redraw.
QWidget* QuoteEditor::lineRow(std::size_t index) {
    const Json& line = lines_[index];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("quoteLine_%1").arg(index));
    auto* name = new QWidget;
    auto* nameColumn = new QVBoxLayout(name);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(0);
    auto* nameLabel = kavlo::label(json::textForm(line, "name"), kavlo::kStrongLabel);
    nameLabel->setWordWrap(true);
    nameColumn->addWidget(nameLabel);
    const QString unit = json::textForm(line, "unit");
    if (!unit.isEmpty()) {
        const QString text = ProductUnits::isPackLine(line)
                                 ? unit + QStringLiteral(" (") + QString::number(json::whole(line, "factor")) + QLatin1Char(')')
                                 : unit;
        nameColumn->addWidget(kavlo::label(text, kavlo::kSecondary));
    }
    if (!InvoiceLines::isTracked(line)) nameColumn->addWidget(new stock::FreeLineBadge(in_.language), 0, Qt::AlignLeading);
    auto* warning = kavlo::label(QString(), kavlo::kSecondary);
    kavlo::setLabelColor(warning, kavlo::color(kavlo::Token::danger));
    warning->setObjectName(QStringLiteral("quoteLineWarning"));
    warning->hide();
    nameColumn->addWidget(warning);
    lineWarnings_.push_back(warning);

    auto* price = new KavloButton(whole(ProductUnits::unitPriceOf(line)), [this, index] { editPrice(index); });
    price->setObjectName(QStringLiteral("quoteLinePrice"));
    price->setVariant(KavloButtonVariant::soft);

    auto* minus = new KavloIconButton(kavlo::Icon::remove);
    minus->setObjectName(QStringLiteral("quoteLineMinus"));
    // Reads the quantity from the line at the click instead of remembering it, because typing in
    // the field changes the line without rebuilding this row.
    minus->setOnPressed([this, index] { applyQty(index, ProductUnits::unitQtyOf(lines_[index]) - 1); });
    auto* plus = new KavloIconButton(kavlo::Icon::add);
    plus->setObjectName(QStringLiteral("quoteLinePlus"));
    plus->setOnPressed([this, index] { applyQty(index, ProductUnits::unitQtyOf(lines_[index]) + 1); });
    auto* qty = new QLineEdit(QString::number(ProductUnits::unitQtyOf(line)));
    qty->setObjectName(QStringLiteral("quoteLineQty"));
    qty->setFixedSize(56, 32);
    qty->setAlignment(Qt::AlignCenter);
    qty->setInputMethodHints(Qt::ImhDigitsOnly);
    selectAllOnFocus(qty);
    // A whole number above 0 applies at once; anything else waits for the save's check. The row
    // is not redrawn, so the field keeps the focus.
    connect(qty, &QLineEdit::textEdited, this, [this, index](const QString& text) {
        // Typing 12 applies 1 and then 12. Emptying the field leaves the last valid quantity in
        // the line, and the totals keep showing that one.
        const std::optional<qint64> n = QuoteLines::readQty(text);
        if (!n || index >= lines_.size()) return;
        if (std::optional<Json> changed = QuoteLines::withQty(lines_[index], *n)) lines_[index] = std::move(*changed);
        refreshTotals();
    });
    qtyFields_.push_back(qty);

    auto* total = kavlo::label(QString(), kavlo::kBody);
    lineTotals_.push_back(total);
    auto* remove = new KavloIconButton(kavlo::icon(kavlo::Icon::deleteForever, kavlo::color(kavlo::Token::danger)));
    remove->setObjectName(QStringLiteral("quoteLineRemove"));
    remove->setOnPressed([this, index] { removeLine(index); });

    Row{grow(name, 3), grow(Row{price, Stretch{}}, 2), grow(Row{minus, qty, plus, Stretch{}}.spacing(gap::xs), 3), grow(total, 2), remove}
        .spacing(gap::sm)
        .attach(row);
    return row;
}

// Rebuilds all rows from lines_. Quantity fields start again from the stored numbers, so a text
// that was never accepted is lost. The widgets are deleted later, since the call often comes from
// a button inside one of these rows; the layout items are deleted here because takeAt() hands over
// their ownership.
void QuoteEditor::redraw() {
    while (QLayoutItem* item = linesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // These pointers lead into the rows just discarded and must be dropped before lineRow()
    // appends the new ones.
    qtyFields_.clear();
    lineTotals_.clear();
    lineWarnings_.clear();
    if (lines_.empty()) {
        auto* empty = kavlo::label(t("quote_add_items_first"), kavlo::kSecondary);
        empty->setObjectName(QStringLiteral("quoteNoLines"));
        empty->setAlignment(Qt::AlignCenter);
        linesLayout_->addWidget(empty);
    } else {
        auto* header = new QWidget;
        auto* spacer = new QWidget;
        // Takes the place of the remove button. Together with the weights 3, 2, 3 and 2, the same
        // as in lineRow(), it keeps the headings above their columns.
        spacer->setFixedWidth(32);
        Row{grow(kavlo::label(t("product"), kavlo::kSecondary), 3), grow(kavlo::label(t("sell_price"), kavlo::kSecondary), 2),
            grow(kavlo::label(t("quantity"), kavlo::kSecondary), 3), grow(kavlo::label(t("total"), kavlo::kSecondary), 2), spacer}
            .spacing(gap::sm)
            .attach(header);
        linesLayout_->addWidget(header);
        for (std::size_t i = 0; i < lines_.size(); ++i) linesLayout_->addWidget(lineRow(i));
    }
    refreshTotals();
}

void QuoteEditor::failure(const QString& text) { snackOf(this, text, SnackTone::failure); }

// Checks the quantities, then that there are lines, then builds the draft and waits for the
// caller's save. Each refusal returns false with the page still open.
QCoro::Task<bool> QuoteEditor::save() {
    // Nothing suspends between this check and setting saving_, so a second click or Enter cannot
    // start another save alongside the first.
    if (saving_ || closed_) co_return false;
    for (std::size_t i = 0; i < lines_.size() && i < qtyFields_.size(); ++i) {
        // Reads the fields and not just the lines, since a rejected text exists only in its field.
        // The first bad one stops the save and is named in the message.
        const std::optional<qint64> n = QuoteLines::readQty(qtyFields_[i]->text());
        if (!n) {
            failure(json::textForm(lines_[i], "name") + QStringLiteral(": ") + t("qty_invalid_min1"));
            co_return false;
        }
        if (*n != ProductUnits::unitQtyOf(lines_[i]))
            if (std::optional<Json> changed = QuoteLines::withQty(lines_[i], *n)) lines_[i] = std::move(*changed);
    }
    if (lines_.empty()) {
        failure(t("quote_add_items_first"));
        co_return false;
    }
    QuoteDraft d = draft();
    static const std::vector<Json> none;
    // The link is decided again at this point from the picked id, the name as it now stands and
    // the current customers, because the name can be edited after a customer was picked.
    d.customerId = linkedCustomerId(in_.customers ? in_.customers() : none, customerId_, d.customerName);
    if (!in_.save) co_return false;
    // Also blocks leave() until the result is in, so the page cannot be closed from there halfway
    // through a save.
    saving_ = true;
    save_->setLoading(true);
    QPointer<QuoteEditor> self(this);
    const Result<QString, QuoteRefusal> r = co_await kavlo::guarded(this, in_.save(d));
    // The page may have been destroyed during the wait. The result is then ignored, and no member,
    // not even the loading state, is touched.
    if (!self) co_return false;
    saving_ = false;
    save_->setLoading(false);
    if (!r.ok()) {
        // A busy refusal is silent: the button is usable again and the edits are kept. The other
        // refusals show a message.
        if (r.error().error == QuoteError::busy) co_return false;
        failure(r.error().error == QuoteError::invalid ? t("quote_invalid_input")
                                                           : t("save_failed_retry"));
        co_return false;
    }
    // Comes before close(), because the caller's onClose may take the page away and no member
    // should be needed after it.
    if (in_.rememberLines) in_.rememberLines(lines_);
    close(true);
    co_return true;
}

void QuoteEditor::close(bool saved) {
    if (closed_) return;
    // Set before the callback, so that a close triggered from inside onClose returns at once and
    // the caller is told only once.
    closed_ = true;
    if (in_.onClose) in_.onClose(saved);
}

// Does nothing while a save is running or after closing. An unchanged quote closes without a
// question; otherwise the answer comes back from the dialog as a short string.
QCoro::Task<> QuoteEditor::leave() {
    if (closed_ || saving_) co_return;
    if (!changed()) {
        close(false);
        co_return;
    }
    const bool editing = in_.quote.has_value();
    const QString lang = in_.language;
    const QVariant choice = co_await kavlo::guarded(this, showKavloDialogValue(this, [lang, editing]() -> QWidget* {
        auto* body = kavlo::label(L::t(lang, editing ? "quote_unsaved_edit" : "quote_unsaved_new"), kavlo::kBody);
        body->setWordWrap(true);
        auto* keep = new KavloButton(L::t(lang, "keep_editing"), [body] { closeKavloModal(body, QStringLiteral("keep")); });
        keep->setVariant(KavloButtonVariant::outline);
        auto* discard = new KavloButton(L::t(lang, editing ? "discard_changes" : "discard_quote"),
                                        [body] { closeKavloModal(body, QStringLiteral("discard")); });
        discard->setObjectName(QStringLiteral("quoteDiscard"));
        discard->setTone(KavloTone::danger);
        discard->setVariant(KavloButtonVariant::outline);
        auto* save = new KavloButton(L::t(lang, editing ? "save_changes" : "save"), [body] { closeKavloModal(body, QStringLiteral("save")); });
        save->setObjectName(QStringLiteral("quoteLeaveSave"));
        KavloDialog::Options o;
        o.title = L::t(lang, "unsaved_changes_title");
        o.body = body;
        o.actions = {keep, discard, save};
        o.maxWidth = 480;
        return new KavloDialog(o);
    }));
    // "keep" matches neither case, and nor does a dialog dismissed without an answer, so the page
    // stays. Saving takes the same path as the Save button, so a failed check or a refusal also
    // leaves the page open.
    if (choice.toString() == QLatin1String("discard")) close(false);
    else if (choice.toString() == QLatin1String("save")) co_await kavlo::guarded(this, save());
}

void QuoteEditor::keyPressEvent(QKeyEvent* event) {
    // Arrives here only when the focused child did not use the key itself. The event is accepted
    // so that Escape does not travel on to a parent and act a second time.
    if (event->key() == Qt::Key_Escape) {
        leave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kavlo::shop
