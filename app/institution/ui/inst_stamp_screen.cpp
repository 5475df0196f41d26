/*
 * Draws one page of a document with the marks placed on it, and turns mouse, touchpad and button
 * input into calls on a shared InstStampSession. The session holds the pages, the marks, the
 * selection and the busy state; the widgets keep little more than drag and drawing state of their
 * own. Input goes to the session, whose changed signal repaints the page view and runs the
 * screen's refresh. The screen swaps between a page for picking a photo or PDF and the editor,
 * depending on whether the session has a document. Marks are drawn and hit-tested through the same
 * transform, so what is seen is what can be pressed.
 */
#include "institution/ui/inst_stamp_screen.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/off_thread.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

#include <numbers>

namespace kavlo::institution {

namespace {
constexpr double kBadgeSide = 22;  // a close icon of 16 with 3 around it
constexpr double kBadgeReach = 12; // its top right corner beyond the mark's top right corner
}  // namespace

// ---- The page area ---------------------------------------------------------------------------------

InstStampPageView::InstStampPageView(InstStampSession* session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("stampPageView"));
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // QWidget::update has several overloads; qOverload picks the one without arguments, which
    // queues a repaint of the whole view.
    connect(session, &InstStampSession::changed, this, qOverload<>(&QWidget::update));
}

