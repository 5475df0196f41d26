/*
 * Shows the debts of one side, customers or suppliers, as a book of open invoices or of accounts,
 * or as the page of one account. A few fields (side, list, selected key, search text) say what is
 * shown; rebuild() throws the page away and makes it again from them, while a new search text only
 * refills the rows. side() gives the figures for the current lists and version, and table rows are
 * indexes into them. Payments, new documents, new accounts and due terms pass through run(), which
 * lets one action in at a time, reports a failure and rebuilds.
 */
#include "debt/ui/unified_debt_screen.h"

#include "books/numbered_lists.h"
#include "widgets/debt_term_field.h"
#include "debt/ui/open_debt_account_dialog.h"
#include "l10n/kavlo_localizations.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/private_amount.h"
#include "search/record_search.h"
#include "widgets/record_search_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace kavlo::debt {

using namespace kavlo::layout;

namespace {

// Start of the names under which hidden amounts are remembered. amount() and amountColumn() both
// put it before their id, so a figure with the same id in a table and in a narrow row has one
// hidden state. Another prefix would lose the choices already stored.
const QString kPrivacyPrefix = QStringLiteral("merchantUnifiedDebt.");

KavloSnack snackOf(const QString& text) {
    KavloSnack snack;
    snack.text = text;
    return snack;
}

// Digits, dates and phone numbers keep their order inside an Arabic line.
QString keptInOrder(const QString& lang, const QString& text) {
    return lang == QLatin1String("ar") && !text.isEmpty() ? ltrIsolate(text) : text;
}

// The day is taken in local time, so that "today" and "overdue" turn at the user's midnight and
// not at that of UTC.
QDate todayOf(const Clock* clock) { return (clock ? clock->now() : SystemClock().now()).toLocal().date(); }

// An amount cell: the figure, or the mask when its private amount is hidden.
KavloColumn amountColumn(const QString& label, std::function<std::pair<QString, QString>(int row)> figure,
                         Preferences* prefs, int flex) {
    KavloColumn column;
    column.label = label;
    column.flex = flex;
    column.modelColumn = 0;  // any column of the model: the cell reads the row
    // The figure is asked for at each painting, by row, and gives the text together with its
    // privacy id. An amount with no stored choice, or a screen without preferences, is painted
    // openly.
    column.paintCell = [figure = std::move(figure), prefs](QPainter& p, const QRect& cell, const QModelIndex& index) {
        const auto [text, id] = figure(index.row());
        const bool hidden = prefs && prefs->getBool(QLatin1String(PrivateAmount::keyPrefix) + kPrivacyPrefix + id).value_or(false);
        p.setPen(kavlo::color(kavlo::Token::ink));
        // AlignAbsolute stops Qt from mirroring the alignment a second time: the side is already
        // chosen here from the painter's direction, right for right-to-left and left otherwise.
        p.drawText(cell, Qt::AlignVCenter | Qt::AlignAbsolute | (p.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                   kavlo::forPainter(hidden ? PrivateAmount::masked() : text, p.layoutDirection()));
    };
    return column;
}

}  // namespace

UnifiedDebtScreen::UnifiedDebtScreen(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("unifiedDebtScreen"));
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
}

// The first build waits for the first showing, because the layout is chosen from the width, which
// is not settled before. The event comes again each time a hidden tab is shown, so built_ limits
// it to one build. State set earlier, such as by openAccount(), is only stored and takes effect
// here.
void UnifiedDebtScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (built_) return;
    built_ = true;
    rebuild();
}

QString UnifiedDebtScreen::t(const char* key) const {
    return KavloLocalizations::t(KavloLocalizations::languageOr(in_.lang, QStringLiteral("en")), key);
}

// The side now shown, for the current data version; without a version callback the version is 0.
// What it refers to holds only until the lists change, so code that waits for a dialog copies what
// it needs first.
const DebtBookView::Side& UnifiedDebtScreen::side() {
    return view_.side(isSupplier_, in_.lists(), in_.version ? in_.version() : 0);
}

// The side is part of the key because one account can be both customer and supplier. Without it,
// hiding the balance on one side would hide it on the other too.
QString UnifiedDebtScreen::partyKey(const Json& party) const {
    return QLatin1String(isSupplier_ ? "supplier." : "customer.") + recordKey(party);
}

QString UnifiedDebtScreen::invoiceKey(const DebtBookView::Invoice& invoice) const {
    return QLatin1String(isSupplier_ ? "supplier.invoice." : "customer.invoice.") + invoice.docKey;
}

QString UnifiedDebtScreen::invoiceName(const DebtBookView::Invoice& invoice) {
    // A negative account index marks an invoice that no account could be tied to. It shows the
    // name written in the document itself, which has a different field on each side.
    if (invoice.account >= 0) return json::text(*side().accounts[static_cast<std::size_t>(invoice.account)].record, "name");
    return json::text(*invoice.entry.doc, isSupplier_ ? "supplier" : "customerName");
}

QString UnifiedDebtScreen::dueLabel(const DebtBookView::Invoice& invoice) const {
    return dueLabel(invoice, todayOf(in_.clock));
}

QString UnifiedDebtScreen::dueLabel(const DebtBookView::Invoice& invoice, const QDate& today) const {
    // Whether the invoice is paid, late or still to come is worked out from the open amount, the
    // document and the given day. The day is a parameter so that one pass over many invoices uses
    // the same day throughout.
    const DueState state = dueStateOf(invoice.entry.due, *invoice.entry.doc, today);
    switch (state.kind) {
    case DueState::paid: return t("udebt_due_paid");
    case DueState::none: return t("debt_term_none");
    case DueState::overdue:
        // The date keeps its order inside an Arabic line.
        return t("udebt_due_overdue") + QStringLiteral(" · ") +
               (in_.lang == QLatin1String("ar") ? ltrIsolate(DebtTermField::iso(state.date)) : DebtTermField::iso(state.date));
    case DueState::today: return t("udebt_due_today");
    case DueState::later: return DebtTermField::iso(state.date);
    }
    return {};
}

// The selection is stored as a key, since an index shifts when the lists change. A key not found
// on the current side gives -1, and the screen then falls back to the book instead of showing a
// wrong account. Callers must check for -1 before using the result as an index.
int UnifiedDebtScreen::openAccountIndex() {
    if (!selectedKey_) return -1;
    return side().accountByKey.value(*selectedKey_, -1);
}

