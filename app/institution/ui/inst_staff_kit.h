#pragma once
// What the institution's staff, expense, asset and account screens share besides the summary card
// and the action button (inst_widgets.h): the list page and the detail page they are drawn in, their
// money texts and list rows, the words of a refused change, and the redraw that follows the
// module's lists.

#include "books/storage_keys.h"
#include "institution/core/inst_staff_rows.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_theme.h"
#include "ui/kavlo_tokens.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class Clock;
class KavloButton;
class KavloField;
class QLabel;
class QToolButton;

namespace kavlo::institution {

class InstitutionScreen;
class InstitutionState;
namespace staffui {
class PartedRows;
}

// What the staff and account screens are given: the module's lists, the clock and the texts'
// language and currency.
struct StaffScreenInputs {
    InstitutionState* state = nullptr;
    const Clock* clock = nullptr;
    QString language;
    QString currency;
};
StaffScreenInputs staffInputsOf(InstitutionScreen& root);

// A list page of the module's lists: the title with its "add" over a bar of the page's (its
// figures, or what it chooses), the search bar and the columns' header, then the rows in a scroll
// area. It follows the lists: redraw() runs after every change, now when shown, else when next
// shown. A subclass builds its parts, then calls buildFrame.
class InstListPage : public QWidget {
    Q_OBJECT
public:
    // Places in the whole list of the rows shown.
    const std::vector<std::size_t>& shown() const { return shown_; }
    void setSearch(const QString& text);
    virtual void redraw() = 0;

protected:
    struct Frame {
        const char* title;
        books::StorageKey searchKey;
        std::function<void()> onAdd;
        std::vector<std::pair<QString, int>> columns;  // the header's labels with their shares of the width
        int leading = 0;                               // the header's gap before its first column
        int trailing = 0;                              // and after its last
        QWidget* bar = nullptr;                        // under the title; an empty slot for the figures when none
        bool searchAboveHeader = false;
    };
    InstListPage(StaffScreenInputs inputs, const char* objectName, QWidget* parent);
    void buildFrame(Frame frame);
    QString t(const char* key) const;
    // Puts the figures side by side in their slot under the title.
    void setFigures(const QList<QWidget*>& cards);
    // shown_ becomes the records of `all` that match the search; the search bar is shown when any
    // is stored.
    void showMatching(const std::vector<Json>& all);
    // Draws the rows shown: the grey `emptyKey` line when `none`, the search's hint when nothing
    // matched, else `rowOf` each (its place in the whole list and whether it is an odd line). A
    // long list comes a screenful now and the rest on the next turns of the event loop, in order.
    void fillRows(bool none, const char* emptyKey, std::function<QWidget*(std::size_t index, bool odd)> rowOf);

    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;
    QString search_;
    std::vector<std::size_t> shown_;
    QWidget* searchBar_ = nullptr;

private:
    QWidget* figures_ = nullptr;
    staffui::PartedRows* rows_ = nullptr;
};

// One record's page: a side column (its balance card over its actions) beside its history under
// the columns' header. It follows the lists as a list page does; a subclass calls buildFrame.
class InstDetailPage : public QWidget {
    Q_OBJECT
public:
    virtual void redraw() = 0;

protected:
    InstDetailPage(StaffScreenInputs inputs, const char* objectName, QWidget* parent);
    void buildFrame(std::initializer_list<std::pair<QString, int>> columns, int leading);
    QString t(const char* key) const;
    // The side column, `width` wide: the card, then the actions as wide as the column (no label cut).
    void setSide(int width, QWidget* card, const QList<QWidget*>& actions);
    // The card on a fill of its own (a CSS background): the record's name, the caption, the value
    // and the lines under it, in the text colour for a strong fill.
    static QFrame* balanceCard(const QString& background, const QString& name, const QString& caption, QLabel* value,
                               const QStringList& lines = {});
    // The history drawn again: `rows` is called to add each entry with addHistoryEntry; the grey `emptyKey`
    // line when it adds none. A long history comes in parts as a list page's rows do.
    void fillHistory(const char* emptyKey, const std::function<void()>& rows);
    // An entry of the history: its mark and kind in its colour, its "note" (a dash when it has none),
    // its "date" (today when unreadable) and the amount's text.
    void addHistoryEntry(kavlo::Icon icon, const QColor& colour, const QString& kind, const Json& entry, const QString& amount);

    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;

private:
    struct Entry {
        kavlo::Icon icon;
        QColor colour;
        QString kind;
        Json entry;
        QString amount;
    };
    QWidget* entryRow(const Entry& entry, bool odd) const;

    QWidget* side_ = nullptr;
    staffui::PartedRows* history_ = nullptr;
    std::vector<Entry> entries_;
};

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

// The amount with a fixed number of decimals, a space and the currency code (1235 USD, 1234.50 USD).
QString money0(double amount, const QString& currency);
QString money2(double amount, const QString& currency);

// An amount or count field of the institution's forms: a click in it selects its whole text, so a
// typed figure replaces the one shown. With `figuresOnly` only the digits and one point can be
// typed: a sign or a comma never reaches the text.
KavloField* amountField(const QString& label, const QIcon& icon = {}, bool figuresOnly = false);

// The centred grey line of an empty list.
QWidget* greyLine(const QString& text);

// A small grey (or coloured) text, one line, cut with an ellipsis.
QWidget* cellText(const QString& text, const QColor& colour, int weight = 400, Qt::Alignment align = Qt::AlignLeading);

// A row of a list, white or (odd) very light grey, outlined by `edge` (the application's sheet draws
// it: a thousand rows each with a sheet of its own were styled again at every step of their making);
// one that opens something when tapped outside its buttons.
QFrame* listRow(QFrame* row, bool odd, kavlo::SheetEdge edge = kavlo::SheetEdge::hairline);
class TapRow : public QFrame {
public:
    explicit TapRow(std::function<void()> onTap);

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};
QToolButton* iconButton(kavlo::Icon icon, const QColor& colour, const QString& tip, std::function<void()> onPress);
// Puts `next` where `slot` stands in its parent's layout and drops `slot`.
void replaceWidget(QWidget*& slot, QWidget* next);

// The label of an amount field: the text of `key` and the currency in brackets.
QString amountLabel(const QString& language, const char* key, const QString& currency);
// A sheet's buttons: cancel closes it answering false; save ("instSave") runs `onPress`.
KavloButton* sheetCancel(QWidget* body, const QString& language);
KavloButton* sheetSave(const QString& language, std::function<void()> onPress);

// Tells the user why the change was not made: a missing name or amount as the required-field
// notice naming the field (`fieldKey`), anything else as a bar at the bottom. A save that failed
// says nothing here: the module's root offers its retry.
void tellRefusal(QWidget* context, const QString& language, InstListError error, const char* fieldKey);

// Runs `redraw` after every change of the module's lists, now when shown, else when next shown.
void followLists(QWidget* screen, InstitutionState* state, std::function<void()> redraw);

// Runs a use case from a sheet: the sheet closes when it is done (or kept for the next save),
// else the refusal is told over it (`field` the required field it names) and it stays as typed.
template <typename T>
QCoro::Task<> runFromSheet(QPointer<QWidget> body, QString language, const char* field, QCoro::Task<Result<T, InstListError>> task) {
    if (!body) co_return;
    const Result<T, InstListError> done = co_await kavlo::guarded(body.data(), std::move(task));
    if (done || done.error() == InstListError::saveFailed) {
        closeKavloModal(body, true);
        co_return;
    }
    tellRefusal(body, language, done.error(), field);
}

}  // namespace staffui
}  // namespace kavlo::institution
