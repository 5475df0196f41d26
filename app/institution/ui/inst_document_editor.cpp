/*
 * Builds the page on which a quote, an invoice or a simple sale is written, and carries it from
 * typing to storing, printing and closing. Field and row handlers write what is typed into form_,
 * which holds the document, its totals and the test for unsaved changes; redraw() then rebuilds
 * the rows from form_, so the widgets follow the form. Contracts, products, lots and catalogs are
 * loaded after the page is shown, and the page is drawn again with them. Saving, leaving and
 * printing are coroutines held apart by saving_ and closed_. The functions at the end push the
 * page on a Navigator and fill its inputs.
 */
#include "institution/ui/inst_document_editor.h"

#include "books/books.h"
#include "books/storage_keys.h"
#include "institution/core/inst_format.h"
#include "institution/core/institution_profile.h"
#include "institution/ui/inst_product_picker.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "modules/module_registry.h"
#include "navigation/navigator.h"
#include "state/desktop_selection.h"
#include "stock/core/catalog_book.h"
#include "storage/record_list.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/time_text.h"
#include "widgets/compact_options.h"
#include "widgets/kavlo_date_picker.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kavlo::institution {

using L = KavloLocalizations;
using namespace kavlo::layout;

namespace {


// Only digits and "." can be typed in a number field.
void numbersOnly(QLineEdit* edit) {
    // The edit owns the validator as its parent. The pattern limits characters, not form: an empty
    // text or "1.2.3" passes, so whether the text is a usable number is decided later, by lineOf()
    // for a line and by form_.saveRequest() for the tax rate.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

QLabel* sectionTitle(const QString& text) {
    auto* title = kavlo::label(text, 14, 700, kavlo::color(kavlo::Token::accentDeep));
    return title;
}

QString latinText(const char* key) { return QString::fromLatin1(key); }

}  // namespace

QString InstDocumentEditor::t(const char* key) const { return L::t(in_.language, key); }

// form_ is built from in_, so in_ has to be declared before it in the class: members are
// initialised in the order of their declaration, not of this list. The inputs are moved into in_
// and read from there afterwards.
InstDocumentEditor::InstDocumentEditor(InstDocumentEditorInputs inputs, QWidget* parent)
    : QWidget(parent),
      in_(std::move(inputs)),
      form_(in_.docType, in_.existing, in_.canProducts, in_.canServices, *in_.clock) {
    setObjectName(QStringLiteral("instDocumentEditor"));
    // The page itself can take the keyboard focus, so keyPressEvent() receives Escape even when no
    // field has it.
    setFocusPolicy(Qt::StrongFocus);

    auto* back = new KavloButton(t("back"), [this] { leave(); });
    back->setObjectName(QStringLiteral("instEditorBack"));
    back->setIcon(kavlo::icon(kavlo::Icon::back, kavlo::color(kavlo::Token::accent)));
    back->setMirroredInRtl(true);
    back->setVariant(KavloButtonVariant::soft);
    // Four titles from two questions: an existing document gives an "edit" key, none gives a "new"
    // key, and each has a quote and an invoice form. A simple sale that is not a quote gets the
    // invoice wording.
    const char* titleKey = in_.existing ? (form_.isQuote() ? "edit_quote" : "edit_invoice") : (form_.isQuote() ? "new_quote" : "new_invoice");
    auto* heading = kavlo::label(t(titleKey), kavlo::kDialogTitle);
    heading->setObjectName(QStringLiteral("instEditorTitle"));

    if (in_.print) {
        printMenu_ = new KavloButton(t("print"), [this] { choosePrint(); });
        printMenu_->setObjectName(QStringLiteral("instEditorPrint"));
        printMenu_->setIcon(kavlo::Icon::print);
        printMenu_->setVariant(KavloButtonVariant::outline);
        printMenu_->setEnabled(false);  // once saved in this editor
    }
    save_ = new KavloButton(t("save"), [this] { save(); });
    save_->setObjectName(QStringLiteral("instEditorSave"));
    save_->setIcon(kavlo::Icon::check);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("instEditorBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(gap::lg, gap::md, gap::lg, gap::lg);
    column->setSpacing(gap::md);
    // Made before either builder runs, because both put linesHost_ into their column. redraw()
    // later empties and refills linesLayout_ while the host keeps its place among the other
    // fields.
    linesHost_ = new QWidget;
    linesLayout_ = new QVBoxLayout(linesHost_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(gap::xs);
    // The two builders create different widgets: only buildFormal() makes the contract choice, the
    // due date, the tax field and the subtotal and tax labels, and only buildSimple() makes the
    // search and its results. Code that serves both forms has to test for the missing ones, as
    // redraw() and refreshContracts() do.
    if (form_.isSimpleSale()) buildSimple(column);
    else buildFormal(column);
    column->addStretch(1);
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::page));
    body->setPalette(pal);
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);

    Column{Row{back, heading, Stretch{}, printMenu_, save_}.spacing(gap::md).margins(gap::lg), grow(scroll)}.spacing(0).attach(this);

    // Draws the form at once with what in_ holds, before the reference lists are there; loadRefs()
    // draws it again when they are. Until then productOf() finds no product, so no row carries a
    // stock warning.
    redraw();
    if (in_.publishDocNo) in_.publishDocNo(form_.document().docNo);
    loadRefs();
}

// The document number published by the constructor is taken back, so the place that shows it does
// not go on naming a page that is gone. The products and lots are handed to a worker because
// freeing long lists here would hold the window.
InstDocumentEditor::~InstDocumentEditor() {
    if (in_.publishDocNo) in_.publishDocNo(QString());
    memory::releaseOnWorker(std::move(products_));
    memory::releaseOnWorker(std::move(lots_));
}

// Ties a field to one string of form_.texts through `bound`, a raw pointer. It has to point into
// something that lives as long as the page, as form_ does. Each field is also filed under `name`
// in fields_, where field() finds it, so two fields with the same name would leave only the later
// one reachable.
KavloField* InstDocumentEditor::textField(const QString& name, const char* labelKey, kavlo::Icon icon, QString* bound, bool number) {
    auto* field = new KavloField(kavloInputDecoration(t(labelKey), kavlo::icon(icon)));
    field->setObjectName(QStringLiteral("instEditor_") + name);
    // Set before textChanged is connected. The tax field is made before the subtotal, tax and
    // total labels exist, and a signal sent from here would run refreshTotals() on labels not
    // created yet.
    field->setText(*bound);
    if (number) {
        numbersOnly(field->lineEdit());
        selectAllOnFocus(field->lineEdit());
    }
    connect(field->lineEdit(), &QLineEdit::textChanged, this, [this, bound, number](const QString& text) {
        *bound = text;
        // Only number fields change a sum, so typing a name or a phone number does not work the
        // totals out again.
        if (number) refreshTotals();
    });
    fields_[name] = field;
    return field;
}

