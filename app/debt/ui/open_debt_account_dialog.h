#pragma once
// The "Open account" dialog of the unified debt screen: a name (matched live against both sides'
// accounts as it is typed), an optional phone and a due term. A name already taken leads to the
// existing account, or lets an account of the other side take this role too; a new account is
// created and saved by the open action, and a refused save leaves the dialog on its error with
// "Retry". The dialog closes with the account to open.

#include "debt/core/debt_actions.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class KavloButton;
class KavloField;
class QLabel;
class QVBoxLayout;

namespace kavlo::debt {

class OpenDebtAccountDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString lang;
        bool isSupplier = false;
        // The live lists of both sides, read at every change of the name.
        std::function<const std::vector<Json>&()> customers;
        std::function<const std::vector<Json>&()> suppliers;
        // Creates and saves the account (openDebtAccount over the books).
        std::function<Result<OpenedAccount, OpenAccountError>(const NewDebtAccount&)> open;
        const Clock* clock = nullptr;
    };
    explicit OpenDebtAccountDialog(Inputs inputs, QWidget* parent = nullptr);

    // The dialog over `context`; the account to open, or none.
    static QCoro::Task<std::optional<OpenedAccount>> show(QWidget* context, Inputs inputs);

    KavloField* nameField() const { return name_; }
    KavloField* phoneField() const { return phone_; }  // null while hidden
    KavloButton* saveButton() const { return save_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* takenNotice() const { return taken_; }  // null unless the name is taken
    const std::vector<KavloButton*>& matchButtons() const { return matchButtons_; }
    KavloButton* reuseButton() const { return reuse_; }  // null unless exactly one other-side match

    // The action button: creates and saves (or saves again after a refusal).
    void save(std::optional<QString> existingKey = std::nullopt);

signals:
    void finished(const QString& key, bool isSupplier);

private:
    void rebuildForm();
    QString t(const char* key) const;

    Inputs in_;
    QString name_text_;
    QString phone_text_;
    QString term_;
    QString errorKey_;
    bool failedAfterCreate_ = false;  // the last save was refused after the account was made
    KavloField* name_ = nullptr;
    KavloField* phone_ = nullptr;
    KavloButton* save_ = nullptr;
    KavloButton* reuse_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* taken_ = nullptr;
    QWidget* dynamic_ = nullptr;
    QVBoxLayout* dynamicLayout_ = nullptr;
    std::vector<KavloButton*> matchButtons_;
};

}  // namespace kavlo::debt