std::vector<int> UnifiedDebtScreen::shownInvoices() {
    const int account = openAccountIndex();
    // An account's own invoices come first and are not filtered by the search, whose text may
    // still be set from the book.
    if (account >= 0) return side().invoicesOf[static_cast<std::size_t>(account)];
    const DebtBookView::Side& s = side();
    if (DebtBookView::queryWords(query_).isEmpty()) return DebtBookView::openInvoices(s, query_);
    // The due labels' words, made at the first search of a data version, side and day, and only
    // for the open invoices (the only ones searched).
    const quint64 version = in_.version ? in_.version() : 0;
    const QDate today = todayOf(in_.clock);
    DueWords& words = dueWords_[isSupplier_ ? 1 : 0];
    // The day belongs to the check because labels such as "due today" change at midnight while the
    // lists stay the same. The address and size are compared too, since texts is read by position
    // in this very invoice list.
    if (words.version != version || words.day != today || words.side != &s || words.texts.size() != s.invoices.size()) {
        words.texts.assign(s.invoices.size(), QString());
        for (std::size_t i = 0; i < s.invoices.size(); ++i)
            if (s.invoices[i].entry.due > 0) words.texts[i] = RecordSearch::normalize(dueLabel(s.invoices[i], today));
        words.version = version;
        words.day = today;
        words.side = &s;
    }
    const DebtBookView::Invoice* first = s.invoices.data();
    // The position is found by the distance from the first invoice, so this works only for
    // references into s.invoices itself; a copied invoice would give a meaningless index.
    return DebtBookView::openInvoices(s, query_, [&words, first](const DebtBookView::Invoice& inv) {
        return words.texts[static_cast<std::size_t>(&inv - first)];
    });
}

std::vector<int> UnifiedDebtScreen::shownAccounts() { return DebtBookView::matchingAccounts(side(), query_); }

// The order matters: on an account page a search text left from the book has no effect, so it must
// not be given as the reason for an empty list.
QString UnifiedDebtScreen::emptyText() {
    if (openAccountIndex() >= 0) return t("udebt_empty_account");
    if (!query_.trimmed().isEmpty()) return t("udebt_empty_search");
    return t(showAccounts_ ? "udebt_empty_accounts" : "udebt_empty_invoices");
}

// ---- State changes ---------------------------------------------------------------------------------

void UnifiedDebtScreen::refresh() { rebuild(); }

// The search is cleared because its words were meant for the list shown before.
void UnifiedDebtScreen::showSide(bool isSupplier) {
    isSupplier_ = isSupplier;
    query_.clear();
    rebuild();
}

void UnifiedDebtScreen::showAccounts(bool accounts) {
    showAccounts_ = accounts;
    query_.clear();
    rebuild();
}

void UnifiedDebtScreen::showActivity(bool activity) {
    showActivity_ = activity;
    rebuild();
}

void UnifiedDebtScreen::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    // A new search starts again at the first page of narrow rows, however far the list had grown.
    narrowLimit_ = kNarrowPage;
    // Only the rows are made again. A full rebuild would replace the search field while the user
    // is typing in it.
    refillRows();
}

// Sets side and key together, as the key is looked up on the current side only. The search text is
// kept, so closing the account leads back to the same search results.
void UnifiedDebtScreen::openAccount(const QString& key, bool isSupplier) {
    isSupplier_ = isSupplier;
    selectedKey_ = key;
    showActivity_ = false;
    rebuild();
}

void UnifiedDebtScreen::closeAccount() {
    selectedKey_.reset();
    rebuild();
}

void UnifiedDebtScreen::keyPressEvent(QKeyEvent* event) {
    // Escape is taken only while an account is open; otherwise it goes on to the base class, so
    // that an outer page or dialog can use it.
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && openAccountIndex() >= 0)) {
        closeAccount();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UnifiedDebtScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!built_) return;
    const int account = openAccountIndex();
    // The same choice as in rebuild(), and both must be changed together, or a resize would
    // rebuild at the wrong widths or not at all. The numbers are 0 narrow, 1 wide book, 2 account
    // with a side column, 3 account stacked. For example, widening an account page from 950 to 970
    // gives 2 and a rebuild, while 970 to 1200 stays at 2 and keeps the widgets.
    const int layout = account >= 0 ? (width() >= 960 ? 2 : width() >= kWideFrom ? 3 : 0) : (wide() ? 1 : 0);
    if (layout != builtLayout_) rebuild();
}

// Runs one action from start to end. The action is taken by value because it is a coroutine
// lambda: its captures live in the function object, which must last as long as the coroutine runs.
// False or an exception both end in the same failure message, so an action returns true when the
// user merely cancels.
QCoro::Task<> UnifiedDebtScreen::run(std::function<QCoro::Task<bool>()> action) {
    // A second action started while one is running is dropped without a message. For the same
    // reason an action must not wait for another run() inside itself: the inner one would do
    // nothing.
    if (busy_) co_return;
    busy_ = true;
    // A change of the lists during the action can rebuild the page and delete these buttons, hence
    // the null check. The buttons made by such a rebuild start disabled, as they read busy_.
    for (const auto& b : actionButtons_)
        if (b) b->setEnabled(false);
    bool ok = false;
    try {
        ok = co_await kavlo::guarded(this, action());
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "debt action failed:" << e.what();
    }
    if (!ok) showAppSnack(this, snackOf(t("udebt_failed")));
    // Must come before the rebuild, which enables the new buttons only when busy_ is false.
    busy_ = false;
    rebuild();
}

// ---- Actions -----------------------------------------------------------------------------------------

QCoro::Task<> UnifiedDebtScreen::newAccount() {
    // The side is fixed at the click, so a switch of sides while the dialog is open cannot change
    // what kind of account is made.
    const bool supplier = isSupplier_;
    co_await kavlo::guarded(this, run([this, supplier]() -> QCoro::Task<bool> {
        OpenDebtAccountDialog::Inputs in;
        in.lang = in_.lang;
        in.isSupplier = supplier;
        auto lists = in_.lists;
        // The dialog asks for the lists at each change of the name, so it matches against the rows
        // as they are then, not as they were when it was opened.
        in.customers = [lists]() -> const std::vector<Json>& { return *lists().customers; };
        in.suppliers = [lists]() -> const std::vector<Json>& { return *lists().suppliers; };
        books::Books* books = in_.books;
        const Clock* clock = in_.clock;
        in.open = [books, clock](const NewDebtAccount& account) -> Result<OpenedAccount, OpenAccountError> {
            if (!books) return fail(OpenAccountError::failed);
            return openDebtAccount(*books, account, clock);
        };
        in.clock = in_.clock;
        auto asking = OpenDebtAccountDialog::show(this, in);
        const std::optional<OpenedAccount> opened = co_await kavlo::guarded(this, std::move(asking));
        // Setting the fields is enough, as run() rebuilds afterwards and so opens the account
        // page. The side is taken from the result, because the user may have picked a match of the
        // other side. A closed dialog leaves everything as it was and counts as success.
        if (opened) {
            isSupplier_ = opened->isSupplier;
            selectedKey_ = opened->key;
            showActivity_ = false;
        }
        co_return true;
    }));
}

