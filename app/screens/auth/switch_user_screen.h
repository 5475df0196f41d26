#pragma once
// Who is using this device: the owner's tile and one tile per staff account. A staff member picks
// their name and types their password; the way back to the owner asks the owner PIN, and a
// forgotten PIN is replaced after a code from the maker's support. In lock mode (the user lock)
// the root view shows it as the only screen and it can only be left by choosing a user.

#include "models/seller_account.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

struct AppContext;
class AppState;
class QVBoxLayout;

class SwitchUserScreen : public QWidget {
    Q_OBJECT
public:
    SwitchUserScreen(AppContext& context, bool lockMode, QWidget* parent = nullptr);

    // Pushes the screen (not in lock mode) on the root navigation stack; completes when it closes.
    static QCoro::Task<> open(QWidget* from, AppContext& context);

    bool lockMode() const { return lockMode_; }
    const std::vector<SellerAccount>& accounts() const { return accounts_; }

    // The tiles' actions and the flows behind them (public for the tests, which drive the dialogs).
    QCoro::Task<> pickOwner();
    QCoro::Task<> pickUser(SellerAccount account);
    QCoro::Task<bool> setPinFlow(bool force = false);
    QCoro::Task<> forgotPin();
    QCoro::Task<bool> supportCodeFlow();
    QCoro::Task<> chooseAutoLock(int minutes);
    QCoro::Task<> lockNow();

    // The owner tile's name: the e-mail's local part, else the text of "mu_owner".
    QString ownerName() const;

private:
    QString t(const char* key) const;
    void rebuild();
    // A staff member's password: the accepted (trimmed) entry, or nothing when cancelled.
    QCoro::Task<std::optional<QString>> askPassword(QString title, std::function<bool(const QString&)> check);
    void done(const QString& name);
    void close();

    AppContext& context_;
    AppState& state_;
    bool lockMode_;
    std::vector<SellerAccount> accounts_;
    QVBoxLayout* outer_ = nullptr;
    QPointer<QWidget> body_;
};
