/*
 * Builds the home page of the debt book and keeps it in step with the keeper, which holds the
 * accounts, currencies and reminders. The screen itself holds just the choices made on it:
 * currency, direction filter and search text. A change to a choice or to the book ends in
 * BookRowsModel::setRows, which takes a fresh list of account indices from the keeper, and the
 * table's painters look each account up through those indices. The sheets are awaited as
 * coroutines; a new entry or currency is then handed to the keeper, and a person's statement is
 * pushed on the navigator.
 */
#include "debtbook/ui/debt_book_screen.h"

#include "debtbook/core/book_reports.h"
#include "debtbook/ui/book_look.h"
#include "debtbook/ui/book_outcome.h"
#include "debtbook/ui/book_sheets.h"
#include "debtbook/ui/book_statement_screen.h"
#include "debtbook/ui/entry_sheet.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>

namespace kavlo::debtbook {

using namespace kavlo::layout;

// The shown rows: indices into the keeper's accounts; cells are painted from the account.
class BookRowsModel : public QAbstractTableModel {
public:
    BookRowsModel(BookKeeper& keeper, QObject* parent) : QAbstractTableModel(parent), keeper_(keeper) {}
    // Rows and currency are swapped inside one model reset, so a view can't paint the new rows
    // with balances of the old currency. The indices point into the keeper's present list, so this
    // has to be called again after that list changes.
    void setRows(std::vector<std::size_t> rows, const Currency& currency) {
        beginResetModel();
        rows_ = std::move(rows);
        currency_ = currency;
        endResetModel();
    }
    const std::vector<std::size_t>& rows() const { return rows_; }
    const Currency& currency() const { return currency_; }
    // There is no range check: the row must be below rowCount(), and the index stored for it must
    // still be valid in the keeper's accounts.
    const Json& account(int row) const { return keeper_.accounts()[rows_[static_cast<std::size_t>(row)]]; }
    std::size_t accountIndex(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    BookKeeper& keeper() const { return keeper_; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    // Gives the plain text of the three cells for the display role. The look on screen comes from
    // the paintCell functions set in the screen's constructor, so a change to what a cell shows
    // may be needed in both places.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const Json& a = account(index.row());
        if (index.column() == 1) return json::text(a, "name");
        if (index.column() == 2) return wholeAmount(DebtBook::balanceOf(a, currency_));
        return directionArrow(DebtBook::balanceOf(a, currency_)).trimmed();
    }

private:
    BookKeeper& keeper_;
    std::vector<std::size_t> rows_;
    Currency currency_;
};

namespace {

// Returns the amount label and hands the card back through cardOut, because the caller needs both:
// the card goes into the page layout once, while the label gets new text at each redraw.
QLabel* totalCard(QWidget* parent, const QString& caption, Token tone, QWidget** cardOut) {
    auto* card = new KavloCard(nullptr, parent);
    card->setElevation(KavloCard::Elevation::faint);
    auto* box = new QWidget(card);
    QLabel* amount = label(QString(), TextStyle{22, 800, 1.3, kInk}, box);
    setLabelColor(amount, color(tone));
    Column{label(caption, kSecondary, box), amount}.spacing(gap::xs).attach(box);
    card->setChild(box);
    card->setInset(gap::lg);
    *cardOut = card;
    return amount;
}

}  // namespace

// The books and the clock must be set, as both are dereferenced here. The keeper is built from
// in_, not from the moved-from parameter, which relies on in_ being declared before keeper_ in the
// class.
DebtBookScreen::DebtBookScreen(DebtBookInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), keeper_(new BookKeeper(*in_.books, *in_.clock, this)) {
    setObjectName(QStringLiteral("debtBookScreen"));
    // A QWidget subclass paints a style sheet background only with this attribute. The selector
    // names this one object, so the canvas colour isn't passed on to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#debtBookScreen { background: %1; }").arg(css(Token::canvas)));

    // Title bar.
    QLabel* title = label(t("debt_book"), kDialogTitle, this);
    auto* reminders = new KavloIconButton(Icon::clock, this);
    reminders->setObjectName(QStringLiteral("bookRemindersButton"));
    reminders->setTooltip(t("book_reminders"));
    reminders->setOnPressed([this] { openReminders(); });
    badge_ = label(QString(), TextStyle{11, 800, 1.2, kInk}, this);
    badge_->setObjectName(QStringLiteral("bookReminderBadge"));
    badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 0 5px; }")
                              .arg(css(Token::danger), css(Token::onAccent)));
    auto* reports = new KavloIconButton(Icon::barChart, this);
    reports->setObjectName(QStringLiteral("bookReportsButton"));
    reports->setTooltip(t("book_reports"));
    reports->setOnPressed([this] { openReports(); });
    import_ = new KavloIconButton(Icon::upload, this);
    import_->setObjectName(QStringLiteral("bookImportButton"));
    import_->setTooltip(t("daftar_import"));
    import_->setOnPressed([this] { runImport(); });

