/*
 * Takes a barcode either from a text field, typed or sent by a scanner that acts as a keyboard, or
 * from a serial port, and returns it as the result of a modal sheet. `open` builds the host, the
 * sheet and its placer, then waits for the modal to end. The controls pass the user's choices to
 * the session, and the session's `changed` signal leads to `refresh`, which writes the session's
 * state back into the widgets. Both routes to a code meet in `finish`, which lets one code through
 * and closes the modal.
 */
#include "widgets/windows_scanner_sheet.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include "l10n/kavlo_localizations.h"
#include "platform/preferences.h"
#include "platform/serial_ports.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_spinner.h"
#include "widgets/control_parts.h"
#include "ui/kavlo_icons.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QValidator>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace kavlo;

namespace {

constexpr int kSheetMaxWidth = 560;

// Printable ASCII only: anything else typed or pasted is dropped, the rest kept.
class PrintableAsciiValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Filters the text in place and answers Acceptable whatever came in, so the field takes what
    // is left instead of refusing the whole edit. The cursor steps back once for each character
    // dropped before it: "12é34" with the cursor at 3 becomes "1234" with the cursor at 2.
    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        int newPos = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const char16_t c = input.at(i).unicode();
            // From the space to the tilde; tabs and line ends in a pasted text fall outside and
            // are dropped. The loop counts UTF-16 units, as the cursor position does, so a
            // character made of two units moves the cursor back by two.
            if (c >= 0x20 && c <= 0x7E) {
                kept.append(input.at(i));
            } else if (i < pos) {
                --newPos;
            }
        }
        input = kept;
        pos = std::max(0, newPos);
        return Acceptable;
    }
};

QColor statusColor(SerialStatus s) {
    switch (s) {
    case SerialStatus::idle:
        return kavlo::color(kavlo::Token::idle);
    case SerialStatus::connecting:
        return QColor::fromRgba(kSnackWarning);
    case SerialStatus::ready:
        return QColor::fromRgba(kSnackSuccess);
    case SerialStatus::error:
        return QColor::fromRgba(kSnackFailure);
    }
    // Reached only by a value outside the enumerators. A status added later without a case of its
    // own would be shown as idle, here and in `statusKey`.
    return kavlo::color(kavlo::Token::idle);
}

const char* statusKey(SerialStatus s) {
    switch (s) {
    case SerialStatus::idle:
        return "scanner_idle";
    case SerialStatus::connecting:
        return "scanner_connecting";
    case SerialStatus::ready:
        return "scanner_ready";
    case SerialStatus::error:
        return "scanner_port_error";
    }
    return "scanner_idle";
}

// Idle and error share the crossed-out sensor, so only the colour and the text of the status line
// tell them apart.
kavlo::Icon statusIcon(SerialStatus s) {
    switch (s) {
    case SerialStatus::connecting:
        return kavlo::Icon::networkPort;
    case SerialStatus::ready:
        return kavlo::Icon::sensor;
    case SerialStatus::idle:
    case SerialStatus::error:
        break;
    }
    return kavlo::Icon::sensorOff;
}

// The status box: tinted with the status colour (7 % fill, 25 % border).
class StatusPanel : public QWidget {
public:
    explicit StatusPanel(QWidget* parent) : QWidget(parent) {}
    void setTint(const QColor& c) {
        tint_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The border pen is one pixel wide and centred on the path, so the path is set in by half
        // a pixel. In a box 100 wide it runs from 0.5 to 99.5 and the stroke covers exactly the
        // first and the last pixel; without the inset half of it would be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), HT::radiusMd, HT::radiusMd);
        QColor fill = tint_, border = tint_;
        fill.setAlphaF(0.07f);
        border.setAlphaF(0.25f);
        p.fillPath(path, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }

private:
    QColor tint_ = kavlo::color(kavlo::Token::idle);
};

// The pale information box of the keyboard mode.
class InfoBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), HT::radiusMd, HT::radiusMd);
        p.fillPath(path, kavlo::color(kavlo::Token::accentTint));
        p.setPen(QPen(kavlo::color(kavlo::Token::accent, 0.2), 1));
        p.drawPath(path);
    }
};