// The rectangle the current page fills, in view coordinates: fitted inside a 12 pixel margin with
// its proportions kept, then centred. A square page in a 624 x 824 view has 600 x 800 to fit in,
// becomes 600 x 600 and starts at (12, 112). The result is empty without a document, with a null
// page or when the margins leave no room. The session's page index is used unchecked, so it must
// lie within the pages.
QRectF InstStampPageView::pageBox() const {
    if (!session_ || !session_->hasDocument()) return {};
    const QImage& page = session_->document().pages[std::size_t(session_->pageIndex())];
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    if (area.width() <= 0 || area.height() <= 0 || page.isNull()) return {};
    const QSizeF fitted = QSizeF(page.size()).scaled(area.size(), Qt::KeepAspectRatio);
    return {area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

// The mark's size before it is placed, derived from the page's width on screen so that it follows
// the window's size. An image is measured by stampgeo; text is measured in its font, with 10
// pixels spare in width and 6 in height.
QSizeF InstStampPageView::markBox(const StampMark& mark) const {
    const double width = pageBox().width();
    if (!mark.image.isNull()) return stampgeo::imageSize(mark, width);
    // QFontMetricsF takes a non-const paint device, hence the cast in this const method. Measuring
    // against this widget uses the resolution the text is painted at.
    const QFontMetricsF metrics(dateFont(stampgeo::dateFontPixels(mark, width), *this), const_cast<InstStampPageView*>(this));
    return {metrics.horizontalAdvance(mark.text) + 10, metrics.height() + 6};
}

// Maps a mark's own coordinates, whose origin is the mark's centre, to the view. QTransform
// applies the left factor first, so the mark is placed within the page box and then moved to where
// that box starts; swapping the factors would put the shift through the placement as well.
QTransform InstStampPageView::markToView(const StampMark& mark) const {
    const QRectF box = pageBox();
    return stampgeo::placement(mark, box.size()) * QTransform::fromTranslate(box.x(), box.y());
}

QRectF InstStampPageView::badge(const StampMark& mark) const {
    const QSizeF s = markBox(mark);
    // In the mark's own coordinates, so the badge follows the mark's placement. For a mark of 100
    // x 40 it starts at (40, -32) and ends at (62, -10), 12 beyond the corner at (50, -20) both
    // ways.
    return {s.width() / 2 + kBadgeReach - kBadgeSide, -s.height() / 2 - kBadgeReach, kBadgeSide, kBadgeSide};
}

// Finds the topmost mark of the current page under a view point. The index returned counts the
// marks of all pages, as the session's selection does, and is empty when nothing is hit.
std::optional<int> InstStampPageView::markAt(QPointF point) const {
    if (!session_) return std::nullopt;
    const std::vector<StampMark>& marks = session_->marks();
    // Backwards, because paintEvent draws later marks over earlier ones.
    for (int i = int(marks.size()) - 1; i >= 0; --i) {
        const StampMark& mark = marks[std::size_t(i)];
        if (mark.page != session_->pageIndex()) continue;
        bool invertible = false;
        // Taking the point back into the mark's coordinates lets a turned mark be tested against a
        // plain upright rectangle.
        const QPointF local = markToView(mark).inverted(&invertible).map(point);
        // inverted() gives the identity when there is no inverse, so the mapped point would mean
        // nothing.
        if (!invertible) continue;
        const QSizeF s = markBox(mark);
        if (QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()).contains(local)) return i;
    }
    return std::nullopt;
}

void InstStampPageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kavlo::color(Token::sidebarBottom));
    if (!session_ || !session_->hasDocument()) return;
    const QRectF box = pageBox();
    const QImage& page = session_->document().pages[std::size_t(session_->pageIndex())];
    const qreal ratio = devicePixelRatioF();
    // In device pixels: a box of 600 x 600 at a ratio of 2 wants an image of 1200 x 1200.
    const QSize wanted = (box.size() * ratio).toSize();
    // The cached copy serves only for the same page image at the same pixel size; a turned page or
    // a resized window fails this test. The copy carries its pixel ratio, so drawing it at the
    // corner alone fills the box.
    if (!scaled_.isNull() && scaledFrom_ == page.cacheKey() && scaled_.size() == wanted) {
        p.drawImage(box.topLeft(), scaled_);
    } else {
        // Until a smooth copy is ready the page is drawn straight from the original, so the view
        // doesn't wait for it.
        p.drawImage(box, page);
        // One scaling runs at a time; the repaint that ends it starts the next if the page or size
        // has changed since.
        if (!scaling_ && !wanted.isEmpty()) scale(page, wanted);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const std::vector<StampMark>& marks = session_->marks();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const StampMark& mark = marks[i];
        if (mark.page != session_->pageIndex()) continue;
        const QSizeF s = markBox(mark);
        const QRectF own(-s.width() / 2, -s.height() / 2, s.width(), s.height());
        p.save();
        // From here to restore() everything is drawn in the mark's own coordinates, including the
        // frame and badge.
        p.setTransform(markToView(mark));
        if (!mark.image.isNull()) {
            p.drawImage(own, mark.image);
        } else {
            // The same font and page width as in markBox; if they differed, the text would no
            // longer fit the frame and the press area.
            p.setFont(dateFont(stampgeo::dateFontPixels(mark, box.width()), *this));
            p.setPen(dateColour());
            p.drawText(own, Qt::AlignCenter, mark.text);
        }
        if (session_->selected() == int(i)) {
            p.setPen(QPen(kavlo::color(Token::accent), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(own);
            const QRectF b = badge(mark);
            p.setPen(Qt::NoPen);
            p.setBrush(kavlo::color(Token::danger));
            p.drawEllipse(b);
            kavlo::icon(kavlo::Icon::close, kavlo::color(Token::onAccent)).paint(&p, b.adjusted(3, 3, -3, -3).toRect());
        }
        p.restore();
    }
}

// Makes the smooth copy away from the interface thread. The page is taken by value because the
// coroutine goes on after paintEvent has returned; a QImage copy shares its pixels until one is
// changed.
QCoro::Task<> InstStampPageView::scale(QImage page, QSize size) {
    // Set before the first suspension, so paints that come during the work don't start it again.
    scaling_ = true;
    const qreal ratio = devicePixelRatioF();
    QImage scaled = co_await kavlo::guarded(this, offthread::run([page, size, ratio] {
        // The size already has the page's proportions, apart from rounding. Keeping the ratio here
        // could yield a pixel less on one side, and paintEvent's size test would then fail on each
        // paint and ask for another copy without end.
        QImage out = page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        return out;
    }));
    scaling_ = false;
    scaled_ = std::move(scaled);
    // The key of the source page, not of the copy, since paintEvent compares it with the page
    // being shown.
    scaledFrom_ = page.cacheKey();
    // Another page or box meanwhile: the paint asks for its own.
    update();
}

void InstStampPageView::mousePressEvent(QMouseEvent* event) {
    if (!session_ || !session_->hasDocument() || event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    // The selected mark's badge is tested before any mark, because it sticks out beyond its own
    // mark and may lie over another.
    if (const std::optional<int> selected = session_->selected()) {
        const StampMark& mark = session_->marks()[std::size_t(*selected)];
        bool invertible = false;
        const QPointF local = markToView(mark).inverted(&invertible).map(at);
        // The round shape is tested rather than its square, so a press in a corner outside the
        // disc falls through to the marks.
        QPainterPath circle;
        circle.addEllipse(badge(mark));
        if (invertible && circle.contains(local)) {
            session_->removeSelected();
            // Ends here so that the same press doesn't also select or drag a mark underneath.
            return;
        }
    }
    const std::optional<int> hit = markAt(at);
    // The hit is passed on even when empty, so a press beside the marks reaches the session too.
    session_->select(hit);
    if (hit) dragFrom_ = at;
}

void InstStampPageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_ || !session_) return;
    const QPointF at = event->position();
    // Passes the step since the last event, not the distance from the press: a press at x 100
    // followed by moves to 110 and 125 gives steps of 10 and 15. The page's size goes along in the
    // same pixels, as the measure for the step.
    session_->dragSelected(at - *dragFrom_, pageBox().size());
    dragFrom_ = at;
}