    // Currency bar.
    chips_ = new QWidget(this);
    chipRow_ = new QHBoxLayout(chips_);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(gap::sm);
    QScrollArea* chipScroll = scrollArea(this);
    chipScroll->setWidget(chips_);
    // The chip holder grows to the width of the scroll area and scrolls sideways once the chips
    // need more room; the fixed height keeps the bar to one line.
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(48);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* addCurrencyButton = new KavloButton(t("book_add_currency"), this);
    addCurrencyButton->setObjectName(QStringLiteral("bookAddCurrency"));
    addCurrencyButton->setIcon(Icon::add);
    addCurrencyButton->setVariant(KavloButtonVariant::outline);
    addCurrencyButton->setOnPressed([this] { addCurrency(); });

    QWidget* owesCard = nullptr;
    QWidget* oweCard = nullptr;
    // The captions are set once, while the amounts stay empty until redraw() fills them at the end
    // of the constructor.
    owesMe_ = totalCard(this, QStringLiteral("▼ ") + t("book_total_owes_me"), Token::danger, &owesCard);
    owesMe_->setObjectName(QStringLiteral("bookTotalOwesMe"));
    iOwe_ = totalCard(this, QStringLiteral("▲ ") + t("book_total_i_owe"), Token::success, &oweCard);
    iOwe_->setObjectName(QStringLiteral("bookTotalIOwe"));