QFont monoFont(qreal pixelSize, int weight) {
    QFont f(QStringLiteral("monospace"));
    // Where no family of the name above is installed, the hint makes Qt look for another
    // fixed-pitch font instead of a proportional one.
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QWidget* captionRow(const QIcon& icon, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new TintedIcon(icon, 16, kavlo::color(kavlo::Token::muted), row));
    h->addWidget(kavlo::label(text, 12.5, 600, kavlo::color(kavlo::Token::muted), row));
    // The stretch takes up the spare width, which keeps the icon and the text together at the
    // leading edge, on the right in Arabic.
    h->addStretch(1);
    return row;
}

QString comboStyle() {
    return QStringLiteral(
               "QComboBox { background: %1; border: 1px solid %2; border-radius: 10px; padding: 8px 12px; color: %3; }"
               "QComboBox:focus { border: 1.4px solid %4; }"
               "QComboBox:disabled { background: %5; color: %6; }"
               "QComboBox::drop-down { border: none; width: 24px; }")
        .arg(kavlo::css(kavlo::Token::card), kavlo::css(kavlo::Token::fieldBorder), kavlo::css(kavlo::Token::ink),
             kavlo::css(kavlo::Token::accent), kavlo::css(kavlo::Token::disabledFill), kavlo::css(kavlo::Token::faint));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ScannerConnectButton::ScannerConnectButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The ring is a child widget that draws itself over the button; `paintEvent` decides where it
    // lies and whether it shows.
    ring_ = new KavloSpinner(16, 2, kavlo::color(kavlo::Token::onAccent), this);
    ring_->hide();
}

// The whole look of the button is set here in one go. `busy` only swaps the icon for the ring;
// whether a click or key counts depends on `enabled` alone.
void ScannerConnectButton::setState(const QString& label, const QIcon& icon, const QColor& fill, bool busy, bool enabled) {
    label_ = label;
    icon_ = icon;
    fill_ = fill;
    busy_ = busy;
    setEnabled(enabled);
    update();
}

QSize ScannerConnectButton::sizeHint() const {
    const QFontMetrics m(kitFont(14, 700));
    // The font must be the one used in `paintEvent`. Of the 80 pixels, 26 are the icon and its
    // gap, which leaves 27 on each side: a label 100 wide asks for 180, and the painted group of
    // 126 starts at 27.
    return {m.horizontalAdvance(label_) + 80, 44};
}

void ScannerConnectButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(box, HT::radiusMd, HT::radiusMd);
    p.fillPath(path, isEnabled() ? fill_ : kavlo::color(kavlo::Token::disabledButton));
    const QColor content = isEnabled() ? kavlo::color(kavlo::Token::onAccent) : kavlo::color(kavlo::Token::disabledText);
    if (hasFocus()) {
        p.setPen(QPen(kavlo::color(kavlo::Token::ink, 0.35), 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), HT::radiusMd - 1, HT::radiusMd - 1);
    }
    const QFont f = kitFont(14, 700);
    const int textWidth = QFontMetrics(f).horizontalAdvance(label_);
    const int total = 18 + 8 + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Icon, gap and text are centred as one group, mirrored by hand for right-to-left. With a
    // width of 200 and a text of 74 the group is 100 wide and starts at 50: left to right the icon
    // lies at 50 and the text at 76; right to left the text lies at 50 and the icon at 132, again
    // 8 after the text.
    const int start = (width() - total) / 2;
    const QRect iconBox(rtl ? width() - start - 18 : start, (height() - 18) / 2, 18, 18);
    const QRect textBox(rtl ? start : start + 26, 0, textWidth, height());
    if (busy_) {
        // The icon's place is known only here, since it depends on the label and the width, so the
        // ring is moved at each paint. Taking one pixel off each side of the 18 pixel box gives
        // the 16 the ring was made for.
        ring_->setGeometry(iconBox.adjusted(1, 1, -1, -1));
        ring_->show();
    } else {
        ring_->hide();
        paintTintedIcon(p, QRectF(iconBox), icon_, content);
    }
    p.setFont(f);
    p.setPen(content);
    p.drawText(textBox, Qt::AlignCenter, label_);
}

