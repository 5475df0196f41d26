#pragma once

#include <QFrame>
#include <QString>

#include <functional>

// Stands in for a part of a screen that failed to build: the error's text at size 12 on a
// light red panel with 16 px of inner space on every side. The rest of the screen stays.
class ErrorView : public QFrame {
    Q_OBJECT
public:
    explicit ErrorView(const QString& message, QWidget* parent = nullptr);
    QString message() const { return message_; }

private:
    QString message_;
};

// Builds a part of a screen; a build that throws gives an ErrorView with the exception's text.
QWidget* buildGuarded(const std::function<QWidget*()>& build, QWidget* parent = nullptr);
