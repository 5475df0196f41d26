#include "shop/ui/sale_editor_screen.h"

#include "books/books.h"
#include "books/rows_in_place.h"
#include "books/sale_record_format.h"
#include "l10n/kavlo_localizations.h"
#include "l10n/unit_names.h"
#include "models/audit.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_blocks.h"
#include "shop/core/add_sheet.h"
#include "shop/ui/add_to_invoice_sheet.h"
#include "shop/ui/invoice_export_service.h"
#include "shop/ui/post_save_actions.h"
#include "shop/ui/sale_line_dialogs.h"
#include "shop/ui/sale_mode_bar.h"
#include "shop/ui/sale_payment_dialog.h"
#include "shop/ui/search_results_keys.h"
#include "stock/core/catalog_book.h"
#include "stock/core/invoice_lines.h"
#include "stock/core/product_units.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_batches.h"
#include "stock/ui/catalog_controls.h"
#include "stock/ui/free_line_dialog.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/typed_number.h"
#include "widgets/barcode_scanner_page.h"
#include "widgets/barcode_wedge_listener.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <string>

namespace kavlo::shop {

using namespace kavlo::layout;
using stock::InvoiceLines;
using stock::ProductUnits;

namespace {

QString txt(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

// The row widths of a line: name, price, quantity, total, then the delete icon.
constexpr int kNameShare = 3, kPriceShare = 1, kQtyShare = 2, kTotalShare = 1;
constexpr int kResultsMaxHeight = 260;
// Keys of the search closer together than this are a scanner's (a person types a key in 100 ms and
// more); their results wait as long for the next key.
constexpr int kBurstKeyGapMs = 50;

enum ResultRole { subtitleRole = Qt::UserRole + 1, trailingRole };

// What the catalogue bar's counts take of one product: whether it is counted (a record, not
// deleted) and which catalogues it names. A pull can move products between catalogues without
// changing how many there are, so the count of products alone does not tell when to count again.
std::size_t catalogPartOf(const Json& product) {
    std::size_t key = 5369127;  // any seed; a product with nothing counted still adds a part
    const auto mix = [&key](std::size_t value) { key ^= value + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2); };
    if (!product.is_object()) return key;
    // One walk of the members for both (each lookup walks them).
    bool deleted = false;
    const Json* catalogs = nullptr;
    for (auto member = product.begin(); member != product.end(); ++member) {
        const std::string& name = member.key();
        if (name == "status") deleted = member->is_string() && member->get_ref<const std::string&>() == "deleted";
        else if (name == "catalogs") catalogs = &*member;
    }
    mix(deleted ? 2 : 3);
    if (!catalogs || !catalogs->is_array()) return key;
    const std::hash<std::string> hashText;
    for (const Json& id : *catalogs) mix(id.is_string() ? hashText(id.get_ref<const std::string&>()) : hashText(id.dump()));
    mix(4);
    return key;
}

// The products' parts taken together: the counts do not depend on the products' order, so the
// parts are summed, and a product written again changes the sum by its own part alone.
std::size_t catalogCountsKey(std::size_t products, std::size_t partsSum) {
    return partsSum ^ (products * 0x9e3779b97f4a7c15ULL);
}

// A price or a line total as the cashier typed it: 145.5 stays 145.5 beside its total of 291, never
// rounded to 146 (at most two decimals, no trailing zeros).
QString asTyped(double value) {
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

const Clock& clockOr(const Clock* clock) {
    static const SystemClock system;
    return clock ? *clock : system;
}

}  // namespace

// ---- Results ---------------------------------------------------------------------------------

// The products listed by the search, read from the shared list when drawn (no copies).
class SaleResultsModel : public QAbstractListModel {
public:
    SaleResultsModel(SalesScreen& screen, QObject* parent) : QAbstractListModel(parent), screen_(screen) {}

    void setRows(std::vector<std::size_t> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    std::size_t productAt(int row) const { return rows_[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size()) || !screen_.hasState()) return {};
        const std::vector<Json>& products = screen_.state().inventory.rows;
        const std::size_t at = rows_[std::size_t(index.row())];
        if (at >= products.size()) return {};
        const Json& product = products[at];
        const QString& language = screen_.language();
        switch (role) {
        case Qt::DisplayRole:
            return json::textForm(product, "name");
        case subtitleRole: {
            // The retail price as stored, in either mode.
            QString text = json::textForm(product, "sellPrice") + QLatin1Char(' ') + screen_.inputs().appCurrency;
            if (stock::ProductStorageLocation* shelves = screen_.inputs().shelves) {
                if (const std::optional<QString> place = shelves->of(product)) {
                    text += QStringLiteral(" · ") + txt(language, "shelf_location") + QStringLiteral(": ") + *place;
                }
            }
            return text;
        }
        case trailingRole: {
            return txt(language, "remaining") + QStringLiteral(": ") + QString::number(screen_.sellableOf(product));
        }
        default:
            return {};
        }
    }

private:
    SalesScreen& screen_;
    std::vector<std::size_t> rows_;
};

namespace {

// One compact row: the name over the price and place, the remaining count at the end.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 48}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect r = option.rect.adjusted(12, 4, -12, -4);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) p->fillRect(option.rect, color(Token::rowFill));
        // The row the arrows stand on, while the list has the keyboard.
        if ((option.state & QStyle::State_Selected) && (option.state & QStyle::State_HasFocus)) {
            p->fillRect(QRect(option.direction == Qt::RightToLeft ? option.rect.right() - 2 : option.rect.left(),
                              option.rect.top(), 3, option.rect.height()),
                        color(Token::accent));
        }
        const bool rtl = option.direction == Qt::RightToLeft;
        // The sides are chosen here from the direction; the painter must not mirror them again.
        const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
        const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter;
        const QString trailing = index.data(trailingRole).toString();
        p->setFont(kitFont(12, 600));
        const int trailingWidth = p->fontMetrics().horizontalAdvance(trailing) + 12;
        p->setPen(color(Token::muted));
        p->drawText(r, end, trailing);
        const QRect texts = rtl ? r.adjusted(trailingWidth, 0, 0, 0) : r.adjusted(0, 0, -trailingWidth, 0);
        const QRect top(texts.x(), texts.y(), texts.width(), texts.height() / 2);
        const QRect bottom(texts.x(), texts.y() + texts.height() / 2, texts.width(), texts.height() - texts.height() / 2);
        p->setFont(kitFont(14, 700));
        p->setPen(color(Token::ink));
        p->drawText(top, start, p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, top.width()));
        p->setFont(kitFont(12, 500));
        p->setPen(color(Token::muted));
        p->drawText(bottom, start, p->fontMetrics().elidedText(index.data(subtitleRole).toString(), Qt::ElideRight, bottom.width()));
        p->restore();
    }
};


}  // namespace

