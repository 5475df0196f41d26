#pragma once
// The desktop's shared blocks: the dashboard top bar, the row of key figures, panels, action
// buttons and empty hints; the vertical tool strip beside a screen's body; and showAdaptiveSheet,
// the desktop form of every add, edit, pick and payment sheet. The blocks draw what they are
// given and report taps through their callbacks.

#include "screens/desktop/desktop_layout.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_list_row.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>


namespace desktop {

// The bell badge: nothing for 0 or less, the count below 100, else "99+".
QString badgeText(int unread);
// "yyyy-MM-dd" with leading zeros.
QString dateText(const QDate& date);
}  // namespace desktop

// One line of text cut with an ellipsis at the end when it does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; update(); }
    // Forces left-to-right drawing (numbers and codes).
    void setLeftToRight(bool on) { ltr_ = on; update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeading | Qt::AlignVCenter;
    bool ltr_ = false;
};

class DesktopTopbar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString icon;
        QString title;
        QString subtitle;
        QDateTime date;
        std::function<void()> onNotifications;
        std::function<void()> onSettings;
        QString logoPath;  // "" for none
    };
    explicit DesktopTopbar(Options options, QWidget* parent = nullptr);

    // The bell's count (see followUnreadCount).
    void setUnreadCount(int unread);

    // Whether the logo image is shown (a non-empty path naming an existing file).
    bool showsLogo() const { return showsLogo_; }
    QString dateShown() const;
    // The bell's badge text now ("" when none).
    QString badgeShown() const;
    QWidget* bellButton() const;
    QWidget* settingsButton() const;

private:
    Options options_;
    bool showsLogo_ = false;
    class DesktopIconBox* bell_ = nullptr;
    class DesktopIconBox* gear_ = nullptr;
    class QLabel* dateLabel_ = nullptr;
};

// Keeps the bell on an observable count (a QObject with `int value()` and `changed(int)`, such as
// the notification service's unread count).
template <typename Observable>
void followUnreadCount(DesktopTopbar* bar, Observable& source) {
    bar->setUnreadCount(source.value());
    QObject::connect(&source, &Observable::changed, bar, &DesktopTopbar::setUnreadCount);
}

struct DesktopKpi {
    QString label;
    QString value;  // already formatted
    QString icon;
    QString key;  // tap key; "sales" draws the card highlighted
    QString privacyId;  // when set the user can hide the value
};

// Draws a figure whose value the user can hide (the privacy id names it); set once at start-up
// by whoever provides the masking control. Without one the value is drawn plainly.
using PrivateAmountFactory =
    std::function<QWidget*(const QString& value, const QString& label, const QString& privacyId, const QFont& font,
                           const QColor& color, QWidget* parent)>;
void setPrivateAmountFactory(PrivateAmountFactory factory);

