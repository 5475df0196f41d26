// The shop's quotes: the list (not trashed, new quotes first) with a new-quote button, the editor
// as a page over the list (shop/ui/quote_editor), and a row's actions: edit, approve, convert into
// a sale (after the payment question), print, save the PDF, move to the trash (after
// "confirm_delete"). Saves go through QuoteSaver (one quote and one serial however often Save is
// pressed), conversions through the screen's QuoteConversions (one at a time per quote).

#include "shop/ui/document_screens.h"

#include "books/numbered_lists.h"
#include "documents/core/shop_documents.h"
#include "documents/ui/document_actions.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "payments/core/payment_boxes.h"
#include "shop/core/document_lists.h"
#include "shop/core/merchant_state.h"
#include "shop/core/quote_actions.h"
#include "shop/ui/document_screen_parts.h"
#include "shop/ui/merchant_menu.h"
#include "shop/ui/merchant_screen.h"
#include "shop/ui/payment_method_picker.h"
#include "shop/ui/quote_editor.h"
#include "navigation/navigator.h"
#include "stock/core/free_items_book.h"
#include "stock/ui/free_line_dialog.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "stock/ui/stock_messages.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/typed_number.h"
#include "widgets/record_search_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace kavlo::shop {

namespace {

using L = KavloLocalizations;

// The values serve as model column numbers, as the columns named in setColumns() and as the cases
// of text(), so a new column needs an entry in all three places and must stand before cCount,
// which gives the model its width.
enum Col { cNumber, cTitle, cCustomer, cTotal, cStatus, cCount };

// The stored status becomes part of a translation key: "draft" gives "quote_status_draft". Each
// status that quoteStatusOf() can return therefore needs a text under that key.
QString statusKeyOf(const QString& status) { return QStringLiteral("quote_status_") + status; }

// The payment question before a conversion.
class ConversionQuestion : public QWidget {
public:
    // The widget edits its own answer_ and hands it to out only when submit() accepts it, so a
    // cancelled question leaves the caller's answer as it was.
    ConversionQuestion(QString lang, QString currency, const Json& quote, std::vector<payments::BankAccount> banks,
                       std::shared_ptr<ConversionAnswer> out)
        : lang_(std::move(lang)), total_(json::number(quote, "total")), out_(std::move(out)) {
        setObjectName(QStringLiteral("quoteConversion"));
        // The quote's customer fills the answer first, and the fields below start from it. The id
        // has no field here; it is set only when the quote has one.
        answer_.name = json::text(quote, "customerName");
        answer_.phone = json::text(quote, "customerPhone");
        const QString id = json::textForm(quote, "customerId");
        if (!id.isEmpty()) answer_.customerId = id;
        // The third entry of each segment is the exact string that showParts() and submit()
        // compare with. "paid" is shown as selected at the start, while answer_.status is written
        // only by the callback, so the default status of ConversionAnswer has to be "paid" too.
        status_ = new KavloSegmented({{QIcon(), L::t(lang_, "status_paid"), QStringLiteral("paid")},
                                      {QIcon(), L::t(lang_, "status_debt"), QStringLiteral("debt")},
                                      {QIcon(), L::t(lang_, "status_partial"), QStringLiteral("partial")}},
                                     QStringLiteral("paid"),
                                     [this](const QVariant& v) {
                                         // The marked segment, the stored status and the visible
                                         // fields change together; leaving one out would let the
                                         // person see one status and submit another.
                                         status_->setSelected(v);
                                         answer_.status = v.toString();
                                         showParts();
                                     },
                                     this);
        status_->setObjectName(QStringLiteral("conversionStatus"));
        PaymentMethodPicker::Inputs picker;
        // The picker starts on the answer's default box, so confirming without touching it still
        // submits the box that is shown.
        picker.selected = answer_.method;
        picker.banks = std::move(banks);
        picker.lang = lang_;
        picker.onChanged = [this](const QString& box) { answer_.method = box; };
        picker_ = new PaymentMethodPicker(std::move(picker), this);
        paid_ = new KavloField(kavloInputDecoration(L::t(lang_, "paid_amount") + QStringLiteral(" (") + currency + QLatin1Char(')')), this);
        paid_->setObjectName(QStringLiteral("conversionPaid"));
        name_ = new KavloField(kavloInputDecoration(L::t(lang_, "customer_name_label")), this);
        name_->setObjectName(QStringLiteral("conversionName"));
        name_->setText(answer_.name);
        phone_ = new KavloField(kavloInputDecoration(L::t(lang_, "customer_phone_label")), this);
        phone_->setText(answer_.phone);
        error_ = kavlo::label(QString(), kavlo::kBody, this);
        kavlo::setLabelColor(error_, kavlo::color(kavlo::Token::danger));
        // Hidden until submit() refuses an answer. A second refusal replaces the text and an
        // accepted answer closes the dialog, so nothing has to hide it again.
        error_->hide();
        using namespace kavlo::layout;
        // "150 MRU" keeps its order inside Arabic text.
        const QString amount = QString::number(total_, 'f', 0) + QLatin1Char(' ') + currency;
        // Only this label is rounded: a total of 1499.6 reads 1500, while submit() checks the
        // answer against the unrounded total_.
        Column{kavlo::label(L::t(lang_, "total") + QStringLiteral(": ") + (lang_ == QLatin1String("ar") ? ltrIsolate(amount) : amount),
                            kavlo::kStrongLabel),
               status_, picker_, paid_, name_, phone_, error_}
            .attach(this);
        // The segment callback has not run yet, so the fields for the starting status are set
        // here.
        showParts();
    }

