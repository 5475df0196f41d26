#include "cashdesk/ui/new_sale_dialog.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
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
#include <QKeyEvent>

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kavlo::cashdesk {

namespace {
constexpr int kShownResults = 60;  // the list shows the first ones; typing narrows it
}

QString NewSaleDialog::t(const char* key) const { return KavloLocalizations::t(inputs_.language, key); }

QString NewSaleDialog::saleMessage(const QString& lang, const SaleRefusal& r) {
    auto tx = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    switch (r.kind) {
    case SaleRefusal::Kind::noLines: return tx("cd_cart_empty");
    case SaleRefusal::Kind::badQuantity: return tx("cd_bad_qty").arg(r.items.join(QStringLiteral(", ")));
    case SaleRefusal::Kind::badPaid: return tx("cd_bad_paid");
    case SaleRefusal::Kind::insufficientStock: return tx("cd_stock_changed").arg(r.items.join(QStringLiteral("\u060C ")));
    case SaleRefusal::Kind::creditConflict: return tx("cd_credit_conflict");
    case SaleRefusal::Kind::refusedByData: return tx("cd_changed_elsewhere");
    case SaleRefusal::Kind::writeFailed: return tx("cd_save_failed");
    }
    return tx("cd_save_failed");
}

QString NewSaleDialog::returnMessage(const QString& lang, const ReturnRefusal& r) {
    auto tx = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    switch (r.kind) {
    case ReturnRefusal::Kind::nothingToReturn: return {};
    case ReturnRefusal::Kind::badQuantity: return tx("cd_bad_qty").arg(r.items.join(QStringLiteral(", ")));
    case ReturnRefusal::Kind::saleMissing: return tx("cd_changed_elsewhere");
    case ReturnRefusal::Kind::aboveSold: return tx("cd_above_sold").arg(r.items.join(QStringLiteral("\u060C ")));
    case ReturnRefusal::Kind::refusedByData: return tx("cd_changed_elsewhere");
    case ReturnRefusal::Kind::writeFailed: return tx("cd_save_failed");
    }
    return tx("cd_save_failed");
}

NewSaleDialog::NewSaleDialog(SellerDataSource& source, NewSaleInputs inputs, QWidget* parent)
    : QWidget(parent), source_(source), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("newSaleDialog"));
    setMinimumSize(560, 520);
    QPointer<NewSaleDialog> self(this);
    tabs_ = new KavloSegmented({{{}, t("cd_tab_products"), 0}, {{}, t("cd_tab_cart"), 1}, {{}, t("cd_tab_return"), 2}}, 0,
                               [self](const QVariant& v) {
                                   if (self) self->showTab(v.toInt());
                               },
                               this);
    pages_ = new QStackedWidget(this);

    // Products.
    auto* products = new QWidget(pages_);
    search_ = new KavloField(kavloInputDecoration(t("cd_search_product"), kavlo::icon(kavlo::Icon::search)), products);
    search_->setObjectName(QStringLiteral("newSaleSearch"));
    results_ = new QListWidget(products);
    results_->setObjectName(QStringLiteral("newSaleResults"));
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [self](const QString& q) {
        if (self) self->search(q);
    });
    connect(results_, &QListWidget::itemActivated, this, [self](QListWidgetItem* item) {
        if (!self) return;
        const int i = item->data(Qt::UserRole).toInt();
        if (i >= 0 && std::size_t(i) < self->found_.size()) self->addProduct(self->found_[std::size_t(i)]);
    });
    connect(results_, &QListWidget::itemClicked, results_, &QListWidget::itemActivated);
    kavlo::layout::Column{search_, kavlo::layout::grow(results_)}.attach(products);
    pages_->addWidget(products);

    // Cart and payment.
    auto* cart = new QWidget(pages_);
    cartBox_ = new QWidget(cart);
    cartRows_ = new QVBoxLayout(cartBox_);
    cartRows_->setContentsMargins(0, 0, 0, 0);
    customer_ = new KavloField(kavloInputDecoration(t("cd_customer_name"), kavlo::icon(kavlo::Icon::person)), cart);
    customer_->setObjectName(QStringLiteral("newSaleCustomer"));
    phone_ = new KavloField(kavloInputDecoration(t("cd_customer_phone")), cart);
    paid_ = new KavloField(kavloInputDecoration(t("cd_paid_amount")), cart);
    paid_->setObjectName(QStringLiteral("newSalePaid"));
    paid_->setVisible(false);
    note_ = new KavloField(kavloInputDecoration(t("cd_note")), cart);
    auto* status = new KavloSegmented({{{}, t("cd_paid"), 0}, {{}, t("cd_partial"), 1}, {{}, t("cd_debt"), 2}}, 0,
                                      [self](const QVariant& v) {
                                          if (!self) return;
                                          self->status_ = static_cast<SellerPayStatus>(v.toInt());
                                          self->paid_->setVisible(self->status_ == SellerPayStatus::partial);
                                      },
                                      cart);
    auto* method = new KavloSegmented({{{}, t("cd_cash"), 0}, {{}, t("cd_card"), 1}}, 0,
                                      [self](const QVariant& v) {
                                          if (self) self->method_ = static_cast<SellerPayMethod>(v.toInt());
                                      },
                                      cart);
    total_ = kavlo::label(QString(), 18, QFont::Bold, kavlo::color(kavlo::Token::ink), cart);
    total_->setObjectName(QStringLiteral("newSaleTotal"));
    saveButton_ = new KavloButton(t("cd_save_sale"), cart);
    saveButton_->setObjectName(QStringLiteral("newSaleSave"));
    saveButton_->setOnPressed([self] {
        if (self) self->save();
    });
    kavlo::layout::Column{cartBox_, status, method, paid_, customer_, phone_, note_, total_, saveButton_,
                          kavlo::layout::Stretch{}}
        .spacing(kavlo::layout::gap::sm)
        .attach(cart);
    pages_->addWidget(cart);

    // Returns.
    auto* returns = new QWidget(pages_);
    QLabel* pick = kavlo::label(t("cd_return_pick"), 15, QFont::Bold, kavlo::color(kavlo::Token::ink), returns);
    invoices_ = new QListWidget(returns);
    invoices_->setObjectName(QStringLiteral("newSaleInvoices"));
    connect(invoices_, &QListWidget::itemClicked, this, [self](QListWidgetItem* item) {
        if (!self) return;
        const int i = item->data(Qt::UserRole).toInt();
        if (i >= 0 && std::size_t(i) < self->recent_.size()) self->openReturn(self->recent_[std::size_t(i)]);
    });
    kavlo::layout::Column{pick, kavlo::layout::grow(invoices_)}.attach(returns);
    pages_->addWidget(returns);

    kavlo::layout::Column{tabs_, kavlo::layout::grow(pages_)}.spacing(kavlo::layout::gap::md).attach(this);
    rebuildCart();
    search(QString());

    // A wedge scanner types into whatever has the focus: its bursts are read here and the code
    // goes to the cart, whichever field of the dialog has the focus.
    static const SystemClock systemClock;
    wedge_ = std::make_unique<BarcodeWedge>(inputs_.clock ? *inputs_.clock : static_cast<const Clock&>(systemClock),
                                            [self](const QString& code) {
                                                if (self) self->addByCode(code);
                                            });
    qApp->installEventFilter(this);
}

