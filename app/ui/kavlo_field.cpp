/*
 * Lays out an icon area and a frameless line edit in one row with a caption below, and paints the
 * box round that row itself. The caption has one slot for three texts: the error first, then the
 * helper, then a hint too long for the edit. The setters store their text and refresh the caption,
 * while focus, resize and show events of the edit arrive through eventFilter and lead to a repaint
 * or a new measurement of the hint. The border is worked out from the current state at each paint.
 */
#include "ui/kavlo_field.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace kavlo;

KavloInputDecoration kavloInputDecoration(const QString& hint, const QIcon& icon) { return {hint, icon}; }

// The order of the tests decides: a disabled field with an error still gets the divider colour,
// and a focused one with an error keeps the error colour and only grows from 1.2 to 1.6.
KavloFieldBorder kavloFieldBorder(bool enabled, bool focused, bool hasError) {
    if (!enabled) return {kavlo::color(kavlo::Token::divider), 1.2};
    if (hasError) return {QColor::fromRgba(kFieldError), focused ? 1.6 : 1.2};
    if (focused) return {kavlo::color(kavlo::Token::accent), 1.6};
    return {kavlo::color(kavlo::Token::hairline), 1.2};
}

namespace {
class IconArea : public QWidget {
public:
    IconArea(const KavloInputDecoration* d, QWidget* parent) : QWidget(parent), d_(d) { setFixedSize(40, 40); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QRectF box(0, 0, 18, 18);
        box.moveCenter(QRectF(rect()).center());
        paintTintedIcon(p, box, d_->icon, kavlo::color(kavlo::Token::faint));
    }

private:
    const KavloInputDecoration* d_;
};
}  // namespace

KavloField::KavloField(const KavloInputDecoration& decoration, QWidget* parent) : QWidget(parent), decoration_(decoration) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* row = new QHBoxLayout();
    // Content inset 12; the icon area keeps its own 40 x 40 box.
    row->setContentsMargins(4, 0, 12, 0);
    row->setSpacing(0);
    iconArea_ = new IconArea(&decoration_, this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("kavloFieldEdit"));
    edit_->setFrame(false);
    edit_->setFont(kBody.font());
    // Runs while caption_ is still null, which applyTheme checks before it touches the caption.
    applyTheme();
    edit_->installEventFilter(this);
    edit_->setMinimumHeight(40);
    row->addWidget(iconArea_);
    row->addWidget(edit_, 1);
    outer->addLayout(row);
    caption_ = new QLabel(this);
    caption_->setFont(kCaption.font());
    caption_->setWordWrap(true);
    caption_->setContentsMargins(12, 0, 12, 0);
    outer->addWidget(caption_);
    setFocusProxy(edit_);
    setDecoration(decoration);
    updateCaption();
}

void KavloField::setDecoration(const KavloInputDecoration& decoration) {
    decoration_ = decoration;
    edit_->setPlaceholderText(decoration.hint);
    fitHint();
    iconArea_->setVisible(!decoration.icon.isNull());
    // Item 0 is the row because the constructor adds it before the caption; the cast depends on
    // that order. Without an icon the left inset goes from 4 to 12, as the hidden icon area no
    // longer pads the text.
    static_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())->setContentsMargins(decoration.icon.isNull() ? 12 : 4, 0, 12, 0);
    update();
}

void KavloField::setHelperText(const QString& text) {
    helper_ = text;
    // A helper text takes the caption's place, so an overflowing hint has to move back into the
    // edit first.
    fitHint();
    updateCaption();
}
void KavloField::setErrorText(const QString& text) {
    error_ = text;
    updateCaption();
    update();
}

void KavloField::applyTheme() {
    // The line edit's own look (no border, no fill, the theme's ink) is a rule of the application's
    // style sheet: a sheet on each field's edit would make Qt restyle the edit again every time
    // the field is put into another widget, which a dialog of several fields pays for each time it
    // opens.
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, kavlo::color(kavlo::Token::ink));
    pal.setColor(QPalette::PlaceholderText, kavlo::color(kavlo::Token::faint));
    edit_->setPalette(pal);
    if (caption_) updateCaption();
    update();
}

void KavloField::applyThemeToAll() {
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* field = qobject_cast<KavloField*>(w)) field->applyTheme();
    }
}

void KavloField::fitHint() {
    // A hint longer than the field (a French sentence) would be cut short inside it: it is shown
    // whole under the field instead, where it wraps, unless a helper text already stands there.
    const QString& hint = decoration_.hint;
    const int room = edit_->contentsRect().width() - 6;
    // A hidden edit may not have its final width yet, so the hint counts as fitting until the Show
    // event measures again. With a content width of 240 the room is 234: a hint 300 wide leaves
    // the edit and goes to the caption.
    const bool fits = hint.isEmpty() || !edit_->isVisible() || !helper_.isEmpty() ||
                      QFontMetrics(edit_->font()).horizontalAdvance(hint) <= room;
    edit_->setPlaceholderText(fits ? hint : QString());
    const QString overflow = fits ? QString() : hint;
    // Unchanged overflow ends here, so repeated resizes do not rebuild the caption.
    if (overflow == overflowHint_) return;
    overflowHint_ = overflow;
    if (caption_) updateCaption();
}

void KavloField::updateCaption() {
    const bool error = !error_.isEmpty();
    caption_->setText(error ? error_ : (helper_.isEmpty() ? overflowHint_ : helper_));
    QPalette pal = caption_->palette();
    pal.setColor(QPalette::WindowText, kavlo::color(error ? kavlo::Token::fieldError : kavlo::Token::faint));
    caption_->setPalette(pal);
    caption_->setVisible(!caption_->text().isEmpty());
}

KavloFieldBorder KavloField::currentBorder() const { return kavloFieldBorder(isEnabled(), edit_->hasFocus(), !error_.isEmpty()); }

QRectF KavloField::boxRect() const {
    const QRect row = layout()->itemAt(0)->geometry();
    return QRectF(row);
}

void KavloField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KavloFieldBorder b = currentBorder();
    const qreal half = b.width / 2;
    p.setPen(QPen(b.color, b.width));
    p.setBrush(kavlo::color(kavlo::Token::card));
    // A stroke is centred on its outline; pulling the rectangle in by half the width, 0.8 for a
    // 1.6 border, keeps it inside the box.
    p.drawRoundedRect(boxRect().adjusted(half, half, -half, -half), HT::radiusMd, HT::radiusMd);
}

bool KavloField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    if (watched == edit_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) fitHint();
    return QWidget::eventFilter(watched, event);
}

void KavloField::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) update();
}

void KavloField::mousePressEvent(QMouseEvent* e) {
    edit_->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

namespace {

class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            // After the press that gave the focus has placed the caret.
            QPointer<QLineEdit> edit = qobject_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, this, [edit] {
                if (edit) edit->selectAll();
            });
        }
        return false;
    }
};

}  // namespace

// The filter is the edit's child and goes with it; each further call adds another one.
void selectAllOnFocus(QLineEdit* edit) { edit->installEventFilter(new SelectAllOnFocus(edit)); }
