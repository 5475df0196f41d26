#include "widgets/kavlo_date_picker.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_ui_settings.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_scroll.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <functional>
#include <memory>

using namespace kavlo;

QString kavloPickerTitle(const QString& language, const QString& key) {
    if (key == QLatin1String("date") || key == QLatin1String("time") || key == QLatin1String("range")) {
        // Another language code reads English.
        return KavloLocalizations::t(KavloLocalizations::languageOr(language, QStringLiteral("en")),
                                     QStringLiteral("picker_title_") + key);
    }
    return key;
}

QDateTime kavloDayOf(const QDateTime& t) { return QDateTime(t.toLocalTime().date(), QTime(0, 0), Qt::LocalTime); }

QDate kavloClampDay(const QDate& initial, const QDate& first, const QDate& last) {
    QDate d = initial;
    if (d < first) d = first;
    if (d > last) d = last;
    return d;
}

KavloDateRange kavloOrderedRange(const QDate& a, const QDate& b) { return a <= b ? KavloDateRange{a, b} : KavloDateRange{b, a}; }

QStringList kavloWheelMonthNames(const QString& language) {
    const QLocale locale(language == QLatin1String("ar") ? QLocale::Arabic
                         : language == QLatin1String("fr") ? QLocale::French
                                                           : QLocale::English);
    QStringList names;
    for (int m = 1; m <= 12; ++m) names << locale.standaloneMonthName(m, QLocale::LongFormat);
    return names;
}

QString kavloCompactDate(const QString& language, const QDate& date) {
    // QLocale::c() keeps the digits 0-9; the order follows the language.
    const QString format = language == QLatin1String("en") ? QStringLiteral("M/d/yyyy")
                           : language == QLatin1String("fr") ? QStringLiteral("dd/MM/yyyy")
                                                             : QStringLiteral("d/M/yyyy");
    return QLocale::c().toString(date, format);
}

bool kavloSystemUses24Hour() {
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    return !format.contains(QLatin1String("AP"), Qt::CaseInsensitive);
}

// ----- KavloWheel -----

namespace {
constexpr int kWheelHeight = 184;
constexpr int kRow = 36;
}  // namespace

KavloWheel::KavloWheel(QWidget* parent) : QWidget(parent), ease_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kWheelHeight);
    setCursor(Qt::SizeVerCursor);
    ease_->setDuration(kStateMs);
    ease_->setEasingCurve(QEasingCurve::OutCubic);
    connect(ease_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        offset_ = v.toReal();
        update();
    });
}

void KavloWheel::setItems(const QStringList& items) {
    items_ = items;
    index_ = std::clamp(index_, 0, std::max(0, static_cast<int>(items.size()) - 1));
    offset_ = index_;
    updateGeometry();
    update();
}

void KavloWheel::setCurrentIndex(int index, bool notify) {
    index = std::clamp(index, 0, std::max(0, static_cast<int>(items_.size()) - 1));
    if (index == index_) return;
    index_ = index;
    ease_->stop();
    if (isVisible()) {
        ease_->setStartValue(offset_);
        ease_->setEndValue(static_cast<qreal>(index));
        ease_->start();
    } else {
        offset_ = index;
    }
    update();
    if (notify) emit indexChanged(index_);
}

QSize KavloWheel::sizeHint() const {
    const QFontMetrics fm(kitFont(17, 500));
    int w = 40;
    for (const QString& s : items_) w = std::max(w, fm.horizontalAdvance(s) + 24);
    return {w, kWheelHeight};
}

void KavloWheel::step(int delta) { setCurrentIndex(index_ + delta, true); }

void KavloWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KavloThemeData& theme = activeKavloTheme();
    const qreal mid = height() / 2.0;
    if (hasFocus()) {
        QColor band = theme.primary;
        band.setAlphaF(0.08f);
        p.fillRect(QRectF(0, mid - kRow / 2.0, width(), kRow), band);
    }
    p.setFont(kitFont(17, 500));
    for (int i = 0; i < items_.size(); ++i) {
        const qreal y = mid + (i - offset_) * kRow;
        if (y < -kRow || y > height() + kRow) continue;
        // Rows fade and shrink away from the centre, as on a turning drum.
        const qreal distance = std::abs(y - mid) / (height() / 2.0);
        QColor c = theme.text;
        c.setAlphaF(static_cast<float>(std::clamp(1.0 - 0.75 * distance, 0.15, 1.0)));
        p.setPen(c);
        p.drawText(QRectF(0, y - kRow / 2.0, width(), kRow), Qt::AlignCenter, items_[i]);
    }
}

void KavloWheel::wheelEvent(QWheelEvent* e) {
    const int d = e->angleDelta().y();
    if (d != 0) step(d > 0 ? -1 : 1);
    e->accept();
}
void KavloWheel::mousePressEvent(QMouseEvent* e) {
    dragStart_ = e->position().toPoint();
    dragStartIndex_ = index_;
    dragged_ = false;
}
void KavloWheel::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int dy = e->position().toPoint().y() - dragStart_.y();
    if (std::abs(dy) > 4) dragged_ = true;
    setCurrentIndex(dragStartIndex_ - qRound(dy / static_cast<double>(kRow)), true);
}
void KavloWheel::mouseReleaseEvent(QMouseEvent* e) {
    if (dragged_) return;
    // A click on a row above or below the centre turns the wheel to it.
    const qreal mid = height() / 2.0;
    step(qRound((e->position().y() - mid) / kRow));
}
void KavloWheel::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: step(-1); return;
    case Qt::Key_Down: step(1); return;
    case Qt::Key_PageUp: step(-5); return;
    case Qt::Key_PageDown: step(5); return;
    default: QWidget::keyPressEvent(e);
    }
}

// ----- date wheel -----

KavloDateWheel::KavloDateWheel(const QDate& first, const QDate& last, const QDate& initial, const QString& language, QWidget* parent)
    : QWidget(parent), first_(first), last_(std::max(first, last)), date_(kavloClampDay(initial, first, last)) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    day_ = new KavloWheel(this);
    day_->setObjectName(QStringLiteral("dayWheel"));
    month_ = new KavloWheel(this);
    month_->setObjectName(QStringLiteral("monthWheel"));
    year_ = new KavloWheel(this);
    year_->setObjectName(QStringLiteral("yearWheel"));
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QString::number(d);
    day_->setItems(days);
    month_->setItems(kavloWheelMonthNames(language));
    QStringList years;
    // When the first day is after the last, the last day bounds both ends.
    const QDate lo = std::min(first_, date_);
    for (int y = lo.year(); y <= last_.year(); ++y) years << QString::number(y);
    year_->setItems(years);
    h->addWidget(day_, 2);
    h->addWidget(month_, 5);
    h->addWidget(year_, 3);
    toWheels();
    for (KavloWheel* w : {day_, month_, year_}) connect(w, &KavloWheel::indexChanged, this, [this] { fromWheels(); });
}

void KavloDateWheel::setDate(const QDate& date) {
    date_ = kavloClampDay(date, first_, last_);
    toWheels();
}

void KavloDateWheel::toWheels() {
    const QDate lo = std::min(first_, last_);
    day_->setCurrentIndex(date_.day() - 1);
    month_->setCurrentIndex(date_.month() - 1);
    year_->setCurrentIndex(date_.year() - std::min(lo.year(), date_.year()));
}

void KavloDateWheel::fromWheels() {
    const int year = year_->items().value(year_->currentIndex()).toInt();
    const int month = month_->currentIndex() + 1;
    const int day = std::min(day_->currentIndex() + 1, QDate(year, month, 1).daysInMonth());
    // The wheel springs back inside the bounds.
    const QDate shown = kavloClampDay(QDate(year, month, day), first_, last_);
    const bool changed = shown != date_;
    date_ = shown;
    toWheels();
    if (changed) emit dateChanged(date_);
}

// ----- time wheel -----

