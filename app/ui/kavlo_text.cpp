/*
 * Builds the kit's labels, recolours them when the theme changes and prepares mixed-direction text
 * for drawing. A label whose colour equals one of the text tokens gets a child object that
 * remembers the token; recolourLabelsForTheme finds those children and writes the token's new
 * colour as a style rule. The token is recognised by comparing colours in the active theme, so a
 * label must be given a colour of the theme active at that moment. DirLabel settles its alignment
 * again when the layout direction changes and adds direction marks while painting, so text() stays
 * free of them.
 */
#include "ui/kavlo_text.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace kavlo {

namespace {

// The text colours that have a dark value: a label in one of them takes the new value when the
// theme changes, also when its page is not built again (an open dialog or side panel).
std::optional<Token> textToken(const QColor& color) {
    // The match is exact, alpha included. In the light theme 22,61,52 is ink; the same colour
    // given while the dark theme is active matches nothing, and the label then keeps it.
    for (const Token token : {Token::ink, Token::inkSoft, Token::muted, Token::faint, Token::accentText}) {
        if (kavlo::color(token) == color) return token;
    }
    return std::nullopt;
}

// Owned by its label and deleted with it. An empty token turns apply() into a no-op, so the object
// can stay in place for a later colour.
class ThemeFollower : public QObject {
public:
    ThemeFollower(QLabel* label, Token token) : QObject(label), label_(label), token_(token) {
        setObjectName(QStringLiteral("kavloThemeFollower"));
    }
    void follow(std::optional<Token> token) { token_ = token; }

    void apply() {
        // A style rule of the label's own: a palette would be put back by the re-polish that
        // follows the new style sheet.
        if (token_) applyColorRule(label_, kavlo::color(*token_));
    }

    static void applyColorRule(QLabel* label, const QColor& color) {
        // Replaces whatever style sheet the label itself had.
        label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue())
                                 .arg(color.alphaF()));
    }

private:
    QLabel* label_;
    std::optional<Token> token_;
};

ThemeFollower* followerOf(QLabel* label) {
    // The class declares no meta-object of its own, so the lookup cannot tell it from other
    // QObjects: the object name alone identifies it, and no other direct child of a label may use
    // that name.
    return label->findChild<ThemeFollower*>(QStringLiteral("kavloThemeFollower"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void recolourLabelsForTheme() {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* l = qobject_cast<QLabel*>(w);
        if (!l) continue;
        if (ThemeFollower* follower = followerOf(l)) follower->apply();
    }
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent, const LabelOptions& options) {
    QLabel* l = options.align ? new DirLabel(text, *options.align, parent) : new QLabel(text, parent);
    if (options.hinted) {
        // A copy, so that the caller's font keeps its own hinting.
        QFont hinted = font;
        hinted.setHintingPreference(QFont::PreferDefaultHinting);
        l->setFont(hinted);
    } else {
        l->setFont(font);
    }
    if (options.wordWrap) l->setWordWrap(true);
    if (options.passesClicks) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (options.colorRule) {
        setLabelColor(l, color);
    } else {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color);
        l->setPalette(pal);
    }
    if (const std::optional<Token> token = textToken(color)) new ThemeFollower(l, *token);
    return l;
}

QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent,
              const LabelOptions& options) {
    return label(text, kitFont(pixelSize, weight), color, parent, options);
}

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent, const LabelOptions& options) {
    // shownColor gives the style's colour in the active theme, the form textToken compares with,
    // so a style in ink, muted or faint follows later theme changes.
    return label(text, style.font(), style.shownColor(), parent, options);
}

void setLabelColor(QLabel* label, const QColor& color) {
    ThemeFollower::applyColorRule(label, color);
    const std::optional<Token> token = textToken(color);
    if (ThemeFollower* follower = followerOf(label)) {
        // Also done when the token is empty: a label turned from ink to a danger colour must not
        // go back to ink at the next theme change.
        follower->follow(token);
    } else if (token) {
        new ThemeFollower(label, *token);
    }
}

// logical_ keeps the alignment as it was asked for. QLabel's own alignment() holds the resolved
// side and could not serve as the source for the next direction change.
DirLabel::DirLabel(const QString& text, Qt::Alignment logical, QWidget* parent) : QLabel(text, parent), logical_(logical) {
    setTextFormat(Qt::PlainText);
    applyAlignment();
}

