/*
 * Turns the stored notification rows of one category into a scrolling list of painted tiles, and
 * clears them on request. The screen's load() takes the rows from the database, showRows() turns
 * them into display rows for the list model, and the delegate measures and paints each one from
 * the model's roles. Measuring and painting share one layout function, so a row's height and the
 * places of its texts agree. The visible page and the clear button follow from whether rows_ is
 * empty, so a change to rows_ has to be followed by showRows().
 */
#include "screens/notifications_screen.h"
#include "ui/kavlo_text.h"

#include "l10n/kavlo_localizations.h"
#include "storage/local_store.h"
#include "services/kavlo_notification_service.h"
#include "models/app_state.h"
#include "services/kavlo_notification_service.h"
#include "storage/local_db.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "ui/kavlo_icons.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {


constexpr int kPadding = 14;
constexpr int kDisc = 40;
constexpr int kDiscGap = 12;

// Reflects r across the vertical centre of within. QRect::right() is the last pixel inside, so no
// extra 1 is needed: with within covering x 0 to 99, a box at 10 to 29 moves to 70 to 89 and stays
// 10 pixels from its edge.
QRect mirrored(const QRect& r, const QRect& within, bool rtl) {
    if (!rtl) return r;
    return QRect(within.left() + within.right() - r.right(), r.top(), r.width(), r.height());
}

// The title's weight depends on the read state, and a heavier title can wrap earlier, so measuring
// and painting have to pass the same flag.
struct TileFonts {
    QFont title;
    QFont body;
    QFont time;
    static TileFonts of(bool read) {
        return {kavlo::kitFont(14.5, read ? 500 : 700), kavlo::kitFont(13, 500), kavlo::kitFont(11.5, 500)};
    }
};

// Where the parts of a tile go (left to right; mirrored for right to left by the caller).
struct TileLayout {
    QRect disc;
    QRect title;
    QRect time;
    QRect body;
    int height = 0;
};

// Reads only the left, right and top of tile; the height is a result, not an input. For a tile 720
// wide at x 0 the disc covers 14 to 53, the texts start at 66 and have 719 - 14 - 66 = 639 pixels.
TileLayout layoutTile(const QRect& tile, const QString& title, const QString& body, const QString& timeAgo, bool read) {
    const TileFonts fonts = TileFonts::of(read);
    TileLayout l;
    l.disc = QRect(tile.left() + kPadding, tile.top() + kPadding, kDisc, kDisc);
    const int textLeft = l.disc.right() + 1 + kDiscGap;
    const int textWidth = std::max(40, tile.right() - kPadding - textLeft);
    const QFontMetrics timeMetrics(fonts.time);
    // Arabic glyphs may reach past their advance: keep a little room.
    const int timeWidth = timeAgo.isEmpty() ? 0 : timeMetrics.horizontalAdvance(timeAgo) + 8;
    // The time takes its own width and a gap of 8 from the title only; the body below uses the
    // full width. With 639 for the texts and a time box of 60 the title wraps at 571, and without
    // a time it gets all 639.
    const int titleWidth = std::max(20, textWidth - (timeWidth > 0 ? timeWidth + 8 : 0));
    const QFontMetrics titleMetrics(fonts.title);
    // The height of 10000 is only room to wrap in; the box that comes back has the height used. A
    // single space is measured for an empty title, so the title still takes up one line.
    const QRect titleBox =
        titleMetrics.boundingRect(QRect(0, 0, titleWidth, 10000), Qt::TextWordWrap, title.isEmpty() ? QStringLiteral(" ") : title);
    l.title = QRect(textLeft, tile.top() + kPadding, titleWidth, titleBox.height());
    l.time = QRect(tile.right() - kPadding - timeWidth + 1, l.title.top() + 1, timeWidth, timeMetrics.height());
    int bottom = l.title.bottom();
    if (!body.isEmpty()) {
        const QFontMetrics bodyMetrics(fonts.body);
        const QRect bodyBox = bodyMetrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, body);
        l.body = QRect(textLeft, l.title.bottom() + 1 + 4, textWidth, bodyBox.height());
        bottom = l.body.bottom();
    }
    // The taller of the disc and the texts decides. With the tile at y 0 the disc ends at 53, so a
    // short title alone gives 53 + 1 + 14 = 68, the least height a tile can have.
    l.height = std::max(l.disc.bottom(), bottom) + 1 + kPadding - tile.top();
    return l;
}

}  // namespace

// ---- Model --------------------------------------------------------------------------------------

