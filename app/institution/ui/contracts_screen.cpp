/*
 * Draws the contracts tab one page at a time: the list, a contract's instalments, its customer
 * box, its deal expenses and its deal report. `redraw` finds the open contract again by its
 * reference and builds the page anew, while typing in a search goes through `fillRows`, which
 * replaces the rows alone. Buttons hold references to a contract or instalment, not pointers,
 * because the lists can change between drawing and press. A change is made in the list the
 * module's state holds, then `saved` has it stored and told, which comes back here as a redraw.
 * Long lists are added and deleted in parts over several turns of the event loop, with a counter
 * of drawings to stop the parts of an older one. Deal expenses are read from the books apart from
 * that list, so their pages are drawn before the read ends and again after it.
 */
#include "institution/ui/contracts_screen.h"

#include "books/books.h"
#include "books/numbered_lists.h"
#include "books/storage_keys.h"
#include "documents/core/contract_pdf.h"
#include "documents/core/document_outlets.h"
#include "documents/core/payment_numbers.h"
#include "documents/ui/document_actions.h"
#include "institution/core/inst_format.h"
#include "institution/core/institution_state.h"
#include "institution/ui/inst_staff_kit.h"
#include "institution/ui/institution_screen.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/share_sheet.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "widgets/kavlo_date_picker.h"
#include "widgets/record_search_bar.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTimer>

