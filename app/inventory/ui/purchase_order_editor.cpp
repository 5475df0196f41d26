/*
 * Builds the form for a purchase order and turns what is typed there into an OrderDraft for the
 * commit. The constructor loads an existing order into the same widgets and line drafts that a new
 * order starts with, so both follow one path afterwards. Lines live in lines_ as typed text:
 * addLine appends or merges, showLines redraws them all, and draft() copies them out. A name the
 * product list lacks takes a detour through a small dialog and comes back to addLine. Choosing a
 * product refills the units and price, and choosing a box or credit refreshes the balance line.
 * Saving closes the dialog with true once the order is stored.
 */
#include "inventory/ui/purchase_order_editor.h"

#include "inventory/core/inventory_view.h"
#include "inventory/core/product_save.h"
#include "inventory/ui/inventory_texts.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "payments/core/payment_boxes.h"
#include "stock/core/product_units.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kavlo::inventory {

using namespace kavlo::layout;

// Looks the text up in the language given with the inputs, so the form stays in one language for
// as long as it is open.
QString PurchaseOrderEditor::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

namespace {
// Makes a labelled field with a starting text and an object name. It has no parent yet: the caller
// must put it into a layout that is attached to a widget.
KavloField* field(const QString& label, const QString& text, const char* name) {
    auto* f = new KavloField(kavloInputDecoration(label));
    f->setText(text);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// Trims the name and returns a pointer into the given vector, or null when liveProductNamed finds
// nothing. The pointer dies when the vector grows, so don't keep one across the push_back into
// in_.products.
const Json* productNamed(const std::vector<Json>& products, const QString& name) {
    const std::optional<std::size_t> i = liveProductNamed(products, name.trimmed());
    return i ? &products[*i] : nullptr;
}
}  // namespace

// Builds the widgets first, then loads the order's lines, and fills units, lines and box balance
// last, because those three steps read widgets made along the way. Without an order, an empty JSON
// object stands in, so the reads of credit, due date and note need no branch of their own.
PurchaseOrderEditor::PurchaseOrderEditor(OrderEditorInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("purchaseOrderEditor"));
    const Json order = in_.order.value_or(Json::object());

    // The first entry is a prompt with empty data. draft() finds neither prefix in it and sets no
    // supplier.
    supplier_ = new QComboBox;
    supplier_->setObjectName(QStringLiteral("orderSupplier"));
    supplier_->addItem(t("select_supplier"), QString());
    // party is a position in in_.suppliers, not in the combo box, which has the prompt on top and
    // leaves out deleted and trashed suppliers. With suppliers 0 and 1 deleted and party 2, the
    // supplier lands at combo index 1, which is count() - 1 right after it is added.
    const std::optional<std::size_t> party = in_.order ? purchaseParty(order, in_.suppliers) : std::nullopt;
    for (std::size_t i = 0; i < in_.suppliers.size(); ++i) {
        const Json& s = in_.suppliers[i];
        if (Audit::isDeleted(s) || Audit::isTrashed(s)) continue;
        const QString id = json::textForm(s, "id");
        // The prefix tells draft() which key it gets: "id:" for a supplier with an id, "name:" for
        // one without. draft() cuts them off by length, 3 and 5 characters, so a changed prefix
        // must be changed there too.
        supplier_->addItem(json::text(s, "name"), id.isEmpty() ? QStringLiteral("name:") + json::text(s, "name") : QStringLiteral("id:") + id);
        if (party && *party == i) supplier_->setCurrentIndex(supplier_->count() - 1);
    }
    credit_ = new QCheckBox(t("on_credit"));
    credit_->setObjectName(QStringLiteral("orderCredit"));
    credit_->setChecked(json::boolean(order, "onCredit"));
    box_ = new QComboBox;
    box_->setObjectName(QStringLiteral("orderBox"));
    const BoxCheck boxes = in_.boxes ? in_.boxes() : BoxCheck{};
    for (const QString& key : payments::PaymentBoxes::allBoxes(boxes.banks))
        box_->addItem(payments::PaymentBoxes::label(key, in_.language, boxes.banks), key);
    // An order on credit was not paid from a box, so there is none to choose again. findData gives
    // -1 for a box the list does not hold, and the first entry then stays chosen.
    if (in_.order && !json::boolean(order, "onCredit")) {
        const int at = box_->findData(payments::PaymentBoxes::boxOfPayment(order));
        if (at >= 0) box_->setCurrentIndex(at);
    }
    due_ = field(t("udebt_due_date") + QStringLiteral(" (yyyy-MM-dd)"), json::text(order, "debtDueDate"), "orderDue");
    note_ = field(t("note"), json::text(order, "note"), "orderNote");
    boxLine_ = kavlo::label(QString(), kavlo::kSecondary);
    boxLine_->setObjectName(QStringLiteral("orderBoxLine"));

