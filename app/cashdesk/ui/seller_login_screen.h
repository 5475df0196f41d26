#pragma once
// The staff login: the owner's ID and a staff password. The login itself is the StaffLoginFlow
// (account/staff_login_flow.h); this screen reads the form, asks before another workspace's books
// are wiped, and words each outcome. On success the state signs the staff member in and the root
// view shows the seller's (or the supervisor's) home by itself.

#include "account/staff_login_flow.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

struct AppContext;
class KavloButton;
class KavloField;
class QLabel;

namespace kavlo::cashdesk {

class SellerLoginScreen : public QWidget {
    Q_OBJECT
public:
    // `steps`: none gives the device's real steps.
    explicit SellerLoginScreen(AppContext& context, std::function<kavlo::staff::StaffLoginSteps(SellerLoginScreen&)> steps = {},
                               QWidget* parent = nullptr);

    KavloField* handleField() const { return handle_; }
    KavloField* passwordField() const { return password_; }
    KavloButton* loginButton() const { return login_; }
    bool busy() const { return busy_; }

    QCoro::Task<> login();
    // The text shown for an outcome that stops the login (empty for a signed-in one).
    static QString messageFor(const QString& language, const kavlo::staff::StaffLoginResult& result);

private:
    void setBusy(bool busy);

    AppContext& context_;
    std::function<kavlo::staff::StaffLoginSteps(SellerLoginScreen&)> steps_;
    QString language_;
    KavloField* handle_ = nullptr;
    KavloField* password_ = nullptr;
    KavloButton* login_ = nullptr;
    bool busy_ = false;
};

}  // namespace kavlo::cashdesk
