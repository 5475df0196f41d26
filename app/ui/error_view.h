#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class KavloButton;

// The one error state of the program: the error's text at size 12 on a light red panel with 16 px
// of inner space on every side, and, when given a retry, a button under the text that runs it.
// It stands in for a part of a screen that failed to build (the rest of the screen stays) and for
// a step whose work failed and can be tried again.
class ErrorView : public QFrame {
    Q_OBJECT
public:
    explicit ErrorView(const QString& message, QWidget* parent = nullptr);
    QString message() const { return message_; }
    void setMessage(const QString& message);

    // Shows a button labelled `label` that calls `retry`; an empty `retry` removes it.
    void setRetry(const QString& label, std::function<void()> retry);
    // Null while there is no retry.
    KavloButton* retryButton() const { return retry_; }

private:
    QString message_;
    class QLabel* label_ = nullptr;
    KavloButton* retry_ = nullptr;
};

// Builds a part of a screen; a build that throws gives an ErrorView with the exception's text.
QWidget* buildGuarded(const std::function<QWidget*()>& build, QWidget* parent = nullptr);
