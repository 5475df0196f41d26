// The shop's list of saved sales: every sale not in the trash, in list order (new sales first),
// with the search, one painted row per sale and, on a tap, the row's actions: edit, record a
// payment, mark as paid, save the PDF, print (A4 or a roll receipt, the choice remembered as
// "print_format") and move to the trash.

#include "shop/ui/document_screens.h"

#include "books/numbered_lists.h"
#include "documents/core/shop_documents.h"
#include "documents/ui/document_actions.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "models/audit.h"
#include "navigation/navigator.h"
#include "payments/core/invoice_payments.h"
#include "platform/preferences.h"
#include "shop/core/document_lists.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/document_screen_parts.h"
#include "shop/ui/merchant_menu.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/payment_method_picker.h"
#include "payments/core/payment_boxes.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"
#include "shop/ui/sale_editor_launch.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "widgets/record_search_bar.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QPointer>

namespace kavlo::shop {

namespace {

using L = KavloLocalizations;

// Column numbers shared by the model, the table's column list and the switch in cellText. cCount
// is not a column: it comes last so that it equals the number of columns the model is given, and a
// new column goes before it.
enum Col { cNumber, cName, cCustomer, cDate, cTotal, cStatus, cCount };

const QString kPrintFormat = QStringLiteral("print_format");

// Whatever is neither paid nor partial counts as debt, an empty or unknown status too. statusToken
// below splits the cases the same way, so the chip's words and its colour agree; a new status has
// to be added to both.
QString statusKey(const QString& status) {
    if (status == QLatin1String("paid")) return QStringLiteral("status_paid");
    if (status == QLatin1String("partial")) return QStringLiteral("status_partial");
    return QStringLiteral("status_debt");
}

kavlo::Token statusToken(const QString& status) {
    if (status == QLatin1String("paid")) return kavlo::Token::success;
    if (status == QLatin1String("partial")) return kavlo::Token::warning;
    return kavlo::Token::danger;
}

// The add-payment dialog of a sale: what can be collected (in red), the amount (that figure to
// start with), the box and a note. Save checks the amount against what can be collected at that
// moment (`collectible`) and closes with {amount, method, note}.
class InvoicePaymentDialog : public QWidget {
public:
    // `collectible` is the figure at opening, shown in red and put in the amount field.
    // `collectible_now` works it out afresh when save() runs; if it is not set, save() falls back
    // on the opening figure.
    struct Inputs {
        QString lang;
        QString currency;
        double collectible = 0;
        QString method;
        std::vector<payments::BankAccount> banks;
        std::function<double()> collectible_now;
        PaymentMethodPicker::AddAccount addAccount;
    };
    // method_ is filled from in_, not from the moved-from parameter. This works because in_ is
    // declared before method_ and members are initialised in order of declaration, so the two must
    // keep that order.
    explicit InvoicePaymentDialog(Inputs in) : in_(std::move(in)), method_(in_.method) {
        setObjectName(QStringLiteral("invoicePaymentDialog"));
        auto t = [this](const char* key) { return L::t(in_.lang, key); };
        auto* remaining = kavlo::label(t("remaining") + QStringLiteral(": ") +
                                           ltrIsolate(QString::number(in_.collectible, 'f', 2) + QLatin1Char(' ') + in_.currency),
                                       kavlo::kStrongLabel);
        kavlo::setLabelColor(remaining, kavlo::color(kavlo::Token::danger));
        amount_ = new KavloField(kavloInputDecoration(t("payment_amount") + QStringLiteral(" (") + in_.currency + QLatin1Char(')')));
        amount_->setObjectName(QStringLiteral("invoicePaymentAmount"));
        // A whole figure is offered without decimals, within a small tolerance for floating-point
        // noise: 150.0 gives "150", while 149.5 gives "149.50".
        const bool whole = std::abs(in_.collectible - std::round(in_.collectible)) < 1e-9;
        amount_->setText(QString::number(in_.collectible, 'f', whole ? 0 : 2));
        selectAllOnFocus(amount_->lineEdit());
        PaymentMethodPicker::Inputs picker;
        picker.selected = method_;
        picker.banks = in_.banks;
        picker.lang = in_.lang;
        // Keeps method_ in step with the picker, so save() reads the chosen box from the member
        // and does not ask the picker. If the user leaves the picker alone, the method given at
        // opening stands.
        picker.onChanged = [this](const QString& box) { method_ = box; };
        picker.onAddAccount = in_.addAccount;
        picker_ = new PaymentMethodPicker(std::move(picker));
        note_ = new KavloField(kavloInputDecoration(t("note")));
        note_->setObjectName(QStringLiteral("invoicePaymentNote"));
        error_ = kavlo::label(QString(), kavlo::kBody);
        error_->setObjectName(QStringLiteral("invoicePaymentError"));
        kavlo::setLabelColor(error_, kavlo::color(kavlo::Token::danger));
        error_->hide();
        // Enter in the amount field goes through the same save() as the button, with the same
        // checks.
        connect(amount_->lineEdit(), &QLineEdit::returnPressed, this, [this] { save(); });
        kavlo::layout::Column{remaining, amount_, picker_, note_, error_}.spacing(kavlo::layout::gap::md).attach(this);
    }

