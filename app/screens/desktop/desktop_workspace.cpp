/*
 * Shows a controller's tabs and passes clicks and keys back to it. Nothing here changes the tab
 * list itself: chips, the close-all button and the shortcuts call the controller, and its changed
 * signal runs DesktopWorkspace::sync. That matches the tab contents to the list, raises the active
 * one and has the bar rebuild its chips. Contents are kept by tab id from one sync to the next,
 * while chips are thrown away each time. Scrolling is worked out in offsets from the left edge,
 * and startOffset and setStartOffset convert them for right-to-left.
 */
#include "screens/desktop/desktop_workspace.h"

#include "navigation/navigator.h"
#include "models/app_module.h"
#include "state/desktop_selection.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_ui_settings.h"
#include "ui/kavlo_scroll.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

using namespace kavlo;

// --- tab content ---

WorkspaceTabContent::WorkspaceTabContent(const QString& tabId, RefreshTick* tick, const Builder& builder, QWidget* parent)
    : QWidget(parent), tabId_(tabId), builder_(builder) {
    setObjectName(QStringLiteral("ws_") + tabId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(this);
    layout->addWidget(navigator_);
    // Needs navigator_ to exist already, since rebuild looks up the current root page through it.
    rebuild();
    // Without a tick the root page is built just this once. With `this` as the context, the
    // connection ends with the content.
    if (tick) connect(tick, &RefreshTick::changed, this, [this] { rebuild(); });
}

QWidget* WorkspaceTabContent::rootPage() const { return navigator_->count() > 0 ? navigator_->widget(0) : nullptr; }

// Swaps only the page at index 0. The new root goes in before the old one comes out, and pages
// pushed above are left alone.
void WorkspaceTabContent::rebuild() {
    QWidget* page = builder_ ? builder_(tabId_, this) : nullptr;
    // A missing builder or a null result still yields a blank page, so index 0 is filled either
    // way.
    if (!page) page = new QWidget();
    ++builds_;
    QWidget* old = rootPage();
    if (!old) {
        navigator_->push(page);
        return;
    }
    // Noted before the insertion: the new root is brought to the front only if the old one was
    // showing. A user on a pushed page stays there and finds the fresh root on going back.
    const bool rootShown = navigator_->currentWidget() == old;
    // This moves the old root from index 0 to 1, which is why it is removed below by pointer and
    // not by index.
    navigator_->insertWidget(0, page);
    if (rootShown) navigator_->setCurrentWidget(page);
    navigator_->removeWidget(old);
    old->hide();
    // Deletion waits for the event loop, because the refresh may have been started from inside the
    // old page, whose code would then still be running.
    old->deleteLater();
}

// --- chip ---

WorkspaceTabChip::WorkspaceTabChip(const WorkspaceTab& tab, bool active, QWidget* parent)
    : QWidget(parent), tab_(tab), active_(active) {
    setObjectName(QStringLiteral("tabChip_") + tab.id);
    // Without tracking, move events arrive only while a button is held, and the close button would
    // not light up on hover.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The layout may not squeeze a chip below its size hint, so a crowded strip grows wider than
    // the view and scrolls.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString WorkspaceTabChip::labelShown() const { return tab_.docNo.isEmpty() ? tab_.title : tab_.docNo; }

// Governs painting only. sizeHint reserves the button's room on every closable chip, so the width
// does not jump when the pointer enters.
bool WorkspaceTabChip::closeButtonShown() const { return tab_.closable && (active_ || hovered_); }

QColor WorkspaceTabChip::accent() const {
    // A name that matches no token falls back to the module accent.
    return kavlo::color(kavlo::tokenNamed(tab_.accent).value_or(kavlo::Token::moduleAccent));
}

QFont WorkspaceTabChip::labelFont() const {
    if (!tab_.docNo.isEmpty()) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(13);
        f.setBold(true);
        return f;
    }
    return kitFont(13, active_ ? 700 : 500);
}

// Adds up what paintEvent lays out: 12 padding, 16 icon, 8 gap, the text, 6 + 18 for the close
// button if closable, and 10 padding. An 80 px text on a closable chip gives 150 x 34. The same
// numbers recur in closeButtonRect and paintEvent and have to change together.
QSize WorkspaceTabChip::sizeHint() const {
    const int text = std::min(kMaxLabelWidth, QFontMetrics(labelFont()).horizontalAdvance(labelShown()) + 1);
    const int close = tab_.closable ? 6 + 18 : 0;
    return {12 + 16 + 8 + text + close + 10, 34};
}

// On a chip of 150 x 34 the button sits at x 122, y 8, or at x 10 in right-to-left. A chip that
// cannot be closed gets an empty rectangle, which contains no point.
QRect WorkspaceTabChip::closeButtonRect() const {
    if (!tab_.closable) return {};
    const int x = layoutDirection() == Qt::RightToLeft ? 10 : width() - 10 - 18;
    return QRect(x, (height() - 18) / 2, 18, 18);
}

void WorkspaceTabChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp under
    // antialiasing and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accentColor = accent();
    if (active_) {
        p.setPen(QPen(kavlo::color(kavlo::Token::hairline), 1));
        p.setBrush(kavlo::color(kavlo::Token::card));
        p.drawRoundedRect(r, 9, 9);
        // The accent bar along the top edge.
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        p.drawRoundedRect(QRectF(r.left() + 6, r.top(), r.width() - 12, 2.5), 1.25, 1.25);
    } else if (hovered_) {
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::ink, 0.05));
        p.drawRoundedRect(r, 9, 9);
    }
    QColor iconColor;
    if (active_) {
        iconColor = accentColor;
    } else if (const auto token = kavlo::tokenNamed(tab_.accent)) {
        // An inactive chip shows its accent slightly faded. Unlike accent(), an unknown name turns
        // the icon muted here.
        iconColor = kavlo::color(*token, 0.75);
    } else {
        iconColor = kavlo::color(kavlo::Token::muted);
    }
    const QRectF iconBox(rtl ? width() - 12 - 16 : 12, (height() - 16) / 2.0, 16, 16);
    kavlo::paintIcon(p, iconBox, kavlo::iconNamedOr(tab_.icon), iconColor);

    const QFont f = labelFont();
    p.setFont(f);
    p.setPen(active_ ? kavlo::color(kavlo::Token::ink) : kavlo::color(kavlo::Token::muted));
    const int close = tab_.closable ? 6 + 18 : 0;
    // The reverse of sizeHint: a closable chip 150 wide leaves 150 - 12 - 16 - 8 - 24 - 10 = 80
    // for the text. The floor of 0 covers a chip narrower than its fixed parts.
    const int textWidth = std::max(0, std::min(kMaxLabelWidth, width() - 12 - 16 - 8 - close - 10));
    // In right-to-left the box is placed from the right: 150 - 12 - 16 - 8 - 80 = 34, which is
    // just past the close button's 10 + 18 + 6.
    const QRectF textBox(rtl ? width() - 12 - 16 - 8 - textWidth : 12 + 16 + 8, 0, textWidth, height());
    QString text = QFontMetrics(f).elidedText(labelShown(), Qt::ElideRight, textWidth);
    if (!tab_.docNo.isEmpty()) {
        // Document numbers read left to right in every language.
        p.setLayoutDirection(Qt::LeftToRight);
        // Wraps the number in a left-to-right isolate and its closing mark. This comes after
        // eliding, which could otherwise cut off the closing mark.
        text = QChar(0x2066) + text + QChar(0x2069);
    }
    // AlignAbsolute keeps Qt from mirroring left and right by the painter's direction, which was
    // just forced for document numbers. The side comes from rtl alone.
    p.drawText(textBox, static_cast<int>(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)), text);
    p.setLayoutDirection(layoutDirection());

    if (closeButtonShown()) {
        const QRectF cb = closeButtonRect();
        if (closeHovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(kavlo::color(kavlo::Token::danger, 0.12));
            p.drawEllipse(cb);
        }
        kavlo::paintIcon(p, cb.adjusted(3, 3, -3, -3), kavlo::Icon::close,
                         closeHovered_ ? kavlo::color(kavlo::Token::danger) : kavlo::color(kavlo::Token::muted));
    }
}

