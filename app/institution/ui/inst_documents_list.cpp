/*
 * Shows an institution's quotes or invoices as a searchable table, with their count and total
 * above it. reload() reads the listing and passes both an early part and the whole to show(),
 * which swaps the shared listing, picks the page to display and starts filter(). filter() gives
 * the model positions in that listing rather than copies of the rows, so painting and tapping look
 * the document up through the position. Opening a document, or saving a new one, ends in another
 * reload(), and the typed query is kept across it.
 */
#include "institution/ui/inst_documents_list.h"

#include "books/doc_numbering.h"
#include "institution/core/inst_format.h"
#include "institution/ui/inst_widgets.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "utils/bidi.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "widgets/record_search_bar.h"

#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kavlo::institution {

using L = KavloLocalizations;

// Both painters take their colour from here, so the badge and the chip of a row agree. A state
// that is not named falls to the last return of its kind: muted for a quote, danger for an
// invoice.
kavlo::Token documentStateToken(const QString& state, bool isQuote) {
    if (isQuote) {
        if (state == QLatin1String("approved")) return kavlo::Token::success;
        if (state == QLatin1String("rejected")) return kavlo::Token::danger;
        if (state == QLatin1String("converted")) return kavlo::Token::accent;
        return kavlo::Token::muted;
    }
    if (state == QLatin1String("paid")) return kavlo::Token::success;
    if (state == QLatin1String("partial")) return kavlo::Token::warning;
    return kavlo::Token::danger;
}

// The shown rows: positions in the listing's rows.
class RowsModel : public KavloRowsModel<std::size_t> {
public:
    using KavloRowsModel<std::size_t>::KavloRowsModel;
};

namespace {

// The numbers follow the order of the two text functions given to the model in contentPane();
// paintTotal() relies on that when it reads its cell's text from the index.
enum Col { cDocument, cTotal, cCount };

// "a  ·  b  ·  date" of the non-empty parts.
QString detailLine(const DocumentListRow& row) {
    QStringList parts;
    if (!row.serial.isEmpty()) parts << row.serial;
    if (!row.projectName.isEmpty()) parts << row.projectName;
    // The date is added without a test, so a row with neither serial nor project shows the date
    // alone, with no separator.
    parts << instDate(row.issueDate);
    return parts.join(QStringLiteral("  ·  "));
}

}  // namespace

InstDocumentsList::InstDocumentsList(InstDocumentsListInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("instDocumentsList"));
    // Taken from in_, since the inputs parameter has already been moved from.
    const QString& lang = in_.language;
    auto* title = kavlo::label(L::t(lang, isQuotes() ? "inst_quotes" : "inst_invoices"), kavlo::kDialogTitle);
    auto* create = new KavloButton(L::t(lang, isQuotes() ? "new_quote" : "new_invoice"), [this] { this->create(); });
    create->setObjectName(QStringLiteral("instDocumentsCreate"));
    create->setVariant(KavloButtonVariant::soft);
    create->setIcon(kavlo::Icon::add);
    create->setVisible(bool(in_.openNewEditor));

    auto* spinnerPane = new QWidget(this);
    auto* spinner = new KavloSpinner(36, 3, kavlo::color(kavlo::Token::accent), spinnerPane);
    {
        using namespace kavlo::layout;
        Column{Stretch{}, aligned(spinner, Qt::AlignHCenter), Stretch{}}.attach(spinnerPane);
    }
    auto* empty = new KavloEmptyState(isQuotes() ? kavlo::Icon::requestQuote : kavlo::Icon::receipt,
                                      L::t(lang, isQuotes() ? "no_quotes" : "no_invoices"), this);
    empty->setObjectName(QStringLiteral("instDocumentsEmpty"));

    auto* stackBox = new QWidget(this);
    stack_ = new QStackedLayout(stackBox);
    // The order of these three fixes their indexes: 0 the spinner, 1 the empty state, 2 the
    // content. show() selects 1 or 2 by number, and the spinner is current until then because a
    // stacked layout starts on its first widget.
    stack_->addWidget(spinnerPane);
    stack_->addWidget(empty);
    stack_->addWidget(contentPane());

    using namespace kavlo::layout;
    Column{Row{title, Stretch{}, create}, grow(stackBox)}.margins(gap::lg).attach(this);
    // Comes last because show() touches the stack, the figures box and the table, which must all
    // exist by then.
    reload();
}

