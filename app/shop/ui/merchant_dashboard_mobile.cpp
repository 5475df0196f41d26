/*
 * Builds the narrow home page once, in the constructor, from inputs it takes by value; the section
 * builders read in_ and hand back widgets that the constructor stacks. The product and sales lists
 * are read through pointers during that build, so their figures are those of that moment. Taps
 * come later and use what in_ still holds: the callback, the tiles and the language. bottomBar()
 * must run before showMore() can work, since it sets the button the menu is placed against.
 */
#include "shop/ui/merchant_dashboard_mobile.h"

#include "books/day_sales.h"
#include "books/low_stock.h"
#include "l10n/kavlo_localizations.h"
#include "shop/core/shop_modules.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "widgets/private_amount.h"
#include "ui/kavlo_scroll.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace kavlo;
using namespace kavlo::layout;

namespace kavlo::shop {

namespace {

QColor tok(Token t) { return kavlo::color(t); }

// An icon name the catalogue doesn't know falls back to the grid icon, so a tile still gets a
// badge.
kavlo::Icon iconOf(const QString& name) { return kavlo::iconNamedOr(name, kavlo::Icon::grid); }

// A metric or grid tile: a tappable card with the icon badge and a column of texts.
KavloCard* tappable(QWidget* content, const QString& name, std::function<void()> onTap) {
    auto* card = new KavloCard(content);
    card->setObjectName(name);
    card->setInset(QMargins(14, 12, 14, 12));
    card->setOnTap(std::move(onTap));
    return card;
}

}  // namespace

// The role is the tail of a key: "new_sale" with "fr" looks up "merchant_new_sale" in French, and
// with "de" the same key in English. Labels fetched straight from KavloLocalizations in the
// builders below get the language as it stands, without this mapping.
QString MerchantDashboardMobile::text(const QString& language, const char* role) {
    const QString lang = language == QLatin1String("ar") || language == QLatin1String("fr") ? language
                                                                                            : QStringLiteral("en");
    return KavloLocalizations::t(lang, QStringLiteral("merchant_") + QLatin1String(role));
}

MerchantDashboardMobile::MerchantDashboardMobile(MerchantDashboardMobileInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("merchantDashboardMobile"));
    auto* content = new QWidget;
    // The callback is tested at each tap because calling an empty std::function throws; with none
    // set, the tap does nothing.
    auto* newSale = new KavloButton(text(in_.language, "new_sale"), [this] { if (in_.open) in_.open({QStringLiteral("sales")}); });
    newSale->setObjectName(QStringLiteral("mobileNewSale"));
    newSale->setIcon(kavlo::Icon::addShoppingCart);
    auto* section = kavlo::label(text(in_.language, "manage_store"), kitFont(15, 800), tok(Token::ink));
    // The builders run here in the order written, and in_ is already filled by the initializer
    // list. The closing Stretch takes spare height, so on a tall window the sections stay together
    // at the top.
    Column{header(), todayCard(), metricsRow(), newSale, section, grid(), Stretch{}}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(content);
    auto* scroll = kavlo::scrollArea();
    // Makes the content follow the viewport's width; without it the column would keep its own size
    // inside the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // The bottom bar is a sibling of the scroll area, not part of its content, so it stays in view
    // while the sections scroll.
    Column{grow(scroll), bottomBar()}.spacing(0).attach(this);
}