// Edits the due term of an account (isParty) or the due date of a document, whose key is given.
// from is the stored text that the user saw, and it is handed to the write together with the new
// one.
QCoro::Task<> UnifiedDebtScreen::editTerm(QString key, bool isParty, QString from) {
    const bool supplier = isSupplier_;
    co_await kavlo::guarded(this, run([this, key, isParty, from, supplier]() -> QCoro::Task<bool> {
        // Shared by the term field, which writes it, and the save button, which reads it; it
        // outlives each remade field.
        auto value = std::make_shared<QString>(from);
        const QString lang = in_.lang;
        const Clock* clock = in_.clock;
        const QString title = t("udebt_due_date");
        const QString saveText = t("udebt_save");
        const QString cancelText = t("cancel");
        const std::function<QWidget*()> build = [=]() -> QWidget* {
            auto* host = new QWidget;
            host->setObjectName(QStringLiteral("debtTermDialog"));
            auto* holder = new QWidget;
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            auto place = std::make_shared<std::function<void()>>();
            // The function's own callback has to call it again. A strong pointer held inside the
            // function would keep it alive for ever, so it holds a weak one, and the connection to
            // the host's destroyed signal holds the strong one.
            const std::weak_ptr<std::function<void()>> weak = place;
            *place = [value, lang, isParty, clock, holder, holderLayout, weak] {
                while (QLayoutItem* item = holderLayout->takeAt(0)) {
                    if (item->widget()) item->widget()->deleteLater();
                    delete item;
                }
                DebtTermField::Inputs in;
                in.lang = lang;
                in.debtDueDate = *value;
                // "Month" is a rule for documents still to come, so only an account offers it; a
                // single document takes a date.
                in.allowMonth = isParty;
                in.clock = clock;
                std::weak_ptr<std::function<void()>> again = weak;
                in.onChanged = [value, holder, again](const QString& next) {
                    *value = next;
                    // Queued on the holder: the rebuild removes the field whose callback is
                    // running, and the call is dropped if the dialog is destroyed first.
                    QMetaObject::invokeMethod(holder, [again] {
                        if (auto f = again.lock()) (*f)();
                    }, Qt::QueuedConnection);
                };
                holderLayout->addWidget(new DebtTermField(in));
            };
            (*place)();
            // The rebuild function lives as long as the dialog.
            QObject::connect(host, &QObject::destroyed, [place] {});
            auto* cancel = new KavloButton(cancelText, [host] { closeKavloModal(host); });
            cancel->setVariant(KavloButtonVariant::outline);
            auto* save = new KavloButton(saveText, [host, value] { closeKavloModal(host, *value); });
            save->setObjectName(QStringLiteral("debt-term-save"));
            KavloDialog::Options o;
            o.title = title;
            o.icon = kavlo::icon(kavlo::Icon::calendar);
            o.body = holder;
            o.actions = {cancel, save};
            o.maxWidth = 370;
            o.showClose = true;
            Column{new KavloDialog(o)}.attach(host);
            return host;
        };
        const QVariant picked = co_await kavlo::guarded(this, showKavloDialogValue(this, build));
        // Cancelling gives an invalid value, and saving without a change gives the old text.
        // Neither is a failure and neither writes to the books. An emptied term is still a valid
        // value and so is not taken for a cancel.
        if (!picked.isValid() || picked.toString() == from) co_return true;
        if (!in_.books) co_return false;
        const Result<void, DebtWriteError> written =
            editDueTerm(*in_.books, supplier, isParty, key, from, picked.toString());
        co_return written.ok();
    }));
}

QCoro::Task<> UnifiedDebtScreen::invoiceDetails(int invoiceIndex) {
    // This reference holds only until the lists change, and the dialog can stay open longer than
    // that. All that is needed is copied out before the wait, above all docKey and from, which are
    // used after it.
    const DebtBookView::Invoice& invoice = side().invoices[static_cast<std::size_t>(invoiceIndex)];
    const QString docKey = invoice.docKey;
    const QString from = json::textForm(*invoice.entry.doc, "debtDueDate");
    // A due date can be chosen only for an invoice that has an account and something left to pay.
    // One without an account gets the review note instead.
    const bool canChoose = invoice.account >= 0 && invoice.entry.due > 0;
    const QString name = invoice.entry.name;
    const QString partyName = invoiceName(invoice);
    const QString date = DebtTermField::iso(invoice.entry.day);
    const QString due = dueLabel(invoice);
    const double open = invoice.entry.due;
    // A privacy id of its own, so showing the amount here does not uncover it in the list.
    const QString key = invoiceKey(invoice) + QStringLiteral(".detail");
    const bool review = invoice.account < 0;
    auto* host = new KavloModalHost(this, KavloModalHost::Kind::dialog);
    host->setBarrierDismisses(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("debtInvoiceDetails"));
    auto* body = new QWidget;
    QLabel* dateLabel = kavlo::label(date, kavlo::kSecondary);
    dateLabel->setLayoutDirection(Qt::LeftToRight);
    QLabel* note = review ? kavlo::label(t("udebt_review_note"), kavlo::kSecondary, nullptr, {.wordWrap = true}) : nullptr;
    Column{dateLabel, kavlo::label(t("udebt_outstanding"), kavlo::kSecondary), amount(key, name, open, 24),
           kavlo::label(due, kavlo::kBody), note}
        .spacing(gap::sm)
        .attach(body);
    KavloDialog::Options o;
    o.title = name;
    o.subtitle = partyName;
    o.icon = kavlo::icon(kavlo::Icon::receipt);
    o.body = body;
    o.showClose = true;
    o.maxWidth = 420;
    if (canChoose) {
        auto* choose = new KavloButton(t("udebt_choose_due"), [content] { closeKavloModal(content, true); });
        choose->setObjectName(QStringLiteral("debt-details-choose"));
        choose->setVariant(KavloButtonVariant::outline);
        o.actions = {choose};
    }
    Column{new KavloDialog(o)}.attach(content);
    host->setContent(content);
    const QVariant chosen = co_await kavlo::guarded(this, runKavloModal(host));
    // editTerm() goes through run() itself, which is why this method is not wrapped in run(): the
    // busy flag would then make the edit do nothing. A dismissed dialog gives false here.
    if (chosen.toBool()) co_await kavlo::guarded(this, editTerm(docKey, false, from));
}

