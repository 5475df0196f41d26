/*
 * Builds the summary card and paints the action button. The card stacks a badge with a two-line
 * caption over a figure; the figure carries a fixed object name, by which the setter and the
 * getter find it again, so no pointer to it is held. The button draws itself: fill() picks the
 * colour from the state, sizeHint() and paintEvent() share the same paddings and icon size, and
 * refresh() brings focus and cursor in line with whether it is active. These measures have to be
 * changed together, or the label gets cut.
 */
#include "institution/ui/inst_widgets.h"

#include "ui/kavlo_badge.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "widgets/private_amount.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace kavlo::institution {

namespace {

// A label of at most `lines` lines, the last one cut with an ellipsis, in the reading direction.
class LinesLabel : public QWidget {
public:
    LinesLabel(const QString& text, const QFont& font, const QColor& colour, int lines, QWidget* parent)
        : QWidget(parent), text_(text), colour_(colour), lines_(lines) {
        setFont(font);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Room for all the lines is kept even when the text needs one, so what stands below does
        // not shift with the label's length.
        setFixedHeight(QFontMetrics(font).lineSpacing() * lines_);
        setAccessibleName(text);
    }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text_), height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(colour_);
        const QFontMetrics fm(font());
        QTextLayout layout(text_, font());
        QTextOption option;
        option.setTextDirection(layoutDirection());
        option.setAlignment(Qt::AlignLeading | Qt::AlignAbsolute);
        // Breaks inside a word when it alone is wider than the label, as a long compound in a
        // narrow card.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        int shown = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width());
            if (shown == lines_ - 1) {
                // The last line room: the rest of the text, cut with an ellipsis.
                const QString rest = text_.mid(line.textStart());
                // `rest` runs to the end of the text, not just of this line, so elidedText sees
                // what does not fit and adds the ellipsis; a rest that fits comes back unchanged.
                const QString cut = fm.elidedText(rest, Qt::ElideRight, width());
                const Qt::Alignment align = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
                p.drawText(QRectF(0, y, width(), fm.lineSpacing()), static_cast<int>(align | Qt::AlignVCenter), cut);
                break;
            }
            line.setPosition(QPointF(0, y));
            y += fm.lineSpacing();
            ++shown;
        }
        layout.endLayout();
        layout.draw(&p, QPointF(0, 0));
    }

private:
    QString text_;
    QColor colour_;
    int lines_;
};

// Shared by summaryCard(), which sets it, and the two functions that search for the figure by it.
const char* const kValueName = "summaryValue";

}  // namespace

KavloCard* summaryCard(const QString& label, const QString& value, const QColor& colour, const QString& icon,
                       QWidget* parent) {
    auto* card = new KavloCard(nullptr, parent);
    card->setObjectName(QStringLiteral("instSummaryCard"));
    card->setRadius(16);
    card->setBorderColor(kavlo::color(kavlo::Token::hairline));
    card->setElevation(KavloCard::Elevation::faint);
    card->setInset(14);
    auto* content = new QWidget;
    // The icon 17 on a square of its colour at 9 %.
    auto* badge = new KavloBadge(kavlo::iconNamedOr(icon), colour, KavloBadge::Look{29, 6, 8, 0.09}, content);
    auto* caption = new LinesLabel(label, kitFont(10.5, 600), kavlo::color(kavlo::Token::muted), 2, content);
    caption->setObjectName(QStringLiteral("summaryLabel"));
    auto* figure = new FittedAmountText(kitFont(18, 800), colour, content);
    figure->setObjectName(QString::fromLatin1(kValueName));
    figure->setText(value);
    figure->setAccessibleName(value);
    figure->setFixedHeight(28);
    // The Ignored width keeps a long amount from widening the card; the figure has to make do with
    // the width it is given.
    figure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    using namespace kavlo::layout;
    Column{Row{badge, grow(caption)}.spacing(8), Space{10}, figure}.spacing(0).attach(content);
    card->setChild(content);
    card->setAccessibleName(label + QStringLiteral(": ") + value);
    return card;
}

// A null card, or one without such a figure, is left alone.
void setSummaryValue(KavloCard* card, const QString& value) {
    if (!card) return;
    if (auto* figure = card->findChild<FittedAmountText*>(QString::fromLatin1(kValueName))) {
        figure->setText(value);
        figure->setAccessibleName(value);
    }
}