namespace kavlo::institution {

using namespace kavlo::layout;
using kavlo::Token;

namespace {

// The colours that carry a meaning: salaries and totals, settled or paid, partly paid or pending,
// owed or spent, everything else.
QColor kcTeal() { return kavlo::color(Token::accentText); }
QColor kcGreen() { return kavlo::color(Token::success); }
QColor kcAmber() { return kavlo::color(Token::warning); }
QColor kcRed() { return kavlo::color(Token::danger); }
QColor kcGrey() { return kavlo::color(Token::muted); }

QString ct(const QString& lang, const char* key) { return KavloLocalizations::t(lang, key); }

// "expired" is red and "expiring" amber; any other word, an unknown one too, comes out green.
// `cStatusChip` falls back the same way for its tint, so a new status has to be added in both.
QColor cStatusColour(const QString& status) {
    if (status == QLatin1String("expired")) return kcRed();
    if (status == QLatin1String("expiring")) return kcAmber();
    return kcGreen();
}

// The status of a contract row: its word in the status colour on a tint of it.
QLabel* cStatusChip(const QString& lang, const QString& status) {
    // The translation key is put together from the status, "expired" giving
    // "contract_status_expired", so each word `contractStatus` can answer needs a text under such
    // a key.
    QLabel* chip = kavlo::label(KavloLocalizations::t(lang, ("contract_status_" + status.toStdString()).c_str()), kitFont(11, 700),
                                cStatusColour(status));
    chip->setObjectName(QStringLiteral("contractStatus"));
    // Fixed both ways, so a layout gives the chip the size of its word and does not stretch the
    // tint over the column.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kavlo::setSheetLook(chip, status == QLatin1String("expired")    ? kavlo::SheetLook::chipDanger
                              : status == QLatin1String("expiring") ? kavlo::SheetLook::chipWarning
                                                                    : kavlo::SheetLook::chipSuccess);
    return chip;
}

QLabel* ctext(const QString& value, qreal size, int weight, const QColor& colour) {
    return kavlo::label(value, kitFont(size, weight), colour);
}

// A figure card: the label small over the value large in its colour.
QWidget* cFigureCard(const QString& label, const QString& value, const QColor& colour, const char* name) {
    auto* inner = new QWidget;
    QLabel* shown = ctext(value, 18, 800, colour);
    shown->setObjectName(QString::fromLatin1(name));
    Column{ctext(label, 10.5, 600, kcGrey()), shown}.spacing(gap::sm).attach(inner);
    auto* card = new KavloCard(inner);
    card->setInset(14);
    return card;
}

// The figure cards of a page side by side, each as wide as the others.
Item cFigures(std::initializer_list<QWidget*> cards) {
    // The same growth for each card makes the widths equal whatever the figures' lengths.
    std::vector<Item> items;
    for (QWidget* card : cards) items.emplace_back(grow(card, 1));
    Row row(std::move(items));
    row.spacing(gap::md);
    return row;
}

// The grey centred line of a list with nothing to show.
QLabel* cEmptyLine(const QString& text, const char* name = nullptr) {
    QLabel* none = ctext(text, 14, 500, kcGrey());
    none->setAlignment(Qt::AlignCenter);
    if (name) none->setObjectName(QString::fromLatin1(name));
    return none;
}

// A row of a page's list, named `name`: every second one shaded; `outlined` draws it in a red
// outline (an expired contract), through the application's sheet.
QWidget* cRowOf(std::vector<Item> items, bool shaded, const char* name = nullptr, bool outlined = false) {
    // The outlined row is a QFrame because its border and its shade both come from the sheet look.
    // A plain shaded row takes a palette colour instead, and a row neither shaded nor outlined
    // sets nothing and lets the page show through.
    QWidget* row = outlined ? new QFrame : new QWidget;
    if (name) row->setObjectName(QString::fromLatin1(name));
    if (outlined) {
        kavlo::setSheetLook(row, shaded ? kavlo::SheetLook::rowShaded : kavlo::SheetLook::rowClear, kavlo::SheetEdge::danger);
    } else if (shaded) {
        // A child widget does not paint its palette's window colour by itself; without this flag
        // the shade set below would not be seen.
        row->setAutoFillBackground(true);
        QPalette p = row->palette();
        p.setColor(QPalette::Window, kavlo::color(Token::rowFill));
        row->setPalette(p);
    }
    Row(std::move(items)).spacing(gap::md).margins(gap::sm).attach(row);
    return row;
}

KavloIconButton* cIconButton(kavlo::Icon icon, const QString& tip, std::function<void()> onPress, const char* name) {
    auto* b = new KavloIconButton(icon);
    b->setTooltip(tip);
    b->setObjectName(QString::fromLatin1(name));
    b->setOnPressed(std::move(onPress));
    return b;
}

KavloButton* cbutton(const QString& label, std::function<void()> onPress, const char* name,
                    KavloButtonVariant variant = KavloButtonVariant::soft) {
    auto* b = new KavloButton(label, std::move(onPress));
    b->setObjectName(QString::fromLatin1(name));
    b->setVariant(variant);
    return b;
}

QWidget* cScrolled(QWidget* content) {
    QScrollArea* scroll = kavlo::scrollArea();
    // The content follows the width of the view, and when it is shorter than the view it is
    // stretched to its height; the `Stretch` at the end of the pages' columns then takes the rest
    // and keeps the rows at the top.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

// Deletes the rows below `held` (its children, or the children of its parts) until a few
// milliseconds went, then goes on at the next turn of the event loop; `held` last, then `after`.
// Thousands of rows deleted at once would hold the window.
void dropRowsInParts(QPointer<QWidget> held, QPointer<QWidget> after) {
    // The holder can go between two turns, deleted along with a parent; then there are no rows
    // left to delete and what remains is the page named by `after`.
    if (!held) {
        if (after) after->deleteLater();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    // The children are looked up afresh on each call, so a later turn meets just the widgets not
    // deleted yet and no place has to be remembered. Two levels are walked because the contract
    // list holds its rows inside parts, while the customer box holds its rows directly; there the
    // inner loop deletes a row's cells and the outer one the row.
    for (QWidget* part : held->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QWidget* row : part->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The clock is read before each deletion, not during one, so a turn can run past 4 ms
            // by the widget it is deleting. The holder is the timer's context: if it is destroyed
            // first, the call is dropped with it.
            if (spent.elapsed() >= 4) {
                QTimer::singleShot(0, held.data(), [held, after] { dropRowsInParts(held, after); });
                return;
            }
            delete row;
        }
        delete part;
    }
    delete held.data();
    if (after) after->deleteLater();
}

// Hides the rows' holder, takes its name (a search for the shown one must not find it) and deletes
// it in parts; `after` (the page that held it) is deleted once the rows are gone.
void dropInParts(QWidget* gone, QWidget* after = nullptr) {
    gone->hide();
    gone->setObjectName(QString());
    // The first deletion waits for the next turn as well. The call may come from a press on one of
    // these very rows, whose button must not be deleted while its own handler is still running.
    QTimer::singleShot(0, gone, [held = QPointer<QWidget>(gone), after = QPointer<QWidget>(after)] { dropRowsInParts(held, after); });
}

// A part put into a page already on screen is shown now, not at the next turn. One put into a page
// not shown yet comes with it: shown before, it would be styled through the application's sheet off
// the window, and styled again at each move that follows (the page into the tab).
void showPlaced(QWidget* part) {
    if (part->parentWidget() && part->parentWidget()->isVisible()) part->show();
}

// The date of a record field as day/month/year, "" when it is no date.
QString cDayText(const Json& record, const char* key) {
    // The day is taken after the change to local time: a payment stored at 23:30 UTC shows as the
    // next day on a device one hour ahead. A missing or unreadable date gives "", so the row is
    // still drawn.
    const std::optional<timetext::Instant> at = timetext::parseIso(json::text(record, key));
    return at ? documents::dealDate(at->toLocal()) : QString();
}

}  // namespace

ContractsScreen::ContractsScreen(InstitutionScreen& root, QWidget* parent)
    : QWidget(parent), root_(root), state_(root.state()) {
    // The object names on this screen and its parts are how a search for child widgets finds them;
    // `dropInParts` clears the name of rows on their way out for that reason.
    setObjectName(QStringLiteral("contractsScreen"));
    frame_ = new QVBoxLayout(this);
    frame_->setContentsMargins(0, 0, 0, 0);
    // A change of any of the module's lists (a save, a pull) redraws the pages now when shown, else
    // when the tab shows again: a hidden tab does not draw two thousand rows for nobody.
    staffui::followLists(this, state_, [this] { redraw(); });
    redraw();
}

// Decides whether the deal expenses and the deal report belong to this user's screens.
// `detailPage` leaves their buttons out by it, and `open` asks again and turns such a request into
// the contract's own page.
bool ContractsScreen::owner() const {
    const AppState* app = root_.services().state;
    return !app || app->currentUser().canSeeOrgReports();
}

// Looks the open contract up by its reference on every call, since the list may have been refilled
// by a reload. The pointer leads into the list's rows, so use it before the list is changed and
// never keep it over a `co_await`; null means no contract is open or it is no longer in the list.
const Json* ContractsScreen::contract() const {
    if (!state_ || !ref_) return nullptr;
    const std::optional<std::size_t> at = findContract(state_->contracts().rows, *ref_);
    // Read through `std::as_const`: access for changing marks a row as handed out, and the next
    // save then has to compare it with the stored row before it can tell that nothing changed.
    return at ? &std::as_const(state_->contracts().rows)[*at] : nullptr;
}

// The way into every page but the list. A contract that is not found leaves the present page and
// reference as they were and is told through `refused`. The order matters below: reference and
// page are set before the id is given, because `refresh` can redraw this screen at once from those
// members.
void ContractsScreen::open(Page page, const ContractRef& ref) {
    if (!state_) return;
    const std::optional<std::size_t> at = findContract(state_->contracts().rows, ref);
    if (!at) {
        refused(ContractError::vanished);
        return;
    }
    // Taken again from the row found, because the reference passed in was made when its button was
    // drawn and may carry an older snapshot of the contract.
    ref_ = ContractRef::of(std::as_const(state_->contracts().rows)[*at]);
    // The deal screens are the owner's.
    if ((page == Page::dealExpenses || page == Page::dealReport) && !owner()) page = Page::detail;
    page_ = page;
    // What was read for the deal opened before must not count in this one: with the list empty and
    // the flag down, the first drawing shows no foreign expenses and the share and print buttons
    // stay disabled until `loadExpenses` ends.
    expensesLoaded_ = false;
    expenses_.clear();
    // The search of the box belongs to one contract and starts empty for the next. `listSearch_`
    // is left alone, so coming back from a contract shows the list still filtered as it was.
    if (page == Page::customerBox) boxSearch_.clear();
    if (page == Page::dealExpenses || page == Page::dealReport) {
        // A contract is given its id when a deal screen first opens for it, and stored at once.
        if (ensureContractId(state_->contracts(), *ref_, *root_.services().clock)) state_->refresh();
        // Not awaited: it runs to its first wait, the redraw below shows the page without
        // expenses, and the read redraws it when it ends.
        loadExpenses();
    }
    redraw();
}

// Steps up by level, not by history: from the box, the expenses or the report to the contract, and
// from the contract to the list, where the reference is given up.
void ContractsScreen::back() {
    page_ = page_ == Page::detail ? Page::list : Page::detail;
    if (page_ == Page::list) ref_.reset();
    redraw();
}

// Rebuilds the whole page from the lists as they are now, so it may be called after any change,
// including one made elsewhere. Nothing typed in a sheet is touched, since the sheets are not part
// of the page; the search texts are kept in members and put back into the new search bar.
void ContractsScreen::redraw() {
    QWidget* next = nullptr;
    // The old holder is remembered and `rows_` cleared before the new page is made: `rowsPage`
    // sets `rows_` to its own holder, and a page without searchable rows must leave it empty so
    // that `fillRows` does nothing.
    const QPointer<QWidget> oldRows = rows_;
    rows_.clear();
    // Rows of the old page still waiting to be added carry the former number and are dropped at
    // their turn in `addListRows`.
    ++drawing_;
    const Json* shownContract = page_ == Page::list ? nullptr : contract();
    if (page_ != Page::list && !shownContract) {
        // Removed on another device or tab meanwhile.
        page_ = Page::list;
        ref_.reset();
    }
    // The reference follows the row as it reads now, so that its snapshot, from which the expense
    // functions take the contract's "id", does not stay behind an edit.
    if (shownContract) ref_ = ContractRef::of(*shownContract);
    // Past the check above, `shownContract` is set for every page but the list, so the four pages
    // below may dereference it. They take the row by reference and must not change the list while
    // they are drawn.
    switch (page_) {
    case Page::list: next = listPage(); break;
    case Page::detail: next = detailPage(*shownContract); break;
    case Page::customerBox: next = boxPage(*shownContract); break;
    case Page::dealExpenses: next = expensesPage(*shownContract); break;
    case Page::dealReport: next = reportPage(*shownContract); break;
    }
    if (shown_) {
        frame_->removeWidget(shown_);
        shown_->hide();
        // A page with searchable rows is deleted after its rows have gone in parts. Deleting the
        // page at once would take all its rows with it in one go, which is what the parts avoid; a
        // page without such rows has no need of this.
        if (oldRows && shown_->isAncestorOf(oldRows)) dropInParts(oldRows, shown_);
        else shown_->deleteLater();
    }
    shown_ = next;
    frame_->addWidget(next);
    showPlaced(next);
}

// The common frame of all five pages: a bar with the back button, title and actions, over a body
// that scrolls by itself so the bar stays in view. The frame takes over the body and the actions.
// The body may still be empty here, as `rowsPage` hands it over before filling it.
QWidget* ContractsScreen::pageFrame(const QString& title, QWidget* body, std::vector<QWidget*> actions, bool withBack) {
    auto* page = new QWidget;
    std::vector<Item> bar;
    if (withBack) {
        KavloIconButton* backButton = cIconButton(kavlo::Icon::back, ct(root_.language(), "back"), [this] { back(); }, "contractsBack");
        backButton->setMirroredInRtl(true);  // it points to where the reading starts
        bar.emplace_back(backButton);
    }
    QLabel* heading = ctext(title, 18, 800, kavlo::color(Token::ink));
    heading->setObjectName(QStringLiteral("contractsTitle"));
    // The title takes the free width, which pushes the actions to the far end of the bar.
    bar.emplace_back(grow(heading, 1));
    for (QWidget* action : actions) bar.emplace_back(action);
    Column{Row(std::move(bar)).spacing(gap::sm), grow(cScrolled(body), 1)}.spacing(gap::md).margins(gap::xl).attach(page);
    return page;
}

// `withSeries` also tells the two searches apart: true is the list of contracts, with its number
// series and `listSearch_`; false is the customer box with `boxSearch_`. A new page with a search
// would need a telling of its own.
QWidget* ContractsScreen::searchBar(const QString& text, bool withSeries) {
    RecordSearchBar::Options o;
    o.language = root_.language();
    if (withSeries) o.series = books::seriesOf(books::keys::contracts);
    // Set from the member at each drawing, so a redraw caused by a save or a pull does not lose
    // the text typed so far.
    o.initialText = text;
    QPointer<ContractsScreen> self(this);
    const bool list = withSeries;
    o.onChanged = [self, list](const QString& typed) {
        if (!self) return;
        (list ? self->listSearch_ : self->boxSearch_) = typed;
        // Just the rows are replaced. A full redraw would build a new search bar at every letter
        // and take the cursor out of the one being typed in.
        self->fillRows();
    };
    auto* bar = new RecordSearchBar(o);
    bar->setObjectName(QStringLiteral("contractsSearch"));
    return bar;
}

namespace {

// The list's columns: the header's titles stand over the rows' cells, so both take their widths
// from here.
constexpr int kTitleGrow = 3;
constexpr int kClientGrow = 2;
constexpr int kStatusWidth = 120;
constexpr int kDatesGrow = 3;
constexpr int kValueWidth = 140;

QLabel* cFixed(QLabel* label, int width, Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter) {
    label->setFixedWidth(width);
    label->setAlignment(alignment);
    return label;
}

// The row's edit, delete and open buttons, side by side.
QWidget* cActions(std::vector<Item> buttons) {
    auto* box = new QWidget;
    Row(std::move(buttons)).spacing(gap::xs).attach(box);
    return box;
}

// How wide a row's buttons stand, measured on a sample: the header leaves that space empty.
int cActionsWidth() {
    // The buttons here must match those of `listRow` in kind and order, or the header's titles
    // shift against the cells under them. The sample is never shown and is deleted on return, its
    // buttons with it.
    auto* edit = new KavloIconButton(kavlo::Icon::editNote);
    auto* remove = new KavloIconButton(kavlo::Icon::deleteForever);
    auto* open = cbutton(QString(), {}, "contractOpen", KavloButtonVariant::outline);
    open->setIcon(kavlo::Icon::chevronRight);
    const std::unique_ptr<QWidget> sample(cActions({edit, remove, open}));
    return sample->sizeHint().width();
}

}  // namespace

// Fills the holder of the rows for the page now shown, first from `rowsPage` and then again at
// each change of the search. For the box all rows are made at once; for the list just the empty
// line or hint goes in here, and the rows follow through `addListRows`.
void ContractsScreen::fillRows() {
    if (!rows_ || !state_) return;
    ++drawing_;  // the parts of an older drawing still to come are dropped
    // A holder without a layout is new and is filled as it stands. One with a layout has been
    // drawn before: a fresh holder takes its place in the page, because emptying the old one at
    // once would hold the window for a long list.
    if (QLayout* holder = rows_->parentWidget() ? rows_->parentWidget()->layout() : nullptr; holder && rows_->layout()) {
        auto* next = new QWidget;
        next->setObjectName(QStringLiteral("contractsRows"));
        // `replaceWidget` hands back the layout item of the old widget, which is then the caller's
        // to delete. The old holder itself stays a hidden child of the page until `dropInParts`
        // has deleted it, and goes with the page should that be deleted first.
        if (QLayoutItem* was = holder->replaceWidget(rows_, next)) delete was;
        dropInParts(rows_.data());
        rows_ = next;
    }
    std::vector<Item> items;
    std::vector<std::size_t> found;
    if (page_ == Page::list) found = listRows(items);
    else if (page_ == Page::customerBox) boxRows(items);
    // Attached even with no items: `addListRows` adds its parts to this layout and gives up when
    // there is none.
    Column(std::move(items)).spacing(gap::sm).attach(rows_);
    showPlaced(rows_);
    if (!found.empty()) addListRows(drawing_, std::make_shared<const std::vector<std::size_t>>(std::move(found)), 0);
    else if (page_ == Page::list) qCDebug(kavloUi) << "institution contracts rows drawn:" << 0;
}

QWidget* ContractsScreen::listPage() {
    const QString lang = root_.language();
    const QString cur = root_.currency();
    const std::vector<Json>& all = state_->contracts().rows.view();
    // The figures cover all contracts, not those the search leaves, and so need no update in
    // `fillRows`. They show as active over count: 3 active of 5 reads "3 / 5".
    const ContractListFigures figures = contractListFigures(all, root_.services().clock->nowLocal());
    std::vector<Item> items;
    items.emplace_back(cFigures({cFigureCard(ct(lang, "total_contract_value"), documents::dealMoney(figures.totalValue, cur), kcTeal(),
                                             "contractsTotalValue"),
                                 cFigureCard(ct(lang, "contracts"), QStringLiteral("%1 / %2").arg(figures.active).arg(figures.count), kcGreen(),
                                             "contractsActive"),
                                 cFigureCard(ct(lang, "contract_status_expiring"), QString::number(figures.expiring), kcAmber(),
                                             "contractsExpiring")}));
    // Measured before the header and the rows, which both take the actions column's width from it.
    actionsWidth_ = cActionsWidth();
    items.emplace_back(listHeader());
    // With no contracts there is nothing to search, and `listRows` shows the empty line instead.
    if (!all.empty()) items.emplace_back(searchBar(listSearch_, true));
    return rowsPage(std::move(items), ct(lang, "contracts"), cbutton(ct(lang, "add_contract"), [this] { editContractForm(std::nullopt); }, "contractAdd"),
                    false);
}

QWidget* ContractsScreen::rowsPage(std::vector<Item> items, const QString& title, KavloButton* add, bool withBack) {
    auto* body = new QWidget;
    add->setIcon(kavlo::Icon::add);
    // The frame takes the body while it is empty: a scroll area measures the widget it is given,
    // which styles every row through the application's sheet, and a styled row is styled again at
    // each move that follows (into the page, the page into the tab).
    QWidget* page = pageFrame(title, body, {add}, withBack);
    // `rows_` stands in the page's column before `fillRows` runs, since a later call finds the
    // place to swap through the holder's parent and its layout. The stretch after it keeps a short
    // list at the top.
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("contractsRows"));
    items.emplace_back(rows_.data());
    items.emplace_back(Stretch{});
    Column(std::move(items)).spacing(gap::sm).attach(body);
    fillRows();
    return page;
}