QCoro::Task<> UnifiedDebtScreen::call() {
    const int account = openAccountIndex();
    if (account < 0) co_return;
    const std::optional<QString> number =
        UnifiedDebt::dialNumber(json::text(*side().accounts[static_cast<std::size_t>(account)].record, "phone"));
    // Nothing is said here, since the call button is already disabled for a phone that cannot be
    // dialled.
    if (!number) co_return;
    bool ok = false;
    if (in_.launcher) {
        const QUrl url(QStringLiteral("tel:") + *number);
        try {
            if (in_.launcher->canLaunch(url)) ok = co_await kavlo::guarded(this, in_.launcher->launch(url));
        } catch (const std::exception& e) {
            qCWarning(kavloUi) << "call not started:" << e.what();
        }
    }
    // Reached with false when there is no launcher, when it cannot open the address, when the
    // launch gives false or when it throws; the user gets one message for all of these.
    if (!ok) showAppSnack(this, snackOf(t("udebt_call_failed")));
}

// ---- Building ----------------------------------------------------------------------------------------

void UnifiedDebtScreen::rebuild() {
    if (!built_) return;  // nothing is made before the screen is first laid out
    narrowLimit_ = kNarrowPage;
    actionButtons_.clear();
    if (content_) {
        root_->removeWidget(content_);
        // Deleted later because rebuild() is often reached from a click on a widget inside this
        // very content. Hidden at once so that old and new page are not both seen.
        content_->hide();
        content_->deleteLater();
    }
    table_ = nullptr;
    narrowRows_ = nullptr;
    const int account = openAccountIndex();
    if (account >= 0) {
        // Set before the page is made, since accountPage() and accountHeader() read builtLayout_
        // to arrange their parts.
        builtLayout_ = width() >= 960 ? 2 : width() >= kWideFrom ? 3 : 0;
        content_ = accountPage();
    } else {
        builtLayout_ = wide() ? 1 : 0;
        content_ = wide() ? wideBook() : narrowList();
    }
    root_->addWidget(content_);
}

QWidget* UnifiedDebtScreen::amount(const QString& key, const QString& label, double value, int size, bool light) {
    PrivateAmount::Style style{kavlo::kitFont(size, 800), {}};
    if (light) style.color = kavlo::color(kavlo::Token::onAccent);
    // Without preferences a hidden state could not be kept, so the amount is a plain label that
    // cannot be hidden.
    if (!in_.preferences) return kavlo::label(money(value), kavlo::kStrongLabel);
    auto* w = new PrivateAmount(money(value), label, kPrivacyPrefix + key, style, *in_.preferences);
    w->setObjectName(QStringLiteral("amount:") + key);
    return w;
}

QWidget* UnifiedDebtScreen::sideCards() {
    auto* box = new QWidget;
    const auto card = [this](bool supplier) {
        // Asks for each side by itself instead of through side(), because both totals are shown
        // whichever side is chosen.
        const DebtBookView::Side& s = view_.side(supplier, in_.lists(), in_.version ? in_.version() : 0);
        const bool chosen = supplier == isSupplier_;
        const QString label = t(supplier ? "udebt_side_suppliers" : "udebt_side_customers");
        QLabel* title = kavlo::label(label, kavlo::kStrongLabel);
        if (chosen) kavlo::setLabelColor(title, kavlo::color(kavlo::Token::onAccent));
        auto* badge = new KavloBadge(supplier ? kavlo::Icon::localShipping : kavlo::Icon::people,
                                     chosen ? kavlo::color(kavlo::Token::onAccent) : kavlo::color(kavlo::Token::accent),
                                     KavloBadge::Look{});
        QWidget* check = chosen && wide() ? new kavlo::IconView(kavlo::Icon::checkCircle, 20, kavlo::color(kavlo::Token::onAccent)) : nullptr;
        auto* inner = new QWidget;
        Column{Row{badge, grow(title), check}.spacing(gap::sm),
               amount(supplier ? QStringLiteral("suppliers.total") : QStringLiteral("customers.total"), label, s.total, 22, chosen)}
            .spacing(gap::sm)
            .attach(inner);
        auto* c = new KavloCard(inner);
        c->setObjectName(supplier ? QStringLiteral("debt-suppliers") : QStringLiteral("debt-customers"));
        c->setInset(16);
        if (chosen) c->setColor(kavlo::color(kavlo::Token::deepTeal));
        c->setOnTap([this, supplier] { showSide(supplier); });
        return c;
    };
    Row{grow(card(false)), grow(card(true))}.spacing(gap::md).attach(box);
    return box;
}

QWidget* UnifiedDebtScreen::bookActions() {
    auto* newDoc = new KavloButton(t(isSupplier_ ? "udebt_new_purchase" : "udebt_new_sale"), [this] {
        const bool supplier = isSupplier_;
        run([this, supplier]() -> QCoro::Task<bool> {
            if (!in_.newDoc) co_return false;
            // The empty key means no party is filled in; the account page sends its own key.
            co_await kavlo::guarded(this, in_.newDoc(supplier, QString()));
            co_return true;
        });
    });
    newDoc->setObjectName(QStringLiteral("debt-new-doc"));
    newDoc->setIcon(kavlo::icon(kavlo::Icon::add));
    auto* open = new KavloButton(t("udebt_open_account"), [this] { newAccount(); });
    open->setObjectName(QStringLiteral("debt-open-account"));
    open->setVariant(KavloButtonVariant::soft);
    open->setIcon(kavlo::icon(kavlo::Icon::person));
    // A rebuild can come in the middle of an action, when the lists change, and must not give back
    // working buttons.
    newDoc->setEnabled(!busy_);
    open->setEnabled(!busy_);
    // Handed to run(), which disables them for the length of an action. A button that starts an
    // action belongs in this list.
    actionButtons_ = {newDoc, open};
    auto* box = new QWidget;
    Row{newDoc, open, Stretch{}}.spacing(gap::sm).attach(box);
    return box;
}

QWidget* UnifiedDebtScreen::bookSwitch() {
    auto* s = new KavloSegmented({KavloSegment{{}, t("udebt_tab_invoices"), false}, KavloSegment{{}, t("udebt_tab_accounts"), true}},
                                 showAccounts_, [this](const QVariant& v) {
                                     // Compares first, so that choosing the segment already shown
                                     // does not rebuild the page and clear the search.
                                     if (v.toBool() != showAccounts_) showAccounts(v.toBool());
                                 });
    s->setObjectName(QStringLiteral("debt-book-switch"));
    return s;
}

