#pragma once
// The institution's quotes or its invoices (one type per screen): the two figures over every listed
// document, the search over them and one painted row per document (no widget per row), newest issue
// date first. A row opens the document's page on the tab's stack; when that page closes the list is
// read again. The create button opens the editor on a new document and reads the list again when
// the editor saved.
//
// The documents are read, built into rows and searched on workers (inst_documents_list.h): the
// window only takes the finished rows, so a list of tens of thousands stays free to type in.

#include "institution/core/inst_documents_list.h"
#include "ui/kavlo_tokens.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class KavloTable;
class QStackedLayout;
class RecordSearchBar;
class KavloCard;
class QLabel;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

struct InstDocumentsListInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    QString docType;  // "quote" or "invoice"
    QString language;
    QString currency;
    // The page of one document, pushed on the tab's stack (it closes with true after a trash).
    std::function<QWidget*(const QString& documentId)> detailPage;
    // The editor on a new document of the list's type, as a page over `from`; true when it saved.
    std::function<QCoro::Task<bool>(QWidget* from, QString docType)> openNewEditor;
};

class InstDocumentsList : public QWidget {
    Q_OBJECT
public:
    explicit InstDocumentsList(InstDocumentsListInputs inputs, QWidget* parent = nullptr);
    ~InstDocumentsList() override;

    bool isQuotes() const { return in_.docType == QLatin1String("quote"); }
    // Reads the documents again (on workers) and shows them.
    QCoro::Task<> reload();
    // Sets the query (as the search bar does) and filters on a worker.
    void setQuery(const QString& query);
    // Opens the document of a shown row (as a tap does).
    QCoro::Task<> openRow(int row);

    // For tests and the benchmark: the listing and the rows shown.
    bool loading() const { return loading_; }
    bool filtering() const { return appliedSeq_ != filterSeq_; }
    const DocumentListing* listing() const { return listing_.get(); }
    std::vector<std::size_t> shownRows() const;
    KavloTable* table() const { return table_; }

private:
    QWidget* contentPane();
    void show(std::shared_ptr<const DocumentListing> listing);
    void setFigures();
    QCoro::Task<> filter();
    QCoro::Task<> create();
    const DocumentListRow* rowAt(const QModelIndex& index) const;
    void paintDocument(QPainter& p, const QRect& r, const QModelIndex& index) const;
    void paintTotal(QPainter& p, const QRect& r, const QModelIndex& index) const;

    InstDocumentsListInputs in_;
    std::shared_ptr<const DocumentListing> listing_;
    QString query_;
    bool loading_ = true;
    unsigned filterSeq_ = 0;
    unsigned appliedSeq_ = 0;
    bool rowsTold_ = false;   // the first rows logged as shown once
    bool wholeTold_ = false;  // the whole list logged as shown once
    QStackedLayout* stack_ = nullptr;
    QWidget* figuresBox_ = nullptr;
    QWidget* figures_ = nullptr;
    KavloCard* countCard_ = nullptr;
    KavloCard* totalCard_ = nullptr;
    RecordSearchBar* search_ = nullptr;
    KavloTable* table_ = nullptr;
    class RowsModel* model_ = nullptr;
};

// The colour token of a badge's state word: quotes by status, invoices by payment state.
kavlo::Token documentStateToken(const QString& state, bool isQuote);

}  // namespace kavlo::institution