NewSaleDialog::~NewSaleDialog() = default;

bool NewSaleDialog::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(watched)) && wedge_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        BarcodeWedge::Key k;
        k.press = event->type() == QEvent::KeyPress;
        k.autoRepeat = key->isAutoRepeat();
        k.enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        k.text = key->text();
        if (wedge_->handleKey(k)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<bool> NewSaleDialog::addByCode(QString code) {
    const QString wanted = code.trimmed();
    if (wanted.isEmpty()) co_return false;
    QPointer<NewSaleDialog> self(this);
    auto asked = source_.searchProducts(wanted);
    const std::vector<SellerProduct> found = co_await asked;
    if (!self) co_return false;
    const SellerProduct* match = nullptr;
    int matches = 0;
    for (const SellerProduct& p : found) {
        if (p.code.compare(wanted, Qt::CaseInsensitive) == 0 || p.name.compare(wanted, Qt::CaseInsensitive) == 0) {
            match = &p;
            ++matches;
        }
    }
    if (matches != 1) {
        search_->setText(wanted);
        co_return false;
    }
    addProduct(*match);
    // The scanner's characters went into the field with the focus: the search starts again.
    search_->setText({});
    co_return true;
}

void NewSaleDialog::showTab(int tab) {
    tabs_->setSelected(tab);
    pages_->setCurrentIndex(tab);
    if (tab == 2) refreshInvoices();
}

QCoro::Task<> NewSaleDialog::search(QString query) {
    QPointer<NewSaleDialog> self(this);
    auto asked = source_.searchProducts(query);
    std::vector<SellerProduct> found = co_await asked;
    if (!self || search_->text() != query) co_return;  // closed, or a newer keystroke answers
    found_ = std::move(found);
    results_->clear();
    for (std::size_t i = 0; i < found_.size() && i < std::size_t(kShownResults); ++i) {
        const SellerProduct& p = found_[i];
        auto* item = new QListWidgetItem(p.name + QStringLiteral("  —  ") + deskAmount(p.price, inputs_.currency) +
                                         QStringLiteral("  ·  ") + t("cd_available").arg(p.available));
        item->setData(Qt::UserRole, int(i));
        results_->addItem(item);
    }
}

void NewSaleDialog::addProduct(const SellerProduct& p) {
    for (SellerSaleLine& line : cart_) {
        if (line.tracked && line.key == p.key) {
            if (line.qty + 1 <= line.maxQty) line.qty += 1;
            rebuildCart();
            return;
        }
    }
    SellerSaleLine line;
    line.key = p.key;
    line.code = p.code;
    line.name = p.name;
    line.qty = 1;
    line.price = p.price;
    line.maxQty = std::max(0.0, std::trunc(p.available));
    if (line.maxQty < 1) {
        showAppSnack(this, KavloSnack{t("cd_stock_changed").arg(p.name), QColor(kavlo::kSnackWarningFill), 4000, {}, {}});
        return;
    }
    cart_.push_back(line);
    rebuildCart();
}

void NewSaleDialog::rebuildCart() {
    while (QLayoutItem* item = cartRows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    double total = 0;
    QPointer<NewSaleDialog> self(this);
    for (std::size_t i = 0; i < cart_.size(); ++i) {
        const SellerSaleLine& line = cart_[i];
        total += line.total();
        auto* row = new QWidget(cartBox_);
        QLabel* name = kavlo::label(line.name, 14, QFont::Normal, kavlo::color(kavlo::Token::ink), row);
        auto* minus = new KavloButton(QStringLiteral("−"), row);
        minus->setVariant(KavloButtonVariant::outline);
        QLabel* qty = kavlo::label(QString::number(line.qty), 14, QFont::Bold, kavlo::color(kavlo::Token::ink), row);
        auto* plus = new KavloButton(QStringLiteral("+"), row);
        plus->setVariant(KavloButtonVariant::outline);
        QLabel* sum = kavlo::label(deskAmount(line.total(), inputs_.currency), 14, QFont::Normal,
                                   kavlo::color(kavlo::Token::inkSoft), row);
        minus->setOnPressed([self, i] {
            if (!self || i >= self->cart_.size()) return;
            SellerSaleLine& l = self->cart_[i];
            if (l.qty > 1) l.qty -= 1;
            else self->cart_.erase(self->cart_.begin() + std::ptrdiff_t(i));
            self->rebuildCart();
        });
        plus->setOnPressed([self, i] {
            if (!self || i >= self->cart_.size()) return;
            SellerSaleLine& l = self->cart_[i];
            if (l.qty + 1 <= l.maxQty) l.qty += 1;
            self->rebuildCart();
        });
        kavlo::layout::Row{kavlo::layout::grow(name), minus, qty, plus, sum}.attach(row);
        cartRows_->addWidget(row);
    }
    total_->setText(t("cd_total") + QStringLiteral(": ") + deskAmount(total, inputs_.currency));
    saveButton_->setEnabled(!cart_.empty());
}

QCoro::Task<QString> NewSaleDialog::save() {
    if (saving_) co_return QString();
    SaleRequest request;
    request.lines = cart_;
    request.status = status_;
    request.payMethod = method_;
    request.paymentMethod = method_ == SellerPayMethod::card ? QStringLiteral("bankily") : QStringLiteral("cash");
    request.customerName = customer_->text();
    request.customerPhone = phone_->text();
    request.note = note_->text();
    request.languageCode = inputs_.language;
    request.sellerId = inputs_.sellerId;
    request.sellerName = inputs_.sellerName;
    if (status_ == SellerPayStatus::partial) {
        QString typed = paid_->text().trimmed();
        if (typed.count(QLatin1Char(',')) == 1 && !typed.contains(QLatin1Char('.'))) typed.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        request.paid = typed.toDouble(&ok);
        if (!ok) request.paid = std::nan("");
    }
    saving_ = true;
    saveButton_->setLoading(true);
    QPointer<NewSaleDialog> self(this);
    auto recording = source_.recordSale(request);
    const kavlo::Result<void, SaleRefusal> result = co_await recording;
    if (!self) co_return QString();
    saving_ = false;
    saveButton_->setLoading(false);
    if (!result) {
        const QString text = saleMessage(inputs_.language, result.error());
        showAppSnack(this, KavloSnack{text, QColor(kavlo::kSnackFailureFill), 5000, {}, {}});
        co_return text;
    }
    cart_.clear();
    customer_->setText({});
    phone_->setText({});
    paid_->setText({});
    rebuildCart();
    if (inputs_.onSaved) inputs_.onSaved();
    showAppSnack(this, KavloSnack{t("cd_sale_saved"), QColor(kavlo::kSnackSuccessFill), 3000, {}, {}});
    co_return QString();
}

QCoro::Task<> NewSaleDialog::refreshInvoices() {
    QPointer<NewSaleDialog> self(this);
    auto asked = source_.recentSellerInvoices(inputs_.sellerId);
    std::vector<SellerInvoiceLite> recent = co_await asked;
    if (!self) co_return;
    recent_ = std::move(recent);
    invoices_->clear();
    if (recent_.empty()) {
        auto* none = new QListWidgetItem(t("cd_no_invoices"));
        none->setData(Qt::UserRole, -1);
        invoices_->addItem(none);
    }
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        const SellerInvoiceLite& inv = recent_[i];
        const QString title = inv.invoiceName.isEmpty() ? QStringLiteral("#") + inv.id : inv.invoiceName;
        auto* item = new QListWidgetItem(kavlo::icon(kavlo::Icon::receipt),
                                         title + QStringLiteral("  ") + inv.docNo + QStringLiteral("  ·  ") +
                                             inv.date.section(QLatin1Char('T'), 0, 0));
        item->setData(Qt::UserRole, int(i));
        invoices_->addItem(item);
    }
}

QCoro::Task<> NewSaleDialog::openReturn(SellerInvoiceLite invoice) {
    // One line per item of the invoice, counted from 0 up to what is left of it.
    auto lines = std::make_shared<std::vector<SellerSaleLine>>();
    for (const SellerSaleLine& item : invoice.items) {
        SellerSaleLine l = item;
        l.qty = 0;
        l.unit.clear();
        l.factor = 1;
        l.unitPrice.reset();
        l.cost.reset();
        lines->push_back(l);
    }
    QPointer<NewSaleDialog> self(this);
    const QString lang = inputs_.language;
    auto recordNow = std::make_shared<std::function<void(QWidget*)>>();
    *recordNow = [self, lines, invoice](QWidget* inside) -> void {
        if (!self || self->returning_) return;  // a second press while recording does nothing
        ReturnRequest request{invoice.id, {}, self->note_->text(), self->inputs_.sellerId, self->inputs_.sellerName};
        for (const SellerSaleLine& l : *lines)
            if (l.qty > 0) request.lines.push_back(l);
        if (request.lines.empty()) return;
        self->returning_ = true;
        QPointer<QWidget> sheet(inside);
        [](QPointer<NewSaleDialog> dialog, QPointer<QWidget> sheet, ReturnRequest request) -> QCoro::Task<> {
            auto recording = dialog->source_.recordReturn(request);
            const kavlo::Result<void, ReturnRefusal> r = co_await recording;
            if (!dialog) co_return;
            dialog->returning_ = false;
            if (!r) {
                const QString text = returnMessage(dialog->inputs_.language, r.error());
                if (!text.isEmpty())
                    showAppSnack(dialog, KavloSnack{text, QColor(kavlo::kSnackFailureFill), 5000, {}, {}});
                co_return;
            }
            if (dialog->inputs_.onSaved) dialog->inputs_.onSaved();
            if (sheet) closeKavloModal(sheet, true);
            showAppSnack(dialog, KavloSnack{KavloLocalizations::t(dialog->inputs_.language, "cd_returned"),
                                            QColor(kavlo::kSnackSuccessFill), 3000, {}, {}});
            dialog->refreshInvoices();
        }(self, sheet, std::move(request));
    };
    co_await showKavloDialogValue(this, [lines, lang, recordNow]() -> QWidget* {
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
        KavloDialog::Options options;
        options.title = KavloLocalizations::t(lang, "cd_pick_items");
        options.body = body;
        options.actions = {close, confirm};
        auto* dialog = new KavloDialog(options);
        dialog->setObjectName(QStringLiteral("returnSheet"));
        QPointer<KavloDialog> guard(dialog);
        close->setOnPressed([guard] {
            if (guard) closeKavloModal(guard);
        });
        confirm->setOnPressed([guard, recordNow] {
            if (guard) (*recordNow)(guard);
        });
        return dialog;
    });
}

QCoro::Task<> openNewSaleDialog(QWidget* context, SellerDataSource& source, NewSaleInputs inputs) {
    const QString lang = inputs.language;
    co_await showKavloDialogValue(context, [&source, inputs = std::move(inputs), lang]() -> QWidget* {
        auto* content = new NewSaleDialog(source, inputs);
        auto* close = new KavloButton(KavloLocalizations::t(lang, "cd_close"));
        close->setVariant(KavloButtonVariant::outline);
        KavloDialog::Options options;
        options.title = KavloLocalizations::t(lang, "cd_new_sale");
        options.body = content;
        options.actions = {close};
        options.maxWidth = 720;
        auto* dialog = new KavloDialog(options);
        dialog->setObjectName(QStringLiteral("newSaleSheet"));
        QPointer<KavloDialog> guard(dialog);
        close->setOnPressed([guard] {
            if (guard) closeKavloModal(guard);
        });
        return dialog;
    });
}

}  // namespace kavlo::cashdesk