    // The buttons are made here because they act on this body, but the surrounding KavloDialog
    // places them. Cancel closes with an invalid QVariant, which recordPayment takes as "no
    // payment".
    QList<QWidget*> actions() {
        auto* cancel = new KavloButton(L::t(in_.lang, "cancel"), [this] { closeKavloModal(this, QVariant()); });
        cancel->setVariant(KavloButtonVariant::outline);
        auto* save = new KavloButton(L::t(in_.lang, "save"), [this] { this->save(); });
        save->setObjectName(QStringLiteral("invoicePaymentSave"));
        save->setIcon(kavlo::Icon::check);
        return {cancel, save};
    }

    // A refused amount leaves the dialog open with the error shown, so the typed values are kept.
    // An accepted one closes the dialog, and the map travels through closeKavloModal back to
    // recordPayment, where the payment is written.
    void save() {
        const std::optional<double> amount = typedAmount(amount_->text());
        // What can be collected is read again now: the lists may have changed while the dialog was open.
        const double limit = in_.collectible_now ? in_.collectible_now() : in_.collectible;
        // Refuses text that is no number, infinities, NaN, zero and negatives. The small margin
        // keeps rounding noise from refusing the full amount: with a limit of 150, typing 150
        // passes and 150.01 does not.
        if (!amount || !std::isfinite(*amount) || !(*amount > 0) || *amount > limit + 1e-6) {
            error_->setText(L::t(in_.lang, "amount_required"));
            error_->show();
            return;
        }
        // recordPayment reads these three keys by the same names; a renamed key would give it a
        // zero amount or an empty text without an error.
        QVariantMap out;
        out[QStringLiteral("amount")] = *amount;
        out[QStringLiteral("method")] = method_;
        out[QStringLiteral("note")] = note_->text().trimmed();
        closeKavloModal(this, out);
    }

private:
    Inputs in_;
    QString method_;
    KavloField* amount_ = nullptr;
    PaymentMethodPicker* picker_ = nullptr;
    KavloField* note_ = nullptr;
    QLabel* error_ = nullptr;
};

// The model holds indexes into the shop's list of sales, not the sales themselves. refresh() works
// the indexes out again from the list and the query, and cellText and the painters look the sale
// up when a cell is drawn. A tap leads through actions() to a coroutine that shows dialogs, calls
// the use case and reports the result.
class InvoicesScreen : public QWidget {
public:
    // The shop must be set, as the connection and the first refresh() use it. Language, currency
    // and the owner's role are read once, here; a later change of any of them does not reach this
    // widget.
    explicit InvoicesScreen(MerchantScreen& root) : root_(&root), shop_(root.shop()), lang_(root.language()) {
        setObjectName(QStringLiteral("invoicesScreen"));
        currency_ = root.currency();
        isOwner_ = root.services().state && root.services().state->role() == UserRole::owner;
        model_ = new IndexRowsModel(cCount, [this](std::size_t i, int p, int c) { return cellText(i, p, c); }, this);
        table_ = new KavloTable(this);
        table_->setObjectName(QStringLiteral("invoicesTable"));
        table_->setModel(model_);
        // The name and status columns paint their own cells, yet both still take their words from
        // cellText through index.data(). The second field ties each column to the model's column
        // number.
        QVector<KavloColumn> columns{
            {L::t(lang_, "doc_number_short"), cNumber, {}, 1, 0},
            {L::t(lang_, "saved_invoices"), cName, [this](QPainter& p, const QRect& r, const QModelIndex& i) { paintName(p, r, i); }, 3, 0},
            {L::t(lang_, "customer"), cCustomer, {}, 2, 0},
            {L::t(lang_, "date"), cDate, {}, 2, 560},
            {L::t(lang_, "total"), cTotal, {}, 2, 0},
            {L::t(lang_, "status"), cStatus, [this](QPainter& p, const QRect& r, const QModelIndex& i) { paintStatus(p, r, i); }, 2, 0},
        };
        table_->setColumns(columns);
        table_->setEmpty(L::t(lang_, "no_invoices"), kavlo::icon(kavlo::Icon::receipt, kavlo::color(kavlo::Token::faint)));
        // The tap starts the coroutine and does not wait for it, so the table goes on working
        // while the menu is open.
        table_->setOnRowTap([this](int row, int) { actions(row); });

        RecordSearchBar::Options search;
        search.language = lang_;
        search.series = books::seriesOf(books::keys::sales);
        // The query is kept in a member because refresh() also runs when the shop's lists change,
        // and the user's search has to survive that.
        search.onChanged = [this](const QString& q) {
            query_ = q;
            refresh();
        };
        search_ = new RecordSearchBar(search, this);

        using namespace kavlo::layout;
        Column{kavlo::label(L::t(lang_, "saved_invoices"), kavlo::kDialogTitle), search_, grow(table_)}
            .margins(gap::lg)
            .attach(this);
        // With `this` as the context the connection ends with the widget. The call after it fills
        // the table the first time, without waiting for a change.
        connect(shop_, &MerchantShopState::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    // A reference to the shop's own list, not a copy. A pointer or reference into it may go stale
    // once the list is read again, so code that waits has to copy the sale or find it anew through
    // liveSale().
    const std::vector<Json>& sales() const { return shop_->sales().rows.view(); }

    // Works in two steps: the sales outside the trash, then those among them that match the query.
    // Both are index lists into sales(), so the model has to be given new rows after each change
    // of the list.
    void refresh() {
        if (!shop_) return;
        const std::vector<std::size_t> visible = visibleSales(sales());
        // The search bar depends on the sales before the search, not on the matches. With 12 sales
        // and no match it stays, so the query can be changed, and the table says "no_results";
        // with no sales at all it hides and the table says "no_invoices".
        search_->setVisible(!visible.empty());
        std::vector<std::size_t> rows = matchingRecords(sales(), visible, query_);
        if (rows.empty() && !visible.empty())
            table_->setEmpty(L::t(lang_, "no_results"), kavlo::icon(kavlo::Icon::searchOff, kavlo::color(kavlo::Token::faint)));
        else
            table_->setEmpty(L::t(lang_, "no_invoices"), kavlo::icon(kavlo::Icon::receipt, kavlo::color(kavlo::Token::faint)));
        model_->setRows(std::move(rows));
    }

    // The index comes from the last refresh() and the list may have become shorter since, so an
    // index past its end gives an empty text. `position` is the row as shown, which invoiceRowName
    // takes together with the number of rows shown.
    QString cellText(std::size_t index, int position, int column) const {
        if (!shop_ || index >= sales().size()) return {};
        const Json& sale = sales()[index];
        switch (column) {
        case cNumber: return json::text(sale, "docNo");
        case cName: return invoiceRowName(sale, std::size_t(position), model_->rows().size(), lang_);
        case cCustomer: {
            const QString c = json::text(sale, "customerName");
            return c.isEmpty() ? QStringLiteral("—") : c;
        }
        case cDate: return saleDayText(sale, today());
        // The list shows the total without decimals, so 1234.56 appears as "1235"; the stored
        // amount is untouched.
        case cTotal: return QString::number(json::number(sale, "total"), 'f', 0) + QLatin1Char(' ') + currency_;
        // The status comes from InvoicePayments::statusOf, as it does in paintStatus and
        // actions(), so the words, the chip's colour and the menu agree. The temporary byte array
        // lives until the end of the full expression, long enough for the call.
        case cStatus: return L::t(lang_, statusKey(payments::InvoicePayments::statusOf(sale)).toLatin1().constData());
        }
        return {};
    }

    // The program's clock decides what today is; the system date stands in when there is no clock
    // or the tab is gone.
    QDate today() const {
        const Clock* clock = this->clock();
        return clock ? clock->nowLocal().date() : QDate::currentDate();
    }

    // The row's sale, or none when the rows and the list are out of step (a reload under way).
    const Json* saleAt(const QModelIndex& index) const {
        // The pointer leads into the live list, so the painters use it within one call and do not
        // keep it.
        if (!shop_ || !index.isValid() || std::size_t(index.row()) >= model_->rows().size()) return nullptr;
        const std::size_t i = model_->rows()[std::size_t(index.row())];
        return i < sales().size() && sales()[i].is_object() ? &sales()[i] : nullptr;
    }

    // The upper half of the cell holds the name in bold, the lower half a small line with the
    // number of items. For the owner a changed sale adds its modification to that line, which then
    // turns from muted to the warning colour; other roles see the item count alone.
    void paintName(QPainter& p, const QRect& r, const QModelIndex& index) {
        const Json* row = saleAt(index);
        if (!row) return;
        const Json& sale = *row;
        const QString name = index.data().toString();
        // The field is looked up before it is indexed, so a sale with no items, or with something
        // other than an array there, counts as 0.
        QString sub = QString::number(json::field(sale, "items") && sale["items"].is_array() ? sale["items"].size() : 0) +
                      QLatin1Char(' ') + L::t(lang_, "total_items");
        const std::optional<QString> modified = isOwner_ ? modifiedLine(sale, lang_) : std::nullopt;
        // Font and pen are changed below on the painter the table handed in; save() and restore()
        // keep them from leaking into what is drawn next.
        p.save();
        QFont bold = p.font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(kavlo::color(kavlo::Token::ink));
        const QRect top(r.left(), r.top(), r.width(), r.height() / 2);
        const QRect bottom(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2);
        // The side is chosen here from the layout direction. AlignAbsolute stops Qt from mirroring
        // left and right a second time in a right-to-left layout, which would put the text on the
        // wrong side.
        const Qt::Alignment align = Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        p.drawText(top, align, p.fontMetrics().elidedText(name, Qt::ElideRight, r.width()));
        // This copy starts from the painter's current font, which is bold by now, so bold has to
        // be switched off again.
        QFont small = p.font();
        small.setBold(false);
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(kavlo::color(modified ? kavlo::Token::warning : kavlo::Token::muted));
        const QString line = modified ? sub + QStringLiteral(" · ") + *modified : sub;
        p.drawText(bottom, align, p.fontMetrics().elidedText(line, Qt::ElideRight, r.width()));
        p.restore();
    }

    void paintStatus(QPainter& p, const QRect& r, const QModelIndex& index) {
        const Json* sale = saleAt(index);
        if (!sale) return;
        const QString status = payments::InvoicePayments::statusOf(*sale);
        const QColor c = kavlo::color(statusToken(status));
        p.save();
        const QString text = index.data().toString();
        // The chip is as wide as its text plus 20 pixels, but not wider than the cell: a text of
        // 48 gives 68, while a text of 95 in a cell of 100 gives 100. The corner radius of 12 is
        // half the height of 24, so the ends are round.
        const int w = std::min(r.width(), p.fontMetrics().horizontalAdvance(text) + 20);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect chip(rtl ? r.right() - w : r.left(), r.center().y() - 12, w, 24);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fill is a faint copy of the status colour; `c` itself stays opaque for the text
        // drawn over it.
        QColor tint = c;
        tint.setAlphaF(0.12);
        p.setBrush(tint);
        p.drawRoundedRect(chip, 12, 12);
        p.setPen(c);
        p.drawText(chip, Qt::AlignCenter, text);
        p.restore();
    }

    RecordRef refOf(std::size_t index) const { return RecordRef{index, recordRefKey(sales()[index])}; }

    // The sale the user chose, found again after a wait (the list may have been read again meanwhile).
    const Json* liveSale(const RecordRef& ref) const {
        if (!shop_) return nullptr;
        const std::vector<Json>& all = sales();
        const std::optional<std::size_t> at = books::locate(all, ref);
        return at ? &all[*at] : nullptr;
    }
    // A sale that is gone gives 0, which callers read as "nothing to collect": recordPayment
    // stops, the open dialog refuses the amount, and markPaid turns to the payments sheet, which
    // ends at once for a missing sale.
    double collectibleNow(const RecordRef& ref) const {
        const Json* sale = liveSale(ref);
        return sale ? collectibleOf(shop_->customers().rows.view(), sales(), *sale, clock()) : 0.0;
    }

    QCoro::Task<> actions(int row) {
        if (row < 0 || std::size_t(row) >= model_->rows().size()) co_return;
        const std::size_t index = model_->rows()[std::size_t(row)];
        if (index >= sales().size()) co_return;
        // A copy, because the list may be read again while the menu is open. The PDF and the print
        // use this copy, so they show the sale as it was when tapped.
        const Json sale = sales()[index];
        const bool paid = payments::InvoicePayments::statusOf(sale) == QLatin1String("paid");
        // The last text of each option is the code the menu gives back, and the chain below
        // compares against it. A code without a branch there would do nothing when chosen.
        std::vector<MerchantMenuOption> options{{QStringLiteral("edit_note"), L::t(lang_, "edit_invoice"), QStringLiteral("edit")}};
        // A paid sale gets neither of the two payment actions; a partial one or a debt gets both.
        if (!paid) {
            options.push_back({QStringLiteral("account_balance_wallet"), L::t(lang_, "record_payment"), QStringLiteral("pay")});
            options.push_back({QStringLiteral("check_circle"), L::t(lang_, "mark_paid"), QStringLiteral("paid")});
        }
        options.push_back({QStringLiteral("description"), L::t(lang_, "save_pdf"), QStringLiteral("pdf")});
        options.push_back({QStringLiteral("print"), L::t(lang_, "print_invoice"), QStringLiteral("print")});
        options.push_back({QStringLiteral("delete_forever"), L::t(lang_, "delete"), QStringLiteral("delete")});
        const std::optional<QString> chosen = co_await kavlo::guarded(
            this, showMerchantMenu(table_, options, invoiceRowName(sale, std::size_t(row), model_->rows().size(), lang_)));
        if (!chosen) co_return;
        const RecordRef ref = refOf(index);
        if (*chosen == QLatin1String("edit")) edit(index);
        else if (*chosen == QLatin1String("pay")) co_await kavlo::guarded(this, paymentsSheet(ref));
        else if (*chosen == QLatin1String("paid")) co_await kavlo::guarded(this, markPaid(ref));
        else if (*chosen == QLatin1String("pdf")) co_await kavlo::guarded(this, savePdf(sale));
        else if (*chosen == QLatin1String("print")) co_await kavlo::guarded(this, print(sale));
        else if (*chosen == QLatin1String("delete")) co_await kavlo::guarded(this, trash(ref, sale));
    }

    void edit(std::size_t index) {
        Navigator* navigator = Navigator::of(this);
        if (!navigator || !root_) return;
        SaleEditorLaunch launch;
        launch.services = root_->services();
        launch.shop = shop_;
        launch.language = lang_;
        launch.currency = currency_;
        launch.editIndex = index;
        launch.tabContext = root_->inputs().tabContext;
        QPointer<Navigator> nav(navigator);
        QPointer<InvoicesScreen> self(this);
        // The editor is closed at some later time, when this screen or the navigator may be gone,
        // so the callback holds guarded pointers and tests each one. The editor's page is popped
        // first, then the rows are rebuilt.
        launch.onClose = [nav, self] {
            if (nav) nav->pop();
            if (self) self->refresh();
        };
        navigator->push(openSaleEditor(launch));
    }

    QCoro::Task<> markPaid(RecordRef ref) {
        const double collectible = collectibleNow(ref);
        if (collectible <= 0) {
            // Nothing can be collected now: the payments say why (not due yet, no balance).
            co_await kavlo::guarded(this, paymentsSheet(ref));
            co_return;
        }
        // No amount, method or note is given: collectPayment settles them itself, whereas
        // recordPayment passes what the user typed.
        const InvoiceActionResult r =
            co_await kavlo::guarded(this, collectPayment(invoiceBooksOf(*root_), InvoicePayment{ref, std::nullopt, {}, {}, std::nullopt}));
        done(r, "payment_recorded");
    }

    // The sale's payments with what is paid and what remains; "add_payment" while something can be
    // collected. Drawn again after each recorded payment; open until closed.
    QCoro::Task<> paymentsSheet(RecordRef ref) {
        std::vector<payments::BankAccount> banks;
        // The accounts serve here to label the payment methods, so a failed read is logged and the
        // sheet opens with an empty list.
        try {
            banks = payments::PaymentBoxes::loadBanks(shop_->books());
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "the bank accounts could not be read:" << e.what();
        }
        // Each turn finds the sale again and works its figures out anew, so a payment just
        // recorded shows at once. The loop ends when the sale is gone or the dialog closes with
        // anything but "add".
        for (;;) {
            const Json* sale = liveSale(ref);
            if (!sale) co_return;
            const SalePaymentsView view = salePaymentsOf(shop_->customers().rows.view(), sales(), *sale, clock());
            const QString lang = lang_;
            const QString currency = currency_;
            const QVariant picked = co_await kavlo::guarded(this, showKavloDialogValue(this, [view, banks, lang, currency]() -> QWidget* {
                return paymentsBody(view, banks, lang, currency);
            }));
            if (picked.toString() != QLatin1String("add")) co_return;
            // The earlier pointer may be stale after the dialog's wait, so the sale is looked up
            // again. recordPayment takes it by value and so holds its own copy through its own
            // waits.
            const Json* again = liveSale(ref);
            if (!again) co_return;
            co_await kavlo::guarded(this, recordPayment(ref, *again));
        }
    }

    // Static, with all its data passed in, so building the dialog does not depend on the screen's
    // state.
    static QWidget* paymentsBody(const SalePaymentsView& view, const std::vector<payments::BankAccount>& banks, const QString& lang,
                                 const QString& currency) {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("invoicePayments"));
        auto money = [&currency](double v) { return ltrIsolate(QString::number(v, 'f', 2) + QLatin1Char(' ') + currency); };
        auto* paid = kavlo::label(L::t(lang, "paid_amount") + QStringLiteral(": ") + money(view.paid), kavlo::kStrongLabel);
        kavlo::setLabelColor(paid, kavlo::color(kavlo::Token::success));
        paid->setObjectName(QStringLiteral("invoicePaymentsPaid"));
        auto* remaining = kavlo::label(L::t(lang, "remaining") + QStringLiteral(": ") + money(view.remaining), kavlo::kStrongLabel);
        kavlo::setLabelColor(remaining, kavlo::color(view.remaining > 0 ? kavlo::Token::danger : kavlo::Token::muted));
        remaining->setObjectName(QStringLiteral("invoicePaymentsRemaining"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto* figures = new QWidget;
        kavlo::layout::Row{paid, kavlo::layout::Stretch{}, remaining}.attach(figures);
        column->addWidget(figures);
        if (view.rows.empty()) {
            auto* none = kavlo::label(L::t(lang, "no_payments"), kavlo::kSecondary);
            none->setObjectName(QStringLiteral("invoicePaymentsNone"));
            column->addWidget(none);
        }
        for (const Json& row : view.rows) {
            QString method = json::textForm(row, "method").trimmed();
            QStringList detail;
            if (!method.isEmpty()) detail << payments::PaymentBoxes::label(method, lang, banks);
            // The fallback comes after the label has been added, and the order matters: a payment
            // without a method gets the cash icon and colour, but the line does not claim a method
            // that was not recorded.
            if (method.isEmpty()) method = QStringLiteral("cash");
            // The first ten characters are the day of an ISO date and time; the time is dropped. A
            // text that does not parse gives an invalid date and is left out of the line.
            const QDate day = QDate::fromString(json::textForm(row, "date").left(10), Qt::ISODate);
            if (day.isValid()) detail << ltrIsolate(QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year()));
            const QString note = json::textForm(row, "note");
            if (!note.isEmpty()) detail << note;
            auto* badge = new kavlo::IconView(boxIcon(method), 20, boxColor(method));
            auto* amount = kavlo::label(money(json::number(row, "amount")), kavlo::kStrongLabel);
            auto* line = kavlo::label(detail.join(QStringLiteral(" · ")), kavlo::kSecondary);
            auto* r = new QWidget;
            r->setObjectName(QStringLiteral("invoicePaymentRow"));
            kavlo::layout::Row{badge, kavlo::layout::Column{amount, line}.spacing(0), kavlo::layout::Stretch{}}.attach(r);
            column->addWidget(r);
        }
        KavloDialog::Options o;
        o.title = L::t(lang, "payments_title");
        o.body = body;
        o.showClose = true;
        o.maxWidth = 460;
        // What remains and what can be collected now are different figures. With 300 remaining but
        // 0 collectible, the sheet shows the debt in red and offers no button to add a payment.
        if (view.remaining > 0 && view.collectible > 0) {
            auto* add = new KavloButton(L::t(lang, "add_payment"), [body] { closeKavloModal(body, QStringLiteral("add")); });
            add->setObjectName(QStringLiteral("invoicePaymentsAdd"));
            add->setIcon(kavlo::Icon::add);
            o.actions = {add};
        }
        return new KavloDialog(o);
    }

    // The sale passed in supplies just the suggested payment method. The amounts are worked out
    // through `ref`, from the list as it stands now.
    QCoro::Task<> recordPayment(RecordRef ref, Json sale) {
        const double collectible = collectibleNow(ref);
        if (collectible <= 0) co_return;
        InvoicePaymentDialog::Inputs in;
        in.lang = lang_;
        in.currency = currency_;
        in.collectible = collectible;
        in.method = json::textForm(sale, "paymentMethod").trimmed();
        if (in.method.isEmpty()) in.method = QStringLiteral("cash");
        // Read here and not handed over from the sheet, so an account added since the sheet opened
        // is in the picker. A failed read leaves the list empty and the payment can go on.
        try {
            in.banks = payments::PaymentBoxes::loadBanks(shop_->books());
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "the bank accounts could not be read:" << e.what();
        }
        QPointer<InvoicesScreen> self(this);
        // The dialog calls this from save(). If the screen is gone the answer is 0, and the amount
        // is refused.
        in.collectible_now = [self, ref] { return self ? self->collectibleNow(ref) : 0.0; };
        books::Books* books = root_->services().books;
        const Clock* clock = this->clock();
        const QString lang = lang_;
        in.addAccount = [self, books, clock, lang]() -> QCoro::Task<std::optional<payments::BankAccount>> {
            if (!self) co_return std::nullopt;
            co_return co_await kavlo::guarded(self, addBankAccountOrSay(self, *books, lang, clock));
        };
        const QVariant typed = co_await kavlo::guarded(this, showKavloDialogValue(this, [in]() -> QWidget* {
            auto* body = new InvoicePaymentDialog(in);
            KavloDialog::Options o;
            o.title = L::t(in.lang, "record_payment");
            o.body = body;
            o.actions = body->actions();
            o.maxWidth = 460;
            return new KavloDialog(o);
        }));
        // An invalid value means the dialog was cancelled or dismissed, and nothing is written.
        if (!self || !typed.isValid()) co_return;
        const QVariantMap v = typed.toMap();
        // The keys are those InvoicePaymentDialog::save() wrote. The amount was checked there, yet
        // collectPayment may still refuse the payment, and done() then shows the reason.
        InvoicePayment payment{ref, v.value(QStringLiteral("amount")).toDouble(), v.value(QStringLiteral("method")).toString(),
                               v.value(QStringLiteral("note")).toString(), std::nullopt};
        const InvoiceActionResult r = co_await kavlo::guarded(this, collectPayment(invoiceBooksOf(*root_), payment));
        done(r, "payment_recorded");
    }

    QCoro::Task<> trash(RecordRef ref, Json sale) {
        KavloConfirm question(L::t(lang_, "confirm_delete"),
                              L::t(lang_, "delete") + QStringLiteral(" \"") + json::text(sale, "invoiceName") +
                                  QStringLiteral("\"\u061F"),
                              L::t(lang_, "delete"), L::t(lang_, "cancel"));
        question.danger = true;
        question.objectName = QStringLiteral("invoiceTrashConfirm");
        const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
        // A dismissed question gives no value and "cancel" gives false; both leave the sale where
        // it is.
        if (!yes || !*yes) co_return;
        const InvoiceActionResult r = co_await kavlo::guarded(this, trashSale(invoiceBooksOf(*root_), ref));
        // Success is shown in the warning tone here, which is why this does not go through done().
        if (r.ok()) snackOf(this, L::t(lang_, "moved_to_trash"), SnackTone::warning);
        else snackOf(this, refusalText(lang_, r.error()), SnackTone::failure);
    }

    // Takes a localization key, not a finished text. The result's error is read just when it is
    // not ok.
    void done(const InvoiceActionResult& r, const char* successKey) {
        if (r.ok()) snackOf(this, L::t(lang_, successKey), SnackTone::success);
        else snackOf(this, refusalText(lang_, r.error()), SnackTone::failure);
    }

    const Clock* clock() const { return root_ ? root_->services().clock : nullptr; }

    documents::DocumentEnvironment environment() const { return documents::DocumentEnvironment::of(root_->services()); }

    QCoro::Task<> savePdf(Json sale) {
        // One try covers both building and saving the PDF, so a failure of either ends in the same
        // error message and the success message is skipped.
        try {
            const QByteArray pdf = co_await kavlo::guarded(
                this, documents::ShopDocuments::invoice(environment(), currency_, sale, lang_, shop_->shopInfo));
            // An unnamed sale still needs a file name to suggest, hence "invoice".
            QString name = json::text(sale, "invoiceName");
            if (name.isEmpty()) name = QStringLiteral("invoice");
            const documents::DocumentOutlets outlets = documents::DocumentOutlets::of(root_->services());
            // One save where the person chooses; a cancelled dialog saved nothing and says nothing.
            const std::optional<QString> saved =
                co_await kavlo::guarded(this, documents::DocumentActions::savePdfAs(outlets, pdf, name, L::t(lang_, "save_pdf")));
            if (saved) snackOf(this, L::t(lang_, "pdf_saved"), SnackTone::success);
        } catch (const std::exception& e) {
            documents::DocumentActions::showError(this, lang_, e);
        }
    }

    QCoro::Task<> print(Json sale) {
        Preferences* prefs = root_->program().preferences;
        // Missing preferences and a format not yet stored both come out as an empty text, which
        // makes A4 the preselected choice.
        const QString stored = prefs ? prefs->getString(kPrintFormat).value_or(QString()) : QString();
        const QString selected = stored.isEmpty() ? QStringLiteral("a4") : stored;
        std::vector<MerchantMenuOption> options{
            {QStringLiteral("description"), L::t(lang_, "print_a4"), QStringLiteral("a4")},
            {QStringLiteral("receipt_long"), L::t(lang_, "print_receipt") + QStringLiteral(" 80mm"), QStringLiteral("r80")},
            {QStringLiteral("receipt_long"), L::t(lang_, "print_receipt") + QStringLiteral(" 58mm"), QStringLiteral("r58")},
        };
        const std::optional<QString> chosen =
            co_await kavlo::guarded(this, showMerchantMenu(table_, options, L::t(lang_, "print_choose"), {}, selected));
        if (!chosen) co_return;
        // Stored before the document is built, so the choice is remembered even when building or
        // printing then fails.
        if (prefs) prefs->setString(kPrintFormat, *chosen);
        try {
            QByteArray pdf;
            // The codes are those of the options above: "a4" builds the full invoice, "r58" a roll
            // of 58 mm, and what is left, "r80", one of 80 mm. A further roll width would need its
            // own case, or it would print at 80.
            if (*chosen == QLatin1String("a4"))
                pdf = co_await kavlo::guarded(this, documents::ShopDocuments::invoice(environment(), currency_, sale, lang_, shop_->shopInfo));
            else
                pdf = co_await kavlo::guarded(this, documents::ShopDocuments::rollReceipt(environment(), currency_, sale, lang_,
                                                                                   *chosen == QLatin1String("r58") ? 58 : 80,
                                                                                   shop_->shopInfo));
            const documents::DocumentOutlets outlets = documents::DocumentOutlets::of(root_->services());
            co_await kavlo::guarded(this, documents::DocumentActions::printPdf(outlets, pdf));
        } catch (const std::exception& e) {
            documents::DocumentActions::showError(this, lang_, e);
        }
    }

    // The tab and the shop's state are not owned here. QPointer turns null when they are
    // destroyed, which refresh(), cellText() and clock() test before use.
    QPointer<MerchantScreen> root_;
    QPointer<MerchantShopState> shop_;
    QString lang_;
    QString currency_;
    QString query_;
    bool isOwner_ = false;
    IndexRowsModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
    RecordSearchBar* search_ = nullptr;
};

}  // namespace

// The constructor uses the shop without a test, so a tab without one gets no screen and the caller
// has to accept null. The new widget has no parent yet; the caller takes it over.
QWidget* invoicesScreen(MerchantScreen& root) {
    if (!root.shop()) return nullptr;
    return new InvoicesScreen(root);
}

}  // namespace kavlo::shop