// ---- Screen ----------------------------------------------------------------------------------

SalesScreen::SalesScreen(SaleEditorOpening opening, SalesScreenInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(std::make_unique<SaleEditorState>(opening, in_.clock)) {
    build();
}

SalesScreen::SalesScreen(SaleEditorDraft draft, SalesScreenInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(std::move(draft.state)) {
    build();
    if (!draft.query.isEmpty()) setQuery(draft.query);
}

void SalesScreen::build() {
    setObjectName(QStringLiteral("salesScreen"));
    paymentSheet_ = std::make_unique<SalePaymentSheet>();
    // The products as they stand now are what the first search and count read.
    if (in_.books) productsSeen_ = in_.books->rowLogEnd();
    syncKeys();
    QWidget* title = buildTitleBar();
    body_ = buildBody();

    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    stripHolder_ = new QWidget(frame);
    auto* stripBox = new QVBoxLayout(stripHolder_);
    stripBox->setContentsMargins(0, 0, 0, 0);
    row->addWidget(stripHolder_);
    row->addWidget(body_, 1);
    // A keyboard-wedge scanner works wherever the focus is in the editor.
    auto* wedge = new BarcodeWedgeListener(frame, [this](const QString& code) { addScannedCode(code); }, clockOr(in_.clock), this);
    Column{title, grow(wedge)}.spacing(0).attach(this);

    reloadCatalogs();
    if (in_.shelves) {
        try {
            in_.shelves->load();
        } catch (const std::exception& e) {
            qCWarning(kavloUi) << "sale editor: shelves not read:" << e.what();
        }
    }
    if (in_.books) {
        remoteConnection_ =
            connect(in_.books, &books::Books::changed, this, [this](const QStringList& keys) { onBooksChanged(keys); });
    }
    // Where the keyboard was in the editor: it goes back there whenever the editor comes into view
    // (its tab brought forward, its page built again), so the cashier types on.
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now)) lastFocus_ = now;
    });
    // Ctrl+S is the save tool wherever the focus is in the window while the editor is shown (its
    // tab is the one in view; the focus may rest on the sidebar or the tabs); a page open over it
    // has the keys. A hidden editor's shortcut does not fire.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WindowShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (!KavloModalHost::openOver(this)) saveInvoice();
    });
    redraw();
}

void SalesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<SalesScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || !self->state_ || KavloModalHost::openOver(self)) return;
        const QWidget* focus = QApplication::focusWidget();
        if (focus && self->isAncestorOf(focus)) return;
        QWidget* back = self->lastFocus_ && self->lastFocus_->isVisible() && self->lastFocus_->isEnabled()
                            ? self->lastFocus_.data()
                            : self->search_->lineEdit();
        back->setFocus(Qt::OtherFocusReason);
    });
}

SalesScreen::~SalesScreen() {
    disconnect(remoteConnection_);
    // The children going next move the focus: nothing of this editor may hear it any more.
    disconnect(focusConnection_);
}

bool SalesScreen::mayHandOver() const { return state_ && !state_->saving && !(commit_ && commit_->writePending()); }

SaleEditorDraft SalesScreen::releaseDraft() {
    KavloModalHost::closePagesOf(this);
    hide();
    disconnect(remoteConnection_);
    SaleEditorDraft draft{std::move(state_), query_};
    commit_.reset();
    return draft;
}

bool SalesScreen::mayLeave() const { return !state_ || !state_->isDirty(); }

QCoro::Task<bool> SalesScreen::confirmLeave() {
    if (mayLeave()) co_return true;
    // The frame that asks goes on with its other pages: a page closed meanwhile may go.
    try {
        const LeaveAnswer answer = co_await kavlo::guarded(this, askLeaveChangedSale(this, in_.language, state_->isEdit()));
        switch (answer) {
        case LeaveAnswer::keepEditing:
            co_return false;
        case LeaveAnswer::discard:
            co_return true;
        case LeaveAnswer::save:
            break;
        }
        // The payment dialog (and after a new sale the print dialog); it may go once nothing is left.
        co_await kavlo::guarded(this, saveInvoice());
    } catch (const kavlo::ObjectGone&) {
        co_return true;
    }
    co_return mayLeave();
}

QWidget* SalesScreen::buildTitleBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("salesTitleBar"));
    auto* back = new KavloIconButton(kavlo::icon(Icon::back), bar);
    back->setObjectName(QStringLiteral("salesBack"));
    back->setMirroredInRtl(true);
    back->setTooltip(txt(in_.language, "back"));
    back->setOnPressed([this] { requestLeave(); });
    auto* title = label(titleText(), kDialogTitle, bar, {.align = kStartAligned});
    title->setObjectName(QStringLiteral("salesTitle"));
    Row{back, grow(title)}.margins(gap::sm).attach(bar);
    return bar;
}

