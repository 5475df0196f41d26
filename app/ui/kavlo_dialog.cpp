#include "ui/kavlo_dialog.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_ui_settings.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_scroll.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace kavlo;

namespace {

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kavlo::color(kavlo::Token::divider));
    }
};

int bodyHeight(QWidget* body, int width) {
    if (!body) return 0;
    if (body->hasHeightForWidth()) return body->heightForWidth(width);
    if (body->layout() && body->layout()->hasHeightForWidth()) return body->layout()->totalHeightForWidth(width);
    return body->sizeHint().height();
}

}  // namespace

KavloDialog::KavloDialog(const Options& options, QWidget* parent) : QWidget(parent), options_(options) {
    setMaximumWidth(options.maxWidth + shadowMargins().left() + shadowMargins().right());
    // The parts are laid out on a frame that covers the dialog, not on the dialog itself: a layout
    // that holds the dialog (a content widget wrapped around it) measures a widget with a layout of
    // its own by that layout, which knows the body's scroll area only, never by heightForWidth, so a
    // wrapped dialog would keep the height it opened with whatever its body came to hold.
    frame_ = new QWidget(this);
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(shadowMargins());
    layout->setSpacing(0);

    header_ = new QWidget(this);
    auto* h = new QHBoxLayout(header_);
    // Physical sides: 24 on the left, 12 on the right in every language.
    const bool rtl = kavloUiSettings().rightToLeft();
    h->setContentsMargins(rtl ? 12 : 24, 20, rtl ? 24 : 12, 16);
    h->setSpacing(0);
    // A dialog without an icon shows no empty tile in its place.
    if (!options.icon.isNull()) {
        // The icon at 20 with 9 around it, corners 12.
        h->addWidget(new KavloBadge(options.icon, options.accent, KavloBadge::Look{38, 9, HT::radiusMd, 0.11}, header_), 0,
                     Qt::AlignTop);
        h->addSpacing(12);
    }
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    titles->addWidget(label(options.title, kDialogTitle, header_, {.wordWrap = true}));
    if (!options.subtitle.isEmpty()) titles->addWidget(label(options.subtitle, kSecondary, header_, {.wordWrap = true}));
    h->addLayout(titles, 1);
    if (options.showClose) {
        close_ = new KavloIconButton(Icon::close, header_);
        close_->setTone(KavloTone::neutral);
        close_->setBoxSize(32);
        close_->setIconSize(18);
        close_->setTooltip(KavloLocalizations::t(kavloUiSettings().language, "close"));
        close_->setOnPressed([this] { closeKavloModal(this); });
        h->addWidget(close_, 0, Qt::AlignTop);
    }
    layout->addWidget(header_);
    layout->addWidget(new Divider(this));

    scroll_ = kavlo::scrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    auto* bodyBox = new QWidget();
    bodyBox->setAutoFillBackground(false);
    auto* b = new QVBoxLayout(bodyBox);
    b->setContentsMargins(24, 20, 24, 20);
    body_ = options.body;
    if (body_) b->addWidget(body_);
    scroll_->setWidget(bodyBox);
    bodyBox->setAutoFillBackground(false);  // setWidget turns it on; the card paints the fill
    // The scroll area hides the body's changes of size from the dialog's own layout: an error
    // line shown or a field revealed must grow the dialog, not slide under the action bar.
    bodyBox->installEventFilter(this);
    layout->addWidget(scroll_, 1);

    if (!options.actions.isEmpty()) {
        layout->addWidget(new Divider(this));
        actionBar_ = new QWidget(this);
        auto* a = new QHBoxLayout(actionBar_);
        a->setContentsMargins(20, 12, 20, 12);
        a->setSpacing(8);
        // Buttons sit at the end; an action that asks for the whole width (a bar of its own: a
        // total beside its save) takes it.
        const bool wide = std::any_of(options.actions.begin(), options.actions.end(), [](QWidget* action) {
            return action->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        });
        if (!wide) a->addStretch(1);
        for (QWidget* action : options.actions) a->addWidget(action);
        layout->addWidget(actionBar_);
    }
}

int KavloDialog::cardHeightFor(int cardWidth, bool capped) const {
    int h = header_->layout()->totalHeightForWidth(cardWidth);
    if (h <= 0) h = header_->sizeHint().height();
    h += 1;  // divider
    h += 40 + bodyHeight(body_, cardWidth - 48);
    if (actionBar_) h += 1 + actionBar_->sizeHint().height();
    if (capped) {
        // Capped by the page it opens on: a dialog wrapped in its own content widget measures
        // against the host around that widget, not the wrapper (still unsized when asked).
        const QWidget* room = parentWidget();
        for (const QWidget* w = room; w; w = w->parentWidget()) {
            if (qobject_cast<const KavloModalHost*>(w)) {
                room = w;
                break;
            }
        }
        if (room) h = std::min(h, std::max(160, room->height() - 120));
    }
    return h;
}

int KavloDialog::heightForWidth(int width) const {
    const QMargins m = shadowMargins();
    return cardHeightFor(width - m.left() - m.right(), true) + m.top() + m.bottom();
}

QSize KavloDialog::sizeHint() const {
    const QMargins m = shadowMargins();
    const int w = options_.maxWidth;
    return {w + m.left() + m.right(), cardHeightFor(w, true) + m.top() + m.bottom()};
}

QSize KavloDialog::minimumSizeHint() const { return frame_->layout()->minimumSize(); }