// Accepting the press keeps it from passing to the parent, so the matching release is delivered to
// this chip.
void WorkspaceTabChip::mousePressEvent(QMouseEvent* e) { e->accept(); }

void WorkspaceTabChip::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the chip before letting go cancels the click.
    if (!rect().contains(e->position().toPoint())) return;
    // A middle click closes from anywhere on the chip. On a tab that cannot be closed it does
    // nothing, and it does not activate the tab either.
    if (e->button() == Qt::MiddleButton) {
        if (tab_.closable) emit closeRequested(tab_.id);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // Tested before activation, so that a click on the close button does not also ask to activate
    // the tab.
    if (tab_.closable && closeButtonRect().contains(e->position().toPoint())) {
        emit closeRequested(tab_.id);
        return;
    }
    emit activateRequested(tab_.id);
}

void WorkspaceTabChip::mouseMoveEvent(QMouseEvent* e) {
    const bool over = tab_.closable && closeButtonRect().contains(e->position().toPoint());
    // Repaints only when the pointer crosses the button's edge, not on every move.
    if (over != closeHovered_) {
        closeHovered_ = over;
        update();
    }
}

void WorkspaceTabChip::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void WorkspaceTabChip::leaveEvent(QEvent*) {
    hovered_ = false;
    // No move event follows once the pointer is outside, so the button's highlight has to be
    // cleared here.
    closeHovered_ = false;
    update();
}

