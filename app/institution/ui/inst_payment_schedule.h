#pragma once
// The payment schedule of a document's page: its planned and received payments in stored order,
// each marked paid or unpaid with one tap, and the sheet that adds a payment or changes one (quick
// labels, label, amount, the paid switch, the planned or paid date). Every change is handed to the
// page, which stores it and reads the document again; a payment is never removed here.

#include "institution/core/inst_document_actions.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class KavloChoiceChip;
class KavloField;
class QLabel;

namespace kavlo::institution {

struct InstPaymentScheduleInputs {
    std::vector<InstPayment> payments;
    QString language;
    QString currency;
    const Clock* clock = nullptr;
    // Stores the payment (added, or replacing the one of its id).
    std::function<QCoro::Task<>(InstPayment payment)> store;
};

class InstPaymentSchedule : public QWidget {
    Q_OBJECT
public:
    explicit InstPaymentSchedule(InstPaymentScheduleInputs inputs, QWidget* parent = nullptr);

    // The row's paid mark tapped: paid now, or unpaid again.
    QCoro::Task<> toggle(int index);
    // The sheet for a new payment (none) or the payment at `index`; stores what it saves.
    QCoro::Task<> edit(std::optional<int> index);

private:
    QWidget* row(const InstPayment& payment, int index);

    InstPaymentScheduleInputs in_;
};

// The sheet's content; it closes with the payment to store, or with nothing (cancel). An amount that
// is not a number above 0 is said under the field and the sheet stays open with what was typed.
class InstPaymentSheet : public QWidget {
    Q_OBJECT
public:
    InstPaymentSheet(std::optional<InstPayment> payment, QString language, QString currency, const Clock& clock,
                     QWidget* parent = nullptr);

    // Told the payment to store when Save stores one, before the sheet closes.
    void onSaved(std::function<void(InstPayment)> saved) { saved_ = std::move(saved); }
    // What Save stores now (none: nothing is stored).
    std::optional<InstPayment> result() const;
    void save();
    void setPaid(bool paid);
    void pickDate(const QDate& day);
    QCoro::Task<> chooseDate();

    KavloField* labelField() const { return label_; }
    KavloField* amountField() const { return amount_; }
    bool paid() const { return paid_; }

private:
    void refreshDateTile();

    InstPayment payment_;
    std::function<void(InstPayment)> saved_;
    QString language_;
    const Clock& clock_;
    bool paid_ = false;
    std::optional<QDateTime> planned_;
    std::optional<QDateTime> paidAt_;
    KavloField* label_ = nullptr;
    KavloField* amount_ = nullptr;
    KavloChoiceChip* paidChip_ = nullptr;
    QLabel* dateTile_ = nullptr;
};

}  // namespace kavlo::institution
