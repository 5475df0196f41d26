#pragma once
// Date, time and date-range pickers: each opens the same small dialog (icon and title, a wheel
// picker, Cancel and OK) and completes with the choice, or with nothing when the user cancels or
// closes it. Days are calendar days (QDate, or local midnight for the QDateTime forms); wheels read
// day, month, year in every language and show the digits 0-9, Arabic included.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <optional>

class QVariantAnimation;

struct KavloDateRange {
    QDate start;
    QDate end;
    bool operator==(const KavloDateRange&) const = default;
};

// The picker titles ("date", "time", "range") in "ar", "en" or "fr"; other languages get English.
QString kavloPickerTitle(const QString& language, const QString& key);
// Local midnight of the day of `t`.
QDateTime kavloDayOf(const QDateTime& t);
// The initial day clamped: before `first` it becomes `first`; then after `last` it becomes `last`.
QDate kavloClampDay(const QDate& initial, const QDate& first, const QDate& last);
// Start the earlier, end the later.
KavloDateRange kavloOrderedRange(const QDate& a, const QDate& b);
// Month names of the wheels: Arabic in "ar", French in "fr", English otherwise.
QStringList kavloWheelMonthNames(const QString& language);
// The compact numeric date of the range switch, digits 0-9 in every language.
QString kavloCompactDate(const QString& language, const QDate& date);
// Whether the system asks for 24-hour time.
bool kavloSystemUses24Hour();

// One spinning column of a wheel picker.
class KavloWheel : public QWidget {
    Q_OBJECT
public:
    explicit KavloWheel(QWidget* parent = nullptr);
    void setItems(const QStringList& items);
    const QStringList& items() const { return items_; }
    int currentIndex() const { return index_; }
    // Moves to `index` (clamped); emits indexChanged only when `notify` is on and the index changed.
    void setCurrentIndex(int index, bool notify = false);
    QSize sizeHint() const override;

signals:
    void indexChanged(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void step(int delta);
    QStringList items_;
    int index_ = 0;
    qreal offset_ = 0;  // eased scroll offset in rows
    QVariantAnimation* ease_;
    QPoint dragStart_;
    int dragStartIndex_ = 0;
    bool dragged_ = false;
};

// Day, month and year wheels bounded by two days.
class KavloDateWheel : public QWidget {
    Q_OBJECT
public:
    KavloDateWheel(const QDate& first, const QDate& last, const QDate& initial, const QString& language, QWidget* parent = nullptr);
    QDate date() const { return date_; }
    void setDate(const QDate& date);
    KavloWheel* dayWheel() const { return day_; }
    KavloWheel* monthWheel() const { return month_; }
    KavloWheel* yearWheel() const { return year_; }

signals:
    void dateChanged(const QDate& date);

private:
    void fromWheels();
    void toWheels();
    QDate first_, last_, date_;
    KavloWheel* day_;
    KavloWheel* month_;
    KavloWheel* year_;
};

// Hour and minute wheels (with a morning/afternoon wheel in 12-hour time).
class KavloTimeWheel : public QWidget {
    Q_OBJECT
public:
    KavloTimeWheel(const QTime& initial, bool use24Hour, const QString& language, QWidget* parent = nullptr);
    QTime time() const { return time_; }
    KavloWheel* hourWheel() const { return hour_; }
    KavloWheel* minuteWheel() const { return minute_; }
    KavloWheel* periodWheel() const { return period_; }

signals:
    void timeChanged(const QTime& time);

private:
    void fromWheels();
    bool use24_;
    QTime time_;
    KavloWheel* hour_;
    KavloWheel* minute_;
    KavloWheel* period_ = nullptr;
};

// The sliding two-segment switch of the range picker: "from" and "to", each with its date.
class KavloRangeSwitch : public QWidget {
    Q_OBJECT
public:
    explicit KavloRangeSwitch(QWidget* parent = nullptr);
    void setTexts(const QString& from, const QString& to);
    QString text(int side) const { return side == 0 ? from_ : to_; }
    int side() const { return side_; }
    void setSide(int side);
    QSize sizeHint() const override { return {300, 52}; }

signals:
    void sideChosen(int side);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString from_, to_;
    int side_ = 0;
    QVariantAnimation* slide_;
};

QCoro::Task<std::optional<QDate>> showKavloDatePicker(QWidget* context, QDate first, QDate initial, QDate last);
QCoro::Task<std::optional<QDateTime>> showKavloDatePicker(QWidget* context, QDateTime first, QDateTime initial, QDateTime last);
QCoro::Task<std::optional<QTime>> showKavloTimePicker(QWidget* context);
QCoro::Task<std::optional<KavloDateRange>> showKavloDateRangePicker(QWidget* context, QDate first, QDate last, QDate initialStart,
                                                                    QDate initialEnd, QString fromLabel, QString toLabel);