KavloTimeWheel::KavloTimeWheel(const QTime& initial, bool use24Hour, const QString& language, QWidget* parent)
    : QWidget(parent), use24_(use24Hour), time_(initial) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    hour_ = new KavloWheel(this);
    hour_->setObjectName(QStringLiteral("hourWheel"));
    minute_ = new KavloWheel(this);
    minute_->setObjectName(QStringLiteral("minuteWheel"));
    QStringList hours, minutes;
    if (use24Hour) {
        for (int i = 0; i < 24; ++i) hours << QString::number(i);
    } else {
        for (int i = 1; i <= 12; ++i) hours << QString::number(i);
    }
    for (int i = 0; i < 60; ++i) minutes << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    hour_->setItems(hours);
    minute_->setItems(minutes);
    hour_->setCurrentIndex(use24Hour ? initial.hour() : (initial.hour() + 11) % 12);
    minute_->setCurrentIndex(initial.minute());
    h->addStretch(1);
    h->addWidget(hour_, 2);
    h->addWidget(minute_, 2);
    if (!use24Hour) {
        period_ = new KavloWheel(this);
        period_->setObjectName(QStringLiteral("periodWheel"));
        const QLocale locale(language == QLatin1String("ar") ? QLocale::Arabic
                             : language == QLatin1String("fr") ? QLocale::French
                                                               : QLocale::English);
        period_->setItems({locale.amText(), locale.pmText()});
        period_->setCurrentIndex(initial.hour() >= 12 ? 1 : 0);
        h->addWidget(period_, 2);
        connect(period_, &KavloWheel::indexChanged, this, [this] { fromWheels(); });
    }
    h->addStretch(1);
    connect(hour_, &KavloWheel::indexChanged, this, [this] { fromWheels(); });
    connect(minute_, &KavloWheel::indexChanged, this, [this] { fromWheels(); });
}

void KavloTimeWheel::fromWheels() {
    int hour = hour_->currentIndex();
    if (!use24_) hour = (hour + 1) % 12 + (period_ && period_->currentIndex() == 1 ? 12 : 0);
    time_ = QTime(hour, minute_->currentIndex());
    emit timeChanged(time_);
}

// ----- range switch -----

KavloRangeSwitch::KavloRangeSwitch(QWidget* parent) : QWidget(parent), slide_(new QVariantAnimation(this)) {
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    slide_->setDuration(kStateMs * 2);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    slide_->setStartValue(0.0);
    slide_->setEndValue(0.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void KavloRangeSwitch::setTexts(const QString& from, const QString& to) {
    from_ = from;
    to_ = to;
    update();
}

void KavloRangeSwitch::setSide(int side) {
    if (side == side_) return;
    const qreal at = slide_->state() == QAbstractAnimation::Running ? slide_->currentValue().toReal() : side_;
    side_ = side;
    slide_->stop();
    slide_->setStartValue(at);
    slide_->setEndValue(static_cast<qreal>(side));
    slide_->start();
}

void KavloRangeSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KavloThemeData& theme = activeKavloTheme();
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor trackFill = theme.text;
    trackFill.setAlphaF(0.07f);
    p.setPen(Qt::NoPen);
    p.setBrush(trackFill);
    p.drawRoundedRect(track, 9, 9);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal half = (width() - 4) / 2.0;
    const qreal at = slide_->state() == QAbstractAnimation::Running ? slide_->currentValue().toReal() : side_;
    const qreal thumbX = rtl ? width() - 2 - half - at * half : 2 + at * half;
    const QRectF thumb(thumbX, 2, half, height() - 4);
    paintShadow(p, thumb, 7, restingShadow());
    p.setBrush(theme.surface);
    p.drawRoundedRect(thumb, 7, 7);
    p.setFont(kitFont(12, 600));
    p.setPen(theme.text);
    for (int side = 0; side < 2; ++side) {
        const qreal x = rtl ? width() - 2 - half - side * half : 2 + side * half;
        p.drawText(QRectF(x, 2, half, height() - 4), Qt::AlignCenter, side == 0 ? from_ : to_);
    }
}

void KavloRangeSwitch::mouseReleaseEvent(QMouseEvent* e) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool firstHalf = e->position().x() < width() / 2.0;
    const int side = (firstHalf != rtl) ? 0 : 1;
    setSide(side);
    emit sideChosen(side);
}

