/*
 * Builds and paints the pieces of the desktop pages, from the top bar and figure cards to tables,
 * the tool strip and the centred pop-up sheet. Callers pass texts, icons and callbacks to the
 * constructors; a click or key press then runs the stored callback, and the widgets hold no
 * business data beyond what they show. Widths mostly come from the surrounding layout, so texts
 * are elided or scaled instead of pushing their neighbours. The one piece of shared state is the
 * factory for private amounts, which has to be set before the cards that should use it are built.
 * The sheet is a coroutine that resumes its caller when the modal ends.
 */
#include "screens/desktop/desktop_blocks.h"

#include "widgets/private_amount.h"

#include "ui/kavlo_badge.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

using namespace kavlo;

namespace {

// Created empty on first use, so no start-up order between source files matters. While it stays
// empty, DesktopKpiCard falls back to its plain amount text.
PrivateAmountFactory& privateAmountFactory() {
    static PrivateAmountFactory factory;
    return factory;
}



bool rtlOf(const QWidget* w) { return w->layoutDirection() == Qt::RightToLeft; }

// A box of `width` at the start edge (mirrored in right-to-left layouts).
QRectF startBox(const QWidget* w, qreal x, qreal y, qreal width, qreal height) {
    // Mirrors x around the widget's width. With a widget 200 wide, a 20 px box at x 14 lands at
    // 200 - 14 - 20 = 166, which is again 14 px from the start edge.
    if (rtlOf(w)) return QRectF(w->width() - x - width, y, width, height);
    return QRectF(x, y, width, height);
}

}  // namespace