QWidget* UnifiedDebtScreen::bookSearch() {
    RecordSearchBar::Options o;
    o.language = in_.lang;
    // A rebuild makes a new field, so the current text is put back; a refresh from the shop would
    // otherwise show an empty field over filtered rows.
    o.initialText = query_;
    namespace keys = books::keys;
    // The number series follows the list that is searched: accounts use the customers' or
    // suppliers' series, invoices that of the sales or purchases.
    o.series = books::seriesOf(showAccounts_ ? (isSupplier_ ? keys::suppliers : keys::customers)
                                             : (isSupplier_ ? keys::purchases : keys::sales));
    o.onChanged = [this](const QString& text) { setQuery(text); };
    auto* bar = new RecordSearchBar(o);
    bar->setObjectName(QStringLiteral("search-%1-%2").arg(isSupplier_ ? "supplier" : "customer", showAccounts_ ? "accounts" : "invoices"));
    return bar;
}

// One table for two places: the book, with party and paid columns, and the account page, where the
// party is known and left out. Its rows are indexes into side().invoices, and each cell looks the
// invoice up again through side() instead of keeping a reference.
KavloTable* UnifiedDebtScreen::makeInvoicesTable(bool inAccount) {
    auto* table = new KavloTable;
    table->setObjectName(QStringLiteral("invoices-%1-%2").arg(isSupplier_ ? "supplier" : "customer", inAccount ? "account" : "book"));
    auto rows = std::make_shared<std::vector<int>>(shownInvoices());
    using Getter = KavloRowsModel<int>::Getter;
    const auto inv = [this](int i) -> const DebtBookView::Invoice& { return side().invoices[static_cast<std::size_t>(i)]; };
    QVector<Getter> getters;
    QVector<KavloColumn> columns;
    if (!inAccount) {
        getters << Getter([this, inv](const int& i) {
            const QString name = invoiceName(inv(i));
            return inv(i).account < 0 ? name + QStringLiteral(" · ") + t("udebt_needs_review") : name;
        });
        columns << KavloColumn{t(isSupplier_ ? "udebt_col_supplier" : "udebt_col_customer"), 0, {}, 2, 0};
    }
    // The number of getters so far, by which the later columns find their data. In the book the
    // party takes column 0, so invoice, date and due date are 1, 2 and 3; on an account page they
    // are 0, 1 and 2.
    const int base = getters.size();
    getters << Getter([inv](const int& i) { return inv(i).entry.name; })
            << Getter([inv](const int& i) { return DebtTermField::iso(inv(i).entry.day); })
            << Getter([this, inv](const int& i) { return dueLabel(inv(i)); });
    columns << KavloColumn{t("udebt_col_invoice"), base, {}, 1, 0}
            << KavloColumn{t("udebt_col_date"), base + 1, {}, 1, inAccount ? 600.0 : 920.0}
            << KavloColumn{t("udebt_due_date"), base + 2, {}, inAccount ? 1 : 2, 0};
    auto* model = new KavloRowsModel<int>(getters, table);
    model->setRows(*rows);
    const bool supplier = isSupplier_;
    if (!inAccount) {
        columns << amountColumn(t("udebt_col_paid"), [this, model, inv, supplier](int row) {
            // The table row is first turned into an invoice index by the model; the two differ as
            // soon as the list is filtered.
            const DebtBookView::Invoice& i = inv(model->row(row));
            return std::pair{money(i.entry.paidAmount(supplier)), invoiceKey(i) + QStringLiteral(".paid")};
        }, in_.preferences, 2);
    }
    columns << amountColumn(t("udebt_outstanding"), [this, model, inv](int row) {
        const DebtBookView::Invoice& i = inv(model->row(row));
        return std::pair{money(i.entry.due), invoiceKey(i)};
    }, in_.preferences, 2);
    table->setModel(model);
    table->setColumns(columns);
    table->setInitialPageSize(0);
    table->setEmpty(emptyText(), kavlo::icon(kavlo::Icon::receipt));
    table->setOnRowTap([this, model, inAccount](int row, int) {
        const int index = model->row(row);
        const DebtBookView::Invoice& i = side().invoices[static_cast<std::size_t>(index)];
        // In the book a tap leads to the party's account. On an account page, or for an invoice
        // without an account, it opens the invoice's details.
        if (!inAccount && i.account >= 0) {
            openAccount(side().accounts[static_cast<std::size_t>(i.account)].key, isSupplier_);
            return;
        }
        invoiceDetails(index);
    });
    return table;
}

// Built like the invoices table: the rows are indexes into side().accounts, already narrowed by
// the search, and the cells read the account at the time they are drawn.
KavloTable* UnifiedDebtScreen::makeAccountsTable() {
    auto* table = new KavloTable;
    table->setObjectName(QStringLiteral("accounts-%1").arg(isSupplier_ ? "supplier" : "customer"));
    using Getter = KavloRowsModel<int>::Getter;
    const auto acc = [this](int i) -> const DebtBookView::Account& { return side().accounts[static_cast<std::size_t>(i)]; };
    QVector<Getter> getters{
        Getter([acc](const int& i) { return json::text(*acc(i).record, "name"); }),
        Getter([acc](const int& i) { return json::text(*acc(i).record, "docNo"); }),
        Getter([this, acc](const int& i) { return keptInOrder(in_.lang, json::text(*acc(i).record, "phone")); }),
        Getter([acc](const int& i) { return QString::number(acc(i).openInvoices); }),
        Getter([this, acc](const int& i) {
            return acc(i).nextDue ? DebtTermField::iso(*acc(i).nextDue) : t("debt_term_none");
        }),
    };
    auto* model = new KavloRowsModel<int>(getters, table);
    model->setRows(shownAccounts());
    QVector<KavloColumn> columns{
        KavloColumn{t("udebt_col_account"), 0, {}, 2, 0},   KavloColumn{t("udebt_col_account_no"), 1, {}, 1, 920},
        KavloColumn{t("udebt_col_phone"), 2, {}, 1, 760},   KavloColumn{t("udebt_col_open"), 3, {}, 1, 0},
        KavloColumn{t("udebt_col_next_due"), 4, {}, 2, 0},
    };
    columns << amountColumn(t("udebt_col_balance"), [this, model, acc](int row) {
        const DebtBookView::Account& a = acc(model->row(row));
        // The same id as the account's row in the narrow list, so a balance hidden in one layout
        // stays hidden in the other.
        return std::pair{money(a.balance), partyKey(*a.record) + QStringLiteral(".row")};
    }, in_.preferences, 2);
    table->setModel(model);
    table->setColumns(columns);
    table->setInitialPageSize(0);
    table->setEmpty(emptyText(), kavlo::icon(kavlo::Icon::people));
    table->setOnRowTap([this, model, acc](int row, int) { openAccount(acc(model->row(row)).key, isSupplier_); });
    return table;
}

