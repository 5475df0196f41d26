#include "screens/desktop/desktop_sidebar.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "modules/module_registry.h"
#include "platform/preferences.h"
#include "state/desktop_selection.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_keys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace kavlo;

namespace {

QColor white(qreal opacity) { return kavlo::color(kavlo::Token::onAccent, opacity); }


bool isRtl(const QWidget* w) { return w->layoutDirection() == Qt::RightToLeft; }

// Writes a module choice into the section's selection value. The module root sets the value back
// to "home" after opening any other module, so a tap on Home usually finds "home" there already:
// the unchanged value is announced again so the root still brings its home tab forward.
void chooseModule(ObservableText& selection, const QString& id) {
    if (selection.value() == id) {
        emit selection.changed(id);
        return;
    }
    selection.setValue(id);
}

// The collapse button: 30 x 30, a chevron towards the start edge while expanded.
class SidebarToggle : public QWidget {
public:
    SidebarToggle(bool collapsed, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), collapsed_(collapsed), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("sidebarToggle"));
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.16));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // Expanded: towards the start edge; collapsed: towards the end edge.
        const bool pointsLeft = collapsed_ ? isRtl(this) : !isRtl(this);
        kavlo::paintIcon(p, QRectF(5, 5, 20, 20), pointsLeft ? kavlo::Icon::chevronLeft : kavlo::Icon::chevronRight,
                         white(0.85));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }

private:
    bool collapsed_;
    std::function<void()> onTap_;
};

// The expanded section switcher: one rounded bar split into equal segments.
class SectionSwitcher : public QWidget {
public:
    SectionSwitcher(QList<SidebarSection> sections, int selected, std::function<void(int)> onSelect, QWidget* parent)
        : QWidget(parent), sections_(std::move(sections)), selected_(selected), onSelect_(std::move(onSelect)) {
        setObjectName(QStringLiteral("sidebarSwitcher"));
        setFixedHeight(58);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    QRectF segment(int i) const {
        const qreal inner = width() - 8;
        const qreal w = inner / sections_.size();
        const int visual = isRtl(this) ? static_cast<int>(sections_.size()) - 1 - i : i;
        return QRectF(4 + visual * w, 4, w, height() - 8);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.10));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        for (int i = 0; i < sections_.size(); ++i) {
            const QRectF r = segment(i);
            const bool on = i == selected_;
            if (on) {
                paintShadow(p, r, 9, Shadow{kavlo::color(kavlo::Token::shadow, 30 / 255.0), QPointF(0, 1), 4, 0});
                p.setBrush(kavlo::color(kavlo::Token::card));
                p.drawRoundedRect(r, 9, 9);
            }
            const QColor ink = on ? kavlo::color(kavlo::Token::accent) : white(0.75);
            kavlo::paintIcon(p, QRectF(r.center().x() - 9.5, r.top() + 6, 19, 19), kavlo::iconNamedOr(sections_[i].icon), ink);
            QFont f = kitFont(11, 700);
            p.setFont(f);
            p.setPen(ink);
            const QRectF labelBox(r.left() + 4, r.top() + 27, r.width() - 8, 18);
            p.drawText(labelBox, Qt::AlignCenter, QFontMetricsF(f).elidedText(sections_[i].label, Qt::ElideRight, labelBox.width()));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        for (int i = 0; i < sections_.size(); ++i) {
            if (segment(i).contains(e->position()) && onSelect_) {
                onSelect_(i);
                return;
            }
        }
    }

private:
    QList<SidebarSection> sections_;
    int selected_;
    std::function<void(int)> onSelect_;
};