namespace desktop {

// An empty result is what makes DesktopIconBox draw no badge, so zero and negative counts hide it.
// 99 is still shown as a number, 100 becomes "99+".
QString badgeText(int unread) {
    if (unread <= 0) return {};
    if (unread < 100) return QString::number(unread);
    return QStringLiteral("99+");
}

// Month and day are padded to two digits and the year is not: 5 March 2024 gives "2024-03-05". An
// invalid date has zero for all three parts and gives "0-00-00".
QString dateText(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace desktop

// Replaces the factory for cards built from now on. A DesktopKpiCard asks for it once, in its
// constructor, so cards that already exist keep the amount widget they have.
void setPrivateAmountFactory(PrivateAmountFactory factory) { privateAmountFactory() = std::move(factory); }

// --- ElidedLabel ---

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color) {
    // The height is fixed by the font while the width may shrink below the hint, down to the zero
    // of minimumSizeHint().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    text_ = text;
    // The size hint is measured from the text, so the layout has to be told to ask again; update()
    // alone would repaint the new text in the old width.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(font_);
    return {fm.horizontalAdvance(text_) + 2, fm.height()};
}

// Zero width lets a layout squeeze the label as far as it needs; paintEvent() then shortens the
// text with an ellipsis.
QSize ElidedLabel::minimumSizeHint() const { return {0, QFontMetrics(font_).height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_);
    const QFontMetrics fm(font_);
    // Shortened before any direction marks are added, so the ellipsis cannot cut off the closing
    // mark.
    QString shown = fm.elidedText(text_, Qt::ElideRight, width());
    if (ltr_) {
        p.setLayoutDirection(Qt::LeftToRight);
        // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the run in its own
        // order whatever the direction around it.
        shown = QChar(0x2066) + shown + QChar(0x2069);
    } else {
        shown = kavlo::forPainter(shown, layoutDirection());
    }
    // visualAlignment() below resolves leading and trailing to an absolute side from the widget's
    // direction. The painter then does not flip it a second time, even where its own direction was
    // set to left-to-right above.
    Qt::Alignment a = alignment_;
    // Leading and trailing follow the widget's direction; forced left-to-right text keeps it.
    p.drawText(rect(), static_cast<int>(QStyle::visualAlignment(layoutDirection(), a)), shown);
}

// --- icon boxes (bell, gear, tool strip buttons) ---

class DesktopIconBox : public QWidget {
public:
    DesktopIconBox(const QString& icon, QColor iconColor, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), icon_(icon), iconColor_(iconColor), onTap_(std::move(onTap)) {
        setFixedSize(38, 38);
        setCursor(Qt::PointingHandCursor);
        // Asks Qt for the hover events that event() below turns into repaints.
        setAttribute(Qt::WA_Hover);
        // A tool is reached with Tab (a teal ring) and pressed with Enter or Space.
        setFocusPolicy(Qt::StrongFocus);
    }
    void setBadge(const QString& badge) {
        badge_ = badge;
        update();
    }
    QString badge() const { return badge_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the 1 px outline on pixel centres, so it stays sharp
        // and inside the widget. The focus ring is 2 px wide and is drawn another half pixel in,
        // for the same reason.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(hasFocus() ? QPen(kavlo::color(kavlo::Token::accent), 2) : QPen(kavlo::color(kavlo::Token::hairline), 1));
        p.setBrush(underMouse() || hasFocus() ? kavlo::color(kavlo::Token::hoverFill) : kavlo::color(kavlo::Token::card));
        p.drawRoundedRect(hasFocus() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, 11, 11);
        const QRectF iconBox(9, 9, 20, 20);
        kavlo::paintIcon(p, iconBox, kavlo::iconNamedOr(icon_), iconColor_);
        if (!badge_.isEmpty()) {
            // A mint circle whose top-right corner lies 5 px above and to the right of the icon's.
            QFont f = kitFont(8, 900);
            const QFontMetricsF fm(f);
            // At least 15 by 15, so one digit sits in a circle; a wider text such as "99+"
            // stretches it to a pill that grows leftwards. The icon ends at x 29 and starts at y
            // 9, so the badge's right edge stays at 34 and its top at 4, within the 38 px box.
            const qreal w = std::max<qreal>(15, fm.horizontalAdvance(badge_) + 4);
            const qreal h = std::max<qreal>(15, fm.height() + 4);
            const QRectF b(iconBox.right() + 5 - w, iconBox.top() - 5, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(kavlo::color(kavlo::Token::mint));
            p.drawRoundedRect(b, h / 2, h / 2);
            p.setPen(kavlo::color(kavlo::Token::onAccent));
            p.setFont(f);
            p.drawText(b, Qt::AlignCenter, badge_);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Decided on release and only inside the box, so a press can be called off by dragging
        // away before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Repeats from a held key are left to the base class, so holding Enter runs the tap once.
        if (!e->isAutoRepeat() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
            e->accept();
            if (onTap_) {
                // Running the member directly would destroy the function during its own call if
                // the tap deletes this box; the local copy lives until the call returns.
                auto tap = onTap_;  // the tap may rebuild the strip this box is in
                tap();
            }
            return;
        }
        QWidget::keyPressEvent(e);
    }
    // Hover and focus both change the fill and the outline. update() merely schedules the paint,
    // so paintEvent() reads underMouse() and hasFocus() after the base class has handled the
    // event.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave || e->type() == QEvent::FocusIn ||
            e->type() == QEvent::FocusOut)
            update();
        return QWidget::event(e);
    }

private:
    QString icon_;
    QColor iconColor_;
    std::function<void()> onTap_;
    QString badge_;
};

// --- DesktopTopbar ---

namespace {

// Shows the shop's picture if the path names a file that loads as an image. An empty path, a
// missing file or an unreadable picture leaves the pixmap null, and the icon is painted on a
// tinted square in its place.
class LogoSquare : public QWidget {
public:
    LogoSquare(const QString& icon, const QString& logoPath, QWidget* parent) : QWidget(parent), icon_(icon) {
        setFixedSize(48, 48);
        if (!logoPath.isEmpty() && QFileInfo(logoPath).isFile()) image_ = QPixmap(logoPath);
    }
    bool showsImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 14, 14);
        if (!image_.isNull()) {
            p.setClipPath(clip);
            // Covers the square.
            const QPixmap scaled = image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // The scaled picture is at least as large as the square, so the offsets are zero or
            // negative and the clip trims the overflow evenly. A 100 by 50 picture becomes 96 by
            // 48 and is drawn from x -24, losing 24 px on either side.
            p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
            return;
        }
        p.fillPath(clip, kavlo::color(kavlo::Token::accent, 0.12));
        kavlo::paintIcon(p, QRectF(11, 11, 26, 26), kavlo::iconNamedOr(icon_), kavlo::color(kavlo::Token::accent));
    }

private:
    QString icon_;
    QPixmap image_;
};

}  // namespace