QWidget* ContractsScreen::listHeader() {
    const QString lang = root_.language();
    const auto title = [&lang](const char* key) { return ctext(ct(lang, key), 11, 700, kcGrey()); };
    // The actions column has no title: a space as wide as a row's buttons.
    auto* actions = new QWidget;
    actions->setFixedWidth(actionsWidth_);
    // The same growth factors, fixed widths and spacing as in `listRow`, column by column; a
    // column added to one has to be added to the other at the same place.
    return cRowOf({grow(title("contract_title"), kTitleGrow), grow(title("contract_client"), kClientGrow),
                   cFixed(title("status"), kStatusWidth), grow(title("date"), kDatesGrow),
                   cFixed(title("contract_value"), kValueWidth, Qt::AlignTrailing | Qt::AlignVCenter), actions},
                  false, "contractsHeader");
}

// Answers the places, in the whole list, of the contracts the search finds, and draws none of
// them. An empty answer comes with something to show in `items`: the line for no contracts at all,
// or the hint that this search found nothing.
std::vector<std::size_t> ContractsScreen::listRows(std::vector<Item>& items) {
    const QString lang = root_.language();
    const std::vector<Json>& all = state_->contracts().rows.view();
    if (all.empty()) {
        items.emplace_back(cEmptyLine(ct(lang, "no_contracts"), "contractsEmpty"));
        return {};
    }
    std::vector<std::size_t> found = contractsFound(all, listSearch_);
    if (found.empty()) {
        auto* hint = new SearchEmptyHint(lang, listSearch_);
        hint->setObjectName(QStringLiteral("contractsSearchEmpty"));
        items.emplace_back(hint);
    }
    return found;
}

