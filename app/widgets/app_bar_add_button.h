#pragma once
// The standard "add" button of a list screen's app bar: a soft, primary, form-look kit button
// labelled with "add" in the app's language, followed by 8 of space at its end side.

#include <QIcon>
#include <QWidget>

#include <functional>

class KavloButton;

class AppBarAddButton : public QWidget {
    Q_OBJECT
public:
    AppBarAddButton(std::function<void()> action, const QIcon& icon, QWidget* parent = nullptr);
    KavloButton* button() const { return button_; }

private:
    KavloButton* button_;
};