void InstStampPageView::mouseReleaseEvent(QMouseEvent*) {
    dragFrom_.reset();
}

bool InstStampPageView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && session_) {
        // A touchpad's pinch and turn act on the mark under the fingers (selecting it), else on
        // the selected one.
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // When a gesture begins away from the marks, the selection stays and the gesture acts on
        // it.
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            if (const std::optional<int> hit = markAt(gesture->position())) session_->select(hit);
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Qt reports a pinch as a change in scale, so 0.1 becomes a factor of 1.1 and -0.1 one
            // of 0.9.
            session_->scaleSelected(1.0 + gesture->value());
        } else if (gesture->gestureType() == Qt::RotateNativeGesture) {
            // Qt reports the turn in degrees and the session is given radians: 90 becomes about
            // 1.571.
            session_->turnSelected(gesture->value() * std::numbers::pi / 180.0);
        }
        // With a session, native gestures of other kinds are also consumed here and don't reach
        // QWidget.
        return true;
    }
    return QWidget::event(event);
}

// ---- The screen ------------------------------------------------------------------------------------

InstStampScreen::InstStampScreen(InstStampScreenInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), session_(inputs_.session) {
    setObjectName(QStringLiteral("instStampScreen"));
    using namespace kavlo::layout;
    auto* title = kavlo::label(t("doc_stamp_title"), kitFont(18, 800), kavlo::color(Token::ink));
    shareIcon_ = new KavloIconButton(kavlo::Icon::upload);
    shareIcon_->setObjectName(QStringLiteral("stampShareIcon"));
    shareIcon_->setTooltip(t("doc_stamp_share"));
    shareIcon_->setOnPressed([this] { share(); });
    auto* header = new QWidget;
    Row{title, Stretch{}, shareIcon_}.spacing(gap::md).margins(QMargins(gap::xl, gap::md, gap::xl, gap::md)).attach(header);

    auto* body = new QWidget;
    stack_ = new QStackedLayout(body);
    stack_->setContentsMargins(0, 0, 0, 0);
    // Both pages are built before the first refresh, which uses the labels, buttons and spinner
    // they create without checking them.
    empty_ = emptyState();
    editor_ = editor();
    stack_->addWidget(empty_);
    stack_->addWidget(editor_);
    Column{header, grow(body)}.spacing(0).attach(this);

    if (session_) {
        // Connected before the images are loaded, so the changes and messages of that load are
        // shown.
        connect(session_, &InstStampSession::changed, this, [this] { refresh(); });
        connect(session_, &InstStampSession::message, this, [this](const QString& key, bool failure) { tell(key, failure); });
        // The organisation's images are read once the screen is drawn.
        QPointer<InstStampSession> session(session_);
        // The session is the timer's context and the paths are copied, so the call depends on the
        // session's life and not on the screen's.
        QTimer::singleShot(0, session_, [session, stamp = inputs_.stampPath, signature = inputs_.signaturePath] {
            if (session) session->loadOrg(stamp, signature);
        });
    }
    // Sets the first state, since no changed signal has arrived yet.
    refresh();
}

QString InstStampScreen::t(const char* key) const {
    return KavloLocalizations::t(inputs_.language, key);
}

