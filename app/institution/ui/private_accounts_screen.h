#pragma once
// The institution's private accounts: the accounts list (searched, created, edited, moved to the
// trash with their deals; an introduction shown until it is dismissed for good), the deals of one
// account (searched, a new deal started), and one deal (its figures and progress, its log of
// receipts and payments, an entry added or deleted, the deal cancelled, reactivated or moved to
// the trash, its statement printed or shared as PDF or CSV). Every write is one awaited use case
// of core/inst_private_store; nothing here touches the institution's books.
//
// Pictures: an account's photo and an entry's receipt are copies in the documents folder; a path
// from the stored records is shown only when it names a file inside that folder.

#include "documents/core/document_outlets.h"
#include "institution/core/inst_private.h"
#include "documents/core/private_statement.h"
#include "institution/core/inst_private_store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppFolders;
class Clock;
class FileDialogs;
class KavloButton;
class KavloCard;
class KavloField;
class Preferences;
class QLabel;
class QVBoxLayout;
class RecordSearchBar;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

class InstitutionScreen;

// The preference the introduction's "don't show again" writes.
inline const QString kPrivateIntroSeen = QStringLiteral("private_accounts_intro_seen");

struct PrivateScreenInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    QString language = QStringLiteral("ar");
    QString currency = QStringLiteral("USD");
    // Who acts: an empty text for the owner, else the staff member's name.
    QString actorName;
    Preferences* preferences = nullptr;  // none: the introduction is shown every time
    FileDialogs* fileDialogs = nullptr;  // none: no picture can be picked
    const AppFolders* folders = nullptr;
    documents::DocumentOutlets outlets;  // printing and sharing the statement
    // The organisation's name and logo path (read when a statement is made).
    std::function<StatementOrg()> organisation;
};

// The words of a write's refusal ("inst_private_*").
QString privateErrorText(const QString& language, PrivateError error);
// A picture path from the records (synced from other devices): itself when it names an existing
// file inside this device's documents folder (links and ".." resolved), else "" (nothing is shown).
QString shownPrivatePicture(const books::Books& books, const QString& path);
// The text of a picked picture's refusal when the file is not an image (empty when it is one).
QString pictureRefusal(const QString& language, const QString& path);

class PrivateAccountsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrivateAccountsScreen(PrivateScreenInputs inputs, QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    const std::vector<PrivateAccount>& accounts() const { return accounts_; }
    std::vector<PrivateAccount> filtered() const;
    void setQuery(const QString& query);
    // Reads the accounts and their totals again (awaited by tests).
    QCoro::Task<> load();
    // The introduction, with the "don't show again" box when `offerDontShow`.
    QCoro::Task<> showIntro(bool offerDontShow);
    QCoro::Task<> editAccount(std::optional<PrivateAccount> existing);
    QCoro::Task<> confirmDelete(PrivateAccount account);
    QCoro::Task<> openAccount(QString accountId);

private:
    void rebuild();
    QWidget* accountRow(const PrivateAccount& account);
    QCoro::Task<> maybeShowIntro();

    PrivateScreenInputs in_;
    std::vector<PrivateAccount> accounts_;
    std::vector<std::pair<QString, PrivateTotals>> totals_;
    bool loading_ = true;
    QString query_;
    KavloCard* count_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QWidget* spinner_ = nullptr;
};

class PrivateAccountDealsScreen : public QWidget {
    Q_OBJECT
public:
    PrivateAccountDealsScreen(PrivateScreenInputs inputs, QString accountId, QWidget* parent = nullptr);

    const std::vector<PrivateDeal>& deals() const { return deals_; }
    std::vector<PrivateDeal> visibleDeals() const;
    void setQuery(const QString& query);
    QCoro::Task<> load();
    QCoro::Task<> newDeal();
    QCoro::Task<> openDeal(QString dealId);

private:
    void rebuild();
    QWidget* dealCard(const PrivateDeal& deal);

    PrivateScreenInputs in_;
    QString accountId_;
    std::optional<PrivateAccount> account_;
    std::vector<PrivateDeal> deals_;
    bool loading_ = true;
    QString query_;
    QLabel* title_ = nullptr;
    QWidget* search_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

class PrivateDealScreen : public QWidget {
    Q_OBJECT
public:
    PrivateDealScreen(PrivateScreenInputs inputs, QString accountId, QString dealId, QWidget* parent = nullptr);

    const std::optional<PrivateDeal>& deal() const { return deal_; }
    QCoro::Task<> load();
    // Opens the entry sheet for a receipt (true) or a payment (false).
    QCoro::Task<> addEntry(bool receipt);
    QCoro::Task<> deleteEntry(DealEntry entry);
    QCoro::Task<> toggleCancel();
    QCoro::Task<> confirmDeleteDeal();
    // "print", "pdf" or "csv"; a second request while one runs is ignored.
    QCoro::Task<> exportStatement(QString action);
    bool exporting() const { return exporting_; }

private:
    void rebuild();
    QWidget* summaryCard(const PrivateDeal& deal);
    QWidget* timeline(const PrivateDeal& deal);

    PrivateScreenInputs in_;
    QString accountId_;
    QString dealId_;
    std::optional<PrivateAccount> account_;
    std::optional<PrivateDeal> deal_;
    bool loading_ = true;
    bool exporting_ = false;
    QVBoxLayout* body_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* actions_ = nullptr;
};

// The institution module's screen for "private_accounts".
QWidget* privateAccountsScreen(InstitutionScreen& root);

}  // namespace kavlo::institution
