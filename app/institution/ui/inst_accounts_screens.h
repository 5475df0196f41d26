#pragma once
// The institution's bank and cash accounts and one account's movements: thin screens over the
// module's "banks" list whose every change is a use case of inst_accounts, awaited while the
// screen lives. Accounts are addressed by their id.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "institution/ui/inst_staff_screens.h"

class QVBoxLayout;

namespace kavlo::institution {

class InstBanksScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstBanksScreen(StaffScreenInputs inputs, QWidget* parent = nullptr);
    void redraw();
    void setSearch(const QString& text);
    const std::vector<std::size_t>& shown() const { return shown_; }
    QCoro::Task<> openForm(std::optional<QString> id);
    QCoro::Task<> remove(QString id);
    void openDetail(const QString& id);

private:
    QString t(const char* key) const;
    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;
    QString search_;
    std::vector<std::size_t> shown_;
    QWidget* figures_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// One account: its balance, the deposit, withdrawal and transfer actions, and its movements.
class InstBankDetail : public QWidget {
    Q_OBJECT
public:
    InstBankDetail(StaffScreenInputs inputs, QString id, QWidget* parent = nullptr);
    void redraw();
    QCoro::Task<> addMovement(QString kind);
    QString balanceText() const { return balance_; }

private:
    QString t(const char* key) const;
    StaffScreenInputs in_;
    QPointer<InstitutionState> state_;
    QString id_;
    QString balance_;
    QWidget* side_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// The module's screen for "banks".
QWidget* banksScreen(InstitutionScreen& root);

}  // namespace kavlo::institution