KavloTable* UnifiedDebtScreen::makeActivityTable(int account) {
    auto* table = new KavloTable;
    const Json& party = *side().accounts[static_cast<std::size_t>(account)].record;
    table->setObjectName(QStringLiteral("activity-") + partyKey(party));
    // The movements are worked out once and shared by the callbacks below, so the table does not
    // read the party's record again. Its rows are plain positions in this vector.
    auto movements = std::make_shared<std::vector<Movement>>(movementsOf(party));
    std::vector<int> rows(movements->size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
    using Getter = KavloRowsModel<int>::Getter;
    const auto nameOf = [this, movements](int i) {
        const Movement& m = (*movements)[static_cast<std::size_t>(i)];
        // The user's own note comes first; without one the text only tells a settlement from any
        // other movement.
        return !m.note.isEmpty() ? m.note : t(m.settlement ? "udebt_mv_settlement" : "udebt_mv_other");
    };
    QVector<Getter> getters{Getter([nameOf](const int& i) { return nameOf(i); }),
                            Getter([movements](const int& i) { return (*movements)[static_cast<std::size_t>(i)].day; })};
    auto* model = new KavloRowsModel<int>(getters, table);
    model->setRows(rows);
    const QString pkey = partyKey(party);
    QVector<KavloColumn> columns{KavloColumn{t("udebt_col_activity"), 0, {}, 1, 0}, KavloColumn{t("udebt_col_date"), 1, {}, 1, 0}};
    columns << amountColumn(t("udebt_col_amount"), [this, movements, model, pkey](int row) {
        const Movement& m = (*movements)[static_cast<std::size_t>(model->row(row))];
        return std::pair{money(m.amount), pkey + QStringLiteral(".tx.") + m.key};
    }, in_.preferences, 1);
    table->setModel(model);
    table->setColumns(columns);
    table->setInitialPageSize(0);
    table->setEmpty(emptyText(), kavlo::icon(kavlo::Icon::inbox));
    return table;
}

// Puts new rows into the existing page without making its controls again: after a search, and when
// the narrow list grows. The table or the narrow rows are filled, whichever the page has.
void UnifiedDebtScreen::refillRows() {
    if (table_) {
        if (auto* model = dynamic_cast<KavloRowsModel<int>*>(table_->model())) {
            // The kind of table is read from its object name, set in makeAccountsTable(). If that
            // name changed, account rows would be filled with invoice indexes.
            const bool accounts = table_->objectName().startsWith(QLatin1String("accounts-"));
            model->setRows(accounts ? shownAccounts() : shownInvoices());
            table_->setEmpty(emptyText(), kavlo::icon(accounts ? kavlo::Icon::people : kavlo::Icon::receipt));
        }
    }
    if (narrowRows_) {
        auto* layout = static_cast<QVBoxLayout*>(narrowRows_->layout());
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (item->widget()) {
                item->widget()->hide();
                item->widget()->deleteLater();
            }
            delete item;
        }
        fillNarrowRows(layout);
    }
}

QWidget* UnifiedDebtScreen::wideBook() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("debtWideBook"));
    QWidget* titles = new QWidget;
    Column{kavlo::label(t("udebt_caption"), kavlo::kCaption), kavlo::label(t("udebt_title"), kavlo::kDialogTitle)}
        .spacing(gap::xs)
        .attach(titles);
    table_ = showAccounts_ ? makeAccountsTable() : makeInvoicesTable(false);
    auto* search = bookSearch();
    search->setFixedWidth(300);
    auto* toolbar = new QWidget;
    Row{bookSwitch(), Stretch{}, search}.spacing(gap::md).attach(toolbar);
    // The search field sits in the table's toolbar, so a search must keep this table and change
    // only its rows, as refillRows() does.
    table_->setToolbar({toolbar});
    table_->setMinimumHeight(320);
    auto* inner = new QWidget;
    Column{Row{titles, Stretch{}, bookActions()}, sideCards(), grow(table_)}.spacing(gap::lg).margins(gap::xl).attach(inner);
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    Column{scroll}.attach(page);
    return page;
}

// Fills the narrow layout with one of three lists: the movements of the open account, the accounts
// of the book, or invoices, which are those of the open account or the open ones of the book.
// Expects an empty layout, since rows are only added.
void UnifiedDebtScreen::fillNarrowRows(QVBoxLayout* rows) {
    const int account = openAccountIndex();
    // Rows are made as the list is scrolled to its end: a book of 30,000 open invoices makes 150.
    const int limit = narrowLimit_;
    const auto row = [this, rows](kavlo::Icon icon, bool warning, const QString& title, const QString& subtitle,
                                  QWidget* figure, std::function<void()> onTap) {
        auto* r = new KavloListRow;
        auto* badge = new KavloBadge(icon, kavlo::color(warning ? kavlo::Token::warning : kavlo::Token::accent), KavloBadge::Look{});
        QLabel* titleLabel = kavlo::label(title, kavlo::kStrongLabel, nullptr, {.align = kavlo::kStartAligned});
        QLabel* sub = subtitle.isEmpty() ? nullptr : kavlo::label(subtitle, kavlo::kSecondary, nullptr, {.align = kavlo::kStartAligned, .wordWrap = true});
        auto* texts = new QWidget;
        Column{titleLabel, sub}.spacing(gap::xs).attach(texts);
        QWidget* chevron = onTap ? new kavlo::IconView(kavlo::Icon::chevronRight, 18, kavlo::color(kavlo::Token::faint)) : nullptr;
        if (auto* iv = qobject_cast<kavlo::IconView*>(chevron)) iv->setMirroredInRtl(true);
        // From 300 wide the figure stands beside the texts; below that it goes under them, where
        // both have the full width.
        if (width() >= 300)
            Row{badge, grow(texts, 6), grow(figure, 5), chevron}.spacing(gap::sm).margins(gap::sm).attach(r);
        else
            Row{badge, grow(Column{texts, figure}.spacing(gap::xs))}.spacing(gap::sm).margins(gap::sm).attach(r);
        if (onTap) r->setOnTap(std::move(onTap));
        rows->addWidget(r);
    };
    int count = 0;
    if (account >= 0 && showActivity_) {
        const Json& party = *side().accounts[static_cast<std::size_t>(account)].record;
        for (const Movement& m : movementsOf(party)) {
            if (count >= limit) break;
            const QString name = !m.note.isEmpty() ? m.note : t(m.settlement ? "udebt_mv_settlement" : "udebt_mv_other");
            // Negative movements get the wallet sign, others the note sign. There is no tap
            // action, so the row has no arrow either.
            row(m.amount < 0 ? kavlo::Icon::wallet : kavlo::Icon::editNote, false, name, m.day,
                amount(partyKey(party) + QStringLiteral(".tx.") + m.key, name, m.amount, 15), {});
            ++count;
        }
    } else if (account < 0 && showAccounts_) {
        for (int i : shownAccounts()) {
            if (count >= limit) break;
            const DebtBookView::Account& a = side().accounts[static_cast<std::size_t>(i)];
            QStringList sub;
            const QString docNo = json::text(*a.record, "docNo");
            if (!docNo.isEmpty()) sub << docNo;
            sub << keptInOrder(in_.lang, DebtTermField::label(in_.lang, json::textForm(*a.record, "debtTerm")));
            const QString key = a.key;
            row(isSupplier_ ? kavlo::Icon::storefront : kavlo::Icon::person, false, json::text(*a.record, "name"),
                sub.join(QStringLiteral(" · ")), amount(partyKey(*a.record) + QStringLiteral(".row"), json::text(*a.record, "name"), a.balance, 15),
                [this, key] { openAccount(key, isSupplier_); });
            ++count;
        }
    } else {
        for (int i : shownInvoices()) {
            if (count >= limit) break;
            const DebtBookView::Invoice& inv = side().invoices[static_cast<std::size_t>(i)];
            const QString partyName = invoiceName(inv);
            // In the book the party is the title and the invoice goes to the second line: party
            // "Salem" with invoice "S-7" gives "Salem" over "S-7 · due date". On Salem's own page
            // the title is "S-7", and the check below keeps it from being written twice. An
            // invoice with no party name at all also takes its own name as title.
            const QString title = account >= 0 || partyName.isEmpty() ? inv.entry.name : partyName;
            QStringList sub;
            if (inv.entry.name != title) sub << inv.entry.name;
            if (inv.account < 0) sub << t("udebt_needs_review");
            sub << dueLabel(inv);
            const int accountIndex = inv.account;
            const bool inAccount = account >= 0;
            // The tap keeps the indexes, not the reference inv, and looks the records up again
            // when it happens.
            row(kavlo::Icon::receipt, inv.account < 0, title, sub.join(QStringLiteral(" · ")),
                amount(invoiceKey(inv), inv.entry.name, inv.entry.due, 15), [this, i, accountIndex, inAccount] {
                    if (!inAccount && accountIndex >= 0) {
                        openAccount(side().accounts[static_cast<std::size_t>(accountIndex)].key, isSupplier_);
                        return;
                    }
                    invoiceDetails(i);
                });
            ++count;
        }
    }
    // Only a list without any row gets the card. It counts as one item in the layout, which is
    // below the page size, so scrolling does not try to load more.
    if (count == 0) {
        auto* empty = new KavloCard(kavlo::label(emptyText(), kavlo::kSecondary, nullptr, {.align = Qt::AlignCenter}));
        empty->setObjectName(QStringLiteral("debtEmpty"));
        empty->setInset(24);
        rows->addWidget(empty);
    }
}