void ScannerConnectButton::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // the position is tested: sliding off before letting go cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled()) emit clicked();
}

void ScannerConnectButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (isEnabled()) emit clicked();
        // Returning without the base call leaves the event accepted, so Return does not travel on
        // to the widgets around the button. Other keys go to the base class, which passes them up,
        // as Escape needs.
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

PulsingDot::PulsingDot(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setFixedSize(10, 10);
    animation_->setStartValue(0.3);
    animation_->setEndValue(1.0);
    animation_->setDuration(900);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toReal();
        update();
    });
    // Up, then down, and again, while shown.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // A run that ends while the dot is hidden starts no other; `showEvent` takes up the pulse
        // again.
        if (!isVisible()) return;
        animation_->setDirection(animation_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                        : QAbstractAnimation::Forward);
        // A stopped animation started backwards begins at its end value, so the opacity goes from
        // 0.3 to 1.0 and back without a jump, one full pulse taking 1800 ms.
        animation_->start();
    });
}

bool PulsingDot::pulsing() const { return animation_->state() == QAbstractAnimation::Running; }

void PulsingDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kSnackSuccess));
    p.drawEllipse(QRectF(rect()));
}

void PulsingDot::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (animation_->state() != QAbstractAnimation::Running) {
        // Hiding may have stopped the animation in the middle of a backward run, so the direction
        // is set again and the dot starts dim each time it appears.
        animation_->setDirection(QAbstractAnimation::Forward);
        animation_->start();
    }
}

void PulsingDot::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    animation_->stop();
}

// ---------------------------------------------------------------------------------------------