// Lays out three parts in a row: logo with texts, date chip, and the two tool buttons. The options
// are read here once; afterwards setUnreadCount() is the way to change what the bar shows.
DesktopTopbar::DesktopTopbar(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("desktopTopbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Start part.
    auto* start = new QWidget(this);
    // Ignored takes the content's width out of the calculation. With stretch 1 here and on the end
    // part, both receive the same width; otherwise a long title would push the date chip off
    // centre.
    start->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* startRow = new QHBoxLayout(start);
    startRow->setContentsMargins(0, 0, 0, 0);
    startRow->setSpacing(14);
    auto* logo = new LogoSquare(options_.icon, options_.logoPath, start);
    // Recorded from the loaded picture and not from the path, so a path that gives no image counts
    // as no logo.
    showsLogo_ = logo->showsImage();
    startRow->addWidget(logo);
    auto* texts = new QWidget(start);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    auto* title = new ElidedLabel(options_.title, kitFont(22, 800), kavlo::color(kavlo::Token::ink), texts);
    title->setObjectName(QStringLiteral("topbarTitle"));
    auto* subtitle = new ElidedLabel(options_.subtitle, kitFont(13, 500), kavlo::color(kavlo::Token::muted), texts);
    subtitle->setObjectName(QStringLiteral("topbarSubtitle"));
    textColumn->addWidget(title);
    textColumn->addWidget(subtitle);
    // A subtitle that would say the title again (a shop without a name is titled by its page) is left out.
    subtitle->setVisible(!options_.subtitle.trimmed().isEmpty() && options_.subtitle.trimmed() != options_.title.trimmed());
    startRow->addWidget(texts, 1);
    row->addWidget(start, 1);

    // The date chip, centred between two parts of equal width.
    auto* chip = new QWidget(this);
    chip->setObjectName(QStringLiteral("topbarDateChip"));
    chip->setAttribute(Qt::WA_StyledBackground, true);
    // The rule is tied to the chip's object name, so its border and background are not passed on
    // to the labels inside.
    chip->setStyleSheet(QStringLiteral("#topbarDateChip { background: %1; border: 1px solid %2; border-radius: 12px; }").arg(kavlo::css(kavlo::Token::card), kavlo::css(kavlo::Token::hairline)));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(14, 9, 14, 9);
    chipRow->setSpacing(8);
    auto* calendar = new QLabel(chip);
    // Painted once while the bar is built, in the muted colour in force at that moment.
    calendar->setPixmap([] {
        QPixmap pm(15, 15);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        kavlo::paintIcon(p, QRectF(0, 0, 15, 15), kavlo::Icon::calendarToday, kavlo::color(kavlo::Token::muted));
        return pm;
    }());
    chipRow->addWidget(calendar);
    dateLabel_ = new QLabel(desktop::dateText(options_.date.date()), chip);
    dateLabel_->setFont(kitFont(13, 600));
    dateLabel_->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(kavlo::css(kavlo::Token::ink)));
    dateLabel_->setLayoutDirection(Qt::LeftToRight);
    chipRow->addWidget(dateLabel_);
    row->addWidget(chip, 0, Qt::AlignVCenter);

    // End part.
    auto* end = new QWidget(this);
    end->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* endRow = new QHBoxLayout(end);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->setSpacing(8);
    // Takes up the spare width, which pushes both buttons to the end edge.
    endRow->addStretch(1);
    bell_ = new DesktopIconBox(QStringLiteral("notifications"), kavlo::color(kavlo::Token::muted), options_.onNotifications, end);
    bell_->setObjectName(QStringLiteral("topbarBell"));
    gear_ = new DesktopIconBox(QStringLiteral("settings"), kavlo::color(kavlo::Token::muted), options_.onSettings, end);
    gear_->setObjectName(QStringLiteral("topbarSettings"));
    endRow->addWidget(bell_);
    endRow->addWidget(gear_);
    row->addWidget(end, 1);

    setMinimumHeight(52);
}