void UnifiedDebtScreen::growNarrowRowsAtEnd(QScrollArea* scroll) {
    QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Reacts within 200 pixels of the end, so the next rows are there before the user reaches
        // it.
        if (value < bar->maximum() - 200 || !narrowRows_) return;
        const int before = narrowRows_->layout()->count();
        // Fewer rows than the limit means that the list ran out before the limit did. With a page
        // of 150 and 400 invoices the rows go 150, 300, 400; the limit is then 450 and growing
        // stops. The rows shown before are made again each time along with the new ones.
        if (before < narrowLimit_) return;  // everything is shown
        narrowLimit_ += kNarrowPage;
        refillRows();
    });
}

QWidget* UnifiedDebtScreen::narrowList() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("debtNarrowList"));
    auto* inner = new QWidget;
    inner->setMaximumWidth(920);
    narrowRows_ = new QWidget;
    auto* rowsLayout = new QVBoxLayout(narrowRows_);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(gap::xs);
    // Reads the current state and narrowLimit_, which rebuild() has just set back to one page.
    fillNarrowRows(rowsLayout);
    QWidget* header = new QWidget;
    Column{sideCards(), bookActions(),
           Row{kavlo::label(t(showAccounts_ ? "udebt_tab_accounts" : "udebt_heading_invoices"), kavlo::kStrongLabel), Stretch{}, bookSwitch()},
           bookSearch()}
        .spacing(gap::md)
        .attach(header);
    Column{header, narrowRows_.data(), Stretch{}}.spacing(gap::md).margins(gap::lg).attach(inner);
    auto* centred = new QWidget;
    // The far larger share for the inner column lets it fill a narrow screen; once it reaches its
    // maximum width, the two stretches centre it.
    Row{Stretch{}, grow(inner, 100), Stretch{}}.attach(centred);
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setObjectName(QStringLiteral("unified.book"));
    scroll->setWidgetResizable(true);
    growNarrowRowsAtEnd(scroll);
    scroll->setWidget(centred);
    QLabel* title = kavlo::label(t("udebt_title"), kavlo::kDialogTitle);
    auto* bar = new QWidget;
    Row{title, Stretch{}}.margins(gap::lg).attach(bar);
    Column{bar, grow(scroll)}.spacing(0).attach(page);
    return page;
}

