#include "institution/ui/inst_staff_kit.h"

#include "books/numbered_lists.h"
#include "institution/core/inst_format.h"
#include "institution/core/institution_state.h"
#include "institution/ui/institution_screen.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "search/record_search.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/redraw_when_shown.h"
#include "utils/clock.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/money.h"
#include "widgets/record_search_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavlo::institution::staffui {

using namespace kavlo::layout;

namespace {

// A bold heading row over a list: the columns with their shares of the width, between fixed gaps.
QWidget* headerRow(const std::vector<std::pair<QString, int>>& columns, int leading, int trailing) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 12, 0);
    if (leading) row->addSpacing(leading);
    for (const auto& [label, flex] : columns) row->addWidget(cellText(label, inkText(), 700), flex);
    if (trailing) row->addSpacing(trailing);
    return box;
}

}  // namespace

// A long list's rows drawn without holding the window: the first screenful at once, then the rest
// in parts of a few milliseconds on later turns of the event loop, in order. Drawing again drops
// the rows drawn before in one go, and their deletion too runs in parts.
class PartedRows : public QObject {
public:
    explicit PartedRows(QObject* owner) : QObject(owner), scroll_(new QScrollArea), page_(new QWidget) {
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        auto* column = new QVBoxLayout(page_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        scroll_->setWidget(page_);
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { buildPart(); });
        fresh();
    }
    QWidget* view() const { return scroll_; }

    // Drops every row and the parts still to come. The rows drawn before stay where they are,
    // hidden, until deleted: taken out of the page they would all be styled again at once (a
    // thousand rows held the window 0.6 s).
    void clear() {
        stop();
        if (holder_) {
            page_->layout()->removeWidget(holder_);
            holder_->hide();
            holder_->setObjectName(QString());
            dropInParts(holder_);
        }
        fresh();
    }
    // The parts still to come are not drawn (the rows they would show may have changed).
    void stop() {
        timer_.stop();
        make_ = nullptr;
        done_ = nullptr;
        next_ = count_ = 0;
    }
    // A row drawn now, after those drawn so far.
    void addNow(QWidget* row) {
        rows_->insertWidget(rows_->count() - 1, row);
        // Shown with the holder now, not at the next turn. A holder not on screen yet (the page being
        // made) shows it with itself: shown before, the row would be styled off the window and
        // styled again at each move that follows.
        if (holder_->isVisible()) row->show();
    }
    // `count` rows made by `make(k)`, k from 0: as many as fill a screen now, the rest in parts;
    // `done` runs once the last is drawn (never for a drawing stopped before).
    void addInParts(std::size_t count, std::function<QWidget*(std::size_t k)> make, std::function<void()> done = {}) {
        stop();
        make_ = std::move(make);
        done_ = std::move(done);
        count_ = count;
        const QScreen* screen = scroll_->screen();
        const int fill = std::max(scroll_->viewport()->height(), screen ? screen->availableGeometry().height() : 1080);
        // No row is measured here: a row's size hint styles it through the application's sheet, and a
        // styled row is styled again at each move that follows (into its part, the part into the
        // page), which cost more than making it. The rows are counted as if each were the lowest.
        const std::size_t screenful = static_cast<std::size_t>(fill / (kLowestRow + kRowGap)) + 1;
        QVBoxLayout* part = nullptr;
        QWidget* box = partBox(part);
        while (next_ < count_ && next_ < screenful) part->addWidget(make_(next_++));
        addNow(box);
        if (next_ < count_) timer_.start();
        else finish();
    }

private:
    // A part keeps the window's turn this short: typing and painting go on between parts.
    static constexpr qint64 kPartMs = 6;
    static constexpr int kRowGap = 4;
    static constexpr int kLowestRow = 32;  // an entry's row: a line of text between its margins