// The count goes through badgeText(), so 0 clears a badge shown earlier. setBadge() repaints the
// bell by itself.
void DesktopTopbar::setUnreadCount(int unread) { bell_->setBadge(desktop::badgeText(unread)); }

QWidget* DesktopTopbar::bellButton() const { return bell_; }
QWidget* DesktopTopbar::settingsButton() const { return gear_; }
QString DesktopTopbar::dateShown() const { return dateLabel_->text(); }
QString DesktopTopbar::badgeShown() const { return bell_->badge(); }

// --- KPI cards ---

DesktopKpiCard::DesktopKpiCard(DesktopKpi kpi, std::function<void(const QString&)> onTap, QWidget* parent)
    : KavloCard(nullptr, parent), kpi_(std::move(kpi)), onTap_(std::move(onTap)) {
    // A highlighted card is filled with the accent colour, so the icon, label and figure below
    // each switch to the colour meant for use on it. Changing one of these choices means checking
    // the others.
    setObjectName(QStringLiteral("desktopKpiCard"));
    const bool hi = highlighted();
    setRadius(18);
    setElevation(Elevation::faint);
    if (hi) {
        setColor(kavlo::color(kavlo::Token::accent));
        setBorderColor(kavlo::color(kavlo::Token::accent));
    }
    // The value's box is 44 high, its middle where the figure's line sits, 13 under the icon row.
    setInset(QMargins(20, 20, 20, 12));
    auto* content = new QWidget;
    auto* badge = new KavloBadge(kavlo::iconNamedOr(kpi_.icon), iconColor(), KavloBadge::Look{39, 9, 11, 0}, content);
    badge->setObjectName(QStringLiteral("kpiIcon"));
    badge->setFill(hi ? kavlo::color(kavlo::Token::onAccent, 0.15) : kavlo::color(kavlo::Token::accentContainer));
    auto* label = new ElidedLabel(kpi_.label, kitFont(12.5, 700),
                                  hi ? kavlo::color(kavlo::Token::onAccent, 0.9) : kavlo::color(kavlo::Token::muted), content);
    label->setObjectName(QStringLiteral("kpiLabel"));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QColor valueColor = hi ? kavlo::color(kavlo::Token::onAccent) : kavlo::color(kavlo::Token::ink);
    // Both a privacy id and a registered factory are needed for a private amount; if either is
    // missing the figure is shown plainly. The factory must return a widget, because value_ is
    // used right after without a null check.
    if (!kpi_.privacyId.isEmpty() && privateAmountFactory()) {
        value_ = privateAmountFactory()(kpi_.value, kpi_.label, kpi_.privacyId, kitFont(26, 900), valueColor, content);
    } else {
        // Scaled down when it does not fit the width.
        auto* value = new FittedAmountText(kitFont(26, 900), valueColor, content);
        value->setText(kpi_.value);
        value_ = value;
    }
    value_->setObjectName(QStringLiteral("kpiValue"));
    value_->setFixedHeight(44);
    // Together with the fixed height, this makes both kinds of value widget behave alike: the
    // card's width decides their width, and a long figure does not widen the card.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    using namespace kavlo::layout;
    Column{Row{badge, grow(label)}.spacing(10), Space{13}, value_}.spacing(0).attach(content);
    setChild(content);
    if (tappable()) {
        // Passes the card's key on, so that one callback shared by a whole row can tell which card
        // was tapped.
        setOnTap([this] { onTap_(kpi_.key); });
    }
}

// The order matters: a highlighted card needs the on-accent colour even when its value is zero.
// The value is compared as text, so "0" is muted while "0.00" keeps the accent colour.
QColor DesktopKpiCard::iconColor() const {
    if (highlighted()) return kavlo::color(kavlo::Token::onAccent);
    if (kpi_.label == QLatin1String("Low Stock") || kpi_.value == QLatin1String("0")) return kavlo::color(kavlo::Token::muted);
    return kavlo::color(kavlo::Token::accent);
}