// --- tab bar ---

WorkspaceTabBar::WorkspaceTabBar(DesktopWorkspaceController* controller, const QString& closeAllLabel, QWidget* parent)
    : QWidget(parent), controller_(controller), closeAllLabel_(closeAllLabel) {
    setObjectName(QStringLiteral("workspaceTabBar"));
    setFixedHeight(kHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 4, 8, 4);
    row_->setSpacing(6);
    // The fixed first tab (the home tab) stands before the scrolling row: however many tabs are
    // open and wherever the row has scrolled to, home stays one click away.
    pinned_ = new QWidget(this);
    pinned_->setObjectName(QStringLiteral("workspacePinnedTabs"));
    pinnedRow_ = new QHBoxLayout(pinned_);
    pinnedRow_->setContentsMargins(0, 0, 0, 0);
    pinnedRow_->setSpacing(4);
    row_->addWidget(pinned_);
    scroll_ = kavlo::scrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip fill the view when its chips need less room than that.
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    strip_ = new QWidget();
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(0, 0, 0, 0);
    stripRow_->setSpacing(4);
    scroll_->setWidget(strip_);
    // A new range can come from added or removed chips or from a resize, and either may push the
    // active chip out of view.
    connect(scroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        refreshArrows();
        revealActive();
    });
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshArrows(); });
    // The wheel scrolls the row sideways (the row has no scroll bar of its own to grab).
    scroll_->viewport()->installEventFilter(this);
    const auto arrow = [this](const char* name, bool end) {
        // A chevron pointing the way the row moves: to the start or to the end edge.
        const bool rtl = kavloUiSettings().rightToLeft();
        // `end != rtl` is true when the button points right: the end button in left-to-right, the
        // start button in right-to-left.
        auto* button = new KavloIconButton(kavlo::icon(end != rtl ? kavlo::Icon::chevronRight : kavlo::Icon::chevronLeft), this);
        button->setObjectName(QLatin1String(name));
        button->setBoxSize(28);
        button->setIconSize(16);
        button->setOnPressed([this, end] { stepTowards(end); });
        // Stays hidden until refreshArrows finds that the chips overflow.
        button->hide();
        return button;
    };
    toStart_ = arrow("workspaceScrollToStart", false);
    toEnd_ = arrow("workspaceScrollToEnd", true);
    row_->addWidget(toStart_);
    row_->addWidget(scroll_, 1);
    row_->addWidget(toEnd_);
    rebuild();
}