    void fresh() {
        holder_ = new QWidget(page_);
        holder_->setObjectName(QStringLiteral("instRows"));
        rows_ = new QVBoxLayout(holder_);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(kRowGap);
        rows_->addStretch(1);
        static_cast<QVBoxLayout*>(page_->layout())->addWidget(holder_, 1);
        // A widget put in a page already shown stays hidden until the next turn unless shown itself.
        if (page_->isVisible()) holder_->show();
    }
    // Each part's rows share a box of their own: adding a part lays out the parts, not every row
    // drawn so far again.
    static QWidget* partBox(QVBoxLayout*& rows) {
        auto* box = new QWidget;
        rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(kRowGap);
        return box;
    }
    void buildPart() {
        QElapsedTimer took;
        took.start();
        QVBoxLayout* part = nullptr;
        QWidget* box = partBox(part);
        while (next_ < count_ && (part->count() == 0 || took.elapsed() < kPartMs)) part->addWidget(make_(next_++));
        addNow(box);
        if (next_ < count_) timer_.start();
        else finish();
    }
    void finish() {
        const std::function<void()> done = std::move(done_);
        stop();
        if (done) done();
    }
    // The holder's layout goes first, so each row deleted after it is not searched for in it.
    static void dropInParts(QWidget* holder) {
        delete holder->layout();
        QElapsedTimer took;
        took.start();
        const QObjectList children = holder->children();
        for (QObject* child : children) {
            if (took.elapsed() >= kPartMs) {
                QTimer::singleShot(0, holder, [holder] { dropInParts(holder); });
                return;
            }
            delete child;
        }
        holder->deleteLater();
    }

    QScrollArea* scroll_;
    QWidget* page_;              // the scroll area's widget, holding the rows' holder
    QWidget* holder_ = nullptr;  // the rows drawn now
    QVBoxLayout* rows_ = nullptr;
    QTimer timer_;
    std::function<QWidget*(std::size_t)> make_;
    std::function<void()> done_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// The centred grey line of an empty list.
QWidget* greyLine(const QString& text) {
    auto* l = kavlo::label(text, 14, 500, mutedText(), nullptr, {.align = Qt::AlignCenter});
    l->setObjectName(QStringLiteral("instEmptyText"));
    l->setMinimumHeight(80);
    return l;
}

QColor teal() { return kavlo::color(Token::accent); }
QColor green() { return kavlo::color(Token::success); }
QColor red() { return kavlo::color(Token::danger); }
QColor orange() { return kavlo::color(Token::warning); }
QColor slate() { return kavlo::color(Token::inkSoft); }
QColor grey() { return kavlo::color(Token::muted); }
QColor inkText() { return kavlo::color(Token::ink); }
QColor mutedText() { return kavlo::color(Token::muted); }
QColor onFill() { return kavlo::color(Token::onAccent); }

QString money0(double amount, const QString& currency) { return money::format(amount, currency, 0); }
QString money2(double amount, const QString& currency) { return money::format(amount, currency, 2); }

KavloField* amountField(const QString& label, const QIcon& icon, bool figuresOnly) {
    auto* field = new KavloField(kavloInputDecoration(label, icon));
    QLineEdit* edit = field->lineEdit();
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectAllOnFocus(edit);
    if (figuresOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), edit));
    return field;
}

QWidget* cellText(const QString& text, const QColor& colour, int weight, Qt::Alignment align) {
    auto* label = kavlo::label(text, 13, weight, colour, nullptr, {.align = align | Qt::AlignVCenter});
    label->setMinimumWidth(20);
    label->setToolTip(text);
    return label;
}

QFrame* listRow(QFrame* row, bool odd, kavlo::SheetEdge edge) {
    row->setObjectName(QStringLiteral("instRow"));
    kavlo::setSheetLook(row, odd ? kavlo::SheetLook::rowShaded : kavlo::SheetLook::rowCard, edge);
    return row;
}

TapRow::TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    QFrame::mouseReleaseEvent(event);
}

QToolButton* iconButton(kavlo::Icon icon, const QColor& colour, const QString& tip, std::function<void()> onPress) {
    auto* b = new QToolButton;
    b->setIcon(kavlo::icon(icon, colour));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QToolButton::clicked, b, [onPress = std::move(onPress)] { onPress(); });
    return b;
}

void replaceWidget(QWidget*& slot, QWidget* next) {
    if (slot && slot->parentWidget() && slot->parentWidget()->layout()) {
        slot->parentWidget()->layout()->replaceWidget(slot, next);
        // The old part stays in the page until deleted: taking a widget out of a shown window walks
        // the window's whole focus chain, which is long while other tabs are open. Its names go so
        // that nothing finds it meanwhile; it may be running the press that redraws (deleted later).
        slot->hide();
        for (QObject* child : slot->findChildren<QObject*>()) child->setObjectName(QString());
        slot->setObjectName(QString());
        slot->deleteLater();
    }
    slot = next;
}

QString amountLabel(const QString& language, const char* key, const QString& currency) {
    return KavloLocalizations::t(language, key) + QStringLiteral(" (") + currency + QLatin1Char(')');
}

