#pragma once
// The two blocks the institution's list, detail, dashboard and report screens share: the summary
// card of a total and the coloured action button. The caller formats the value and picks the colour
// by what it means (red for a negative balance, teal for pay, ...).

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

#include "ui/kavlo_button.h"

class KavloCard;

namespace kavlo::institution {

// A rounded white card: the icon on a square tinted with its colour, the label (at most two lines,
// then an ellipsis), and under it the value in the colour, shrunk to fit the card's width.
// `icon` is an icon name of the kit ("account_balance", "payments", ...).
KavloCard* summaryCard(const QString& label, const QString& value, const QColor& colour, const QString& icon,
                       QWidget* parent = nullptr);
// The value shown by a summary card (for a screen that updates its totals in place).
void setSummaryValue(KavloCard* card, const QString& value);
QString summaryValue(const KavloCard* card);

// A filled button in the colour given (8 % darker under the pointer, 16 % while pressed), the icon
// 18 before the label 12 in white, at least 44 high, as wide as its label. Without a press action it
// is disabled, as the kit's buttons are.
class InstActionButton : public KavloPressable {
    Q_OBJECT
public:
    InstActionButton(const QString& icon, const QColor& colour, const QString& label, std::function<void()> onPress,
                     QWidget* parent = nullptr);
    QString label() const { return label_; }
    QColor colour() const { return colour_; }
    // The fill drawn in the present state.
    QColor fill() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void refresh(bool animate = true) override;

private:
    QIcon icon_;
    QColor colour_;
    QString label_;
};

InstActionButton* actionButton(const QString& icon, const QColor& colour, const QString& label, std::function<void()> onPress,
                               QWidget* parent = nullptr);

}  // namespace kavlo::institution
