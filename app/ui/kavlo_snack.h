#pragma once
// Short feedback at the bottom of the window: showAppSnack floats every message bar the same way
// (16 from the sides and the bottom, corners 12), one at a time in the order they were asked for;
// a bar with an action stays until the action is taken or it is closed. showRequiredMissing is the
// one shared notice that a mandatory field is empty.

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// Fills the callers give.
namespace kavlo {
constexpr QRgb kSnackSuccessFill = 0xFF238461;
constexpr QRgb kSnackFailureFill = 0xFFC84949;
constexpr QRgb kSnackWarningFill = 0xFFB77B24;
}  // namespace kavlo

struct KavloSnack {
    QString text;
    std::optional<QColor> fill;  // none: the theme's deep teal
    int durationMs = 4000;
    QString actionLabel;  // empty: no action
    std::function<void()> onAction;
};

class QLabel;
class QPushButton;

// One bar; also the handle the caller gets back.
class KavloSnackBar : public QWidget {
    Q_OBJECT
public:
    KavloSnackBar(const KavloSnack& snack, QWidget* window);
    const KavloSnack& snack() const { return snack_; }
    bool persistent() const { return !snack_.actionLabel.isEmpty(); }
    bool isShowing() const { return showing_; }
    QPushButton* actionButton() const { return action_; }
    // Closes the bar (or drops it from the queue when it has not shown yet).
    void dismiss();

    // Margins and corners every bar gets.
    static constexpr int kMargin = 16;
    static constexpr int kRadius = 12;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    friend class KavloSnackQueue;
    void present();
    void place();

    KavloSnack snack_;
    QLabel* text_;
    QPushButton* action_ = nullptr;
    QTimer timer_;
    bool showing_ = false;
    bool done_ = false;
};

// Shows the bar through the message queue of the calling widget's window.
KavloSnackBar* showAppSnack(QWidget* context, const KavloSnack& snack);

// The bar currently showing in `window`'s queue, or null.
KavloSnackBar* currentAppSnack(QWidget* window);

// "Fill in the required fields before saving." or, with a field, "Enter “{field}” before saving."
QString requiredMissingText(const QString& language, const std::optional<QString>& field);
QCoro::Task<> showRequiredMissing(QWidget* context, QString language, std::optional<QString> field = std::nullopt);
