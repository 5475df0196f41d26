/*
 * Keeps the list of open tabs and the id of the active one, and emits changed() when either is
 * altered, except in dispose. Each tab has a refresh tick that the controller owns; raising it
 * asks the tab's content to rebuild, separately from changed(). Closing goes through the guard
 * first and then through closeNow, which a guard that answered false may call itself later.
 */
#include "screens/desktop/workspace_tab.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

DesktopWorkspaceController::DesktopWorkspaceController(WorkspaceTab first, QObject* parent) : QObject(parent) {
    // Replaces any tick the caller put in, so that the controller owns it as parent. The id is
    // copied before the tab is moved into the list.
    first.refreshTick = new RefreshTick(this);
    activeId_ = first.id;
    tabs_.append(std::move(first));
}

DesktopWorkspaceController::~DesktopWorkspaceController() = default;

void DesktopWorkspaceController::release(WorkspaceTab& tab) {
    // Deleted from the event loop, so a tick can be released while one of its signals is still
    // being delivered.
    if (tab.refreshTick) tab.refreshTick->deleteLater();
    tab.refreshTick = nullptr;
}

void DesktopWorkspaceController::raise(const WorkspaceTab& tab) {
    if (tab.refreshTick) tab.refreshTick->raise();
}

int DesktopWorkspaceController::indexOf(const QString& id) const {
    for (int i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].id == id) return i;
    }
    return -1;
}

int DesktopWorkspaceController::activeIndex() const { return std::max(0, indexOf(activeId_)); }

const WorkspaceTab* DesktopWorkspaceController::tab(const QString& id) const {
    const int i = indexOf(id);
    // Points into the list: it must not be kept across a call that adds or removes tabs.
    return i < 0 ? nullptr : &tabs_[i];
}

void DesktopWorkspaceController::open(const QString& id, const QString& icon, const QString& title,
                                      const QString& accent) {
    const int i = indexOf(id);
    if (i >= 0) {
        activeId_ = id;
        // The tick goes up before changed() is emitted, here as in activate and closeNow.
        raise(tabs_[i]);
    } else {
        WorkspaceTab tab;
        tab.id = id;
        tab.title = title;
        tab.icon = icon;
        tab.accent = accent;
        tab.closable = true;
        tab.refreshTick = new RefreshTick(this);
        tabs_.append(std::move(tab));
        activeId_ = id;
    }
    emit changed();
}

void DesktopWorkspaceController::activate(const QString& id) {
    if (id == activeId_) return;
    const int i = indexOf(id);
    if (i < 0) return;
    activeId_ = id;
    raise(tabs_[i]);
    emit changed();
}

void DesktopWorkspaceController::close(const QString& id) {
    const int i = indexOf(id);
    if (i < 0 || !tabs_[i].closable) return;
    if (closeGuard_ && !closeGuard_(id)) return;
    closeNow(id);
}

void DesktopWorkspaceController::closeNow(const QString& id) {
    // Checked again, as the tab may have gone between the guard's answer and a later call.
    const int i = indexOf(id);
    if (i < 0 || !tabs_[i].closable) return;
    const bool wasActive = id == activeId_;
    release(tabs_[i]);
    tabs_.removeAt(i);
    if (wasActive && !tabs_.isEmpty()) {
        // The index is that of the left neighbour after the removal: closing tab 2 activates tab
        // 1. Closing tab 0 gives -1, which is clamped to 0, the former right neighbour.
        const int next = std::clamp(i - 1, 0, static_cast<int>(tabs_.size()) - 1);
        activeId_ = tabs_[next].id;
        raise(tabs_[next]);
    } else if (tabs_.isEmpty()) {
        activeId_.clear();
    }
    emit changed();
}

void DesktopWorkspaceController::closeActive() { close(activeId_); }

void DesktopWorkspaceController::closeAll() {
    QStringList kept;
    for (const WorkspaceTab& tab : tabs_) {
        // The guard is asked about each closable tab before one is removed here; its refusals are
        // collected by id.
        if (tab.closable && closeGuard_ && !closeGuard_(tab.id)) kept << tab.id;
    }
    const auto goes = [&kept](const WorkspaceTab& t) { return t.closable && !kept.contains(t.id); };
    // The ticks are released before remove_if, which moves the tabs that stay and leaves
    // unspecified contents at the end of the list.
    for (WorkspaceTab& tab : tabs_) {
        if (goes(tab)) release(tab);
    }
    tabs_.erase(std::remove_if(tabs_.begin(), tabs_.end(), goes), tabs_.end());
    // When the guard kept some tabs and the active one is still there, it stays active; otherwise
    // the first tab takes over.
    if (kept.isEmpty() || indexOf(activeId_) < 0) activeId_ = tabs_.isEmpty() ? QString() : tabs_.first().id;
    emit changed();
}

void DesktopWorkspaceController::cycle(bool forward) {
    const int n = static_cast<int>(tabs_.size());
    if (n < 2) return;
    const int from = activeIndex();
    // Wraps at both ends; adding n avoids a negative remainder: with 3 tabs, back from 0 is (0 - 1
    // + 3) % 3 = 2.
    const int to = forward ? (from + 1) % n : (from - 1 + n) % n;
    activate(tabs_[to].id);
}

void DesktopWorkspaceController::refreshActive() {
    const int i = indexOf(activeId_);
    if (i >= 0) raise(tabs_[i]);
}

void DesktopWorkspaceController::refreshAll() {
    for (const WorkspaceTab& tab : tabs_) raise(tab);
}

void DesktopWorkspaceController::setActiveDocNo(const QString& docNo) {
    // activeIndex() answers 0 for an empty list too, so this check must come before the indexing.
    if (tabs_.isEmpty()) return;
    WorkspaceTab& active = tabs_[activeIndex()];
    if (active.docNo == docNo) return;
    active.docNo = docNo;
    emit changed();
}

void DesktopWorkspaceController::syncTitles(const std::function<QString(const QString& id)>& resolver) {
    bool any = false;
    for (WorkspaceTab& tab : tabs_) {
        const QString title = resolver(tab.id);
        if (!title.isEmpty() && title != tab.title) {
            tab.title = title;
            any = true;
        }
    }
    // Several calls before the event loop runs share one notice. Emitting at once would start a
    // redraw inside the build that called this.
    if (!any || titleNoticePending_) return;
    titleNoticePending_ = true;
    QTimer::singleShot(0, this, [this] {
        titleNoticePending_ = false;
        emit changed();
    });
}

// Emits no changed(), so listeners are not told that the list is empty.
void DesktopWorkspaceController::dispose() {
    for (WorkspaceTab& tab : tabs_) release(tab);
    tabs_.clear();
    activeId_.clear();
}