KavloButton* sheetCancel(QWidget* body, const QString& language) {
    auto* cancel = new KavloButton(KavloLocalizations::t(language, "cancel"), [body] { closeKavloModal(body, false); });
    cancel->setVariant(KavloButtonVariant::outline);
    return cancel;
}

KavloButton* sheetSave(const QString& language, std::function<void()> onPress) {
    auto* save = new KavloButton(KavloLocalizations::t(language, "save"), std::move(onPress));
    save->setObjectName(QStringLiteral("instSave"));
    save->setIcon(kavlo::Icon::check);
    return save;
}

void tellRefusal(QWidget* context, const QString& language, InstListError error, const char* fieldKey) {
    const auto t = [&language](const char* key) { return KavloLocalizations::t(language, key); };
    switch (error) {
    case InstListError::blankName:
        showRequiredMissing(context, language, fieldKey ? std::optional<QString>(t(fieldKey)) : std::nullopt);
        return;
    case InstListError::badAmount: showRequiredMissing(context, language, t(fieldKey ? fieldKey : "amount")); return;
    case InstListError::saveFailed: return;
    case InstListError::badDate:
    case InstListError::changed:
    case InstListError::exceedsBalance:
    case InstListError::sameAccount: break;
    }
    const char* key = error == InstListError::badDate          ? "inst_date_unreadable"
                      : error == InstListError::exceedsBalance ? "withdraw_exceeds"
                      : error == InstListError::sameAccount    ? "same_account_transfer"
                                                               : "inst_row_changed";
    KavloSnack snack;
    snack.text = t(key);
    snack.fill = kavlo::color(Token::danger);
    snack.durationMs = 6000;
    showAppSnack(context, snack);
}

void followLists(QWidget* screen, InstitutionState* state, std::function<void()> redraw) {
    if (!state) return;
    auto* later = new RedrawWhenShown(screen, std::move(redraw));
    QObject::connect(state, &InstitutionState::changed, later, [later] { later->request(); });
}

}  // namespace kavlo::institution::staffui

namespace kavlo::institution {

using namespace staffui;
using namespace kavlo::layout;

StaffScreenInputs staffInputsOf(InstitutionScreen& root) {
    StaffScreenInputs in;
    in.state = root.state();
    in.clock = root.services().clock;
    in.language = root.language();
    in.currency = root.currency();
    return in;
}

// ---- List page -------------------------------------------------------------------------------------

InstListPage::InstListPage(StaffScreenInputs inputs, const char* objectName, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(in_.state) {
    setObjectName(QString::fromLatin1(objectName));
}

QString InstListPage::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

void InstListPage::buildFrame(Frame frame) {
    auto* add = new KavloButton(t("add"), std::move(frame.onAdd));
    add->setObjectName(QStringLiteral("instAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    QWidget* bar = frame.bar ? frame.bar : (figures_ = new QWidget);
    RecordSearchBar::Options o;
    o.language = in_.language;
    o.series = books::seriesOf(frame.searchKey);
    o.onChanged = [this](const QString& text) { setSearch(text); };
    searchBar_ = new RecordSearchBar(o);
    searchBar_->setObjectName(QStringLiteral("instSearch"));
    QWidget* header = headerRow(frame.columns, frame.leading, frame.trailing);
    rows_ = new PartedRows(this);
    Column{Row{kavlo::label(t(frame.title), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm), bar,
           frame.searchAboveHeader ? searchBar_ : header, frame.searchAboveHeader ? header : searchBar_, grow(rows_->view())}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    // Rows still to come were made for the lists as they were: a change stops them before its
    // redraw (now, or when the page shows again).
    if (state_) connect(state_.data(), &InstitutionState::changed, rows_, [rows = rows_] { rows->stop(); });
    followLists(this, state_, [this] { redraw(); });
    redraw();
}

void InstListPage::setSearch(const QString& text) {
    search_ = text;
    redraw();
}

void InstListPage::setFigures(const QList<QWidget*>& cards) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap::md);
    for (QWidget* c : cards) row->addWidget(c, 1);
    replaceWidget(figures_, box);
}

void InstListPage::showMatching(const std::vector<Json>& all) {
    searchBar_->setVisible(!all.empty());
    shown_.clear();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].is_object() && (search_.trimmed().isEmpty() || RecordSearch::matches(all[i], search_))) shown_.push_back(i);
}

void InstListPage::fillRows(bool none, const char* emptyKey, std::function<QWidget*(std::size_t, bool)> rowOf) {
    rows_->clear();
    // Said once every row is drawn: the program's benchmark times a page to this line.
    const auto drawn = [name = objectName(), count = shown_.size()] {
        qCDebug(kavloUi).noquote() << "institution list rows drawn:" << name << count;
    };
    if (none || shown_.empty()) {
        rows_->addNow(none ? greyLine(t(emptyKey)) : new SearchEmptyHint(in_.language, search_));
        return drawn();
    }
    rows_->addInParts(shown_.size(), [shown = shown_, rowOf = std::move(rowOf)](std::size_t k) { return rowOf(shown[k], k % 2 == 1); }, drawn);
}

// ---- Detail page -----------------------------------------------------------------------------------

InstDetailPage::InstDetailPage(StaffScreenInputs inputs, const char* objectName, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(in_.state) {
    setObjectName(QString::fromLatin1(objectName));
}

QString InstDetailPage::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

void InstDetailPage::buildFrame(std::initializer_list<std::pair<QString, int>> columns, int leading) {
    side_ = new QWidget;
    auto* history = new QWidget;
    history_ = new PartedRows(this);
    Column{headerRow(columns, leading, 0), grow(history_->view())}.spacing(gap::sm).attach(history);
    Row{side_, grow(history)}.spacing(gap::lg).margins(gap::lg).attach(this);
    if (state_) connect(state_.data(), &InstitutionState::changed, history_, [rows = history_] { rows->stop(); });
    followLists(this, state_, [this] { redraw(); });
    redraw();
}

void InstDetailPage::setSide(int width, QWidget* card, const QList<QWidget*>& actions) {
    auto* side = new QWidget;
    side->setFixedWidth(width);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap::sm);
    column->addWidget(card);
    for (QWidget* action : actions) {
        action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(action);
    }
    column->addStretch(1);
    replaceWidget(side_, side);
}

QFrame* InstDetailPage::balanceCard(const QString& background, const QString& name, const QString& caption, QLabel* value,
                                    const QStringList& lines) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("instBalanceCard"));
    card->setStyleSheet(QStringLiteral("#instBalanceCard{background:%1;border-radius:16px;}").arg(background));
    value->setObjectName(QStringLiteral("instBalanceValue"));
    const auto line = [](const QString& text, int size, int weight) {
        return kavlo::label(text, size, weight, onFill(), nullptr, {.align = Qt::AlignCenter});
    };
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(gap::lg, gap::lg, gap::lg, gap::lg);
    column->setSpacing(gap::xs);
    column->addWidget(line(name, 16, 700));
    column->addWidget(line(caption, 13, 500));
    column->addWidget(value);
    for (const QString& text : lines) column->addWidget(line(text, 13, 500));
    return card;
}