// Adds the found contracts from place `from` on, then calls itself again at the next turn until
// all are in. `found` is shared, so the turns pass one list of places along instead of copying it.
void ContractsScreen::addListRows(std::uint64_t drawing, std::shared_ptr<const std::vector<std::size_t>> found, std::size_t from) {
    // Ends the chain once a newer drawing has begun: when another typed letter has taken
    // `drawing_` from 7 to 8, a part still waiting with 7 adds nothing.
    if (drawing != drawing_ || !rows_ || !state_ || !rows_->layout()) return;
    // Fetched anew at each turn, because the list can be changed or refilled between two parts; a
    // reference kept from the turn before might no longer be good.
    const std::vector<Json>& all = state_->contracts().rows.view();
    // The first screenful at once, then a part of a few rows at each turn of the event loop (a row is
    // a dozen widgets: two thousand of them at once would hold the window for most of a second). A
    // part is made in 2 ms; styling, laying out and painting its widgets at the next turn costs
    // several times that, so larger parts hold the window longer.
    constexpr std::size_t firstScreen = 24;
    QElapsedTimer spent;
    spent.start();
    auto* part = new QWidget;
    std::vector<Item> rows;
    std::size_t at = from;
    // The first part goes by count, later ones by time. With 60 contracts found, places 0 to 23
    // are made at once and the other 36 over the turns that follow. The clock is read before each
    // row, so a part ends with the row during which the 2 ms ran out.
    while (at < found->size() && (from == 0 ? at < firstScreen : spent.elapsed() < 2)) {
        const std::size_t index = (*found)[at];
        // The list changed without a redraw (one is on its way): what is left is not drawn.
        if (index >= all.size()) {
            at = found->size();
            break;
        }
        // The row's place among those found is passed, not its place in the list, so the shading
        // alternates on through the parts: place 23 is shaded and 24, the first of the second
        // part, is not.
        rows.emplace_back(listRow(all[index], at));
        ++at;
    }
    Column(std::move(rows)).spacing(gap::sm).attach(part);
    // The cast holds because `fillRows` lays the holder out as a `Column`; another kind of layout
    // there would break it.
    static_cast<QBoxLayout*>(rows_->layout())->addWidget(part);
    showPlaced(part);
    if (at >= found->size()) {
        // The program's benchmark times the list to this line.
        qCDebug(kavloUi) << "institution contracts rows drawn:" << found->size();
        return;
    }
    QPointer<ContractsScreen> self(this);
    // The holder is the timer's context, so a holder deleted meanwhile takes its waiting part with
    // it; the counter covers the time in which the old holder is merely hidden.
    QTimer::singleShot(0, rows_.data(), [self, drawing, found, at] {
        if (self) self->addListRows(drawing, found, at);
    });
}

QWidget* ContractsScreen::listRow(const Json& c, std::size_t shown) {
    const QString lang = root_.language();
    const QString cur = root_.currency();
    const QString status = contractStatus(c, root_.services().clock->nowLocal());
    // The buttons capture this copy by value. `c` is a row of the list and may be changed, moved
    // or gone by the time one of them is pressed; the reference lets the contract be looked up
    // again then.
    const ContractRef ref = ContractRef::of(c);
    QLabel* title = ctext(json::text(c, "title"), 14, 700, kavlo::color(Token::ink));
    QLabel* client = ctext(json::text(c, "client"), 12, 500, kcGrey());
    // The chip at the start of its column, as wide as its word.
    auto* chip = new QWidget;
    chip->setFixedWidth(kStatusWidth);
    Row{cStatusChip(lang, status), Stretch{}}.spacing(0).attach(chip);
    QLabel* range = ctext(instDateOpt(c, "startDate") + QStringLiteral(" → ") + instDateOpt(c, "endDate"), 12, 500, kcGrey());
    QLabel* value = cFixed(ctext(documents::dealMoney(json::number(c, "value"), cur), 14, 700, kavlo::color(Token::ink)), kValueWidth,
                           Qt::AlignTrailing | Qt::AlignVCenter);
    auto* edit = cIconButton(kavlo::Icon::editNote, ct(lang, "edit"), [this, ref] { editContractForm(ref); }, "contractEdit");
    auto* remove = cIconButton(kavlo::Icon::deleteForever, ct(lang, "delete"), [this, ref] {
        if (!state_) return;
        // The contract goes at the press, with no question asked first. When it cannot be removed,
        // `refused` tells why and nothing is saved.
        if (Result<void, ContractError> r = removeContract(state_->contracts(), ref); !r) return refused(r.error());
        saved();
    }, "contractDelete");
    // `this->open` is needed: inside its own initialiser the name `open` already means the button
    // being declared.
    auto* open = cbutton(QString(), [this, ref] { this->open(Page::detail, ref); }, "contractOpen", KavloButtonVariant::outline);
    open->setIcon(kavlo::Icon::chevronRight);
    QWidget* actions = cActions({edit, remove, open});
    actions->setFixedWidth(actionsWidth_);
    const bool expired = status == QLatin1String("expired");
    return cRowOf({grow(title, kTitleGrow), grow(client, kClientGrow), chip, grow(range, kDatesGrow), value, actions}, shown % 2 == 1,
                  "contractRow", expired);
}

// The contract's own page: its totals, the ways to the box and the deal screens, then one row for
// each instalment. All of it is read from `c` during the drawing, and what the buttons need later
// is copied into them.
QWidget* ContractsScreen::detailPage(const Json& c) {
    const QString lang = root_.language();
    const QString cur = root_.currency();
    const InstalmentTotals totals = instalmentTotals(c);
    auto* body = new QWidget;
    std::vector<Item> items;
    items.emplace_back(cFigures({cFigureCard(ct(lang, "total_invoiced"), documents::dealMoney(totals.invoiced, cur), kcTeal(), "contractInvoiced"),
                                 cFigureCard(ct(lang, "total_collected"), documents::dealMoney(totals.collected, cur), kcGreen(), "contractCollected"),
                                 cFigureCard(ct(lang, "total_pending"), documents::dealMoney(totals.pending, cur), kcRed(), "contractPending")}));
    KavloButton* box = cbutton(ct(lang, "customer_box"), [this] {
        if (ref_) open(Page::customerBox, *ref_);
    }, "contractCustomerBox");
    box->setIcon(kavlo::Icon::wallet);
    std::vector<Item> finance{grow(box, 1)};
    if (owner()) {
        KavloButton* expenses = cbutton(ct(lang, "deal_expenses"), [this] {
            if (ref_) open(Page::dealExpenses, *ref_);
        }, "contractDealExpenses");
        expenses->setIcon(kavlo::Icon::barChart);
        finance.emplace_back(grow(expenses, 1));
    }
    items.emplace_back(Row(std::move(finance)).spacing(gap::md));
    // Drawn in stored order with no search, so the loop's index is the entry's place in the
    // contract, which `instalmentRef` needs.
    const std::vector<Json> entries = instalmentsOf(c);
    if (entries.empty()) items.emplace_back(cEmptyLine(ct(lang, "no_invoices_in_contract"), "contractNoEntries"));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Json& e = entries[i];
        const bool paid = json::boolean(e, "paid");
        const InstalmentRef ref = instalmentRef(c, i);
        QLabel* amount = ctext(documents::dealMoney(json::number(e, "amount"), cur), 14, 700, paid ? kcGreen() : kcAmber());
        QLabel* note = ctext(json::field(e, "note") ? json::text(e, "note") : QStringLiteral("—"), 13, 500, kavlo::color(Token::ink));
        QLabel* serial = ctext(json::text(e, "serial"), 12, 600, kcGrey());
        serial->setObjectName(QStringLiteral("contractEntrySerial"));
        auto* invoice = cIconButton(kavlo::Icon::print, ct(lang, "official_invoice"), {}, "contractOfficialInvoice");
        // The handler needs the button it belongs to, to open the menu under it, so it is set
        // after the button is made; a weak pointer serves for the place, with the cursor's
        // position in its stead.
        QPointer<KavloIconButton> anchor(invoice);
        invoice->setOnPressed([this, ref, anchor, lang] {
            // The menu is a child of the screen and not of the row: a redraw while it is open
            // deletes the button but leaves the menu working, and its actions carry the
            // instalment's reference. `popup` returns at once, so the menu deletes itself when
            // closed.
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(ct(lang, "print"), this, [this, ref] { officialInvoice(ref, false); });
            menu->addAction(ct(lang, "share"), this, [this, ref] { officialInvoice(ref, true); });
            menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
        });
        auto* flip = cbutton(ct(lang, paid ? "mark_unpaid" : "mark_paid"), [this, ref, paid] {
            if (!state_) return;
            // Asks for the opposite of what was drawn rather than of what is stored. If the entry
            // was marked paid elsewhere meanwhile, pressing "mark paid" still asks for paid and
            // does not turn it back.
            if (auto r = setInstalmentPaid(state_->contracts(), ref, !paid); !r) return refused(r.error());
            saved();
        }, "contractEntryFlip", KavloButtonVariant::outline);
        items.emplace_back(entryRow(e, ref, i % 2 == 1, {amount, grow(note, 2), serial, ctext(instDateOpt(e, "date"), 12, 500, kcGrey()), invoice, flip},
                                    "contractEntryRow", "contractEntryDelete"));
    }
    items.emplace_back(Stretch{});
    Column(std::move(items)).spacing(gap::sm).attach(body);
    std::vector<QWidget*> actions;
    if (owner())
        actions.push_back(cIconButton(kavlo::Icon::barChart, ct(lang, "deal_report_tooltip"), [this] {
            if (ref_) open(Page::dealReport, *ref_);
        }, "contractDealReport"));
    return pageFrame(json::text(c, "title"), body, actions, true);
}