KavloButton* InstDocumentEditor::dateTile(const char* labelKey, bool due) {
    auto* tile = new KavloButton(QString(), [this, due] { pickDate(due); });
    tile->setObjectName(due ? QStringLiteral("instEditorDue") : QStringLiteral("instEditorIssue"));
    tile->setVariant(KavloButtonVariant::outline);
    tile->setIcon(kavlo::Icon::calendarToday);
    // The key is kept on the tile because its label is made anew at each redraw(), from the
    // translated key and the date. The tile starts with an empty text and gets its first label
    // from the redraw() at the end of the constructor.
    tile->setProperty("labelKey", latinText(labelKey));
    return tile;
}

// Opens the calendar on the date the form holds, or on today when there is none or it cannot be
// parsed. The chosen day is stored as local midnight in ISO form; a cancelled calendar leaves the
// document as it was.
QCoro::Task<> InstDocumentEditor::pickDate(bool due) {
    const std::optional<QString>& current = due ? form_.document().dueDate : std::optional<QString>(form_.document().issueDate);
    const std::optional<timetext::Instant> at = current ? timetext::parseIso(*current) : std::nullopt;
    const QDate today = in_.clock->nowLocal().date();
    const QDate initial = at ? at->toLocal().date() : today;
    QPointer<InstDocumentEditor> self(this);
    const std::optional<QDate> picked =
        co_await kavlo::guarded(this, showKavloDatePicker(this, QDate(2020, 1, 1), initial, QDate(2100, 1, 1)));
    // The page can be deleted while the calendar is open. QPointer turns null then, and form_ must
    // not be touched; the same test follows the other waits in this class that go on to use
    // members.
    if (!self || !picked) co_return;
    const QString iso = timetext::localIso(QDateTime(*picked, QTime(0, 0)));
    if (due) form_.document().dueDate = iso;
    else form_.document().issueDate = iso;
    redraw();
}

void InstDocumentEditor::buildFormal(QVBoxLayout* column) {
    FormTexts& texts = form_.texts;
    column->addWidget(sectionTitle(t(form_.isQuote() ? "quote" : "invoice")));
    column->addWidget(textField(QStringLiteral("clientName"), "client_name", kavlo::Icon::person, &texts.clientName));
    KavloField* phone = textField(QStringLiteral("clientPhone"), "client_phone", kavlo::Icon::phone, &texts.clientPhone);
    phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(phone);
    column->addWidget(textField(QStringLiteral("projectName"), "project_name", kavlo::Icon::businessCenter, &texts.projectName));

    contract_ = new QComboBox;
    contract_->setObjectName(QStringLiteral("instEditorContract"));
    contract_->setToolTip(t("link_contract"));
    contract_->hide();
    // activated is sent for a choice made by the user, not when refreshContracts() refills the
    // box, so refilling cannot overwrite the document's contractId. The first entry, "none",
    // carries an empty id, which clears the link instead of storing an empty string.
    connect(contract_, &QComboBox::activated, this, [this](int index) {
        const QString id = contract_->itemData(index).toString();
        if (id.isEmpty()) form_.document().contractId.reset();
        else form_.document().contractId = id;
        redraw();
    });
    auto* contractRow = new QWidget;
    Row{kavlo::label(t("link_contract"), kavlo::kSecondary), grow(contract_)}.spacing(gap::sm).attach(contractRow);
    contractRow->setObjectName(QStringLiteral("instEditorContractRow"));
    // Hidden until refreshContracts() finds contracts to offer. An institution with no contracts,
    // or one whose lists could not be read, does not see this row.
    contractRow->hide();
    column->addWidget(contractRow);

    issueTile_ = dateTile("issue_date", false);
    // The same stored field, dueDate, is shown as "valid until" on a quote and as "due date" on an
    // invoice.
    dueTile_ = dateTile(form_.isQuote() ? "valid_until" : "due_date", true);
    auto* dates = new QWidget;
    Row{grow(issueTile_), grow(dueTile_)}.spacing(gap::sm).attach(dates);
    column->addWidget(dates);

    const auto addButton = [this](const char* key, std::function<void()> run) {
        auto* b = new KavloButton(t(key), std::move(run));
        b->setObjectName(QStringLiteral("instEditor_") + latinText(key));
        b->setVariant(KavloButtonVariant::soft);
        b->setIcon(kavlo::Icon::add);
        return b;
    };
    auto* linesTitle = new QWidget;
    auto* titleRow = new QHBoxLayout(linesTitle);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(sectionTitle(t("lines")), 1);
    // The buttons follow what the institution may sell: products alone gives one button, products
    // and services give two. With neither, a plain "add line" button opens the same line dialog as
    // the service button, so the form can still take lines.
    if (form_.canProducts()) titleRow->addWidget(addButton("add_products", [this] { addProducts(); }));
    if (form_.canServices()) titleRow->addWidget(addButton("add_service", [this] { editLine(std::nullopt); }));
    if (!form_.canProducts() && !form_.canServices()) titleRow->addWidget(addButton("add_line", [this] { editLine(std::nullopt); }));
    column->addWidget(linesTitle);
    column->addWidget(linesHost_);

    column->addWidget(textField(QStringLiteral("taxRate"), "tax_rate", kavlo::Icon::calculator, &texts.taxRate, true));

    auto* totals = new QWidget;
    // These labels start empty. refreshTotals() fills them, first through the redraw() at the end
    // of the constructor and then after each change to a line or to the tax rate.
    subtotal_ = kavlo::label(QString(), kavlo::kBody);
    subtotal_->setObjectName(QStringLiteral("instEditorSubtotal"));
    taxLabel_ = kavlo::label(QString(), kavlo::kSecondary);
    tax_ = kavlo::label(QString(), kavlo::kBody);
    tax_->setObjectName(QStringLiteral("instEditorTax"));
    total_ = kavlo::label(QString(), 15, 800, kavlo::color(kavlo::Token::accentText));
    total_->setObjectName(QStringLiteral("instEditorTotal"));
    Column{Row{kavlo::label(t("subtotal"), kavlo::kSecondary), Stretch{}, subtotal_},
           Row{taxLabel_, Stretch{}, tax_},
           Row{kavlo::label(t("grand_total"), 15, 800, kavlo::color(kavlo::Token::accentText)), Stretch{}, total_}}
        .spacing(gap::xs)
        .attach(totals);
    auto* card = new KavloCard(totals);
    card->setObjectName(QStringLiteral("instEditorTotals"));
    card->setColor(kavlo::color(kavlo::Token::accentTint));
    card->setBorderColor(kavlo::color(kavlo::Token::accentBorder));
    card->setInset(gap::md);
    card->setFlat(true);
    column->addWidget(card);

    notes_ = new QPlainTextEdit(form_.texts.notes);
    notes_->setObjectName(QStringLiteral("instEditorNotes"));
    notes_->setPlaceholderText(t("notes"));
    notes_->setFixedHeight(64);
    // textChanged of QPlainTextEdit carries no text, so the notes are read back from the widget.
    // `texts` refers to form_.texts, a member, so it stays valid after this builder returns.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this, &texts] { texts.notes = notes_->toPlainText(); });
    column->addWidget(notes_);
}