bool KavloDialog::event(QEvent* e) {
    // The frame's parts changed their size (a title, the action bar): the dialog measures again.
    if (e->type() == QEvent::LayoutRequest) grow();
    return QWidget::event(e);
}

void KavloDialog::grow() {
    updateGeometry();
    // The layouts between the dialog and its page (a content widget wrapped around the dialog)
    // keep the heights they measured until told, and the page lays out its content again only
    // when asked: both are told here, so a wrapped dialog grows as a bare one does.
    for (QWidget* w = parentWidget(); w && !qobject_cast<KavloModalHost*>(w); w = w->parentWidget())
        if (QLayout* around = w->layout()) around->invalidate();
    if (KavloModalHost* page = KavloModalHost::of(this)) QCoreApplication::postEvent(page, new QEvent(QEvent::LayoutRequest));
}

void KavloDialog::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier && options_.enterAction) {
        QPointer<KavloPressable> action(options_.enterAction);
        e->accept();
        if (action && action->isVisible()) action->press();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool KavloDialog::eventFilter(QObject* watched, QEvent* event) {
    if (scroll_ && watched == scroll_->widget() && event->type() == QEvent::LayoutRequest) {
        grow();
        fitBodyArea();
    }
    return QWidget::eventFilter(watched, event);
}

void KavloDialog::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    frame_->setGeometry(rect());
    fitBodyArea();
}

void KavloDialog::fitBodyArea() {
    if (!scroll_) return;
    // The scroll area decides on its bar from the width it has now: once shown, the bar narrows
    // the body, wrapped lines take one more row and the bar stays although the card holds the
    // whole content at its full width. The card knows: the bar is off while the content fits.
    const QRect card = cardRect();
    const bool fits = card.height() >= cardHeightFor(card.width(), false);
    scroll_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void KavloDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    for (const Shadow& s : dialogShadows()) paintShadow(p, card, HT::radiusXl, s);
    QPainterPath shape;
    shape.addRoundedRect(card, HT::radiusXl, HT::radiusXl);
    p.fillPath(shape, kavlo::color(kavlo::Token::card));
    if (actionBar_) {
        // The action bar's pale fill, inside the card's rounded bottom.
        QPainterPath bar;
        bar.addRect(QRectF(card.left(), actionBar_->geometry().top(), card.width(), card.bottom() - actionBar_->geometry().top()));
        p.fillPath(shape.intersected(bar), kavlo::color(kavlo::Token::paleFill));
    }
}

QCoro::Task<QVariant> showKavloDialogValue(QWidget* context, std::function<QWidget*()> build) {
    QWidget* over = KavloModalHost::targetFor(context, false);
    if (!over || !build) co_return QVariant();
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::dialog);
    host->setContent(build());
    const QVariant v = co_await runKavloModal(host);
    co_return v;
}

QCoro::Task<std::optional<bool>> showKavloConfirm(QWidget* context, KavloConfirm question) {
    // Built as a named value: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<QWidget*()> build = [question]() -> QWidget* {
        KavloDialog::Options o;
        o.title = question.title;
        if (question.danger) {
            o.icon = icon(Icon::warning);
            o.accent = QColor::fromRgba(kSnackFailure);
        } else {
            o.icon = question.icon.isNull() ? icon(Icon::priceChange) : question.icon;
            o.accent = kavlo::color(kavlo::Token::accent);
        }
        o.maxWidth = 440;
        o.showClose = true;
        o.body = label(question.message, kBody, nullptr, {.wordWrap = true});
        auto* cancel = new KavloButton(question.cancelLabel);
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        auto* confirm = new KavloButton(question.confirmLabel);
        confirm->setObjectName(QStringLiteral("confirmOk"));
        if (question.danger) confirm->setTone(KavloTone::danger);
        o.actions = {cancel, confirm};
        auto* dialog = new KavloDialog(o);
        dialog->setObjectName(question.objectName);
        cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
        confirm->setOnPressed([dialog] { closeKavloModal(dialog, true); });
        return dialog;
    };
    QWidget* over = KavloModalHost::targetFor(context, false);
    if (!over) co_return std::optional<bool>{};
    auto* host = new KavloModalHost(context, question.dismissible ? KavloModalHost::Kind::alert : KavloModalHost::Kind::dialog);
    host->setBarrierDismisses(question.dismissible);
    host->setContent(build());
    const QVariant v = co_await runKavloModal(host);
    if (!v.isValid()) co_return std::optional<bool>{};
    co_return std::optional<bool>(v.toBool());
}

QCoro::Task<std::optional<bool>> showKavloConfirm(QWidget* context, QString title, QString message, QString confirmLabel,
                                                  QString cancelLabel) {
    KavloConfirm question(std::move(title), std::move(message), std::move(confirmLabel), std::move(cancelLabel));
    co_return co_await showKavloConfirm(context, std::move(question));
}

QCoro::Task<QVariant> showKavloSidePanelValue(QWidget* context, QWidget* content) {
    QWidget* over = KavloModalHost::targetFor(context, true);
    if (!over || !content) co_return QVariant();
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::sidePanel, KavloModalHost::Layer::window);
    auto* frame = new KavloCard(content);
    frame->setObjectName(QStringLiteral("kavloSidePanel"));
    frame->setInset(0);
    frame->setFlat(true);
    frame->setBorderColor(Qt::transparent);
    frame->setClipsContent(true);
    host->setContent(frame);
    const QVariant v = co_await runKavloModal(host);
    co_return v;
}
