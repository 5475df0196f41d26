#pragma once
// The one control that chooses when a debt is due. It edits a due text (empty: no due date;
// "month": the end of each month, a party's rule; or a yyyy-MM-dd date) and stores nothing: the
// holder passes the text in, gets each new text through `onChanged`, stores it and rebuilds.
// A shared control: the shop's payment dialog and the unified debt's screens both use it.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

class Clock;
class KavloButton;
class KavloChoiceChip;
class QLabel;

namespace kavlo {

class DebtTermField : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString lang;         // "ar", "fr", anything else English
        QString debtDueDate;  // the current due text
        bool allowMonth = false;
        std::function<void(const QString&)> onChanged;
        const Clock* clock = nullptr;  // the system clock when none
    };

    explicit DebtTermField(Inputs inputs, QWidget* parent = nullptr);

    // The words for a due text: "No due date", "End of each month", a date as yyyy-MM-dd, or an
    // unreadable text unchanged.
    static QString label(const QString& language, const QString& due);
    // yyyy-MM-dd, the year padded to four digits.
    static QString iso(const QDate& date);

    // The date picker's days for a due text: it opens on `initial` (the due date; the last day of
    // this month for "month"; else today) between 1 January of the earlier of that year and 1900
    // and 31 December of the later of that year and 2200.
    struct PickerDays {
        QDate first;
        QDate initial;
        QDate last;
    };
    static PickerDays pickerDays(const QString& due, const Clock* clock = nullptr);

    KavloButton* chooseButton() const { return choose_; }
    // Null when the due text is empty or "month".
    QLabel* dateLabel() const { return dateLabel_; }
    KavloChoiceChip* noneChip() const { return none_; }
    // Null unless "month" is offered.
    KavloChoiceChip* monthChip() const { return month_; }

    // Opens the picker; a picked day is reported as its iso text while the field is still shown.
    QCoro::Task<> chooseDate();

private:
    Inputs in_;
    KavloButton* choose_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    KavloChoiceChip* none_ = nullptr;
    KavloChoiceChip* month_ = nullptr;
};

}  // namespace kavlo
