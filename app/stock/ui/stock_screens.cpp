#include "stock/ui/stock_screens.h"

#include "books/books.h"
#include "books/numbered_lists.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "search/record_search.h"
#include "stock/core/catalog_book.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"
#include "stock/core/stock_views.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"
#include "widgets/compact_options.h"
#include "widgets/record_search_bar.h"

#include <QRegularExpression>

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringListModel>

namespace kavlo::stock {

namespace {

using L = KavloLocalizations;
using Rows = KavloRowsModel<QStringList>;

Rows* rowsModel(int columns, QObject* parent) {
    QVector<Rows::Getter> getters;
    for (int c = 0; c < columns; ++c) getters.push_back([c](const QStringList& row) { return row.value(c); });
    return new Rows(getters, parent);
}

KavloTable* tableOf(QWidget* parent, const QString& name, int columns, const QStringList& labels) {
    auto* t = new KavloTable(parent);
    t->setObjectName(name);
    t->setModel(rowsModel(columns, t));
    QVector<KavloColumn> cols;
    for (int c = 0; c < columns; ++c) cols.push_back({labels.value(c), c, {}, c == 0 ? 2 : 1, 0});
    t->setColumns(cols);
    return t;
}

Rows* modelOf(KavloTable* t) { return static_cast<Rows*>(t->model()); }

QString money(double v, const QString& currency) { return QString::number(v, 'f', 2) + QLatin1Char(' ') + currency; }

QString dayOf(const QString& text) {
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("—");
}

QString moveLabel(const QString& lang, const QString& typeName) {
    const auto type = moveTypeFromName(typeName);
    return type ? L::t(lang, moveTypeTextKey(*type).toLatin1().constData()) : typeName;
}

QString sourceLabel(const QString& lang, const QString& source) {
    if (source == QLatin1String("purchase")) return L::t(lang, "batch_src_purchase");
    if (source == QLatin1String("opening")) return L::t(lang, "batch_src_opening");
    if (source == QLatin1String("adjust")) return L::t(lang, "batch_src_adjust");
    return source;
}

}  // namespace

std::vector<const Json*> matchingMoves(const std::vector<Json>& moves, const QString& query, const QString& language) {
    std::vector<const Json*> kept;
    const bool all = query.trimmed().isEmpty();
    for (const Json& m : moves) {
        if (!m.is_object()) continue;
        if (all || RecordSearch::matches(m, query, RecordSearch::defaultFields(),
                                         {moveLabel(language, json::text(m, "type")), json::textForm(m, "ref")}))
            kept.push_back(&m);
    }
    return kept;
}

StockScreens::StockScreens(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("stockScreens"));
    const QString& lang = in_.language;
    pages_ = new QStackedWidget(this);
    pages_->addWidget(lotsPage());
    pages_->addWidget(ledgerPage());
    pages_->addWidget(expiryPage());
    pages_->addWidget(shelvesPage());
    tabs_ = new KavloSegmented({{kavlo::icon(kavlo::Icon::inventory), L::t(lang, "batches"), 0},
                                {kavlo::icon(kavlo::Icon::history), L::t(lang, "stock_ledger"), 1},
                                {kavlo::icon(kavlo::Icon::calendarToday), L::t(lang, "expiry_report"), 2},
                                {kavlo::icon(kavlo::Icon::inventory), L::t(lang, "shelves"), 3}},
                               0, [this](const QVariant& v) {
                                   tabs_->setSelected(v);
                                   pages_->setCurrentIndex(v.toInt());
                                   refresh();
                               },
                               this);
    tabs_->setObjectName(QStringLiteral("stockTabs"));
    using namespace kavlo::layout;
    Column{kavlo::label(L::t(lang, "stock_screens"), kavlo::kDialogTitle), tabs_, grow(pages_)}.margins(gap::lg).attach(this);
    refresh();
}

QDate StockScreens::today() const { return in_.clock ? in_.clock->nowLocal().date() : QDate::currentDate(); }