QString SalesScreen::titleText() const {
    if (!state_->isEdit()) return txt(in_.language, "sales");
    // An edit names the invoice it changes, as the invoices list numbers it.
    const Json& sale = *state_->editedSale;
    QString number = json::text(sale, "docNo");
    if (number.isEmpty()) {
        if (const std::optional<qint64> serial = books::SaleRecordFormat::serialOf(sale)) number = QStringLiteral("#") + QString::number(*serial);
    }
    const QString title = txt(in_.language, "edit_invoice");
    if (number.isEmpty()) return title;
    return title + QLatin1Char(' ') + (in_.language == QLatin1String("ar") ? ltrIsolate(number) : number);
}

QWidget* SalesScreen::buildBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("salesBody"));
    search_ = new KavloField(kavloInputDecoration(txt(in_.language, "search_product"), kavlo::icon(Icon::search)), body);
    search_->setObjectName(QStringLiteral("salesSearch"));
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        const bool burst = burstKey_;
        burstKey_ = false;
        if (burst && !text.isEmpty()) {
            searchLater_->start();
            return;
        }
        refreshResults();
    });
    auto* freeLine = new stock::FreeLineButton(in_.language, [this] { addFreeLine(); }, body);

    stock::CatalogFilterBarInputs bar;
    bar.language = in_.language;
    bar.selected = state_->catalogFilter;
    catalogBar_ = new stock::CatalogFilterBar(bar, body);

    QWidget* results = buildResults();
    // A keyboard-wedge scanner types a code a few ms a key and ends it with Enter, which adds the
    // product and empties the search: each of its keys searched and drew the results for nothing
    // (13 times a code, the list laid out again each time). Keys that come faster than a person
    // types wait for the burst to end; Enter, the arrows and a pause show the results of what the
    // field holds at once.
    searchLater_ = new QTimer(this);
    searchLater_->setSingleShot(true);
    searchLater_->setInterval(kBurstKeyGapMs);
    connect(searchLater_, &QTimer::timeout, this, [this] { refreshResults(); });
    // Installed after the results' keys, so it sees a key before they act on the results.
    search_->lineEdit()->installEventFilter(this);
    if (in_.modeBar) {
        modeBar_ = in_.modeBar(*this);
    } else {
        modeBar_ = new SaleModeBar({state_.get(), in_.language, [this] { redraw(); }}, body);
    }
    shopHeader_ = in_.shopHeader ? in_.shopHeader(*this) : nullptr;

    columnHeader_ = new QWidget(body);
    columnHeader_->setObjectName(QStringLiteral("salesColumnHeader"));
    {
        auto* h = new QHBoxLayout(columnHeader_);
        h->setContentsMargins(gap::md, 0, gap::md, 0);
        h->addWidget(label(txt(in_.language, "product"), 12, 700, color(Token::muted), columnHeader_, {.align = kStartAligned}), kNameShare);
        h->addWidget(label(txt(in_.language, "sell_price"), 12, 700, color(Token::muted), columnHeader_, {.align = Qt::AlignCenter}), kPriceShare);
        h->addWidget(label(txt(in_.language, "quantity"), 12, 700, color(Token::muted), columnHeader_, {.align = Qt::AlignCenter}), kQtyShare);
        h->addWidget(label(txt(in_.language, "total"), 12, 700, color(Token::muted), columnHeader_, {.align = Qt::AlignCenter}), kTotalShare);
        h->addSpacing(36);
    }

    linesArea_ = kavlo::scrollArea(body);
    linesArea_->setObjectName(QStringLiteral("salesLines"));
    linesArea_->setWidgetResizable(true);
    linesArea_->setFrameShape(QFrame::NoFrame);
    auto* linesHost = new QWidget;
    linesLayout_ = new QVBoxLayout(linesHost);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(2);
    linesLayout_->addStretch(1);
    linesArea_->setWidget(linesHost);

    empty_ = new QWidget(body);
    empty_->setObjectName(QStringLiteral("salesEmpty"));
    Column{Stretch{}, aligned(new IconView(Icon::receipt, 64, color(Token::muted)), Qt::AlignHCenter),
           aligned(label(txt(in_.language, "search_product"), 14, 600, color(Token::muted)), Qt::AlignHCenter), Stretch{}}
        .attach(empty_);

    totalBar_ = new QWidget(body);
    totalBar_->setObjectName(QStringLiteral("salesTotalBar"));
    totalBar_->setAutoFillBackground(true);
    {
        QPalette pal = totalBar_->palette();
        pal.setColor(QPalette::Window, color(Token::accent));
        totalBar_->setPalette(pal);
    }
    totalLabel_ = label(QString(), 16, 800, color(Token::onAccent), totalBar_, {.align = Qt::AlignRight | Qt::AlignVCenter, .colorRule = true});
    totalLabel_->setObjectName(QStringLiteral("salesTotal"));
    Row{grow(totalLabel_)}.margins(gap::md).attach(totalBar_);

    Column{Row{grow(search_), freeLine}.spacing(gap::sm), catalogBar_, results, modeBar_, shopHeader_, columnHeader_,
           grow(linesArea_), grow(empty_), totalBar_}
        .spacing(gap::sm)
        .margins(gap::md)
        .attach(body);
    return body;
}

