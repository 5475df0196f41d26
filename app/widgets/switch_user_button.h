#pragma once
// Offers the switch-user action where a screen wants it and decides whether it is available; the
// screen only decides how the control looks (the builder).

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class AppState;

class SwitchUserButton : public QWidget {
    Q_OBJECT
public:
    // Makes the control from the label ("mu_switch") and the action that opens the switch-user screen.
    using Builder = std::function<QWidget*(QWidget* parent, const QString& label, std::function<void()> open)>;
    // Whether at least one staff account exists (the seller service's question).
    using HasAnyStaff = std::function<QCoro::Task<bool>()>;
    // Opens the switch-user screen (not as a lock screen) above everything.
    using OpenSwitchUser = std::function<void(QWidget* context)>;

    SwitchUserButton(AppState& state, Builder builder, HasAnyStaff hasAnyStaff, OpenSwitchUser openSwitchUser,
                     QWidget* parent = nullptr);

    // The action exists for the owner, and for a staff member switched in on the owner's device;
    // never for a staff member on their own device.
    static bool offeredFor(const AppState& state);

    // The control drawn now, or nothing.
    QWidget* control() const { return control_; }

private:
    void redraw();
    QCoro::Task<> askStaff(int request);
    void show(bool on);

    AppState& state_;
    Builder builder_;
    HasAnyStaff hasAnyStaff_;
    OpenSwitchUser openSwitchUser_;
    QWidget* control_ = nullptr;
    int request_ = 0;
};