QWidget* StockScreens::lotsPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    productField_ = new KavloField(kavloInputDecoration(L::t(lang, "item_batches"), kavlo::icon(kavlo::Icon::search)), page);
    productField_->setObjectName(QStringLiteral("lotsProduct"));
    auto* completer = new QCompleter(new QStringListModel(productField_), productField_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    productField_->lineEdit()->setCompleter(completer);
    connect(productField_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
        product_ = t.trimmed();
        refreshLots();
    });
    lotsTable_ = tableOf(page, QStringLiteral("lotsTable"), 8,
                         {L::t(lang, "batch_number"), L::t(lang, "date"), L::t(lang, "quantity"), L::t(lang, "remaining"),
                          L::t(lang, "unit_cost"), L::t(lang, "batch_value"), L::t(lang, "expiry_date"), L::t(lang, "status")});
    lotsTable_->setEmpty(L::t(lang, "no_batches"), kavlo::icon(kavlo::Icon::inventory, kavlo::color(kavlo::Token::faint)));
    lotsHeader_ = kavlo::label(QString(), kavlo::kStrongLabel, page);
    using namespace kavlo::layout;
    Column{productField_, lotsHeader_, grow(lotsTable_)}.attach(page);
    return page;
}

QWidget* StockScreens::ledgerPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    ledgerTable_ = tableOf(page, QStringLiteral("ledgerTable"), 5,
                           {L::t(lang, "name"), L::t(lang, "type"), L::t(lang, "date"), L::t(lang, "quantity"), L::t(lang, "stock_after")});
    ledgerTable_->setEmpty(L::t(lang, "no_stock_moves"), kavlo::icon(kavlo::Icon::history, kavlo::color(kavlo::Token::faint)));
    ledgerTable_->setInitialPageSize(100);
    RecordSearchBar::Options search;
    search.language = lang;
    search.series = books::seriesOf(books::keys::stockMoves);
    search.onChanged = [this](const QString& q) {
        ledgerQuery_ = q;
        showLedger();
    };
    auto* bar = new RecordSearchBar(search, page);
    bar->setObjectName(QStringLiteral("ledgerSearch"));
    using namespace kavlo::layout;
    Column{bar, grow(ledgerTable_)}.attach(page);
    return page;
}

QWidget* StockScreens::expiryPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    expiryTable_ = tableOf(page, QStringLiteral("expiryTable"), 6,
                           {L::t(lang, "status"), L::t(lang, "name"), L::t(lang, "batch_number"), L::t(lang, "expiry_date"),
                            L::t(lang, "remaining"), L::t(lang, "batch_value")});
    expiryTable_->setEmpty(L::t(lang, "expiry_no_alerts"), kavlo::icon(kavlo::Icon::calendarToday, kavlo::color(kavlo::Token::faint)));
    auto* periods = new KavloButton(L::t(lang, "expiry_alert_settings"), [this] { editPeriods(); }, page);
    periods->setObjectName(QStringLiteral("expiryPeriods"));
    periods->setVariant(KavloButtonVariant::soft);
    periods->setIcon(kavlo::Icon::tune);
    using namespace kavlo::layout;
    Column{Row{Stretch{}, periods}, grow(expiryTable_)}.attach(page);
    return page;
}

