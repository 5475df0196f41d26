#pragma once
// The institution's period report: a month or a year chosen with two chips, moved back and forth or
// picked on a calendar; the revenue, expenses, deal expenses, payroll, sales, cost of goods sold and
// net on summary cards, the cash that came into and went out of the accounts, and beside them the
// five largest expenses of the period. Only the owner reads the money: anyone else sees every
// amount masked, the largest expenses' too.
//
// The module's four lists are copied when the screen is built; the invoices, the buy prices and
// the deal expenses are read once, on workers, and fill their figures when they come. Every period
// is worked out on a worker, so a busy institution's report never holds the window.

#include "institution/core/inst_reports.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class KavloButton;
class KavloCard;
class QLabel;
class KavloChoiceChip;
class QBoxLayout;
class QVBoxLayout;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

class InstitutionState;

struct InstReportsInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    QString language = QStringLiteral("ar");
    QString currency = QStringLiteral("USD");
    bool amountsVisible = false;  // the owner's alone
    // Employees, expenses, contracts and accounts: copied from the module's state when one is given
    // (a few milliseconds at a time), else these.
    InstitutionState* state = nullptr;
    DashboardLists lists;
    // Reads what the report takes from the store (readReportStore when none).
    std::function<QCoro::Task<ReportStore>()> readStore;
};

class InstReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstReportsScreen(InstReportsInputs inputs, QWidget* parent = nullptr);

    const ReportPeriod& period() const { return period_; }
    // The figures shown (none until the first are worked out).
    const std::optional<ReportFigures>& figures() const { return figures_; }
    bool storeRead() const { return store_ != nullptr; }
    // True while figures are being worked out.
    bool working() const { return working_; }

    // What a user does with the period bar.
    void chooseKind(ReportPeriodKind kind);
    void shift(int step);
    void jumpTo(const QDate& day);

    // The value shown on the card of a text key ("kpi_revenue", "deposit" ...); empty when none.
    QString cardValue(const char* key) const;
    // The largest expenses as shown: title, category text and amount.
    QList<QStringList> topRows() const;

signals:
    // New figures are on the screen.
    void figuresShown();

private:
    QWidget* titleBar();
    QWidget* periodBar();
    QWidget* figuresColumn();
    QWidget* topColumn();
    void redraw();
    void updatePeriodBar();
    QString money(double amount) const;
    QCoro::Task<> readStore();
    QCoro::Task<> copyLists();
    QCoro::Task<> work();
    QCoro::Task<> pickDate();

    InstReportsInputs in_;
    std::shared_ptr<const DashboardLists> lists_;
    std::shared_ptr<const ReportStore> store_;
    // The dated amounts of lists_ and store_ as they were when it was made: a change of period
    // reads no date again.
    struct Indexed {
        std::shared_ptr<const DashboardLists> lists;
        std::shared_ptr<const ReportStore> store;
        std::shared_ptr<const ReportIndex> index;
    };
    Indexed indexed_;
    ReportPeriod period_;
    QDate today_;
    std::optional<ReportFigures> figures_;
    bool working_ = false;
    bool again_ = false;

    QLabel* title_ = nullptr;
    KavloChoiceChip* monthChip_ = nullptr;
    KavloChoiceChip* yearChip_ = nullptr;
    KavloButton* periodButton_ = nullptr;
    QVBoxLayout* figuresBox_ = nullptr;
    QVBoxLayout* topBox_ = nullptr;
    QList<QPair<QString, KavloCard*>> cards_;
};

class InstitutionScreen;
// The report of the module key "monthly_report" over the module's lists, its amounts for the owner.
QWidget* reportsScreen(InstitutionScreen& root);

}  // namespace kavlo::institution
