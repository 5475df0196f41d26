/*
 * Builds the cashier's window and keeps it in step with the books. The constructor settles on one
 * data source and one cash session service for the same database, builds the widgets, then starts
 * the first brand and data reads. From then on reload() is the path from data to widgets: a change
 * in the books, a successful pull, a saved sale and the opening or closing of a session lead back
 * to it. The actions don't patch the lists or labels with new figures themselves. Without a data
 * source the reads and the sale dialog return at once and the pages stay unfilled.
 */
#include "cashdesk/ui/seller_home_screen.h"

#include "books/books.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "cashdesk/ui/new_sale_dialog.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "payments/core/payment_boxes.h"
#include "platform/serial_ports.h"
#include "stock/core/shelf_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/time_text.h"
#include "widgets/barcode_scanner_page.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace kavlo::cashdesk {

namespace {
// The serial scanners of the run, opened only while the scanner sheet reads them.
SerialPorts& scannerPorts() {
    // Built on the first call and shared by later ones, so the reference handed to the scanner
    // page stays valid after the sale dialog or this screen is gone.
    static LibSerialPorts ports;
    return ports;
}
}  // namespace

QString SellerHomeScreen::t(const char* key) const { return KavloLocalizations::t(language_, key); }

SellerHomeScreen::~SellerHomeScreen() = default;