    product_ = new QComboBox;
    product_->setObjectName(QStringLiteral("orderProduct"));
    // Editable, so that a name outside the list can be typed; addLine then offers to make the
    // product.
    product_->setEditable(true);
    for (const Json& p : in_.products)
        if (isLiveProduct(p) && json::text(p, "status") != QLatin1String("trashed")) product_->addItem(json::text(p, "name"));
    unit_ = new QComboBox;
    unit_->setObjectName(QStringLiteral("orderUnit"));
    // Connected after the list is filled. The first item added becomes the current one, and a
    // signal at that moment would run fillUnits before unit_ and price_ exist.
    connect(product_, &QComboBox::currentTextChanged, this, [this] { fillUnits(); });
    qty_ = field(t("quantity"), QStringLiteral("1"), "orderQty");
    price_ = field(t("buy_price"), QString(), "orderPrice");
    // The product's buy price fills the field: a seller's field hides its characters, as the
    // product sheet's buy field does.
    if (!in_.canSeeCost) price_->lineEdit()->setEchoMode(QLineEdit::Password);
    expiry_ = field(t("expiry_date") + QStringLiteral(" (yyyy-MM-dd)"), QString(), "orderExpiry");
    auto* add = new KavloButton(t("add"), [this] { addLine(); });
    add->setObjectName(QStringLiteral("orderAddLine"));
    add->setVariant(KavloButtonVariant::soft);

    // The lines get a host of their own, so showLines can empty and refill this layout without
    // touching the fields around it.
    auto* lines = new QWidget;
    linesHost_ = new QVBoxLayout(lines);
    linesHost_->setContentsMargins(0, 0, 0, 0);

    for (const Json& line : in_.order ? purchaseLines(order) : std::vector<Json>{}) {
        OrderLineDraft d;
        d.product = json::text(line, "product");
        const Json* product = productNamed(in_.products, d.product);
        // A missing, zero or negative factor counts as 1, the base unit.
        const qint64 factor = std::max<qint64>(1, json::whole(line, "factor", 1));
        // Starts from the unit as the line stored it, which is what remains when the product or
        // its pack is gone. A product's unit replaces it when the factor agrees and, for packs,
        // the name too: a line in "box" of 12 takes the product's "box" of 12, but not a "carton"
        // of 12. At factor 1 the name may differ.
        d.unit = stock::SaleUnit{json::text(line, "unit"), factor, {}};
        if (product)
            for (const stock::SaleUnit& u : stock::ProductUnits::units(*product))
                if (u.factor == factor && (factor == 1 || u.name == d.unit.name)) d.unit = stock::ProductUnits::stored(*product, u);
        // Purchase lines count their base units in "quantity" (sale lines in "qty").
        d.qtyText = QString::number(stock::ProductUnits::isPackLine(line) ? json::whole(line, "unitQty") : json::whole(line, "quantity"));
        // The price is the one for the line's unit, matching the quantity above, which counts
        // packs on a pack line and base units otherwise.
        d.priceText = plainNumber(stock::ProductUnits::unitPriceOf(line));
        d.expiry = json::textForm(line, "expiry");
        d.batchNumber = json::textForm(line, "batchNumber");
        // The form has no widget for these keys. They travel in the draft line, so draft() hands
        // them back along with what was edited.
        for (const char* key : {"batchId", "batchIds"})
            if (line.contains(key)) d.kept[key] = line[key];
        lines_.push_back(std::move(d));
    }