ScannerSheet::ScannerSheet(QString language, SerialPorts& ports, Preferences& preferences, QWidget* parent)
    : QWidget(parent), language_(std::move(language)), session_(std::make_unique<SerialScannerSession>(ports, preferences)) {
    auto t = [this](const char* key) { return KavloLocalizations::t(language_, key); };
    setLayoutDirection(language_ == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 24);
    column->setSpacing(0);

    // Drag handle.
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(kavlo::css(kavlo::Token::grabHandle)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    // Header: icon, title, mode switch.
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(new TintedIcon(kavlo::icon(kavlo::Icon::scanner), 24, kavlo::color(kavlo::Token::accent), this));
    header->addWidget(kavlo::label(t("scan_barcode"), 17, 800, kavlo::color(kavlo::Token::ink), this));
    header->addStretch(1);
    // The strings "hid" and "serial" are the values handed to the session in `chooseMode` and
    // compared in `refresh`; they have to stay the same in all these places.
    mode_ = new KavloSegmented({{kavlo::icon(kavlo::Icon::keyboard), QStringLiteral("HID / USB"), QStringLiteral("hid")},
                                {kavlo::icon(kavlo::Icon::cable), QStringLiteral("COM"), QStringLiteral("serial")}},
                               QStringLiteral("hid"), [this](const QVariant& v) { chooseMode(v.toString()); }, this);
    header->addWidget(mode_);
    column->addLayout(header);
    column->addSpacing(16);

    // The order of the pages matters: `refresh` and `showsSerialBody` take index 0 for the
    // keyboard body and 1 for the serial body.
    bodies_ = new QStackedWidget(this);
    bodies_->addWidget(buildHidBody());
    bodies_->addWidget(buildSerialBody());
    column->addWidget(bodies_);
    column->addSpacing(18);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    cancel_ = new KavloButton(t("cancel"), this);
    cancel_->setObjectName(QStringLiteral("scannerCancel"));
    cancel_->setVariant(KavloButtonVariant::outline);
    cancel_->setTone(KavloTone::neutral);
    cancel_->setOnPressed([this] { closeKavloModal(this); });
    ok_ = new KavloButton(t("ok"), this);
    ok_->setObjectName(QStringLiteral("scannerOk"));
    ok_->setIcon(Icon::check);
    // Only the keyboard mode needs this button; `refresh` hides it in serial mode, where a code
    // that was read ends the sheet without being confirmed.
    ok_->setOnPressed([this] { submitHID(); });
    actions->addWidget(cancel_, 1);
    actions->addWidget(ok_, 1);
    column->addLayout(actions);

    // Connected only now because `refresh` touches nearly every widget built above; a change
    // signalled earlier would meet pointers not yet set.
    connect(session_.get(), &SerialScannerSession::changed, this, [this] { refresh(); });
    connect(session_.get(), &SerialScannerSession::codeRead, this, [this](const QString& code) { finish(code); });

    // The port list comes at once; the remembered choice follows from the preferences.
    session_->refreshPorts();
    session_->loadPrefs();
    // Sets the first state of the widgets, whether or not the two calls above signalled a change.
    refresh();
}

ScannerSheet::~ScannerSheet() {
    // Whatever closed the sheet, the port is closed with it.
    session_->disconnect(this);
    // The connections are cut before this, so a change signalled while the port closes cannot run
    // `refresh` or `finish` on a sheet that is being destroyed.
    session_->closeSerial();
}

QWidget* ScannerSheet::buildHidBody() {
    auto t = [this](const char* key) { return KavloLocalizations::t(language_, key); };
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* info = new InfoBox(body);
    auto* ib = new QHBoxLayout(info);
    ib->setContentsMargins(14, 12, 14, 12);
    ib->setSpacing(12);
    ib->addWidget(new TintedIcon(kavlo::icon(kavlo::Icon::sensor), 26, kavlo::color(kavlo::Token::accent), info), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(kavlo::label(t("scanner_hid_title"), 14, 700, kavlo::color(kavlo::Token::ink), info));
    auto* hint = kavlo::label(t("scanner_hid_hint"), 12.5, 500, kavlo::color(kavlo::Token::muted), info);
    // Wrapping makes the height of the body depend on its width, which is why `SheetPlacer` asks
    // for a height for the width it has chosen.
    hint->setWordWrap(true);
    texts->addWidget(hint);
    ib->addLayout(texts, 1);
    column->addWidget(info);
    column->addSpacing(14);

    column->addWidget(kavlo::label(t("barcode"), 12.5, 600, kavlo::color(kavlo::Token::muted), body));
    column->addSpacing(6);
    hid_ = new KavloField(kavloInputDecoration(QStringLiteral("_ _ _ _ _ _ _ _ _ _ _ _"), kavlo::icon(kavlo::Icon::qrCode)), body);
    hid_->setObjectName(QStringLiteral("scannerHidField"));
    QLineEdit* edit = hid_->lineEdit();
    QFont f = monoFont(18, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    edit->setFont(f);
    edit->setValidator(new PrintableAsciiValidator(edit));
    edit->setLayoutDirection(Qt::LeftToRight);  // codes read left to right in every language
    // A scanner that ends its code with Return therefore submits without a click. QLineEdit emits
    // this signal only for input its validator accepts, and the validator above accepts everything
    // it has filtered.
    connect(edit, &QLineEdit::returnPressed, this, [this] { submitHID(); });
    column->addWidget(hid_);
    return body;
}

QWidget* ScannerSheet::buildSerialBody() {
    auto t = [this](const char* key) { return KavloLocalizations::t(language_, key); };
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(captionRow(kavlo::icon(kavlo::Icon::usb), t("scanner_com_port"), body));
    column->addSpacing(6);
    auto* portRow = new QHBoxLayout();
    portRow->setSpacing(8);
    portBox_ = new QComboBox(body);
    portBox_->setObjectName(QStringLiteral("scannerPort"));
    portBox_->setPlaceholderText(t("scanner_select_port"));
    portBox_->setFont(monoFont(13, 600));
    portBox_->setStyleSheet(comboStyle());
    portBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // `activated` comes only from a choice by the user, not from `setCurrentIndex`, so `refresh`
    // can write the session's port into the box without it coming back here as a new choice. The
    // speed box below relies on the same.
    connect(portBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) session_->selectPort(portBox_->itemText(index));
    });
    portRow->addWidget(portBox_, 1);
    refresh_ = new KavloIconButton(kavlo::icon(kavlo::Icon::refresh), body);
    refresh_->setObjectName(QStringLiteral("scannerRefresh"));
    refresh_->setBoxSize(38);
    refresh_->setIconSize(20);
    refresh_->setTooltip(t("refresh"));
    refresh_->setOnPressed([this] { session_->refreshPorts(); });
    portRow->addWidget(refresh_);
    column->addLayout(portRow);
    column->addSpacing(12);

    column->addWidget(captionRow(kavlo::icon(kavlo::Icon::speed), t("scanner_baud"), body));
    column->addSpacing(6);
    baudBox_ = new QComboBox(body);
    baudBox_->setObjectName(QStringLiteral("scannerBaud"));
    baudBox_->setFont(kitFont(13, 600));
    baudBox_->setStyleSheet(comboStyle());
    // The number itself goes along as item data, so the handler need not parse the text with its
    // unit. Items stand in the order of `speeds()`, from which `refresh` works out the index to
    // select.
    for (int speed : SerialScannerSession::speeds()) baudBox_->addItem(QString::number(speed) + QStringLiteral(" bps"), speed);
    baudBox_->setLayoutDirection(Qt::LeftToRight);
    connect(baudBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) session_->setBaud(baudBox_->itemData(index).toInt());
    });
    column->addWidget(baudBox_);
    column->addSpacing(14);

    connect_ = new ScannerConnectButton(body);
    connect_->setObjectName(QStringLiteral("scannerConnect"));
    // One button serves both ways: it closes a port that is ready and tries to connect in any
    // other state, so after an error it serves as the retry.
    connect(connect_, &ScannerConnectButton::clicked, this, [this] {
        if (session_->status() == SerialStatus::ready) {
            session_->closeSerial();
        } else {
            session_->connectSerial();
        }
    });
    column->addWidget(connect_);
    column->addSpacing(12);

    auto* panel = new StatusPanel(body);
    // `StatusPanel` is known only inside this source, so `refresh` has to cast this member back to
    // it; nothing but a `StatusPanel` may be stored here.
    statusPanel_ = panel;
    auto* pv = new QVBoxLayout(panel);
    pv->setContentsMargins(14, 12, 14, 12);
    pv->setSpacing(6);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(10);
    statusIcon_ = new TintedIcon(kavlo::icon(kavlo::Icon::sensorOff), 20, kavlo::color(kavlo::Token::idle), panel);
    statusRow->addWidget(statusIcon_);
    statusLabel_ = kavlo::label(QString(), 13.5, 700, kavlo::color(kavlo::Token::idle), panel);
    statusRow->addWidget(statusLabel_, 1);
    dot_ = new PulsingDot(panel);
    statusRow->addWidget(dot_);
    pv->addLayout(statusRow);
    lastCode_ = new QLabel(panel);
    lastCode_->setFont(monoFont(15, 900));
    lastCode_->setLayoutDirection(Qt::LeftToRight);
    pv->addWidget(lastCode_);
    column->addWidget(panel);
    return body;
}