QWidget* SalesScreen::buildResults() {
    resultsPanel_ = new QWidget;
    resultsPanel_->setObjectName(QStringLiteral("salesResults"));
    resultsView_ = new QListView(resultsPanel_);
    resultsView_->setObjectName(QStringLiteral("salesResultsList"));
    resultsView_->setFrameShape(QFrame::NoFrame);
    resultsView_->setMouseTracking(true);
    resultsView_->setUniformItemSizes(true);
    resultsModel_ = new SaleResultsModel(*this, resultsView_);
    resultsView_->setModel(resultsModel_);
    resultsView_->setItemDelegate(new ResultDelegate(resultsView_));
    connect(resultsView_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) showAddToInvoiceSheet(resultsModel_->productAt(index.row()));
    });
    resultsView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Down and Enter choose among the results, Escape goes back (the quote editor's keys as well).
    new SearchResultsKeys(
        search_->lineEdit(), resultsView_,
        [this](int row) {
            if (state_ && row < int(shownResults_.size())) showAddToInvoiceSheet(shownResults_[std::size_t(row)]);
        },
        [this] { clearSearch(); }, this);
    Column{resultsView_}.spacing(0).attach(resultsPanel_);
    return resultsPanel_;
}

void SalesScreen::rebuildToolStrip() {
    const bool hasLines = !state_->lines.empty();
    if (strip_ && hasLines == stripHasLines_) return;
    stripHasLines_ = hasLines;
    QList<DesktopToolAction> actions;
    actions.append({QStringLiteral("qr_code"), [this] { scanForSale(); }, txt(in_.language, "scan_barcode"), std::nullopt});
    if (hasLines) {
        actions.append({QStringLiteral("save"), [this] { saveInvoice(); },
                        txt(in_.language, "save"), color(Token::accent)});
        actions.append({QStringLiteral("delete_forever"), [this] { clearInvoice(); }, txt(in_.language, "delete"),
                        color(Token::danger)});
    }
    actions.append({QStringLiteral("settings"), [this] { if (in_.shopSettings) in_.shopSettings(*this); },
                    txt(in_.language, "settings"), std::nullopt});
    if (strip_) strip_->deleteLater();
    strip_ = new DesktopVerticalToolbar(actions, stripHolder_);
    stripHolder_->layout()->addWidget(strip_);
}

QList<QWidget*> SalesScreen::toolButtons() const {
    auto* strip = qobject_cast<DesktopVerticalToolbar*>(strip_);
    return strip ? strip->buttons() : QList<QWidget*>{};
}

// ---- Drawing ---------------------------------------------------------------------------------

void SalesScreen::redraw() {
    if (!state_) return;  // handed over to another editor
    syncKeys();
    refreshResults();
    refreshLines();
    refreshChrome();
}

void SalesScreen::productsChanged() {
    if (!followProducts()) {
        searchKeysOf_ = nullptr;
        productCountsKey_.reset();
    }
    narrowing_.reset();
    redraw();
}

SalesScreen::SearchKey SalesScreen::searchKeyOf(const Json& product) {
    if (!product.is_object() || Audit::isDeleted(product)) return {};
    return {ProductSearchText::of(product), true};
}

bool SalesScreen::followProducts() {
    if (!in_.books || !state_) return false;  // a released editor draws no more
    const books::Books::RowPlace upTo = in_.books->rowLogEnd();
    const books::Books::RowPlace after = std::exchange(productsSeen_, upTo);
    const std::vector<Json>& products = state_->inventory.rows;
    const bool keys = searchKeysOf_ == products.data() && searchKeys_.size() == products.size();
    const bool parts = productCountsKey_ && catalogPartsOf_ == products.data() && catalogParts_.size() == products.size();
    if (!keys && !parts) return false;
    // Only while the editor's products are the books' own, read since their last write elsewhere:
    // the log's places are then places in these rows.
    const books::ListRepository& repository = in_.books->list(books::keys::inventory);
    if (&repository.current() != &state_->inventory || repository.stale()) return false;
    const auto written = books::rowsChangedInPlace(in_.books->rowsWritten(books::keys::inventory, after, upTo), products.size());
    if (!written) return false;
    for (const std::size_t i : *written) {
        if (keys) searchKeys_[i] = searchKeyOf(products[i]);
        if (parts) {
            catalogPartsSum_ -= catalogParts_[i];
            catalogParts_[i] = catalogPartOf(products[i]);
            catalogPartsSum_ += catalogParts_[i];
        }
    }
    if (!keys) searchKeysOf_ = nullptr;
    if (parts) productCountsKey_ = catalogCountsKey(products.size(), catalogPartsSum_);
    else productCountsKey_.reset();
    return true;
}

std::vector<std::size_t> SalesScreen::results() const {
    std::vector<std::size_t> out;
    const QString q = query_.trimmed().toLower();
    const QString& filter = state_->catalogFilter;
    if (q.isEmpty() && filter == QLatin1String(stock::CatalogBook::kAll)) {
        narrowing_.reset();
        return out;
    }
    const QSet<QString> liveIds = stock::CatalogBook::liveIdSet(catalogs_);
    const std::vector<Json>& products = state_->inventory.rows;
    if (searchKeysOf_ != products.data() || searchKeys_.size() != products.size()) {
        ++productWalks_;
        searchKeys_.resize(products.size());
        for (std::size_t i = 0; i < products.size(); ++i) searchKeys_[i] = searchKeyOf(products[i]);
        searchKeysOf_ = products.data();
        narrowing_.reset();
    }
    const auto found = [&](std::size_t i) {
        const SearchKey& key = searchKeys_[i];
        // By name, product code or barcode, as the quote editor finds them.
        return key.shown && stock::CatalogBook::matches(products[i], filter, liveIds) && (q.isEmpty() || key.text.holds(q));
    };
    // A query holding the last one (the next keystroke of a name, or of a scanned code), under the
    // same filter and catalogues, finds only among what the last one found.
    if (narrowing_ && narrowing_->filter == filter && narrowing_->catalogs == catalogsVersion_ && q.contains(narrowing_->query)) {
        for (const std::size_t i : narrowing_->found)
            if (found(i)) out.push_back(i);
    } else {
        for (std::size_t i = 0; i < products.size(); ++i)
            if (found(i)) out.push_back(i);
    }
    narrowing_ = Narrowing{q, filter, catalogsVersion_, out};
    return out;
}