// A figure on the kit's card with the desktop's faint shadow; a tappable one lifts like every
// clickable card.
class DesktopKpiCard : public KavloCard {
    Q_OBJECT
public:
    DesktopKpiCard(DesktopKpi kpi, std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
    const DesktopKpi& kpi() const { return kpi_; }
    bool highlighted() const { return kpi_.key == QLatin1String("sales"); }
    bool tappable() const { return !kpi_.key.isEmpty() && bool(onTap_); }
    // The icon colour: white on the highlighted card; muted for "Low Stock" or a value of "0".
    QColor iconColor() const;
    QSize sizeHint() const override { return {200, 128}; }
    QSize minimumSizeHint() const override { return {60, 128}; }
    // The value as drawn (the masking control when the value can be hidden).
    QWidget* valueView() const { return value_; }

private:
    DesktopKpi kpi_;
    std::function<void(const QString&)> onTap_;
    QWidget* value_ = nullptr;
};

class DesktopKpiRow : public QWidget {
    Q_OBJECT
public:
    DesktopKpiRow(const QList<DesktopKpi>& kpis, std::function<void(const QString&)> onTap = {}, QWidget* parent = nullptr);
    QList<DesktopKpiCard*> cards() const { return cards_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    QList<DesktopKpiCard*> cards_;
};

// A titled panel on the kit's card with the desktop's faint shadow.
class DesktopPanel : public KavloCard {
    Q_OBJECT
public:
    struct Trailing {
        QString label;
        std::function<void()> onTap;
    };
    DesktopPanel(const QString& title, const QString& icon, QWidget* child, std::optional<Trailing> trailing = {},
                 QWidget* parent = nullptr);
    // The panel's content (the card's own child is the title row and this below it).
    QWidget* child() const { return child_; }
    QWidget* trailingButton() const { return trailing_; }

private:
    QWidget* child_;
    QWidget* trailing_ = nullptr;
};

class DesktopActionButton : public QWidget {
    Q_OBJECT
public:
    DesktopActionButton(const QString& label, const QString& icon, const QColor& color, std::function<void()> onTap,
                        QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString label_;
    QString icon_;
    QColor color_;
    std::function<void()> onTap_;
    bool hovered_ = false;
};

class DesktopEmptyHint : public QWidget {
    Q_OBJECT
public:
    explicit DesktopEmptyHint(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    class QLabel* label_;
};

// Two parts of a dashboard side by side, the first taking the room the second leaves it (the second
// kSideWidth wide, both at the top), from kAtLeast px of width on; one above the other, the first on
// top and both as wide as the area, when narrower. Left to right follows the reading direction.
class DesktopSideBySide : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAtLeast = 880;
    static constexpr int kSideWidth = 300;
    DesktopSideBySide(QWidget* main, QWidget* side, QWidget* parent = nullptr);
    bool sideBySide() const { return side_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(int width);
    QWidget* main_;
    QWidget* sidePart_;
    class QBoxLayout* layout_;
    bool side_ = false;
    bool applied_ = false;
};

// A row of a dashboard's table: three cells in widths 2 : 3 : 2, the last aligned to the end side
// and drawn bold in `valueColour`; the header row in small muted type. The cells keep clear of the
// hover fill's rounded box, which a row given `onTap` shows.
class DesktopTableRow : public KavloListRow {
    Q_OBJECT
public:
    DesktopTableRow(const QStringList& cells, bool header, const QColor& valueColour = {}, std::function<void()> onTap = {},
                    QWidget* parent = nullptr);
    const QStringList& cells() const { return cells_; }

private:
    QStringList cells_;
};

// A dashboard's table: the header row, a hairline under it, then the rows.
QWidget* desktopTable(DesktopTableRow* header, const QList<DesktopTableRow*>& rows);

struct DesktopToolAction {
    QString icon;
    std::function<void()> onTap;
    QString label;  // the tooltip
    std::optional<QColor> color;  // dark when none
};

class DesktopVerticalToolbar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopVerticalToolbar(const QList<DesktopToolAction>& actions, QWidget* parent = nullptr);
    QList<QWidget*> buttons() const { return buttons_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QWidget*> buttons_;
};

// The body itself when there are no actions; otherwise a row with the tool strip at the start
// edge and the body filling the rest.
QWidget* desktopToolbarBody(QWidget* body, const QList<DesktopToolAction>& actions);

// The most a sheet may take on a window of that size: min(560, W - 64) x (H - 100); on a window
// too small for those margins, the whole width or height.
QSize adaptiveSheetMaxSize(const QSize& window);
// Where a sheet of content size `content` goes in a layer of size `area` on a window of size
// `window`: bounded as above, centred horizontally, 40 % of the free height above it.
QRect adaptiveSheetRect(const QSize& area, const QSize& window, const QSize& content);

// The white frame of a sheet: the popup title bar over the content, corners 20.
class AdaptiveSheetFrame : public QWidget {
    Q_OBJECT
public:
    // The builder gets the frame as the sheet's context and makes the content.
    explicit AdaptiveSheetFrame(const std::function<QWidget*(QWidget* sheetContext)>& builder, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* content_;
};

// Opens the builder's content as a sheet over the nearest navigation stack of `context` (inside a
// workspace tab it covers that tab only); completes with the value the content closed it with,
// invalid when it was closed without one.
QCoro::Task<QVariant> showAdaptiveSheetValue(QWidget* context, std::function<QWidget*(QWidget* sheetContext)> builder);

template <typename T>
QCoro::Task<std::optional<T>> showAdaptiveSheet(QWidget* context, std::function<QWidget*(QWidget* sheetContext)> builder) {
    const QVariant v = co_await showAdaptiveSheetValue(context, std::move(builder));
    if (!v.isValid() || !v.canConvert<T>()) co_return std::optional<T>{};
    co_return std::optional<T>(v.value<T>());
}