class OfflineChip : public QWidget {
public:
    OfflineChip(const QString& text, bool collapsed, QWidget* parent) : QWidget(parent), text_(text), collapsed_(collapsed) {
        setObjectName(QStringLiteral("sidebarOffline"));
        setFixedHeight(collapsed ? 28 : 32);
        setToolTip(collapsed ? text : QString());
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor orange = kavlo::color(kavlo::Token::offline);
        if (collapsed_) {
            kavlo::paintIcon(p, QRectF((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18), kavlo::Icon::wifiOff, orange);
            return;
        }
        QColor fill = orange;
        fill.setAlphaF(0.18f);
        QColor border = orange;
        border.setAlphaF(0.45f);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const bool rtl = isRtl(this);
        const QRectF icon(rtl ? width() - 10 - 16 : 10, (height() - 16) / 2.0, 16, 16);
        kavlo::paintIcon(p, icon, kavlo::Icon::wifiOff, orange);
        const QFont f = kitFont(12, 700);
        p.setFont(f);
        p.setPen(orange);
        const qreal w = width() - 10 - 16 - 8 - 10;
        const QRectF box(rtl ? 10 : 10 + 16 + 8, 0, w, height());
        p.drawText(box, static_cast<int>(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
                   QFontMetricsF(f).elidedText(text_, Qt::ElideRight, w));
    }

private:
    QString text_;
    bool collapsed_;
};

class SectionHeading : public QWidget {
public:
    SectionHeading(const QString& text, bool collapsed, QWidget* parent) : QWidget(parent), text_(text), collapsed_(collapsed) {
        setObjectName(QStringLiteral("sidebarHeading"));
        setFixedHeight(collapsed ? 13 : 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (collapsed_) {
            p.fillRect(QRectF(12, height() / 2.0, width() - 24, 1), white(0.12));
            return;
        }
        QFont f = kitFont(10.5, 700);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
        p.setFont(f);
        p.setPen(white(0.45));
        const QRectF box(12, 12, width() - 24, height() - 16);
        p.drawText(box, static_cast<int>(Qt::AlignVCenter | Qt::AlignAbsolute | (isRtl(this) ? Qt::AlignRight : Qt::AlignLeft)), text_.toUpper());
    }

private:
    QString text_;
    bool collapsed_;
};

// The answer of a sidebar whose inputs no longer ask about staff.
QCoro::Task<bool> noStaff() { co_return false; }

}  // namespace

// --- tile ---

SidebarTile::SidebarTile(Look look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), onTap_(std::move(onTap)) {
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab (a click leaves the focus where it was); Enter or Space taps it.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(tipOf(look_));
}

QString SidebarTile::tipOf(const Look& look) {
    return !look.tooltip.isEmpty() ? look.tooltip : (look.collapsed ? look.label : QString());
}

void SidebarTile::setLook(Look look) {
    look_ = std::move(look);
    setToolTip(tipOf(look_));
    update();
}

void SidebarTile::tap() {
    if (onTap_) onTap_();
}

void SidebarTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRtl(this);
    const QRectF r = QRectF(rect());
    if (look_.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::mint));
        p.drawRoundedRect(r, 12, 12);
        // The bar centred on the start edge.
        p.setBrush(kavlo::color(kavlo::Token::accent));
        p.drawRoundedRect(QRectF(rtl ? r.right() - 3 : r.left(), r.center().y() - 10, 3, 20), 1.5, 1.5);
    } else if (hovered_) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(look_.hoverFill));
        p.drawRoundedRect(r, 12, 12);
    }
    const QColor ink = look_.selected ? kavlo::color(kavlo::Token::deepTeal)
                                      : white(hovered_ ? std::min(1.0, look_.iconAlpha + 0.17) : look_.iconAlpha);
    QRectF iconBox;
    if (look_.collapsed) {
        iconBox = QRectF((width() - 19) / 2.0, (height() - 19) / 2.0, 19, 19);
    } else {
        const qreal start = 12 + look_.startIndent;
        iconBox = QRectF(rtl ? width() - start - 18 : start, (height() - 18) / 2.0, 18, 18);
    }
    kavlo::paintIcon(p, iconBox, kavlo::iconNamedOr(look_.icon), ink);
    if (look_.dot) {
        // A 9 px dot at the icon's end-bottom corner, ringed in the sidebar's top colour.
        const qreal cx = rtl ? iconBox.left() + 1.5 : iconBox.right() - 1.5;
        const QPointF c(cx, iconBox.bottom() - 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::sidebarTop));
        p.drawEllipse(c, 4.5 + 1.5, 4.5 + 1.5);
        p.setBrush(*look_.dot);
        p.drawEllipse(c, 4.5, 4.5);
    }
    if (hasFocus()) {
        // The keyboard's place: a white ring, clear on the dark side bar and on the mint tile.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(look_.selected ? kavlo::color(kavlo::Token::deepTeal) : white(0.9), 2));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
    }
    if (look_.collapsed) return;
    const qreal textStart = 12 + look_.startIndent + 18 + 12;
    const qreal textWidth = std::max<qreal>(0, width() - textStart - 8);
    // A long name ("Journal des modifications") steps down a little before it is cut short.
    QFont f = kitFont(13.5, look_.selected ? 700 : 500);
    for (const qreal smaller : {12.5, 11.5}) {
        if (QFontMetricsF(f).horizontalAdvance(look_.label) <= textWidth) break;
        f = kitFont(smaller, look_.selected ? 700 : 500);
    }
    p.setFont(f);
    p.setPen(look_.selected ? kavlo::color(kavlo::Token::deepTeal) : white(hovered_ ? 0.95 : 0.78));
    const QRectF box(rtl ? 8 : textStart, 0, textWidth, height());
    p.drawText(box, static_cast<int>(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
               QFontMetricsF(f).elidedText(look_.label, Qt::ElideRight, textWidth));
}