    auto* cancel = new KavloButton(t("cancel"), [this] { closeKavloModal(this); });
    cancel->setVariant(KavloButtonVariant::outline);
    auto* saveButton = new KavloButton(t("save"), [this] { save(); });
    saveButton->setObjectName(QStringLiteral("orderSave"));
    // Connected after the box and the credit mark have been set from the order, so loading sets
    // off no balance reads; the call at the end of the constructor does the first one.
    connect(box_, &QComboBox::currentIndexChanged, this, [this] { updateBoxLine(); });
    connect(credit_, &QCheckBox::toggled, this, [this] { updateBoxLine(); });

    // Owned by the editor until a dialog's action bar takes them (shown there).
    actions_ = {cancel, saveButton};
    // The buttons are in none of the editor's layouts. As visible children they would be drawn
    // over its top left corner, so they stay hidden until showPurchaseOrderEditor shows them in
    // the dialog.
    for (QWidget* action : actions_) {
        action->setParent(this);
        action->hide();
    }
    Column{Row{grow(supplier_), credit_}.spacing(gap::sm),
           Row{grow(box_), boxLine_}.spacing(gap::sm),
           Row{due_, note_},
           Row{grow(product_, 3), grow(unit_, 1)}.spacing(gap::sm),
           Row{qty_, price_, expiry_, add}.spacing(gap::sm),
           lines}
        .spacing(gap::sm)
        .margins(gap::lg)
        .attach(this);
    fillUnits();
    showLines();
    updateBoxLine();
}

// Runs whenever the product text changes, typing included. A known product fills its units and
// puts its buy price in the price field, replacing what was there. An unknown name gets a single
// "piece" and leaves the price alone.
void PurchaseOrderEditor::fillUnits() {
    unit_->clear();
    const Json* product = productNamed(in_.products, product_->currentText());
    if (!product) {
        unit_->addItem(t("piece"), 1);
        return;
    }
    // addLine picks the unit by its index in this list, so both must build it with the same
    // units() call and in the same order.
    for (const stock::SaleUnit& u : stock::ProductUnits::units(*product, t("piece")))
        unit_->addItem(u.name, QVariant::fromValue(qint64(u.factor)));
    price_->setText(plainNumber(json::number(*product, "buyPrice")));
}

void PurchaseOrderEditor::addLine() {
    const QString name = product_->currentText().trimmed();
    if (name.isEmpty()) return;
    // An unknown name leaves here without a line. addUnknownProduct calls addLine again once the
    // product is in the list, and that second call passes this check.
    if (!productNamed(in_.products, name)) {
        addUnknownProduct(name);
        return;
    }
    OrderLineDraft d;
    d.product = name;
    if (const Json* product = productNamed(in_.products, name)) {
        const std::vector<stock::SaleUnit> units = stock::ProductUnits::units(*product, t("piece"));
        // An empty unit box has index -1, which the clamp turns into 0, the first unit.
        const int at = std::clamp(unit_->currentIndex(), 0, int(units.size()) - 1);
        d.unit = stock::ProductUnits::stored(*product, units[std::size_t(at)]);
    }
    d.qtyText = qty_->text();
    d.priceText = price_->text();
    d.expiry = expiry_->text();
    // The line sheet's check: a whole quantity of at least 1 and a finite price of 0 or more.
    if (!storedLine(d)) {
        // The message goes to the quantity field whichever part of the line was turned down, and
        // to lastError_ for callers that ask for it.
        lastError_ = messageText(in_.language, {QStringLiteral("purchase_line_invalid"), {{QStringLiteral("{name}"), name}}});
        qty_->setErrorText(lastError_);
        return;
    }
    qty_->setErrorText({});
    lastError_.clear();
    // One line per product: a product already on the order adds to its line.
    for (OrderLineDraft& line : lines_) {
        if (line.product.trimmed() != name || line.unit.factor != d.unit.factor) continue;
        line.qtyText = QString::number(line.qtyText.toLongLong() + d.qtyText.trimmed().toLongLong());
        line.priceText = d.priceText;
        showLines();
        return;
    }
    lines_.push_back(std::move(d));
    showLines();
}

