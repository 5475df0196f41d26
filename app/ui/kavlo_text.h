#pragma once
// The one label helper of the screens and widgets: plain text in the kit's face (kavlo_tokens.h)
// at a size and weight, or in one of the kit's text styles, in a colour (from the tokens).

#include "ui/kavlo_tokens.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <optional>

namespace kavlo {

// How a label lays out and takes its colour beyond font and colour.
struct LabelOptions {
    // Set: a plain-text label whose start/end alignment follows the layout direction, also for text
    // that runs the other way (an English line in an Arabic layout still starts at the right).
    // AlignLeft means the start edge unless combined with AlignAbsolute. Unset: QLabel's own alignment.
    std::optional<Qt::Alignment> align;
    bool wordWrap = false;
    // The colour as a style rule of the label's own instead of its palette: under the application's
    // style sheet a palette set before the label is first polished does not last.
    bool colorRule = false;
    // Clicks go through to the widget below (a label on a tile that takes the click).
    bool passesClicks = false;
    // Glyphs snapped to the pixel grid by the font's default hinting instead of the kit's unhinted
    // outlines: the sign-in and user screens are drawn so.
    bool hinted = false;
};

inline constexpr Qt::Alignment kStartAligned = Qt::AlignLeft | Qt::AlignVCenter;

QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent = nullptr,
              const LabelOptions& options = {});
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr,
              const LabelOptions& options = {});
QLabel* label(const QString& text, const TextStyle& style, QWidget* parent = nullptr, const LabelOptions& options = {});

// Recolours a label through its own style rule (see LabelOptions::colorRule).
void setLabelColor(QLabel* label, const QColor& color);

// Labels in a text colour with a dark value (ink, soft ink, muted, faint) follow a change of
// theme while they are shown; the kit's settings call this once the new theme is active.
void recolourLabelsForTheme();

// `text` as it must be laid out in a `direction` page: a line that holds words of the page's
// direction but begins with a word of the other (an Arabic sentence that opens with a Latin abbreviation) gets a direction mark in
// front, so it reads in the page's direction instead of being laid out backwards. Lines written in
// one direction only (a name, an amount, an address) are left as they are.
QString withBaseDirection(const QString& text, Qt::LayoutDirection direction);

// `text` as a painter of a `direction` page must draw it. A painter lays every text out in its own
// direction, not in the text's: a line with no letter of the page's direction (a phone, an amount,
// a code, a Latin name in an Arabic page) is isolated so it keeps its own left-to-right order
// ("+222 4000" would be drawn "4000 222+"). Other lines are left as they are.
QString forPainter(const QString& text, Qt::LayoutDirection direction);

// A plain-text label whose start/end alignment follows the layout direction (see LabelOptions::align),
// and whose mixed lines read in the layout's direction (withBaseDirection).
class DirLabel : public QLabel {
    Q_OBJECT
public:
    DirLabel(const QString& text, Qt::Alignment logical, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void applyAlignment();
    Qt::Alignment logical_;
};

}  // namespace kavlo