bool WorkspaceTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Takes the stronger axis, so a sideways swipe works as well as an ordinary wheel.
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        if (steps != 0) {
            // One notch (120) moves by about half a chip; turning the wheel towards you goes to the
            // row's end (its left end in right-to-left).
            const int towardsEnd = -steps * 60 / 120;
            const bool rtl = scroll_->horizontalScrollBar()->isRightToLeft();
            // A delta of 120 gives towardsEnd -60: the offset falls by 60 in left-to-right and
            // rises by 60 in right-to-left. setStartOffset stops it at the row's ends.
            setStartOffset(startOffset() + (rtl ? -towardsEnd : towardsEnd));
        }
        wheel->accept();
        // Consumed even when nothing moved, so the scroll area does not add its own wheel
        // handling.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The strip's x at the view's left edge, in both directions. With a maximum of 300, a
// right-to-left value of 0 reads as 300.
int WorkspaceTabBar::startOffset() const {
    const QScrollBar* bar = scroll_->horizontalScrollBar();
    // In right-to-left the scroll value counts from the right; offsets here count from the left.
    return bar->isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

// The inverse of startOffset. Callers may pass offsets out of range: with a maximum of 300, 350
// becomes 300, which in right-to-left is stored as value 0.
void WorkspaceTabBar::setStartOffset(int offset) {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int left = std::clamp(offset, 0, bar->maximum());
    bar->setValue(bar->isRightToLeft() ? bar->maximum() - left : left);
}

void WorkspaceTabBar::refreshArrows() {
    // The scroll bar's signals are connected before the constructor creates the arrows, so this
    // can run while they are still null.
    if (!toStart_ || !toEnd_) return;
    const QScrollBar* bar = scroll_->horizontalScrollBar();
    // Visible arrows take width from the view. They go away only once the chips fit that narrower
    // view, and then they fit the wider one too, which keeps the two states from alternating.
    const bool overflow = bar->maximum() > 0;
    toStart_->setVisible(overflow);
    toEnd_->setVisible(overflow);
    const bool rtl = bar->isRightToLeft();
    const int left = startOffset();
    // The arrows say whether anything lies further that way.
    const bool moreLeft = left > 0;
    const bool moreRight = left < bar->maximum();
    // In right-to-left the row starts at the right, so the start arrow depends on what is hidden
    // on that side.
    toStart_->setEnabled(rtl ? moreRight : moreLeft);
    toEnd_->setEnabled(rtl ? moreLeft : moreRight);
}

// Finds the nearest chip that is cut off or hidden on the chosen side and reveals it, so one press
// moves by one chip and not by a fixed distance.
void WorkspaceTabBar::stepTowards(bool end) {
    // Applies any pending layout first, since the search below compares chip positions.
    if (QLayout* layout = strip_->layout()) layout->activate();
    const bool rtl = scroll_->horizontalScrollBar()->isRightToLeft();
    const bool right = end != rtl;  // the side of the view the next chip is hidden on
    const int left = startOffset();
    const int view = scroll_->viewport()->width();
    QWidget* next = nullptr;
    for (WorkspaceTabChip* chip : std::as_const(chips_)) {
        // A pinned chip's geometry is relative to pinned_, so it cannot be compared with strip
        // offsets.
        if (chip->parentWidget() != strip_) continue;
        const QRect box = chip->geometry();
        // QRect::right() is the last pixel inside. With offset 0 and a view of 400, a chip
        // spanning 350 to 499 counts as hidden, and one ending at 399 does not. Among the hidden
        // chips the leftmost wins.
        if (right && box.right() >= left + view && (!next || box.left() < next->geometry().left())) next = chip;
        if (!right && box.left() < left && (!next || box.right() > next->geometry().right())) next = chip;
    }
    if (next) {
        revealChip(next);
    } else {
        // With no chip hidden on that side, it goes all the way to that edge.
        setStartOffset(right ? scroll_->horizontalScrollBar()->maximum() : 0);
    }
}

// Replaces all chips with new ones from the controller's current tabs, and adds or drops the
// close-all button to match.
void WorkspaceTabBar::rebuild() {
    for (WorkspaceTabChip* chip : std::as_const(chips_)) {
        chip->hide();
        // A click on one of these chips may be what led here, so it must outlive its own mouse
        // handler. Hiding it takes it off the screen until then.
        chip->deleteLater();
    }
    // The loops below free only the layout items, the trailing stretch included. The chip widgets
    // are already scheduled for deletion above.
    chips_.clear();
    while (QLayoutItem* item = stripRow_->takeAt(0)) delete item;
    while (QLayoutItem* item = pinnedRow_->takeAt(0)) delete item;
    pinned_->hide();
    if (!controller_) return;
    const QList<WorkspaceTab> tabs = controller_->tabs();
    const QString active = controller_->activeId();
    bool anyClosable = false;
    for (int i = 0; i < tabs.size(); ++i) {
        const WorkspaceTab& tab = tabs[i];
        // Only the first tab can be pinned. A tab further on that cannot be closed still goes into
        // the scrolling strip.
        const bool pinned = i == 0 && !tab.closable;
        auto* chip = new WorkspaceTabChip(tab, tab.id == active, pinned ? pinned_ : strip_);
        // The connections belong to the bar, not to the controller, so the guarded pointer turns a
        // click into nothing once the controller is gone.
        QPointer<DesktopWorkspaceController> c = controller_;
        connect(chip, &WorkspaceTabChip::activateRequested, this, [c](const QString& id) {
            if (c) c->activate(id);
        });
        connect(chip, &WorkspaceTabChip::closeRequested, this, [c](const QString& id) {
            if (c) c->close(id);
        });
        if (pinned) {
            pinnedRow_->addWidget(chip);
            pinned_->show();
        } else {
            stripRow_->addWidget(chip);
        }
        chips_.append(chip);
        anyClosable = anyClosable || tab.closable;
    }
    // Takes up the spare width, so that a few chips stay packed at the start edge.
    stripRow_->addStretch(1);
    // The button is kept from one rebuild to the next and is created only when the first closable
    // tab appears.
    if (anyClosable && !closeAll_) {
        closeAll_ = new KavloIconButton(kavlo::icon(kavlo::Icon::close), this);
        closeAll_->setObjectName(QStringLiteral("workspaceCloseAll"));
        closeAll_->setBoxSize(30);
        closeAll_->setIconSize(16);
        closeAll_->setTooltip(closeAllLabel_);
        QPointer<DesktopWorkspaceController> c = controller_;
        closeAll_->setOnPressed([c] {
            if (c) c->closeAll();
        });
        row_->addWidget(closeAll_);
    } else if (!anyClosable && closeAll_) {
        closeAll_->hide();
        // Pressing this button can itself lead here, so it is deleted later and not in the middle
        // of its own callback.
        closeAll_->deleteLater();
        closeAll_ = nullptr;
    }
    // Keep the active chip in view: once the event loop has laid the row out, and again whenever
    // the row's scroll range changes (a chip added or removed, the bar resized).
    QPointer<WorkspaceTabBar> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) self->revealActive();
    }, Qt::QueuedConnection);
}

