/*
 * Runs the cashier's sale window: products found by typing or scanning go through an add sheet
 * into cart_, and save() turns the cart, the payment choice and the customer fields into one
 * request for the data source. A change to the cart ends in rebuildCart(), which redraws the rows
 * and the totals. List rows hold indexes into found_ and recent_, so each vector is replaced
 * together with its list. Waits go through kavlo::guarded and callbacks hold a QPointer, because
 * the dialog can be closed meanwhile. Returns work apart from the cart, on a copy of an earlier
 * invoice's lines.
 */
#include "cashdesk/ui/new_sale_dialog.h"

#include "cashdesk/core/desk_sale.h"
#include "l10n/kavlo_localizations.h"
#include "l10n/unit_names.h"
#include "shop/ui/payment_method_picker.h"
#include "stock/ui/free_line_dialog.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "widgets/barcode_wedge.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kavlo::cashdesk {

namespace {
constexpr int kShownResults = 60;  // the list shows the first ones; typing narrows it

// A sheet over the dialog: its body, a close button that takes it away, and its one action.
KavloDialog* sheet(const QString& title, QWidget* body, KavloButton* close, KavloButton* action, const QString& name) {
    KavloDialog::Options options;
    options.title = title;
    options.body = body;
    options.actions = {close, action};
    auto* dialog = new KavloDialog(options);
    dialog->setObjectName(name);
    // A press may come when the dialog is already destroyed. The QPointer turns null then, where a
    // raw pointer would dangle.
    QPointer<KavloDialog> guard(dialog);
    close->setOnPressed([guard] {
        if (guard) closeKavloModal(guard);
    });
    return dialog;
}
}

QString NewSaleDialog::t(const char* key) const { return KavloLocalizations::t(inputs_.language, key); }

// The three strings are passed by position, so swapping two of them would still compile and show
// only as wrong labels in the add sheet.
CartAddWords NewSaleDialog::words() const { return {t("piece"), t("sale_mode_retail"), t("sale_mode_wholesale")}; }

void NewSaleDialog::say(const QString& text, bool failure) {
    showAppSnack(this, KavloSnack{text, QColor(failure ? kavlo::kSnackFailureFill : kavlo::kSnackSuccessFill),
                                  failure ? 4000 : 3000, {}, {}});
}

QString NewSaleDialog::saleMessage(const QString& lang, const SaleRefusal& r) {
    auto tx = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    switch (r.kind) {
    case SaleRefusal::Kind::noLines: return tx("cd_cart_empty");
    // This text is filled through arg(), so its translation needs a %1 marker, while the two stock
    // messages below look for the literal {items}. A translation with the other marker would show
    // no item names.
    case SaleRefusal::Kind::badQuantity: return tx("cd_bad_qty").arg(r.items.join(QStringLiteral(", ")));
    case SaleRefusal::Kind::badPaid: return tx("cd_bad_paid");
    case SaleRefusal::Kind::insufficientStock:
        return tx("stock_changed_recheck").replace(QStringLiteral("{items}"), r.items.join(QStringLiteral("\u060C ")));
    case SaleRefusal::Kind::expiryBlocked:
        return tx("inst_expiry_blocked").replace(QStringLiteral("{items}"), r.items.join(QStringLiteral("\u060C ")));
    case SaleRefusal::Kind::creditConflict: return tx("cd_credit_conflict");
    case SaleRefusal::Kind::refusedByData: return tx("cd_changed_elsewhere");
    case SaleRefusal::Kind::writeFailed: return tx("save_failed_retry");
    }
    // The switch has no default, so a compiler that checks enum switches can report a kind added
    // later. Since each case returns, this line serves a value outside the enumerators.
    return tx("save_failed_retry");
}

QString NewSaleDialog::returnMessage(const QString& lang, const ReturnRefusal& r) {
    auto tx = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    switch (r.kind) {
    // The empty text means silence: openReturn() shows no snack for it, and a sheet with all its
    // counts at 0 is not sent to the source in the first place.
    case ReturnRefusal::Kind::nothingToReturn: return {};
    case ReturnRefusal::Kind::badQuantity: return tx("cd_bad_qty").arg(r.items.join(QStringLiteral(", ")));
    case ReturnRefusal::Kind::saleMissing: return tx("cd_changed_elsewhere");
    case ReturnRefusal::Kind::aboveSold: return tx("cd_above_sold").arg(r.items.join(QStringLiteral("\u060C ")));
    case ReturnRefusal::Kind::refusedByData: return tx("cd_changed_elsewhere");
    case ReturnRefusal::Kind::writeFailed: return tx("cd_save_failed");
    }
    return tx("cd_save_failed");
}

// The order of the steps matters. The pages and the bottom bar create the widgets that
// chooseStatus(), rebuildCart() and search() write to, so they are built before those calls. The
// event filter comes last because it reads search_ and results_ for events of the whole
// application and would meet null pointers earlier.
NewSaleDialog::NewSaleDialog(SellerDataSource& source, NewSaleInputs inputs, QWidget* parent)
    : QWidget(parent), source_(source), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("newSaleDialog"));
    setMinimumSize(560, 420);
    QPointer<NewSaleDialog> self(this);
    tabs_ = new KavloSegmented({{{}, t("cd_tab_details"), 0}, {{}, t("cd_tab_pay"), 1}, {{}, t("cd_tab_return"), 2},
                                {{}, t("cd_tab_note"), 3}},
                               0,
                               [self](const QVariant& v) {
                                   if (self) self->showTab(v.toInt());
                               },
                               this);
    tabs_->setObjectName(QStringLiteral("newSaleTabs"));
    // A page's index is its tab's value: details 0, payment 1, return 2, note 3. showTab() gives
    // the same number to the tabs and to this stack, so a page inserted or moved needs the tab
    // values and the tests in showTab() changed with it.
    pages_ = new QStackedWidget(this);
    // Built in the order of the tabs (the order the keyboard's Tab goes through them).
    pages_->addWidget(buildDetailsPage());
    pages_->addWidget(buildPaymentPage());
    pages_->addWidget(buildReturnPage());
    pages_->addWidget(buildNotePage());
    QWidget* bottom = buildBottomBar();

    // Shown inside the dialog until a holder takes it (the popup puts it in its action bar, always
    // in sight below every tab).
    kavlo::layout::Column{tabs_, kavlo::layout::grow(pages_), bottom}.spacing(kavlo::layout::gap::md).attach(this);
    // Brings the payment page into a consistent start: the paid text becomes the empty cart's
    // total, 0, and the paid and customer fields, which their builder left visible, are hidden.
    chooseStatus(SellerPayStatus::paid);
    rebuildCart();
    // The search field is empty too, so the answer passes the check in search() and fills the
    // list. The list itself stays hidden until something is typed.
    search(QString());
    listenToTheWedge();
}

