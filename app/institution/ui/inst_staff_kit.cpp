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
#include "utils/money.h"
#include "widgets/record_search_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavlo::institution::staffui {

using namespace kavlo::layout;

namespace {

// The rows' column inside a scroll area; `rows` is set to its layout.
QWidget* scrolledRows(QVBoxLayout*& rows) {
    auto* inner = new QWidget;
    rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    return scroll;
}

void clearRows(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the screen's children at once: a finder run before the next event loop turn
            // sees only the rows drawn now.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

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
QColor rowBorder() { return kavlo::color(Token::hairline); }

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

QFrame* listRow(QFrame* row, bool odd, const QColor& border) {
    row->setObjectName(QStringLiteral("instRow"));
    row->setStyleSheet(QStringLiteral("#instRow{background:%1;border:1px solid %2;border-radius:10px;}")
                           .arg(kavlo::css(odd ? Token::rowFill : Token::card), border.name(QColor::HexArgb)));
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
        slot->hide();
        slot->setParent(nullptr);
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
    Column{Row{kavlo::label(t(frame.title), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm), bar,
           frame.searchAboveHeader ? searchBar_ : header, frame.searchAboveHeader ? header : searchBar_, grow(scrolledRows(rows_))}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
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

void InstListPage::fillRows(bool none, const char* emptyKey, const std::function<QWidget*(std::size_t, bool)>& rowOf) {
    clearRows(rows_);
    if (none) rows_->addWidget(greyLine(t(emptyKey)));
    else if (shown_.empty()) rows_->addWidget(new SearchEmptyHint(in_.language, search_));
    for (std::size_t k = 0; k < shown_.size(); ++k) rows_->addWidget(rowOf(shown_[k], k % 2 == 1));
    rows_->addStretch(1);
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
    Column{headerRow(columns, leading, 0), grow(scrolledRows(history_))}.spacing(gap::sm).attach(history);
    Row{side_, grow(history)}.spacing(gap::lg).margins(gap::lg).attach(this);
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
    clearRows(history_);
    entries_ = 0;
    rows();
    if (entries_ == 0) history_->addWidget(greyLine(t(emptyKey)));
    history_->addStretch(1);
}

void InstDetailPage::addHistoryEntry(kavlo::Icon icon, const QColor& colour, const QString& kind, const Json& entry, const QString& amount) {
    auto* row = listRow(new QFrame, entries_++ % 2 == 1, rowBorder());
    auto* mark = new QLabel;
    mark->setPixmap(kavlo::icon(icon, colour).pixmap(16, 16));
    mark->setFixedWidth(28);
    const QString date = instDateOpt(entry, "date");
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 12, 6);
    line->addWidget(mark);
    line->addWidget(cellText(kind, colour, 600), 2);
    line->addWidget(cellText(json::field(entry, "note") ? json::text(entry, "note") : QStringLiteral("\u2014"), inkText()), 3);
    line->addWidget(cellText(date == QStringLiteral("\u2014") ? instDateDay(now.date()) : date, mutedText()), 2);
    line->addWidget(cellText(amount, colour, 700, Qt::AlignTrailing), 2);
    history_->addWidget(row);
}

}  // namespace kavlo::institution
