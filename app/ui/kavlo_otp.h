#pragma once
// The parts of a one-time-code step: the code entry and the resend countdown.
//
// KavloCodeEntry takes the code either in six digit boxes (the focus moves on as digits are typed
// and back as they are erased; `completed` once every box holds one) or in one field (`submitted`
// on Enter). KavloCountdown counts the seconds until a new code may be asked for.

#include "utils/clock.h"

#include <QObject>
#include <QTimer>
#include <QVector>
#include <QWidget>

class KavloField;
class QLineEdit;

class KavloCountdown : public QObject {
    Q_OBJECT
public:
    explicit KavloCountdown(const Clock& clock, int seconds = 60, QObject* parent = nullptr);

    // From the full count again, a beat every second.
    void start();
    // At 0 at once, without beats.
    void stop();
    // One beat (the timer calls it every second): one second less, and never more left than the
    // clock says, so a program that stood still (a sleeping machine) catches up at its next beat.
    // The last beat stops the countdown at 0.
    void tick();

    int secondsLeft() const { return left_; }
    bool running() const { return timer_.isActive(); }

signals:
    void changed(int secondsLeft);

private:
    const Clock& clock_;
    int seconds_;
    int left_ = 0;
    timetext::Instant deadline_{};
    QTimer timer_;
};

class KavloCodeEntry : public QWidget {
    Q_OBJECT
public:
    enum class Style { boxes, field };
    // `hint`: the field's hint (field style only).
    explicit KavloCodeEntry(Style style, const QString& hint = QString(), int length = 6, QWidget* parent = nullptr);

    // The digits typed, in order.
    QString code() const;
    void clear();
    // Puts the keyboard in the entry: the field, or the first box still empty (the last when all
    // hold a digit), so digits typed next land in the code.
    void focusEntry();
    int length() const { return length_; }

    // Boxes style: the boxes ("digit0" ...), left to right in every language.
    const QVector<QLineEdit*>& boxes() const { return boxes_; }
    // Field style: the field ("otpField").
    KavloField* field() const { return field_; }

signals:
    // The user changed the code.
    void edited();
    // Boxes style: every box holds a digit.
    void completed();
    // Field style: Enter.
    void submitted();

private:
    int length_;
    QVector<QLineEdit*> boxes_;
    KavloField* field_ = nullptr;
};
