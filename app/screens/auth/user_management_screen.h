#pragma once
// The owner's staff accounts: add, edit and delete sellers and supervisors, and read the account
// handle that staff type with their password to sign in from another device. Every change goes
// through SellerService and the list is then read again from storage.

#include "models/seller_account.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

enum class SellerError;

struct AppContext;
class QVBoxLayout;

class UserManagementScreen : public QWidget {
    Q_OBJECT
public:
    // Name (trimmed), password (as typed), role, cash-box grant.
    using DialogResult = std::tuple<QString, QString, QString, bool>;

    static QString text(const QString& language, const char* key);

    // `cashboxesOverview` makes the staff cash-box overview that the title bar's button pushes;
    // none: the button is not shown.
    UserManagementScreen(AppContext& context, std::function<QWidget*()> cashboxesOverview = {}, QWidget* parent = nullptr);

    const std::vector<SellerAccount>& accounts() const { return accounts_; }
    void reload();
    QCoro::Task<> addSeller();
    QCoro::Task<> editSeller(SellerAccount account);
    QCoro::Task<> deleteSeller(SellerAccount account);
    QCoro::Task<std::optional<DialogResult>> showSellerDialog(bool edit, QString fixedName = {},
                                                              QString initialRole = QStringLiteral("seller"),
                                                              bool initialCashBox = false);

signals:
    void messageShown(const QString& text, bool failure);

private:
    QString t(const char* key) const;
    void rebuildList();
    void message(const QString& key, bool failure);
    void refusal(SellerError error);
    // A store failure while saving: logged, and the person is told to try again.
    void saveFailed(const std::exception& e);

    AppContext& context_;
    std::function<QWidget*()> cashboxesOverview_;
    std::vector<SellerAccount> accounts_;
    QVBoxLayout* list_ = nullptr;
};