DesktopKpiRow::DesktopKpiRow(const QList<DesktopKpi>& kpis, std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("desktopKpiRow"));
    // The callback is copied into each card; as children of the row, the cards are deleted with
    // it.
    for (const DesktopKpi& kpi : kpis) cards_.append(new DesktopKpiCard(kpi, onTap, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Of the 128 px, the card's insets take 20 and 12, the value box 44 and the gap 13, which leaves
// 39 for the icon row. Change one of these and this height has to follow.
QSize DesktopKpiRow::sizeHint() const { return {600, 128}; }
QSize DesktopKpiRow::minimumSizeHint() const { return {100, 128}; }

void DesktopKpiRow::resizeEvent(QResizeEvent*) { place(); }

// Positions the cards by hand, since the row has no layout; it runs on every resize. All slots are
// equally wide, and an empty row returns before the division.
void DesktopKpiRow::place() {
    const int n = static_cast<int>(cards_.size());
    if (n == 0) return;
    const qreal slot = width() / qreal(n);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < n; ++i) {
        // Each slot but the last leaves 16 px at its end edge.
        const qreal w = i < n - 1 ? slot - 16 : slot;
        // For four cards in 1000 px the slot is 250: three cards are 234 wide and the last is 250.
        // Left to right they start at 0, 250, 500 and 750. Right to left the first starts at 1000
        // - 0 - 234 = 766 and the last at 0.
        const qreal x = rtl ? width() - (i * slot) - w : i * slot;
        cards_[i]->setGeometry(QRectF(x, 0, w, height()).toRect());
    }
}

// --- DesktopPanel ---

namespace {

// The small text link in a panel's title row. It sizes itself to its label plus 10 px on each
// side, tints its background under the mouse, and runs the callback on a left release inside its
// bounds.
class TextButton : public QWidget {
public:
    TextButton(const QString& label, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), label_(label), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setObjectName(QStringLiteral("panelTrailing"));
    }
    QSize sizeHint() const override {
        return {QFontMetrics(kitFont(13, 700)).horizontalAdvance(label_) + 20, 30};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(kavlo::color(kavlo::Token::accent, 0.08));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        p.setFont(kitFont(13, 700));
        p.setPen(kavlo::color(kavlo::Token::accentText));
        p.drawText(rect(), Qt::AlignCenter, label_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }

private:
    QString label_;
    std::function<void()> onTap_;
};

}  // namespace

// Stacks a title row above the given child inside one card. The child may be null, which leaves
// just the title row; otherwise it is reparented into the card and deleted with it.
DesktopPanel::DesktopPanel(const QString& title, const QString& icon, QWidget* child, std::optional<Trailing> trailing,
                           QWidget* parent)
    : KavloCard(nullptr, parent), child_(child) {
    setObjectName(QStringLiteral("desktopPanel"));
    setRadius(18);
    setInset(18);
    setElevation(Elevation::faint);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(9);
    titleRow->addWidget(new kavlo::IconView(kavlo::iconNamedOr(icon), 19, kavlo::color(kavlo::Token::accent), content));
    auto* titleLabel = new ElidedLabel(title, kitFont(16, 800), kavlo::color(kavlo::Token::ink), content);
    titleLabel->setObjectName(QStringLiteral("panelTitle"));
    // The stretch gives the title the spare width, which puts the trailing button at the end edge
    // and lets a long title shorten before the button does.
    titleRow->addWidget(titleLabel, 1);
    if (trailing) {
        trailing_ = new TextButton(trailing->label, trailing->onTap, content);
        titleRow->addWidget(trailing_);
    }
    column->addLayout(titleRow);
    if (child_) {
        child_->setParent(content);
        column->addWidget(child_);
    }
    setChild(content);
}

// --- DesktopActionButton ---

DesktopActionButton::DesktopActionButton(const QString& label, const QString& icon, const QColor& color,
                                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(label), icon_(icon), color_(color), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("desktopActionButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height is 13 px above and below the taller of the 20 px icon and the text, so it is at least
// 46.
QSize DesktopActionButton::sizeHint() const {
    const int text = QFontMetrics(kitFont(14, 700)).height();
    return {14 + 20 + 12 + QFontMetrics(kitFont(14, 700)).horizontalAdvance(label_) + 20 + 14, 13 + std::max(20, text) + 13};
}

void DesktopActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Kept as a colour of its own because it is used twice: to paint the background, and blended
    // over the card colour to pick a readable ink. Hovering changes its strength, so the ink is
    // worked out again at each paint.
    QColor fill = color_;
    fill.setAlphaF(hovered_ ? 0.14f : 0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // The label and its marks keep body-text contrast on the tinted card (the accent alone is dim
    // on the dark theme's cards).
    const QColor ink = kavlo::readableOn(color_, kavlo::blendOver(fill, kavlo::color(kavlo::Token::card)));
    const qreal cy = height() / 2.0;
    kavlo::paintIcon(p, startBox(this, 14, cy - 10, 20, 20), kavlo::iconNamedOr(icon_), ink);
    QColor chevron = ink;
    chevron.setAlphaF(0.6f);
    // At the end edge, pointing onwards: left in Arabic, right in French and English.
    const bool rtl = rtlOf(this);
    const QRectF chevronBox = rtl ? QRectF(14, cy - 10, 20, 20) : QRectF(width() - 34, cy - 10, 20, 20);
    kavlo::paintIcon(p, chevronBox, rtl ? kavlo::Icon::chevronLeft : kavlo::Icon::chevronRight, chevron);
    // What remains after edges, icon, gap and chevron: a button 300 px wide leaves 216 px for the
    // label. The lower bound of 0 keeps a very narrow button from passing a negative width on.
    const qreal labelWidth = std::max<qreal>(0, width() - 14 - 20 - 12 - 20 - 14 - 4);
    const QFont f = kitFont(14, 700);
    p.setFont(f);
    p.setPen(ink);
    // Absolute: in a right-to-left painter a plain AlignRight would mean the left.
    p.drawText(startBox(this, 14 + 20 + 12, 0, labelWidth, height()),
               static_cast<int>(Qt::AlignVCenter | Qt::AlignAbsolute | (rtlOf(this) ? Qt::AlignRight : Qt::AlignLeft)),
               QFontMetricsF(f).elidedText(label_, Qt::ElideRight, labelWidth));
}

void DesktopActionButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}
// Hover is kept in a flag set by the enter and leave events; both schedule a repaint, as the fill
// strength depends on it.
void DesktopActionButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}
void DesktopActionButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

// --- DesktopEmptyHint ---

DesktopEmptyHint::DesktopEmptyHint(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopEmptyHint"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 32);
    label_ = new QLabel(text, this);
    label_->setAlignment(Qt::AlignCenter);
    // Lets a long hint break over several lines inside a narrow panel.
    label_->setWordWrap(true);
    label_->setFont(kitFont(13.5, 500));
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(kavlo::css(kavlo::Token::muted)));
    column->addWidget(label_);
}