QWidget* StockScreens::shelvesPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    shelvesTable_ = tableOf(page, QStringLiteral("shelvesTable"), 2, {L::t(lang, "shelf_name"), L::t(lang, "items")});
    shelvesTable_->setEmpty(L::t(lang, "shelf_empty"), kavlo::icon(kavlo::Icon::inventory, kavlo::color(kavlo::Token::faint)));
    shelvesTable_->setOnRowTap([this](int row, int) { shelfAction(row); });
    auto* add = new KavloButton(L::t(lang, "shelf_add"), [this] { addShelf(); }, page);
    add->setObjectName(QStringLiteral("shelfAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    using namespace kavlo::layout;
    Column{Row{Stretch{}, add}, grow(shelvesTable_)}.attach(page);
    return page;
}

void StockScreens::refresh() {
    if (!tabs_) return;
    QStringList names;
    if (in_.products)
        for (const Json& p : in_.products())
            if (p.is_object() && !Audit::isDeleted(p)) names << json::text(p, "name");
    if (auto* m = qobject_cast<QStringListModel*>(productField_->lineEdit()->completer()->model())) m->setStringList(names);
    switch (pages_->currentIndex()) {
    case 0: refreshLots(); break;
    case 1: refreshLedger(); break;
    case 2: refreshExpiry(); break;
    case 3: refreshShelves(); break;
    }
}

void StockScreens::showLots(const QString& product) {
    tabs_->setSelected(0);
    pages_->setCurrentIndex(0);
    productField_->setText(product);
}

void StockScreens::showPage(int page) {
    if (page < 0 || page >= pages_->count()) return;
    tabs_->setSelected(page);
    pages_->setCurrentIndex(page);
    refresh();
}

void StockScreens::refreshLots() {
    const QString& lang = in_.language;
    const Json* product = nullptr;
    if (in_.products)
        for (const Json& p : in_.products())
            if (p.is_object() && !Audit::isDeleted(p) && json::text(p, "name") == product_) product = &p;
    const bool tracks = StockExpiry::isTracked(product);
    std::vector<QStringList> rows;
    if (in_.lots && !product_.isEmpty()) {
        const std::vector<const Json*> lots = in_.lots->forItem(product_, false, tracks);
        const std::optional<std::size_t> next = nextToSell(lots, tracks, today());
        for (std::size_t i = 0; i < lots.size(); ++i) {
            const StockBatchRecord r(*lots[i]);
            const Json* expiry = json::field(*lots[i], "expiry");
            const std::optional<QDate> day = expiry ? StockExpiry::parseDate(*expiry) : std::nullopt;
            QString badge;
            if (next && *next == i) badge = L::t(lang, "next_to_sell");
            else if (r.remaining() < 1) badge = L::t(lang, "batch_exhausted");
            rows.push_back({r.lot() + QStringLiteral(" · ") + sourceLabel(lang, r.source()), dayOf(r.date()),
                            QString::number(r.qty()), QString::number(r.remaining()), money(r.cost(), in_.currency),
                            money(double(r.remaining()) * r.cost(), in_.currency),
                            day ? day->toString(Qt::ISODate) : L::t(lang, "expiry_unknown"), badge});
        }
        lotsHeader_->setText(product_ + QStringLiteral(" — ") + L::t(lang, "remaining") + QStringLiteral(": ") +
                             QString::number(in_.lots->remainingFor(product_)) + QStringLiteral(" · ") +
                             L::t(lang, "batches_value") + QStringLiteral(": ") + money(in_.lots->valueFor(product_), in_.currency));
    } else {
        lotsHeader_->setText(QString());
    }
    modelOf(lotsTable_)->setRows(std::move(rows));
}

void StockScreens::refreshLedger() {
    moves_.clear();
    if (in_.ledger) {
        try {
            moves_ = in_.ledger->load();  // newest first
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "the stock moves could not be read:" << e.what();
        }
    }
    showLedger();
}

void StockScreens::showLedger() {
    const QString& lang = in_.language;
    const std::vector<const Json*> shown = matchingMoves(moves_, ledgerQuery_, lang);
    std::vector<QStringList> rows;
    rows.reserve(shown.size());
    for (const Json* move : shown) {
        const Json& m = *move;
        QString label = moveLabel(lang, json::text(m, "type"));
        const QString ref = json::textForm(m, "ref");
        if (!ref.isEmpty()) label += QStringLiteral(" · ") + ref;
        const auto ts = timetext::parseIso(json::text(m, "ts"));
        const qint64 delta = json::whole(m, "delta");
        rows.push_back({json::text(m, "name") + (json::text(m, "docNo").isEmpty() ? QString() : QStringLiteral(" · ") + json::text(m, "docNo")),
                        label, ts ? timetext::localIso(*ts).left(16).replace(QLatin1Char('T'), QStringLiteral("  ")) : QString(),
                        delta > 0 ? QStringLiteral("+%1").arg(delta) : QString::number(delta),
                        QString::number(json::whole(m, "left"))});
    }
    const QString trimmed = ledgerQuery_.trimmed();
    if (trimmed.isEmpty())
        ledgerTable_->setEmpty(L::t(lang, "no_stock_moves"), kavlo::icon(kavlo::Icon::history, kavlo::color(kavlo::Token::faint)));
    else
        ledgerTable_->setEmpty(L::t(lang, "search_no_results") + QStringLiteral("\n«") + trimmed + QStringLiteral("»"),
                               kavlo::icon(kavlo::Icon::searchOff, kavlo::color(kavlo::Token::faint)));
    modelOf(ledgerTable_)->setRows(std::move(rows));
}

void StockScreens::refreshExpiry() {
    const QString& lang = in_.language;
    if (!in_.books || !in_.lots || !in_.products) return;
    std::vector<int> periods;
    try {
        periods = ExpiryAlerts::load(*in_.books);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the expiry periods could not be read:" << e.what();
        periods = ExpiryAlerts::defaults();
    }
    std::vector<QStringList> rows;
    for (const ExpiryGroup& g : expiryGroups(in_.lots->batches(), in_.products(), periods, today())) {
        QString stage;
        if (g.stage == QLatin1String("expired")) stage = L::t(lang, "expiry_expired_section");
        else if (g.stage.isEmpty()) stage = L::t(lang, "expiry_unknown_section");
        else stage = L::t(lang, "expiry_within_section", {{"days", g.stage}});
        for (const ExpiryRow& r : g.rows)
            rows.push_back({stage, r.item, r.batch, r.expiry ? r.expiry->toString(Qt::ISODate) : QStringLiteral("—"),
                            QString::number(r.qty), money(r.value, in_.currency)});
    }
    modelOf(expiryTable_)->setRows(std::move(rows));
}

void StockScreens::editPeriods() {
    [](StockScreens* self) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        QStringList shown;
        for (int days : ExpiryAlerts::load(*self->in_.books)) shown << QString::number(days);
        auto build = [lang, text = shown.join(QStringLiteral(", "))]() -> QWidget* {
            auto* field = new KavloField(kavloInputDecoration(L::t(lang, "expiry_alert_period") + QStringLiteral(" (") +
                                                              L::t(lang, "expiry_days_unit") + QLatin1Char(')')));
            field->setObjectName(QStringLiteral("expiryPeriodsField"));
            field->setText(text);
            field->setHelperText(L::t(lang, "expiry_alert_settings_hint"));
            auto* save = new KavloButton(L::t(lang, "save"));
            save->setObjectName(QStringLiteral("expiryPeriodsSave"));
            save->setOnPressed([field] { closeKavloModal(field, field->text()); });
            KavloDialog::Options o;
            o.title = L::t(lang, "expiry_alert_settings");
            o.body = field;
            o.showClose = true;
            o.actions = {save};
            return new KavloDialog(o);
        };
        const QVariant typed = co_await kavlo::guarded(self, showKavloDialogValue(self, build));
        if (!typed.isValid()) co_return;
        std::vector<qint64> numbers;
        for (const QString& piece : typed.toString().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
            if (const auto n = typed::parseWhole(piece)) numbers.push_back(*n);
        try {
            ExpiryAlerts::save(*self->in_.books, numbers);
        } catch (const std::exception& e) {
            // A failed save is said, in red; the periods stay as stored.
            qCWarning(kavloUi).noquote() << "the expiry periods were not saved:" << e.what();
            KavloSnack snack;
            snack.text = L::t(lang, "save_failed_retry");
            snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
            showAppSnack(self, snack);
            co_return;
        }
        self->refreshExpiry();
    }(this);
}

void StockScreens::refreshShelves() {
    if (!in_.shelves) return;
    try {
        in_.shelves->load();
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the shelves could not be read:" << e.what();
    }
    std::vector<QStringList> rows;
    shelfIds_.clear();
    const std::vector<Json> empty;
    const std::vector<Json>& products = in_.products ? in_.products() : empty;
    for (const Json& s : in_.shelves->live()) {
        const QString id = json::textForm(s, "id");
        shelfIds_.push_back(id);
        rows.push_back({json::text(s, "name"),
                        L::t(in_.language, "shelf_products", {{"count", QString::number(in_.shelves->assignedCount(id, products))}})});
    }
    modelOf(shelvesTable_)->setRows(std::move(rows));
}

namespace {

// The shelf name dialog: "shelf_add" empty, "shelf_rename" with the current name; the trimmed
// name, or none when closed. Enter in the field saves.
QCoro::Task<std::optional<QString>> askShelfName(QWidget* context, QString lang, QString initial) {
    auto build = [lang, initial]() -> QWidget* {
        auto* field = new KavloField(kavloInputDecoration(L::t(lang, "shelf_name")));
        field->setObjectName(QStringLiteral("shelfNameField"));
        field->setText(initial);
        auto* save = new KavloButton(L::t(lang, "save"));
        save->setObjectName(QStringLiteral("shelfNameSave"));
        save->setIcon(kavlo::Icon::check);
        save->setOnPressed([field] { closeKavloModal(field, field->text()); });
        QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field, [field] { closeKavloModal(field, field->text()); });
        KavloDialog::Options o;
        o.title = L::t(lang, initial.isEmpty() ? "shelf_add" : "shelf_rename");
        o.body = field;
        o.showClose = true;
        o.actions = {save};
        return new KavloDialog(o);
    };
    const QVariant name = co_await kavlo::guarded(context, showKavloDialogValue(context, build));
    if (!name.isValid()) co_return std::nullopt;
    co_return name.toString().trimmed();
}

KavloSnack failureSnack(const QString& text) {
    KavloSnack snack;
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    snack.text = text;
    return snack;
}

// Stores the shelves; on failure says so and reads them back as stored.
bool saveShelves(QWidget* context, ShelfStore& shelves, const QString& lang) {
    try {
        shelves.save();
        return true;
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the shelves were not saved:" << e.what();
        showAppSnack(context, failureSnack(L::t(lang, "save_failed_retry")));
        try {
            shelves.load(true);
        } catch (const std::exception& again) {
            qCWarning(kavloUi).noquote() << "the shelves could not be read again:" << again.what();
        }
        return false;
    }
}

}  // namespace