QWidget* ContractsScreen::boxPage(const Json& c) {
    const QString lang = root_.language();
    const QString cur = root_.currency();
    // The expenses are given as 0 because this page shows none of the figures that depend on them;
    // it can therefore be drawn without waiting for a read.
    const DealFigures deal = dealFigures(c, 0);
    std::vector<Item> items;
    items.emplace_back(cFigures({cFigureCard(ct(lang, "deal_amount"), documents::dealMoney(deal.value, cur), kcTeal(), "boxDealAmount"),
                                 cFigureCard(ct(lang, "total_collected"), documents::dealMoney(deal.collected, cur), kcGreen(), "boxCollected")}));
    items.emplace_back(cFigureCard(ct(lang, "remaining_amount"), documents::dealMoney(deal.remaining, cur),
                                  deal.remaining > 0 ? kcAmber() : kcGreen(), "boxRemaining"));
    items.emplace_back(ctext(ct(lang, "payments_label"), 15, 700, kavlo::color(Token::ink)));
    if (!instalmentsOf(c).empty()) items.emplace_back(searchBar(boxSearch_, false));
    return rowsPage(std::move(items), ct(lang, "customer_box"), cbutton(ct(lang, "add_payment"), [this] { editEntryForm(std::nullopt); }, "boxAddPayment"),
                    true);
}

void ContractsScreen::boxRows(std::vector<Item>& items) {
    // Looked up again instead of being passed in, since typing in the search comes here long after
    // the page was drawn, when the contract may have changed or gone.
    const Json* c = contract();
    if (!c) return;
    const QString lang = root_.language();
    const QString cur = root_.currency();
    const std::vector<Json> entries = instalmentsOf(*c);
    if (entries.empty()) {
        items.emplace_back(cEmptyLine(ct(lang, "no_payments"), "boxEmpty"));
        return;
    }
    const std::vector<std::size_t> found = recordsFound(entries, boxSearch_);
    if (found.empty()) {
        auto* hint = new SearchEmptyHint(lang, boxSearch_);
        hint->setObjectName(QStringLiteral("boxSearchEmpty"));
        items.emplace_back(hint);
        return;
    }
    for (std::size_t shown = 0; shown < found.size(); ++shown) {
        // Two counts run side by side. If the search leaves places 1 and 4 of five entries, the
        // second row shown has `shown` 1, which shades it, and place 4, which its edit and delete
        // must act on.
        const Json& e = entries[found[shown]];
        // The entry's place among all of the contract's, whatever the search shows.
        const InstalmentRef ref = instalmentRef(*c, found[shown]);
        // The amount itself is the button that opens the entry's form. It is isolated as
        // left-to-right text so that digits, sign and currency keep their order in a right-to-left
        // language.
        auto* open = cbutton(ltrIsolate(documents::dealMoney(json::number(e, "amount"), cur)), [this, ref] { editEntryForm(ref); }, "boxEntryEdit",
                            KavloButtonVariant::outline);
        items.emplace_back(entryRow(e, ref, shown % 2 == 1,
                                    {open, grow(ctext(json::text(e, "note") + QStringLiteral(" · ") + cDayText(e, "date"), 12, 500, kcGrey()), 1)},
                                    "boxEntryRow", "boxEntryDelete"));
    }
}

QWidget* ContractsScreen::entryRow(const Json& entry, const InstalmentRef& ref, bool odd, std::vector<Item> cells, const char* name,
                                   const char* removeName) {
    // The instalment row shared by the contract's page and the box: the paid or pending mark goes
    // before the caller's cells and the delete button after them. The names differ by page, so
    // that each page's rows can be found apart.
    const bool paid = json::boolean(entry, "paid");
    auto* mark = new QLabel;
    mark->setPixmap(kavlo::icon(paid ? kavlo::Icon::checkCircle : kavlo::Icon::timer, paid ? kcGreen() : kcAmber()).pixmap(20, 20));
    auto* remove = cIconButton(kavlo::Icon::deleteForever, ct(root_.language(), "delete"), [this, ref] {
        if (!state_) return;
        if (auto r = removeInstalment(state_->contracts(), ref); !r) return refused(r.error());
        saved();
    }, removeName);
    cells.insert(cells.begin(), mark);
    cells.emplace_back(remove);
    return cRowOf(std::move(cells), odd, name);
}

namespace {

documents::DealReportInputs cDealInputs(const Json& c, const std::vector<ContractExpense>& expenses, const QString& lang,
                                       const QString& cur) {
    // Copies everything the deal screens, the PDF and the shared text show into plain values, so
    // all of them give the same figures and a PDF can be built on a worker without touching the
    // list or the widgets.
    const DealFigures deal = dealFigures(c, expensesTotal(expenses));
    documents::DealReportInputs in;
    in.language = lang;
    in.currency = cur;
    in.title = json::text(c, "title");
    in.client = json::text(c, "client");
    in.value = deal.value;
    in.collected = deal.collected;
    in.remaining = deal.remaining;
    in.expenses = deal.expenses;
    in.netProfit = deal.netProfit;
    for (const ContractExpense& e : expenses) in.lines.push_back({e.description, e.amount, e.expenseDate});
    return in;
}

}  // namespace

QWidget* ContractsScreen::expensesPage(const Json& c) {
    const QString lang = root_.language();
    const QString cur = root_.currency();
    // Until the expenses are read, `expenses_` is empty and the figures are worked out without
    // them; `loadExpenses` draws the page again with the rest.
    const documents::DealReportInputs deal = cDealInputs(c, expenses_, lang, cur);
    auto* body = new QWidget;
    std::vector<Item> items;
    items.emplace_back(cFigures({cFigureCard(ct(lang, "deal_amount"), documents::dealMoney(deal.value, cur), kcTeal(), "dealAmount"),
                                 cFigureCard(ct(lang, "total_expenses"), documents::dealMoney(deal.expenses, cur), kcRed(), "dealExpensesTotal")}));
    items.emplace_back(cFigureCard(ct(lang, "net_profit"), documents::dealMoney(deal.netProfit, cur), deal.netProfit >= 0 ? kcGreen() : kcRed(),
                                  "dealNetProfit"));
    // Held back until the read has ended, since an empty list before that does not mean that the
    // deal has no expenses.
    if (expensesLoaded_ && expenses_.empty()) items.emplace_back(cEmptyLine(ct(lang, "no_deal_expenses")));
    for (std::size_t i = 0; i < expenses_.size(); ++i) {
        const ContractExpense& e = expenses_[i];
        // The id is copied into the handler: `e` lives in `expenses_`, which is replaced at each
        // read.
        auto* remove = cIconButton(kavlo::Icon::deleteForever, ct(lang, "delete"), [this, id = e.id] { removeExpense(id); }, "dealExpenseDelete");
        items.emplace_back(cRowOf({grow(Column{ctext(e.description, 13, 600, kavlo::color(Token::ink)),
                                               ctext(documents::dealDate(e.expenseDate), 12, 500, kcGrey())}
                                            .spacing(2),
                                        1),
                                   ctext(documents::dealMoney(e.amount, cur), 14, 700, kcRed()), remove},
                                  i % 2 == 1, "dealExpenseRow"));
    }
    items.emplace_back(Stretch{});
    Column(std::move(items)).spacing(gap::sm).attach(body);
    auto* add = cbutton(ct(lang, "add_expense"), [this] { addExpenseForm(); }, "dealAddExpense");
    add->setIcon(kavlo::Icon::add);
    std::vector<QWidget*> actions = dealOutlets(false);
    // The add button goes first in the bar. It is not disabled while the expenses are read, as
    // adding one does not depend on those already there.
    actions.insert(actions.begin(), add);
    return pageFrame(ct(lang, "deal_expenses"), body, actions, true);
}