QString DesktopEmptyHint::text() const { return label_->text(); }

// --- vertical tool strip ---

// ---- DesktopSideBySide -------------------------------------------------------

DesktopSideBySide::DesktopSideBySide(QWidget* main, QWidget* side, QWidget* parent)
    : QWidget(parent), main_(main), sidePart_(side) {
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(16);
    main->setParent(this);
    side->setParent(this);
    layout_->addWidget(main, 1);
    layout_->addWidget(side, 0);
    // Sets an arrangement at once, before any resize event has arrived.
    apply(width());
}

void DesktopSideBySide::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    apply(e->size().width());
}

// Puts the two parts next to each other from kAtLeast px upwards, that width included, and one
// above the other below it. It is called on every resize but changes the layout only when the
// width crosses that limit.
void DesktopSideBySide::apply(int w) {
    const bool side = w >= kAtLeast;
    // The applied_ flag forces the first call through, since side_ may already hold the matching
    // value although nothing has been set on the layout yet.
    if (side == side_ && applied_) return;
    applied_ = true;
    side_ = side;
    layout_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (side) {
        // A fixed width sets both the minimum and the maximum, so the stacked branch has to undo
        // both or the side part would stay narrow there.
        sidePart_->setFixedWidth(kSideWidth);
        // Aligned to the top, each part keeps its own height; the stacked branch clears the
        // alignment so that both fill the width again.
        layout_->setAlignment(main_, Qt::AlignTop);
        layout_->setAlignment(sidePart_, Qt::AlignTop);
    } else {
        sidePart_->setMinimumWidth(0);
        sidePart_->setMaximumWidth(QWIDGETSIZE_MAX);
        layout_->setAlignment(main_, Qt::Alignment());
        layout_->setAlignment(sidePart_, Qt::Alignment());
    }
}