// Details: the search row, what it found, then the cart.
QWidget* NewSaleDialog::buildDetailsPage() {
    auto* details = new QWidget(pages_);
    // Comes first because buildSearchRow() also creates results_, which the column below places
    // under the row.
    QWidget* searchRow = buildSearchRow(details);
    auto* divider = new QWidget(details);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, kavlo::color(kavlo::Token::divider));
    divider->setPalette(line);
    // Created without a parent, because QScrollArea::setWidget() below takes ownership of it.
    cartBox_ = new QWidget;
    cartBox_->setAutoFillBackground(false);
    cartRows_ = new QVBoxLayout(cartBox_);
    cartRows_->setContentsMargins(0, 0, 0, 0);
    cartRows_->setSpacing(kavlo::layout::gap::sm);
    // The scroll area stretches the box to its own height. Without the top alignment, a cart of
    // two lines would be spread over that height.
    cartRows_->setAlignment(Qt::AlignTop);
    emptyCart_ = kavlo::label(t("cd_empty_cart"), 14, QFont::Normal, kavlo::color(kavlo::Token::muted), details);
    emptyCart_->setObjectName(QStringLiteral("newSaleEmptyCart"));
    emptyCart_->setAlignment(Qt::AlignCenter);
    auto* cartScroll = new QScrollArea(details);
    cartScroll->setWidgetResizable(true);
    cartScroll->setFrameShape(QFrame::NoFrame);
    cartScroll->setWidget(cartBox_);
    cartScroll->viewport()->setAutoFillBackground(false);
    kavlo::layout::Column{searchRow, results_, divider, emptyCart_, kavlo::layout::grow(cartScroll)}
        .spacing(kavlo::layout::gap::sm)
        .attach(details);
    return details;
}

// The search field, with the scan and free-line buttons beside it when there are such, and the list
// of what it finds (results_, which the page places under it); the row for the top of `details`.
QWidget* NewSaleDialog::buildSearchRow(QWidget* details) {
    QPointer<NewSaleDialog> self(this);
    search_ = new KavloField(kavloInputDecoration(t("cd_search_product"), kavlo::icon(kavlo::Icon::search)), details);
    search_->setObjectName(QStringLiteral("newSaleSearch"));
    results_ = new QListWidget(details);
    results_->setObjectName(QStringLiteral("newSaleResults"));
    results_->setMaximumHeight(240);
    results_->setVisible(false);
    // The signal is textChanged and not textEdited, so that clearing the field from code, after a
    // scan or an added product, also hides the list and starts the search again.
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [self](const QString& q) {
        if (!self) return;
        // Blanks alone hide the list, yet search() gets the text untrimmed, because it compares
        // its query with the field's exact text when the answer arrives.
        self->results_->setVisible(!q.trimmed().isEmpty());
        self->search(q);
    });
    connect(results_, &QListWidget::itemActivated, this, [self](QListWidgetItem* item) {
        // Products without stock and the "no products" row lack the enabled flag and must not open
        // the add sheet.
        if (!self || !(item->flags() & Qt::ItemIsEnabled)) return;
        const int i = item->data(Qt::UserRole).toInt();
        // The product is passed by value, so a later search that replaces found_ does not change
        // what the open sheet sells.
        if (i >= 0 && std::size_t(i) < self->found_.size()) self->showAddSheet(self->found_[std::size_t(i)]);
    });
    // One signal feeds the other, so a click and the keyboard's Enter end in the same handler
    // above.
    connect(results_, &QListWidget::itemClicked, results_, &QListWidget::itemActivated);
    QWidget* searchRow = search_;
    QWidget* freeLine = nullptr;
    // Free lines are offered only with books, since addFreeLine() makes the entry dialog's inputs
    // from them.
    if (inputs_.books) {
        freeLine = new stock::FreeLineButton(inputs_.language, [self] {
            if (self) self->addFreeLine();
        }, details);
        freeLine->setObjectName(QStringLiteral("newSaleFreeLine"));
    }
    // With neither button the bare field is returned as the row. Otherwise the field takes the
    // spare width and the buttons follow it, scan first and free line second.
    if (inputs_.scan || freeLine) {
        std::vector<kavlo::layout::Item> items{kavlo::layout::grow(search_)};
        if (inputs_.scan) {
            auto* scan = new KavloButton(QString(), details);
            scan->setObjectName(QStringLiteral("newSaleScan"));
            scan->setIcon(kavlo::icon(kavlo::Icon::scanner));
            scan->setVariant(KavloButtonVariant::outline);
            scan->setToolTip(t("scan_barcode"));
            scan->setOnPressed([self] {
                if (self) self->scanCode();
            });
            items.emplace_back(scan);
        }
        if (freeLine) items.emplace_back(freeLine);
        searchRow = new QWidget(details);
        kavlo::layout::Row(std::move(items)).spacing(kavlo::layout::gap::sm).attach(searchRow);
    }
    return searchRow;
}

// Payment: how much is paid now, into which box, what is left, and who owes it.
QWidget* NewSaleDialog::buildPaymentPage() {
    QPointer<NewSaleDialog> self(this);
    auto* pay = new QWidget(pages_);
    customer_ = new KavloField(kavloInputDecoration(t("cd_customer_name"), kavlo::icon(kavlo::Icon::person)), pay);
    customer_->setObjectName(QStringLiteral("newSaleCustomer"));
    phone_ = new KavloField(kavloInputDecoration(t("cd_customer_phone"), kavlo::icon(kavlo::Icon::phone)), pay);
    phone_->setObjectName(QStringLiteral("newSalePhone"));
    phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    paid_ = new KavloField(kavloInputDecoration(t("cd_paid") + QStringLiteral(" (") + inputs_.currency + QLatin1Char(')')),
                           pay);
    paid_->setObjectName(QStringLiteral("newSalePaid"));
    paid_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Set before the signal is connected. Afterwards it would run refreshSummary(), which writes
    // to payTotal_, payPaid_ and payRemaining_, and those labels are created further down.
    paid_->setText(QStringLiteral("0"));
    connect(paid_->lineEdit(), &QLineEdit::textChanged, this, [self] {
        if (self) self->refreshSummary();
    });
    oldCredit_ = kavlo::label(QString(), 14, QFont::Bold, kavlo::color(kavlo::Token::warning), pay);
    oldCredit_->setObjectName(QStringLiteral("newSaleOldCredit"));
    oldCredit_->setVisible(false);
    // Name and phone are sent together in the question about old credit, so a change in either one
    // asks again.
    for (KavloField* field : {customer_, phone_}) {
        connect(field->lineEdit(), &QLineEdit::textChanged, this, [self] {
            if (self) self->refreshOldCredit();
        });
    }
    // The values 0, 1 and 2 follow the order of SellerPayStatus (paid, partial, debt), and the
    // callback casts the number straight back. chooseStatus() casts the other way, so reordering
    // the enum would make a tap on "partial" record something else.
    auto* status = new KavloSegmented({{kavlo::icon(kavlo::Icon::checkCircle), t("cd_pay_full"), 0},
                                       {kavlo::icon(kavlo::Icon::timer), t("cd_partial"), 1},
                                       {kavlo::icon(kavlo::Icon::warning), t("cd_pay_debt"), 2}},
                                      0,
                                      [self](const QVariant& v) {
                                          if (self) self->chooseStatus(static_cast<SellerPayStatus>(v.toInt()));
                                      },
                                      pay);
    statusChips_ = status;
    statusChips_->setObjectName(QStringLiteral("newSaleStatus"));
    // Creates picker_, which the column below places, so it has to run before that.
    buildBoxPicker(pay);
    // The summary rows: the label at the start, the amount in bold at the end.
    auto summaryRow = [pay](const QString& label, kavlo::Token tone, const QString& name) {
        auto* row = new QWidget(pay);
        auto* amount = kavlo::label(QString(), 15, QFont::Bold, kavlo::color(tone), row);
        amount->setObjectName(name);
        kavlo::layout::Row{kavlo::label(label, 14, QFont::Normal, kavlo::color(kavlo::Token::inkSoft), row),
                           kavlo::layout::Stretch{}, amount}
            .attach(row);
        // Only the amount is handed back, because refreshSummary() rewrites nothing else. The
        // whole row is reached through parentWidget() when the column is put together.
        return amount;
    };
    payTotal_ = summaryRow(t("cd_invoice_total"), kavlo::Token::ink, QStringLiteral("newSalePayTotal"));
    payPaid_ = summaryRow(t("cd_paid"), kavlo::Token::ink, QStringLiteral("newSalePayPaid"));
    payRemaining_ = summaryRow(t("cd_remaining"), kavlo::Token::danger, QStringLiteral("newSaleRemaining"));
    kavlo::layout::Column{status,
                          picker_,
                          paid_,
                          payTotal_->parentWidget(),
                          payPaid_->parentWidget(),
                          payRemaining_->parentWidget(),
                          oldCredit_,
                          customer_,
                          phone_,
                          kavlo::layout::Stretch{}}
        .spacing(kavlo::layout::gap::sm)
        .attach(pay);
    return pay;
}