void StockScreens::addShelf() {
    [](StockScreens* self) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        const std::optional<QString> text = co_await kavlo::guarded(self, askShelfName(self, lang, {}));
        if (!text) co_return;
        if (text->isEmpty() || !self->in_.shelves->create(*text)) {
            showAppSnack(self, failureSnack(L::t(lang, text->isEmpty() ? "shelf_name_required" : "shelf_exists")));
            co_return;
        }
        saveShelves(self, *self->in_.shelves, lang);
        self->refreshShelves();
    }(this);
}

void StockScreens::shelfAction(int row) {
    if (row < 0 || std::size_t(row) >= shelfIds_.size()) return;
    const QString id = shelfIds_[std::size_t(row)];
    [](StockScreens* self, QString id) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        QVector<CompactOption<QString>> options;
        options.push_back({QStringLiteral("rename"), L::t(lang, "shelf_rename"), {}, kavlo::icon(kavlo::Icon::editNote), {}, std::nullopt});
        options.push_back({QStringLiteral("delete"), L::t(lang, "shelf_delete"), {},
                           kavlo::icon(kavlo::Icon::deleteForever, kavlo::color(kavlo::Token::danger)), {},
                           kavlo::color(kavlo::Token::danger)});
        auto showing = showCompactOptions<QString>(self->shelvesTable_, std::move(options));
        const std::optional<QString> picked = co_await kavlo::guarded(self, std::move(showing));
        if (!picked) co_return;
        if (*picked == QLatin1String("rename")) self->renameShelf(id);
        else self->deleteShelf(id);
    }(this, id);
}