// Gives an empty string for a null card or one without a figure, the same as for a figure with no
// text.
QString summaryValue(const KavloCard* card) {
    const auto* figure = card ? card->findChild<FittedAmountText*>(QString::fromLatin1(kValueName)) : nullptr;
    return figure ? figure->text() : QString();
}

InstActionButton::InstActionButton(const QString& icon, const QColor& colour, const QString& label,
                                   std::function<void()> onPress, QWidget* parent)
    : KavloPressable(parent), icon_(kavlo::icon(kavlo::iconNamedOr(icon), kavlo::color(kavlo::Token::onAccent))), colour_(colour), label_(label) {
    setObjectName(QStringLiteral("instActionButton"));
    // Makes Qt repaint when the pointer enters or leaves; without it the hover shade from fill()
    // could stay out of date.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
    // May shrink below the size hint but does not grow past it, so spare room in a row is not
    // taken by the button.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setOnPressed(std::move(onPress));
}

// Inactive wins over pressed, and pressed over hovered. QColor::darker divides the brightness by
// the factor over 100, so 200 becomes about 168 at 119 and about 183 at 109.
QColor InstActionButton::fill() const {
    if (!isActive()) return kavlo::color(kavlo::Token::disabledButton);
    // About 16 % and 8 % of black over the colour, as the kit's buttons darken.
    return isPressed() ? colour_.darker(119) : isHovered() ? colour_.darker(109) : colour_;
}

QSize InstActionButton::sizeHint() const {
    // The painted label is measured in fractions of a pixel: rounded up, so the whole label fits and
    // is never cut short.
    const QFontMetricsF fm(kitFont(12, 700));
    // Padding, icon, gap, label, padding: a label 70.3 wide counts as 71 and gives 16 + 18 + 8 +
    // 71 + 16 = 129.
    return {16 + 18 + 8 + int(std::ceil(fm.horizontalAdvance(label_))) + 16, 44};
}

// The paddings and the icon alone, 50 wide; at that width the label has no room left.
QSize InstActionButton::minimumSizeHint() const { return {16 + 18 + 16, 44}; }

void InstActionButton::refresh(bool) {
    // An inactive button leaves the tab order, so the keyboard does not stop on it.
    setFocusPolicy(isActive() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    update();
}

void InstActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(box, HT::radiusMd, HT::radiusMd);
    if (showsFocus()) {
        p.setPen(QPen(kavlo::color(kavlo::Token::onAccent, 0.8), 2));
        p.setBrush(Qt::NoBrush);
        // The ring lies 2 further in, and its radius is 2 smaller so that its corners run parallel
        // to the button's.
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), HT::radiusMd - 2, HT::radiusMd - 2);
    }
    const QColor content = kavlo::color(isActive() ? kavlo::Token::onAccent : kavlo::Token::disabledText);
    const QFont font = kitFont(12, 700);
    const QFontMetricsF fm(font);
    // 32 is both paddings and 26 the icon with its gap. At the hinted 129 this leaves 71, enough
    // for a label of 70.3; at 100 it leaves 42 and the label is elided; below 58 it is held at 0
    // rather than going negative.
    const qreal textW = std::min<qreal>(fm.horizontalAdvance(label_), std::max<qreal>(0, width() - 32 - 26));
    const qreal contentW = 18 + 8 + textW;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = (width() - contentW) / 2;
    // The icon comes first in the reading direction.
    const QRectF iconBox(rtl ? x + contentW - 18 : x, (height() - 18) / 2.0, 18, 18);
    // Mirrors the icon's place: from right to left the text starts at x and the icon ends the
    // block, otherwise the text starts 26 after x, behind icon and gap.
    const QRectF textBox(rtl ? x : x + 26, 0, textW, height());
    paintTintedIcon(p, iconBox, icon_, content, false);
    p.setFont(font);
    p.setPen(content);
    p.drawText(textBox, Qt::AlignCenter, fm.elidedText(label_, Qt::ElideRight, textW));
}

InstActionButton* actionButton(const QString& icon, const QColor& colour, const QString& label, std::function<void()> onPress,
                               QWidget* parent) {
    return new InstActionButton(icon, colour, label, std::move(onPress), parent);
}

}  // namespace kavlo::institution
