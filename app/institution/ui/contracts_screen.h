#pragma once
// The institution's contracts: the list with its figures, a contract's detail with its payments and
// instalments (official invoices printed or shared from each), the customer box, and, for the
// owner, the deal's expenses and its report. One widget per tab, its pages on a stack of its own;
// every page is drawn from the module's contracts list (InstitutionState) and drawn again when the
// list changes (a save, a pull), finding its contract again by what it is. A change is made on the
// list through the core (inst_contracts.h) and saved with the module's other lists; a form opened
// before its record changed or went is refused with a message.

#include "institution/core/inst_contract_finance.h"
#include "institution/core/inst_contracts.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kavlo::institution {

class InstitutionScreen;
class InstitutionState;

class ContractsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContractsScreen(InstitutionScreen& root, QWidget* parent = nullptr);

    enum class Page { list, detail, customerBox, dealExpenses, dealReport };
    Page page() const { return page_; }
    // Opens a page on the contract at `index` of the list (tests and the rows' taps).
    void open(Page page, std::size_t index);
    void back();

    // The contract a page shows, when one does.
    const Json* contract() const;
    bool owner() const;

private:
    void redraw();
    QWidget* listPage();
    QWidget* detailPage(const Json& contract);
    QWidget* boxPage(const Json& contract);
    QWidget* expensesPage(const Json& contract);
    QWidget* reportPage(const Json& contract);
    QWidget* pageFrame(const QString& title, QWidget* body, std::vector<QWidget*> actions, bool withBack);

    QCoro::Task<> editContractForm(std::optional<ContractRef> ref);
    QCoro::Task<> editEntryForm(std::optional<InstalmentRef> ref);
    QCoro::Task<> addExpenseForm();
    QCoro::Task<> officialInvoice(InstalmentRef ref, bool share);
    QCoro::Task<> loadExpenses();
    QCoro::Task<> removeExpense(QString id);
    QCoro::Task<> printDealPdf(bool report);
    QCoro::Task<> shareDealText(bool report);
    void refused(ContractError error);
    void saved();

    InstitutionScreen& root_;
    QPointer<InstitutionState> state_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> shown_;
    Page page_ = Page::list;
    std::optional<ContractRef> ref_;
    std::vector<ContractExpense> expenses_;
    bool expensesLoaded_ = false;
};

}  // namespace kavlo::institution
