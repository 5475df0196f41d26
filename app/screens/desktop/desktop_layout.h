#pragma once
// The desktop's large modal window (a module popup with its own navigation stack and a
// window-style close button), its title bar, and the side-panel shortcut.

#include "ui/kavlo_modal.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

#include <functional>

class Navigator;

// A modal layer whose content box the caller computes from the layer's size; Escape and clicks on
// the barrier leave it open (only the content or its close button closes it).
class DesktopModalHost : public KavloModalHost {
    Q_OBJECT
public:
    using Placement = std::function<QRect(const QSize& area)>;
    DesktopModalHost(QWidget* owner, Layer layer, Placement placement, int durationMs, qreal barrierOpacity);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Placement placement_;
};

// The close button of desktop popups and sheets: 42 x 33, red under the pointer. A click closes
// the nearest route that may be closed: the page above the root of the navigation stack holding
// the button, else the popup or sheet around it.
class DesktopWindowCloseButton : public QWidget {
    Q_OBJECT
public:
    explicit DesktopWindowCloseButton(QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override { return {42, 33}; }
    // A page (a dialog, a sheet, a question) is open inside the popup or sheet this button closes:
    // the button then takes no click, so what the page holds is not thrown away behind it.
    bool blocked() const;


signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void closeNearest();
    bool hovered_ = false;
};

// The frame of a module popup: white at 98 %, corners 18, two soft shadows; the title bar on top
// and a navigation stack below whose first page is the content.
class DesktopPopupFrame : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPopupFrame(QWidget* content, QWidget* parent = nullptr);
    Navigator* navigator() const { return navigator_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Navigator* navigator_;
};

class DesktopLayout {
public:
    DesktopLayout() = delete;

    // min(W - 96, 960) x min(H - 64, 780) for a window of W x H (never below zero).
    static QSize modulePopupSize(const QSize& window);
    // The popup's box in a layer of that size: centred horizontally, its top where the vertical
    // alignment -0.14 (on -1 .. 1) puts it.
    static QRect modulePopupRect(const QSize& area);

    // Opens `content` in a module popup over the whole window; completes with the value the popup
    // was closed with (invalid when closed by its close button).
    static QCoro::Task<QVariant> showModulePopup(QWidget* context, QWidget* content);
    // A 40 px bar with a light background, a thin bottom border and the close button at its end.
    static QWidget* popupTitleBar(QWidget* parent = nullptr);
    // The kit's side panel for `content`.
    static QCoro::Task<QVariant> showSidePanel(QWidget* context, QWidget* content);

    static constexpr int kTitleBarHeight = 40;
};