// The payment boxes (cash, the wallets and the shop's bank accounts) to pick from, in `pay`.
void NewSaleDialog::buildBoxPicker(QWidget* pay) {
    QPointer<NewSaleDialog> self(this);
    shop::PaymentMethodPicker::Inputs boxes;
    boxes.selected = box_;
    boxes.banks = inputs_.banks;
    boxes.lang = inputs_.language;
    // The picker reports a key, and choosePaymentBox() writes the resulting state back into it, so
    // box_ stays the one record of the choice.
    boxes.onChanged = [self](const QString& key) {
        if (self) self->choosePaymentBox(key);
    };
    // A cashier cannot create bank accounts: the owner adds them from the cash box page.
    boxes.onAddAccount = [self]() -> QCoro::Task<std::optional<payments::BankAccount>> {
        if (self) self->say(self->t("pay_bank_owner_only"));
        // nullopt reports that no account was added. The co_return also makes the lambda a
        // coroutine, which its task return type calls for.
        co_return std::nullopt;
    };
    picker_ = new shop::PaymentMethodPicker(std::move(boxes), pay);
    picker_->setObjectName(QStringLiteral("newSaleBox"));
}

// Returns: the cashier's recent invoices, one opens the return sheet.
QWidget* NewSaleDialog::buildReturnPage() {
    QPointer<NewSaleDialog> self(this);
    auto* returns = new QWidget(pages_);
    QLabel* pick = kavlo::label(t("cd_return_pick"), 15, QFont::Bold, kavlo::color(kavlo::Token::ink), returns);
    invoices_ = new QListWidget(returns);
    invoices_->setObjectName(QStringLiteral("newSaleInvoices"));
    connect(invoices_, &QListWidget::itemClicked, this, [self](QListWidgetItem* item) {
        if (!self) return;
        const int i = item->data(Qt::UserRole).toInt();
        // The invoice is passed by value, since refreshInvoices() may replace recent_ while the
        // return sheet is open.
        if (i >= 0 && std::size_t(i) < self->recent_.size()) self->openReturn(self->recent_[std::size_t(i)]);
    });
    connect(invoices_, &QListWidget::itemActivated, invoices_, &QListWidget::itemClicked);
    kavlo::layout::Column{pick, kavlo::layout::grow(invoices_)}.attach(returns);
    return returns;
}

// Note: the sale's note, and a return's.
QWidget* NewSaleDialog::buildNotePage() {
    auto* notePage = new QWidget(pages_);
    note_ = new QPlainTextEdit(notePage);
    note_->setObjectName(QStringLiteral("newSaleNote"));
    note_->setPlaceholderText(t("cd_note_hint"));
    // The Tab key moves on to the next widget instead of typing a tab character, so the keyboard
    // does not get stuck in the note.
    note_->setTabChangesFocus(true);
    // Room for six lines of text: the line spacing six times, the frame and the document margin on
    // both sides, and 4 pixels to spare. With a spacing of 17, a frame of 1 and a margin of 4 that
    // is 102 + 2 + 8 + 4 = 116.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 6 + 2 * note_->frameWidth() +
                          int(note_->document()->documentMargin() * 2) + 4);
    kavlo::layout::Column{note_, kavlo::layout::Stretch{}}.attach(notePage);
    return notePage;
}

// The bottom bar, below every tab: the total and the save.
QWidget* NewSaleDialog::buildBottomBar() {
    QPointer<NewSaleDialog> self(this);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("newSaleBottomBar"));
    bottom->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bottomBar_ = bottom;
    total_ = kavlo::label(QString(), 20, QFont::Bold, kavlo::color(kavlo::Token::accentText), bottom);
    total_->setObjectName(QStringLiteral("newSaleTotal"));
    auto* totals = new QWidget(bottom);
    kavlo::layout::Column{kavlo::label(t("cd_invoice_total"), 12, QFont::Normal, kavlo::color(kavlo::Token::muted), totals), total_}
        .spacing(0)
        .attach(totals);
    saveButton_ = new KavloButton(t("cd_save_sale"), bottom);
    saveButton_->setObjectName(QStringLiteral("newSaleSave"));
    saveButton_->setIcon(kavlo::Icon::check);
    // A QCoro task starts at once and runs on when its handle is dropped, so the press need not
    // wait for it. The text that save() returns is for a caller that awaits it.
    saveButton_->setOnPressed([self] {
        if (self) self->save();
    });
    kavlo::layout::Row{totals, kavlo::layout::Stretch{}, saveButton_}.attach(bottom);
    return bottom;
}

// A wedge scanner types into whatever has the focus: its bursts are read here and the code goes to
// the cart, whichever field of the dialog has the focus.
void NewSaleDialog::listenToTheWedge() {
    QPointer<NewSaleDialog> self(this);
    // Static, so that the fallback clock outlives this function and is still there while the wedge
    // works.
    static const SystemClock systemClock;
    wedge_ = std::make_unique<BarcodeWedge>(inputs_.clock ? *inputs_.clock : static_cast<const Clock&>(systemClock),
                                            [self](const QString& code) {
                                                if (self) self->handleScannedCode(code);
                                            });
    // Installed on the application because a key event goes to the child that has the focus, not
    // to this widget. eventFilter() then narrows the keys to the dialog. Qt drops the filter by
    // itself when the dialog is destroyed.
    qApp->installEventFilter(this);
}

// Defined here, where barcode_wedge.h is included, because destroying the unique_ptr needs the
// complete BarcodeWedge type.
NewSaleDialog::~NewSaleDialog() = default;