void InstDetailPage::fillHistory(const char* emptyKey, const std::function<void()>& rows) {
    history_->clear();
    entries_.clear();
    rows();
    const auto drawn = [name = objectName(), count = entries_.size()] {
        qCDebug(kavloUi).noquote() << "institution history drawn:" << name << count;
    };
    if (entries_.empty()) {
        history_->addNow(greyLine(t(emptyKey)));
        return drawn();
    }
    // The entries are the page's own copy until the next redraw, which stops the parts first.
    history_->addInParts(entries_.size(), [this](std::size_t k) { return entryRow(entries_[k], k % 2 == 1); }, drawn);
}

void InstDetailPage::addHistoryEntry(kavlo::Icon icon, const QColor& colour, const QString& kind, const Json& entry, const QString& amount) {
    // The note and the date are read when the row is made: reading a thousand dates at once
    // would hold the window as long as making their rows.
    entries_.push_back(Entry{icon, colour, kind, entry, amount});
}

QWidget* InstDetailPage::entryRow(const Entry& entry, bool odd) const {
    auto* row = listRow(new QFrame, odd);
    auto* mark = new QLabel;
    mark->setPixmap(kavlo::icon(entry.icon, entry.colour).pixmap(16, 16));
    mark->setFixedWidth(28);
    const QString date = instDateOpt(entry.entry, "date");
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 12, 6);
    line->addWidget(mark);
    line->addWidget(cellText(entry.kind, entry.colour, 600), 2);
    line->addWidget(cellText(json::field(entry.entry, "note") ? json::text(entry.entry, "note") : QStringLiteral("\u2014"), inkText()), 3);
    line->addWidget(cellText(date == QStringLiteral("\u2014") ? instDateDay(now.date()) : date, mutedText()), 2);
    line->addWidget(cellText(entry.amount, entry.colour, 700, Qt::AlignTrailing), 2);
    return row;
}

}  // namespace kavlo::institution