void NotificationRowsModel::setRows(std::vector<Row> rows) {
    // A full reset tells the view to drop what it knows of the old rows; the swap has to happen
    // between the two calls, or the view would work with a stale row count.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int NotificationRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NotificationRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case titleRole: return r.title;
    case Qt::AccessibleTextRole: return r.title + QStringLiteral(". ") + r.body + QStringLiteral(". ") + r.timeAgo;
    case bodyRole: return r.body;
    case readRole: return r.read;
    case timeAgoRole: return r.timeAgo;
    case idRole: return r.id;
    default: return {};
    }
}

// ---- Delegate -----------------------------------------------------------------------------------

NotificationTileDelegate::NotificationTileDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

// Narrow rows keep their full width and wide ones are capped: a row 1000 wide gives a tile of 720
// starting at 140. The gap between tiles is taken from the bottom of the row, which is why
// sizeHint() adds kGap back.
QRect NotificationTileDelegate::tileRect(const QRect& rowBox) {
    const int width = std::min(rowBox.width(), kMaxWidth);
    const int left = rowBox.left() + (rowBox.width() - width) / 2;
    return QRect(left, rowBox.top(), width, rowBox.height() - kGap);
}

// Measures at the width the viewport has now, since the height depends on how the texts wrap. The
// 1000 is an arbitrary height that layoutTile() ignores. Below 200 pixels the measuring is done as
// if there were 200, while the returned width is still that of the viewport.
QSize NotificationTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int viewWidth = view_ ? view_->viewport()->width() : kMaxWidth;
    const QRect tile = tileRect(QRect(0, 0, std::max(200, viewWidth), 1000));
    const TileLayout l = layoutTile(tile, index.data(NotificationRowsModel::titleRole).toString(),
                                    index.data(NotificationRowsModel::bodyRole).toString(),
                                    index.data(NotificationRowsModel::timeAgoRole).toString(),
                                    index.data(NotificationRowsModel::readRole).toBool());
    return QSize(viewWidth, l.height + kGap);
}

// Repeats the measuring of sizeHint() with the real row box, so a change of fonts or margins
// belongs in TileFonts and layoutTile(), where both see it. Otherwise texts could run over the
// tile's edge or into the next row.
void NotificationTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const bool read = index.data(NotificationRowsModel::readRole).toBool();
    const QString title = index.data(NotificationRowsModel::titleRole).toString();
    const QString body = index.data(NotificationRowsModel::bodyRole).toString();
    const QString timeAgo = index.data(NotificationRowsModel::timeAgoRole).toString();
    const bool rtl = option.direction == Qt::RightToLeft;

    QRect tile = tileRect(option.rect);
    const TileLayout l = layoutTile(tile, title, body, timeAgo, read);
    tile.setHeight(l.height);

    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.setPen(QPen(QColor::fromRgba(read ? kavlo::rgba(kavlo::Token::hairline) : kavlo::rgba(kavlo::Token::accentBorder)), 1));
    p.setBrush(QColor::fromRgba(read ? kavlo::rgba(kavlo::Token::onAccent) : kavlo::rgba(kavlo::Token::accentTint)));
    p.drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRect disc = mirrored(l.disc, tile, rtl);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(read ? kavlo::rgba(kavlo::Token::neutralFill) : kavlo::rgba(kavlo::Token::accentLine)));
    p.drawEllipse(disc);
    const qreal inset = kDisc * 0.27;
    kavlo::paintIcon(p, QRectF(disc).adjusted(inset, inset, -inset, -inset), kavlo::Icon::notifications,
                     kavlo::color(read ? kavlo::Token::faint : kavlo::Token::accent));

    const TileFonts fonts = TileFonts::of(read);
    // The paragraph direction is the screen's, whatever the first letter of a name or a number is.
    const int align = (rtl ? Qt::AlignRight | Qt::TextForceRightToLeft : Qt::AlignLeft | Qt::TextForceLeftToRight) |
                      Qt::AlignTop | Qt::TextWordWrap;
    p.setFont(fonts.title);
    p.setPen(kavlo::color(kavlo::Token::ink));
    p.drawText(mirrored(l.title, tile, rtl), align, title);
    if (!body.isEmpty()) {
        p.setFont(fonts.body);
        p.setPen(kavlo::color(kavlo::Token::muted));
        p.drawText(mirrored(l.body, tile, rtl), align, body);
    }
    if (!timeAgo.isEmpty()) {
        p.setFont(fonts.time);
        p.setPen(kavlo::color(kavlo::Token::faint));
        p.drawText(mirrored(l.time, tile, rtl),
                   (rtl ? Qt::AlignLeft | Qt::TextForceRightToLeft : Qt::AlignRight | Qt::TextForceLeftToRight) |
                       Qt::AlignTop | Qt::TextDontClip,
                   timeAgo);
    }
    p.restore();
}