QWidget* MerchantDashboardMobile::header() {
    auto* box = new QWidget;
    QWidget* mark = nullptr;
    // isFile() is false for a missing path and for a directory, so both get the storefront badge,
    // as an empty path does.
    if (!in_.logoPath.isEmpty() && QFileInfo(in_.logoPath).isFile()) {
        auto* logo = new QLabel;
        logo->setObjectName(QStringLiteral("mobileLogo"));
        logo->setFixedSize(44, 44);
        // Expanding fills the square and lets the longer side overflow: a 200x100 logo becomes
        // 88x44, and the fixed 44x44 label clips the rest.
        logo->setPixmap(QPixmap(in_.logoPath).scaled(44, 44, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        mark = logo;
    } else {
        auto* icon = new KavloBadge(kavlo::Icon::storefront, tok(Token::accent), KavloBadge::Look{44, 10, 12, 0.12});
        icon->setObjectName(QStringLiteral("mobileShopIcon"));
        mark = icon;
    }
    // Trimming comes before the test, so a name made only of spaces shows the default title
    // instead of a blank line.
    const QString name = in_.shopName.trimmed();
    auto* title = kavlo::label(name.isEmpty() ? text(in_.language, "mobile_title") : name, kitFont(17, 800), tok(Token::ink));
    title->setObjectName(QStringLiteral("mobileTitle"));
    auto* subtitle = kavlo::label(text(in_.language, "mobile_subtitle"), kitFont(12.5, 500), tok(Token::muted));
    Row{mark, grow(Column{title, subtitle}.spacing(2))}.spacing(gap::md).attach(box);
    return box;
}

QWidget* MerchantDashboardMobile::todayCard() {
    // The day comes from in_.now, not the system clock, so the total stays on the day the page was
    // built for. Without a sales list the card shows a total of 0.
    const double today = in_.sales ? kavlo::books::salesTotalOn(*in_.sales, in_.now.date()) : 0.0;
    const QString label = text(in_.language, "today_sales");
    auto* content = new QWidget;
    auto* caption = kavlo::label(label, kitFont(13, 600), tok(Token::onAccent));
    QWidget* amount = nullptr;
    // PrivateAmount takes the preferences by reference, so it can be built only when there are
    // some; otherwise the amount is a plain label with no masking. Both branches end in the same
    // object name.
    if (in_.preferences) {
        auto* figure = new PrivateAmount(dashboardAmount(today, in_.currency), label, QStringLiteral("merchant-today-sales"),
                                         PrivateAmount::Style{kitFont(24, 800), tok(Token::onAccent)}, *in_.preferences);
        amount = figure;
    } else {
        amount = kavlo::label(dashboardAmount(today, in_.currency), kitFont(24, 800), tok(Token::onAccent));
    }
    amount->setObjectName(QStringLiteral("mobileTodaySales"));
    auto* till = new KavloBadge(kavlo::Icon::pointOfSale, tok(Token::onAccent), KavloBadge::Look{44, 10, 12, 0.18});
    Row{grow(Column{caption, amount}.spacing(4)), till}.attach(content);
    auto* card = new KavloCard(content);
    card->setObjectName(QStringLiteral("mobileTodayCard"));
    card->setColor(tok(Token::accent));
    card->setBorderColor(Qt::transparent);
    card->setInset(QMargins(16, 14, 16, 14));
    return card;
}

QWidget* MerchantDashboardMobile::metricsRow() {
    auto* row = new QWidget;
    QWidget* cash = nullptr;
    // The cash card follows the tile list: without a "cashbox" tile, cash stays null in the Row
    // below and low stock is the one card shown.
    if (hasTile(in_.tiles, QStringLiteral("cashbox"))) {
        const QString title = KavloLocalizations::t(in_.language, "cashbox");
        auto* content = new QWidget;
        QWidget* figure = nullptr;
        if (in_.preferences) {
            figure = new PrivateAmount(dashboardAmount(in_.cashBalance, in_.currency), title, QStringLiteral("merchant-cashbox"),
                                       PrivateAmount::Style{kitFont(16, 800), std::nullopt}, *in_.preferences);
        } else {
            figure = kavlo::label(dashboardAmount(in_.cashBalance, in_.currency), kitFont(16, 800), tok(Token::ink));
        }
        figure->setObjectName(QStringLiteral("mobileCashFigure"));
        Column{Row{new KavloBadge(kavlo::Icon::accountBalance, tok(Token::accent), KavloBadge::Look{32, 7, 10, 0.11}),
                   kavlo::label(title, kitFont(12.5, 600), tok(Token::muted)), Stretch{}},
               figure}
            .spacing(6)
            .attach(content);
        cash = tappable(content, QStringLiteral("mobileCashMetric"), [this] { if (in_.open) in_.open({QStringLiteral("cashbox")}); });
    }
    // A missing product list counts as 0, which looks the same as nothing being low: accent badge
    // and ink figure. From 1 upwards both turn to the warning colour.
    const int low = in_.products ? kavlo::books::lowStockCount(*in_.products) : 0;
    auto* lowContent = new QWidget;
    const QColor iconColor = low > 0 ? tok(Token::warning) : tok(Token::accent);
    auto* lowFigure = kavlo::label(KavloLocalizations::plural(in_.language, "count_items", low), kitFont(16, 800),
                                   low > 0 ? tok(Token::warning) : tok(Token::ink));
    lowFigure->setObjectName(QStringLiteral("mobileLowStockFigure"));
    Column{Row{new KavloBadge(kavlo::Icon::warning, iconColor, KavloBadge::Look{32, 7, 10, 0.13}),
               kavlo::label(text(in_.language, "low_stock"), kitFont(12.5, 600), tok(Token::muted)), Stretch{}},
           lowFigure}
        .spacing(6)
        .attach(lowContent);
    // This request is made by requestFor() for a destination, where the other cards on this page
    // pass a bare module id.
    QWidget* lowCard =
        tappable(lowContent, QStringLiteral("mobileLowStockMetric"), [this] { if (in_.open) in_.open(requestFor(ShopDestination::lowStock)); });
    Row{grow(cash), grow(lowCard)}.spacing(gap::md).attach(row);
    return row;
}

QWidget* MerchantDashboardMobile::grid() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mobileGrid"));
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap::md);
    int i = 0;
    for (const MerchantTile& tile : mobileGridTiles(in_.tiles)) {
        auto* content = new QWidget;
        // Start-aligned in both directions: a count made only of digits has no direction of its own
        // and would otherwise sit at the far side of an Arabic tile.
        auto* title = kavlo::label(KavloLocalizations::t(in_.language, tile.key), kitFont(13.5, 700), tok(Token::ink), nullptr,
                                   {.align = kavlo::kStartAligned});
        title->setObjectName(QStringLiteral("tileTitle"));
        // A tile without a count passes null to the column instead of an empty label, hence the
        // check before naming it.
        QLabel* count = tile.count.isEmpty() ? nullptr
                                             : kavlo::label(tile.count, kitFont(12, 500), tok(Token::muted), nullptr, {.align = kavlo::kStartAligned});
        if (count) count->setObjectName(QStringLiteral("tileCount"));
        // The direction is read while the page is built, so the chevron keeps pointing that way
        // until the page is built again.
        auto* chevron = new KavloBadge(isRightToLeft() ? kavlo::Icon::chevronLeft : kavlo::Icon::chevronRight,
                                       tok(Token::faint), KavloBadge::Look{20, 2, 0, 0});
        Row{new KavloBadge(iconOf(tile.icon), tok(Token::accent), KavloBadge::Look{36, 8, 11, 0.11}),
            grow(Column{title, count}.spacing(2)), chevron}
            .spacing(gap::sm)
            .attach(content);
        // The lambda outlives the loop, so it holds its own copy of the key; a reference to tile
        // would dangle by the time of the tap.
        const QString key = tile.key;
        KavloCard* card = tappable(content, QStringLiteral("tile_") + key, [this, key] { if (in_.open) in_.open({key}); });
        // Two columns, filled row by row: the fifth tile has i = 4 and lands in row 2, column 0.
        // An odd number of tiles leaves the last cell empty.
        layout->addWidget(card, i / 2, i % 2);
        ++i;
    }
    return box;
}