void InstDocumentEditor::buildSimple(QVBoxLayout* column) {
    FormTexts& texts = form_.texts;
    KavloField* client = textField(QStringLiteral("clientName"), "client_name", kavlo::Icon::person, &texts.clientName);
    // textField() has already set the plain label; this replaces it with one that says the name is
    // optional. The binding to texts.clientName is not affected.
    client->setDecoration(kavloInputDecoration(t("client_name") + QStringLiteral(" (") + t("optional") + u')', kavlo::icon(kavlo::Icon::person)));
    column->addWidget(client);
    issueTile_ = dateTile("issue_date", false);
    column->addWidget(issueTile_);
    column->addWidget(sectionTitle(t("inst_products")));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("instEditorSearch"));
    search_->setPlaceholderText(t("search_product"));
    search_->addAction(kavlo::icon(kavlo::Icon::search), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    // This runs for changes made by code too: when addProductLine() clears the search, the empty
    // text makes showResults() empty and hide the list.
    connect(search_, &QLineEdit::textChanged, this, [this] { showResults(); });
    column->addWidget(search_);
    results_ = new QListWidget;
    results_->setObjectName(QStringLiteral("instEditorResults"));
    results_->hide();
    connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row number is the index into resultProducts_, so showResults() has to add to both in
        // step. The "no products" entry has a null pointer there, which makes a click on it do
        // nothing.
        const int row = results_->row(item);
        if (row >= 0 && std::size_t(row) < resultProducts_.size() && resultProducts_[std::size_t(row)])
            addProductLine(*resultProducts_[std::size_t(row)]);
    });
    connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { emit results_->itemClicked(item); });
    column->addWidget(results_);
    column->addWidget(linesHost_);
    auto* totalRow = new QWidget;
    total_ = kavlo::label(QString(), 16, 800, kavlo::color(kavlo::Token::accentText));
    total_->setObjectName(QStringLiteral("instEditorTotal"));
    Row{kavlo::label(t("grand_total"), kavlo::kStrongLabel), Stretch{}, total_}.attach(totalRow);
    column->addWidget(totalRow);
    notes_ = new QPlainTextEdit(form_.texts.notes);
    notes_->setObjectName(QStringLiteral("instEditorNotes"));
    notes_->setPlaceholderText(t("notes"));
    notes_->setFixedHeight(64);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this, &texts] { texts.notes = notes_->toPlainText(); });
    column->addWidget(notes_);
}

// Finds products whose name or code contains the typed text, ignoring case and outer spaces. It
// stops after eight matches, in the order of products_, so a further match shows up only when more
// is typed. An empty search hides the list.
void InstDocumentEditor::showResults() {
    const QString q = search_->text().trimmed().toLower();
    results_->clear();
    resultProducts_.clear();
    if (q.isEmpty()) {
        results_->hide();
        return;
    }
    for (const InstProduct& p : products_) {
        if (resultProducts_.size() >= 8) break;
        if (!p.name.toLower().contains(q) && !p.code.toLower().contains(q)) continue;
        resultProducts_.push_back(&p);
        auto* item = new QListWidgetItem(kavlo::icon(kavlo::Icon::inventory),
                                         p.name + u'\n' + ltrIsolate(instMoney(in_.currency, p.sellPrice)) + QStringLiteral("  ·  ") +
                                             t("available") + QStringLiteral(": ") + qtyText(p.qty));
        item->setForeground(p.qty > 0 ? kavlo::color(kavlo::Token::ink) : kavlo::color(kavlo::Token::danger));
        results_->addItem(item);
    }
    if (resultProducts_.empty()) {
        results_->addItem(new QListWidgetItem(t("no_products")));
        resultProducts_.push_back(nullptr);
    }
    // As high as its entries (at most 8), not a fixed box around one match.
    int height = 2 * results_->frameWidth();
    for (int i = 0; i < results_->count(); ++i) height += results_->sizeHintForRow(i);
    results_->setFixedHeight(height);
    results_->show();
}

void InstDocumentEditor::addProductLine(const InstProduct& product) {
    const InstProduct copy = product;  // the search's results go when it is emptied
    form_.addProductLine(copy);
    if (search_) {
        search_->clear();
        search_->clearFocus();
    }
    redraw();
}

// Uses the same three things as the picker's check in addProducts(): the product, the stock this
// document has already applied, and the lots. A row and the picker therefore judge the same
// product by the same rule; change both together.
double InstDocumentEditor::available(const InstProduct& product) const {
    return availableOf(product, form_.document().stockApplied, lots_);
}

// Null for a line without a product, for a product that is not in products_, and before the
// products are loaded. The pointer leads into products_, which is replaced after loading and after
// a save, so use it at once and do not keep it over a co_await.
const InstProduct* InstDocumentEditor::productOf(const InstDocLine& line) const {
    if (!line.productId) return nullptr;
    for (const InstProduct& p : products_)
        if (p.id == *line.productId) return &p;
    return nullptr;
}

// One line of the formal form, as a card that opens the line dialog when tapped. Its texts are
// fixed when it is built, so a change shows only after redraw(). With a quantity of 3 and a unit
// price of 20, the detail names both and the amount shows 60.
QWidget* InstDocumentEditor::lineRow(std::size_t index) {
    const InstDocLine& line = form_.document().lines[index];
    auto* content = new QWidget;
    auto* icon = new kavlo::IconView(line.isProduct() ? kavlo::Icon::inventory : kavlo::Icon::engineering, 20, kavlo::color(kavlo::Token::accent));
    auto* text = new QWidget;
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    auto* name = kavlo::label(line.description, 13, 700, kavlo::color(kavlo::Token::ink));
    name->setObjectName(QStringLiteral("instLineName"));
    textColumn->addWidget(name);
    QString detail = qtyText(line.qty);
    if (!line.unit.isEmpty()) detail += u' ' + line.unit;
    detail += QStringLiteral(" × ") + ltrIsolate(instMoney(in_.currency, line.unitPrice));
    auto* detailLabel = kavlo::label(detail, 11.5, 500, kavlo::color(kavlo::Token::inkSoft));
    detailLabel->setObjectName(QStringLiteral("instLineDetail"));
    textColumn->addWidget(detailLabel);
    auto* amount = kavlo::label(ltrIsolate(instMoney(in_.currency, line.qty * line.unitPrice)), kavlo::kStrongLabel);
    auto* remove = new KavloIconButton(kavlo::icon(kavlo::Icon::deleteForever, kavlo::color(kavlo::Token::danger)));
    remove->setObjectName(QStringLiteral("instLineRemove"));
    remove->setOnPressed([this, index] { removeLine(index); });
    Row{icon, grow(text), amount, remove}.spacing(gap::sm).attach(content);
    auto* card = new KavloCard(content);
    card->setObjectName(QStringLiteral("instLine_%1").arg(index));
    card->setRadius(12);
    card->setInset(gap::sm);
    card->setOnTap([this, index] { editLine(index); });
    return card;
}