qint64 SalesScreen::sellableOf(const Json& product) const {
    if (in_.lots) return in_.lots->sellableFor(product);
    return json::whole(product, "quantity") - json::whole(product, "sold");
}

qint64 SalesScreen::availableToSell(const Json& product) const {
    const QString name = json::textForm(product, "name");
    const qint64 available = state_->availableFor(name);
    if (!in_.lots) return available;
    // The units an edited sale holds are its own again: the commit gives them back before it checks.
    return std::min(available, in_.lots->sellableFor(product) + state_->oldQty.of(name));
}

void SalesScreen::setQuery(const QString& text) { search_->setText(text); }

bool SalesScreen::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (search_ && watched == search_->lineEdit() && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool typed = !key->text().isEmpty() && key->text().front().isPrint();
        if (type == QEvent::KeyRelease) {
            burstKey_ = false;
        } else if (typed) {
            const qint64 now = clockOr(in_.clock).now().microsSinceEpoch;
            burstKey_ = lastTypedUs_ != 0 && now - lastTypedUs_ < qint64(kBurstKeyGapMs) * 1000;
            lastTypedUs_ = now;
        } else if (searchLater_->isActive()) {
            refreshResults();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SalesScreen::refreshResults() {
    if (searchLater_) searchLater_->stop();
    shownResults_ = results();
    resultsModel_->setRows(shownResults_);
    resultsPanel_->setVisible(!shownResults_.empty());
    resultsView_->setFixedHeight(std::min(kResultsMaxHeight, int(shownResults_.size()) * 48 + 2));
}

void SalesScreen::syncKeys() {
    // Lines are appended and removed through the screen; a change made elsewhere (the commit's
    // reset, a reload of an edited sale) gives the lines beyond the kept count new keys.
    const std::size_t n = state_->lines.size();
    if (keys_.size() > n) keys_.resize(n);
    while (keys_.size() < n) keys_.push_back(nextKey_++);
}

std::optional<std::size_t> SalesScreen::indexOfKey(quint64 key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return i;
    }
    return std::nullopt;
}

QLineEdit* SalesScreen::qtyFieldFor(quint64 key, qint64 unitQty, QWidget* row) {
    const QString text = QString::number(unitQty);
    auto it = qtyFields_.find(key);
    if (it == qtyFields_.end() || !it->second) {
        auto* edit = new QLineEdit(text, row);
        edit->setObjectName(QStringLiteral("lineQty"));
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(64);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        selectAllOnFocus(edit);
        // Every way out of the field applies what it shows: Enter, Tab, a click elsewhere. Ctrl+S,
        // which leaves the focus where it is, reads the fields itself (applyTypedQuantities).
        connect(edit, &QLineEdit::editingFinished, this, [this, key] { onQtyEntered(key); });
        qtyFields_[key] = edit;
        return edit;
    }
    QLineEdit* edit = it->second;
    if (edit->text() != text) {
        edit->setText(text);
        edit->end(false);
    }
    return edit;
}

void SalesScreen::refreshLines() {
    // Rows follow the lines by editor key; a row whose line is gone goes with its field.
    std::map<quint64, QPointer<QWidget>> kept;
    for (std::size_t i = 0; i < state_->lines.size(); ++i) {
        const quint64 key = keys_[i];
        const Json& line = state_->lines[i];
        QWidget* row = nullptr;
        if (auto it = rows_.find(key); it != rows_.end() && it->second) {
            row = it->second;
            rows_.erase(it);
        }
        if (!row) {
            row = new QWidget;
            row->setProperty("lineKey", key);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(gap::md, 4, gap::md, 4);
            auto* names = new QWidget(row);
            names->setObjectName(QStringLiteral("lineNames"));
            new QVBoxLayout(names);
            names->layout()->setContentsMargins(0, 0, 0, 0);
            names->layout()->setSpacing(0);
            auto* price = new KavloButton(QString(), row);
            price->setObjectName(QStringLiteral("linePrice"));
            price->setVariant(KavloButtonVariant::outline);
            price->setTone(KavloTone::neutral);
            price->setOnPressed([this, key] {
                if (const auto at = indexOfKey(key)) editPrice(*at);
            });
            auto* minus = new KavloIconButton(kavlo::icon(Icon::remove), row);
            minus->setObjectName(QStringLiteral("lineMinus"));
            minus->setOnPressed([this, key] {
                if (const auto at = indexOfKey(key)) applyQty(*at, ProductUnits::unitQtyOf(state_->lines[*at]) - 1);
            });
            auto* plus = new KavloIconButton(kavlo::icon(Icon::add), row);
            plus->setObjectName(QStringLiteral("linePlus"));
            plus->setOnPressed([this, key] {
                if (const auto at = indexOfKey(key)) applyQty(*at, ProductUnits::unitQtyOf(state_->lines[*at]) + 1);
            });
            auto* qtyCell = new QWidget(row);
            qtyCell->setObjectName(QStringLiteral("lineQtyCell"));
            auto* q = new QHBoxLayout(qtyCell);
            q->setContentsMargins(0, 0, 0, 0);
            q->setSpacing(4);
            q->addStretch(1);
            q->addWidget(minus);
            q->addWidget(qtyFieldFor(key, ProductUnits::unitQtyOf(line), qtyCell));
            q->addWidget(plus);
            q->addStretch(1);
            auto* total = label(QString(), 13, 700, color(Token::ink), row, {.align = Qt::AlignCenter});
            total->setObjectName(QStringLiteral("lineTotal"));
            auto* remove = new KavloIconButton(kavlo::icon(Icon::deleteForever), row);
            remove->setObjectName(QStringLiteral("lineRemove"));
            remove->setOnPressed([this, key] {
                if (const auto at = indexOfKey(key)) confirmRemoveItem(*at);
            });
            h->addWidget(names, kNameShare);
            h->addWidget(price, kPriceShare);
            h->addWidget(qtyCell, kQtyShare);
            h->addWidget(total, kTotalShare);
            h->addWidget(remove);
        }
        row->setObjectName(QStringLiteral("lineRow:%1").arg(i));
        // The name column: the name, the unit (with the pack's factor), the free-line tag.
        auto* names = row->findChild<QWidget*>(QStringLiteral("lineNames"));
        while (QLayoutItem* item = names->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto* name = label(json::textForm(line, "name"), 14, 700, color(Token::ink), names, {.align = kStartAligned, .wordWrap = true});
        name->setObjectName(QStringLiteral("lineName"));
        names->layout()->addWidget(name);
        const QString unit = json::text(line, "unit");
        if (!unit.isEmpty()) {
            QString unitText = unit;
            if (ProductUnits::isPackLine(line)) unitText += QStringLiteral(" (") + QString::number(SaleLines::factorOf(line)) + QLatin1Char(')');
            else unitText = shownUnitName(in_.language, unit);
            auto* u = label(unitText, 12, 500, color(Token::muted), names, {.align = kStartAligned});
            u->setObjectName(QStringLiteral("lineUnit"));
            names->layout()->addWidget(u);
        }
        if (!InvoiceLines::isTracked(line)) names->layout()->addWidget(new stock::FreeLineBadge(in_.language, names));
        row->findChild<KavloButton*>(QStringLiteral("linePrice"))->setLabel(asTyped(ProductUnits::unitPriceOf(line)));
        row->findChild<QLabel*>(QStringLiteral("lineTotal"))->setText(asTyped(json::numberOpt(line, "total").value_or(0.0)));
        qtyFieldFor(key, ProductUnits::unitQtyOf(line), row);
        linesLayout_->insertWidget(int(i), row);
        kept[key] = row;
    }
    for (auto& [key, row] : rows_) {
        qtyFields_.erase(key);
        if (row) row->deleteLater();
    }
    rows_ = std::move(kept);
}

void SalesScreen::refreshChrome() {
    const bool hasLines = !state_->lines.empty();
    rebuildToolStrip();
    if (shopHeader_) shopHeader_->setVisible(hasLines);
    columnHeader_->setVisible(hasLines);
    linesArea_->setVisible(hasLines);
    empty_->setVisible(!hasLines);
    totalBar_->setVisible(hasLines);
    totalLabel_->setText(totalText());
    // The bar counts every product per catalogue: drawn again only when what it counts changed.
    if (const std::vector<Json>& products = state_->inventory.rows;
        !productCountsKey_ || catalogPartsOf_ != products.data() || catalogParts_.size() != products.size()) {
        ++productWalks_;
        catalogParts_.resize(products.size());
        catalogPartsSum_ = 0;
        for (std::size_t i = 0; i < products.size(); ++i) {
            catalogParts_[i] = catalogPartOf(products[i]);
            catalogPartsSum_ += catalogParts_[i];
        }
        catalogPartsOf_ = products.data();
        productCountsKey_ = catalogCountsKey(products.size(), catalogPartsSum_);
    }
    const QString barKey = state_->catalogFilter + QLatin1Char('|') + QString::number(catalogsVersion_) + QLatin1Char('|') +
                           QString::number(*productCountsKey_);
    if (barKey == catalogBarKey_) return;
    catalogBarKey_ = barKey;
    // Deleted products (and anything that is not a product) are not counted.
    std::vector<Json> counted;
    counted.reserve(state_->inventory.size());
    for (const Json& product : state_->inventory.rows)
        if (product.is_object() && !Audit::isDeleted(product)) counted.push_back(product);
    catalogBar_->setInputs({in_.language, stock::CatalogBook::live(catalogs_), std::span<const Json>(counted),
                            state_->catalogFilter,
                            [this](const QString& value) {
                                state_->catalogFilter = value;
                                redraw();
                            },
                            {}, {}});
}

QString SalesScreen::totalText() const {
    // "401.17 MRU" keeps its order inside Arabic text.
    const QString amount = QString::number(state_->total(), 'f', 2) + QLatin1Char(' ') + in_.appCurrency;
    return txt(in_.language, "total") + QStringLiteral(": ") + (in_.language == QLatin1String("ar") ? ltrIsolate(amount) : amount);
}

QWidget* SalesScreen::lineRow(std::size_t index) const {
    if (index >= keys_.size()) return nullptr;
    const auto it = rows_.find(keys_[index]);
    return it == rows_.end() ? nullptr : it->second.data();
}

QLineEdit* SalesScreen::quantityField(std::size_t index) const {
    if (index >= keys_.size()) return nullptr;
    const auto it = qtyFields_.find(keys_[index]);
    return it == qtyFields_.end() ? nullptr : it->second.data();
}

// ---- Line operations -------------------------------------------------------------------------

void SalesScreen::applyQty(std::size_t index, qint64 requested) {
    const std::optional<StockWarning> warning = SaleLines::applyQty(state_->lines, index, requested);
    if (warning) showStockWarning(*warning);
    redraw();
}

void SalesScreen::onQtyEntered(quint64 key) {
    const std::optional<std::size_t> at = indexOfKey(key);
    QLineEdit* edit = qtyFields_[key];
    // The focus leaving the field while its quantity is applied (taken back after Enter, or by the
    // stock warning's page) tells the same leave again.
    if (!at || !edit || applyingQty_) return;
    const QScopedValueRollback<bool> applying(applyingQty_, true);
    // Enter leaves the focus in the field; Tab and a click have taken it elsewhere already.
    const bool entered = edit->hasFocus();
    const qint64 shown = ProductUnits::unitQtyOf(state_->lines[*at]);
    const std::optional<qint64> n = typed::parseWhole(edit->text().trimmed());
    if (!n) {
        // Not a whole number: the line's quantity again; after Enter the focus stays.
        edit->setText(QString::number(shown));
        if (entered) edit->selectAll();
        return;
    }
    if (entered) {
        edit->clearFocus();
        setFocus();
    }
    // The line holds it already (the same leave told twice, or nothing typed): nothing to apply.
    if (*n == shown) return;
    applyQty(*at, *n);
}

bool SalesScreen::applyTypedQuantities() {
    bool changed = false;
    std::optional<StockWarning> warning;
    for (std::size_t i = 0; i < keys_.size() && i < state_->lines.size(); ++i) {
        const auto it = qtyFields_.find(keys_[i]);
        if (it == qtyFields_.end() || !it->second) continue;
        const std::optional<qint64> n = typed::parseWhole(it->second->text().trimmed());
        if (!n || *n == ProductUnits::unitQtyOf(state_->lines[i])) continue;
        changed = true;
        if (auto w = SaleLines::applyQty(state_->lines, i, *n); w && !warning) warning = std::move(w);
    }
    if (changed) redraw();
    if (warning) showStockWarning(*warning);
    return !warning;
}

QCoro::Task<> SalesScreen::editPrice(std::size_t index) {
    if (index >= state_->lines.size()) co_return;
    const quint64 key = keys_[index];
    const std::optional<double> price =
        co_await kavlo::guarded(this, showLinePriceDialog(this, in_.language, ProductUnits::unitPriceOf(state_->lines[index])));
    if (!price) co_return;
    const std::optional<std::size_t> at = indexOfKey(key);
    if (!at) co_return;
    if (!SaleLines::applyPrice(state_->lines, *at, *price)) {
        KavloSnack snack;
        snack.text = txt(in_.language, "price_invalid");
        snack.fill = QColor::fromRgba(kSnackFailureFill);
        showAppSnack(this, snack);
        co_return;
    }
    redraw();
}

QCoro::Task<> SalesScreen::confirmRemoveItem(std::size_t index) {
    if (index >= state_->lines.size()) co_return;
    const quint64 key = keys_[index];
    const bool yes = co_await kavlo::guarded(this, confirmRemoveLine(this, in_.language, json::textForm(state_->lines[index], "name")));
    if (!yes) co_return;
    const std::optional<std::size_t> at = indexOfKey(key);
    if (!at) co_return;
    state_->lines.erase(state_->lines.begin() + std::ptrdiff_t(*at));
    keys_.erase(keys_.begin() + std::ptrdiff_t(*at));
    if (auto it = qtyFields_.find(key); it != qtyFields_.end()) {
        if (it->second) it->second->deleteLater();
        qtyFields_.erase(it);
    }
    redraw();
}

QCoro::Task<> SalesScreen::showStockWarning(StockWarning warning) {
    co_await kavlo::guarded(this, kavlo::shop::showStockWarning(this, in_.language, warning));
}

QCoro::Task<> SalesScreen::scanForSale() {
    if (!in_.serialPorts || !in_.preferences) co_return;
    const std::optional<QString> code =
        co_await kavlo::guarded(this, BarcodeScannerPage::open(this, in_.language, *in_.serialPorts, *in_.preferences));
    if (!code || code->isEmpty()) co_return;
    addScannedCode(*code);
}

void SalesScreen::clearSearch() {
    search_->setText(QString());
    query_.clear();
}

void SalesScreen::addScannedCode(const QString& code) {
    if (!isVisible()) return;
    // A wedge scanner types the code into the focused field as well.
    clearSearch();
    const std::optional<std::size_t> found = SaleLines::productByBarcode(state_->inventory.rows, code);
    if (!found) {
        KavloSnack snack;
        snack.text = KavloLocalizations::t(in_.language, "product_not_found", {{"code", code}});
        snack.fill = QColor::fromRgba(kSnackFailureFill);
        showAppSnack(this, snack);
        redraw();
        return;
    }
    addToInvoice(std::as_const(state_->inventory.rows)[*found]);
}

void SalesScreen::addToInvoice(const Json& product) {
    const Json copy = product;  // the list may move while lines are appended
    const qint64 available = availableToSell(copy);
    const std::optional<StockWarning> warning = SaleLines::addOne(state_->lines, copy, available, state_->wholesale);
    clearSearch();
    if (warning) showStockWarning(*warning);
    redraw();
}

QCoro::Task<> SalesScreen::showAddToInvoiceSheet(std::size_t productIndex) {
    if (productIndex >= state_->inventory.rows.size()) co_return;
    const Json product = std::as_const(state_->inventory.rows)[productIndex];
    const AddSheetWords words{txt(in_.language, "piece"), txt(in_.language, "sale_mode_retail"),
                              txt(in_.language, "sale_mode_wholesale")};
    AddSheet::Opening opening = AddSheet::open(product, availableToSell(product),
                                               state_->lines, state_->wholesale, words);
    if (!opening.sheet) {
        if (opening.clearSearch) clearSearch();
        redraw();
        co_await kavlo::guarded(this, showStockWarning(*opening.warning));
        co_return;
    }
    const bool added = co_await kavlo::guarded(
        this, kavlo::shop::showAddToInvoiceSheet(this, in_.language, in_.currency, std::move(*opening.sheet), state_->lines));
    if (!added) co_return;
    clearSearch();
    redraw();
    // The results it was chosen from are gone: the next product is searched for at once.
    if (isVisible() && !KavloModalHost::openOver(this)) search_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SalesScreen::addFreeLine() {
    stock::FreeLineDialogInputs inputs;
    if (in_.books) {
        inputs = stock::FreeLineDialogInputs::ofBooks(*in_.books, in_.language, in_.currency);
    } else {
        inputs.language = in_.language;
        inputs.currency = in_.currency;
    }
    const std::optional<Json> line = co_await kavlo::guarded(this, stock::showFreeLineDialog(this, std::move(inputs)));
    if (!line) co_return;
    // Never merged with a line of the same name: each is a line of its own with its own key.
    state_->lines.push_back(*line);
    redraw();
}

QCoro::Task<> SalesScreen::saveInvoice() {
    // A quantity typed and not yet left is what the cashier sees: it is what is saved. One beyond
    // the stock is brought down to it and said, and the cashier saves again.
    if (!applyTypedQuantities()) co_return;
    if (state_->lines.empty()) co_return;
    if (in_.saveInvoice) {
        in_.saveInvoice(*this);
        co_return;
    }
    if (!in_.makeCommit) co_return;
    if (!commit_) commit_ = in_.makeCommit(*state_);
    if (in_.books && banks_.empty()) {
        try {
            banks_ = payments::PaymentBoxes::loadBanks(*in_.books);
        } catch (const std::exception& e) {
            qCWarning(kavloUi) << "sale editor: bank accounts not read:" << e.what();
        }
    }
    if (in_.customersReady) co_await kavlo::guarded(this, in_.customersReady());
    auto saved = std::make_shared<std::optional<SaleCommitResult>>();
    SalePaymentDialog::Inputs inputs;
    inputs.editor = state_.get();
    inputs.commit = commit_.get();
    inputs.currency = in_.currency;
    inputs.lang = in_.language;
    inputs.banks = banks_;
    inputs.books = in_.books;
    inputs.clock = in_.clock;
    inputs.screenWidth = window() ? window()->width() : 1280;
    QPointer<SalesScreen> self(this);
    inputs.onBanksChanged = [self](const std::vector<payments::BankAccount>& banks) {
        if (self) self->banks_ = banks;
    };
    inputs.onSaved = [saved](const SaleCommitResult& result) { *saved = result; };
    co_await kavlo::guarded(this, paymentSheet_->show(this, std::move(inputs)));
    if (!*saved) co_return;
    const SaleCommitResult result = **saved;
    if (result.edit) {
        KavloSnack snack;
        snack.text = txt(in_.language, "invoice_edited");
        snack.fill = QColor::fromRgba(kSnackSuccessFill);
        showAppSnack(window(), snack);
        closeEditor();
        co_return;
    }
    co_await kavlo::guarded(this, afterNewSaleSaved(result.record));
}

void SalesScreen::clearInvoice() {
    state_->lines.clear();
    state_->clearCustomer();
    state_->wholesale = false;
    keys_.clear();
    for (auto& [key, edit] : qtyFields_) {
        if (edit) edit->deleteLater();
    }
    qtyFields_.clear();
    redraw();
}

QCoro::Task<> SalesScreen::afterNewSaleSaved(Json sale) {
    // The commit emptied the lines, the customer and the mode.
    if (auto* bar = qobject_cast<SaleModeBar*>(modeBar_)) bar->refresh();
    redraw();
    if (in_.exporter) {
        PostSaveActionsView::Inputs inputs{in_.language, in_.currency, std::move(sale), in_.shopInfo ? *in_.shopInfo : TextMap()};
        co_await kavlo::guarded(this, showPostSaveActions(this, *in_.exporter, std::move(inputs)));
    }
    if (state_->initialParty) closeEditor();
}

QCoro::Task<> SalesScreen::requestLeave() {
    if (!state_->isDirty()) {
        closeEditor();
        co_return;
    }
    const bool edit = state_->isEdit();
    const LeaveAnswer answer = co_await kavlo::guarded(this, askLeaveChangedSale(this, in_.language, edit));
    if (answer == LeaveAnswer::keepEditing) co_return;
    if (answer == LeaveAnswer::save) {
        saveInvoice();
        co_return;
    }
    closeEditor();
}

void SalesScreen::closeEditor() {
    if (in_.close) {
        in_.close();
        return;
    }
    if (Navigator* nav = Navigator::of(this)) nav->pop();
}

// ---- Catalogues ------------------------------------------------------------------------------

void SalesScreen::reloadCatalogs() {
    if (!in_.books) return;
    try {
        catalogs_ = stock::CatalogBook::live(stock::CatalogBook::load(*in_.books).rows);
        ++catalogsVersion_;
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "sale editor: catalogues not read:" << e.what();
        return;
    }
    QStringList ids;
    for (const QString& id : stock::CatalogBook::liveIdSet(catalogs_)) ids << id;
    state_->keepLiveCatalogFilter(ids);
}

void SalesScreen::onBooksChanged(const QStringList& keys) {
    if (!state_) return;
    bool changed = false;
    if (keys.contains(books::keys::catalogs.name())) {
        reloadCatalogs();
        changed = true;
    }
    if (keys.contains(books::keys::shelves.name()) && in_.shelves) {
        try {
            in_.shelves->load(true);
        } catch (const std::exception& e) {
            qCWarning(kavloUi) << "sale editor: shelves not read:" << e.what();
        }
        changed = true;
    }
    if (changed) redraw();
}

}  // namespace kavlo::shop
