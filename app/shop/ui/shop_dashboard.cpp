/*
 * Builds the desktop dashboard of a shop from one set of inputs: top bar, row of key figures,
 * recent invoices beside quick actions, and a low-stock panel when a product is low. Numbers and
 * rows come from inputs.figures when it is given and are otherwise worked out from the sales and
 * products. The constructor calls the content methods while the products pointer is still set and
 * clears it at the end, so those methods belong to construction. Taps leave through onModule with
 * a ShopDestination; the page does not open other screens itself.
 */
#include "shop/ui/shop_dashboard.h"

#include "books/day_sales.h"
#include "shop/core/merchant_tiles.h"

#include "books/low_stock.h"
#include "books/records.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/log.h"
#include "utils/time_text.h"
#include "ui/kavlo_scroll.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <array>
#include <cmath>

using namespace kavlo;

namespace kavlo::shop {

namespace {

const QString kDash = QStringLiteral("—");

// The static empty list lets this return a reference even without products, so callers can loop
// without a null check. Once the constructor has cleared the pointer, it yields that empty list.
const std::vector<Json>& productsOf(const MerchantDashboardInputs& in) {
    static const std::vector<Json> none;
    return in.products ? *in.products : none;
}


// A low-stock card: a box icon, the name and a badge with what is left, on the cream of a stock
// warning.
KavloCard* lowStockCard(const QString& name, const QString& left, std::function<void()> onTap, QWidget* parent) {
    const QColor amber = kavlo::color(kavlo::Token::warning);
    auto* content = new QWidget;
    auto* count = kavlo::label(left, kitFont(12.5, 800), amber, nullptr, {.align = Qt::AlignCenter});
    count->setObjectName(QStringLiteral("lowStockLeft"));
    auto* badge = new KavloCard(count);
    badge->setColor(kavlo::color(kavlo::Token::warning, 0.14));
    badge->setBorderColor(Qt::transparent);
    badge->setFlat(true);
    // Half the badge's height of 24, which rounds its ends fully; the minimum width below keeps a
    // single digit from shrinking it to less than a circle.
    badge->setRadius(12);
    badge->setInset(QMargins(8, 0, 8, 0));
    badge->setFixedHeight(24);
    badge->setMinimumWidth(30);
    auto* title = new ElidedLabel(name, kitFont(13.5, 700), kavlo::color(kavlo::Token::ink));
    title->setObjectName(QStringLiteral("lowStockName"));
    // With the width ignored, a long product name does not ask for more room than the card has; it
    // takes what the icon and badge leave and is elided there.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    using namespace kavlo::layout;
    Row{new kavlo::IconView(kavlo::Icon::inventory, 20, amber), Space{10}, grow(title), Space{8}, badge}.spacing(0).attach(content);
    auto* card = new KavloCard(content, parent);
    card->setObjectName(QStringLiteral("lowStockCard"));
    card->setColor(kavlo::color(kavlo::Token::warningTint));
    card->setFlat(true);
    card->setRadius(12);
    card->setInset(QMargins(14, 0, 12, 0));
    // CardFlow reckons with this same 52 in heightFor() and place(); change them together.
    card->setFixedHeight(52);
    card->setOnTap(std::move(onTap));
    return card;
}

// Lays cards out in a wrapping row: three a line (12 px apart) above 600 px, else one a line.
class CardFlow : public QWidget {
public:
    // There is no QLayout behind this widget: place() sets the geometry by hand, so a child that
    // does not come in through add() is neither positioned nor counted in the height.
    explicit CardFlow(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
    // Does not show the card. Qt shows children along with their parent, so cards belong in here
    // before the flow is visible; one added later would need its own show().
    void add(QWidget* card) {
        card->setParent(this);
        cards_.append(card);
        place();
    }
    // Taken at 600, which still counts as narrow: three cards stand one below the other and give 3
    // * 52 + 2 * 12 = 180. The real height follows from heightForWidth().
    QSize sizeHint() const override { return {600, heightFor(600)}; }
    QSize minimumSizeHint() const override { return {100, heightFor(100)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }
    // The 24 are the two gaps between three cards: at 900 a card gets (900 - 24) / 3 = 292, while
    // at exactly 600 a single card takes the full width.
    static int cardWidth(int available) { return available > 600 ? (available - 24) / 3 : available; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Adding one gap to both sides makes up for the last card having none after it: at 900 that is
    // 912 / 304 = 3, at 600 it is 612 / 612 = 1.
    int perLine(int w) const { return std::max(1, (w + 12) / (cardWidth(w) + 12)); }
    // Rounds the number of lines up: four cards at 900 need (4 + 3 - 1) / 3 = 2 lines, so 2 * 52 +
    // 12 = 116. Without the early return an empty flow would come out at -12.
    int heightFor(int w) const {
        if (cards_.isEmpty()) return 0;
        const int lines = (static_cast<int>(cards_.size()) + perLine(w) - 1) / perLine(w);
        return lines * 52 + (lines - 1) * 12;
    }
    // Safe to repeat: the result depends on the width, the direction and the cards, so the resize
    // that a new minimum height may cause settles at the same places.
    void place() {
        const int w = width();
        const int cw = cardWidth(w);
        const int n = perLine(w);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < cards_.size(); ++i) {
            const int col = i % n;
            const int line = i / n;
            const int x = col * (cw + 12);
            // Geometry is not mirrored by Qt, so right-to-left pages count from the far edge: at
            // 900 the first card lands at 900 - 0 - 292 = 608. The line step of 64 is the card's
            // 52 plus the gap of 12.
            cards_[i]->setGeometry(rtl ? w - x - cw : x, line * 64, cw, 52);
        }
        // Keeps a surrounding layout from squeezing the flow below its last line.
        setMinimumHeight(heightFor(w));
    }
    QList<QWidget*> cards_;
};

}  // namespace

QString MerchantDashboardDesktop::k(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("dashboard_"), key);
}

// The stock and sales rules live in kavlo::books; this method, lowStockCount() and todaySales()
// forward to them, so a changed rule belongs there and not here.
bool MerchantDashboardDesktop::isLowStock(const Json& product) {
    return kavlo::books::isLowStock(kavlo::books::ProductRecord(product));
}

int MerchantDashboardDesktop::lowStockCount(const std::vector<Json>& products) {
    return kavlo::books::lowStockCount(products);
}

std::optional<QDate> MerchantDashboardDesktop::writtenDate(const QString& text) { return shop::writtenDate(text); }

// A text from which no day can be read counts as not today. The day is compared with the date part
// of now, so now has to be in local time.
bool MerchantDashboardDesktop::isToday(const QString& text, const QDateTime& now) {
    const auto d = kavlo::books::localDayOf(text);
    return d && *d == now.date();
}

double MerchantDashboardDesktop::todaySales(const std::vector<Json>& sales, const QDateTime& now) {
    return kavlo::books::salesTotalOn(sales, now.date());
}

// Reads the date with writtenDate(), whereas isToday() uses localDayOf(); keep the two apart when
// changing either. An unreadable date shows as a dash instead of an empty cell.
QString MerchantDashboardDesktop::fmtDate(const QString& text) {
    const auto d = writtenDate(text);
    return d ? desktop::dateText(*d) : kDash;
}

QString MerchantDashboardDesktop::sortableTime(const QString& text) { return shop::sortableTime(text); }

// The result holds positions in the list passed in, so it is of use only while that list keeps its
// order.
std::vector<std::size_t> MerchantDashboardDesktop::recentIndexes(const std::vector<Json>& sales, std::size_t count) {
    return recentSaleIndexes(sales, count);
}

// Copies the chosen sales in the order recentIndexes() gives them, so the rows no longer depend on
// the list they came from.
std::vector<Json> MerchantDashboardDesktop::recentInvoices(const std::vector<Json>& sales) {
    std::vector<Json> out;
    for (std::size_t i : recentIndexes(sales, 8)) out.push_back(sales[i]);
    return out;
}

// The same figure as the mobile dashboard's: whole, grouped by thousands ("2,260 MRU").
QString MerchantDashboardDesktop::amount(double value, const QString& currency) { return dashboardAmount(value, currency); }

namespace {
// Amounts keep "1250 MRU" order inside right-to-left text.
QString shownAmount(const QString& language, double value, const QString& currency) {
    const QString text = MerchantDashboardDesktop::amount(value, currency);
    return language == QLatin1String("ar") ? ltrIsolate(text) : text;
}
}  // namespace

// The fourth value of an entry is the key that the row's callback in the constructor compares, and
// an empty one leads nowhere. Today's sales and cash are therefore plain figures, while the
// new-sale entry carries "sales".
QList<DesktopKpi> MerchantDashboardDesktop::kpisFor(const MerchantDashboardInputs& in, const QDateTime& now) {
    const QString& lang = in.language;
    QList<DesktopKpi> kpis;
    // Ready figures win, which saves a pass over the sales; the fallback uses just the date of
    // now.
    const double today = in.figures ? in.figures->todaySales : todaySales(in.sales, now);
    kpis.append(DesktopKpi{k(lang, QStringLiteral("today_sales")), shownAmount(lang, today, in.currency),
                           QStringLiteral("point_of_sale"), QString(), QStringLiteral("merchant-today-sales")});
    // Cash is left out entirely when it is not to be seen, so the row has four entries or three
    // and later entries shift; do not look them up by position.
    if (in.cashVisible) {
        kpis.append(DesktopKpi{k(lang, QStringLiteral("cash")), shownAmount(lang, in.cashBalance, in.currency),
                               QStringLiteral("account_balance_wallet"), QString(), QStringLiteral("merchant-cashbox")});
    }
    kpis.append(DesktopKpi{k(lang, QStringLiteral("new_sale")), k(lang, QStringLiteral("start_now")),
                           QStringLiteral("add_shopping_cart"), QStringLiteral("sales"), QString()});
    // The number is shown even at 0, but the entry gets its key from 1 on, in step with the
    // constructor, which builds the low-stock panel at the same threshold.
    const int low = in.figures ? in.figures->lowStockCount : lowStockCount(productsOf(in));
    kpis.append(DesktopKpi{k(lang, QStringLiteral("low_stock")), QString::number(low), QStringLiteral("warning_amber"),
                           low >= 1 ? kLowStockKey : QString(), QString()});
    return kpis;
}

// The inputs are moved into inputs_ first, and the code below reads them from there, as the
// parameter is emptied by the move.
MerchantDashboardDesktop::MerchantDashboardDesktop(MerchantDashboardInputs inputs, const QDateTime& now, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("merchantDashboardDesktop"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The rule
    // is tied to the object name set above, so it does not spill over to child widgets; rename
    // both together.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#merchantDashboardDesktop { background: %1; }").arg(kavlo::color(kavlo::Token::canvas).name()));
    const QString& lang = inputs_.language;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = kavlo::scrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the page would otherwise cover the canvas colour painted
    // by this widget.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto* page = new QWidget();
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(24, 22, 24, 28);
    auto* content = new QWidget(page);
    // In a wider window the layout centres an item held back by its maximum width, so the surplus
    // is split between both sides.
    content->setMaximumWidth(kMaxWidth);
    centred->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A shop name of blanks counts as none, and the top bar then shows the dashboard's title in
    // its place.
    const QString name = inputs_.shopName.trimmed();
    topbar_ = new DesktopTopbar(
        DesktopTopbar::Options{QStringLiteral("storefront"), name.isEmpty() ? k(lang, QStringLiteral("dashboard")) : name,
                               k(lang, QStringLiteral("dashboard")), now, inputs_.onNotifications, inputs_.onSettings,
                               inputs_.logoPath},
        content);
    // Hands the new top bar to the caller. It is a child of this page, so a pointer kept by the
    // caller must not be used after the page is gone.
    if (inputs_.bindUnread) inputs_.bindUnread(topbar_);
    column->addWidget(topbar_);
    column->addSpacing(22);

    // The tap handlers hold copies of this callback instead of a pointer to the page. They test it
    // before the call because calling an empty std::function throws.
    auto onModule = inputs_.onModule;
    kpiRow_ = new DesktopKpiRow(kpisFor(inputs_, now), [onModule](const QString& key) {
        if (!onModule) return;
        if (key == kLowStockKey) onModule(ShopDestination::lowStock);
        else if (key == QLatin1String("sales")) onModule(ShopDestination::sales);
    }, content);
    column->addWidget(kpiRow_);
    column->addSpacing(16);

    invoicesPanel_ = new DesktopPanel(k(lang, QStringLiteral("recent_invoices")), QStringLiteral("receipt_long"),
                                      invoicesPanelContent(),
                                      DesktopPanel::Trailing{k(lang, QStringLiteral("view_all")), [onModule] {
                                                                 if (onModule) onModule(ShopDestination::invoices);
                                                             }});
    quickPanel_ = new DesktopPanel(k(lang, QStringLiteral("quick_actions")), QStringLiteral("bolt"), quickActionsContent());
    middle_ = new DesktopSideBySide(invoicesPanel_, quickPanel_, content);
    column->addWidget(middle_);

    // Must use the same source and threshold as kpisFor(), so that the low-stock figure and the
    // panel agree: at 0 there is no panel, and its spacing is left out too.
    const int low = inputs_.figures ? inputs_.figures->lowStockCount : lowStockCount(productsOf(inputs_));
    if (low >= 1) {
        column->addSpacing(16);
        lowStockPanel_ = new DesktopPanel(k(lang, QStringLiteral("stock_attention")), QStringLiteral("inventory_2"),
                                          lowStockContent(),
                                          DesktopPanel::Trailing{k(lang, QStringLiteral("view_all")), [onModule] {
                                                                     if (onModule) onModule(ShopDestination::lowStock);
                                                                 }},
                                          content);
        column->addWidget(lowStockPanel_);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    // The products are read only while the dashboard is built; they are not this widget's to keep.
    inputs_.products = nullptr;
}

bool MerchantDashboardDesktop::middleSideBySide() const { return middle_ && middle_->sideBySide(); }

QWidget* MerchantDashboardDesktop::invoicesPanelContent() {
    const QString& lang = inputs_.language;
    // A copy in both cases, from the ready figures or picked from the sales. An empty list gives a
    // hint in place of a table with nothing but a header.
    const std::vector<Json> rows = inputs_.figures ? inputs_.figures->recentSales : recentInvoices(inputs_.sales);
    if (rows.empty()) return new DesktopEmptyHint(k(lang, QStringLiteral("no_invoices")));
    auto* header = new DesktopTableRow({k(lang, QStringLiteral("date")), k(lang, QStringLiteral("customer")), k(lang, QStringLiteral("total"))},
                                       true);
    header->setObjectName(QStringLiteral("invoiceHeaderRow"));
    QList<DesktopTableRow*> shown;
    auto onModule = inputs_.onModule;
    for (const Json& row : rows) {
        const kavlo::books::SaleRecord sale(row);
        // A paid sale without a picked customer has no customer name (the payment dialog hides
        // that field); the name the seller gave it, asked as the invoice's or the customer's
        // name, then stands for the customer.
        QString customer = sale.customerName().trimmed();
        // For example, a blank customer name with the invoice name " Table 4 " shows as "Table 4";
        // when both are blank, the cell gets the dash.
        if (customer.isEmpty()) customer = json::text(sale.json(), "invoiceName").trimmed();
        if (customer.isEmpty()) customer = kDash;
        // A tap leads to the invoices as a whole; the row does not pass on which sale was tapped.
        auto* line = new DesktopTableRow({fmtDate(sale.date()), customer, shownAmount(lang, sale.total(), inputs_.currency)}, false,
                                         kavlo::color(kavlo::Token::accentText), [onModule] {
                                             if (onModule) onModule(ShopDestination::invoices);
                                         });
        line->setObjectName(QStringLiteral("invoiceRow"));
        shown << line;
    }
    QWidget* table = desktopTable(header, shown);
    table->setObjectName(QStringLiteral("invoicesTable"));
    return table;
}

QWidget* MerchantDashboardDesktop::quickActionsContent() {
    const QString& lang = inputs_.language;
    auto onModule = inputs_.onModule;
    // Makes one handler per destination. Callback and destination are captured by value, since the
    // handlers live on in the buttons after this method has returned.
    auto go = [onModule](ShopDestination destination) {
        return [onModule, destination] {
            if (onModule) onModule(destination);
        };
    };
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("quickActions"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new DesktopActionButton(k(lang, QStringLiteral("new_sale")), QStringLiteral("add_shopping_cart"),
                                              kavlo::color(kavlo::Token::accent), go(ShopDestination::sales), box));
    struct Soft {
        const char* text;
        const char* name;
        ShopDestination destination;
    };
    // Text key, object name and destination are separate on purpose of use: the "add_product"
    // button is named "quick_inventory" and leads to newProduct. Changing a label key therefore
    // leaves the object name alone.
    const std::array<Soft, 3> soft{{
        {"add_product", "inventory", ShopDestination::newProduct},
        {"add_customer", "customers", ShopDestination::customers},
        {"add_expense", "expenses", ShopDestination::expenses},
    }};
    for (const auto& [text, name, destination] : soft) {
        auto* button = new KavloButton(k(lang, QString::fromLatin1(text)), go(destination), box);
        button->setObjectName(QStringLiteral("quick_") + QString::fromLatin1(name));
        button->setVariant(KavloButtonVariant::soft);
        button->setTone(KavloTone::primary);
        button->setIcon(kavlo::icon(kavlo::Icon::add));
        column->addWidget(button);
    }
    // Others do not get this button at all, so the box holds five buttons for the owner and four
    // for anyone else.
    if (inputs_.isOwner) {
        column->addWidget(new DesktopActionButton(k(lang, QStringLiteral("reports")), QStringLiteral("bar_chart"),
                                                  kavlo::color(kavlo::Token::accent), go(ShopDestination::reports), box));
    }
    return box;
}

// Has to run before the constructor clears inputs_.products, or the fallback list would be empty.
// It also appends to lowStockShown_ without clearing it, so a second call would list the same
// products twice.
QWidget* MerchantDashboardDesktop::lowStockContent() {
    auto* flow = new CardFlow(nullptr);
    flow->setObjectName(QStringLiteral("lowStockCards"));
    auto onModule = inputs_.onModule;
    int shown = 0;
    for (const Json& p : inputs_.figures ? inputs_.figures->lowStock : productsOf(inputs_)) {
        // At most three cards, which fill one line of CardFlow on a wide page. The count in the
        // figures row may be higher; the panel's "view_all" leads to the rest.
        if (shown >= 3) break;
        // Needed for the fallback, which walks through the whole product list; entries from the
        // ready figures pass the same test.
        if (!isLowStock(p)) continue;
        const kavlo::books::ProductRecord product(p);
        // Rounds to a whole number, halves away from zero: 2.5 left shows as 3 and 0.4 as 0.
        const QString leftText = QString::number(std::llround(product.remaining()));
        lowStockShown_ << product.name() + QStringLiteral(": ") + leftText;
        flow->add(lowStockCard(product.name(), leftText, [onModule] {
            if (onModule) onModule(ShopDestination::lowStock);
        }, flow));
        ++shown;
    }
    return flow;
}

}  // namespace kavlo::shop