// One line of the simple sale, with the quantity edited in the row itself. The warning and total
// labels are left empty here and filled by refreshTotals(), which finds them by the line's index
// in lineWarnings_ and lineTotals_.
QWidget* InstDocumentEditor::posLineRow(std::size_t index) {
    const InstDocLine& line = form_.document().lines[index];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("instPosLine_%1").arg(index));
    auto* text = new QWidget;
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    textColumn->addWidget(kavlo::label(line.description, kavlo::kStrongLabel));
    auto* warning = kavlo::label(QString(), kavlo::kSecondary);
    warning->setObjectName(QStringLiteral("instPosLineDetail"));
    textColumn->addWidget(warning);
    // Each row must add one entry here and one to lineTotals_, in line order. refreshTotals()
    // checks its index against lineTotals_ alone and then reads lineWarnings_ at the same index.
    lineWarnings_.push_back(warning);
    auto* qty = new QLineEdit(qtyText(line.qty));
    qty->setObjectName(QStringLiteral("instPosLineQty"));
    qty->setFixedSize(64, 32);
    qty->setAlignment(Qt::AlignCenter);
    numbersOnly(qty);
    selectAllOnFocus(qty);
    // The row is not drawn again while typing: the field keeps the focus.
    connect(qty, &QLineEdit::textEdited, this, [this, index](const QString& typed) {
        form_.setLineQty(index, typed);
        refreshTotals();
    });
    qtyFields_.push_back(qty);
    auto* total = kavlo::label(QString(), kavlo::kStrongLabel);
    lineTotals_.push_back(total);
    auto* remove = new KavloIconButton(kavlo::icon(kavlo::Icon::close, kavlo::color(kavlo::Token::danger)));
    remove->setObjectName(QStringLiteral("instPosLineRemove"));
    remove->setOnPressed([this, index] { removeLine(index); });
    Row{grow(text), qty, total, remove}.spacing(gap::sm).attach(row);
    return row;
}

void InstDocumentEditor::addLine(InstDocLine line) {
    form_.addLine(std::move(line));
    redraw();
}

void InstDocumentEditor::removeLine(std::size_t index) {
    form_.removeLine(index);
    redraw();
}

