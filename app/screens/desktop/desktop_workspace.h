#pragma once
// DesktopWorkspace draws a controller's tabs: the tab bar and, below it, one navigation stack per
// tab of which only the active one is visible; hidden tabs stay alive. WorkspaceShortcuts adds the
// keys: F5 refreshes, Ctrl+W closes, Ctrl+Tab / Ctrl+Shift+Tab cycle (Meta counts as Ctrl).

#include "screens/desktop/workspace_tab.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class Navigator;
class QStackedLayout;
class QHBoxLayout;
class QScrollArea;
class KavloIconButton;

// One tab's content: a navigation stack of its own whose first page is built anew from the tab's
// id each time the tab's refresh tick is raised; pages pushed above it stay.
class WorkspaceTabContent : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const QString& tabId, QWidget* tabContext)>;
    WorkspaceTabContent(const QString& tabId, RefreshTick* tick, const Builder& builder, QWidget* parent = nullptr);

    QString tabId() const { return tabId_; }
    Navigator* navigator() const { return navigator_; }
    QWidget* rootPage() const;
    int builds() const { return builds_; }

private:
    void rebuild();

    QString tabId_;
    Builder builder_;
    Navigator* navigator_;
    int builds_ = 0;
};

class WorkspaceTabChip : public QWidget {
    Q_OBJECT
public:
    WorkspaceTabChip(const WorkspaceTab& tab, bool active, QWidget* parent = nullptr);

    QString tabId() const { return tab_.id; }
    bool isActive() const { return active_; }
    // The text on the chip: the document number when there is one, else the title.
    QString labelShown() const;
    bool closeButtonShown() const;
    QRect closeButtonRect() const;
    QColor accent() const;
    QSize sizeHint() const override;

    static constexpr int kMaxLabelWidth = 170;

signals:
    void activateRequested(const QString& id);
    void closeRequested(const QString& id);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QFont labelFont() const;
    WorkspaceTab tab_;
    bool active_;
    bool hovered_ = false;
    bool closeHovered_ = false;
};

class WorkspaceTabBar : public QWidget {
    Q_OBJECT
public:
    WorkspaceTabBar(DesktopWorkspaceController* controller, const QString& closeAllLabel, QWidget* parent = nullptr);
    void rebuild();
    void setCloseAllLabel(const QString& label);
    // Every chip in tab order; a fixed (not closable) first tab's chip stands outside the
    // scrolling row, at the start edge.
    QList<WorkspaceTabChip*> chips() const { return chips_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Null while no tab is closable.
    KavloIconButton* closeAllButton() const { return closeAll_; }
    // The arrows at either end of the scrolling row, shown only while its chips do not all fit:
    // each brings the next chip hidden on its side fully into view.
    KavloIconButton* scrollToStartButton() const { return toStart_; }
    KavloIconButton* scrollToEndButton() const { return toEnd_; }

    static constexpr int kHeight = 42;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void revealActive();
    void revealChip(QWidget* chip);
    // The row's x at the view's start edge (the left one in left-to-right) and setting it.
    int startOffset() const;
    void setStartOffset(int offset);
    void stepTowards(bool end);
    void refreshArrows();

    QPointer<DesktopWorkspaceController> controller_;
    QString closeAllLabel_;
    QWidget* pinned_;  // holds the chip of a fixed first tab
    QHBoxLayout* pinnedRow_;
    QScrollArea* scroll_;
    QWidget* strip_;
    QHBoxLayout* stripRow_;
    QHBoxLayout* row_;
    KavloIconButton* closeAll_ = nullptr;
    KavloIconButton* toStart_ = nullptr;
    KavloIconButton* toEnd_ = nullptr;
    QList<WorkspaceTabChip*> chips_;
};

class DesktopWorkspace : public QWidget {
    Q_OBJECT
public:
    DesktopWorkspace(DesktopWorkspaceController* controller, WorkspaceTabContent::Builder builder,
                     const QString& closeAllLabel, QWidget* parent = nullptr);
    ~DesktopWorkspace() override;

    DesktopWorkspaceController* controller() const { return controller_; }
    WorkspaceTabBar* tabBar() const { return tabBar_; }
    WorkspaceTabContent* contentOf(const QString& tabId) const;
    WorkspaceTabContent* activeContent() const;

private:
    void sync();

    QPointer<DesktopWorkspaceController> controller_;
    WorkspaceTabContent::Builder builder_;
    WorkspaceTabBar* tabBar_;
    QWidget* stackHolder_;
    QStackedLayout* stack_;
    QHash<QString, QPointer<WorkspaceTabContent>> contents_;
};

// Wraps a workspace and handles the workspace keys of every focused control inside it.
class WorkspaceShortcuts : public QWidget {
    Q_OBJECT
public:
    WorkspaceShortcuts(DesktopWorkspaceController* controller, DesktopWorkspace* workspace, QWidget* parent = nullptr);
    DesktopWorkspace* workspace() const { return workspace_; }

    // Applies the key rules to one key-down event; true when it was handled.
    static bool handleKey(DesktopWorkspaceController& controller, int key, Qt::KeyboardModifiers modifiers,
                          bool autoRepeat);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    bool pageOpenOver() const;

    QPointer<DesktopWorkspaceController> controller_;
    DesktopWorkspace* workspace_;
};