// The state and the books in `services` must be set, since both are dereferenced here. Language,
// currency and seller are copied once, so a later change in the app state doesn't reach a screen
// already built.
SellerHomeScreen::SellerHomeScreen(modules::ModuleServices services, SellerHomeInputs inputs, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("sellerHomeScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#sellerHomeScreen { background: %1; }").arg(kavlo::color(kavlo::Token::canvas).name()));
    AppState& state = *services_.state;
    language_ = state.locale();
    currency_ = state.currency();
    sellerName_ = state.currentUserName();
    sellerId_ = state.currentSellerId();
    // A source passed in wins over the resolved one. It is moved out, so inputs_.source is empty
    // from here on and source_ is the one to use. It may still end up null, which the methods that
    // read from it check first.
    source_ = inputs_.source ? std::move(inputs_.source) : resolveSellerDataSource(services_, inputs_.institutionSource);
    // The sessions must come from the same database as the sales, or the expected cash would mix
    // two sets of records. The fixed name is used only when there is no source to ask.
    box_ = std::make_unique<SellerCashboxService>(*services_.books, source_ ? source_->dbName() : QStringLiteral("kavlo"));
    // The callbacks below capture this guarded pointer instead of `this`; it turns null when the
    // screen is destroyed, so a late call does nothing.
    QPointer<SellerHomeScreen> self(this);

    // The sidebar: the business, the three pages, the way out.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("sellerHomeSide"));
    side->setAttribute(Qt::WA_StyledBackground, true);
    side->setStyleSheet(QStringLiteral("#sellerHomeSide { background: %1; }").arg(kavlo::color(kavlo::Token::card).name()));
    side->setFixedWidth(220);
    // The business (the shop's or the institution's) as its data source names it, once read.
    logo_ = new KavloLogo(48, side);
    brand_ = kavlo::label(QString(), 16, QFont::Bold, kavlo::color(kavlo::Token::ink), side);
    brand_->setObjectName(QStringLiteral("sellerHomeBrand"));
    QLabel* who = kavlo::label(sellerName_, 13, QFont::Normal, kavlo::color(kavlo::Token::muted), side);
    std::vector<kavlo::layout::Item> items{kavlo::layout::aligned(logo_, Qt::AlignHCenter), brand_, who};
    const char* names[] = {"cd_home_sales", "cd_home_cashbox", "cd_home_customers"};
    // The index ties three things together: the label, the object name and the page shown. Button
    // 1 is the cash box because `cash` is added second to the stack below; reorder one list and
    // the other must follow.
    for (int i = 0; i < 3; ++i) {
        auto* b = new KavloButton(t(names[i]), side);
        b->setObjectName(QStringLiteral("sellerHomeNav%1").arg(i));
        b->setOnPressed([self, i] {
            if (self) self->showPage(i);
        });
        nav_.push_back(b);
        items.emplace_back(b);
    }
    items.emplace_back(kavlo::layout::Stretch{});
    // On the owner's device a seller switched in hands the device back through the user switch.
    const bool switched = services_.state && services_.state->localUserSwitch();
    // The label is fixed here, while the press handler asks the state again, so the action follows
    // the state at the time of the press.
    signOut_ = new KavloButton(t(switched ? "mu_switch" : "cd_sign_out"), side);
    signOut_->setObjectName(QStringLiteral("sellerHomeSignOut"));
    signOut_->setVariant(KavloButtonVariant::outline);
    signOut_->setOnPressed([self] {
        if (!self) return;
        if (self->services_.state && self->services_.state->localUserSwitch()) {
            if (self->inputs_.openSwitchUser) self->inputs_.openSwitchUser(self);
        } else {
            self->signOut();
        }
    });
    items.emplace_back(signOut_);
    kavlo::layout::Column(items).spacing(kavlo::layout::gap::sm).margins(16).attach(side);

    // Sales.
    auto* sales = new QWidget(this);
    auto* newSale = new KavloButton(t("cd_new_sale"), sales);
    newSale->setObjectName(QStringLiteral("sellerHomeNewSale"));
    newSale->setOnPressed([self] {
        if (self) self->openNewSale();
    });
    totals_ = kavlo::label(QString(), 15, QFont::DemiBold, kavlo::color(kavlo::Token::ink), sales, {.wordWrap = true});
    totals_->setObjectName(QStringLiteral("sellerHomeTotals"));
    invoices_ = new QListWidget(sales);
    invoices_->setObjectName(QStringLiteral("sellerHomeInvoices"));
    QLabel* recent = kavlo::label(t("cd_recent"), 15, QFont::Bold, kavlo::color(kavlo::Token::ink), sales);
    kavlo::layout::Column{kavlo::layout::aligned(newSale, Qt::AlignLeading), totals_, recent, kavlo::layout::grow(invoices_)}
        .margins(16)
        .attach(sales);

    // Cash box.
    auto* cash = new QWidget(this);
    session_ = kavlo::label(QString(), 15, QFont::DemiBold, kavlo::color(kavlo::Token::ink), cash, {.wordWrap = true});
    session_->setObjectName(QStringLiteral("sellerHomeSession"));
    expected_ = kavlo::label(QString(), 14, QFont::Normal, kavlo::color(kavlo::Token::inkSoft), cash, {.wordWrap = true});
    float_ = new KavloField(kavloInputDecoration(t("cd_opening_float"), kavlo::icon(kavlo::Icon::wallet)), cash);
    float_->setObjectName(QStringLiteral("sellerHomeFloat"));
    openButton_ = new KavloButton(t("cd_open_session"), cash);
    openButton_->setObjectName(QStringLiteral("sellerHomeOpenSession"));
    openButton_->setOnPressed([self] {
        if (self) self->openSession();
    });
    closeButton_ = new KavloButton(t("cd_close_session"), cash);
    closeButton_->setObjectName(QStringLiteral("sellerHomeCloseSession"));
    closeButton_->setOnPressed([self] {
        if (self) self->closeSession();
    });
    kavlo::layout::Column{session_, expected_, float_, openButton_, closeButton_, kavlo::layout::Stretch{}}
        .margins(16)
        .attach(cash);

    // Customers.
    auto* people = new QWidget(this);
    customers_ = new QListWidget(people);
    customers_->setObjectName(QStringLiteral("sellerHomeCustomers"));
    kavlo::layout::Column{kavlo::layout::grow(customers_)}.margins(16).attach(people);

    // The order of these calls gives the pages their indexes 0, 1 and 2, which the sidebar buttons
    // pass to showPage().
    pages_ = new QStackedWidget(this);
    pages_->addWidget(sales);
    pages_->addWidget(cash);
    pages_->addWidget(people);
    kavlo::layout::Row{side, kavlo::layout::grow(pages_)}.spacing(0).attach(this);

    // Writes made elsewhere in the program reach this screen through this signal, so the code that
    // makes them needn't know the screen.
    connect(services_.books, &books::Books::changed, this, [self] {
        if (self) self->reload();
    });
    timer_ = new QTimer(this);
    timer_->setInterval(kPullEveryMs);
    connect(timer_, &QTimer::timeout, this, [self] {
        if (self) self->pullQuietly();
    });
    // The first timed pull comes one full interval after the screen is built; until then the pages
    // show what the books already hold.
    timer_->start();
    // Must come after the buttons and the stack are filled, since showPage() touches both. The two
    // reads that follow are QCoro tasks, which start at once and go on without being awaited, so
    // the constructor returns before slow reads finish.
    showPage(0);
    showBrand();
    reload();
}

