#pragma once
// The customers and suppliers lists and the account page of one party. The lists show the figures,
// the search (and the customers' chips), one row per account with its number, name, phone, total,
// days late and last payment; a row opens the account page, where the account is edited or
// deleted, its payments recorded and its manual entries added, and its statement read newest first.
// Writes go through the module's use cases (party_actions) and the shop's payment flow.

#include "models/user_role.h"
#include "parties/core/party_actions.h"
#include "parties/core/party_rules.h"
#include "ui/redraw_when_shown.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class Clock;
class KavloTable;
class QLabel;
class QVBoxLayout;

namespace kavlo::books {
class Books;
}

namespace kavlo::parties {

struct PartiesInputs {
    bool isSupplier = false;
    QString language = QStringLiteral("ar");
    QString currency;
    std::function<const std::vector<Json>&()> parties;
    std::function<quint64()> version;
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    std::function<UserRole()> role;
    std::function<std::vector<payments::BankAccount>()> banks;
    // The shop's payment flow on the account with the key (sheet, write, done dialog).
    std::function<QCoro::Task<>(QWidget* from, bool isSupplier, QString key)> recordPayment;
    // Shows a page over the list (the account page), which then belongs to the stack.
    std::function<void(QWidget* page)> push;
};

class PartyAccountScreen;

class PartyRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { number, name, phone, total, lastPayment, count };
    PartyRowsModel(const PartiesInputs& inputs, QObject* parent = nullptr);
    void refresh();
    void setQuery(const QString& query);
    void setFilter(PartyFilter filter);
    PartiesView& view() { return view_; }
    PartyFilter filter() const { return filter_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::size_t partyAt(int row) const { return rows_[std::size_t(row)]->index; }

private:
    const PartiesInputs& in_;
    PartiesView view_;
    QString query_;
    PartyFilter filter_ = PartyFilter::all;
    std::vector<const PartyRow*> rows_;
};

class PartiesScreen : public QWidget {
    Q_OBJECT
public:
    explicit PartiesScreen(PartiesInputs inputs, QWidget* parent = nullptr);
    void refresh();
    // The shop's lists changed: redrawn now when shown, else when next shown (with the open account page).
    void booksChanged();
    void setQuery(const QString& query);
    void setFilter(PartyFilter filter);
    PartyRowsModel* model() const { return model_; }
    QStringList cardTexts() const { return cardTexts_; }
    QCoro::Task<> openSheet(std::optional<std::size_t> index);
    void openAccount(std::size_t index);

private:
    QString t(const char* key) const;
    void rebuildCards();

    PartiesInputs in_;
    // A hidden tab does not walk a year of records at every change made elsewhere.
    kavlo::RedrawWhenShown redraw_{this, [this] { refresh(); }};
    QPointer<PartyAccountScreen> account_;
    PartyRowsModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
    QVBoxLayout* cardsHost_ = nullptr;
    QWidget* chips_ = nullptr;
    QStringList cardTexts_;
};

// The account page of one customer or supplier; reads the live record at every refresh.
class PartyAccountScreen : public QWidget {
    Q_OBJECT
public:
    PartyAccountScreen(const PartiesInputs& inputs, Json opened, std::function<void()> onChanged, QWidget* parent = nullptr);
    void refresh();
    const Json& party() const;
    QStringList statementTexts() const;  // amount texts, newest first
    QString headerText() const;
    bool paymentEnabled() const;
    QCoro::Task<> recordPayment();
    QCoro::Task<> addEntry(bool flag);
    QCoro::Task<> edit();
    QCoro::Task<> remove();

private:
    QString t(const char* key) const;
    QString key() const;

    PartiesInputs in_;
    Json opened_;
    std::function<void()> onChanged_;
    std::vector<payments::BankAccount> banks_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QStringList statement_;
    QString header_;
    bool canPay_ = false;
};

// The words of a refused account write.
QString partyErrorText(const QString& language, PartyWriteError error);

}  // namespace kavlo::parties
