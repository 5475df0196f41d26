/*
 * Counts down once a second and collects a short digit code from the user. The countdown fixes a
 * deadline on its clock at the start, checks it at each beat and reports the seconds left by
 * signal. The code entry builds either one field or a row of one-digit boxes, and its later calls
 * go by which of the two exists. The two classes do not call each other.
 */
#include "ui/kavlo_otp.h"

#include "ui/kavlo_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include "ui/kavlo_digits.h"

#include <algorithm>
#include <cmath>

// The clock is kept by reference, so it must outlive the countdown.
KavloCountdown::KavloCountdown(const Clock& clock, int seconds, QObject* parent)
    : QObject(parent), clock_(clock), seconds_(seconds) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &KavloCountdown::tick);
}

void KavloCountdown::start() {
    timer_.stop();
    left_ = seconds_;
    deadline_ = clock_.now();
    deadline_.microsSinceEpoch += qint64(seconds_) * 1'000'000;
    timer_.start();
    emit changed(left_);
}

void KavloCountdown::stop() {
    timer_.stop();
    left_ = 0;
    emit changed(left_);
}

void KavloCountdown::tick() {
    if (left_ <= 0) return;
    const qint64 microsLeft = deadline_.microsSinceEpoch - clock_.now().microsSinceEpoch;
    const int byClock = static_cast<int>(std::ceil(static_cast<double>(microsLeft) / 1'000'000));
    // Drops by at least one a beat, and further when the clock has run ahead: with 50 left, a beat
    // 30.4 s into a 60 s count finds 29.6 s to go, rounded up to 30, and 30 wins over 49.
    const int next = std::min(left_ - 1, byClock);
    if (next > 0) {
        left_ = next;
    } else {
        // Stopped before the signal, so a handler of changed(0) finds running() false and may call
        // start() again.
        timer_.stop();
        left_ = 0;
    }
    emit changed(left_);
}

KavloCodeEntry::KavloCodeEntry(Style style, const QString& hint, int length, QWidget* parent) : QWidget(parent), length_(length) {
    // Digits read left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (style == Style::field) {
        field_ = new KavloField(kavloInputDecoration(hint), this);
        field_->setObjectName(QStringLiteral("otpField"));
        QLineEdit* edit = field_->lineEdit();
        edit->setMaxLength(length);
        edit->setAlignment(Qt::AlignCenter);
        edit->setLayoutDirection(Qt::LeftToRight);
        kavlo::acceptDigits(edit);
        connect(edit, &QLineEdit::textEdited, this, &KavloCodeEntry::edited);
        connect(edit, &QLineEdit::returnPressed, this, &KavloCodeEntry::submitted);
        row->addWidget(field_);
        return;
    }
    row->addStretch();
    for (int i = 0; i < length; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("digit%1").arg(i));
        box->setFixedSize(44, 54);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        kavlo::acceptDigits(box);
        QFont f = box->font();
        f.setPixelSize(22);
        f.setBold(true);
        box->setFont(f);
        // textEdited comes from the user's edits only, so clear() neither moves the focus nor
        // sends a signal.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (text.size() == 1 && i < length_ - 1) boxes_[i + 1]->setFocus();
            if (text.isEmpty() && i > 0) boxes_[i - 1]->setFocus();
            emit edited();
            // Checked after edited(), so a handler that empties a box there holds completed()
            // back.
            const bool full = std::all_of(boxes_.cbegin(), boxes_.cend(), [](QLineEdit* b) { return b->text().size() == 1; });
            if (full) emit completed();
        });
        boxes_ << box;
        row->addWidget(box);
    }
    row->addStretch();
}

QString KavloCodeEntry::code() const {
    if (field_) return field_->text();
    QString out;
    // An empty box adds nothing: 1, blank, 3 reads as "13".
    for (QLineEdit* b : boxes_) out += b->text();
    return out;
}

void KavloCodeEntry::focusEntry() {
    if (field_) {
        field_->lineEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QLineEdit* b : boxes_) {
        if (b->text().isEmpty()) {
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (!boxes_.isEmpty()) boxes_.last()->setFocus(Qt::OtherFocusReason);
}

void KavloCodeEntry::clear() {
    if (field_) field_->setText(QString());
    for (QLineEdit* b : boxes_) b->clear();
}