QWidget* InstDocumentsList::contentPane() {
    auto* pane = new QWidget(this);
    // Stays an empty box until the first whole listing arrives; setFigures() then adds the cards
    // to its layout.
    figuresBox_ = new QWidget(pane);
    (new QVBoxLayout(figuresBox_))->setContentsMargins(0, 0, 0, 0);

    RecordSearchBar::Options search;
    search.language = in_.language;
    search.series = DocSeriesRegistry::byPrefix(isQuotes() ? QStringLiteral("QT") : QStringLiteral("SI"));
    search.onChanged = [this](const QString& q) { setQuery(q); };
    search_ = new RecordSearchBar(search, pane);

    // The functions read listing_ at the time of the call, so after a swap the same position reads
    // from the new listing. The null test covers the time before the first listing.
    model_ = new RowsModel({[this](const std::size_t& i) { return listing_ ? listing_->rows[i].clientName : QString(); },
                            [this](const std::size_t& i) {
                                return listing_ ? instMoney(in_.currency, listing_->rows[i].total) : QString();
                            }},
                           this);
    table_ = new KavloTable(pane);
    table_->setObjectName(QStringLiteral("instDocumentsTable"));
    table_->setModel(model_);
    table_->setColumns({
        {L::t(in_.language, "documents"), cDocument, [this](QPainter& p, const QRect& r, const QModelIndex& i) { paintDocument(p, r, i); }, 4, 0},
        {L::t(in_.language, "total"), cTotal, [this](QPainter& p, const QRect& r, const QModelIndex& i) { paintTotal(p, r, i); }, 2, 0, true},
    });
    table_->setOnRowTap([this](int row, int) { openRow(row); });

    using namespace kavlo::layout;
    Column{figuresBox_, search_, grow(table_)}.attach(pane);
    return pane;
}

// These are positions in the listing's rows, in shown order, not row numbers of the table.
std::vector<std::size_t> InstDocumentsList::shownRows() const { return model_->rows(); }

QCoro::Task<> InstDocumentsList::reload() {
    if (!in_.books || !in_.clock) co_return;
    std::shared_ptr<const DocumentListing> listing;
    try {
        // The newest part's rows show while the rest is read; the figures wait for the whole list.
        const QPointer<InstDocumentsList> self(this);
        // The early part is taken only while loading_ is set. Once a whole listing was shown it is
        // false, so a later reload keeps the full list on screen until the new one is complete. An
        // empty part is skipped because show() would turn to the empty state before the rest is
        // read. The QPointer covers a widget destroyed during the read.
        auto firstRows = [self](std::shared_ptr<const DocumentListing> part) {
            if (self && self->loading_ && !part->rows.empty()) self->show(std::move(part));
        };
        listing = co_await kavlo::guarded(this, loadDocumentListing(*in_.books, in_.docType, *in_.clock, firstRows));
    } catch (const std::exception& e) {
        // The list stays as it was; the next return to it reads again.
        qCWarning(kavloUi) << "the institution's documents could not be read:" << e.what();
        // Returning before show() leaves the listing, the figures and the filtered rows untouched.
        co_return;
    }
    show(std::move(listing));
}

// The listing (40,000 rows of a busy institution's invoices) is freed on a worker: freed here it
// held the window 250-300 ms as the tab closed, and again as the list was read anew.
InstDocumentsList::~InstDocumentsList() { memory::releaseOnWorker(std::move(listing_)); }

void InstDocumentsList::show(std::shared_ptr<const DocumentListing> listing) {
    // The new listing is in place before the old one is handed over, so everything below already
    // reads the new one.
    memory::releaseOnWorker(std::exchange(listing_, std::move(listing)));
    loading_ = !listing_->whole;
    if (listing_->whole) setFigures();
    // A part's count and total are not the list's: the figures show over the whole list only.
    figuresBox_->setVisible(listing_->whole);
    // Decided by the listing, not by the query: a query without matches stays on the content page,
    // where the search bar can still be changed.
    stack_->setCurrentIndex(listing_->rows.empty() ? 1 : 2);
    // Needed after each swap, because the model's positions were computed for the previous
    // listing.
    filter();
}