// Builds the page shown while there is no document. It also fills warning_, pickButtons_ and
// spinner_, whose state refresh sets later.
QWidget* InstStampScreen::emptyState() {
    using namespace kavlo::layout;
    auto* icon = new QLabel;
    icon->setPixmap(kavlo::icon(kavlo::Icon::historyEdu, kavlo::color(Token::accent)).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    auto* faded = new QGraphicsOpacityEffect(icon);
    faded->setOpacity(0.7);
    icon->setGraphicsEffect(faded);
    auto* intro = kavlo::label(t("doc_stamp_intro"), kitFont(15, 400), kavlo::color(Token::ink), nullptr,
                               {.align = Qt::AlignCenter});
    intro->setWordWrap(true);
    intro->setObjectName(QStringLiteral("stampIntro"));
    warning_ = kavlo::label(t("doc_stamp_need_reg_body"), kitFont(13, 500), kavlo::color(Token::warning), nullptr,
                            {.align = Qt::AlignCenter});
    warning_->setWordWrap(true);
    warning_->setObjectName(QStringLiteral("stampNeedRegister"));
    // No camera on the desktop: a photo comes from the files.
    auto* gallery = new KavloButton(t("doc_stamp_gallery"), [this] {
        if (session_) session_->pickPhoto(t("doc_stamp_gallery"));
    });
    gallery->setObjectName(QStringLiteral("stampPickPhoto"));
    gallery->setIcon(kavlo::Icon::image);
    auto* pdf = new KavloButton(t("doc_stamp_pdf"), [this] {
        if (session_) session_->pickPdf(t("doc_stamp_pdf"));
    });
    pdf->setObjectName(QStringLiteral("stampPickPdf"));
    pdf->setIcon(kavlo::Icon::description);
    pickButtons_ = {gallery, pdf};
    for (KavloButton* b : pickButtons_) {
        b->setVariant(KavloButtonVariant::outline);
        b->setFixedWidth(150);
    }
    spinner_ = new KavloSpinner(28, 3, kavlo::color(Token::accent));
    spinner_->setObjectName(QStringLiteral("stampSpinner"));
    auto* inner = new QWidget;
    inner->setMaximumWidth(520);
    Column{icon, intro, warning_, Row{Stretch{}, gallery, pdf, Stretch{}}.spacing(gap::md),
           Row{Stretch{}, spinner_, Stretch{}}}
        .spacing(gap::lg)
        .margins(QMargins(gap::xl, gap::xl, gap::xl, gap::xl))
        .attach(inner);
    auto* centred = new QWidget;
    Column{Stretch{}, Row{Stretch{}, inner, Stretch{}}, Stretch{}}.attach(centred);
    // Scrolling keeps the buttons within reach when the window is lower than the content; the
    // stretches centre it when there is room.
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidgetResizable(true);
    scroll->setWidget(centred);
    return scroll;
}

QToolButton* InstStampScreen::tool(kavlo::Icon icon, const char* key, StampMarkKind kind) {
    auto* button = new QToolButton;
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIcon(kavlo::icon(icon, kavlo::color(Token::accent)));
    button->setIconSize(QSize(22, 22));
    button->setText(t(key));
    button->setFont(kitFont(11, 600));
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 4px 10px; }").arg(kavlo::color(Token::accent).name()));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [this, kind] { useTool(kind); });
    // refresh disables the buttons in this list while the session is busy.
    tools_.append(button);
    return button;
}

QWidget* InstStampScreen::toolbar() {
    using namespace kavlo::layout;
    QToolButton* stamp = tool(kavlo::Icon::verifiedUser, "doc_stamp_stamp", StampMarkKind::stamp);
    stamp->setObjectName(QStringLiteral("stampToolStamp"));
    QToolButton* sign = tool(kavlo::Icon::editNote, "doc_stamp_sign", StampMarkKind::signature);
    sign->setObjectName(QStringLiteral("stampToolSignature"));
    QToolButton* date = tool(kavlo::Icon::calendar, "doc_stamp_date", StampMarkKind::date);
    date->setObjectName(QStringLiteral("stampToolDate"));
    shareButton_ = new KavloButton(t("doc_stamp_share"), [this] { share(); });
    shareButton_->setObjectName(QStringLiteral("stampShare"));
    shareButton_->setIcon(kavlo::Icon::upload);
    // Room for the whole label (an Arabic label shapes wider than its letters' sum).
    shareButton_->setMinimumWidth(shareButton_->sizeHint().width() + 24);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kavlo::color(Token::divider).name()));
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("stampToolbar"));
    Column{line, Row{stamp, sign, date, Stretch{}, shareButton_}.spacing(gap::sm).margins(QMargins(gap::md, gap::sm, gap::md, gap::sm))}
        .attach(bar);
    return bar;
}