namespace {
enum class Strong { none, ltr, rtl };
Strong strongOf(QChar c) {
    switch (c.direction()) {
        case QChar::DirL: return Strong::ltr;
        case QChar::DirR:
        case QChar::DirAL: return Strong::rtl;
        // Digits, spaces and punctuation end here; they do not decide a line's direction.
        default: return Strong::none;
    }
}
}  // namespace

namespace {
// The text rebuilt line by line: `write(out, line)` appends each line's form; the line breaks stay.
template <class Write>
QString eachLine(const QString& text, Write write) {
    QString out;
    out.reserve(text.size() + 4);
    qsizetype start = 0;
    // The test is <= so that an empty last line is written too: for "a\n" the second round starts
    // at 2, the text's size, writes an empty line and ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        write(out, QStringView(text).mid(start, end - start));
        if (end < text.size()) out.append(u'\n');
        start = end + 1;
    }
    return out;
}
}  // namespace

QString withBaseDirection(const QString& text, Qt::LayoutDirection direction) {
    const Strong page = direction == Qt::RightToLeft ? Strong::rtl : Strong::ltr;
    // These marks are invisible characters with a strong direction. Text layout takes a line's
    // direction from its first strong character, so a mark in front decides it.
    const QChar mark = direction == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E);
    return eachLine(text, [&](QString& out, QStringView line) {
        Strong first = Strong::none;
        bool hasPage = false;
        for (const QChar c : line) {
            const Strong s = strongOf(c);
            if (s == Strong::none) continue;
            if (first == Strong::none) first = s;
            if (s == page) hasPage = true;
        }
        // In a right-to-left page, "ABC" followed by Arabic words has first = ltr and hasPage =
        // true and gets the mark; "ABC 12" has no Arabic letter and stays as it is.
        if (first != Strong::none && first != page && hasPage) out.append(mark);
        out.append(line);
    });
}

QString forPainter(const QString& text, Qt::LayoutDirection direction) {
    if (direction != Qt::RightToLeft || text.isEmpty()) return text;
    return eachLine(text, [](QString& out, QStringView line) {
        const bool hasRtl = std::any_of(line.begin(), line.end(), [](QChar c) { return strongOf(c) == Strong::rtl; });
        if (!line.isEmpty() && !hasRtl) {
            // Opens a left-to-right isolate, which U+2069 closes before the line break, so it does
            // not reach into the next line.
            out.append(QChar(0x2066));
            out.append(line);
            out.append(QChar(0x2069));
        } else {
            out.append(line);
        }
    });
}

void DirLabel::paintEvent(QPaintEvent* e) {
    const QString shown = withBaseDirection(text(), layoutDirection());
    if (shown == text()) {
        QLabel::paintEvent(e);
        return;
    }
    // As QLabel draws plain text, with the direction mark in front.
    QPainter p(this);
    drawFrame(&p);
    QStyleOption opt;
    opt.initFrom(this);
    const int m = margin();
    const QRect box = contentsRect().adjusted(m, m, -m, -m);
    // The alignment normally carries AlignAbsolute from applyAlignment, so visualAlignment does
    // not mirror it a second time.
    int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (wordWrap()) flags |= Qt::TextWordWrap;
    style()->drawItemText(&p, box, flags, opt.palette, isEnabled(), shown, foregroundRole());
}

void DirLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    // The sides are stored as absolute ones, which Qt does not mirror by itself.
    if (e->type() == QEvent::LayoutDirectionChange) applyAlignment();
}

void DirLabel::applyAlignment() {
    // Qt aligns each paragraph by its own direction; fix the side so every line starts at the
    // layout's start edge.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment vertical = logical_ & Qt::AlignVertical_Mask;
    Qt::Alignment horizontal = logical_ & Qt::AlignHorizontal_Mask;
    // A caller who passes AlignAbsolute means the physical side, so nothing is swapped.
    if (horizontal & Qt::AlignAbsolute) {
        setAlignment(logical_);
        return;
    }
    // In a right-to-left layout AlignLeft becomes AlignRight with AlignAbsolute; centred and
    // justified text passes through unchanged.
    if (horizontal & Qt::AlignLeft) horizontal = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    else if (horizontal & Qt::AlignRight) horizontal = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    setAlignment(horizontal | vertical);
}

}  // namespace kavlo
