#pragma once
// The staff login: the owner's ID and a staff password. The login itself is the StaffLoginFlow
// (account/staff_login_flow.h); this screen reads the form, asks before another workspace's books
// are wiped, and words each outcome. On success the state signs the staff member in and the root
// view shows the seller's (or the supervisor's) home by itself.

#include "account/staff_login_flow.h"
#include "modules/module_registry.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class KavloButton;
class KavloField;
class QLabel;

namespace kavlo::cashdesk {

class SellerLoginScreen : public QWidget {
    Q_OBJECT
public:
    // The login's steps on this device, given the question asked before another workspace's books
    // are wiped and whether the screen is still shown.
    using Steps = std::function<kavlo::staff::StaffLoginSteps(std::function<QCoro::Task<std::optional<bool>>()> confirmSwitch,
                                                              std::function<bool()> shown)>;
    // Over the module's books (the business's name and logo) and app state.
    SellerLoginScreen(const modules::ModuleServices& services, Steps steps, QWidget* parent = nullptr);

    KavloField* handleField() const { return handle_; }
    KavloField* passwordField() const { return password_; }
    KavloButton* loginButton() const { return login_; }
    bool busy() const { return busy_; }

    QCoro::Task<> login();
    // The text shown for an outcome that stops the login (empty for a signed-in one).
    static QString messageFor(const QString& language, const kavlo::staff::StaffLoginResult& result);

private:
    void setBusy(bool busy);

    Steps steps_;
    QString language_;
    KavloField* handle_ = nullptr;
    KavloField* password_ = nullptr;
    KavloButton* login_ = nullptr;
    bool busy_ = false;
};

}  // namespace kavlo::cashdesk