// ---- Screen -------------------------------------------------------------------------------------

QString NotificationsScreen::text(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("notifications_"), key);
}

// An unreadable time gives an empty string, and layoutTile() then reserves no room for it. The
// number comes before the unit text whatever the language: five minutes give 5, a space and the
// text of minutesAgo. The justNow case uses no number.
QString NotificationsScreen::timeAgo(const QString& language, const QString& createdAt, timetext::Instant now) {
    const std::optional<timetext::Instant> at = timetext::parseIso(createdAt);
    if (!at) return {};
    const timetext::Elapsed elapsed = timetext::elapsedSince(*at, now);
    const QString count = QString::number(elapsed.count) + u' ';
    switch (elapsed.unit) {
    case timetext::Elapsed::Unit::justNow: return text(language, QStringLiteral("justNow"));
    case timetext::Elapsed::Unit::minutes: return count + text(language, QStringLiteral("minutesAgo"));
    case timetext::Elapsed::Unit::hours: return count + text(language, QStringLiteral("hoursAgo"));
    case timetext::Elapsed::Unit::days: return count + text(language, QStringLiteral("daysAgo"));
    }
    return {};
}

// Builds the widgets once and fills them at the end. The language and the layout direction are
// taken from the state here, and nothing in this code updates them when the locale changes later.
NotificationsScreen::NotificationsScreen(AppState& state, const Clock& clock, LocalStore& store,
                                         NotificationUnreadCount& unread, QString category, QWidget* parent)
    : QWidget(parent), store_(store), unread_(unread), state_(state), clock_(clock), category_(std::move(category)),
      language_(state.locale()) {
    setObjectName(QStringLiteral("notificationsScreen"));
    setLayoutDirection(state_.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::page));
    setPalette(pal);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("notificationsTitleBar"));
    bar->setFixedHeight(60);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 12, 0);
    title_ = kavlo::label(text(language_, QStringLiteral("title")), 18, 800, kavlo::color(kavlo::Token::ink), bar);
    title_->setObjectName(QStringLiteral("notificationsTitle"));
    barRow->addWidget(title_);
    barRow->addStretch();
    clear_ = new QPushButton(text(language_, QStringLiteral("clearAll")), bar);
    clear_->setObjectName(QStringLiteral("clearAllButton"));
    clear_->setFlat(true);
    clear_->setCursor(Qt::PointingHandCursor);
    // In the style below a focused button trades padding for its border: 2 + 4 and 2 + 8 match the
    // plain 6 and 10, so the text does not move when focus arrives.
    clear_->setFont(kavlo::kitFont(13.5, 700));
    // Reached with Tab it shows the pale fill with the teal ring, like the kit's own buttons.
    clear_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 10px; background: "
                                         "transparent; border-radius: 8px; } QPushButton:hover { background: %2; } "
                                         "QPushButton:focus { background: %2; border: 2px solid %1; padding: 4px 8px; }")
                              .arg(kavlo::css(kavlo::Token::accent), kavlo::css(kavlo::Token::accentTint)));
    // The returned task is dropped here. A QCoro task starts at once and runs on after its handle
    // is gone, so the click handler returns while the dialog is still open.
    connect(clear_, &QPushButton::clicked, this, [this] { clearAll(); });
    barRow->addWidget(clear_);
    col->addWidget(bar);

    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePal = rule->palette();
    rulePal.setColor(QPalette::Window, kavlo::color(kavlo::Token::divider));
    rule->setPalette(rulePal);
    col->addWidget(rule);

    body_ = new QStackedWidget(this);
    col->addWidget(body_, 1);

    empty_ = new QWidget(body_);
    auto* emptyState = new KavloEmptyState(kavlo::Icon::notifications, text(language_, QStringLiteral("empty")), empty_);
    emptyState->setObjectName(QStringLiteral("notificationsEmpty"));
    emptyState->setDetail(text(language_, QStringLiteral("emptyDesc")));
    kavlo::layout::Column{kavlo::layout::Stretch{}, emptyState, kavlo::layout::Stretch{}}.spacing(0).attach(empty_);
    body_->addWidget(empty_);

    // The list sits inside a margin so the tiles keep off the panel's edges.
    auto* listBox = new QWidget(body_);
    auto* listBoxLayout = new QVBoxLayout(listBox);
    listBoxLayout->setContentsMargins(16, 16, 16, 6);
    list_ = new QListView(listBox);
    listBoxLayout->addWidget(list_);
    list_->setObjectName(QStringLiteral("notificationsList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The tiles are display only, so they take no selection, focus or edits. Their heights differ
    // with the wrapping, hence the pixel scrolling and the non-uniform sizes below; Adjust lays
    // the rows out again when the width changes.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->viewport()->setAutoFillBackground(false);
    // A view owns neither its model nor its delegate; both get list_ as parent and go away with
    // it.
    model_ = new NotificationRowsModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new NotificationTileDelegate(list_));
    body_->addWidget(listBox);

    // Comes last because it ends in showRows(), which uses clear_, body_, list_ and model_.
    load();
}