// Makes the page match form_: rows, date labels, contract choice and totals. Call it after a
// change to the lines or dates. It replaces all the row widgets, so anything typed there that has
// not reached form_ would be lost, along with the focus.
void InstDocumentEditor::redraw() {
    while (QLayoutItem* item = linesLayout_->takeAt(0)) {
        // Deleted later, not at once, because redraw() is often reached from a button inside the
        // very row being removed; deleting it here would destroy the button while its own handler
        // runs. Deleting the layout item does not delete its widget, hence the two steps.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // These hold plain pointers to widgets of the rows just dropped, so they are emptied before
    // the new rows fill them again in line order.
    qtyFields_.clear();
    lineTotals_.clear();
    lineWarnings_.clear();
    const std::vector<InstDocLine>& lines = form_.document().lines;
    if (lines.empty()) {
        const bool simple = form_.isSimpleSale();
        auto* empty = kavlo::label(t(simple ? "pos_empty_hint" : "no_lines"), 12, 500, kavlo::color(kavlo::Token::inkSoft));
        empty->setObjectName(QStringLiteral("instEditorNoLines"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        linesLayout_->addWidget(empty);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) linesLayout_->addWidget(form_.isSimpleSale() ? posLineRow(i) : lineRow(i));
    const auto dateText = [this](KavloButton* tile, const std::optional<QString>& iso) {
        // The simple sale has no due date tile, so the call for it ends here.
        if (!tile) return;
        tile->setLabel(t(tile->property("labelKey").toString().toLatin1().constData()) + QStringLiteral(": ") +
                       ltrIsolate(instDate(iso.value_or(QString()))));
    };
    dateText(issueTile_, form_.document().issueDate);
    dateText(dueTile_, form_.document().dueDate);
    refreshContracts();
    refreshTotals();
}

// Fills the contract box again from contracts_ and selects the document's contract. It does
// nothing on the simple sale, which has no such box.
void InstDocumentEditor::refreshContracts() {
    if (!contract_) return;
    QWidget* row = contract_->parentWidget();
    row->setVisible(!contracts_.empty());
    contract_->setVisible(!contracts_.empty());
    const QSignalBlocker quiet(contract_);
    contract_->clear();
    contract_->addItem(t("none"), QString());
    for (const Json& c : contracts_) {
        const QString id = json::textForm(c, "id");
        // The first text that is not empty names the entry: the title, then the client, then the
        // id, so a contract without a title can still be told apart.
        QString label = json::textForm(c, "title");
        if (label.isEmpty()) label = json::textForm(c, "client");
        if (label.isEmpty()) label = id;
        contract_->addItem(label, id);
    }
    const QString current = form_.document().contractId.value_or(QString());
    // findData() gives -1 for a contract that is not in the list, and the max() below turns that
    // into 0, the "none" entry. This only selects what is shown; contractId in the document is not
    // changed here.
    const int at = current.isEmpty() ? 0 : contract_->findData(current);
    contract_->setCurrentIndex(std::max(0, at));
}

// Updates the figures without rebuilding any row, so it can run at each keystroke. In the formal
// form lineTotals_ is empty and the loop does nothing; the cards there get their amounts in
// lineRow().
void InstDocumentEditor::refreshTotals() {
    const std::vector<InstDocLine>& lines = form_.document().lines;
    for (std::size_t i = 0; i < lines.size() && i < lineTotals_.size(); ++i) {
        lineTotals_[i]->setText(ltrIsolate(instMoney(in_.currency, lines[i].qty * lines[i].unitPrice)));
        const InstProduct* product = productOf(lines[i]);
        // A warning only: nothing is stopped here. With 4 available, a quantity of 5 turns the
        // text red and adds the stock note, while exactly 4 does not. A line whose product is not
        // found gets no warning.
        const bool over = product && lines[i].qty > available(*product);
        QString text = ltrIsolate(instMoney(in_.currency, lines[i].unitPrice));
        if (over) text += QStringLiteral("  ·  ") + t("exceeds_stock");
        lineWarnings_[i]->setText(text);
        kavlo::setLabelColor(lineWarnings_[i], over ? kavlo::color(kavlo::Token::danger) : kavlo::color(kavlo::Token::inkSoft));
    }
    if (form_.isSimpleSale()) {
        // The rate the document holds: a simple sale has no tax field.
        total_->setText(ltrIsolate(instMoney(in_.currency, form_.document().total())));
        return;
    }
    const FormTotals totals = form_.totals();
    subtotal_->setText(ltrIsolate(instMoney(in_.currency, totals.subtotal)));
    taxLabel_->setText(t("tax_amount") + QStringLiteral(" (") + qtyText(totals.rate) + QStringLiteral("%)"));
    tax_->setText(ltrIsolate(instMoney(in_.currency, totals.tax)));
    total_->setText(ltrIsolate(instMoney(in_.currency, totals.total)));
}

// Fetches what the form offers besides its own fields: contracts, the default tax, products, lots
// and catalogs. The constructor starts it and does not wait, so the user may already be typing
// when each part arrives. Without a store it returns at once and the page works with empty lists.
QCoro::Task<> InstDocumentEditor::loadRefs() {
    books::Books* store = in_.books;
    if (!store) co_return;
    QPointer<InstDocumentEditor> self(this);
    try {
        co_await kavlo::guarded(this, store->list(books::keys::contracts).load());
        co_await kavlo::guarded(this, store->list(books::keys::instProducts).load());
        if (!self) co_return;
        std::vector<Json> contracts = store->list(books::keys::contracts).list().rows.view();
        // Entries that are not JSON objects have no id or title to show, so they are dropped
        // before refreshContracts() reads them.
        std::erase_if(contracts, [](const Json& c) { return !c.is_object(); });
        contracts_ = std::move(contracts);
        // The institution's default rate is offered only on a new document whose rate is still
        // blank. An existing document keeps its own, and a rate typed while the lists were loading
        // is not replaced. The tax field must be set as well, since it does not follow form_ by
        // itself; the simple sale has none.
        if (!in_.existing && form_.texts.taxRate.trimmed().isEmpty()) {
            const TextMap profile = loadOrgInfo(*store);
            form_.applyDefaultTax(profile);
            if (KavloField* tax = field(QStringLiteral("taxRate"))) tax->setText(form_.texts.taxRate);
        }
        // A busy institution's 20,000 products and 50,000 lots, worked through on the window, held
        // it 200-400 ms at every open: read and worked out on workers.
        if (form_.canProducts()) {
            StockNow stock = co_await kavlo::guarded(this, readStockNow(*store, *in_.clock));
            products_ = std::move(stock.products);
            lots_ = std::move(stock.lots);
        } else {
            lots_ = co_await kavlo::guarded(this, readLotsNow(*store, *in_.clock));
        }
        catalogs_ = stock::CatalogBook::live(stock::CatalogBook::load(*store, true).rows.view());
    } catch (const std::exception& e) {
        // The form works without them: no contract choice, no products to pick.
        qCWarning(kavloUi).noquote() << "the document editor's lists could not be read:" << e.what();
    }
    if (!self) co_return;
    // Set after a failed reading too: it means the attempt is over, not that the lists are filled.
    refsLoaded_ = true;
    redraw();
    // Where its actions stand once laid out, for the program's benchmark, which drives the window
    // from outside (kavlo.ui debug): "name x,y" in the window's coordinates.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible()) return;
        QStringList at;
        for (const KavloButton* b : self->findChildren<KavloButton*>()) {
            if (!b->isVisible() || !b->objectName().startsWith(QLatin1String("instEditor"))) continue;
            const QPoint centre = b->mapTo(b->window(), b->rect().center());
            at << QStringLiteral("%1 %2,%3").arg(b->objectName()).arg(centre.x()).arg(centre.y());
        }
        qCDebug(kavloUi).noquote() << "institution document editor ready:" << at.join(QStringLiteral("; "));
    });
}

// Lets the user pick several products at once and adds them to the form. With no products in
// products_ it shows a message instead of an empty picker; a cancelled picker changes nothing.
QCoro::Task<> InstDocumentEditor::addProducts() {
    if (products_.empty()) {
        message(t("no_products"));
        co_return;
    }
    InstProductPickerInputs picker;
    picker.language = in_.language;
    picker.currency = in_.currency;
    picker.products = products_;
    for (const InstProduct& p : products_) picker.productMaps.push_back(p.toMap());
    picker.catalogs = catalogs_;
    // The applied stock and the lots are copied into the function, as the products are into the
    // picker's inputs, so the picker works on one fixed state even if the page replaces its lists
    // or goes away while it is open.
    const Quantities held = form_.document().stockApplied;
    picker.available = [held, lots = lots_](const InstProduct& p) { return availableOf(p, held, lots); };
    QPointer<InstDocumentEditor> self(this);
    const std::optional<PickedProducts> picked = co_await kavlo::guarded(this, showInstProductPicker(this, std::move(picker)));
    if (!self || !picked) co_return;
    form_.addPicked(*picked);
    redraw();
}

// Opens the dialog for one line: the line at `index`, or a new one without it. An index past the
// end is ignored. The dialog works on a copy, so the form changes only after Save has produced a
// line that lineOf() accepts.
QCoro::Task<> InstDocumentEditor::editLine(std::optional<std::size_t> index) {
    const std::vector<InstDocLine>& lines = form_.document().lines;
    if (index && *index >= lines.size()) co_return;
    InstDocLine start;
    if (index) start = lines[*index];
    const QString lang = in_.language;
    const QString currency = in_.currency;
    // The dialog's handlers outlive this statement, so the products and the result are shared by
    // pointer. The handlers then need nothing from the page itself, and `result` is where Save
    // leaves the finished line for the code after the wait.
    auto products = std::make_shared<std::vector<InstProduct>>(products_);
    auto result = std::make_shared<std::optional<InstDocLine>>();
    const bool isNew = !index;
    QPointer<InstDocumentEditor> self(this);
    const QVariant saved = co_await kavlo::guarded(this, showKavloDialogValue(this, [=]() -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("instLineSheet"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(gap::sm);
        const bool productMode = start.isProduct();
        // Shared pointers, because several handlers copy them and all must see the same value: the
        // product box or the unit buttons write here, and Save reads it.
        auto productId = std::make_shared<std::optional<QString>>(start.productId);
        auto unit = std::make_shared<QString>(start.unit);
        // Zero becomes an empty field, so there is no 0 to delete before typing. Fifteen digits
        // hide the tail of binary fractions: 0.1 + 0.2 is shown as 0.3, not 0.30000000000000004.
        const auto numberText = [](double v) { return v == 0 ? QString() : QString::number(v, 'g', 15); };
        KavloField* description = nullptr;
        QComboBox* productBox = nullptr;
        auto* qty = new KavloField(kavloInputDecoration(L::t(lang, "qty_short")));
        qty->setObjectName(QStringLiteral("instLineQty"));
        qty->setText(numberText(start.qty));
        auto* price = new KavloField(kavloInputDecoration(L::t(lang, "unit_price")));
        price->setObjectName(QStringLiteral("instLinePrice"));
        price->setText(numberText(start.unitPrice));
        for (KavloField* f : {qty, price}) {
            numbersOnly(f->lineEdit());
            selectAllOnFocus(f->lineEdit());
        }
        if (productMode) {
            productBox = new QComboBox;
            productBox->setObjectName(QStringLiteral("instLineProduct"));
            productBox->addItem(L::t(lang, "pick_product"), QString());
            for (const InstProduct& p : *products) productBox->addItem(p.name + QStringLiteral(" — ") + instMoney(currency, p.sellPrice), p.id);
            const int at = start.productId ? productBox->findData(*start.productId) : -1;
            productBox->setCurrentIndex(std::max(0, at));
            QObject::connect(productBox, &QComboBox::activated, body, [=](int i) {
                const QString id = productBox->itemData(i).toString();
                for (const InstProduct& p : *products) {
                    if (p.id != id) continue;
                    *productId = p.id;
                    *unit = p.unit;
                    // In product mode there is no description field, so the name travels as a
                    // property of the body, from where Save reads it. It starts as the line's own
                    // description, set below, and so survives when no other product is chosen.
                    body->setProperty("description", p.name);
                    // The product's selling price is filled in only where no price stands: an
                    // empty, unreadable or zero field takes it, while a price of 12 that was
                    // already typed stays when the product is changed.
                    const std::optional<double> typed = readDecimal(price->text());
                    if (!typed || *typed == 0) price->setText(QString::number(p.sellPrice, 'g', 15));
                }
            });
            column->addWidget(productBox);
        } else {
            description = new KavloField(kavloInputDecoration(L::t(lang, "description")));
            description->setObjectName(QStringLiteral("instLineDescription"));
            description->setText(start.description);
            column->addWidget(description);
        }
        body->setProperty("description", start.description);
        auto* numbers = new QWidget;
        Row{grow(qty), grow(price)}.spacing(gap::sm).attach(numbers);
        column->addWidget(numbers);
        if (!productMode) {
            auto* chips = new QWidget;
            auto* chipRow = new QHBoxLayout(chips);
            chipRow->setContentsMargins(0, 0, 0, 0);
            auto chipButtons = std::make_shared<std::vector<std::pair<QString, KavloButton*>>>();
            // Marks the button whose word equals the line's unit. The unit is stored as the
            // translated word, so one written in another language, or any other word, marks no
            // button; it is still kept and saved unless a button is pressed.
            const auto paint = [chipButtons, unit] {
                for (auto& [word, b] : *chipButtons) b->setVariant(word == *unit ? KavloButtonVariant::filled : KavloButtonVariant::soft);
            };
            for (const char* key : {"unit_piece", "unit_hour", "unit_day", "unit_lump"}) {
                const QString word = L::t(lang, key);
                auto* b = new KavloButton(word, [unit, word, paint] {
                    *unit = word;
                    paint();
                });
                b->setObjectName(QStringLiteral("instLineUnit_") + QString::fromLatin1(key));
                chipButtons->emplace_back(word, b);
                chipRow->addWidget(b);
            }
            chipRow->addStretch(1);
            paint();
            column->addWidget(chips);
        }
        auto* error = kavlo::label(QString(), 12, 500, kavlo::color(kavlo::Token::danger));
        error->setObjectName(QStringLiteral("instLineError"));
        error->setWordWrap(true);
        error->hide();
        column->addWidget(error);
        auto* cancel = new KavloButton(L::t(lang, "cancel"), [body] { closeKavloModal(body, QVariant()); });
        cancel->setVariant(KavloButtonVariant::outline);
        auto* save = new KavloButton(L::t(lang, "save"), [=] {
            LineDraft draft;
            draft.productMode = productMode;
            draft.productId = *productId;
            draft.description = productMode ? body->property("description").toString() : description->text();
            draft.qty = qty->text();
            draft.price = price->text();
            draft.unit = *unit;
            // lineOf() checks the whole draft. On an error the dialog stays open with the reason
            // below the fields and nothing typed is lost.
            const Result<InstDocLine, LineError> line = lineOf(draft);
            if (!line) {
                const char* key = "inst_doc_qty_positive";
                switch (line.error()) {
                case LineError::pickProduct: key = "pick_product"; break;
                case LineError::descriptionRequired: key = "desc_required"; break;
                case LineError::qtyNotPositive: key = "inst_doc_qty_positive"; break;
                case LineError::priceInvalid: key = "price_invalid"; break;
                }
                error->setText(L::t(lang, key));
                error->show();
                return;
            }
            *result = *line;
            closeKavloModal(body, true);
        });
        save->setObjectName(QStringLiteral("instLineSave"));
        save->setIcon(kavlo::Icon::check);
        KavloDialog::Options o;
        o.title = L::t(lang, isNew ? "add_line" : "edit");
        o.body = body;
        o.actions = {cancel, save};
        // Return in a field saves the line, as the button does.
        o.enterAction = save;
        o.maxWidth = 480;
        return new KavloDialog(o);
    }));
    // Nothing is applied if the page is gone, the dialog was closed without Save (its value is
    // then not true), or no line was left in `result`.
    if (!self || !saved.toBool() || !*result) co_return;
    if (index) form_.replaceLine(*index, **result);
    else form_.addLine(**result);
    redraw();
}

// Shows a short notice over the page. Without `fill` the notice keeps its default colour; callers
// pass the failure or success colour where it matters.
void InstDocumentEditor::message(const QString& text, std::optional<QRgb> fill) {
    KavloSnack snack;
    snack.text = text;
    if (fill) snack.fill = QColor::fromRgba(*fill);
    showAppSnack(this, snack);
}

// Turns a refused save into a message. The two stock cases put the names from r.items into the
// {items} place of their text. The switch has no default, so a new SaveError shows nothing until
// it gets a case here.
void InstDocumentEditor::refusal(const SaveRefusal& r) {
    const QString items = r.items.join(QString(QChar(0x060C)) + u' ');  // the Arabic comma, in every language
    switch (r.error) {
    case SaveError::clientRequired: message(t("inst_doc_client_required")); break;
    case SaveError::noLines: message(t("no_lines")); break;
    case SaveError::taxInvalid: message(t("inst_doc_tax_invalid"), kavlo::kSnackFailureFill); break;
    case SaveError::stockChanged:
        message(t("stock_changed_recheck").replace(QStringLiteral("{items}"), items), kavlo::kSnackFailureFill);
        break;
    case SaveError::stockRefused:
        message(t("inst_expiry_blocked").replace(QStringLiteral("{items}"), items), kavlo::kSnackFailureFill);
        break;
    case SaveError::changedElsewhere: message(t("inst_doc_changed_elsewhere"), kavlo::kSnackFailureFill); break;
    case SaveError::unreadableStored: message(t("inst_doc_unreadable"), kavlo::kSnackFailureFill); break;
    case SaveError::failed: message(t("save_failed_retry"), kavlo::kSnackFailureFill); break;
    }
}

// Checks the form, stores it and reports whether it was stored. The Save button, leave() and
// printSaved() all go through here, so the checks and messages are the same for each. A refused
// form ends before saving_ is set, leaving the button ready for another try.
QCoro::Task<bool> InstDocumentEditor::save() {
    if (saving_ || closed_ || !in_.books) co_return false;
    Result<SaveRequest, SaveRefusal> request = form_.saveRequest(in_.actor);
    if (!request) {
        refusal(request.error());
        co_return false;
    }
    // Set before the first wait and cleared after the write, so a second press in between returns
    // false instead of storing the document twice. leave() and printSaved() read it too and do
    // nothing while a write is under way.
    saving_ = true;
    save_->setLoading(true);
    QPointer<InstDocumentEditor> self(this);
    const Result<InstDocument, SaveRefusal> written =
        co_await kavlo::guarded(this, saveDocumentForm(DocBooks{*in_.books, *in_.clock}, std::move(*request)));
    if (!self) co_return false;
    saving_ = false;
    save_->setLoading(false);
    if (!written) {
        // The form hears of the refusal before the message is shown and the page redrawn, so the
        // redraw shows the state the form takes on because of it.
        form_.refused(written.error());
        refusal(written.error());
    } else {
        // The form takes the document as the store returned it, which may differ from what was
        // sent. From here on savedOnce() lets printing go ahead and gives close() its result.
        form_.saved(*written);
        if (printMenu_) printMenu_->setEnabled(true);
        message(t("saved"), kavlo::kSnackSuccessFill);
    }
    redraw();
    // The stock as stored now, whatever the outcome: the picker and the rows show it from here on.
    // Read and worked out on workers once the outcome is shown (a busy institution's 20,000
    // products and 50,000 lots held the window 100 ms after every save).
    if (form_.canProducts()) {
        try {
            StockNow stock = co_await kavlo::guarded(this, readStockNow(*in_.books, *in_.clock));
            // The lists shown until now are freed on a worker: 20,000 products and 50,000 lots
            // freed here held the window 80 ms after every save.
            memory::releaseOnWorker(std::exchange(products_, std::move(stock.products)));
            memory::releaseOnWorker(std::exchange(lots_, std::move(stock.lots)));
            redraw();
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "the products could not be read again:" << e.what();
        }
    }
    // The result is that of the write alone. If only the products could not be read again
    // afterwards, the document is stored all the same and the answer stays true.
    co_return written.ok();
}

// Ends the page by telling its opener, and only once: closed_ is set before the call, so a
// repeated press cannot close a second page. The value says whether the document was saved at any
// time in this editor, not whether the last attempt succeeded.
void InstDocumentEditor::close() {
    if (closed_) return;
    closed_ = true;
    if (in_.onClose) in_.onClose(form_.savedOnce());
}

// The way out for the back button and Escape. Without unsaved changes it closes at once; otherwise
// it asks whether to stay, discard or save. It does nothing during a save, whose outcome would
// otherwise arrive after the page had closed.
QCoro::Task<> InstDocumentEditor::leave() {
    if (closed_ || saving_) co_return;
    if (!form_.dirty()) {
        close();
        co_return;
    }
    const bool fresh = form_.isNew();
    const QString lang = in_.language;
    QPointer<InstDocumentEditor> self(this);
    const QVariant choice = co_await kavlo::guarded(this, showKavloDialogValue(this, [lang, fresh]() -> QWidget* {
        auto* body = kavlo::label(L::t(lang, fresh ? "doc_unsaved_new" : "doc_unsaved_edit"), kavlo::kBody);
        body->setWordWrap(true);
        auto* keep = new KavloButton(L::t(lang, "keep_editing"), [body] { closeKavloModal(body, QStringLiteral("stay")); });
        keep->setObjectName(QStringLiteral("instLeaveStay"));
        keep->setVariant(KavloButtonVariant::outline);
        auto* discard = new KavloButton(L::t(lang, fresh ? "discard_document" : "discard_changes"),
                                        [body] { closeKavloModal(body, QStringLiteral("discard")); });
        discard->setObjectName(QStringLiteral("instLeaveDiscard"));
        discard->setTone(KavloTone::danger);
        discard->setVariant(KavloButtonVariant::outline);
        auto* save = new KavloButton(L::t(lang, fresh ? "save" : "save_changes"), [body] { closeKavloModal(body, QStringLiteral("save")); });
        save->setObjectName(QStringLiteral("instLeaveSave"));
        save->setIcon(kavlo::Icon::check);
        KavloDialog::Options o;
        o.title = L::t(lang, "unsaved_changes_title");
        o.body = body;
        o.actions = {keep, discard, save};
        o.maxWidth = 480;
        return new KavloDialog(o);
    }));
    // Only "discard" and "save" are acted on. "stay", or a dialog dismissed without a button,
    // leads to neither branch and leaves the page open.
    if (!self) co_return;
    if (choice.toString() == QLatin1String("discard")) {
        close();
    } else if (choice.toString() == QLatin1String("save")) {
        const bool stored = co_await kavlo::guarded(this, save());
        // The fields stay usable while the save runs, so something may have been typed since. The
        // page closes only if the save succeeded and nothing is unsaved now; otherwise the user
        // stays with the message save() has shown.
        if (self && stored && !form_.dirty()) close();
    }
}

// Prints or shares the stored document. It needs a print function, a store and a save made in this
// editor, then an organisation name, which is checked first so that an incomplete header does not
// cause a save for nothing.
QCoro::Task<> InstDocumentEditor::printSaved(QString action) {
    if (!in_.print || !in_.books || !form_.savedOnce() || saving_) co_return;
    QPointer<InstDocumentEditor> self(this);
    TextMap profile;
    try {
        profile = loadOrgInfo(*in_.books);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the organisation profile could not be read:" << e.what();
        message(t("save_failed_retry"), kavlo::kSnackFailureFill);
        co_return;
    }
    // A name of spaces counts as missing. The user is told that the header is incomplete, and
    // nothing is saved or printed.
    if (profile.valueOr(QStringLiteral("name")).trimmed().isEmpty()) {
        const QString lang = in_.language;
        co_await kavlo::guarded(this, showKavloDialogValue(this, [lang]() -> QWidget* {
            auto* body = kavlo::label(L::t(lang, "header_incomplete"), kavlo::kBody);
            body->setObjectName(QStringLiteral("instHeaderIncomplete"));
            body->setWordWrap(true);
            auto* close = new KavloButton(L::t(lang, "close"), [body] { closeKavloModal(body, QVariant()); });
            KavloDialog::Options o;
            o.body = body;
            o.actions = {close};
            return new KavloDialog(o);
        }));
        co_return;
    }
    // Only a stored document is printed: an edit not saved yet goes through the whole save first.
    if (form_.dirty()) {
        const bool stored = co_await kavlo::guarded(this, save());
        if (!self || !stored) co_return;
    }
    const EditorPrinted printed = co_await kavlo::guarded(this, in_.print(this, form_.document().id, action));
    if (!self) co_return;
    // Printing can give the document a serial in the store. The form must learn of it, or its copy
    // would lack a value the stored one has. This is done before the error is looked at, since a
    // serial may have been given even when the printing then failed.
    if (!printed.serial.isEmpty()) form_.serialGiven(printed.serial);
    if (printed.error) message(t("inst_doc_print_failed") + QStringLiteral(": ") + *printed.error, kavlo::kSnackFailureFill);
}

// The option values "print" and "share" are not shown to the user; the chosen one is handed on
// unchanged to in_.print as its action. Closing the menu without a choice does nothing.
QCoro::Task<> InstDocumentEditor::choosePrint() {
    QVector<CompactOption<QString>> options{
        {QStringLiteral("print"), t("print"), {}, kavlo::icon(kavlo::Icon::print), {}, {}},
        {QStringLiteral("share"), t("share"), {}, kavlo::icon(kavlo::Icon::upload), {}, {}},
    };
    QPointer<InstDocumentEditor> self(this);
    const std::optional<QString> chosen = co_await kavlo::guarded(this, showCompactOptions<QString>(printMenu_, options));
    if (self && chosen) co_await kavlo::guarded(this, printSaved(*chosen));
}

// Null for a name the current form has not built. loadRefs() relies on this, as the simple sale
// has no "taxRate" field.
KavloField* InstDocumentEditor::field(const QString& name) const {
    const auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : it->second;
}

// Only the rows of the simple sale have a quantity field and a warning label. On the formal form,
// or for an index past the last row, this gives null and lineWarning() an empty text.
QLineEdit* InstDocumentEditor::qtyField(std::size_t line) const { return line < qtyFields_.size() ? qtyFields_[line] : nullptr; }

QString InstDocumentEditor::lineWarning(std::size_t line) const {
    return line < lineWarnings_.size() ? lineWarnings_[line]->text() : QString();
}

QString InstDocumentEditor::totalText() const { return total_ ? total_->text() : QString(); }

// Escape goes through leave(), so unsaved changes are asked about just as with the back button.
// The event is accepted so that it does not travel on to a parent widget, which might act on it
// too.
void InstDocumentEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        leave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Opening ----------------------------------------------------------------------------------------

QWidget* makeInstitutionDocumentEditor(InstDocumentEditorInputs inputs) { return new InstDocumentEditor(std::move(inputs)); }

// Opens the editor as a page over `from` and returns without waiting; the return value says only
// whether it was opened. When no Navigator is found the answer is false and the caller's onClose
// is not called.
bool openInstitutionDocumentEditor(QWidget* from, InstDocumentEditorInputs inputs) {
    Navigator* navigator = from ? Navigator::of(from) : nullptr;
    if (!navigator) return false;
    QPointer<Navigator> nav(navigator);
    // The caller's onClose is taken out before it is replaced by one that pops the page first and
    // then calls it with the result. The QPointer covers a Navigator deleted before the editor
    // closes.
    std::function<void(bool)> done = std::move(inputs.onClose);
    inputs.onClose = [nav, done](bool saved) {
        if (nav) nav->pop();
        if (done) done(saved);
    };
    navigator->push(new InstDocumentEditor(std::move(inputs)));
    return true;
}

// Like openInstitutionDocumentEditor(), but the caller can wait for the outcome: the saved flag
// travels as the value of the pop. A page removed without a value counts as not saved. The onClose
// in `inputs` is replaced here, so one set by the caller is not called.
QCoro::Task<bool> editInstitutionDocument(QWidget* from, InstDocumentEditorInputs inputs) {
    Navigator* navigator = from ? Navigator::of(from) : nullptr;
    if (!navigator) co_return false;
    QPointer<Navigator> nav(navigator);
    inputs.onClose = [nav](bool saved) {
        if (nav) nav->pop(QVariant(saved));
    };
    const std::optional<bool> saved =
        co_await kavlo::guarded(from, navigator->pushForResult<bool>(new InstDocumentEditor(std::move(inputs))));
    co_return saved.value_or(false);
}

// Gathers the inputs shared by the places that open the editor. onClose and print are left unset
// for the caller; without a print function the page has no print button.
InstDocumentEditorInputs institutionEditorInputs(const modules::ModuleServices& services, const QString& language,
                                                 const QString& currency, const QString& docType,
                                                 std::optional<InstDocument> existing) {
    InstDocumentEditorInputs in;
    in.books = services.books;
    in.clock = services.clock;
    in.language = language;
    in.currency = currency;
    in.docType = docType;
    in.existing = std::move(existing);
    // The workspace tab's title names the open document.
    in.publishDocNo = [](const QString& docNo) { desktopOpenDocNo().setValue(docNo); };
    // Without an application state the rights and the actor keep the defaults of
    // InstDocumentEditorInputs. The owner is written as the fixed word "owner", not by name, and
    // other users by their current name.
    if (const AppState* state = services.state) {
        in.canProducts = state->instHasInventory();
        in.canServices = state->instHasProjects();
        in.actor = state->role() == UserRole::owner ? QStringLiteral("owner") : state->currentUserName();
    }
    return in;
}

}  // namespace kavlo::institution