    // Closing with false makes convert() stop before it reads the answer.
    KavloButton* makeCancel() {
        auto* b = new KavloButton(L::t(lang_, "cancel"), [this] { closeKavloModal(this, false); }, this);
        b->setObjectName(QStringLiteral("conversionCancel"));
        b->setVariant(KavloButtonVariant::outline);
        b->setTone(KavloTone::neutral);
        return b;
    }

    // The button does not close the dialog itself; submit() does, and only once the answer has no
    // problem left.
    KavloButton* makeConvert() {
        auto* b = new KavloButton(L::t(lang_, "convert_to_invoice"), [this] { submit(); }, this);
        b->setObjectName(QStringLiteral("conversionConfirm"));
        return b;
    }

private:
    // "paid" shows the picker alone, "debt" the name and phone alone, and "partial" all four. A
    // hidden field keeps its text, so switching back and forth loses nothing that was typed.
    void showParts() {
        picker_->setVisible(answer_.status != QLatin1String("debt"));
        paid_->setVisible(answer_.status == QLatin1String("partial"));
        name_->setVisible(answer_.status != QLatin1String("paid"));
        phone_->setVisible(answer_.status != QLatin1String("paid"));
    }

    void submit() {
        answer_.name = name_->text().trimmed();
        answer_.phone = phone_->text().trimmed();
        // Only "partial" reads the amount field: 50 typed there before a switch to "debt" is
        // submitted as 0. Text that is not a number becomes -1, which keeps it apart from a typed
        // 0 when the answer is checked.
        answer_.paid = answer_.status == QLatin1String("partial")
                           ? typed::parseNumber(paid_->text(), typed::kDecimalComma).value_or(-1)
                           : 0;
        // The result is a translation key, and an empty one means that the answer is accepted.
        const QString problem = conversionAnswerProblem(answer_, total_);
        if (!problem.isEmpty()) {
            error_->setText(L::t(lang_, problem.toLatin1().constData()));
            error_->show();
            return;
        }
        *out_ = answer_;
        // The answer is copied out before the close, because convert() goes on once the dialog
        // returns its value and reads the shared answer then.
        closeKavloModal(this, true);
    }

