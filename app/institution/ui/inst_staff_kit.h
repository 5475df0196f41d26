#pragma once
// What the institution's staff, expense, asset and account screens share besides the summary card
// and the action button (inst_widgets.h): their money texts and list rows, the page pushed over a
// module tab, the words of a refused change, and the redraw that follows the module's lists.

#include "institution/core/inst_staff_rows.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>

class KavloField;
class QToolButton;
class QVBoxLayout;

namespace kavlo::institution {

class InstitutionScreen;
class InstitutionState;

namespace staffui {

// The colours with a meaning, from the kit's tokens: teal for pay and positive balances, green for
// money in and settled, red for money owed, expenses and negative balances.
QColor teal();
QColor green();
QColor red();
QColor orange();
QColor slate();
QColor grey();
QColor inkText();
QColor mutedText();
QColor onFill();   // text and icons on a strong fill
QColor rowBorder();

// The amount with a fixed number of decimals, a space and the currency code (1235 USD, 1234.50 USD).
QString money0(double amount, const QString& currency);
QString money2(double amount, const QString& currency);

// An amount or count field of the institution's forms: a click in it selects its whole text, so a
// typed figure replaces the one shown. With `figuresOnly` only the digits and one point can be
// typed: a sign or a comma never reaches the text.
KavloField* amountField(const QString& label, const QIcon& icon = {}, bool figuresOnly = false);

// A small grey (or coloured) text, one line, cut with an ellipsis.
QWidget* cellText(const QString& text, const QColor& colour, int weight = 400, Qt::Alignment align = Qt::AlignLeading);

// A row of a list, white or (odd) very light grey, outlined in `border`; one that opens something
// when tapped outside its buttons.
QFrame* listRow(QFrame* row, bool odd, const QColor& border);
class TapRow : public QFrame {
public:
    explicit TapRow(std::function<void()> onTap);

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};
QToolButton* iconButton(kavlo::Icon icon, const QColor& colour, const QString& tip, std::function<void()> onPress);
// The rows' column inside a scroll area; `rows` is set to its layout.
QWidget* scrolledRows(QVBoxLayout*& rows);
void clearRows(QVBoxLayout* layout);
// Puts `next` where `slot` stands in its parent's layout and drops `slot`.
void replaceWidget(QWidget*& slot, QWidget* next);
// The centred grey line of an empty list.
QWidget* greyLine(const QString& text);
// A bold heading row over a list: the columns with their shares of the width, between fixed gaps.
QWidget* headerRow(std::initializer_list<std::pair<QString, int>> columns, int leading, int trailing);

// Pushes the page over the module tab that holds `from`, with a way back; false (and the page
// deleted) outside a tab.
bool pushOverTab(QWidget* from, QWidget* page, const QString& language);

// Tells the user why the change was not made: a missing name or amount as the required-field
// notice naming the field (`fieldKey`), anything else as a bar at the bottom. A save that failed
// says nothing here: the module's root offers its retry.
void tellRefusal(QWidget* context, const QString& language, InstListError error, const char* fieldKey);

// Runs `redraw` after every change of the module's lists, now when shown, else when next shown.
void followLists(QWidget* screen, InstitutionState* state, std::function<void()> redraw);

}  // namespace staffui
}  // namespace kavlo::institution