QLineEdit* ScannerSheet::hidField() const { return hid_->lineEdit(); }

bool ScannerSheet::showsSerialBody() const { return bodies_->currentIndex() == 1; }

QString ScannerSheet::statusText() const { return statusLabel_->text(); }

// Asks whether the label would show if the panel did, so the answer does not depend on the sheet
// being on screen or the serial page being in front. While no code has been read the label is
// hidden and the result is empty.
QString ScannerSheet::lastCodeText() const { return lastCode_->isVisibleTo(statusPanel_) ? lastCode_->text() : QString(); }

// Only tells the session; the page itself is switched in `refresh`.
void ScannerSheet::chooseMode(const QString& mode) {
    session_->setMode(mode);  // remembers the choice; keyboard mode closes the port
    if (mode == QLatin1String("hid")) focusHidLater();
}

void ScannerSheet::focusHidLater() {
    // Waits for the next turn of the event loop, when the page has been switched and shown; a
    // field still hidden could not take the focus at once. Mode and visibility are tested then, as
    // either may have changed meanwhile. With `this` as context, the call is dropped if the sheet
    // is gone.
    QTimer::singleShot(0, this, [this] {
        if (session_->mode() == QLatin1String("hid") && hid_->isVisible()) hidField()->setFocus(Qt::OtherFocusReason);
    });
}