// ---- DesktopTableRow ----------------------------------------------------------

DesktopTableRow::DesktopTableRow(const QStringList& cells, bool header, const QColor& valueColour, std::function<void()> onTap,
                                 QWidget* parent)
    : KavloListRow(parent), cells_(cells) {
    if (onTap) setOnTap(std::move(onTap));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, header ? 4 : 8, 10, header ? 4 : 8);
    row->setSpacing(10);
    // The cells ignore their text width, so these shares alone set the columns, and header and
    // rows of equal width line up. A row 390 px wide has 350 left after margins and spacing, split
    // into 100, 150 and 100.
    const int stretch[3] = {2, 3, 2};
    // Always makes three cells. value(i) gives an empty text where the list is shorter, and
    // further entries are not shown.
    for (int i = 0; i < 3; ++i) {
        ElidedLabel* cell;
        if (header) cell = new ElidedLabel(cells.value(i), kitFont(12, 700), kavlo::color(Token::muted), this);
        else if (i == 2) cell = new ElidedLabel(cells.value(i), kitFont(13.5, 800), valueColour, this);
        else cell = new ElidedLabel(cells.value(i), kitFont(13.5, 500), kavlo::color(Token::ink), this);
        cell->setObjectName(QStringLiteral("cell%1").arg(i));
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (i == 2) cell->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        row->addWidget(cell, stretch[i]);
    }
}

// Returns a box without a parent, which the caller has to place. The header and rows are
// reparented to it and go when it goes; the header must not be null, while an empty list of rows
// leaves the header and its line.
QWidget* desktopTable(DesktopTableRow* header, const QList<DesktopTableRow*>& rows) {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header->setParent(box);
    column->addWidget(header);
    auto* line = new QWidget(box);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kavlo::css(Token::hairline)));
    column->addWidget(line);
    for (DesktopTableRow* row : rows) {
        row->setParent(box);
        column->addWidget(row);
    }
    return box;
}

// ---- DesktopVerticalToolbar ---------------------------------------------------

DesktopVerticalToolbar::DesktopVerticalToolbar(const QList<DesktopToolAction>& actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopVerticalToolbar"));
    // The side margins of 7 leave 40 px, so a 38 px button sits centred with 1 px to spare on each
    // side.
    setFixedWidth(54);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 8, 7, 0);
    column->setSpacing(0);
    for (const DesktopToolAction& action : actions) {
        auto* holder = new QWidget(this);
        auto* box = new QVBoxLayout(holder);
        // 4 px above and below each button add up to 8 px between neighbours.
        box->setContentsMargins(0, 4, 0, 4);
        auto* button = new DesktopIconBox(action.icon, action.color.value_or(kavlo::color(kavlo::Token::ink)), action.onTap, holder);
        // The box paints just the icon, so the tooltip is where the action's label can be read.
        button->setToolTip(action.label);
        box->addWidget(button, 0, Qt::AlignHCenter);
        column->addWidget(holder);
        buttons_.append(button);
    }
    column->addStretch(1);
}

void DesktopVerticalToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kavlo::color(kavlo::Token::canvas));
    p.setPen(QPen(kavlo::color(kavlo::Token::hairline), 1));
    // The half pixel puts each 1 px line on the centre of the outermost pixel column.
    p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    p.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
}

// Without actions the body comes back as it was given, with no wrapper. Otherwise the result is a
// new parentless row that becomes the parent of both strip and body, so the caller should place
// the returned widget and not the body.
QWidget* desktopToolbarBody(QWidget* body, const QList<DesktopToolAction>& actions) {
    if (actions.isEmpty()) return body;
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("desktopToolbarBody"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DesktopVerticalToolbar(actions, row));
    layout->addWidget(body, 1);
    return row;
}

