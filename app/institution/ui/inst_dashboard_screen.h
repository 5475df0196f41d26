#pragma once
// The institution's home tab: the top bar (the organisation's name and logo, today's date, the bell
// and the gear), and for the owner this month's four figures and the most recent expenses beside
// the quick actions; anyone else sees the quick actions alone. It shows the figures it is given
// (worked out by the module's root, on a worker) and reports every quick action and link through
// `onOpen` with the module key to open.

#include "institution/core/inst_dashboard.h"
#include "screens/desktop/desktop_blocks.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;

namespace kavlo::institution {

class InstitutionState;

// The state's employees, expenses, contracts and accounts copied for a worker a few milliseconds at a
// time, the window going on between: a busy institution's lists take tens of milliseconds to copy.
// A copy starts once a save of the lists has ended (a save numbers and merges them in place on a
// worker). None when the lists changed, a save started or the state went meanwhile (ask again);
// when `owner` goes, the wait unwinds. `sliceMs`: how long one slice may take.
QCoro::Task<std::shared_ptr<const DashboardLists>> copyListsInSlices(QObject* owner, InstitutionState* state, int sliceMs = 4);

struct InstDashboardInputs {
    QString language = QStringLiteral("ar");
    QString currency = QStringLiteral("USD");
    QString name;      // the organisation's name ("" when none)
    QString logoPath;  // "" for none
    bool isOwner = false;
    bool hasInventory = false;
    bool hasProjects = true;
    // None: not worked out yet (the owner's figures and expenses wait for setFigures).
    std::optional<InstDashboardFigures> figures;
    std::function<void(const QString& key)> onOpen;
    std::function<void()> onNotifications;
    std::function<void()> onSettings;
    // Keeps the bell on the unread count (set by the caller that owns the count).
    std::function<void(DesktopTopbar*)> bindUnread;
};

class InstDashboardScreen : public QWidget {
    Q_OBJECT
public:
    InstDashboardScreen(InstDashboardInputs inputs, const QDateTime& now, QWidget* parent = nullptr);

    // The quick actions' module keys for a viewer, in the order they are listed.
    static QStringList quickActionKeys(bool isOwner, bool hasInventory, bool hasProjects);
    // The figure cards of the owner, in order: revenue, expenses, net, alerts.
    static QList<DesktopKpi> kpisFor(const InstDashboardFigures& figures, const QString& language, const QString& currency);
    // What a recent expense's row calls it: its title when not blank, else its category's text.
    static QString describe(const RecentExpense& expense, const QString& language);

    // The owner's figures and recent expenses, replaced in place.
    void setFigures(const InstDashboardFigures& figures);
    bool hasFigures() const { return inputs_.figures.has_value(); }

    const QString& name() const { return inputs_.name; }
    const QString& logoPath() const { return inputs_.logoPath; }
    DesktopTopbar* topbar() const { return topbar_; }
    DesktopKpiRow* kpiRow() const { return kpiRow_; }
    DesktopPanel* expensesPanel() const { return expensesPanel_; }
    DesktopPanel* quickActionsPanel() const { return quickPanel_; }
    // The recent expenses shown, each as its three cells.
    QList<QStringList> expenseRows() const;
    bool lowerSideBySide() const;

    static constexpr int kMaxWidth = 1240;
    static constexpr int kSideBySideWidth = DesktopSideBySide::kAtLeast;

private:
    QWidget* quickActions();
    QWidget* expensesContent();

    InstDashboardInputs inputs_;
    QBoxLayout* column_ = nullptr;
    DesktopTopbar* topbar_ = nullptr;
    DesktopKpiRow* kpiRow_ = nullptr;
    DesktopPanel* expensesPanel_ = nullptr;
    QWidget* expensesHolder_ = nullptr;  // the panel's content, filled again with new figures
    DesktopPanel* quickPanel_ = nullptr;
    QPointer<DesktopSideBySide> lower_;
};

}  // namespace kavlo::institution