QWidget* MerchantDashboardMobile::bottomBar() {
    auto* bar = new KavloCard;
    bar->setObjectName(QStringLiteral("mobileBottomBar"));
    bar->setRadius(0);
    bar->setFlat(true);
    auto* row = new QWidget;
    // Makes one button of the bar, without a parent or a click handler: the caller connects it and
    // the Row places it. The expanding width policy lets the buttons share the bar.
    auto shortcut = [this](const char* key, kavlo::Icon icon, const QString& name) {
        auto* b = new QToolButton;
        b->setIcon(kavlo::icon(icon, tok(Token::accent)));
        b->setText(KavloLocalizations::t(in_.language, key));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    QToolButton* invoices = shortcut("invoices", kavlo::Icon::receipt, QStringLiteral("mobileInvoices"));
    connect(invoices, &QToolButton::clicked, this, [this] { if (in_.open) in_.open({QStringLiteral("invoices")}); });
    // Stays null without a "reports" tile and goes into the Row as null; invoices and "more" are
    // made whatever the tiles are.
    QToolButton* reports = nullptr;
    if (hasTile(in_.tiles, QStringLiteral("reports"))) {
        reports = shortcut("reports", kavlo::Icon::barChart, QStringLiteral("mobileReports"));
        connect(reports, &QToolButton::clicked, this, [this] { if (in_.open) in_.open({QStringLiteral("reports")}); });
    }
    // Kept in a member because showMore() measures this button to place its menu.
    more_ = shortcut("more", kavlo::Icon::moreHoriz, QStringLiteral("mobileMore"));
    connect(more_, &QToolButton::clicked, this, [this] { showMore(); });
    Row{grow(invoices), grow(reports), grow(more_)}.margins(gap::sm).attach(row);
    bar->setChild(row);
    return bar;
}

// Works in the top-level window's coordinates: the button's corner is mapped into the window, the
// placement is computed there, and the result is mapped to the screen at the end because popup()
// expects a global position. It returns at once, with the menu still open.
void MerchantDashboardMobile::showMore() {
    const std::vector<MerchantTile> tiles = mobileMenuTiles(in_.tiles);
    if (tiles.empty() || !more_) return;
    QWidget* overlay = window();
    const QRect anchor(more_->mapTo(overlay, QPoint(0, 0)), more_->size());
    const MenuPlacement place = moreMenuPlacement(overlay->size(), anchor, int(tiles.size()), isRightToLeft());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mobileMoreMenu"));
    // A new menu is made at each call, so it must delete itself on closing; otherwise closed ones
    // would pile up as children of this page until it is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFixedWidth(place.rect.width());
    menu->setMaximumHeight(place.maxHeight);
    for (const MerchantTile& tile : tiles) {
        QAction* action = menu->addAction(kavlo::icon(iconOf(tile.icon), tok(Token::accent)),
                                          KavloLocalizations::t(in_.language, tile.key));
        action->setObjectName(QStringLiteral("more_") + tile.key);
        // Copied because tiles is local to this call and is gone before an action can be
        // triggered.
        const QString key = tile.key;
        connect(action, &QAction::triggered, this, [this, key] { if (in_.open) in_.open({key}); });
    }
    menu->popup(overlay->mapToGlobal(place.rect.topLeft()));
}

}  // namespace kavlo::shop
