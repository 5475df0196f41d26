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

#include "ui/kavlo_layout.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class KavloButton;
class QVBoxLayout;

namespace kavlo::institution {

class InstitutionScreen;
class InstitutionState;

class ContractsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContractsScreen(InstitutionScreen& root, QWidget* parent = nullptr);

    enum class Page { list, detail, customerBox, dealExpenses, dealReport };
    Page page() const { return page_; }
    // Opens a page on the contract a row showed, wherever a save or a pull has put it since; a
    // contract gone meanwhile is refused with a message and the list stays.
    void open(Page page, const ContractRef& ref);
    void back();
    // The entry's official invoice, printed or shared (the entry rows' menu).
    QCoro::Task<> officialInvoice(InstalmentRef ref, bool share);

    // The contract a page shows, when one does.
    const Json* contract() const;
    bool owner() const;

private:
    void redraw();
    QWidget* listPage();
    // A page of rows under a search (the list's, the customer box's): `items` above the rows, which
    // fillRows draws, and its add button in the bar.
    QWidget* rowsPage(std::vector<kavlo::layout::Item> items, const QString& title, KavloButton* add, bool withBack);
    // The rows of the list or of the customer box, drawn again alone when the search text changes
    // (the search bar keeps its focus while one types).
    void fillRows();
    // The list's empty text or search hint put in `items`; the places of the contracts to show.
    std::vector<std::size_t> listRows(std::vector<kavlo::layout::Item>& items);
    // Rows of the places from `from` on, the first screenful at once and the rest a part at each turn
    // of the event loop, as long as no newer drawing began.
    void addListRows(std::uint64_t drawing, std::shared_ptr<const std::vector<std::size_t>> found, std::size_t from);
    QWidget* listHeader();
    QWidget* listRow(const Json& contract, std::size_t shown);
    void boxRows(std::vector<kavlo::layout::Item>& items);
    // A row of an entry (the detail's and the customer box's): its paid or pending mark, `cells`, and
    // its delete button (named `removeName`), which removes that entry.
    QWidget* entryRow(const Json& entry, const InstalmentRef& ref, bool odd, std::vector<kavlo::layout::Item> cells, const char* name,
                      const char* removeName);
    QWidget* searchBar(const QString& text, bool withSeries);
    QWidget* detailPage(const Json& contract);
    QWidget* boxPage(const Json& contract);
    QWidget* expensesPage(const Json& contract);
    QWidget* reportPage(const Json& contract);
    // The share and print buttons of the deal's expenses or, with `report`, of its report.
    std::vector<QWidget*> dealOutlets(bool report);
    QWidget* pageFrame(const QString& title, QWidget* body, std::vector<QWidget*> actions, bool withBack);

    QCoro::Task<> editContractForm(std::optional<ContractRef> ref);
    QCoro::Task<> editEntryForm(std::optional<InstalmentRef> ref);
    QCoro::Task<> addExpenseForm();
    QCoro::Task<> loadExpenses();
    QCoro::Task<> removeExpense(QString id);
    QCoro::Task<> printDealPdf(bool report);
    QCoro::Task<> shareDealText(bool report);
    void refused(ContractError error);
    // After a sheet's save: done, the sheet closes and the lists are saved; a refusal `onField` shows
    // on its field (answering true) keeps the sheet open as typed; any other closes it and is told.
    void sheetSaved(QWidget* sheet, const Result<ContractRef, ContractError>& r, const std::function<bool(ContractError)>& onField);
    void saved();

    InstitutionScreen& root_;
    QPointer<InstitutionState> state_;
    QVBoxLayout* frame_ = nullptr;  // holds the page shown
    QPointer<QWidget> shown_;
    Page page_ = Page::list;
    std::optional<ContractRef> ref_;
    QString listSearch_;  // lives as long as the screen
    QString boxSearch_;   // empty whenever the customer box opens
    QPointer<QWidget> rows_;
    std::uint64_t drawing_ = 0;  // raised by every drawing of the rows
    int actionsWidth_ = 0;       // of a row's buttons, which the header's empty column matches
    std::vector<ContractExpense> expenses_;
    bool expensesLoaded_ = false;
};

}  // namespace kavlo::institution