// --- adaptive sheet ---

QSize adaptiveSheetMaxSize(const QSize& window) {
    // Keeps 64 px of the width and 100 px of the height free around the sheet: a 1024 by 768
    // window allows 560 by 668, and a 400 px wide one allows 336. A window too small for such a
    // margin is used whole, and negative sizes count as 0.
    const int w = window.width() > 64 ? std::min(560, window.width() - 64) : std::max(0, window.width());
    const int h = window.height() > 100 ? window.height() - 100 : std::max(0, window.height());
    return {w, h};
}

QRect adaptiveSheetRect(const QSize& area, const QSize& window, const QSize& content) {
    const QSize cap = adaptiveSheetMaxSize(window);
    // The content size is raised to 0 first, because an invalid QSize holds -1 and would otherwise
    // give a negative box.
    const int w = std::min({std::max(0, content.width()), cap.width(), area.width()});
    const int h = std::min({std::max(0, content.height()), cap.height(), area.height()});
    const int x = (area.width() - w) / 2;
    // Slightly above the middle: content of 480 by 300 in an area and window of 1000 by 700 leaves
    // 400 px of height, so the sheet starts at y 160, with x at 260.
    const int y = qRound((area.height() - h) * 0.4);
    return QRect(x, y, w, h);
}

AdaptiveSheetFrame::AdaptiveSheetFrame(const std::function<QWidget*(QWidget* sheetContext)>& builder, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("adaptiveSheetFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DesktopLayout::popupTitleBar(this));
    content_ = builder ? builder(this) : nullptr;
    // A missing builder or a null result is replaced by an empty widget, since sizeHint() uses
    // content_ without checking it.
    if (!content_) content_ = new QWidget(this);
    content_->setParent(this);
    column->addWidget(content_, 1);
}

QSize AdaptiveSheetFrame::sizeHint() const {
    // Takes the largest of the hint and both minimums in each direction, so content with a small
    // or invalid hint still gets its minimum. The title bar is added because it lies outside the
    // content.
    const QSize c = content_->sizeHint().expandedTo(content_->minimumSizeHint()).expandedTo(content_->minimumSize());
    return {c.width(), c.height() + DesktopLayout::kTitleBarHeight};
}

void AdaptiveSheetFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kavlo::color(kavlo::Token::card, 0.98));
    p.drawRoundedRect(QRectF(rect()), 20, 20);
}

void AdaptiveSheetFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    // The content paints over the frame's rounded background, so the mask is what cuts its corners
    // too. A mask does not scale with the widget and is therefore rebuilt at every resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QCoro::Task<QVariant> showAdaptiveSheetValue(QWidget* context, std::function<QWidget*(QWidget* sheetContext)> builder) {
    QWidget* over = KavloModalHost::targetFor(context, false);
    // With no place to show a modal, the caller gets an invalid QVariant and the builder is not
    // run.
    if (!over) co_return QVariant();
    auto* frame = new AdaptiveSheetFrame(builder);
    // The host keeps the function below and may call it after the window or the frame has gone, so
    // it holds guarded pointers. Without the window it measures against the area; without the
    // frame the content size is invalid and the sheet shrinks to nothing.
    QPointer<QWidget> window(context->window());
    QPointer<AdaptiveSheetFrame> guard(frame);
    auto* host = new DesktopModalHost(
        context, KavloModalHost::Layer::nearestStack,
        [window, guard](const QSize& area) {
            const QSize win = window ? window->size() : area;
            const QSize content = guard ? guard->sizeHint() : QSize();
            return adaptiveSheetRect(area, win, content);
        },
        160, 0.45);
    host->setContent(frame);
    // Places the sheet before the modal starts, with the same calculation that the function above
    // repeats for a given area.
    host->setPopupGeometry(adaptiveSheetRect(host->size(), window ? window->size() : host->size(), frame->sizeHint()));
    const QVariant value = co_await runKavloModal(host);
    co_return value;
}