void InstDocumentsList::setFigures() {
    // Over every listed document, whatever the query.
    const QString count = QString::number(listing_->rows.size());
    const QString total = instMoney(in_.currency, listing_->total);
    // The cards are built once; later listings only change their values.
    if (figures_) {
        setSummaryValue(countCard_, count);
        setSummaryValue(totalCard_, total);
        return;
    }
    figures_ = new QWidget(figuresBox_);
    figures_->setObjectName(QStringLiteral("instDocumentsFigures"));
    countCard_ = summaryCard(L::t(in_.language, "documents"), count, kavlo::color(kavlo::Token::accent), QStringLiteral("description"));
    countCard_->setObjectName(QStringLiteral("instDocumentsCount"));
    totalCard_ = summaryCard(L::t(in_.language, "total"), total, kavlo::color(kavlo::Token::success), QStringLiteral("account_balance_wallet"));
    totalCard_->setObjectName(QStringLiteral("instDocumentsTotal"));
    using namespace kavlo::layout;
    Row{grow(countCard_), grow(totalCard_)}.attach(figures_);
    figuresBox_->layout()->addWidget(figures_);
}

void InstDocumentsList::setQuery(const QString& query) {
    // Kept so that a listing arriving later is filtered by the same text.
    query_ = query;
    filter();
}

QCoro::Task<> InstDocumentsList::filter() {
    if (!listing_) co_return;
    // Each run takes a number and gives up after the wait if a newer run has started. If runs 5
    // and 6 overlap and 5 ends last, it finds filterSeq_ at 6 and leaves the rows of 6 in place.
    const unsigned seq = ++filterSeq_;
    std::vector<std::size_t> rows = co_await kavlo::guarded(this, filterDocumentListing(listing_, query_));
    if (seq != filterSeq_) co_return;  // a later keystroke or reload is on its way
    appliedSeq_ = seq;
    // These flags affect the log alone. When the first rows shown are already the whole list, both
    // are set at once and the "shown whole" line is not written. The query is logged by its
    // length, not its text.
    if (!rowsTold_) {
        rowsTold_ = true;
        wholeTold_ = listing_->whole;
        qCDebug(kavloUi) << "institution documents list shown with its rows:" << rows.size();
    } else if (!wholeTold_ && listing_->whole) {
        // Told apart from a keystroke's rows: the rest of the list came after its newest part.
        wholeTold_ = true;
        qCDebug(kavloUi) << "institution documents list shown whole:" << rows.size();
    } else {
        qCDebug(kavloUi) << "institution documents list rows shown again:" << rows.size() << "for a query of" << query_.size()
                         << "characters";
    }
    // The message carries the current query, so it is set again for each filter run without
    // matches, before the model receives its empty rows.
    if (rows.empty())
        table_->setEmpty(L::t(in_.language, "no_results") + QStringLiteral(": ") + query_.trimmed(),
                         kavlo::icon(kavlo::Icon::searchOff, kavlo::color(kavlo::Token::faint)));
    model_->setRows(std::move(rows));
}

QCoro::Task<> InstDocumentsList::openRow(int row) {
    if (!listing_ || row < 0 || row >= model_->rowCount() || !in_.detailPage) co_return;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // The tapped number counts shown rows: if the query left positions 4 and 9, tapping row 1
    // opens the document at position 9.
    const QString id = listing_->rows[model_->row(row)].id;
    // The page's result is ignored and the list is read again whichever way the page was left.
    co_await kavlo::guarded(this, navigator->pushForResult<bool>(in_.detailPage(id)));
    // Whatever happened there (a status, a payment, a serial, an edit, the trash) shows now.
    co_await kavlo::guarded(this, reload());
}

QCoro::Task<> InstDocumentsList::create() {
    if (!in_.openNewEditor) co_return;
    const bool saved = co_await kavlo::guarded(this, in_.openNewEditor(this, in_.docType));
    // An editor closed without saving leaves the listing as it is, so the read is spared.
    if (saved) co_await kavlo::guarded(this, reload());
}

// Null when there is nothing to paint. The last range check matters between show() and the end of
// filter(), when the model can still hold positions of the former listing: position 120 in a new
// listing of 100 rows gives null, and the cell stays blank.
const DocumentListRow* InstDocumentsList::rowAt(const QModelIndex& index) const {
    if (!listing_ || !index.isValid() || index.row() >= model_->rowCount()) return nullptr;
    const std::size_t i = model_->row(index.row());
    return i < listing_->rows.size() ? &listing_->rows[i] : nullptr;
}