void WorkspaceTabBar::revealActive() {
    for (WorkspaceTabChip* chip : std::as_const(chips_)) {
        // An active pinned chip is visible anyway, so the row keeps its scroll position.
        if (chip->isActive() && chip->parentWidget() == strip_) revealChip(chip);
    }
}

void WorkspaceTabBar::revealChip(QWidget* chip) {
    // The strip takes its full width first: laid out in the width the scroll area last gave it,
    // the chips of a row that has just grown would stand where they do not stay.
    if (QLayout* layout = strip_->layout()) {
        layout->activate();
        // With a view of 400 and chips needing 620 the strip becomes 620 wide; chips needing only
        // 250 leave it at 400.
        const int wanted = std::max(scroll_->viewport()->width(), layout->sizeHint().width());
        // The check also ends the recursion: resizing can change the scroll range, whose signal
        // calls revealActive and so returns here, by then with the width already right.
        if (strip_->width() != wanted) {
            strip_->resize(wanted, scroll_->viewport()->height());
            layout->activate();
        }
    }
    // Worked out here rather than with QScrollArea::ensureWidgetVisible, which takes the scroll
    // value for the left edge also in right-to-left, where the value counts from the right.
    const int view = scroll_->viewport()->width();
    // The margin of 8 is wider than the spacing of 4, so a sliver of the neighbouring chip shows
    // that the row goes on.
    const QRect box = chip->geometry().adjusted(-8, 0, 8, 0);
    int left = startOffset();
    if (box.left() < left) {
        left = box.left();
    } else if (box.right() >= left + view) {
        // Moves just far enough. A chip at 350 to 499 widens to 342 to 507; with a view of 400 the
        // offset becomes 507 - 400 + 1 = 108, showing 108 to 507.
        left = box.right() - view + 1;
    }
    setStartOffset(left);
}

