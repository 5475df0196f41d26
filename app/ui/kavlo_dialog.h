#pragma once
// The kit's modal surfaces: KavloDialog (the card of a kit dialog), showKavloDialog (opens any
// content as a dialog page and gives back the value it closed with), showKavloConfirm (a yes/no
// question: true, false, or none when closed with the close button) and showKavloSidePanel (a
// full-height panel entering from the end edge: from the left in right-to-left layouts).

#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class KavloIconButton;
class KavloPressable;

class KavloDialog : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;  // empty: not shown
        QIcon icon;
        QColor accent = kavlo::color(kavlo::Token::accent);
        QWidget* body = nullptr;
        QList<QWidget*> actions;  // empty: no action bar
        int maxWidth = 420;
        bool showClose = false;
        // What Enter presses when no control of the dialog took the key (a focused button takes
        // it itself): the dialog's main action. None: Enter does nothing. A dialog whose fields
        // act on Enter themselves (returnPressed) leaves it empty, so nothing runs twice.
        KavloPressable* enterAction = nullptr;
    };
    explicit KavloDialog(const Options& options, QWidget* parent = nullptr);

    // Room kept around the card for its shadow.
    static QMargins shadowMargins() { return {20, 8, 20, 36}; }
    QRect cardRect() const { return rect().marginsRemoved(shadowMargins()); }
    QWidget* body() const { return body_; }
    KavloIconButton* closeButton() const { return close_; }
    QScrollArea* bodyArea() const { return scroll_; }
    bool hasActionBar() const { return actionBar_ != nullptr; }
    QWidget* actionBar() const { return actionBar_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int cardHeightFor(int cardWidth, bool capped) const;
    // The body's scroll bar is on only when the card is shorter than its content.
    void fitBodyArea();
    // The content's height changed: the dialog and whatever holds it up to its page measure again.
    void grow();

    Options options_;
    QWidget* frame_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* actionBar_ = nullptr;
    KavloIconButton* close_ = nullptr;
};

// Opens the widget `build` makes as a dialog page over the nearest navigation stack of `context`;
// completes with what the content passed to closeKavloModal (invalid when none, and when `context`
// went away first: the page closes with it).
QCoro::Task<QVariant> showKavloDialogValue(QWidget* context, std::function<QWidget*()> build);

template <typename T>
QCoro::Task<std::optional<T>> showKavloDialog(QWidget* context, std::function<QWidget*()> build) {
    const QVariant v = co_await showKavloDialogValue(context, std::move(build));
    if (!v.isValid() || !v.canConvert<T>()) co_return std::optional<T>{};
    co_return std::optional<T>(v.value<T>());
}

// The one yes/no question of the program. The texts are already translated by the caller.
struct KavloConfirm {
    KavloConfirm() = default;
    KavloConfirm(QString title_, QString message_, QString confirmLabel_, QString cancelLabel_)
        : title(std::move(title_)), message(std::move(message_)), confirmLabel(std::move(confirmLabel_)),
          cancelLabel(std::move(cancelLabel_)) {}

    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    // A destructive answer (delete, unlink): a warning badge in red and the confirm button in red.
    bool danger = false;
    // The badge's icon when not `danger`; none: the price-change icon.
    QIcon icon;
    // A click outside closes the question without an answer (the barrier of a plain dialog does not).
    bool dismissible = false;
    // The dialog's object name, for the screens' tests; the buttons are "confirmOk" and "confirmCancel".
    QString objectName = QStringLiteral("kavloConfirm");
};

// Completes with true (confirm), false (cancel), or none when closed otherwise (the close button,
// Escape, a click outside a dismissible question, or `context` going away).
QCoro::Task<std::optional<bool>> showKavloConfirm(QWidget* context, KavloConfirm question);
QCoro::Task<std::optional<bool>> showKavloConfirm(QWidget* context, QString title, QString message, QString confirmLabel,
                                                  QString cancelLabel);

// Opens `content` as a side panel over the whole window; it closes with `context`.
QCoro::Task<QVariant> showKavloSidePanelValue(QWidget* context, QWidget* content);

template <typename T>
QCoro::Task<std::optional<T>> showKavloSidePanel(QWidget* context, QWidget* content) {
    const QVariant v = co_await showKavloSidePanelValue(context, content);
    if (!v.isValid() || !v.canConvert<T>()) co_return std::optional<T>{};
    co_return std::optional<T>(v.value<T>());
}