void InstDocumentsList::paintDocument(QPainter& p, const QRect& r, const QModelIndex& index) const {
    const DocumentListRow* row = rowAt(index);
    if (!row) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor state = kavlo::color(documentStateToken(documentBadgeState(*row, isQuotes()), isQuotes()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The badge leaves 8 pixels of the row's height free and stops at 40: a row 56 high gets 40, a
    // row 40 high gets 32.
    const int side = std::min(40, r.height() - 8);
    const QRect badge(rtl ? r.right() - side : r.left(), r.center().y() - side / 2, side, side);
    QColor tint = state;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(badge, 10, 10);
    kavlo::paintIcon(p, badge.adjusted(9, 9, -9, -9), isQuotes() ? kavlo::Icon::requestQuote : kavlo::Icon::receipt, state);

    const int gap = side + 12;
    const QRect text = rtl ? r.adjusted(0, 2, -gap, -2) : r.adjusted(gap, 2, 0, -2);
    // The side is already chosen from rtl here; AlignAbsolute keeps Qt from mirroring it a second
    // time in a right-to-left layout.
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const int half = text.height() / 2;
    // First line: the number (when it has one), then the client in bold.
    QRect first(text.left(), text.top(), text.width(), half);
    if (!row->docNo.trimmed().isEmpty()) {
        p.setFont(kavlo::kitFont(11, 700));
        p.setPen(kavlo::color(kavlo::Token::accentText));
        const int w = p.fontMetrics().horizontalAdvance(row->docNo) + 10;
        p.drawText(first, align, kavlo::forPainter(row->docNo, layoutDirection()));
        // The number's width plus 10 pixels is cut from the side where the line starts, so the
        // client name begins after it and is elided to what is left. A blank number takes no room.
        first = rtl ? first.adjusted(0, 0, -w, 0) : first.adjusted(w, 0, 0, 0);
    }
    p.setFont(kavlo::kitFont(13.5, 700));
    p.setPen(kavlo::color(kavlo::Token::ink));
    const QString client = row->clientName.isEmpty() ? QStringLiteral("—") : row->clientName;
    p.drawText(first, align, p.fontMetrics().elidedText(client, Qt::ElideRight, first.width()));
    p.setFont(kavlo::kitFont(11, 500));
    p.setPen(kavlo::color(kavlo::Token::muted));
    p.drawText(QRect(text.left(), text.top() + half, text.width(), half), align,
               p.fontMetrics().elidedText(kavlo::forPainter(detailLine(*row), layoutDirection()), Qt::ElideRight, text.width()));
    p.restore();
}

void InstDocumentsList::paintTotal(QPainter& p, const QRect& r, const QModelIndex& index) const {
    const DocumentListRow* row = rowAt(index);
    if (!row) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString state = documentBadgeState(*row, isQuotes());
    const QColor c = kavlo::color(documentStateToken(state, isQuotes()));
    // The end column: the total over the state's chip, both at the row's end.
    const Qt::Alignment end = Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(kavlo::kitFont(13.5, 800));
    p.setPen(kavlo::color(kavlo::Token::ink));
    const QRect top(r.left(), r.top(), r.width(), r.height() / 2);
    // The amount comes from the model's text function for this column, already formatted with the
    // currency.
    p.drawText(top, end, kavlo::forPainter(index.data().toString(), layoutDirection()));
    p.setFont(kavlo::kitFont(11, 600));
    // The state forms the translation key, "paid" giving "st_paid", so a new state needs a
    // matching entry. The temporary byte array lives until the end of this statement, long enough
    // for the call.
    const QString text = L::t(in_.language, (QStringLiteral("st_") + state).toLatin1().constData());
    // The text gets 18 pixels of padding in all, 9 on each side as it is centred, and the chip
    // never grows wider than the column.
    const int w = std::min(r.width(), p.fontMetrics().horizontalAdvance(text) + 18);
    // The chip starts 2 pixels below the middle and is at most 22 high: a row of 56 gives min(22,
    // 26) = 22, a row of 40 gives 18.
    const QRect chip(rtl ? r.left() : r.right() - w, r.top() + r.height() / 2 + 2, w, std::min(22, r.height() / 2 - 2));
    QColor tint = c;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
    p.setPen(c);
    p.drawText(chip, Qt::AlignCenter, text);
    // Undoes the font, pen, brush and antialiasing set above, so that they do not carry over to
    // whatever is painted next.
    p.restore();
}

}  // namespace kavlo::institution