// Copies the session's state into the widgets and keeps none of its own, so it may run at any time
// and any number of times.
void ScannerSheet::refresh() {
    const SerialScannerSession& s = *session_;
    const bool serial = s.mode() == QLatin1String("serial");
    mode_->setSelected(serial ? QStringLiteral("serial") : QStringLiteral("hid"));
    bodies_->setCurrentIndex(serial ? 1 : 0);
    // The stack takes the height of the body shown.
    for (int i = 0; i < bodies_->count(); ++i) {
        // A stack normally asks for the height of its tallest page. An Ignored page counts as
        // nothing: with bodies 150 and 300 tall and the first one shown, the stack asks for 150
        // instead of 300.
        bodies_->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == bodies_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    ok_->setVisible(!serial);

    QStringList items;
    for (int i = 0; i < portBox_->count(); ++i) items << portBox_->itemText(i);
    // Filled again only when the list differs, so that other changes leave the box alone. Clearing
    // loses the selection, which is set again below.
    if (items != s.ports()) {
        portBox_->clear();
        portBox_->addItems(s.ports());
    }
    // The remembered port shows only when it is attached now.
    portBox_->setCurrentIndex(s.selectedPort() ? s.ports().indexOf(*s.selectedPort()) : -1);
    baudBox_->setCurrentIndex(SerialScannerSession::speeds().indexOf(s.baud()));

    const bool ready = s.status() == SerialStatus::ready;
    // Port and speed are locked while the connection is ready, so the values shown cannot drift
    // from those in use; disconnecting frees them.
    portBox_->setEnabled(!ready);
    refresh_->setEnabled(!ready);
    baudBox_->setEnabled(!ready);
    if (ready) {
        connect_->setState(KavloLocalizations::t(language_, "scanner_disconnect"), kavlo::icon(kavlo::Icon::linkOff),
                           QColor::fromRgba(kSnackFailure), false, true);
    } else {
        connect_->setState(KavloLocalizations::t(language_, "scanner_connect"), kavlo::icon(kavlo::Icon::link),
                           kavlo::color(kavlo::Token::accent), s.status() == SerialStatus::connecting, s.selectedPort().has_value());
    }

    const QColor c = statusColor(s.status());
    static_cast<StatusPanel*>(statusPanel_)->setTint(c);
    statusIcon_->setIcon(kavlo::icon(statusIcon(s.status())));
    statusIcon_->setColor(c);
    statusLabel_->setText(KavloLocalizations::t(language_, statusKey(s.status())));
    QPalette pal = statusLabel_->palette();
    pal.setColor(QPalette::WindowText, c);
    statusLabel_->setPalette(pal);
    // Showing and hiding also starts and stops the pulse, through the dot's own show and hide
    // events.
    dot_->setVisible(ready);
    lastCode_->setText(s.lastCode());
    lastCode_->setVisible(!s.lastCode().isEmpty());
    updateGeometry();
}

void ScannerSheet::submitHID() {
    // The validator lets spaces through, so they are trimmed here; a text of spaces alone counts
    // as empty and leaves the sheet open.
    const QString code = hidField()->text().trimmed();
    if (code.isEmpty()) return;
    finish(code);
}

void ScannerSheet::finish(const QString& code) {
    if (finished_) return;
    // Set before the signal and the closing, so a second code that arrives while these run is
    // ignored: of two scans in quick succession only the first is reported.
    finished_ = true;
    emit codeChosen(code);
    closeKavloModal(this, code);
}

void ScannerSheet::paintEvent(QPaintEvent*) {
    // White, the top corners rounded 20.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    constexpr qreal radius = 20;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    // Qt counts angles anticlockwise from three o'clock, so this arc starts at the left (180) and
    // a sweep of -90 takes it clockwise to the top; the next one goes from the top (90) to the
    // right. The bottom corners stay square because the sheet stands on the lower edge of the
    // page.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, kavlo::color(kavlo::Token::card));
}

void ScannerSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The field has the focus as soon as the sheet opens in keyboard mode, so a scanner that types
    // can be used without a click.
    if (session_->mode() == QLatin1String("hid")) focusHidLater();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Keeps the sheet at the bottom of its page, as wide as the page up to 560 and as tall as its
// content, when the page is resized or the content changes its height.
class SheetPlacer : public QObject {
public:
    // A child of the sheet, so it goes when the sheet goes. Host and sheet are held in QPointers,
    // which turn null if either is destroyed first.
    SheetPlacer(KavloModalHost* host, QWidget* sheet) : QObject(sheet), host_(host), sheet_(sheet) {
        host->installEventFilter(this);
        sheet->installEventFilter(this);
    }
    ~SheetPlacer() override {
        if (host_) host_->removeEventFilter(this);
        if (sheet_) sheet_->removeEventFilter(this);
    }
    // A page of 1000 x 700 with content 400 tall gives a sheet of 560 x 400 at (220, 300). On a
    // page of 400 x 300, content 350 tall is cut to 276, and the sheet lies at (0, 24).
    void place() {
        if (!host_ || !sheet_) return;
        const QRect area = host_->parentWidget() ? host_->parentWidget()->rect() : host_->rect();
        const int w = std::min(area.width(), kSheetMaxWidth);
        // Brings the layout up to date first; otherwise the heights asked for below could be those
        // from before the last change.
        if (sheet_->layout()) sheet_->layout()->activate();
        int h = sheet_->hasHeightForWidth() ? sheet_->heightForWidth(w) : sheet_->sizeHint().height();
        if (sheet_->layout() && sheet_->layout()->hasHeightForWidth()) h = sheet_->layout()->totalHeightForWidth(w);
        // Leaves at least 24 pixels of the page free above the sheet; the inner `max` keeps the
        // height from going negative on a page lower than that.
        h = std::min(h, std::max(0, area.height() - 24));
        host_->setPopupGeometry(QRect((area.width() - w) / 2, area.height() - h, w, h));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((watched == host_ && event->type() == QEvent::Resize) || (watched == sheet_ && event->type() == QEvent::LayoutRequest)) {
            // An event filter sees the event before the widget does, so placing waits until the
            // widget has handled it. The LayoutRequest comes when something in the sheet's layout
            // changes, such as the body shown. Returning false lets the event go on.
            QTimer::singleShot(0, this, [this] { place(); });
        }
        return false;
    }

private:
    QPointer<KavloModalHost> host_;
    QPointer<QWidget> sheet_;
};

}  // namespace

// `ports` and `preferences` are used by reference for as long as the sheet lives, across the wait
// below, so the caller must keep both alive until the task has finished.
QCoro::Task<std::optional<QString>> WindowsScannerSheet::open(QWidget* context, QString language, SerialPorts& ports,
                                                             Preferences& preferences) {
    QWidget* over = KavloModalHost::targetFor(context, false);
    if (!over) co_return std::nullopt;
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::popup);
    host->setBarrierColor(kavlo::color(kavlo::Token::shadow, 0.38));
    host->setBarrierDismisses(true);
    auto* sheet = new ScannerSheet(std::move(language), ports, preferences);
    sheet->setObjectName(QStringLiteral("scannerSheet"));
    host->setContent(sheet);
    auto* placer = new SheetPlacer(host, sheet);
    // Placed by hand once before the modal runs, so the sheet does not first appear in the wrong
    // place; later changes come through the placer's event filter.
    placer->place();
    const QVariant v = co_await runKavloModal(host);
    // Closing without a code and an empty result are the same to the caller: no value.
    if (!v.isValid() || v.toString().isEmpty()) co_return std::nullopt;
    co_return std::optional<QString>(v.toString());
}