// ----- the compact dialog -----

namespace {

// Icon and title, the optional selection control, the wheel, a divider and Cancel / OK.
class CompactPickerDialog : public QWidget {
public:
    CompactPickerDialog(kavlo::Icon glyph, const QString& title, QWidget* selection, QWidget* wheel, std::function<QVariant()> onOk) {
        const KavloThemeData& theme = activeKavloTheme();
        const QString lang = kavloUiSettings().language;
        setObjectName(QStringLiteral("kavloCompactPicker"));
        setMaximumWidth(360);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = kavlo::scrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* inner = new QWidget();
        inner->setAutoFillBackground(false);
        auto* v = new QVBoxLayout(inner);
        v->setContentsMargins(20, 18, 20, 12);
        v->setSpacing(12);
        auto* head = new QHBoxLayout();
        head->setSpacing(10);
        auto* iconBox = new QLabel(inner);
        QPixmap pm(QSize(22, 22) * devicePixelRatioF());
        pm.setDevicePixelRatio(devicePixelRatioF());
        pm.fill(Qt::transparent);
        {
            QPainter ip(&pm);
            paintIcon(ip, QRectF(0, 0, 22, 22), glyph, theme.primary);
        }
        iconBox->setPixmap(pm);
        auto* titleLabel = new QLabel(title, inner);
        titleLabel->setObjectName(QStringLiteral("pickerTitle"));
        titleLabel->setFont(kitFont(16, 700));
        QPalette tp = titleLabel->palette();
        tp.setColor(QPalette::WindowText, theme.text);
        titleLabel->setPalette(tp);
        head->addWidget(iconBox);
        head->addWidget(titleLabel, 1);
        v->addLayout(head);
        if (selection) v->addWidget(selection);
        v->addWidget(wheel);
        auto* divider = new QFrame(inner);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.outline.name()));
        v->addWidget(divider);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(KavloLocalizations::t(lang, "cancel"), inner);
        cancel->setObjectName(QStringLiteral("pickerCancel"));
        cancel->setFlat(true);
        auto* ok = new QPushButton(KavloLocalizations::t(lang, "ok"), inner);
        ok->setObjectName(QStringLiteral("pickerOk"));
        for (QPushButton* b : {cancel, ok}) b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        v->addLayout(buttons);
        scroll->setWidget(inner);
        inner->setAutoFillBackground(false);
        outer->addWidget(scroll);
        connect(cancel, &QPushButton::clicked, this, [this] { closeKavloModal(this); });
        connect(ok, &QPushButton::clicked, this, [this, onOk] { closeKavloModal(this, onOk()); });
        inner_ = inner;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        QLayout* l = inner_->layout();
        l->activate();
        int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
        if (parentWidget()) h = std::min(h, std::max(180, parentWidget()->height() - 48));
        return std::max(h, 180);
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(activeKavloTheme().surface);
        p.drawRoundedRect(QRectF(rect()), 22, 22);
    }

private:
    QWidget* inner_;
};

QCoro::Task<QVariant> runPicker(QWidget* context, CompactPickerDialog* dialog) {
    QWidget* over = KavloModalHost::targetFor(context, false);
    if (!over) {
        delete dialog;
        co_return QVariant();
    }
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);
    host->setObjectName(QStringLiteral("kavloPickerHost"));
    host->setContent(dialog);
    const QVariant v = co_await runKavloModal(host);
    co_return v;
}

}  // namespace

QCoro::Task<std::optional<QDate>> showKavloDatePicker(QWidget* context, QDate first, QDate initial, QDate last) {
    const QString lang = kavloUiSettings().language;
    auto* wheel = new KavloDateWheel(first, last, kavloClampDay(initial, first, last), lang);
    auto* dialog = new CompactPickerDialog(Icon::calendar, kavloPickerTitle(lang, QStringLiteral("date")), nullptr, wheel,
                                           [wheel] { return QVariant(wheel->date()); });
    const QVariant v = co_await runPicker(context, dialog);
    if (!v.isValid()) co_return std::optional<QDate>{};
    co_return std::optional<QDate>(v.toDate());
}

