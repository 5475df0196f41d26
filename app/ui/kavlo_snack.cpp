/*
 * Shows short messages at the bottom of a window, one at a time, and an alert for required fields
 * left empty. showAppSnack pushes a bar onto its window's queue, which presents it at once if no
 * other is shown. A bar ends in dismiss, reached from its timer, its action button or a caller;
 * the closed signal sent there makes the queue present the next. Bars and queue are children of
 * the window and are destroyed with it. The alert does not use the queue: it runs in a modal host
 * that a coroutine awaits.
 */
#include "ui/kavlo_snack.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_icons.h"
#include "utils/log.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <deque>

using namespace kavlo;

// One per window: the bars waiting, and the one shown.
class KavloSnackQueue : public QObject {
public:
    explicit KavloSnackQueue(QWidget* window) : QObject(window), window_(window) {
        // The class declares no meta-object of its own, so findChild tells it from the window's
        // other children by this name; the lookups in of and currentAppSnack must use the same
        // one.
        setObjectName(QStringLiteral("kavloSnackQueue"));
        window->installEventFilter(this);
    }
    static KavloSnackQueue* of(QWidget* window) {
        if (auto* q = window->findChild<KavloSnackQueue*>(QStringLiteral("kavloSnackQueue"), Qt::FindDirectChildrenOnly)) return q;
        return new KavloSnackQueue(window);
    }
    // Connected before next runs, so the queue hears of a bar's end whether it is on screen or
    // still waiting.
    void push(KavloSnackBar* bar) {
        waiting_.push_back(bar);
        connect(bar, &KavloSnackBar::closed, this, [this, bar] { finished(bar); });
        if (!current_) next();
    }
    KavloSnackBar* current() const { return current_; }

    // A bar dismissed while waiting is just taken out of the line. For the shown one, current_ is
    // cleared first, because next leaves it untouched when nothing waits and the closed bar would
    // still count as current.
    void finished(KavloSnackBar* bar) {
        std::erase(waiting_, bar);
        if (bar == current_) {
            current_ = nullptr;
            next();
        }
    }

protected:
    // No layout of the window holds the bar, so it is placed again on each resize. Waiting bars
    // need nothing here, as present places them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize && current_) current_->place();
        return QObject::eventFilter(watched, event);
    }

private:
    void next() {
        while (!waiting_.empty() && !waiting_.front()) waiting_.pop_front();
        if (waiting_.empty()) return;
        current_ = waiting_.front();
        waiting_.pop_front();
        current_->present();
    }

    QWidget* window_;
    // Guarded pointers: a bar destroyed without sending closed turns null, so next skips it and a
    // later push finds current_ empty.
    std::deque<QPointer<KavloSnackBar>> waiting_;
    QPointer<KavloSnackBar> current_;
};

KavloSnackBar::KavloSnackBar(const KavloSnack& snack, QWidget* window) : QWidget(window), snack_(snack) {
    // Hidden explicitly, so that showing the window does not also show a bar that is still waiting
    // its turn.
    hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    text_ = new QLabel(snack.text, this);
    text_->setWordWrap(true);
    text_->setFont(kitFont(13, 500));
    text_->setMinimumHeight(36);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    text_->setPalette(pal);
    layout->addWidget(text_, 1);
    if (!snack.actionLabel.isEmpty()) {
        action_ = new QPushButton(snack.actionLabel, this);
        action_->setFlat(true);
        action_->setCursor(Qt::PointingHandCursor);
        action_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: none; font-weight: 700; "
                                              "padding: 6px 10px; border-radius: 8px; min-height: 0; }"
                                              "QPushButton:hover { background: rgba(255,255,255,28); }"));
        connect(action_, &QPushButton::clicked, this, [this] {
            // The callback is copied out and runs after dismiss, when the next waiting bar is
            // already up; a snack it raises joins the end of the line.
            auto callback = snack_.onAction;
            dismiss();
            if (callback) callback();
        });
        layout->addWidget(action_, 0, Qt::AlignVCenter);
    } else {
        layout->setContentsMargins(16, 6, 16, 6);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &KavloSnackBar::dismiss);
}