    QString lang_;
    double total_ = 0;
    // Shared with the waiting convert(), so the answer outlives this widget.
    std::shared_ptr<ConversionAnswer> out_;
    // The working copy; name, phone and paid amount are brought up to date only in submit(),
    // status and method at each change.
    ConversionAnswer answer_;
    KavloSegmented* status_ = nullptr;
    PaymentMethodPicker* picker_ = nullptr;
    KavloField* paid_ = nullptr;
    KavloField* name_ = nullptr;
    KavloField* phone_ = nullptr;
    QLabel* error_ = nullptr;
};

class QuotesScreen : public QWidget {
public:
    // Expects a root that has a shop, which quotesScreen() checks before building. Language and
    // currency are read once here and stay the same for the life of the screen.
    explicit QuotesScreen(MerchantScreen& root) : root_(&root), shop_(root.shop()), lang_(root.language()) {
        setObjectName(QStringLiteral("quotesScreen"));
        currency_ = root.currency();
        // The model holds positions in quotes(), not copies of the quotes. Each cell asks text()
        // with such a position, so the positions must be renewed whenever the list changes.
        model_ = new IndexRowsModel(cCount, [this](std::size_t i, int, int c) { return text(i, c); }, this);
        table_ = new KavloTable(this);
        table_->setObjectName(QStringLiteral("quotesTable"));
        table_->setModel(model_);
        // The number column holds the serial and the document number ("#0001 · QT-000001") whole.
        table_->setColumns({{L::t(lang_, "quote_number"), cNumber, {}, 3, 0},
                            {L::t(lang_, "quote"), cTitle, {}, 3, 0},
                            {L::t(lang_, "customer"), cCustomer, {}, 2, 0},
                            {L::t(lang_, "total"), cTotal, {}, 2, 0},
                            {L::t(lang_, "status"), cStatus, {}, 2, 0}});
        table_->setEmpty(L::t(lang_, "no_quotes"), kavlo::icon(kavlo::Icon::requestQuote, kavlo::color(kavlo::Token::faint)));
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle.
        table_->setOnRowTap([this](int row, int) { actions(row); });
        RecordSearchBar::Options s;
        s.language = lang_;
        s.series = books::seriesOf(books::keys::quotes);
        s.onChanged = [this](const QString& q) {
            query_ = q;
            refresh();
        };
        auto* search = new RecordSearchBar(s, this);
        // With neither a reference nor a quote, edit() opens an empty editor for a new quote.
        auto* add = new KavloButton(L::t(lang_, "new_quote"), [this] { edit(std::nullopt, std::nullopt); }, this);
        add->setObjectName(QStringLiteral("newQuote"));
        add->setIcon(kavlo::Icon::add);
        using namespace kavlo::layout;
        Column{Row{kavlo::label(L::t(lang_, "quotes"), kavlo::kDialogTitle), Stretch{}, add}, search, grow(table_)}
            .margins(gap::lg)
            .attach(this);
        // A change of the shop's data can shift the positions held by the model, so they are
        // computed again. With this as the context, the connection ends with the screen.
        connect(shop_, &MerchantShopState::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    // A reference into the shop's current list. It must not be held across a co_await, since the
    // list can change while a coroutine waits; actions() copies the quote for this reason.
    const std::vector<Json>& quotes() const { return shop_->quotes().rows.view(); }

    // liveQuoteIndexes() picks and orders the positions, then matchingRecords() narrows them by
    // the search text. The model gets the whole result each time, never a partial update.
    void refresh() {
        if (!shop_) return;
        model_->setRows(matchingRecords(quotes(), liveQuoteIndexes(quotes()), query_));
    }

    // i is a position in quotes(), not a table row. The bound check covers a cell that is asked
    // for after the list has shrunk and before refresh() has run.
    QString text(std::size_t i, int column) const {
        if (!shop_ || i >= quotes().size()) return {};
        const Json& q = quotes()[i];
        switch (column) {
        case cNumber: {
            // A quote without a document number shows its serial alone, with no separator left
            // hanging.
            const QString serial = quoteSerialText(q);
            const QString docNo = json::text(q, "docNo");
            return docNo.isEmpty() ? serial : serial + QStringLiteral(" · ") + docNo;
        }
        case cTitle: {
            const QString name = json::text(q, "invoiceName");
            return name.isEmpty() ? L::t(lang_, "quote") : name;
        }
        case cCustomer: {
            const QString c = json::text(q, "customerName");
            return c.isEmpty() ? QStringLiteral("—") : c;
        }
        case cTotal: return QString::number(json::number(q, "total"), 'f', 0) + QLatin1Char(' ') + currency_;
        case cStatus: return L::t(lang_, statusKeyOf(quoteStatusOf(q)).toLatin1().constData());
        }
        return {};
    }

    // Turns the table row into a position through the model: with rows 4, 0, 2 a tap on row 1
    // opens the quote at position 0. Both steps are bounds-checked, as the row may be out of date.
    QCoro::Task<> actions(int row) {
        if (row < 0 || std::size_t(row) >= model_->rows().size()) co_return;
        const std::size_t index = model_->rows()[std::size_t(row)];
        if (index >= quotes().size()) co_return;
        // A copy, because the menu and the dialogs after it wait for the person, and the list may
        // be replaced meanwhile.
        const Json quote = quotes()[index];
        const QString status = quoteStatusOf(quote);
        std::vector<MerchantMenuOption> options;
        // A converted quote can only be printed, saved or deleted, so a sale is not made from it
        // twice through this menu. A draft gets all six entries, and an approved quote five,
        // without "approve".
        if (status != QLatin1String("converted")) {
            options.push_back({QStringLiteral("edit_note"), L::t(lang_, "edit"), QStringLiteral("edit")});
            if (status == QLatin1String("draft"))
                options.push_back({QStringLiteral("check_circle"), L::t(lang_, "mark_approved"), QStringLiteral("approve")});
            options.push_back({QStringLiteral("receipt_long"), L::t(lang_, "convert_to_invoice"), QStringLiteral("convert")});
        }
        options.push_back({QStringLiteral("print"), L::t(lang_, "print"), QStringLiteral("print")});
        options.push_back({QStringLiteral("description"), L::t(lang_, "save_pdf"), QStringLiteral("pdf")});
        options.push_back({QStringLiteral("delete_forever"), L::t(lang_, "delete"), QStringLiteral("delete")});
        const std::optional<QString> chosen = co_await kavlo::guarded(this, showMerchantMenu(table_, options, text(index, cTitle)));
        // No value means that the menu was closed without a choice.
        if (!chosen) co_return;
        // The position alone could point to another quote once the list has changed, so the
        // quote's key travels with it.
        const RecordRef ref{index, recordRefKey(quote)};
        if (*chosen == QLatin1String("edit")) co_await kavlo::guarded(this, edit(ref, quote));
        else if (*chosen == QLatin1String("approve")) {
            const auto r = co_await kavlo::guarded(this, approveQuote(invoiceBooksOf(*root_), ref));
            // Only a failure is said here; a successful approval shows no message.
            if (!r.ok()) snackOf(this, L::t(lang_, "save_failed_retry"), SnackTone::failure);
        } else if (*chosen == QLatin1String("convert")) co_await kavlo::guarded(this, convert(ref, quote));
        else if (*chosen == QLatin1String("print") || *chosen == QLatin1String("pdf"))
            co_await kavlo::guarded(this, document(quote, *chosen == QLatin1String("print")));
        else if (*chosen == QLatin1String("delete")) {
            // The question names the quote it deletes, as its row shows it.
            // The number is isolated: in Arabic the line reads from the right, the number whole.
            const QString number = lang_ == QLatin1String("ar") ? ltrIsolate(text(index, cNumber)) : text(index, cNumber);
            KavloConfirm question(L::t(lang_, "confirm_delete"), number + QStringLiteral(" · ") + text(index, cTitle),
                                  L::t(lang_, "delete"), L::t(lang_, "cancel"));
            question.danger = true;
            question.objectName = QStringLiteral("quoteTrashConfirm");
            const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
            // A dismissed question counts as a no: the quote is trashed only on an explicit yes.
            if (!yes || !*yes) co_return;
            const auto r = co_await kavlo::guarded(this, trashQuote(invoiceBooksOf(*root_), ref));
            snackOf(this, L::t(lang_, r.ok() ? "moved_to_trash" : "save_failed_retry"), r.ok() ? SnackTone::warning : SnackTone::failure);
        }
    }

    // Builds the editor's inputs and pushes it, then ends. Nothing is saved here: saving,
    // remembering free lines and closing happen later through the callbacks, which is why these
    // capture what they need by value. An existing quote comes with its reference, a new one with
    // neither.
    QCoro::Task<> edit(std::optional<RecordRef> ref, std::optional<Json> quote) {
        Navigator* navigator = Navigator::of(this);
        if (!navigator || !root_ || !shop_) co_return;
        // Made once per opened editor and held by in.save. A saver made inside the callback would
        // start afresh at each press and know nothing of an earlier save.
        auto saver = std::make_shared<QuoteSaver>(ref);
        // The callbacks can run after the screen behind the editor has gone. These pointers then
        // turn null and can be tested, which a captured this could not.
        QPointer<MerchantScreen> root = root_;
        QPointer<MerchantShopState> shop = shop_;
        const modules::ModuleServices& services = root_->services();
        QuoteEditorInputs in;
        in.language = lang_;
        in.currency = currency_;
        // The list is read at each call, so the editor sees products added while it is open. The
        // callback returns a reference, so the empty fallback is static; a local one would be
        // destroyed on return.
        in.products = [shop]() -> const std::vector<Json>& {
            static const std::vector<Json> none;
            return shop ? shop->products().rows.view() : none;
        };
        in.customers = [shop]() -> const std::vector<Json>& {
            static const std::vector<Json> none;
            return shop ? shop->customers().rows.view() : none;
        };
        in.quote = std::move(quote);
        // The day comes from the services' clock when there is one, otherwise from the system.
        in.today = services.clock ? services.clock->nowLocal().date() : QDate::currentDate();
        // The captures live in the lambda object and not in the coroutine's frame, so in.save has
        // to stay alive while a save is awaited. Without a root the editor gets an ordinary
        // refusal that it can show.
        in.save = [saver, root](QuoteDraft d) -> QCoro::Task<Result<QString, QuoteRefusal>> {
            if (!root) co_return fail(QuoteRefusal{QuoteError::failed, {}});
            co_return co_await kavlo::guarded(root, saver->save(invoiceBooksOf(*root), std::move(d)));
        };
        const QString lang = lang_;
        const QString currency = currency_;
        // Plain pointers, unlike the guarded ones above: the books and the clock must outlive the
        // editor, and books must not be null when a free line is asked for.
        books::Books* books = services.books;
        const Clock* clock = services.clock;
        in.freeLine = [books, lang, currency] { return stock::FreeLineDialogInputs::ofBooks(*books, lang, currency); };
        in.rememberLines = [books, clock](const std::vector<Json>& lines) {
            try {
                stock::FreeItemsBook::rememberLines(*books, lines, clock);
            } catch (const std::exception& e) {
                // The free-line names are a convenience; the quote itself is stored.
                qCWarning(kavloUi).noquote() << "the free lines of a quote were not remembered:" << e.what();
            }
        };
        QPointer<Navigator> nav(navigator);
        QPointer<QuotesScreen> self(this);
        // The editor is popped first, and the message is then shown on the quotes screen, which
        // stays. Closing without saving says nothing.
        in.onClose = [nav, self](bool saved) {
            if (nav) nav->pop();
            if (self && saved) snackOf(self, L::t(self->lang_, "quote_saved"), SnackTone::success);
        };
        navigator->push(new QuoteEditor(std::move(in)));
    }

    // Runs in four steps: load the banks, ask how the sale is paid, convert, then turn a refusal
    // into its message.
    QCoro::Task<> convert(RecordRef ref, Json quote) {
        // A first check that spares the person a pointless question. It does not replace the busy
        // answer below, since another conversion of the same quote can start while this question
        // is open.
        if (conversions_.running(ref.key)) co_return;
        std::vector<payments::BankAccount> banks;
        try {
            // Loaded before the dialog because the picker needs them, and because a failed read
            // can then be said before anything is asked.
            banks = payments::PaymentBoxes::loadBanks(shop_->books());
        } catch (const std::exception& e) {
            snackOf(this, L::t(lang_, "save_failed_retry"), SnackTone::failure);
            co_return;
        }
        const QString lang = lang_;
        const QString currency = currency_;
        auto answer = std::make_shared<ConversionAnswer>();
        // Everything is copied into the lambda, so building the dialog touches neither this
        // coroutine's locals nor the screen.
        auto build = [=]() -> QWidget* {
            auto* question = new ConversionQuestion(lang, currency, quote, banks, answer);
            KavloDialog::Options o;
            o.title = L::t(lang, "select_payment_status");
            o.body = question;
            o.showClose = true;
            // The buttons come from the question, whose fields they read, but stand in the
            // dialog's own action row.
            o.actions = {question->makeCancel(), question->makeConvert()};
            return new KavloDialog(o);
        };
        const QVariant yes = co_await kavlo::guarded(this, showKavloDialogValue(this, build));
        // Cancel gives false, and an empty QVariant also reads as false, so only the convert
        // button gets past this line. From here on *answer is filled.
        if (!yes.toBool()) co_return;
        const Result<QString, QuoteRefusal> r = co_await kavlo::guarded(
            this, conversions_.convert(invoiceBooksOf(*root_), ref, *answer, shop_->shopInfo.entries));
        if (r.ok()) {
            snackOf(this, L::t(lang_, "quote_converted_done"), SnackTone::success);
            co_return;
        }
        switch (r.error().error) {
        // Silent, because the conversion that is already running reports its own result.
        case QuoteError::busy: co_return;
        case QuoteError::stockShort:
            // The message lists the items that fall short, so the person knows what to restock or
            // take off the quote.
            snackOf(this, L::t(lang_, "quote_stock_short", {{"items", stock::shortageList(r.error().items)}}),
                    SnackTone::failure, 6000);
            co_return;
        case QuoteError::nameConflict: snackOf(this, L::t(lang_, "quote_credit_conflict"), SnackTone::failure, 6000); co_return;
        case QuoteError::invalid: snackOf(this, L::t(lang_, "quote_invalid_input"), SnackTone::failure); co_return;
        default: snackOf(this, L::t(lang_, "save_failed_retry"), SnackTone::failure); co_return;
        }
    }

    // Both actions build the same PDF and differ only in where it goes. The quote is taken by
    // value, as it must last through the waits below.
    QCoro::Task<> document(Json quote, bool print) {
        const documents::DocumentEnvironment env = documents::DocumentEnvironment::of(root_->services());
        const documents::DocumentOutlets outlets = documents::DocumentOutlets::of(root_->services());
        try {
            // Keeps the date part of an ISO timestamp, its first ten characters. An empty or
            // shorter text passes through unchanged.
            const QString until = json::text(quote, "validUntil").left(10);
            const QByteArray pdf = co_await kavlo::guarded(
                this, documents::ShopDocuments::invoice(env, currency_, quote, lang_, shop_->shopInfo, true, until));
            if (print) {
                co_await kavlo::guarded(this, documents::DocumentActions::printPdf(outlets, pdf));
                co_return;
            }
            QString name = json::text(quote, "invoiceName");
            // The serial begins with "#", which mid(1) drops: "#0007" gives the file name
            // "devis_0007".
            if (name.isEmpty()) name = QStringLiteral("devis_") + quoteSerialText(quote).mid(1);
            // One save where the person chooses, as the invoices list saves; a cancelled dialog
            // saved nothing and says nothing.
            const std::optional<QString> saved =
                co_await kavlo::guarded(this, documents::DocumentActions::savePdfAs(outlets, pdf, name, L::t(lang_, "save_pdf")));
            if (saved) snackOf(this, L::t(lang_, "pdf_saved"), SnackTone::success);
        } catch (const std::exception& e) {
            // Print and share failures are said, in red, never swallowed.
            documents::DocumentActions::showError(this, lang_, e);
        }
    }

    // Neither the root nor the shop state is owned here, and both pointers turn null when their
    // object is destroyed.
    QPointer<MerchantScreen> root_;
    QPointer<MerchantShopState> shop_;
    QString lang_;
    QString currency_;
    // Kept so that a refresh caused by new data still applies the current search.
    QString query_;
    // One for the whole screen, so that two menus opened on the same quote see each other's
    // conversion. One local to convert() would find nothing running.
    QuoteConversions conversions_;
    IndexRowsModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
};

}  // namespace

// Returns null when the root has no shop, so the caller has to test the result.
QWidget* quotesScreen(MerchantScreen& root) {
    if (!root.shop()) return nullptr;
    return new QuotesScreen(root);
}

}  // namespace kavlo::shop