// The share and print buttons of both deal pages. `report` goes through to the handlers and
// decides between the full report and the list of expenses; it also picks the object names. The
// two are made anew at each redraw, which is how they become enabled when the read ends.
std::vector<QWidget*> ContractsScreen::dealOutlets(bool report) {
    const QString lang = root_.language();
    auto* share = cIconButton(kavlo::Icon::whatsapp, ct(lang, "share_whatsapp"), [this, report] { shareDealText(report); },
                              report ? "reportShare" : "dealShare");
    auto* print = cIconButton(kavlo::Icon::print, ct(lang, "print_report"), [this, report] { printDealPdf(report); },
                              report ? "reportPrint" : "dealPrint");
    // Both need the deal's expenses, read on a worker when the page opened.
    share->setEnabled(expensesLoaded_);
    print->setEnabled(expensesLoaded_);
    return {share, print};
}

QWidget* ContractsScreen::reportPage(const Json& c) {
    const QString lang = root_.language();
    const QString cur = root_.currency();
    const documents::DealReportInputs deal = cDealInputs(c, expenses_, lang, cur);
    auto* body = new QWidget;
    // A titled card over its rows; the rows are moved in, so the caller's vector is spent
    // afterwards.
    const auto section = [&](const char* titleKey, const QColor& colour, std::vector<Item> rows) {
        auto* inner = new QWidget;
        std::vector<Item> all{ctext(ct(lang, titleKey), 14, 800, colour)};
        for (Item& r : rows) all.push_back(std::move(r));
        Column(std::move(all)).spacing(gap::xs).attach(inner);
        auto* card = new KavloCard(inner);
        card->setInset(14);
        return card;
    };
    const auto line = [&](const QString& label, const QString& value, const QColor& colour, const char* name, bool small = false) {
        QLabel* shown = ctext(value, small ? 12 : 14, 700, colour);
        shown->setObjectName(QString::fromLatin1(name));
        return cRowOf({grow(ctext(label, small ? 12 : 13, 500, small ? kcGrey() : kavlo::color(Token::ink)), 1), shown}, false);
    };
    // The total comes first and the single expenses follow in small grey lines. The list is
    // complete before `section` takes it over below.
    std::vector<Item> costs{line(ct(lang, "total_expenses"), documents::dealMoney(deal.expenses, cur), kcRed(), "reportExpenses")};
    for (const documents::DealExpenseLine& e : deal.lines)
        costs.emplace_back(line(e.description, documents::dealMoney(e.amount, cur), kcGrey(), "reportExpenseLine", true));
    std::vector<Item> items{
        ctext(deal.title, 18, 800, kavlo::color(Token::ink)),
        ctext(ct(lang, "client_label") + QStringLiteral(": ") + deal.client, 13, 500, kcGrey()),
        section("deal_revenue", kcTeal(),
                {line(ct(lang, "deal_amount"), documents::dealMoney(deal.value, cur), kcTeal(), "reportDealAmount"),
                 line(ct(lang, "total_collected"), documents::dealMoney(deal.collected, cur), kcGreen(), "reportCollected"),
                 line(ct(lang, "remaining_amount"), documents::dealMoney(deal.remaining, cur),
                      deal.remaining > 0 ? kcAmber() : kcGreen(), "reportRemaining")}),
        section("deal_costs", kcRed(), std::move(costs)),
        cFigureCard(ct(lang, "net_profit"), documents::dealMoney(deal.netProfit, cur), deal.netProfit >= 0 ? kcGreen() : kcRed(), "reportNetProfit"),
        Stretch{},
    };
    Column(std::move(items)).spacing(gap::md).attach(body);
    return pageFrame(ct(lang, "deal_report"), body, dealOutlets(true), true);
}

// Tells why a change was not made. The redraw follows because a refusal often means that the row
// pressed is no longer what was drawn, as when the contract was removed on another device; nothing
// is saved here.
void ContractsScreen::refused(ContractError error) {
    KavloSnack snack;
    snack.text = ct(root_.language(), contractErrorKey(error));
    snack.fill = kcRed();
    showAppSnack(this, snack);
    redraw();
}

// Ends a sheet's save. `onField` gets the error first and answers true when it has marked a field
// with it; then the sheet stays open. Any other error cannot be mended in the sheet, so the sheet
// closes and the error is told on the screen. On success the sheet closes before the save begins.
void ContractsScreen::sheetSaved(QWidget* sheet, const Result<ContractRef, ContractError>& r, const std::function<bool(ContractError)>& onField) {
    if (!r && onField(r.error())) return;  // the sheet stays open with its input
    closeKavloModal(sheet, r.ok());
    if (r) saved();
    else refused(r.error());
}

// Call it after a change was made in the held list. `refresh` starts the save and tells the
// change, and this screen redraws through `followLists`, so callers need no redraw of their own.
void ContractsScreen::saved() {
    // Redraws every tab of the module from the lists, then saves them.
    if (state_) state_->refresh();
}