QCoro::Task<std::optional<QDateTime>> showKavloDatePicker(QWidget* context, QDateTime first, QDateTime initial, QDateTime last) {
    const auto day = co_await showKavloDatePicker(context, kavloDayOf(first).date(), kavloDayOf(initial).date(), kavloDayOf(last).date());
    if (!day) co_return std::optional<QDateTime>{};
    co_return std::optional<QDateTime>(QDateTime(*day, QTime(0, 0), Qt::LocalTime));
}

QCoro::Task<std::optional<QTime>> showKavloTimePicker(QWidget* context) {
    const QString lang = kavloUiSettings().language;
    auto* wheel = new KavloTimeWheel(QTime(9, 0), kavloSystemUses24Hour(), lang);
    auto* dialog = new CompactPickerDialog(Icon::clock, kavloPickerTitle(lang, QStringLiteral("time")), nullptr, wheel,
                                           [wheel] { return QVariant(wheel->time()); });
    const QVariant v = co_await runPicker(context, dialog);
    if (!v.isValid()) co_return std::optional<QTime>{};
    co_return std::optional<QTime>(v.toTime());
}

QCoro::Task<std::optional<KavloDateRange>> showKavloDateRangePicker(QWidget* context, QDate first, QDate last, QDate initialStart,
                                                                    QDate initialEnd, QString fromLabel, QString toLabel) {
    const QString lang = kavloUiSettings().language;
    struct State {
        QDate start, end;
        int side = 0;
    };
    auto state = std::make_shared<State>();
    state->start = kavloClampDay(initialStart, first, last);
    state->end = kavloClampDay(initialEnd, first, last);
    auto* box = new QWidget();
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* sw = new KavloRangeSwitch(box);
    sw->setObjectName(QStringLiteral("rangeSwitch"));
    auto* wheelSlot = new QVBoxLayout();
    v->addWidget(sw);
    v->addLayout(wheelSlot);
    auto texts = [=] {
        sw->setTexts(fromLabel + QLatin1Char('\n') + kavloCompactDate(lang, state->start),
                     toLabel + QLatin1Char('\n') + kavloCompactDate(lang, state->end));
    };
    texts();
    auto wheelHolder = std::make_shared<QPointer<KavloDateWheel>>();
    std::function<void()> buildWheel = [=] {
        if (*wheelHolder) (*wheelHolder)->deleteLater();
        // The wheel is built anew at the edited side's date.
        auto* wheel = new KavloDateWheel(first, last, state->side == 0 ? state->start : state->end, lang, box);
        wheel->setObjectName(QStringLiteral("rangeWheel"));
        QObject::connect(wheel, &KavloDateWheel::dateChanged, box, [=](const QDate& d) {
            (state->side == 0 ? state->start : state->end) = d;
            texts();
        });
        wheelSlot->addWidget(wheel);
        *wheelHolder = wheel;
    };
    buildWheel();
    QObject::connect(sw, &KavloRangeSwitch::sideChosen, box, [=](int side) {
        if (side == state->side) return;
        state->side = side;
        buildWheel();
    });
    auto* dialog = new CompactPickerDialog(Icon::calendar, kavloPickerTitle(lang, QStringLiteral("range")), box, new QWidget(), [state] {
        const KavloDateRange r = kavloOrderedRange(state->start, state->end);
        return QVariant(QVariantList{r.start, r.end});
    });
    // The wheel lives in the selection box; the dialog's own wheel slot stays empty.
    const QVariant v2 = co_await runPicker(context, dialog);
    const QVariantList pair = v2.toList();
    if (!v2.isValid() || pair.size() != 2) co_return std::optional<KavloDateRange>{};
    co_return std::optional<KavloDateRange>(KavloDateRange{pair[0].toDate(), pair[1].toDate()});
}
