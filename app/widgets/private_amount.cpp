#include "widgets/private_amount.h"

#include "l10n/kavlo_localizations.h"
#include "platform/preferences.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_ui_settings.h"
#include "ui/kavlo_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace kavlo;

FittedAmountText::FittedAmountText(QFont font, QColor color, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), color_(std::move(color)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittedAmountText::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

QFont FittedAmountText::fittedFont() const {
    QFont f = font_;
    const qreal needed = QFontMetricsF(f).horizontalAdvance(text_);
    if (needed > width() && width() > 0) {
        const qreal scale = width() / needed;
        if (f.pixelSize() > 0) {
            f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * scale)));
        } else {
            f.setPointSizeF(std::max(1.0, f.pointSizeF() * scale));
        }
    }
    return f;
}

QSize FittedAmountText::sizeHint() const {
    const QFontMetricsF m(font_);
    return {qCeil(m.horizontalAdvance(text_)) + 1, qCeil(m.height())};
}

QSize FittedAmountText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void FittedAmountText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fittedFont());
    p.setPen(color_);
    // The start follows the surroundings; the figure itself always reads left to right.
    const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    QTextOption option(side | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(rect()), text_, option);
}

// The eye: a compact icon button of at least 42 by 42 with the icon at 20.
class PrivateAmountEye : public QWidget {
public:
    explicit PrivateAmountEye(QWidget* parent) : QWidget(parent) {
        setFixedSize(42, 42);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    std::function<void()> onPressed;
    QIcon icon;
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            // A ring in the icon's own colour: the eye sits on pale cards and on the teal one.
            QColor ring = color;
            ring.setAlphaF(ring.alphaF() * 0.85f);
            QColor fill = color;
            fill.setAlphaF(fill.alphaF() * 0.14f);
            p.setPen(QPen(ring, 2));
            p.setBrush(fill);
            p.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
        }
        QColor c = color;
        if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.45f);
        paintTintedIcon(p, QRectF(11, 11, 20, 20), icon, c);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled() && onPressed) onPressed();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isEnabled() && onPressed) {
            onPressed();
            return;
        }
        QWidget::keyPressEvent(e);
    }
};

PrivateAmount::PrivateAmount(QString amount, QString label, QString privacyId, Style style, Preferences& preferences,
                             QWidget* parent)
    : QWidget(parent),
      amount_(std::move(amount)),
      label_(std::move(label)),
      privacyId_(std::move(privacyId)),
      style_(std::move(style)),
      prefs_(preferences) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor textColor = style_.color.value_or(palette().color(QPalette::WindowText));
    text_ = new FittedAmountText(style_.font, textColor, this);
    text_->setObjectName(QStringLiteral("private-value-") + privacyId_);
    row->addWidget(text_, 1);
    button_ = new PrivateAmountEye(this);
    button_->setObjectName(QStringLiteral("privacy-toggle-") + privacyId_);
    QColor iconColor = style_.color.value_or(palette().color(QPalette::ButtonText));
    if (style_.color) iconColor.setAlphaF(iconColor.alphaF() * 0.7f);
    button_->color = iconColor;
    button_->onPressed = [this] { toggle(); };
    row->addWidget(button_);
    refresh();
    load();
}

QWidget* PrivateAmount::toggleButton() const { return button_; }

void PrivateAmount::load() {
    // The preferences store answers at once; the figure is masked and its button off until then.
    hidden_ = prefs_.getBool(QLatin1String(keyPrefix) + privacyId_).value_or(false);
    loaded_ = true;
    refresh();
}

void PrivateAmount::setAmount(const QString& amount) {
    amount_ = amount;
    refresh();
}

QString PrivateAmount::shownText() const { return masking() ? masked() : amount_; }

QString PrivateAmount::accessibleText() const { return label_ + QStringLiteral(": ") + shownText(); }

QString PrivateAmount::toggleTooltip() const {
    const QString language = kavloUiSettings().language;
    // Another language code reads English.
    return KavloLocalizations::t(KavloLocalizations::languageOr(language, QStringLiteral("en")),
                                 masking() ? "private_amount_show" : "private_amount_hide") +
           u' ' + label_;
}

void PrivateAmount::refresh() {
    text_->setText(shownText());
    text_->setAccessibleName(accessibleText());
    button_->icon = kavlo::icon(masking() ? kavlo::Icon::eyeOff : kavlo::Icon::eye);
    button_->setToolTip(toggleTooltip());
    button_->setAccessibleName(toggleTooltip());
    button_->setEnabled(loaded_);
    button_->update();
}

void PrivateAmount::toggle() {
    if (!loaded_) return;
    hidden_ = !hidden_;
    refresh();
    prefs_.setBool(QLatin1String(keyPrefix) + privacyId_, hidden_);
}