bool NewSaleDialog::eventFilter(QObject* watched, QEvent* event) {
    // Down from the search goes into the results, where the arrows choose and Enter adds (the
    // filter sits on the application for the wedge, so it sees the search's keys too).
    if (watched == search_->lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && !results_->isHidden() && results_->count() > 0) {
        results_->setFocus(Qt::TabFocusReason);
        // When no row is current yet the first one becomes so, which gives Enter something to act
        // on. A row chosen earlier is kept.
        if (results_->currentRow() < 0) results_->setCurrentRow(0);
        return true;
    }
    // isWidgetType() makes the cast to QWidget valid, since an application filter also sees events
    // of objects that are not widgets. isAncestorOf() holds only for widgets inside this dialog
    // and its window, so keys typed elsewhere do not reach the wedge.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(watched)) && wedge_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        BarcodeWedge::Key k;
        k.press = event->type() == QEvent::KeyPress;
        k.autoRepeat = key->isAutoRepeat();
        k.enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        k.text = key->text();
        // A key that the wedge claims stops here, so the focused field does not receive it. Other
        // keys go on as usual.
        if (wedge_->handleKey(k)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Looks the code up and opens the add sheet on a match. True means that a product was found, not
// that a line was added: the sheet may still be closed, or refuse to open when the stock is used
// up.
QCoro::Task<bool> NewSaleDialog::handleScannedCode(QString code) {
    if (code.trimmed().isEmpty()) co_return false;
    auto asked = source_.searchProducts(code);
    const std::vector<SellerProduct> found = co_await kavlo::guarded(this, std::move(asked));
    // Both sides are trimmed and lowered, so a scanned " ab12" finds the product with the code
    // "AB12".
    const QString wanted = code.trimmed().toLower();
    std::optional<SellerProduct> match;
    for (const SellerProduct& p : found) {
        // Only the code: a product found by its name alone is not what was scanned.
        if (p.code.trimmed().toLower() == wanted) {
            // If two products carry the same code, the first in the source's order is taken.
            match = p;
            break;
        }
    }
    // The scanner's characters may have gone into the search: it starts again.
    search_->setText({});
    // Called directly as well, since setText() signals nothing when the field was already empty.
    // Waiting for it brings the list up to date before the message or the sheet appears.
    co_await kavlo::guarded(this, search(QString()));
    if (!match) {
        say(t("product_not_found").replace(QStringLiteral("{code}"), code));
        co_return false;
    }
    showAddSheet(*match);
    co_return true;
}

QCoro::Task<> NewSaleDialog::scanCode() {
    if (!inputs_.scan) co_return;
    auto scanning = inputs_.scan(this);
    const std::optional<QString> code = co_await kavlo::guarded(this, std::move(scanning));
    // No value or a blank code ends quietly, unlike a code that matches no product, which
    // handleScannedCode() reports.
    if (!code || code->trimmed().isEmpty()) co_return;
    co_await kavlo::guarded(this, handleScannedCode(*code));
}

QCoro::Task<> NewSaleDialog::addFreeLine() {
    // The button exists only with books, but the pointer is dereferenced below, so the method
    // checks it for itself.
    if (!inputs_.books) co_return;
    auto asking = stock::showFreeLineDialog(
        this, stock::FreeLineDialogInputs::ofBooks(*inputs_.books, inputs_.language, inputs_.currency));
    const std::optional<Json> entered = co_await kavlo::guarded(this, std::move(asking));
    if (!entered) co_return;
    appendFreeLine(*entered);
}

// Turns the entered record into a cart line without a key. Missing numbers fall back to a quantity
// of 1 and a price of 0: a name with only a price of 250 becomes one piece with a total of 250.
void NewSaleDialog::appendFreeLine(const Json& entered) {
    SellerSaleLine line;
    line.name = json::text(entered, "name");
    line.qty = json::numberOpt(entered, "qty").value_or(1.0);
    line.price = json::numberOpt(entered, "price").value_or(0.0);
    // No stock limits a free line. The plus button in rebuildCart() stops at maxQty, so with the
    // default of 0 it would never take a step; this ceiling of one billion lets it.
    line.maxQty = SellerSaleLine::kFreeLineMax;
    line.factor = 1;
    // rebuildCart() shows the free-line badge for lines that are not tracked.
    line.tracked = false;
    line.cost = json::numberOpt(entered, "cost");
    cart_.push_back(std::move(line));
    rebuildCart();
}

QCoro::Task<> NewSaleDialog::refreshOldCredit() {
    auto asked = source_.oldCreditFor(customer_->text(), phone_->text());
    const double owed = co_await kavlo::guarded(this, std::move(asked));
    // Answers are applied as they come: the last one to arrive stays.
    oldCredit_->setText(t("cd_old_credit") + QStringLiteral(": ") + deskAmount(owed, inputs_.currency));
    // Any amount other than 0 is shown, one below 0 included.
    oldCredit_->setVisible(owed != 0);
}

// Keeps two views of one choice: box_ holds the exact key and method_ only whether it is cash. A
// blank key becomes "cash". A key "x" stays in box_ while method_ becomes card, and save() sends
// both, so they must change together here.
void NewSaleDialog::choosePaymentBox(const QString& key) {
    box_ = key.trimmed().isEmpty() ? QStringLiteral("cash") : key;
    // Mobile wallets and bank accounts are all "card": the box key says which one.
    method_ = box_ == QLatin1String("cash") ? SellerPayMethod::cash : SellerPayMethod::card;
    if (picker_) picker_->setState(box_, inputs_.banks);
}

void NewSaleDialog::showTab(int tab) {
    tabs_->setSelected(tab);
    pages_->setCurrentIndex(tab);
    // Asked again on each visit to the tab, so that sales recorded since the last visit appear in
    // the list.
    if (tab == 2) refreshInvoices();
    // The keyboard goes where the tab is typed into: the search, or the note.
    if (tab == 0) search_->lineEdit()->setFocus(Qt::OtherFocusReason);
    else if (tab == 3) note_->setFocus(Qt::OtherFocusReason);
}

void NewSaleDialog::chooseStatus(SellerPayStatus status) {
    status_ = status;
    // The chips show what the holder sets: the chosen one.
    statusChips_->setSelected(int(status));
    // "Full" puts the whole total in the paid text, "Debt" 0; "Partial" keeps what is there.
    if (status == SellerPayStatus::paid) paid_->setText(QString::number(qint64(std::round(cartTotal()))));
    else if (status == SellerPayStatus::debt) paid_->setText(QStringLiteral("0"));
    // Only a partial payment needs a typed amount. For the other two, refreshSummary() and save()
    // go by the status and do not read this field.
    paid_->setVisible(status == SellerPayStatus::partial);
    // The customer fields keep their text while hidden.
    customer_->setVisible(status != SellerPayStatus::paid);
    phone_->setVisible(status != SellerPayStatus::paid);
    // Called outright because paid_ signals only when its text really changes, while the status
    // alone decides which amounts the summary shows.
    refreshSummary();
}

double NewSaleDialog::cartTotal() const {
    double total = 0;
    for (const SellerSaleLine& line : cart_) total += line.total();
    return total;
}

std::optional<double> NewSaleDialog::typedPaid() const {
    QString typed = paid_->text().trimmed();
    if (typed.count(QLatin1Char(',')) == 1 && !typed.contains(QLatin1Char('.'))) typed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = typed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

void NewSaleDialog::refreshSummary() {
    const double total = cartTotal();
    double paid = 0;
    double remaining = total;
    switch (status_) {
    case SellerPayStatus::paid:
        paid = total;
        remaining = 0;
        break;
    case SellerPayStatus::partial:
        paid = typedPaid().value_or(0);
        // Held at 0 while too much is typed: with a total of 5000, typing 6000 shows 0 remaining
        // and not -1000. save() refuses such an amount.
        remaining = std::max(0.0, total - paid);
        break;
    // Debt keeps the starting values, nothing paid and the whole total remaining.
    case SellerPayStatus::debt: break;
    }
    payTotal_->setText(deskAmount(total, inputs_.currency));
    payPaid_->setText(deskAmount(paid, inputs_.currency));
    payRemaining_->setText(deskAmount(remaining, inputs_.currency));
}

// The query is a copy because it is read again after the wait, when the caller's string may be
// gone. Searches can overlap: after "a" and then "ab", a late answer for "a" no longer equals the
// field's text and is dropped.
QCoro::Task<> NewSaleDialog::search(QString query) {
    auto asked = source_.searchProducts(query);
    std::vector<SellerProduct> found = co_await kavlo::guarded(this, std::move(asked));
    if (search_->text() != query) co_return;  // a newer keystroke answers
    found_ = std::move(found);
    results_->clear();
    if (found_.empty()) {
        auto* none = new QListWidgetItem(t("cd_no_products"));
        // Without flags the row can be neither selected nor activated, and -1 marks it as no index
        // into found_.
        none->setFlags(Qt::NoItemFlags);
        none->setData(Qt::UserRole, -1);
        results_->addItem(none);
    }
    for (std::size_t i = 0; i < found_.size() && i < std::size_t(kShownResults); ++i) {
        const SellerProduct& p = found_[i];
        // Second line: what is left, the price, and where it is kept when the shop says so.
        QString detail = t("cd_available").arg(QString::number(qint64(std::round(p.available)))) + QStringLiteral("  \u2022  ") +
                         deskAmount(p.price, inputs_.currency);
        std::optional<QString> place = p.shelf;
        // The product's own shelf comes first. The lookup is asked only when there is none and the
        // stored record is a JSON object it can read from.
        if (!place && inputs_.locationOf && p.raw.is_object()) place = inputs_.locationOf(p.raw);
        if (place && !place->isEmpty()) detail += QStringLiteral("  \u2022  ") + t("shelf_location") + QStringLiteral(": ") + *place;
        // Stock may be below 0 and then blocks as 0 does. The negated comparison catches NaN too,
        // which a test for <= 0 would let through.
        const bool blocked = !(p.available > 0);
        auto* item = new QListWidgetItem(kavlo::icon(blocked ? kavlo::Icon::remove : kavlo::Icon::add), p.name + u'\n' + detail);
        item->setData(Qt::UserRole, int(i));
        // Nothing left to sell: shown, but it cannot be chosen.
        if (blocked) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        results_->addItem(item);
    }
}

// The sheet's choices live in a CartAddSheet that the callbacks share, and the widgets mirror it.
// A tap on a chip changes the state first and then copies its price text into the field; typing a
// price goes into the state directly. The cart itself changes only when the add button calls
// addTo().
QCoro::Task<> NewSaleDialog::showAddSheet(SellerProduct product) {
    const CartAddWords w = words();
    std::optional<CartAddSheet> opened = CartAddSheet::open(product, cart_, w);
    if (!opened) {
        say(t("cd_out_of_stock"));
        co_return;
    }
    // Shared ownership keeps the state alive for as long as a widget's callback can still use it,
    // whatever happens to this coroutine.
    auto state = std::make_shared<CartAddSheet>(std::move(*opened));
    QPointer<NewSaleDialog> self(this);
    const QString lang = inputs_.language;
    const QString currency = inputs_.currency;
    co_await kavlo::guarded(this, showKavloDialogValue(this, [self, state, w, lang, currency]() -> QWidget* {
        auto tx = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("addSheetBody"));
        body->setMinimumWidth(380);
        auto* column = new QVBoxLayout(body);
        column->setSpacing(kavlo::layout::gap::sm);
        const SellerProduct& p = state->product;
        QString stock = tx("cd_available").arg(QString::number(qint64(std::round(p.available))));
        if (p.raw.is_object() && stock::ProductUnits::hasPacks(p.raw)) {
            // breakdown() takes whole pieces, so trunc() passes 25.7 as 25 and does not count a
            // started piece as a full one.
            const QString parts = stock::ProductUnits::breakdown(p.raw, qint64(std::trunc(p.available)), tx("piece"));
            if (!parts.isEmpty()) stock += QStringLiteral("  (") + parts + QLatin1Char(')');
        }
        column->addWidget(kavlo::label(stock, 13, QFont::Normal, kavlo::color(kavlo::Token::inkSoft), body));

        auto* price = new KavloField(kavloInputDecoration(tx("cd_price") + QStringLiteral(" (") + currency + QLatin1Char(')')), body);
        price->setObjectName(QStringLiteral("addSheetPrice"));
        price->setText(state->priceText());
        auto* qty = new KavloField(kavloInputDecoration(tx("cd_qty")), body);
        qty->setObjectName(QStringLiteral("addSheetQty"));
        qty->setText(QStringLiteral("1"));
        auto focusQty = [qty] {
            // Run when the sheet opens and after a tap on a chip. With the old number selected,
            // typing replaces it, so the cashier can go from price to quantity without the mouse.
            qty->lineEdit()->setFocus();
            qty->lineEdit()->selectAll();
        };

        // Price options of the chosen unit, redrawn when the unit changes.
        auto* optionRow = new QWidget(body);
        auto* optionLayout = new QHBoxLayout(optionRow);
        optionLayout->setContentsMargins(0, 0, 0, 0);
        // A chip's handler has to update its siblings too, so the chips are kept in a shared list.
        // showOptions empties and refills it when the unit changes, and the handlers then see the
        // new chips.
        auto options = std::make_shared<std::vector<KavloChoiceChip*>>();
        auto showOptions = std::make_shared<std::function<void()>>();
        *showOptions = [state, optionRow, optionLayout, options, price, focusQty, showOptions]() {
            while (QLayoutItem* item = optionLayout->takeAt(0)) {
                // takeAt() removes the layout item but leaves its widget alive, so both must be
                // deleted. Otherwise the former unit's chips would stay visible in optionRow.
                if (item->widget()) item->widget()->deleteLater();
                delete item;
            }
            options->clear();
            for (std::size_t i = 0; i < state->options.size(); ++i) {
                auto* chip = new KavloChoiceChip(state->options[i].label, kavlo::color(kavlo::Token::accent), optionRow);
                chip->setObjectName(QStringLiteral("addSheetOption%1").arg(i));
                chip->setCompact(true);
                // Once a price has been typed by hand it belongs to no option, so no chip is
                // marked.
                chip->setChosen(i == state->option && !state->priceTyped);
                QObject::connect(chip, &KavloChoiceChip::tapped, chip, [state, i, price, options, focusQty] {
                    // Must come before priceText(), which answers for the option in force.
                    state->chooseOption(i);
                    price->setText(state->priceText());
                    for (std::size_t k = 0; k < options->size(); ++k) (*options)[k]->setChosen(k == i);
                    focusQty();
                });
                optionLayout->addWidget(chip);
                options->push_back(chip);
            }
            optionLayout->addStretch(1);
        };
        (*showOptions)();
        // textEdited reports typing but not setText(). Prices written by a chip therefore do not
        // count as typed, and the chosen option keeps its mark.
        QObject::connect(price->lineEdit(), &QLineEdit::textEdited, price, [state, options](const QString& text) {
            state->typePrice(text);
            for (KavloChoiceChip* chip : *options) chip->setChosen(false);
        });

        // With a single unit there is nothing to choose, so the row is left out.
        if (state->units.size() > 1) {
            auto* unitRow = new QWidget(body);
            auto* unitLayout = new QHBoxLayout(unitRow);
            unitLayout->setContentsMargins(0, 0, 0, 0);
            auto units = std::make_shared<std::vector<KavloChoiceChip*>>();
            for (std::size_t i = 0; i < state->units.size(); ++i) {
                const stock::SaleUnit& u = state->units[i];
                // The base unit is named in the dialog's language, a pack by its stored name with
                // its size: "Box" with a factor of 12 reads "Box (12)".
                const QString label = u.factor == 1 ? shownUnitName(lang, u.name)
                                                    : u.name + QStringLiteral(" (") + QString::number(u.factor) + QLatin1Char(')');
                auto* chip = new KavloChoiceChip(label, kavlo::color(kavlo::Token::accent), unitRow);
                chip->setObjectName(QStringLiteral("addSheetUnit%1").arg(i));
                chip->setCompact(true);
                chip->setChosen(u.factor == state->factor());
                chip->setEnabled(state->unitsChoosable());
                QObject::connect(chip, &KavloChoiceChip::tapped, chip, [state, i, w, units, price, showOptions, focusQty] {
                    // The chip's enabled look was fixed when the row was built, so the state is
                    // asked again at the tap.
                    if (!state->unitsChoosable()) return;
                    state->chooseUnit(i, w);
                    for (std::size_t k = 0; k < units->size(); ++k) (*units)[k]->setChosen(k == i);
                    // The price text and the options belong to the unit in force, so both are
                    // redrawn after chooseUnit(). Left alone, the field would show the price of
                    // one piece beside a chosen pack.
                    price->setText(state->priceText());
                    (*showOptions)();
                    focusQty();
                });
                unitLayout->addWidget(chip);
                units->push_back(chip);
            }
            unitLayout->addStretch(1);
            column->addWidget(unitRow);
        }
        column->addWidget(kavlo::label(tx("cd_price") + QStringLiteral(":"), 13, QFont::Bold, kavlo::color(kavlo::Token::ink), body));
        column->addWidget(optionRow);
        column->addWidget(price);
        column->addWidget(qty);

        // The buttons get no parent here; sheet() hands them to the dialog as its actions.
        auto* add = new KavloButton(tx("cd_add"));
        add->setObjectName(QStringLiteral("addSheetAdd"));
        add->setIcon(kavlo::Icon::add);
        auto* close = new KavloButton(tx("cd_close"));
        close->setVariant(KavloButtonVariant::outline);
        auto* dialog = sheet(p.name, body, close, add, QStringLiteral("addSheet"));
        QPointer<KavloDialog> guard(dialog);
        add->setOnPressed([self, guard, state, qty] {
            if (!self || !guard) return;
            const QString typed = qty->text();
            // addTo() reads the typed quantity and changes the cart itself. Both refusals return
            // with the sheet still open, so the cashier can correct the number.
            switch (state->addTo(self->cart_, typed)) {
            case CartAddSheet::Outcome::belowOne:
                self->say(self->t("cd_bad_qty").arg(typed.trimmed()));
                return;
            case CartAddSheet::Outcome::outOfStock:
                self->say(self->t("cd_out_of_stock"));
                return;
            case CartAddSheet::Outcome::added: break;
            }
            closeKavloModal(guard);
            self->rebuildCart();
            self->search_->setText({});
            self->search(QString());
        });
        // Enter in the quantity adds, as the button does.
        QObject::connect(qty->lineEdit(), &QLineEdit::returnPressed, add, [add] { add->press(); });
        // Put off until the event loop runs again, because the dialog has not been shown yet and
        // could still move the focus. With qty as the context object, the call is dropped if the
        // field is destroyed first.
        QTimer::singleShot(0, qty, focusQty);
        return dialog;
    }));
}

// Throws the rows away and builds them anew from cart_, because a row's buttons act on the index
// captured here. After an erase at 0, the line that was at 1 moves to 0, and an old row would then
// change its neighbour.
void NewSaleDialog::rebuildCart() {
    while (QLayoutItem* item = cartRows_->takeAt(0)) {
        // Often this runs inside the press of a button in the row being removed. deleteLater()
        // lets that handler finish first; a plain delete would destroy the button in the middle of
        // its own signal.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    double total = 0;
    QPointer<NewSaleDialog> self(this);
    for (std::size_t i = 0; i < cart_.size(); ++i) {
        const SellerSaleLine& line = cart_[i];
        total += line.total();
        auto* row = new QWidget(cartBox_);
        row->setObjectName(QStringLiteral("cartLine%1").arg(i));
        QLabel* name = kavlo::label(line.name, 14, QFont::Normal, kavlo::color(kavlo::Token::ink), row);
        QWidget* title = name;
        if (!line.tracked) {
            title = new QWidget(row);
            kavlo::layout::Row{name, new stock::FreeLineBadge(inputs_.language, title), kavlo::layout::Stretch{}}
                .spacing(kavlo::layout::gap::sm)
                .attach(title);
        }
        // The price of one unit of the line (a pack's own price), and the unit after " / ".
        const double each = line.factor >= 2 && line.unitPrice ? *line.unitPrice : line.price;
        // A pack line with the code "A1", the unit "Box" and a pack price of 6000 reads "A1 •
        // 6000", the currency and " / Box". Without a code or a unit that part is left out
        // together with its separator.
        QString detail = line.code.isEmpty() ? QString() : line.code + QStringLiteral(" \u2022 ");
        detail += deskAmount(each, inputs_.currency);
        if (!line.unit.isEmpty()) detail += QStringLiteral(" / ") + line.unit;
        QLabel* sub = kavlo::label(detail, 12, QFont::Normal, kavlo::color(kavlo::Token::inkSoft), row);
        sub->setObjectName(QStringLiteral("cartLineDetail"));
        auto* names = new QWidget(row);
        kavlo::layout::Column{title, sub}.attach(names);
        auto* minus = new KavloButton(QStringLiteral("\u2212"), row);
        minus->setObjectName(QStringLiteral("cartMinus"));
        minus->setVariant(KavloButtonVariant::outline);
        // Counts the units the cashier chose, not pieces: 24 pieces sold in packs of 12 show as 2.
        QLabel* qty = kavlo::label(QString::number(qint64(std::round(line.unitQty()))), 14, QFont::Bold,
                                   kavlo::color(kavlo::Token::ink), row);
        qty->setObjectName(QStringLiteral("cartQty"));
        auto* plus = new KavloButton(QStringLiteral("+"), row);
        plus->setObjectName(QStringLiteral("cartPlus"));
        plus->setVariant(KavloButtonVariant::outline);
        QLabel* sum = kavlo::label(deskAmount(line.total(), inputs_.currency), 14, QFont::Normal,
                                   kavlo::color(kavlo::Token::inkSoft), row);
        sum->setObjectName(QStringLiteral("cartSum"));
        auto* remove = new KavloButton(QString(), row);
        remove->setObjectName(QStringLiteral("cartDelete"));
        remove->setIcon(kavlo::Icon::deleteForever);
        remove->setVariant(KavloButtonVariant::outline);
        remove->setToolTip(t("cd_delete"));
        // One step is one of the line's units: a pack line moves by its factor.
        minus->setOnPressed([self, i] {
            // A replaced row lives on until its deferred delete, so its index may lie past the end
            // of a cart that has shrunk.
            if (!self || i >= self->cart_.size()) return;
            SellerSaleLine& l = self->cart_[i];
            // With a factor of 12, 24 goes down to 12, and the next press removes the line. A
            // quantity of 0 is not kept in the cart.
            if (l.qty > l.factor) l.qty -= l.factor;
            else self->cart_.erase(self->cart_.begin() + std::ptrdiff_t(i));
            self->rebuildCart();
        });
        plus->setOnPressed([self, i] {
            if (!self || i >= self->cart_.size()) return;
            SellerSaleLine& l = self->cart_[i];
            // Steps only when the whole unit still fits: with a limit of 30 and packs of 12, a
            // line at 24 stays there because 36 would exceed it.
            if (l.qty + l.factor <= l.maxQty) l.qty += l.factor;
            self->rebuildCart();
        });
        remove->setOnPressed([self, i] {
            if (!self || i >= self->cart_.size()) return;
            // The coroutine takes its pointer and index as parameters, which are copied into its
            // frame. Captures would belong to the temporary lambda, which is gone once the first
            // wait returns to the event loop.
            [](QPointer<NewSaleDialog> dialog, std::size_t at) -> QCoro::Task<> {
                KavloConfirm question(QString(), dialog->t("cd_remove_item_q") + u'\n' + dialog->cart_[at].name,
                                      dialog->t("cd_delete"), dialog->t("cd_cancel"));
                question.danger = true;
                question.objectName = QStringLiteral("cartDeleteConfirm");
                auto asking = showKavloConfirm(dialog, question);
                const std::optional<bool> yes = co_await kavlo::guarded(dialog, std::move(asking));
                // A closed question without an answer counts as no. The index is tested again
                // because the cart may have shrunk during the wait.
                if (!yes || !*yes || at >= dialog->cart_.size()) co_return;
                dialog->cart_.erase(dialog->cart_.begin() + std::ptrdiff_t(at));
                dialog->rebuildCart();
            }(self, i);
        });
        kavlo::layout::Row{kavlo::layout::grow(names), minus, qty, plus, sum, remove}.attach(row);
        cartRows_->addWidget(row);
    }
    emptyCart_->setVisible(cart_.empty());
    total_->setText(deskAmount(total, inputs_.currency));
    // The payment page's amounts follow from the same cart, so they are renewed along with the
    // total.
    refreshSummary();
}

// Checks the entries, sends the sale and returns the message shown on failure. The result is empty
// after a recorded sale, but also when another save is still running, so an empty text alone does
// not prove that this call recorded anything.
QCoro::Task<QString> NewSaleDialog::save() {
    if (saving_) co_return QString();
    // What the cashier can mend is said before anything is asked of the books.
    QString refused;
    const double total = cartTotal();
    if (cart_.empty()) {
        refused = t("cd_cart_empty");
    } else if (status_ == SellerPayStatus::partial) {
        // Text that is no number becomes -1, fails the first comparison and gets the same message
        // as 0.
        const double paid = typedPaid().value_or(-1);
        // Both ends are excluded: with a total of 5000, paying 0 or 5000 is refused, since those
        // are debt and full payment. What passes leaves a rest to pay, which is why a customer
        // name is required next.
        if (!(paid > 0) || !(paid < total)) refused = t("cd_bad_paid");
        else if (customer_->text().trimmed().isEmpty()) refused = t("cd_cust_required");
    } else if (status_ == SellerPayStatus::debt && customer_->text().trimmed().isEmpty()) {
        refused = t("cd_cust_required");
    }
    if (!refused.isEmpty()) {
        say(refused);
        co_return refused;
    }
    SaleRequest request;
    // Copied and not moved, so that a refused sale leaves the cart as it was for another try.
    request.lines = cart_;
    request.status = status_;
    request.payMethod = method_;
    request.paymentMethod = box_;
    request.customerName = customer_->text();
    request.customerPhone = phone_->text();
    request.note = note_->toPlainText();
    request.languageCode = inputs_.language;
    request.sellerId = inputs_.sellerId;
    request.sellerName = inputs_.sellerName;
    // Set for a partial payment alone; the other statuses leave the request's own default. The
    // check above has already refused unreadable text, and the NaN fallback would not pass for an
    // amount either.
    if (status_ == SellerPayStatus::partial) request.paid = typedPaid().value_or(std::nan(""));
    // Raised before the recording starts, because the event loop runs during the wait and a second
    // press would record the sale twice. It is lowered for both outcomes, before the result is
    // looked at.
    saving_ = true;
    saveButton_->setLoading(true);
    // What follows a recorded sale (its free lines remembered, the opener refreshed) goes with the
    // recording: it happens even when the dialog is closed during the wait.
    auto recording = recordDeskSale(source_, std::move(request), {inputs_.books, inputs_.clock, inputs_.onSaved});
    const kavlo::Result<void, SaleRefusal> result = co_await kavlo::guarded(this, std::move(recording));
    saving_ = false;
    saveButton_->setLoading(false);
    if (!result) {
        const QString text = saleMessage(inputs_.language, result.error());
        showAppSnack(this, KavloSnack{text, QColor(kavlo::kSnackFailureFill), 5000, {}, {}});
        co_return text;
    }
    // Emptied before chooseStatus() below, which writes the cart's total into the paid text and so
    // puts 0 there. The chosen payment box is left as it is for the next sale.
    cart_.clear();
    customer_->setText({});
    phone_->setText({});
    note_->clear();
    rebuildCart();
    chooseStatus(SellerPayStatus::paid);
    // A recorded sale closes the dialog (a dialog shown outside a popup stays, emptied); the "saved"
    // message goes to the window, which outlasts it.
    const QPointer<QWidget> messages(window());
    // Fetched before the dialog closes, since the message is shown when this widget may no longer
    // be there to ask.
    const QString savedText = t("cd_sale_saved");
    closeKavloModal(this);
    if (messages) showAppSnack(messages, KavloSnack{savedText, QColor(kavlo::kSnackSuccessFill), 3000, {}, {}});
    co_return QString();
}

QCoro::Task<> NewSaleDialog::refreshInvoices() {
    auto asked = source_.recentSellerInvoices(inputs_.sellerId);
    std::vector<SellerInvoiceLite> recent = co_await kavlo::guarded(this, std::move(asked));
    recent_ = std::move(recent);
    invoices_->clear();
    if (recent_.empty()) {
        auto* none = new QListWidgetItem(t("cd_no_invoices"));
        // This row keeps its enabled flag and can be clicked, so the -1 is what stops the handler
        // from opening a return.
        none->setData(Qt::UserRole, -1);
        invoices_->addItem(none);
    }
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        const SellerInvoiceLite& inv = recent_[i];
        // An invoice without a name goes by its id: "#17" for the id 17.
        const QString title = inv.invoiceName.isEmpty() ? QStringLiteral("#") + inv.id : inv.invoiceName;
        // Of the stored date, the part before the "T" is shown, which leaves out the time. A text
        // without a "T" is shown whole.
        auto* item = new QListWidgetItem(kavlo::icon(kavlo::Icon::receipt),
                                         title + QStringLiteral("  ") + inv.docNo + QStringLiteral("  ·  ") +
                                             inv.date.section(QLatin1Char('T'), 0, 0));
        item->setData(Qt::UserRole, int(i));
        invoices_->addItem(item);
    }
}

// Lets the cashier count back items of one invoice and records them. The working lines are shared
// by the count buttons and by recordNow, which reads them when the return is confirmed; cart_ is
// not touched.
QCoro::Task<> NewSaleDialog::openReturn(SellerInvoiceLite invoice) {
    // One line per item of the invoice, counted from 0 up to what is left of it.
    auto lines = std::make_shared<std::vector<SellerSaleLine>>();
    for (const SellerSaleLine& item : invoice.items) {
        SellerSaleLine l = item;
        l.qty = 0;
        // With the pack fields cleared, a line is counted and priced in base units, so 5 single
        // pieces can come back from a sale of 2 packs of 12.
        l.unit.clear();
        l.factor = 1;
        l.unitPrice.reset();
        l.cost.reset();
        lines->push_back(l);
    }
    QPointer<NewSaleDialog> self(this);
    const QString lang = inputs_.language;
    // Shared, so that the confirm button's handler still has the function after the builder below
    // has returned.
    auto recordNow = std::make_shared<std::function<void(QWidget*)>>();
    *recordNow = [self, lines, invoice](QWidget* inside) -> void {
        if (!self || self->returning_) return;  // a second press while recording does nothing
        ReturnRequest request{invoice.id, {}, self->note_->toPlainText(), self->inputs_.sellerId, self->inputs_.sellerName};
        // Lines left at 0 are not sent. If none remains, the press does nothing and the sheet
        // stays open.
        for (const SellerSaleLine& l : *lines)
            if (l.qty > 0) request.lines.push_back(l);
        if (request.lines.empty()) return;
        self->returning_ = true;
        // The cashier may close the sheet while the return is being recorded. The QPointer tells
        // then that there is nothing left to close.
        QPointer<QWidget> sheet(inside);
        // Everything needed after the wait comes in as a parameter, as in the cart's delete
        // handler, so the coroutine holds its own copies.
        [](QPointer<NewSaleDialog> dialog, QPointer<QWidget> sheet, ReturnRequest request) -> QCoro::Task<> {
            auto recording = dialog->source_.recordReturn(request);
            const kavlo::Result<void, ReturnRefusal> r = co_await kavlo::guarded(dialog, std::move(recording));
            // Lowered before the outcome is read. After a refusal the sheet stays open with its
            // counts, and the return can be confirmed again.
            dialog->returning_ = false;
            if (!r) {
                const QString text = returnMessage(dialog->inputs_.language, r.error());
                if (!text.isEmpty())
                    showAppSnack(dialog, KavloSnack{text, QColor(kavlo::kSnackFailureFill), 5000, {}, {}});
                co_return;
            }
            // A return does not go through recordDeskSale(), which is given this callback for a
            // sale, so the opener is told from here.
            if (dialog->inputs_.onSaved) dialog->inputs_.onSaved();
            if (sheet) closeKavloModal(sheet, true);
            showAppSnack(dialog, KavloSnack{KavloLocalizations::t(dialog->inputs_.language, "cd_returned"),
                                            QColor(kavlo::kSnackSuccessFill), 3000, {}, {}});
            // Loads the list again, because the copies in recent_ still hold the quantities that
            // could be returned before this one.
            dialog->refreshInvoices();
        }(self, sheet, std::move(request));
    };
    co_await kavlo::guarded(this, showKavloDialogValue(this, [lines, lang, recordNow]() -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("returnSheetBody"));
        body->setMinimumWidth(360);
        auto* column = new QVBoxLayout(body);
        for (std::size_t i = 0; i < lines->size(); ++i) {
            auto* row = new QWidget(body);
            row->setObjectName(QStringLiteral("returnLine%1").arg(i));
            QLabel* name = kavlo::label((*lines)[i].name, 14, QFont::Normal, kavlo::color(kavlo::Token::ink), row);
            auto* minus = new KavloButton(QStringLiteral("−"), row);
            minus->setObjectName(QStringLiteral("returnMinus"));
            minus->setVariant(KavloButtonVariant::outline);
            QLabel* qty = kavlo::label(QString(), 14, QFont::Bold, kavlo::color(kavlo::Token::ink), row);
            qty->setObjectName(QStringLiteral("returnQty"));
            auto* plus = new KavloButton(QStringLiteral("+"), row);
            plus->setObjectName(QStringLiteral("returnPlus"));
            plus->setVariant(KavloButtonVariant::outline);
            auto show = [lines, i, qty] {
                // Reads as the count chosen and the most that can be returned, such as "2 / 5".
                // The casts drop a fraction from the display only.
                qty->setText(QStringLiteral("%1 / %2").arg(qint64((*lines)[i].qty)).arg(qint64((*lines)[i].maxQty)));
            };
            show();
            minus->setOnPressed([lines, i, show] {
                if ((*lines)[i].qty > 0) (*lines)[i].qty -= 1;
                show();
            });
            plus->setOnPressed([lines, i, show] {
                if ((*lines)[i].qty < (*lines)[i].maxQty) (*lines)[i].qty += 1;
                show();
            });
            kavlo::layout::Row{kavlo::layout::grow(name), minus, qty, plus}.attach(row);
            column->addWidget(row);
        }
        auto* close = new KavloButton(KavloLocalizations::t(lang, "cd_close"));
        close->setObjectName(QStringLiteral("returnClose"));
        close->setVariant(KavloButtonVariant::outline);
        auto* confirm = new KavloButton(KavloLocalizations::t(lang, "cd_do_return"));
        confirm->setObjectName(QStringLiteral("returnConfirm"));
        auto* dialog = sheet(KavloLocalizations::t(lang, "cd_pick_items"), body, close, confirm, QStringLiteral("returnSheet"));
        QPointer<KavloDialog> guard(dialog);
        confirm->setOnPressed([guard, recordNow] {
            if (guard) (*recordNow)(guard);
        });
        return dialog;
    }));
}

// Shows the sale dialog as a popup over context and waits for it. The source is captured by
// reference and used for as long as the dialog lives, so the caller must keep it alive; the inputs
// are moved into the builder and copied into the dialog.
QCoro::Task<> openNewSaleDialog(QWidget* context, SellerDataSource& source, NewSaleInputs inputs) {
    const QString lang = inputs.language;
    co_await kavlo::guarded(context, showKavloDialogValue(context, [&source, inputs = std::move(inputs), lang]() -> QWidget* {
        auto* content = new NewSaleDialog(source, inputs);
        KavloDialog::Options options;
        options.title = KavloLocalizations::t(lang, "cd_new_sale_title");
        options.body = content;
        // The total and the save stay in sight whatever the tab's length.
        options.actions = {content->bottomBar()};
        options.showClose = true;
        options.maxWidth = 720;
        auto* dialog = new KavloDialog(options);
        dialog->setObjectName(QStringLiteral("newSaleSheet"));
        return dialog;
    }));
}

}  // namespace kavlo::cashdesk