void SidebarTile::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void SidebarTile::keyPressEvent(QKeyEvent* e) {
    if (kavlo::isActivationKey(e)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SidebarTile::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void SidebarTile::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void SidebarTile::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void SidebarTile::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

// --- sidebar ---

NavSections DesktopSidebar::merchantSectionsFor(const kavlo::modules::ModuleRegistry& registry, UserRole role,
                                                bool cashBoxGranted) {
    return registry.navSections(QStringLiteral("merchant"), kavlo::modules::ModuleViewer{role, cashBoxGranted, false, false});
}

NavSections DesktopSidebar::institutionSectionsFor(const kavlo::modules::ModuleRegistry& registry, UserRole role,
                                                   bool cashBoxGranted, bool hasInventory, bool hasProjects) {
    return registry.navSections(QStringLiteral("institution"),
                                kavlo::modules::ModuleViewer{role, cashBoxGranted, hasInventory, hasProjects});
}

DesktopSidebar::DesktopSidebar(const kavlo::modules::ModuleRegistry& registry, AppState& state,
                               Preferences& preferences, QWidget* parent)
    : QWidget(parent), registry_(registry), state_(state), prefs_(preferences), widthAnimation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("desktopSidebar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    widthAnimation_->setDuration(240);
    widthAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(widthAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });
    // The stored choice; absent counts as expanded.
    collapsed_ = prefs_.getBool(QString::fromLatin1(kCollapsedKey)).value_or(false);
    setFixedWidth(targetWidth());
    connect(&desktopActiveModule(), &ObservableText::changed, this, [this] { refresh(); });
    connect(&state_, &AppState::changed, this, [this] { refresh(); });
    // The owner of the sidebar hands it its inputs right after making it: built then, once (a
    // sidebar never given any is built on the next turn).
    QTimer::singleShot(0, this, [this] {
        if (!body_) refresh();
    });
}

void DesktopSidebar::setInputs(DesktopSidebarInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

QString DesktopSidebar::shownKey() const {
    // Everything the built tiles show but the sync tile's dot and tooltip. The tiles' actions go
    // through inputs_ when tapped, so new inputs with the same key need nothing built.
    QStringList parts;
    for (const SidebarSection& s : inputs_.sections) parts << s.id << s.icon << s.label;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    parts << QString::number(inputs_.selectedIndex) << inputs_.language << flag(inputs_.online) << inputs_.offlineText
          << (inputs_.t ? inputs_.t(QStringLiteral("sync")) : QString()) << flag(collapsed_) << flag(moreUnfolded_)
          << desktopActiveModule().value() << QString::number(static_cast<int>(state_.role()))
          << flag(state_.cashBoxGranted()) << flag(state_.instHasInventory()) << flag(state_.instHasProjects())
          << flag(state_.darkMode());
    return parts.join(QChar(0x1f));
}

void DesktopSidebar::refresh() {
    // The start-up sync, each pending upload and every change of the app's state ask again: the
    // whole column is built only when what it shows changed (a build is tens of widgets).
    const QString key = shownKey();
    if (body_ && key == builtKey_) {
        if (syncTile_) {
            SidebarTile::Look look = syncTile_->look();
            look.dot = syncDot();
            look.tooltip = inputs_.syncTooltip;
            syncTile_->setLook(std::move(look));
        }
        return;
    }
    builtKey_ = key;
    rebuild();
}

std::optional<QColor> DesktopSidebar::syncDot() const {
    return inputs_.syncColor.isValid() ? std::optional<QColor>(inputs_.syncColor) : std::nullopt;
}

void DesktopSidebar::toggleCollapsed() {
    collapsed_ = !collapsed_;
    refresh();
    animateWidth();
    prefs_.setBool(QString::fromLatin1(kCollapsedKey), collapsed_);
}

void DesktopSidebar::animateWidth() {
    widthAnimation_->stop();
    if (!isVisible()) {
        setFixedWidth(targetWidth());
        return;
    }
    widthAnimation_->setStartValue(width());
    widthAnimation_->setEndValue(targetWidth());
    widthAnimation_->start();
}

QList<SidebarTile*> DesktopSidebar::moduleTiles() const {
    QList<SidebarTile*> out;
    for (const auto& t : moduleTiles_) {
        if (t) out.append(t);
    }
    return out;
}

SidebarTile* DesktopSidebar::moduleTile(const QString& id) const {
    for (const auto& t : moduleTiles_) {
        if (t && tileIds_.value(t->objectName()) == id) return t;
    }
    return nullptr;
}

void DesktopSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (state_.darkMode()) {
        p.fillRect(rect(), kavlo::color(kavlo::Token::sidebarTop));
        return;
    }
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, kavlo::color(kavlo::Token::sidebarTop));
    g.setColorAt(1, kavlo::color(kavlo::Token::sidebarBottom));
    p.fillRect(rect(), g);
}