void KavloSnackBar::present() {
    showing_ = true;
    // What the user was told, for the logs (and the real program's benchmark, which times a save
    // to its message).
    qCDebug(kavloUi).noquote() << "snack shown:" << snack_.text;
    place();
    // The opacity is 0 before show is called, so the bar does not flash at full strength before
    // the fade begins.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(250);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toReal()); });
    // Passing null deletes the effect, and from then on the bar is painted directly.
    connect(fade, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    show();
    raise();
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // The time runs from the start of the fade, so durationMs includes its 250 ms.
    if (!persistent()) timer_.start(snack_.durationMs);
}

void KavloSnackBar::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    const int keyboard = 0;  // a desktop has no on-screen keyboard covering the window
    // The width comes first because the wrapped text's height depends on it, and it stops at 0 in
    // a window narrower than both margins. If kMargin were 16, a window of 400 by 300 and a height
    // of 48 would give a box 368 wide at y = 236.
    const int w = std::max(0, window->width() - 2 * kMargin);
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
    setGeometry(kMargin, window->height() - kMargin - keyboard - h, w, h);
}

// done_ lets closed go out once even if the timer and a click both get here. The signal is sent
// while the bar still exists, since the queue compares its pointer, and deletion is deferred
// because the call may come from the bar's own button or timer.
void KavloSnackBar::dismiss() {
    if (done_) return;
    done_ = true;
    timer_.stop();
    showing_ = false;
    hide();
    emit closed();
    deleteLater();
}

void KavloSnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(snack_.fill.value_or(activeKavloTheme().snackFill));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

// The window owns the returned bar, which deletes itself after dismissal, so a caller that keeps
// it should hold a QPointer. Widgets of one window share one queue.
KavloSnackBar* showAppSnack(QWidget* context, const KavloSnack& snack) {
    if (!context) return nullptr;
    QWidget* window = context->window();
    auto* bar = new KavloSnackBar(snack, window);
    KavloSnackQueue::of(window)->push(bar);
    return bar;
}

// Only looks the queue up, so asking does not create one.
KavloSnackBar* currentAppSnack(QWidget* window) {
    if (!window) return nullptr;
    auto* q = window->findChild<KavloSnackQueue*>(QStringLiteral("kavloSnackQueue"), Qt::FindDirectChildrenOnly);
    return q ? q->current() : nullptr;
}

QString requiredMissingText(const QString& language, const std::optional<QString>& field) {
    if (!field) return KavloLocalizations::t(language, "required_fields_missing");
    return KavloLocalizations::t(language, "required_field_missing", {{"field", *field}});
}

namespace {
// The small alert: an edit-note icon in orange, the text in bold, one OK text button.
class RequiredMissingAlert : public QWidget {
public:
    RequiredMissingAlert(const QString& text, const QString& ok) {
        const KavloThemeData& theme = activeKavloTheme();
        setMaximumWidth(340);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 12);
        layout->setSpacing(14);
        auto* iconBox = new QWidget(this);
        iconBox->setFixedSize(36, 36);
        iconBox->installEventFilter(this);
        icon_ = iconBox;
        layout->addWidget(iconBox, 0, Qt::AlignHCenter);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("requiredMissingText"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(kitFont(14, 700));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, theme.text);
        label->setPalette(pal);
        layout->addWidget(label);
        auto* button = new QPushButton(ok, this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this] { closeKavloModal(this); });
        layout->addWidget(button, 0, Qt::AlignRight);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }
    // The text wraps, so the height is worked out for the maximum width of 340; a narrower box
    // gets a taller one through heightForWidth.
    QSize sizeHint() const override { return {340, heightForWidth(340)}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The icon box is a plain widget painted from here during its own paint event; returning
        // true keeps its default painting from running.
        if (watched == icon_ && event->type() == QEvent::Paint) {
            QPainter p(icon_);
            paintIcon(p, QRectF(icon_->rect()), Icon::editNote, QColor::fromRgba(0xFFFF9800));
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(activeKavloTheme().surface);
        p.drawRoundedRect(QRectF(rect()), 22, 22);
    }

private:
    QWidget* icon_ = nullptr;
};
}  // namespace

// targetFor is asked only whether there is a place for the alert; the host is built from context
// itself. Without a target the task ends at once and nothing is shown.
QCoro::Task<> showRequiredMissing(QWidget* context, QString language, std::optional<QString> field) {
    QWidget* over = KavloModalHost::targetFor(context, true);
    if (!over) co_return;
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert, KavloModalHost::Layer::window);
    host->setObjectName(QStringLiteral("requiredMissing"));
    host->setContent(new RequiredMissingAlert(requiredMissingText(language, field), KavloLocalizations::t(language, "ok")));
    co_await runKavloModal(host);
}
