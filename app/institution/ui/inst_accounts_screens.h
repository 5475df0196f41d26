#pragma once
// The institution's bank and cash accounts and one account's movements: thin screens over the
// module's "banks" list whose every change is a use case of inst_accounts, awaited while the
// screen lives. Accounts are addressed by their id.

#include "institution/ui/inst_staff_kit.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace kavlo::institution {

class InstitutionScreen;

class InstBanksScreen : public InstListPage {
    Q_OBJECT
public:
    explicit InstBanksScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw() override;
    QCoro::Task<> openForm(std::optional<QString> id);
    QCoro::Task<> remove(QString id);
    void openDetail(const QString& id);

private:
    QWidget* rowOf(std::size_t index, bool odd);
};

// One account: its balance, the deposit, withdrawal and transfer actions, and its movements.
class InstBankDetail : public InstDetailPage {
    Q_OBJECT
public:
    InstBankDetail(StaffScreenInputs inputs, QString id, QWidget* parent = nullptr);
    void redraw() override;
    QCoro::Task<> addMovement(QString kind);
    QString balanceText() const { return balance_; }

private:
    QString id_;
    QString balance_;
};

// The module's screen for "banks".
QWidget* banksScreen(InstitutionScreen& root);

}  // namespace kavlo::institution