// Runs once, from the constructor, and isn't part of reload(): a name changed later doesn't show
// in an open screen. With no source the label stays empty.
QCoro::Task<> SellerHomeScreen::showBrand() {
    if (!source_) co_return;
    auto asking = source_->brand();
    const SellerBrand brand = co_await kavlo::guarded(this, std::move(asking));
    brand_->setText(brand.name);
    // A path that is empty or whose file is gone leaves the logo widget as it was built.
    if (!brand.logo.isEmpty() && QFileInfo::exists(brand.logo)) logo_->setImagePath(brand.logo);
}

// Expects an index from 0 to 2. It switches the stack and restyles the whole sidebar, so exactly
// one button is filled: for index 1, button 1 becomes filled and 0 and 2 soft. It reads no data,
// as reload() fills all three pages whichever is in front.
void SellerHomeScreen::showPage(int index) {
    index_ = index;
    pages_->setCurrentIndex(index);
    for (int i = 0; i < int(nav_.size()); ++i)
        nav_[std::size_t(i)]->setVariant(i == index ? KavloButtonVariant::filled : KavloButtonVariant::soft);
}

// Fills the pages in order: day totals, recent invoices, cash session, customers. Each read is
// awaited before its widgets are touched, so a list keeps its old rows until the new ones have
// arrived and is then cleared and refilled in one go.
QCoro::Task<> SellerHomeScreen::reload() {
    if (!source_) co_return;
    // The day as the books date their records.
    const QDateTime now = services_.books->now().toLocal();
    // Local midnight is the lower bound for the day's totals: at 14:35 the figures start from
    // 00:00 of the same date, so they don't depend on when the cashier began work.
    const QDateTime today(now.date(), QTime(0, 0));
    auto totalsTask = source_->totalsForSeller(sellerId_, today);
    const SellerDayTotals day = co_await kavlo::guarded(this, std::move(totalsTask));
    // The first arg() call fills places 1 to 9 and the second fills 10 and 11, because
    // QString::arg takes at most nine strings in one call. A new figure needs both a place in the
    // pattern and an argument in the same position.
    totals_->setText(QStringLiteral("%1 — %2: %3 · %4: %5 · %6: %7 · %8: %9 · %10: %11")
                         .arg(t("cd_today"), t("cd_cash"), deskAmount(day.cash, currency_), t("cd_card"),
                              deskAmount(day.card, currency_), t("cd_debt"), deskAmount(day.debt, currency_),
                              t("cd_returns"), deskAmount(day.returns, currency_))
                         .arg(t("cd_count"), QString::number(day.count)));
    auto invoicesTask = source_->recentSellerInvoices(sellerId_);
    const std::vector<SellerInvoiceLite> recent = co_await kavlo::guarded(this, std::move(invoicesTask));
    invoices_->clear();
    if (recent.empty()) invoices_->addItem(t("cd_no_invoices"));
    for (const SellerInvoiceLite& inv : recent) {
        // The amount is added up from the invoice's lines: lines of 20 and 5.5 give 25.5, and an
        // invoice without lines shows zero.
        double total = 0;
        for (const SellerSaleLine& l : inv.items) total += l.total();
        // An invoice without a name is shown by its id, so 17 becomes #17. The date is cut at the
        // T to drop the time; a text without a T is shown whole.
        invoices_->addItem(new QListWidgetItem(kavlo::icon(kavlo::Icon::receipt),
                                               (inv.invoiceName.isEmpty() ? QStringLiteral("#") + inv.id : inv.invoiceName) +
                                                   QStringLiteral("  ") + inv.docNo + QStringLiteral("  ·  ") +
                                                   inv.date.section(QLatin1Char('T'), 0, 0) + QStringLiteral("  ·  ") +
                                                   deskAmount(total, currency_)));
    }

    // Looked up anew on each reload rather than kept in a member, so a session opened or closed
    // elsewhere shows up here too.
    const std::optional<SellerCashSession> open = box_->openSessionFor(sellerId_);
    if (open) {
        // The first 16 characters of an ISO time run up to the minutes; the T between date and
        // time becomes a space.
        session_->setText(t("cd_session_open")
                              .arg(timetext::localIso(open->openedAt).left(16).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                   deskAmount(open->openingFloat, currency_)));
        // Counted from the opening of the session, not from midnight, so a session left open
        // overnight still includes yesterday's cash.
        auto sinceTask = source_->totalsForSeller(sellerId_, open->openedAt.toLocal());
        const SellerDayTotals since = co_await kavlo::guarded(this, std::move(sinceTask));
        // Only cash is added to the float: a float of 100 and 250 in cash since the opening give
        // 350, whatever was paid by card or left as debt.
        expected_->setText(t("cd_expected_cash") + QStringLiteral(": ") + deskAmount(open->openingFloat + since.cash, currency_));
    } else {
        session_->setText(t("cd_session_closed"));
        expected_->clear();
    }
    // The float field and the open button show only without a session, the close button only with
    // one, so the page offers just the step that fits.
    float_->setVisible(!open);
    openButton_->setVisible(!open);
    closeButton_->setVisible(open.has_value());

    auto customersTask = source_->customers();
    const std::vector<SellerCustomerLite> people = co_await kavlo::guarded(this, std::move(customersTask));
    customers_->clear();
    if (people.empty()) customers_->addItem(t("cd_no_customers"));
    for (const SellerCustomerLite& c : people)
        customers_->addItem(c.name + (c.phone.isEmpty() ? QString() : QStringLiteral("  ·  ") + c.phone) +
                            QStringLiteral("  ·  ") + deskAmount(c.balance, currency_));
}