// The rows are read before they are marked, since marking first would return them as read and
// leave no tile highlighted. The count is asked for last, so it already reflects the marking. When
// reading fails the list is empty; when only marking or counting fails, the rows already read are
// still shown and unread_ is not set.
void NotificationsScreen::load() {
    loading_ = true;
    std::vector<Json> rows;
    try {
        LocalDb& db = store_.mainDb();
        rows = db.loadNotifications(category_);
        db.markAllNotificationsRead(category_);
        unread_.set(db.unreadNotificationCount());
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "reading the notifications failed:" << e.what();
        // A database that cannot be read shows nothing and changes no count.
    }
    rows_ = std::move(rows);
    loading_ = false;
    showRows();
}

// Takes the time once, so that the ages in the list are measured from the same moment. Only an
// is_read of exactly 1 counts as read.
void NotificationsScreen::showRows() {
    const timetext::Instant now = clock_.now();
    std::vector<NotificationRowsModel::Row> shown;
    shown.reserve(rows_.size());
    for (const Json& r : rows_) {
        shown.push_back({json::integer(r, "id"), json::text(r, "title"), json::text(r, "body"),
                         json::integer(r, "is_read") == 1, timeAgo(language_, json::text(r, "created_at"), now)});
    }
    model_->setRows(std::move(shown));
    clear_->setVisible(!rows_.empty());
    // The stack's page is the box around the list, not list_ itself, so the parent has to be named
    // here.
    body_->setCurrentWidget(rows_.empty() ? empty_ : list_->parentWidget());
}

bool NotificationsScreen::showsEmptyState() const { return body_->currentWidget() == empty_; }

QString NotificationsScreen::titleText() const { return title_->text(); }

// The database is changed first and the screen after it, so a failed delete leaves the rows in
// view.
QCoro::Task<> NotificationsScreen::clearAll() {
    const QPointer<NotificationsScreen> self(this);
    const QString language = language_;
    const QString category = category_;
    // Built as a named value: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<QWidget*()> build = [language]() -> QWidget* {
        KavloDialog::Options o;
        o.title = text(language, QStringLiteral("confirmClear"));
        o.icon = kavlo::icon(kavlo::Icon::warning);
        o.accent = kavlo::color(kavlo::Token::danger);
        o.maxWidth = 420;
        auto* cancel = new KavloButton(text(language, QStringLiteral("cancel")));
        cancel->setObjectName(QStringLiteral("clearCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        auto* yes = new QPushButton(text(language, QStringLiteral("yes")));
        yes->setObjectName(QStringLiteral("clearYes"));
        yes->setCursor(Qt::PointingHandCursor);
        yes->setFont(kavlo::kitFont(13.5, 700));
        yes->setMinimumHeight(42);
        yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                          "border-radius: 10px; padding: 0 20px; } QPushButton:hover { background: "
                                          "%3; } QPushButton:pressed { background: %4; }")
                               .arg(kavlo::css(kavlo::Token::danger), kavlo::css(kavlo::Token::onAccent), kavlo::css(kavlo::Token::dangerHover), kavlo::css(kavlo::Token::dangerPressed)));
        o.actions = {cancel, yes};
        auto* dialog = new KavloDialog(o);
        // The flag given to closeKavloModal() is the answer awaited below: false from cancel, true
        // from yes.
        cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
        QObject::connect(yes, &QPushButton::clicked, dialog, [dialog] { closeKavloModal(dialog, true); });
        return dialog;
    };
    const QVariant answer = co_await showKavloDialogValue(this, std::move(build));
    // An answer without a valid value counts as a no, just like false, so only the yes button
    // leads to the delete.
    if (!answer.isValid() || !answer.toBool()) co_return;
    try {
        store_.mainDb().clearAllNotifications(category);
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "clearing the notifications failed:" << e.what();
        co_return;  // nothing was deleted: the rows stay as shown
    }
    if (!self) co_return;
    self->rows_.clear();
    self->showRows();
}