QWidget* UnifiedDebtScreen::accountHeader(int account) {
    const DebtBookView::Account& a = side().accounts[static_cast<std::size_t>(account)];
    const Json& party = *a.record;
    const QString name = json::text(party, "name");
    // Copied, because the buttons below keep it for later clicks, when the reference a may no
    // longer hold.
    const QString key = a.key;
    const bool supplier = isSupplier_;

    QLabel* sideLabel = kavlo::label(t(supplier ? "udebt_side_suppliers" : "udebt_side_customers"), kavlo::kSecondary);
    kavlo::setLabelColor(sideLabel, kavlo::color(kavlo::Token::onAccent));
    auto* balanceInner = new QWidget;
    Column{sideLabel, amount(partyKey(party) + QStringLiteral(".statement"), name, a.balance, 26, true)}.spacing(gap::xs).attach(balanceInner);
    auto* balanceCard = new KavloCard(balanceInner);
    balanceCard->setColor(kavlo::color(kavlo::Token::deepTeal));
    balanceCard->setInset(16);

    const QString phone = json::text(party, "phone").trimmed();
    // Stays null without a phone, and then no button is shown. A phone that is there but cannot be
    // dialled gives a disabled button, so the text can still be read.
    KavloButton* callButton = nullptr;
    if (!phone.isEmpty()) {
        callButton = new KavloButton(keptInOrder(in_.lang, phone), [this] { call(); });
        callButton->setObjectName(QStringLiteral("debt-account-call"));
        callButton->setVariant(KavloButtonVariant::outline);
        callButton->setIcon(kavlo::icon(kavlo::Icon::phone));
        callButton->setLayoutDirection(Qt::LeftToRight);
        callButton->setEnabled(UnifiedDebt::dialNumber(phone).has_value());
    }
    auto* sell = new KavloButton(t(supplier ? "udebt_buy_from" : "udebt_sell_to"), [this, key, supplier] {
        run([this, key, supplier]() -> QCoro::Task<bool> {
            // The account is looked up again at the click, as it may have left the list since the
            // page was built. That counts as a failure and gives the message of run().
            if (!in_.newDoc || !side().accountByKey.contains(key)) co_return false;
            co_await kavlo::guarded(this, in_.newDoc(supplier, key));
            co_return true;
        });
    });
    sell->setObjectName(QStringLiteral("debt-account-new-doc"));
    sell->setEnabled(!busy_);
    auto* pay = new KavloButton(t(supplier ? "udebt_pay_supplier" : "udebt_record_payment"), [this, key, supplier] {
        run([this, key, supplier]() -> QCoro::Task<bool> {
            if (!in_.recordPayment || !side().accountByKey.contains(key)) co_return false;
            co_return co_await kavlo::guarded(this, in_.recordPayment(supplier, key));
        });
    });
    pay->setObjectName(QStringLiteral("debt-account-pay"));
    pay->setVariant(KavloButtonVariant::outline);
    // A payment needs a positive balance, so an account that is settled or in credit has the
    // button disabled.
    pay->setEnabled(!busy_ && a.balance > 0);
    actionButtons_ = {sell, pay};

    const QString term = json::textForm(party, "debtTerm");
    // The term as shown on this page goes along as the old value. A change of the lists rebuilds
    // the page and with it this text.
    auto* choose = new KavloButton(t("udebt_choose_due"), [this, key, term] { editTerm(key, true, term); });
    choose->setObjectName(QStringLiteral("debt-account-term"));
    choose->setVariant(KavloButtonVariant::outline);
    choose->setEnabled(!busy_);
    actionButtons_.push_back(choose);
    auto* termInner = new QWidget;
    Column{kavlo::label(t("udebt_due_date"), kavlo::kStrongLabel),
           kavlo::label(t("udebt_for_new") + QStringLiteral(" · ") + keptInOrder(in_.lang, DebtTermField::label(in_.lang, term)),
                         kavlo::kSecondary),
           Row{choose, Stretch{}}}
        .spacing(gap::sm)
        .attach(termInner);
    auto* termCard = new KavloCard(termInner);
    termCard->setInset(16);

    auto* buttons = new QWidget;
    // The 256 wide side column, and the narrow page (three buttons side by side lose their words there).
    if (builtLayout_ == 2 || builtLayout_ == 0)
        Column{callButton, sell, pay}.spacing(gap::sm).attach(buttons);
    else
        Row{callButton, sell, pay, Stretch{}}.spacing(gap::sm).attach(buttons);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("debtAccountHeader"));
    Column{balanceCard, buttons, termCard, Stretch{}}.spacing(gap::md).attach(header);
    return header;
}

QWidget* UnifiedDebtScreen::statementHeading() {
    auto* s = new KavloSegmented({KavloSegment{{}, t("udebt_tab_invoices"), false}, KavloSegment{{}, t("udebt_activity"), true}},
                                 showActivity_, [this](const QVariant& v) {
                                     // As in bookSwitch(), the segment already shown does not
                                     // cause a rebuild.
                                     if (v.toBool() != showActivity_) showActivity(v.toBool());
                                 });
    s->setObjectName(QStringLiteral("debt-statement-switch"));
    auto* box = new QWidget;
    Row{kavlo::label(t("udebt_statement"), kavlo::kStrongLabel), Stretch{}, s}.attach(box);
    return box;
}

// Needs an open account and builtLayout_ already set, as rebuild() sees to: the index is used
// without a check and would be out of range at -1. The three arrangements share the header and the
// statement heading and differ in what scrolls.
QWidget* UnifiedDebtScreen::accountPage() {
    const int account = openAccountIndex();
    const Json& party = *side().accounts[static_cast<std::size_t>(account)].record;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("debtAccountPage"));
    auto* back = new KavloIconButton(kavlo::Icon::back);
    back->setObjectName(QStringLiteral("debt-account-back"));
    back->setMirroredInRtl(true);
    back->setOnPressed([this] { closeAccount(); });
    auto* bar = new QWidget;
    Row{back, kavlo::label(json::text(party, "name"), kavlo::kDialogTitle), Stretch{}}.spacing(gap::sm).margins(gap::md).attach(bar);

    QWidget* body = nullptr;
    if (builtLayout_ == 0) {
        auto* inner = new QWidget;
        inner->setMaximumWidth(920);
        narrowRows_ = new QWidget;
        auto* rowsLayout = new QVBoxLayout(narrowRows_);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(gap::xs);
        fillNarrowRows(rowsLayout);
        Column{accountHeader(account), statementHeading(), narrowRows_.data(), Stretch{}}.spacing(gap::md).margins(gap::lg).attach(inner);
        QScrollArea* scroll = kavlo::scrollArea();
        // The selected key is certainly set here, since openAccountIndex() found an account by it.
        scroll->setObjectName(QStringLiteral("unified.%1.%2").arg(isSupplier_ ? "supplier" : "customer", *selectedKey_));
        scroll->setWidgetResizable(true);
        growNarrowRowsAtEnd(scroll);
        scroll->setWidget(inner);
        body = scroll;
    } else {
        // A table for the two wider layouts; narrowRows_ then stays null, as table_ does in the
        // narrow one.
        table_ = showActivity_ ? makeActivityTable(account) : makeInvoicesTable(true);
        if (builtLayout_ == 2) {
            // This local name hides the method side() inside the block. The header scrolls by
            // itself here, so the table beside it can take the full height.
            QScrollArea* side = kavlo::scrollArea();
            side->setWidgetResizable(true);
            side->setWidget(accountHeader(account));
            side->setFixedWidth(256 + 8);
            auto* right = new QWidget;
            Column{statementHeading(), grow(table_)}.spacing(gap::md).attach(right);
            body = new QWidget;
            Row{side, grow(right)}.spacing(16).margins(gap::lg).attach(body);
        } else {
            // The whole page scrolls in this layout, so the table cannot simply take the space
            // that is left and gets a fixed height from the screen's. A height of 700 gives 380;
            // 500 would give 180 and is raised to 260; 1000 would give 680 and is cut to 560. It
            // is worked out only when the page is built.
            const int available = std::clamp(height() - 320, 260, 560);
            table_->setFixedHeight(available);
            auto* inner = new QWidget;
            Column{accountHeader(account), statementHeading(), table_.data(), Stretch{}}.spacing(gap::md).margins(gap::lg).attach(inner);
            QScrollArea* scroll = kavlo::scrollArea();
            scroll->setWidgetResizable(true);
            scroll->setWidget(inner);
            body = scroll;
        }
    }
    Column{bar, grow(body)}.spacing(0).attach(page);
    return page;
}

}  // namespace kavlo::debt
