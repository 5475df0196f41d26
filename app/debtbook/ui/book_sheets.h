#pragma once
// The debt book's smaller pages: the reports sheet, the reminders sheet, and the dialogs asking
// for a currency's name, a transfer's target and amount, and a reminder's note.

#include "debtbook/core/book_keeper.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace kavlo::debtbook {

struct ReportsInputs {
    BookKeeper* keeper = nullptr;
    std::vector<Currency> currencies;
    Currency selected;
    QString baseLabel;
    QString language;
};

// The reports as of the moment it was opened; answers the id of an overdue account the user
// tapped (to open its statement).
class BookReportsSheet : public QWidget {
    Q_OBJECT
public:
    BookReportsSheet(ReportsInputs inputs, QWidget* parent = nullptr);
signals:
    void accountChosen(const QString& id);
};
QCoro::Task<std::optional<QString>> showBookReports(QWidget* context, ReportsInputs inputs);

// The reminders, earliest first: tick to mark done, delete; every change written at once.
class BookRemindersSheet : public QWidget {
    Q_OBJECT
public:
    BookRemindersSheet(BookKeeper* keeper, QString language, QWidget* parent = nullptr);
    void rebuild();

private:
    BookKeeper* keeper_;
    QString lang_;
    QWidget* list_ = nullptr;
};
QCoro::Task<> showBookReminders(QWidget* context, BookKeeper* keeper, QString language);

// The currency name typed (trimmed), or nothing when cancelled.
QCoro::Task<std::optional<QString>> askCurrencyName(QWidget* context, QString language);

struct TransferAnswer {
    QString toId;    // a picked account, or empty
    QString toName;  // the typed name, trimmed
    double amount = 0;
};
// Asks for the account to move the debt to and the amount (in `currencyLabel`).
QCoro::Task<std::optional<TransferAnswer>> askTransfer(QWidget* context, QString language, const std::vector<Json>* accounts,
                                                       QString selfId, QString currencyLabel);

// The note of a reminder, or nothing when cancelled.
QCoro::Task<std::optional<QString>> askReminderNote(QWidget* context, QString language);

}  // namespace kavlo::debtbook
