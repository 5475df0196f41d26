#pragma once
// The workspace tabs of a module root, like a browser's: a fixed home tab and one tab per module
// opened from the sidebar. The controller keeps the tabs in display order and the active one;
// DesktopWorkspace (desktop_workspace.h) draws them, each tab with its own navigation stack.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// A tab's "please rebuild" counter: raising it asks the tab's content to build its first page anew.
class RefreshTick : public QObject {
    Q_OBJECT
public:
    explicit RefreshTick(QObject* parent = nullptr) : QObject(parent) {}
    int value() const { return value_; }
    void raise() { emit changed(++value_); }

signals:
    void changed(int value);

private:
    int value_ = 0;
};

struct WorkspaceTab {
    QString id;  // the module id, unique among the tabs of one controller
    QString title;
    QString icon;  // the module's icon name
    QString accent;  // the name of the module's accent token; empty: none of its own
    bool closable = true;
    QString docNo;  // the number of the document open in the tab, empty when none
    QPointer<RefreshTick> refreshTick;  // gone once the tab is closed
};

class DesktopWorkspaceController : public QObject {
    Q_OBJECT
public:
    explicit DesktopWorkspaceController(WorkspaceTab first, QObject* parent = nullptr);
    ~DesktopWorkspaceController() override;

    // A copy of the tabs in display order.
    QList<WorkspaceTab> tabs() const { return tabs_; }
    int count() const { return static_cast<int>(tabs_.size()); }
    QString activeId() const { return activeId_; }
    // Position of the active tab; 0 when it is not found.
    int activeIndex() const;
    // Position of a tab, -1 when none has the id.
    int indexOf(const QString& id) const;
    const WorkspaceTab* tab(const QString& id) const;

    // An open tab with that id becomes active and is refreshed (even when it already was active);
    // otherwise a new closable tab is appended and becomes active.
    void open(const QString& id, const QString& icon, const QString& title, const QString& accent = {});
    void activate(const QString& id);
    // Asked before a tab closes (its chip, Ctrl+W, "close all"): true lets it go now; false keeps
    // it, and the guard may close it later with closeNow (after asking about unsaved work).
    using CloseGuard = std::function<bool(const QString& id)>;
    void setCloseGuard(CloseGuard guard) { closeGuard_ = std::move(guard); }

    // Closable tabs only, once the guard lets them; closing the active tab activates its left
    // neighbour.
    void close(const QString& id);
    void closeActive();
    // Closes the tab without asking the guard.
    void closeNow(const QString& id);
    // Removes every closable tab the guard lets go; the first remaining one becomes active without
    // a refresh (the tabs the guard keeps stay).
    void closeAll();
    void cycle(bool forward);
    void refreshActive();
    // Every tab builds its first page anew (a change of language or theme reaches the hidden
    // tabs too, not only the one in front).
    void refreshAll();
    void setActiveDocNo(const QString& docNo);
    // Renames tabs whose resolver answer is non-empty and differs; the notification follows once
    // the event loop runs again (callers do this while they build).
    void syncTitles(const std::function<QString(const QString& id)>& resolver);
    // Releases every tab and empties the list.
    void dispose();

signals:
    void changed();

private:
    static void release(WorkspaceTab& tab);
    static void raise(const WorkspaceTab& tab);

    QList<WorkspaceTab> tabs_;
    QString activeId_;
    bool titleNoticePending_ = false;
    CloseGuard closeGuard_;
};