void WorkspaceTabBar::setCloseAllLabel(const QString& label) {
    // Stored even without a button, because rebuild reads it when it creates one.
    closeAllLabel_ = label;
    if (closeAll_) closeAll_->setTooltip(label);
}

void WorkspaceTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kavlo::color(kavlo::Token::neutralFill));
    p.setPen(kavlo::color(kavlo::Token::hairline));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// --- workspace ---

DesktopWorkspace::DesktopWorkspace(DesktopWorkspaceController* controller, WorkspaceTabContent::Builder builder,
                                   const QString& closeAllLabel, QWidget* parent)
    : QWidget(parent), controller_(controller), builder_(std::move(builder)) {
    setObjectName(QStringLiteral("desktopWorkspace"));
    // A click inside gives the workspace the keyboard, so its keys work without a focused field.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabBar_ = new WorkspaceTabBar(controller, closeAllLabel, this);
    column->addWidget(tabBar_);
    stackHolder_ = new QWidget(this);
    stack_ = new QStackedLayout(stackHolder_);
    column->addWidget(stackHolder_, 1);
    connect(controller, &DesktopWorkspaceController::changed, this, [this] { sync(); });
    // The number of the currently open document is shared by the whole desktop. Each change is
    // handed to the controller for its active tab, whose chip shows a document number in place of
    // the title.
    connect(&desktopOpenDocNo(), &ObservableText::changed, this, [this](const QString& docNo) {
        if (controller_) controller_->setActiveDocNo(docNo);
    });
    // Tabs that existed before the connection above announce no change, so the first pass is made
    // by hand.
    sync();
}

DesktopWorkspace::~DesktopWorkspace() = default;

// Gives null for an unknown id, and also for a content that has been destroyed in the meantime.
WorkspaceTabContent* DesktopWorkspace::contentOf(const QString& tabId) const { return contents_.value(tabId); }

WorkspaceTabContent* DesktopWorkspace::activeContent() const {
    return controller_ ? contentOf(controller_->activeId()) : nullptr;
}