QWidget* DesktopSidebar::divider() {
    auto* line = new QWidget(body_);
    line->setObjectName(QStringLiteral("sidebarDivider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kavlo::css(kavlo::Token::onAccent, 33 / 255.0)));
    auto* holder = new QWidget(body_);
    auto* row = new QHBoxLayout(holder);
    const int inset = collapsed_ ? 12 : 16;
    row->setContentsMargins(inset, 6, inset, 6);
    line->setParent(holder);
    row->addWidget(line);
    return holder;
}

QWidget* DesktopSidebar::header() {
    auto* box = new QWidget(body_);
    box->setObjectName(QStringLiteral("sidebarHeader"));
    QPointer<DesktopSidebar> self(this);
    auto* toggle = new SidebarToggle(collapsed_, [self] {
        if (self) self->toggleCollapsed();
    }, box);
    if (collapsed_) {
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 16, 0, 8);
        column->setSpacing(8);
        auto* logo = new KavloLogo(30, box);
        column->addWidget(logo, 0, Qt::AlignHCenter);
        column->addWidget(toggle, 0, Qt::AlignHCenter);
    } else {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 18, 12, 10);
        auto* logo = new KavloLogo(32, box);
        logo->setWordmark(true, kavlo::color(kavlo::Token::onAccent), 20);
        row->addWidget(logo);
        row->addStretch(1);
        row->addWidget(toggle);
    }
    return box;
}