QWidget* InstStampScreen::editor() {
    using namespace kavlo::layout;
    pageBar_ = new QWidget;
    pageBar_->setObjectName(QStringLiteral("stampPageBar"));
    pageBar_->setFixedHeight(44);
    // A plain QWidget doesn't paint its palette's window colour unless told to fill its
    // background.
    pageBar_->setAutoFillBackground(true);
    QPalette dark = pageBar_->palette();
    dark.setColor(QPalette::Window, kavlo::color(Token::sidebarTop));
    pageBar_->setPalette(dark);
    // The arrows point the way the pages turn in the reading direction.
    const bool rtl = inputs_.language == QLatin1String("ar");
    previous_ = new KavloIconButton(rtl ? kavlo::Icon::chevronRight : kavlo::Icon::chevronLeft);
    previous_->setObjectName(QStringLiteral("stampPreviousPage"));
    previous_->setOnPressed([this] {
        // The range is checked here as well as in refresh, so showPage isn't asked for a page
        // before the first.
        if (session_ && session_->pageIndex() >= 1) session_->showPage(session_->pageIndex() - 1);
    });
    next_ = new KavloIconButton(rtl ? kavlo::Icon::chevronLeft : kavlo::Icon::chevronRight);
    next_->setObjectName(QStringLiteral("stampNextPage"));
    next_->setOnPressed([this] {
        // With 3 pages the last index is 2, where this stops.
        if (session_ && session_->pageIndex() < int(session_->document().pages.size()) - 1) session_->showPage(session_->pageIndex() + 1);
    });
    pageLabel_ = kavlo::label(QString(), kitFont(14, 700), kavlo::color(Token::onAccent));
    pageLabel_->setObjectName(QStringLiteral("stampPageNumber"));
    Row{Stretch{}, previous_, pageLabel_, next_, Stretch{}}.spacing(gap::md).attach(pageBar_);
    view_ = new InstStampPageView(session_);
    auto* box = new QWidget;
    Column{pageBar_, grow(view_), toolbar()}.spacing(0).attach(box);
    return box;
}

// Sets the widgets from the session's present state alone, so it can run after any change and any
// number of times.
void InstStampScreen::refresh() {
    if (!session_) return;
    const bool busy = session_->busy();
    const bool loaded = session_->hasDocument();
    stack_->setCurrentWidget(loaded ? editor_ : empty_);
    shareIcon_->setVisible(loaded);
    shareIcon_->setEnabled(!busy);
    // Waits for the images to be read, so the warning doesn't flash up at the start. Either a
    // stamp or a signature is enough to hide it.
    warning_->setVisible(session_->orgLoaded() && session_->stampImage().isNull() && session_->signatureImage().isNull());
    // The spinner belongs to the empty page; once a document is open, the share button shows the
    // loading instead.
    spinner_->setVisible(busy && !loaded);
    for (KavloButton* b : pickButtons_) b->setEnabled(!busy);
    for (QToolButton* b : tools_) b->setEnabled(!busy);
    shareButton_->setLoading(busy);
    if (loaded) {
        const int count = int(session_->document().pages.size());
        const int index = session_->pageIndex();
        // A single page needs no page bar.
        pageBar_->setVisible(count > 1);
        // Indexes start at 0, so the first of 3 pages reads "1 / 3".
        pageLabel_->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(count));
        previous_->setEnabled(index >= 1);
        next_->setEnabled(index < count - 1);
    }
}

void InstStampScreen::useTool(StampMarkKind kind) {
    if (!session_ || session_->busy()) return;
    // A clock that was passed in decides the date; without one the system's local date is used.
    const QDate today = inputs_.clock ? inputs_.clock->nowLocal().date() : QDate::currentDate();
    // A refused mark leads to the dialog, which runs on as a coroutine after this method returns.
    if (!session_->addMark(kind, today)) needRegister();
}

void InstStampScreen::share() {
    if (session_) session_->exportAndShare(t("doc_stamp_title"));
}

void InstStampScreen::tell(const QString& key, bool failure) {
    KavloSnack snack;
    // The session sends a text's key, not the text, so the language is applied here.
    snack.text = KavloLocalizations::t(inputs_.language, key);
    if (failure) snack.fill = QColor::fromRgba(kSnackFailureFill);
    showAppSnack(this, snack);
}

QCoro::Task<> InstStampScreen::needRegister() {
    KavloConfirm question(t("doc_stamp_need_reg_title"), t("doc_stamp_need_reg_body"), t("doc_stamp_go_settings"), t("cancel"));
    question.icon = kavlo::icon(kavlo::Icon::verifiedUser, kavlo::color(Token::accent));
    question.objectName = QStringLiteral("stampNeedRegisterDialog");
    const std::optional<bool> go = co_await kavlo::guarded(this, showKavloConfirm(this, std::move(question)));
    // An empty answer counts as no, and openSettings may be unset, in which case agreeing just
    // closes the dialog.
    if (go.value_or(false) && inputs_.openSettings) inputs_.openSettings();
}

}  // namespace kavlo::institution