// The gap runs from the start of the last attempt. After one at 12:00:00, a call at 12:00:20 is
// 20,000 ms later and returns false, while one at 12:00:30 goes ahead because 30,000 is not below
// the limit. False therefore means skipped, impossible or failed, and the caller can't tell which.
QCoro::Task<bool> SellerHomeScreen::pullQuietly() {
    const QDateTime now = QDateTime::currentDateTime();
    if (lastPull_ && lastPull_->msecsTo(now) < kPullGapMs) co_return false;
    // Set before the pull is awaited, so a second call made while the first is still running is
    // turned away too. A failed pull also counts towards the gap.
    lastPull_ = now;
    if (!inputs_.pull) co_return false;
    auto pulling = inputs_.pull();
    const bool ok = co_await kavlo::guarded(this, std::move(pulling));
    if (ok) reload();
    co_return ok;
}

QCoro::Task<> SellerHomeScreen::openNewSale() {
    if (!source_) co_return;
    QPointer<SellerHomeScreen> self(this);
    NewSaleInputs inputs;
    inputs.language = language_;
    inputs.currency = currency_;
    inputs.sellerId = sellerId_;
    inputs.sellerName = sellerName_;
    // The dialog reports a saved sale through this callback, which refreshes the pages while the
    // dialog may still be open.
    inputs.onSaved = [self] {
        if (self) self->reload();
    };
    if (services_.books) {
        // Read for each dialog, so a bank added since the last sale is offered in the next one.
        inputs.banks = payments::PaymentBoxes::loadBanks(*services_.books);
        inputs.books = services_.books;
        // The shop's shelves name where a found product is kept.
        auto stores = std::make_shared<stock::ShelfStores>(*services_.books, services_.clock);
        auto shelves = std::make_shared<stock::ProductStorageLocation>(*stores);
        shelves->load();
        // The lambda holds both shared pointers, so the stores and the index built over them live
        // as long as the dialog keeps the callback. The shelves were loaded once above, so lookups
        // don't load them again.
        inputs.locationOf = [stores, shelves](const Json& product) { return shelves->of(product); };
    }
    // Scanning is offered only when the program's preferences are at hand; otherwise inputs.scan
    // stays unset. The language is copied so that the callback doesn't depend on this screen.
    if (Preferences* preferences = services_.program ? services_.program->preferences : nullptr) {
        const QString language = language_;
        inputs.scan = [preferences, language](QWidget* over) {
            return BarcodeScannerPage::open(over, language, scannerPorts(), *preferences);
        };
    }
    co_await kavlo::guarded(this, openNewSaleDialog(this, *source_, inputs));
}