void StockScreens::renameShelf(const QString& id) {
    [](StockScreens* self, QString id) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        const Json* shelf = self->in_.shelves->byId(id);
        if (!shelf) co_return;
        const std::optional<QString> text = co_await kavlo::guarded(self, askShelfName(self, lang, json::text(*shelf, "name")));
        if (!text) co_return;
        // The shelf is looked up again: the list may have been read again while the dialog was open.
        RecordList& list = self->in_.shelves->shelves();
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < list.rows.view().size() && !at; ++i)
            if (isLive(list.rows.view()[i]) && json::textForm(list.rows.view()[i], "id") == id) at = i;
        if (!at) co_return;
        if (!self->in_.shelves->rename(list.rows[*at], *text)) {
            showAppSnack(self, failureSnack(L::t(lang, text->isEmpty() ? "shelf_name_required" : "shelf_exists")));
            co_return;
        }
        saveShelves(self, *self->in_.shelves, lang);
        self->refreshShelves();
    }(this, id);
}

void StockScreens::deleteShelf(const QString& id) {
    [](StockScreens* self, QString id) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        const Json* shelf = self->in_.shelves->byId(id);
        if (!shelf) co_return;
        const QString name = json::text(*shelf, "name");
        const std::vector<Json> empty;
        const std::vector<Json>& products = self->in_.products ? self->in_.products() : empty;
        const int assigned = self->in_.shelves->assignedCount(id, products);
        if (assigned > 0) {
            showAppSnack(self, failureSnack(L::t(lang, "shelf_delete_assigned", {{"count", QString::number(assigned)}})));
            co_return;
        }
        KavloConfirm q(L::t(lang, "shelf_delete"), L::t(lang, "shelf_delete_confirm", {{"name", name}}), L::t(lang, "delete"),
                       L::t(lang, "cancel"));
        q.danger = true;
        q.objectName = QStringLiteral("shelfDeleteConfirm");
        const std::optional<bool> yes = co_await kavlo::guarded(self, showKavloConfirm(self, q));
        if (!yes || !*yes) co_return;
        // Deleted only while no product is placed on it, checked again on the products as they are now.
        const std::vector<Json>& now = self->in_.products ? self->in_.products() : empty;
        if (!self->in_.shelves->remove(id, now)) {
            showAppSnack(self, failureSnack(L::t(lang, "shelf_delete_assigned",
                                                 {{"count", QString::number(self->in_.shelves->assignedCount(id, now))}})));
            co_return;
        }
        saveShelves(self, *self->in_.shelves, lang);
        self->refreshShelves();
    }(this, id);
}

}  // namespace kavlo::stock