QWidget* DesktopSidebar::switcherWidget() {
    const QList<SidebarSection>& sections = inputs_.sections;
    if (sections.size() < 2) {
        auto* gap = new QWidget(body_);
        gap->setFixedHeight(8);
        return gap;
    }
    QPointer<DesktopSidebar> self(this);
    // Through the inputs of the moment: later inputs may come without a new build.
    const std::function<void(int)> select = [self](int position) {
        if (self && self->inputs_.onSelectSection) self->inputs_.onSelectSection(position);
    };
    if (!collapsed_) {
        auto* holder = new QWidget(body_);
        auto* row = new QVBoxLayout(holder);
        row->setContentsMargins(0, 4, 0, 8);
        auto* sw = new SectionSwitcher(sections, inputs_.selectedIndex, select, holder);
        row->addWidget(sw);
        switcher_ = sw;
        return holder;
    }
    auto* holder = new QWidget(body_);
    holder->setObjectName(QStringLiteral("sidebarSwitcher"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(2);
    for (int i = 0; i < sections.size(); ++i) {
        SidebarTile::Look look;
        look.icon = sections[i].icon;
        look.label = sections[i].label;
        look.selected = i == inputs_.selectedIndex;
        look.collapsed = true;
        column->addWidget(new SidebarTile(look, [select, i] {
            if (select) select(i);
        }, holder));
    }
    switcher_ = holder;
    return holder;
}

void DesktopSidebar::addModuleNav(QVBoxLayout* column) {
    const int index = inputs_.selectedIndex;
    if (index < 0 || index >= inputs_.sections.size()) return;
    const QString section = inputs_.sections[index].id;
    const bool merchant = section == QLatin1String("merchant");
    if (!merchant && section != QLatin1String("institution")) return;
    const QString language = inputs_.language;
    const QString active = desktopActiveModule().value();
    const NavSections sections =
        merchant ? merchantSectionsFor(registry_, state_.role(), state_.cashBoxGranted())
                 : institutionSectionsFor(registry_, state_.role(), state_.cashBoxGranted(), state_.instHasInventory(),
                                          state_.instHasProjects());
    ObservableText* selection = merchant ? &desktopMerchantModule() : &desktopInstitutionModule();
    auto addTile = [&](const MerchantNavItem& item, int indent) {
        SidebarTile::Look look;
        look.icon = item.icon;
        look.label = registry_.nameOf(item.id, language);
        look.selected = item.id == active;
        look.collapsed = collapsed_;
        look.startIndent = collapsed_ ? 0 : indent;
        const QString id = item.id;
        auto* tile = new SidebarTile(look, [selection, id] { chooseModule(*selection, id); }, body_);
        tile->setObjectName(QStringLiteral("navTile_") + id);
        tileIds_.insert(tile->objectName(), id);
        moduleTiles_.append(tile);
        column->addWidget(tile);
    };
    for (int s = 0; s < sections.size(); ++s) {
        const QString heading = merchant ? merchantNavSectionLabel(s, language) : institutionNavSectionLabel(s, language);
        headings_.append(heading);
        column->addWidget(new SectionHeading(heading, collapsed_, body_));
        for (const MerchantNavItem& item : sections[s]) addTile(item, 0);
    }
    if (!merchant) return;
    // The shop's "More" group: the debt book behind a fold.
    SidebarTile::Look more;
    more.icon = moreUnfolded_ ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("more_horiz");
    more.label = KavloLocalizations::t(language, "more");
    more.selected = moreSelected(moreUnfolded_, active);
    more.collapsed = collapsed_;
    QPointer<DesktopSidebar> self(this);
    auto* moreTile = new SidebarTile(more, [self] {
        if (!self) return;
        self->moreUnfolded_ = !self->moreUnfolded_;
        QMetaObject::invokeMethod(self, [self] {
            if (self) self->refresh();
        }, Qt::QueuedConnection);
    }, body_);
    moreTile->setObjectName(QStringLiteral("sidebarMore"));
    moreTile_ = moreTile;
    column->addWidget(moreTile);
    if (moreUnfolded_) addTile(registry_.navItem(QStringLiteral("debt_book")), 20);
}

QWidget* DesktopSidebar::switchUserAction() {
    QPointer<DesktopSidebar> self(this);
    const bool collapsed = collapsed_;
    auto builder = [collapsed](QWidget* parent, const QString& label, std::function<void()> open) -> QWidget* {
        SidebarTile::Look look;
        look.icon = QStringLiteral("switch_account");
        look.label = label;
        look.collapsed = collapsed;
        look.iconAlpha = 0.8;
        look.hoverFill = 0.10;
        auto* tile = new SidebarTile(look, std::move(open), parent);
        tile->setObjectName(QStringLiteral("sidebarSwitchUser"));
        return tile;
    };
    // Asked through the inputs of the moment: later inputs may come without a new build.
    SwitchUserButton::HasAnyStaff hasAnyStaff;
    if (inputs_.hasAnyStaff) {
        hasAnyStaff = [self]() -> QCoro::Task<bool> {
            return self && self->inputs_.hasAnyStaff ? self->inputs_.hasAnyStaff() : noStaff();
        };
    }
    SwitchUserButton::OpenSwitchUser open;
    if (inputs_.openSwitchUser) {
        open = [self](QWidget* from) {
            if (self && self->inputs_.openSwitchUser) self->inputs_.openSwitchUser(from);
        };
    }
    return new SwitchUserButton(state_, builder, std::move(hasAnyStaff), std::move(open), body_);
}

void DesktopSidebar::rebuild() {
    if (scroll_) scrollValue_ = scroll_->verticalScrollBar()->value();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    moduleTiles_.clear();
    tileIds_.clear();
    headings_.clear();
    moreTile_ = nullptr;
    switcher_ = nullptr;
    offlineChip_ = nullptr;

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("sidebarBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    const int side = collapsed_ ? 10 : 12;
    auto padded = [&](QWidget* w) {
        auto* holder = new QWidget(body_);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(side, 0, side, 0);
        w->setParent(holder);
        row->addWidget(w);
        return holder;
    };

    column->addWidget(header());
    column->addWidget(divider());

    const QString language = inputs_.language;
    SidebarTile::Look lookup;
    lookup.icon = QStringLiteral("travel_explore");
    lookup.label = KavloLocalizations::t(language, "doc_go_to");
    lookup.collapsed = collapsed_;
    QPointer<DesktopSidebar> self(this);
    auto* lookupTile = new SidebarTile(lookup, [self] {
        if (self && self->inputs_.openDocLookup) self->inputs_.openDocLookup(self, self->inputs_.language);
    }, body_);
    lookupTile->setObjectName(QStringLiteral("sidebarDocLookup"));
    docLookupTile_ = lookupTile;
    column->addWidget(padded(lookupTile));
    column->addWidget(divider());

    // The scrolling part: switcher and module navigation.
    auto* scroll = kavlo::scrollArea(body_);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }").arg(kavlo::css(kavlo::Token::onAccent, 40 / 255.0)));
    auto* inner = new QWidget();
    auto* navColumn = new QVBoxLayout(inner);
    navColumn->setContentsMargins(side, 0, side, 8);
    navColumn->setSpacing(2);
    {
        QWidget* sw = switcherWidget();
        sw->setParent(inner);
        navColumn->addWidget(sw);
    }
    {
        // Tiles are made with body_ as parent; the layout re-parents them into `inner`.
        addModuleNav(navColumn);
    }
    navColumn->addStretch(1);
    scroll->setWidget(inner);
    scroll_ = scroll;
    column->addWidget(scroll, 1);

    column->addWidget(divider());
    auto* foot = new QWidget(body_);
    auto* footColumn = new QVBoxLayout(foot);
    footColumn->setContentsMargins(side, 0, side, 0);
    footColumn->setSpacing(4);
    if (!inputs_.online) {
        auto* chip = new OfflineChip(inputs_.offlineText, collapsed_, foot);
        offlineChip_ = chip;
        footColumn->addWidget(chip);
    }
    SidebarTile::Look sync;
    sync.icon = QStringLiteral("sync");
    sync.label = inputs_.t ? inputs_.t(QStringLiteral("sync")) : QString();
    sync.collapsed = collapsed_;
    sync.dot = syncDot();
    sync.iconAlpha = 0.8;
    sync.hoverFill = 0.10;
    sync.tooltip = inputs_.syncTooltip;
    auto* syncTile = new SidebarTile(sync, [self] {
        if (self && self->inputs_.onSync) self->inputs_.onSync();
    }, foot);
    syncTile->setObjectName(QStringLiteral("sidebarSync"));
    syncTile_ = syncTile;
    footColumn->addWidget(syncTile);
    QWidget* switchUser = switchUserAction();
    switchUser->setParent(foot);
    footColumn->addWidget(switchUser);
    column->addWidget(foot);

    root_->addWidget(body_);
    body_->show();
    // The new list keeps the place the old one was scrolled to. Its scroll range is known only once
    // the layout has run (a value set before is cut to 0): the value follows the range until the
    // range holds it.
    const int keep = scrollValue_;
    if (keep > 0) {
        QScrollBar* bar = scroll->verticalScrollBar();
        auto follow = std::make_shared<QMetaObject::Connection>();
        *follow = connect(bar, &QScrollBar::rangeChanged, bar, [bar, keep, follow](int, int max) {
            bar->setValue(std::min(keep, max));
            if (max >= keep) QObject::disconnect(*follow);
        });
        bar->setValue(keep);
    }
}