    search_ = new KavloField(kavloInputDecoration(t("search"), kavlo::icon(Icon::search)), this);
    search_->setObjectName(QStringLiteral("bookSearch"));
    // Typing goes through setQuery(), which refreshes the rows alone. The filter and currency
    // chips are not rebuilt at each key press.
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });

    filters_ = new QWidget(this);
    filterRow_ = new QHBoxLayout(filters_);
    filterRow_->setContentsMargins(0, 0, 0, 0);
    filterRow_->setSpacing(gap::sm);

    model_ = new BookRowsModel(*keeper_, this);
    table_ = new KavloTable(this);
    table_->setObjectName(QStringLiteral("bookRows"));
    table_->setModel(model_);
    const QString lang = in_.language;
    // The painters capture the model and the language by value and read the currency from the
    // model at paint time, so the columns are set up once and still follow a later change of
    // currency.
    BookRowsModel* model = model_;
    KavloColumn arrow;
    arrow.flex = 1;
    arrow.paintCell = [model](QPainter& p, const QRect& r, const QModelIndex& index) {
        const double b = DebtBook::balanceOf(model->account(index.row()), model->currency());
        // A settled account has no direction, so its arrow cell stays blank.
        if (b == 0) return;
        p.setFont(kitFont(14, 800));
        p.setPen(color(directionToken(b)));
        p.drawText(r, Qt::AlignCenter, directionArrow(b).trimmed());
    };
    KavloColumn name;
    name.label = t("book_name");
    name.flex = 8;
    name.paintCell = [model, lang](QPainter& p, const QRect& r, const QModelIndex& index) {
        const Json& a = model->account(index.row());
        // The count is for the shown currency, not for the whole account. One entry has a text of
        // its own; other counts, zero included, go through the text with the number filled in.
        const int n = model->keeper().entryCount(model->accountIndex(index.row()), model->currency());
        QString sub = n == 1 ? KavloLocalizations::t(lang, "book_entry_one")
                             : KavloLocalizations::t(lang, "book_entries", {{"n", QString::number(n)}});
        if (const QString phone = json::text(a, "phone"); !phone.isEmpty()) sub += QStringLiteral("  •  ") + phone;
        // The two halves overlap by about two pixels: in a row 48 high the top part covers 0 to 26
        // and the bottom part starts at 24. The name sits on the lower edge of the first and the
        // small line hangs from the upper edge of the second, which keeps them close together
        // around the middle.
        const QRect top(r.left(), r.top(), r.width(), r.height() / 2 + 2);
        const QRect bottom(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2);
        p.setFont(kitFont(14, 600));
        p.setPen(color(Token::ink));
        // The text is shortened with the metrics of the font set just before, so setFont() has to
        // come ahead of elidedText().
        p.drawText(top, Qt::AlignBottom | Qt::AlignLeading, p.fontMetrics().elidedText(json::text(a, "name"), Qt::ElideRight, r.width()));
        p.setFont(kitFont(11.5, 500));
        p.setPen(color(Token::muted));
        p.drawText(bottom, Qt::AlignTop | Qt::AlignLeading, p.fontMetrics().elidedText(sub, Qt::ElideRight, r.width()));
    };
    KavloColumn balance;
    balance.label = t("book_balance");
    balance.flex = 3;
    balance.paintCell = [model](QPainter& p, const QRect& r, const QModelIndex& index) {
        const double b = DebtBook::balanceOf(model->account(index.row()), model->currency());
        p.setFont(kitFont(14.5, 800));
        p.setPen(color(directionToken(b)));
        p.drawText(r, Qt::AlignVCenter | Qt::AlignTrailing, wholeAmount(b));
    };
    table_->setColumns({arrow, name, balance});
    table_->setEmpty(t("book_empty"), kavlo::icon(Icon::menuBook));
    // The table reports a row of the shown list, while openStatement() takes an index into the
    // keeper's accounts. With a filter on, row 0 may be account 7, so the row is translated, after
    // a check that it still exists.
    table_->setOnRowTap([this](int row, int) {
        if (row >= 0 && row < model_->rowCount()) openStatement(model_->accountIndex(row));
    });

    auto* spinner = new KavloSpinner(28, 3, color(Token::accent), this);
    spinner_ = spinner;

    auto* add = new KavloButton(t("book_add"), this);
    add->setObjectName(QStringLiteral("bookAdd"));
    add->setIcon(Icon::add);
    add->setOnPressed([this] { addAmount(); });

    Column{Row{title, Stretch{1}, reminders, badge_, reports, import_}.spacing(gap::sm),
           Row{grow(chipScroll, 1), addCurrencyButton}.spacing(gap::sm),
           Row{grow(owesCard, 1), grow(oweCard, 1)}.spacing(gap::md),
           search_,
           filters_,
           spinner_,
           grow(table_, 1),
           Row{Stretch{1}, add}}
        .spacing(gap::md)
        .margins(gap::xl)
        .attach(this);

    // A change heard from elsewhere has to be read in again by the keeper before it can be shown.
    // For other changes the keeper's lists are already up to date, and drawing them is enough.
    connect(keeper_, &BookKeeper::changed, this, [this](bool heard) {
        if (heard) reload();
        else redraw();
    });
    // The first draw shows the page with its spinner before the load has finished. A QCoro task
    // starts running when it is called, so the one returned by reload() can be dropped here; it
    // draws again when the load is done.
    redraw();
    reload();
}

QString DebtBookScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

// The redraw has to follow the load, because the row indices are worked out from the accounts in
// memory and the old ones may point at other people afterwards.
QCoro::Task<> DebtBookScreen::reload() {
    co_await kavlo::guarded(this, keeper_->load());
    redraw();
}