// Asks for the missing product's prices in a dialog, stores it, then selects it and adds the line.
// The name comes by value because this coroutine outlives the addLine call whose local string it
// was given.
QCoro::Task<> PurchaseOrderEditor::addUnknownProduct(QString name) {
    if (!in_.services) co_return;
    // Shared by the coroutine and the dialog's save button: the button writes the texts, and the
    // coroutine reads them after the dialog has closed.
    auto texts = std::make_shared<OrderProductForm>();
    const QString language = in_.language;
    const QString currency = in_.currency;
    const QVariant answer = co_await kavlo::guarded(this, showKavloDialogValue(this, [texts, name, language, currency]() -> QWidget* {
        auto tr = [&language](const char* key) { return KavloLocalizations::t(language, key); };
        auto* body = new QWidget;
        KavloField* nameField = field(tr("item_name"), name, "newProductName");
        KavloField* buy = field(tr("buy_price") + QStringLiteral(" (") + currency + QLatin1Char(')'), {}, "newProductBuy");
        KavloField* sell1 = field(tr("sell_price") + QStringLiteral(" 1"), {}, "newProductSell1");
        KavloField* sell2 = field(tr("sell_price") + QStringLiteral(" 2"), {}, "newProductSell2");
        KavloField* sell3 = field(tr("sell_price") + QStringLiteral(" 3"), {}, "newProductSell3");
        KavloField* level = field(tr("low_stock_threshold"), QStringLiteral("0"), "newProductLow");
        level->setHelperText(tr("low_stock_threshold_hint"));
        auto* cancel = new KavloButton(tr("cancel"), [body] { closeKavloModal(body, false); });
        cancel->setVariant(KavloButtonVariant::outline);
        // Copies the texts out before closing, because the fields belong to the dialog and may be
        // gone when the coroutine resumes. The name is among them, so it may differ from the one
        // first typed; later steps use made.name.
        auto* save = new KavloButton(tr("save"), [=] {
            *texts = {nameField->text(), buy->text(), sell1->text(), sell2->text(), sell3->text(), level->text()};
            closeKavloModal(body, true);
        });
        save->setObjectName(QStringLiteral("newProductSave"));
        Column{kavlo::label(tr("item_not_in_inventory"), kavlo::kSecondary, nullptr, {.wordWrap = true}), nameField, buy,
               Row{sell1, sell2, sell3}, level, Row{Stretch{}, cancel, save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .attach(body);
        KavloDialog::Options o;
        o.title = tr("add_item");
        o.body = body;
        o.maxWidth = 480;
        return new KavloDialog(o);
    }));
    // A dialog closed without an answer gives an invalid QVariant, which reads as false just like
    // cancel.
    if (!answer.toBool()) co_return;
    InventoryServices services = in_.services();
    // The callback lets the save ask whether the editor still exists. It holds a QPointer rather
    // than the bare pointer, so it can be asked even after the editor is destroyed.
    QPointer<PurchaseOrderEditor> self(this);
    const OrderProductResult made =
        co_await kavlo::guarded(this, addProductFromOrder(services, *texts, [self] { return !self.isNull(); }));
    if (made.outcome == InventoryOutcome::refused || made.outcome == InventoryOutcome::failed) {
        lastError_ = messageText(in_.language, made.message);
        showAppSnack(this, toneSnack(lastError_, kavlo::Token::danger));
        co_return;
    }
    // Any other outcome ends quietly, with no message and no line.
    if (made.outcome != InventoryOutcome::done) co_return;
    // The line goes to the product made (or found in the list, the trash included).
    if (!made.existed) in_.products.push_back(made.record);
    if (!productNamed(in_.products, made.name)) co_return;  // a product in the trash takes no line
    if (product_->findText(made.name) < 0) product_->addItem(made.name);
    product_->setCurrentText(made.name);
    // Needed even though setCurrentText can trigger it: when the typed name is already the current
    // text, no change is signalled, and the unit and price would still be those of an unknown
    // product. addLine then reads the price filled in here and the quantity typed earlier.
    fillUnits();
    addLine();
}

// Throws away all rows and builds them again from lines_, total included. Call it after every
// change to lines_.
void PurchaseOrderEditor::showLines() {
    while (QLayoutItem* item = linesHost_->takeAt(0)) {
        // deleteLater rather than delete, because this may run inside the click of a row's own
        // delete button, which must outlive its handler. The layout item is no longer owned by the
        // layout after takeAt, so it is deleted here.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    double total = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // A line that storedLine turns down, such as a loaded one without a valid quantity, is
        // still listed, with its raw quantity text and 0 in the total.
        const std::optional<Json> stored = storedLine(lines_[i]);
        const double lineTotal = stored ? json::number(*stored, "total") : 0;
        total += lineTotal;
        auto* row = new QWidget;
        // The captured index holds only until the next rebuild, which each removal does at once.
        // The range check covers a click on an old row still waiting to be deleted.
        auto* remove = new KavloButton(t("delete"), [this, i] {
            if (i < lines_.size()) lines_.erase(lines_.begin() + std::ptrdiff_t(i));
            showLines();
        });
        remove->setVariant(KavloButtonVariant::soft);
        remove->setTone(KavloTone::danger);
        const QString label = lines_[i].product + QStringLiteral("  \u00D7") + (stored ? purchaseQtyLabel(*stored, in_.language) : lines_[i].qtyText);
        // Lines show no decimals but add up unrounded: a line of 7.20 reads 7 and still puts 7.20
        // into the total below.
        auto* lineTotalLabel = kavlo::label(money(lineTotal, 0), kavlo::kStrongLabel);
        lineTotalLabel->setObjectName(QStringLiteral("orderLineTotal"));
        Row{grow(kavlo::label(label, kavlo::kBody)), lineTotalLabel, remove}.spacing(gap::sm).attach(row);
        linesHost_->addWidget(row);
    }
    auto* totalLabel = kavlo::label(t("total") + QStringLiteral(": ") + money(total, 2), kavlo::kStrongLabel);
    totalLabel->setObjectName(QStringLiteral("orderTotal"));
    linesHost_->addWidget(totalLabel);
}

QString PurchaseOrderEditor::money(double amount, int decimals) const {
    // The lines' and the order's totals are buying costs.
    if (!in_.canSeeCost) return hiddenFigure();
    return ltrIsolate(QString::number(amount, 'f', decimals) + QLatin1Char(' ') + in_.currency);
}

QString PurchaseOrderEditor::boxLine() const { return boxLine_->text(); }

// On credit no box pays, so the box is disabled and its balance cleared. Otherwise the balances
// are asked for anew each time, not kept from when the form opened.
void PurchaseOrderEditor::updateBoxLine() {
    box_->setEnabled(!credit_->isChecked());
    if (credit_->isChecked()) {
        boxLine_->clear();
        return;
    }
    const BoxCheck boxes = in_.boxes ? in_.boxes() : BoxCheck{};
    const QString key = box_->currentData().toString();
    // A supervisor without the cash-box grant does not read box balances.
    const QString figure = !in_.canSeeBoxes ? hiddenFigure()
                           : boxes.balances   ? QString::number(boxes.balances().valueOf(key), 'f', 2) + QLatin1Char(' ') + in_.currency
                                              : QString();
    // Shows the hidden figure for a role that may not see boxes, the chosen box's balance with the
    // currency, or nothing when no balance source was given.
    boxLine_->setText(figure);
}

// Collects the form as it stands and checks nothing; lines go along as typed text. The edit id is
// set just for an existing order, which is how the draft tells an edit from a new order.
OrderDraft PurchaseOrderEditor::draft() const {
    OrderDraft d;
    if (in_.order) d.editId = json::textForm(*in_.order, "id");
    const QString chosen = supplier_->currentData().toString();
    if (chosen.startsWith(QLatin1String("id:"))) d.supplierId = chosen.mid(3);
    if (chosen.startsWith(QLatin1String("name:"))) d.supplierName = chosen.mid(5);
    d.onCredit = credit_->isChecked();
    d.box = box_->currentData().toString();
    // An empty box list has no current data, so the order falls back to the "cash" box.
    if (d.box.isEmpty()) d.box = QStringLiteral("cash");
    d.dueDate = due_->text().trimmed();
    d.note = note_->text();
    d.lines = lines_;
    return d;
}

// Commits the draft and closes the dialog with true when it is stored. On failure the form stays
// open with its content, so the user can correct it and save again.
QCoro::Task<bool> PurchaseOrderEditor::save() {
    if (saving_ || !in_.services) co_return false;
    // Set before the first wait, so a second click while the commit runs returns false instead of
    // storing the order twice.
    saving_ = true;
    InventoryServices services = in_.services();
    BoxCheck boxes = in_.boxes ? in_.boxes() : BoxCheck{};
    boxes.currency = in_.currency;
    QPointer<PurchaseOrderEditor> self(this);
    // draft() is evaluated as the commit is called, so typing during the wait does not change what
    // is being saved.
    const InventoryResult result =
        co_await kavlo::guarded(this, commitOrder(services, draft(), boxes, [self] { return !self.isNull(); }));
    saving_ = false;
    if (result.ok()) {
        closeKavloModal(this, true);
        co_return true;
    }
    if (result.outcome == InventoryOutcome::ignored) co_return false;
    // A copy, so its arguments can be masked. A message about the box can carry the available
    // balance, which a role that may not see boxes must not learn from an error either.
    InventoryMessage message = result.message;
    if (!in_.canSeeBoxes)
        for (auto& [name, value] : message.args)
            if (name == QLatin1String("{available}")) value = hiddenFigure();
    lastError_ = messageText(in_.language, message);
    showAppSnack(this, toneSnack(lastError_, kavlo::Token::danger));
    co_return false;
}

QString PurchaseOrderEditor::title() const { return t(in_.order ? "edit" : "purchase_order"); }

// Opens the editor in a dialog and waits for its answer; closing without saving gives false. The
// dialog gets the editor's buttons, which must be shown explicitly because the constructor hid
// them.
QCoro::Task<bool> showPurchaseOrderEditor(QWidget* context, OrderEditorInputs inputs) {
    const QVariant v = co_await kavlo::guarded(context, showKavloDialogValue(context, [inputs = std::move(inputs)]() -> QWidget* {
        KavloDialog::Options o;
        auto* editor = new PurchaseOrderEditor(inputs);
        o.title = editor->title();
        o.body = editor;
        o.actions = editor->actions();
        o.maxWidth = 720;
        o.showClose = true;
        auto* dialog = new KavloDialog(o);
        for (QWidget* action : o.actions) action->show();
        return dialog;
    }));
    co_return v.isValid() && v.toBool();
}

}  // namespace kavlo::inventory
