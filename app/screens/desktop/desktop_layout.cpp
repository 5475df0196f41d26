#include "screens/desktop/desktop_layout.h"

#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_ui_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace kavlo;

DesktopModalHost::DesktopModalHost(QWidget* owner, Layer layer, Placement placement, int durationMs, qreal barrierOpacity)
    : KavloModalHost(owner, Kind::popup, layer), placement_(std::move(placement)) {
    setBarrierColor(kavlo::color(kavlo::Token::shadow, barrierOpacity));
    setBarrierDismisses(false);
    setDuration(durationMs);
    setPopupGeometry(placement_(size()));
}

void DesktopModalHost::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    KavloModalHost::keyPressEvent(e);
}

void DesktopModalHost::resizeEvent(QResizeEvent* e) {
    KavloModalHost::resizeEvent(e);
    setPopupGeometry(placement_(size()));
}

// --- close button ---

DesktopWindowCloseButton::DesktopWindowCloseButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopWindowCloseButton"));
    setFixedSize(42, 33);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(KavloLocalizations::t(kavloUiSettings().language, "close"));
    connect(this, &DesktopWindowCloseButton::clicked, this, &DesktopWindowCloseButton::closeNearest);
}

bool DesktopWindowCloseButton::blocked() const {
    KavloModalHost* own = KavloModalHost::of(const_cast<DesktopWindowCloseButton*>(this));
    if (!own) return false;
    const QList<KavloModalHost*> inner = own->findChildren<KavloModalHost*>();
    return std::any_of(inner.begin(), inner.end(), [](const KavloModalHost* host) { return !host->closing(); });
}

void DesktopWindowCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = hovered_ && !blocked();
    if (lit) p.fillRect(rect(), kavlo::color(kavlo::Token::windowCloseHover));
    const QColor iconColor = lit ? kavlo::color(kavlo::Token::onAccent) : kavlo::color(kavlo::Token::ink);
    kavlo::paintIcon(p, QRectF((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16), kavlo::Icon::close, iconColor);
}

void DesktopWindowCloseButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void DesktopWindowCloseButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void DesktopWindowCloseButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !blocked()) emit clicked();
}

void DesktopWindowCloseButton::closeNearest() {
    if (blocked()) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<KavloModalHost*>(w)) {
            host->closeWith({});
            return;
        }
        if (auto* nav = qobject_cast<Navigator*>(w)) {
            // The root page of a stack is not closed from inside it.
            if (nav->depth() > 1) nav->pop();
            return;
        }
    }
}

// --- popup frame ---

DesktopPopupFrame::DesktopPopupFrame(QWidget* content, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopPopupFrame"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DesktopLayout::popupTitleBar(this));
    navigator_ = new Navigator(this);
    column->addWidget(navigator_, 1);
    navigator_->push(content);
    // Two soft shadows outside the frame.
    setGraphicsEffect(new DecorationEffect(QMargins(40, 40, 40, 56), [this](QPainter& p) {
        const QRectF box = rect();
        paintShadow(p, box, 18, Shadow{kavlo::color(kavlo::Token::deepTeal, 46 / 255.0), QPointF(0, 18), 44, 0});
        paintShadow(p, box, 18, Shadow{kavlo::color(kavlo::Token::deepTeal, 20 / 255.0), QPointF(0, 2), 8, 0});
    }));
}

void DesktopPopupFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kavlo::color(kavlo::Token::card, 0.98));
    p.drawRoundedRect(QRectF(rect()), 18, 18);
}

void DesktopPopupFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The stack's pages are clipped to the rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 18, 18);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// --- DesktopLayout ---

QSize DesktopLayout::modulePopupSize(const QSize& window) {
    return QSize(std::max(0, std::min(window.width() - 96, 960)), std::max(0, std::min(window.height() - 64, 780)));
}

QRect DesktopLayout::modulePopupRect(const QSize& area) {
    const QSize s = modulePopupSize(area);
    const int x = (area.width() - s.width()) / 2;
    // Alignment y on -1 .. 1: top = (free / 2) * (1 + y).
    const int freeHeight = area.height() - s.height();
    const int y = qRound(freeHeight / 2.0 * (1.0 - 0.14));
    return QRect(QPoint(x, y), s);
}

QCoro::Task<QVariant> DesktopLayout::showModulePopup(QWidget* context, QWidget* content) {
    QWidget* over = KavloModalHost::targetFor(context, true);
    if (!over) {
        delete content;
        co_return QVariant();
    }
    auto* host = new DesktopModalHost(context, KavloModalHost::Layer::window, &DesktopLayout::modulePopupRect, kDialogMs, 0.42);
    host->setContent(new DesktopPopupFrame(content));
    const QVariant value = co_await runKavloModal(host);
    co_return value;
}

QWidget* DesktopLayout::popupTitleBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("desktopPopupTitleBar"));
    bar->setFixedHeight(kTitleBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#desktopPopupTitleBar { background: %1; border-bottom: 1px solid %2; }").arg(kavlo::css(kavlo::Token::page), kavlo::css(kavlo::Token::hairline)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(new DesktopWindowCloseButton(bar), 0, Qt::AlignTop);
    return bar;
}

QCoro::Task<QVariant> DesktopLayout::showSidePanel(QWidget* context, QWidget* content) {
    const QVariant value = co_await showKavloSidePanelValue(context, content);
    co_return value;
}