// Text that can't be read as an amount stops here with an error under the field and leaves the
// session records untouched.
QCoro::Task<> SellerHomeScreen::openSession() {
    const std::optional<double> amount = parseOpeningFloat(float_->text());
    if (!amount) {
        float_->setErrorText(t("cd_bad_float"));
        co_return;
    }
    float_->setErrorText({});
    const auto opened = box_->open(sellerId_, sellerName_, *amount);
    if (!opened) {
        // The service has the last word on whether a session may start, since one may have been
        // opened elsewhere after the page was drawn. Errors other than these two get the general
        // save message.
        const char* key = opened.error() == CashSessionError::alreadyOpen ? "cd_already_open"
                          : opened.error() == CashSessionError::refused  ? "cd_changed_elsewhere"
                                                                         : "cd_save_failed";
        showAppSnack(this, KavloSnack{t(key), QColor(kavlo::kSnackFailureFill), 4000, {}, {}});
    }
    // Reached after a refusal as well, so the page then shows the session that is really stored.
    float_->setText({});
    co_await kavlo::guarded(this, reload());
}

// Looks the session up again instead of relying on what the page shows; if it is already closed,
// or there is no source, nothing happens.
QCoro::Task<> SellerHomeScreen::closeSession() {
    const std::optional<SellerCashSession> open = box_->openSessionFor(sellerId_);
    if (!open || !source_) co_return;
    auto totalsTask = source_->totalsForSeller(sellerId_, open->openedAt.toLocal());
    const SellerDayTotals since = co_await kavlo::guarded(this, std::move(totalsTask));
    // The totals since the opening are stored with the closed session. The order is card, cash,
    // debt, unlike the labels on the sales page, so take care not to swap them.
    const auto closed = box_->close(open->id, since.card, since.cash, since.debt);
    if (!closed) showAppSnack(this, KavloSnack{t("cd_save_failed"), QColor(kavlo::kSnackFailureFill), 4000, {}, {}});
    co_await kavlo::guarded(this, reload());
}

// The grant is dropped and awaited first, while the seller is still signed in; changing the state
// comes last because it can lead to this screen being replaced.
QCoro::Task<> SellerHomeScreen::signOut() {
    // Nothing pushed and nothing wiped: the grant goes and the seller is signed out.
    if (inputs_.dropGrant) {
        auto dropping = inputs_.dropGrant();
        co_await kavlo::guarded(this, std::move(dropping));
    }
    services_.state->setLoggedIn(false);
}

}  // namespace kavlo::cashdesk