const std::vector<std::size_t>& DebtBookScreen::shownRows() const { return model_->rows(); }

void DebtBookScreen::selectCurrency(const Currency& currency) {
    currency_ = currency;
    redraw();
}

void DebtBookScreen::setFilter(BookFilter filter) {
    filter_ = filter;
    redraw();
}

// Chips, totals and the reminder badge don't depend on the search text, so this skips redraw() and
// replaces the rows alone.
void DebtBookScreen::setQuery(const QString& query) {
    query_ = query;
    model_->setRows(keeper_->rows(currency_, filter_, query_), currency_);
}

// Rebuilds whatever depends on the keeper or on the choices, and may be called at any time after
// the constructor has made the widgets. The rows come last because the chosen currency may be
// dropped on the way, and totals and rows must use the same one.
void DebtBookScreen::redraw() {
    spinner_->setVisible(!keeper_->loaded());
    // Currency chips.
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        // The redraw is often started by a tap on one of these chips, whose signal is then still
        // being delivered. Deleting the chip at once would destroy the sender under its own call,
        // so it is left to the event loop. The layout item isn't a QObject and takeAt() gives it
        // to the caller, so it is deleted directly.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const std::vector<Currency> currencies = keeper_->currencies();
    // A chosen currency that is no longer in the list falls back to the base currency, which is
    // the empty value. Before the load the list may just not be filled yet, so the choice is kept
    // until then.
    if (std::find(currencies.begin(), currencies.end(), currency_) == currencies.end() && keeper_->loaded()) currency_.reset();
    for (const Currency& c : currencies) {
        auto* chip = new KavloChoiceChip(currencyLabel(c, in_.currencyLabel), color(Token::accent), chips_);
        chip->setObjectName(QStringLiteral("bookCurrencyChip"));
        chip->setChosen(c == currency_);
        // The currency is captured by value, since the local list it comes from is gone by the
        // time the chip is tapped.
        connect(chip, &KavloChoiceChip::tapped, this, [this, c] { selectCurrency(c); });
        chipRow_->addWidget(chip);
    }
    chipRow_->addStretch(1);
    // Filter chips.
    while (QLayoutItem* item = filterRow_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const std::pair<BookFilter, const char*> filters[] = {
        {BookFilter::all, "all"}, {BookFilter::owesMe, "book_owes_me"}, {BookFilter::iOwe, "book_i_owe"}};
    for (const auto& [f, key] : filters) {
        auto* chip = new KavloChoiceChip(t(key), color(Token::accent), filters_);
        chip->setObjectName(QStringLiteral("bookFilterChip"));
        chip->setChosen(f == filter_);
        const BookFilter chosen = f;
        connect(chip, &KavloChoiceChip::tapped, this, [this, chosen] { setFilter(chosen); });
        filterRow_->addWidget(chip);
    }
    filterRow_->addStretch(1);
    // Totals.
    const Totals totals = DebtBook::totals(keeper_->accounts(), currency_);
    const QString label = currencyLabel(currency_, in_.currencyLabel);
    owesMe_->setText(wholeAmount(totals.owesMe) + u' ' + label);
    iOwe_->setText(wholeAmount(totals.iOwe) + u' ' + label);
    // Due reminders.
    const int due = BookReminders::dueCount(keeper_->reminders(), in_.clock->now());
    badge_->setText(QString::number(due));
    badge_->setVisible(due > 0);
    model_->setRows(keeper_->rows(currency_, filter_, query_), currency_);
}

// With an account id the sheet opens for that person; with an empty id it asks for name and phone.
// The id is taken by value because the coroutine goes on after the caller's argument may be gone.
QCoro::Task<> DebtBookScreen::addAmount(QString accountId) {
    EntrySheetInputs in;
    in.currencies = keeper_->currencies();
    in.baseLabel = in_.currencyLabel;
    in.accounts = &keeper_->accounts();
    if (!accountId.isEmpty()) {
        if (const Json* a = keeper_->account(accountId)) in.account = *a;
    }
    in.initialCurrency = currency_;
    in.language = in_.language;
    in.clock = in_.clock;
    const std::optional<EntryResult> r = co_await kavlo::guarded(this, showEntrySheet(this, std::move(in)));
    // An empty result means the sheet was left without saving, so nothing is written.
    if (!r) co_return;
    BookKeeper* keeper = keeper_;
    const EntryResult e = *r;
    // The change captures copies of the keeper pointer, the id and the entry instead of the
    // screen. The value addEntry() returns is dropped and its error passed on, as runBookChange()
    // is given a result without a value.
    runBookChange(
        this, in_.language,
        [keeper, accountId, e]() -> BookResult<void> {
            const auto added = keeper->addEntry(accountId, e.name, e.phone, e.currency, e.date, e.note, e.owesMe, e.amount);
            if (!added) return kavlo::fail(added.error());
            return kavlo::success;
        },
        {});
}

// Turns the index into an account id right away, because an index loses its meaning when the list
// is reloaded while the statement is open. An account without an id can't be followed, so a
// message is shown instead.
void DebtBookScreen::openStatement(std::size_t index) {
    const QString id = keeper_->idOf(index);
    if (id.isEmpty()) {
        showBookMessage(this, in_.language, "save_failed_retry");
        return;
    }
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    StatementInputs in;
    in.keeper = keeper_;
    in.accountId = id;
    in.language = in_.language;
    in.baseLabel = in_.currencyLabel;
    in.selected = currency_;
    in.share = in_.share;
    QPointer<DebtBookScreen> self(this);
    // The statement asks for the currencies when it needs them, so it sees ones added later. If
    // this screen is gone by then, the guarded pointer is null and the base currency alone is
    // offered.
    in.currencies = [self] { return self ? self->currencies() : std::vector<Currency>{std::nullopt}; };
    nav->push(new BookStatementScreen(std::move(in)));
}

QCoro::Task<> DebtBookScreen::addCurrency() {
    const std::optional<QString> name = co_await kavlo::guarded(this, askCurrencyName(this, in_.language));
    if (!name) co_return;
    const BookResult<Currency> r = keeper_->addCurrency(*name, in_.currencyLabel);
    if (!r) {
        showBookMessage(this, in_.language, bookErrorKey(r.error()));
        co_return;
    }
    // The result may succeed and still hold the empty value; the selection then stays as it was.
    if (*r) selectCurrency(*r);
}

QCoro::Task<> DebtBookScreen::openReports() {
    ReportsInputs in;
    in.keeper = keeper_;
    in.currencies = keeper_->currencies();
    in.selected = currency_;
    in.baseLabel = in_.currencyLabel;
    in.language = in_.language;
    const std::optional<QString> chosen = co_await kavlo::guarded(this, showBookReports(this, std::move(in)));
    if (!chosen) co_return;
    // The list is fetched after the sheet has closed, since it may have changed while the sheet
    // was open. The sheet answers with an account id, which is looked up again to get the index
    // openStatement() expects.
    const std::vector<Json>& accounts = keeper_->accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (json::idOf(accounts[i]) == *chosen) openStatement(i);
}

QCoro::Task<> DebtBookScreen::openReminders() {
    co_await kavlo::guarded(this, showBookReminders(this, keeper_, in_.language));
    // Reminders may have been changed in the sheet, so the badge is counted afresh.
    redraw();
}

QCoro::Task<> DebtBookScreen::runImport() {
    if (!in_.runImport) {
        KavloSnack snack;
        snack.text = t("coming_soon");
        showAppSnack(this, snack);
        co_return;
    }
    co_await kavlo::guarded(this, in_.runImport(this));
    // The reload runs once the import task has ended, without asking how it went, so whatever it
    // wrote is shown.
    co_await kavlo::guarded(this, reload());
}

}  // namespace kavlo::debtbook