namespace {

// A date line of a sheet: the label and the date, a tap opens the picker.
KavloButton* cDateButton(QWidget* sheet, const QString& label, std::shared_ptr<std::optional<QDateTime>> date, QDate first, QDate last) {
    auto* b = new KavloButton(QString());
    b->setVariant(KavloButtonVariant::outline);
    b->setIcon(kavlo::Icon::calendar);
    // The label alone stands for no date chosen, as for a contract without an end; otherwise the
    // day follows it after a colon.
    const auto show = [b, label, date] { b->setLabel(label + (*date ? QStringLiteral(": ") + instDateDay(date->value().date()) : QString())); };
    show();
    QPointer<QWidget> from(sheet);
    // The coroutine gets everything as parameters, not captures: parameters are copied into its
    // frame, while captures belong to the lambda object, which is gone as soon as the call returns
    // at the first wait.
    b->setOnPressed([from, date, first, last, show]() {
        [](QPointer<QWidget> from, std::shared_ptr<std::optional<QDateTime>> date, QDate first, QDate last,
           std::function<void()> show) -> QCoro::Task<> {
            if (!from) co_return;
            const QDate initial = *date ? date->value().date() : QDate::currentDate();
            const std::optional<QDate> picked = co_await kavlo::guarded(from.data(), showKavloDatePicker(from, first, initial, last));
            // Closing the picker without a choice leaves the date as it was. A day that is picked
            // is stored as local midnight, in place of any time of day the date had before.
            if (!picked) co_return;
            *date = QDateTime(*picked, QTime(0, 0));
            show();
        }(from, date, first, last, show);
    });
    return b;
}

// A text field of a sheet, named `name`, starting with `value`.
KavloField* cTextField(QWidget* sheet, const QString& hint, const QString& value, const char* name) {
    auto* f = new KavloField(kavloInputDecoration(hint), sheet);
    f->setText(value);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// An amount field of a sheet: the label with the currency, the figure selected at a click.
KavloField* cAmountField(QWidget* sheet, const QString& lang, const char* labelKey, const QString& currency, const QString& value,
                         const char* name) {
    KavloField* f = staffui::amountField(staffui::amountLabel(lang, labelKey, currency));
    // The field is made without a parent, so the sheet is given here; it is then deleted with the
    // sheet.
    f->setParent(sheet);
    f->setText(value);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// Lays a sheet out: its title over its fields, then cancel (closing it with nothing) and save (named
// `saveName`, running `onSave`) at the end side.
void cSheet(QWidget* sheet, const QString& lang, const QString& title, std::vector<Item> fields, const char* saveName,
            std::function<void()> onSave) {
    auto* save = new KavloButton(ct(lang, "save"));
    save->setObjectName(QString::fromLatin1(saveName));
    save->setOnPressed(std::move(onSave));
    // Cancel closes the sheet with no value, which `addExpenseForm` reads as nothing added.
    auto* cancel = new KavloButton(ct(lang, "cancel"), [sheet] { closeKavloModal(sheet); });
    cancel->setVariant(KavloButtonVariant::outline);
    fields.insert(fields.begin(), ctext(title, 16, 800, kavlo::color(Token::ink)));
    Row buttons{Stretch{}, cancel, save};
    buttons.spacing(gap::sm);
    fields.emplace_back(buttons);
    Column(std::move(fields)).spacing(gap::sm).margins(gap::lg).attach(sheet);
}

}  // namespace

// Adds a contract when `ref` is empty, else edits that one. The sheet works on copies, and the
// list is changed at the save alone, where the contract is looked up again by its reference; the
// list may be reloaded while the sheet is open.
QCoro::Task<> ContractsScreen::editContractForm(std::optional<ContractRef> ref) {
    if (!state_) co_return;
    const QString lang = root_.language();
    const QDateTime now = root_.services().clock->nowLocal();
    const Json* current = nullptr;
    if (ref) {
        const Result<std::size_t, ContractError> at = locateContract(state_->contracts().rows, *ref);
        if (!at) { refused(at.error()); co_return; }
        // Used just to fill the form on the next lines, before any wait; the pointer must not
        // reach the sheet's handlers. It stays null for a new contract.
        current = &std::as_const(state_->contracts().rows)[at.value()];
    }
    const ContractForm start = contractFormOf(current, now);
    const QString currency = root_.currency();
    QPointer<ContractsScreen> self(this);
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [self, start, ref, lang, now, currency](QWidget* sheetContext) -> QWidget* {
        auto* sheet = new QWidget(sheetContext);
        sheet->setObjectName(QStringLiteral("contractForm"));
        KavloField* client = cTextField(sheet, ct(lang, "contract_client"), start.client, "contractFormClient");
        KavloField* phone = cTextField(sheet, ct(lang, "shop_phone"), start.phone, "contractFormPhone");
        KavloField* title = cTextField(sheet, ct(lang, "contract_title"), start.title, "contractFormTitle");
        // A negative value is kept as typed: the sign can be typed here.
        KavloField* value = cAmountField(sheet, lang, "contract_value", currency, start.valueText, "contractFormValue");
        // Shared between the date button, which writes it, and `onSave`, which reads it: each
        // lambda copies the pointer, so both see the same date.
        auto startDate = std::make_shared<std::optional<QDateTime>>(start.start);
        auto endDate = std::make_shared<std::optional<QDateTime>>(start.end);
        auto* monthly = new QCheckBox(ct(lang, "monthly_recurring"), sheet);
        monthly->setChecked(start.monthlyRecurring);
        const auto onSave = [=] {
            if (!self || !self->state_) return;
            // Begins as a copy of the form the sheet was opened with, so whatever `contractFormOf`
            // filled in beyond the fields shown here is carried to the save.
            ContractForm form = start;
            form.client = client->text();
            form.phone = phone->text();
            form.title = title->text();
            form.valueText = value->text();
            form.start = startDate->value_or(now);
            // Passed on as it is, empty too: a contract may have no end date, while a missing
            // start falls back to the time the sheet was opened.
            form.end = *endDate;
            form.monthlyRecurring = monthly->isChecked();
            const Result<ContractRef, ContractError> r =
                ref ? editContract(self->state_->contracts(), *ref, form) : addContract(self->state_->contracts(), form);
            self->sheetSaved(sheet, r, [=](ContractError error) {
                // Just these two errors belong to a field: an unreadable amount is shown at the
                // value, a missing required text at the client. For the others the sheet closes
                // and the error is told on the screen.
                if (error != ContractError::requiredMissing && error != ContractError::amountInvalid) return false;
                (error == ContractError::amountInvalid ? value : client)->setErrorText(ct(lang, contractErrorKey(error)));
                return true;
            });
        };
        cSheet(sheet, lang, ct(lang, ref ? "edit" : "add_contract"),
               {client, phone, title, value, cDateButton(sheet, ct(lang, "start_date"), startDate, QDate(2000, 1, 1), QDate::currentDate()),
                cDateButton(sheet, ct(lang, "end_date"), endDate, QDate::currentDate(), QDate(QDate::currentDate().year() + 10, 1, 1)), monthly},
               "contractFormSave", onSave);
        return sheet;
    }));
}

QCoro::Task<> ContractsScreen::editEntryForm(std::optional<InstalmentRef> ref) {
    if (!state_ || !ref_) co_return;
    const QString lang = root_.language();
    const QDateTime now = root_.services().clock->nowLocal();
    // For an edit the form is filled from the snapshot in the reference, that is from the entry as
    // its row was drawn, without reading the list.
    const InstalmentForm start = instalmentFormOf(ref ? &ref->snapshot : nullptr, now);
    // Copied before the sheet opens, because a redraw meanwhile can reset `ref_`, for instance
    // when the contract is removed elsewhere. A new payment still goes to the contract the sheet
    // was opened for.
    const ContractRef contractRef = *ref_;
    const QString currency = root_.currency();
    QPointer<ContractsScreen> self(this);
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [self, start, ref, contractRef, lang, now, currency](QWidget* sheetContext) -> QWidget* {
        auto* sheet = new QWidget(sheetContext);
        sheet->setObjectName(QStringLiteral("entryForm"));
        // "1,5" or "-5" can be typed, and are refused at the save with the field named.
        KavloField* amount = cAmountField(sheet, lang, "amount", currency, start.amountText, "entryFormAmount");
        KavloField* note = cTextField(sheet, ct(lang, "note"), start.note, "entryFormNote");
        auto date = std::make_shared<std::optional<QDateTime>>(start.date);
        auto* paid = new QCheckBox(ct(lang, "mark_paid"), sheet);
        paid->setChecked(start.paid);
        const auto onSave = [=] {
            if (!self || !self->state_) return;
            InstalmentForm form;
            form.amountText = amount->text();
            form.note = note->text();
            form.date = date->value_or(now);
            form.paid = paid->isChecked();
            const Result<ContractRef, ContractError> r = ref ? editInstalment(self->state_->contracts(), *ref, form)
                                                             : addInstalment(self->state_->contracts(), contractRef, form);
            self->sheetSaved(sheet, r, [=](ContractError error) {
                if (error != ContractError::amountInvalid) return false;
                // The text has a "{field}" place, filled with the amount's label so that the
                // message names the field it stands under.
                amount->setErrorText(ct(lang, "required_field_missing").replace(QStringLiteral("{field}"), ct(lang, "amount")));
                return true;
            });
        };
        cSheet(sheet, lang, ct(lang, ref ? "edit_payment" : "add_payment"),
               {amount, note, cDateButton(sheet, ct(lang, "date"), date, QDate(2020, 1, 1), QDate(2100, 1, 1)), paid}, "entryFormSave", onSave);
        return sheet;
    }));
}

// Reads the expenses through the books, keeps those of the open contract and redraws, which also
// enables the share and print buttons. Without books it ends before that and they stay disabled.
QCoro::Task<> ContractsScreen::loadExpenses() {
    books::Books* books = root_.services().books;
    const Clock* clock = root_.services().clock;
    if (!books || !ref_) co_return;
    // Taken before the wait, since a redraw during the read may reset `ref_`.
    const QString id = json::text(ref_->snapshot, "id");
    co_await kavlo::guarded(this, loadContractExpenses(*books));
    expenses_ = expensesForContract(FinanceBooks{*books, *clock}, id);
    expensesLoaded_ = true;
    redraw();
}