// Creates what is missing, drops what is gone, then selects and redraws. A tab that keeps its id
// keeps its content, with the page stack and the refresh tick it was created with.
void DesktopWorkspace::sync() {
    if (!controller_) return;
    const QList<WorkspaceTab> tabs = controller_->tabs();
    QSet<QString> ids;
    for (const WorkspaceTab& tab : tabs) {
        ids.insert(tab.id);
        // True for a new id and for an entry whose widget has died, since the guarded pointer then
        // reads null. The insertion below replaces such an entry.
        if (!contents_.value(tab.id)) {
            auto* content = new WorkspaceTabContent(tab.id, tab.refreshTick, builder_, stackHolder_);
            stack_->addWidget(content);
            contents_.insert(tab.id, content);
        }
    }
    for (auto it = contents_.begin(); it != contents_.end();) {
        if (!ids.contains(it.key())) {
            if (it.value()) {
                stack_->removeWidget(it.value());
                it.value()->hide();
                it.value()->deleteLater();
            }
            // erase returns the next valid iterator, so the loop advances by hand only in the
            // other branch.
            it = contents_.erase(it);
        } else {
            ++it;
        }
    }
    // Comes after the additions, so a tab opened and activated in one change already has a content
    // to show.
    if (WorkspaceTabContent* active = activeContent()) stack_->setCurrentWidget(active);
    tabBar_->rebuild();
}

// --- shortcuts ---

WorkspaceShortcuts::WorkspaceShortcuts(DesktopWorkspaceController* controller, DesktopWorkspace* workspace, QWidget* parent)
    : QWidget(parent), controller_(controller), workspace_(workspace) {
    setObjectName(QStringLiteral("workspaceShortcuts"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workspace);
    // Ctrl+Tab and Ctrl+Shift+Tab go through the tabs wherever the focus is in the window (on the
    // home tab it often rests outside the workspace, on the sidebar or the home itself), but not
    // while a page is open over it.
    for (const bool forward : {true, false}) {
        auto* shortcut = new QShortcut(QKeySequence(forward ? QKeyCombination(Qt::ControlModifier, Qt::Key_Tab)
                                                            : QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab)),
                                       this);
        shortcut->setContext(Qt::WindowShortcut);
        // Holding the keys down moves one tab, not a stream of them.
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this, forward] {
            if (!controller_ || pageOpenOver()) return;
            controller_->cycle(forward);
        });
    }
}

// Searches the whole window, as a page need not lie inside this widget. One that is closing or
// finished no longer blocks the keys, even if it is still visible.
bool WorkspaceShortcuts::pageOpenOver() const {
    const QList<KavloModalHost*> pages = window()->findChildren<KavloModalHost*>();
    return std::any_of(pages.cbegin(), pages.cend(), [](const KavloModalHost* page) {
        return page->isVisible() && !page->closing() && !page->finished();
    });
}

bool WorkspaceShortcuts::handleKey(DesktopWorkspaceController& controller, int key, Qt::KeyboardModifiers modifiers,
                                   bool autoRepeat) {
    // Repeats are left unhandled, so holding Ctrl+W closes one tab and not the whole row.
    if (autoRepeat) return false;
    // Checked before the modifier test, so F5 works with or without modifiers.
    if (key == Qt::Key_F5) {
        controller.refreshActive();
        return true;
    }
    if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    if (key == Qt::Key_W) {
        controller.closeActive();
        return true;
    }
    // Qt reports Shift+Tab as Backtab.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Goes forward only when neither sign of Shift is present: Ctrl+Tab passes true, while
        // Ctrl with Backtab passes false even if the Shift flag is missing.
        controller.cycle(!(modifiers & Qt::ShiftModifier) && key != Qt::Key_Backtab);
        return true;
    }
    return false;
}

// Sees the key presses that the focused control inside left unhandled, as Qt passes those up
// through its parents.
bool WorkspaceShortcuts::event(QEvent* e) {
    // Ctrl+Tab would otherwise be taken for focus movement on the way up.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (controller_ && handleKey(*controller_, key->key(), key->modifiers(), key->isAutoRepeat())) {
            e->accept();
            return true;
        }
        // An ignored key goes on to the parent widget, so keys that mean nothing here still reach
        // the rest of the window.
        e->ignore();
        return false;
    }
    return QWidget::event(e);
}

void WorkspaceShortcuts::keyPressEvent(QKeyEvent* e) {
    if (controller_ && handleKey(*controller_, e->key(), e->modifiers(), e->isAutoRepeat())) {
        e->accept();
        return;
    }
    e->ignore();
}