// The id comes by value, as the row it was pressed on is gone after the next drawing. The expenses
// are read again whether or not the removal worked, so the page shows what is stored.
QCoro::Task<> ContractsScreen::removeExpense(QString id) {
    books::Books* books = root_.services().books;
    if (!books) co_return;
    const Result<void, FinanceError> r = co_await kavlo::guarded(this, removeContractExpense(FinanceBooks{*books, *root_.services().clock}, id));
    if (!r) {
        KavloSnack snack;
        snack.text = ct(root_.language(), financeErrorKey(r.error()));
        snack.fill = kcRed();
        showAppSnack(this, snack);
    }
    co_await kavlo::guarded(this, loadExpenses());
}

QCoro::Task<> ContractsScreen::addExpenseForm() {
    books::Books* books = root_.services().books;
    if (!books || !ref_) co_return;
    const QString lang = root_.language();
    const QDateTime now = root_.services().clock->nowLocal();
    const QString contractId = json::text(ref_->snapshot, "id");
    const QString currency = root_.currency();
    QPointer<ContractsScreen> self(this);
    // True when the sheet closed after a stored expense. Cancel and a failed save both give false,
    // and the expenses are then not read again.
    const bool added =
        (co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [self, books, lang, now, contractId, currency](QWidget* sheetContext) -> QWidget* {
        auto* sheet = new QWidget(sheetContext);
        sheet->setObjectName(QStringLiteral("dealExpenseForm"));
        KavloField* description = cTextField(sheet, ct(lang, "description"), QString(), "dealExpenseDescription");
        KavloField* amount = cAmountField(sheet, lang, "amount", currency, QString(), "dealExpenseAmount");
        auto date = std::make_shared<std::optional<QDateTime>>(now);
        const auto onSave = [=] {
            const std::optional<double> value = readAmount(amount->text());
            // The amount has to be a number above zero and the description more than spaces. One
            // field is marked at a time, the description first: with both wrong the error stands
            // there, with "0" and a good description it stands at the amount.
            if (!value || *value <= 0 || description->text().trimmed().isEmpty()) {
                (description->text().trimmed().isEmpty() ? description : amount)->setErrorText(ct(lang, "required_fields_missing"));
                return;
            }
            // The save awaits the books, so it runs as a coroutine with its texts and date copied
            // in as parameters. Sheet and screen are held weakly because either may be closed
            // before the write ends.
            [](QPointer<QWidget> sheet, QPointer<ContractsScreen> self, books::Books* books, QString contractId, QString text,
               QDateTime when, double value) -> QCoro::Task<> {
                if (!self) co_return;
                const Result<ContractExpense, FinanceError> r = co_await kavlo::guarded(
                    self.data(), addContractExpense(FinanceBooks{*books, *self->root_.services().clock}, contractId, text, when, value));
                if (sheet) closeKavloModal(sheet, r.ok());
                if (!r) self->refused(ContractError::failed);
            }(sheet, self, books, contractId, description->text(), date->value_or(now), *value);
        };
        cSheet(sheet, lang, ct(lang, "add_expense"), {description, amount, cDateButton(sheet, ct(lang, "date"), date, QDate(2020, 1, 1), QDate(2100, 1, 1))},
               "dealExpenseSave", onSave);
        return sheet;
    }))).toBool();
    if (added) co_await kavlo::guarded(this, loadExpenses());
}

// Prints or shares the invoice of one instalment. The name is checked before the serial is asked
// for, so that an institution without a letterhead uses up no number. The serial is then assigned
// and its save started before the PDF is built.
QCoro::Task<> ContractsScreen::officialInvoice(InstalmentRef ref, bool share) {
    if (!state_) co_return;
    const modules::ModuleServices& services = root_.services();
    const QString lang = root_.language();
    if (state_->profile().valueOr(QStringLiteral("name")).trimmed().isEmpty()) {
        // The header is needed first: the question offers the organisation profile's editor.
        KavloConfirm question(ct(lang, "ic_header_title"), ct(lang, "ic_header_text"), ct(lang, "ic_open_settings"), ct(lang, "cancel"));
        question.icon = kavlo::icon(kavlo::Icon::settings, kavlo::color(Token::accent));
        question.objectName = QStringLiteral("contractHeaderNeeded");
        const std::optional<bool> go = co_await kavlo::guarded(this, showKavloConfirm(this, std::move(question)));
        if (go.value_or(false) && root_.host()) root_.host()->openModule(modules::ModuleRequest{QStringLiteral("invoice_settings")});
        co_return;
    }
    const Result<QString, ContractError> serial =
        co_await kavlo::guarded(this, assignInstalmentSerial(SerialBooks{*services.books, *services.clock, state_->contracts()}, ref));
    if (!serial) { refused(serial.error()); co_return; }
    saved();
    // Looked up after the serial was assigned, as the wait and the save may have changed the list;
    // a contract gone by now ends the call without a document.
    const Json* c = contract();
    if (!c) co_return;
    documents::InstalmentInvoiceInputs in;
    in.contract = *c;
    in.entry = ref.snapshot;
    // The snapshot was taken when the row was drawn and may have no serial yet, so the one just
    // answered is written into this copy.
    in.entry["serial"] = json::str(serial.value());
    in.currency = root_.currency();
    in.language = lang;
    in.org = state_->profile();
    const books::MapRepository org = services.books->map(books::keys::orgInfo);
    // Each path of the profile goes through `trustedPath` before the file is opened. An image that
    // cannot be loaded gives a null QImage and is no error here.
    const auto imageOf = [&](const char* key) { return QImage(org.trustedPath(in.org.valueOr(QString::fromLatin1(key)).trimmed())); };
    in.logo = imageOf("logo");
    in.stamp = imageOf("stamp");
    in.signature = imageOf("signature");
    if (services.program && services.program->payeStamp) in.paidStamp = services.program->payeStamp->current();
    in.paymentNumbers = documents::PaymentNumbers::entriesOf(documents::PaymentNumbers::load(*services.books, true));
    in.now = services.clock->nowLocal();
    const documents::DocumentOutlets outlets = documents::DocumentOutlets::of(services);
    try {
        // `in` is copied into the worker's task, contract, profile and images included, so
        // building the PDF reads nothing that the window may change meanwhile. A failure to build,
        // print or share arrives in the catch below.
        const QByteArray pdf = co_await kavlo::guarded(this, offthread::run([in] { return documents::buildInstalmentInvoicePdf(in); }));
        if (share)
            co_await kavlo::guarded(this, documents::DocumentActions::saveAndSharePdf(outlets, pdf, QStringLiteral("invoice_") + serial.value(),
                                                                                      QStringLiteral("Invoice ") + serial.value()));
        else
            co_await kavlo::guarded(this, documents::DocumentActions::printPdf(outlets, pdf));
    } catch (const std::exception& e) {
        documents::DocumentActions::showError(this, lang, e);
    }
}

QCoro::Task<> ContractsScreen::printDealPdf(bool report) {
    const Json* c = contract();
    if (!c || !expensesLoaded_) co_return;
    // All that the PDF needs is copied here, before the first wait; `c` must not be used after it,
    // because it points into the list.
    const documents::DealReportInputs in = cDealInputs(*c, expenses_, root_.language(), root_.currency());
    const documents::DocumentOutlets outlets = documents::DocumentOutlets::of(root_.services());
    try {
        const QByteArray pdf = co_await kavlo::guarded(
            this, offthread::run([in, report] { return report ? documents::buildDealReportPdf(in) : documents::buildDealExpensesPdf(in); }));
        co_await kavlo::guarded(this, documents::DocumentActions::printPdf(outlets, pdf));
    } catch (const std::exception& e) {
        documents::DocumentActions::showError(this, root_.language(), e);
    }
}

QCoro::Task<> ContractsScreen::shareDealText(bool report) {
    const Json* c = contract();
    const modules::ModuleServices& services = root_.services();
    // Ends quietly when the expenses are not read yet or the platform gives no share sheet. Text
    // is shared, not a PDF, so nothing has to be built on a worker.
    if (!c || !expensesLoaded_ || !services.program || !services.program->shareSheet) co_return;
    const documents::DealReportInputs in = cDealInputs(*c, expenses_, root_.language(), root_.currency());
    const QString body = report ? documents::dealReportText(in) : documents::dealExpensesText(in);
    co_await kavlo::guarded(this, services.program->shareSheet->shareText(body));
}

}  // namespace kavlo::institution
