#pragma once
// The institution's quote and invoice editor, a full page: the formal layout (client, phone,
// project, contract, dates, lines with their sheet, tax rate, totals, notes) or, for an invoice of
// an institution that sells from stock without projects, the simple-sale layout (optional client,
// issue date, a product search, one row per line with its quantity, the total, notes). It works on a
// copy (inst_document_form.h); Save runs every check and writes only the editor's change over the
// document as stored now. Leaving with unsaved changes asks first; the page closes with whether it
// saved at least once.
//
// Print and share are offered once the document was saved in this editor, and always print the
// stored document: an edit not saved yet is saved first (every check), and nothing is printed when
// that save is refused.

#include "institution/core/inst_document_form.h"
#include "institution/core/inst_lots.h"
#include "ui/kavlo_icons.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class Clock;
class KavloButton;
class KavloField;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QVBoxLayout;
class TextMap;

namespace kavlo::books {
class Books;
}
namespace kavlo::modules {
struct ModuleServices;
}

namespace kavlo::institution {

// What a print or share from the editor did: the serial the stored document carries (given at its
// first print; empty when nothing was made), and a failure in the user's language.
struct EditorPrinted {
    QString serial;
    std::optional<QString> error;
};

struct InstDocumentEditorInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    QString language = QStringLiteral("ar");
    QString currency;
    QString docType = QStringLiteral("invoice");  // of a new document
    std::optional<InstDocument> existing;         // the document to edit; none: a new one
    bool canProducts = false;                     // the institution keeps a product inventory
    bool canServices = true;                      // the institution runs projects
    // Who edits: "owner" for the owner, else the staff member's name; stamped on a document opened
    // for editing (a document opened as new is stamped with its creation only).
    std::optional<QString> actor;
    // Prints ("print") or shares ("share") the stored document of the id: its PDF made the way the
    // document's page makes it (documentPdf: the stored copy read once, the serial given in the
    // store), then the export actions. None: the print menu is not offered.
    std::function<QCoro::Task<EditorPrinted>(QWidget* from, QString documentId, QString action)> print;
    // The document number of the open document ("" when the editor goes): the workspace tab's title.
    std::function<void(const QString& docNo)> publishDocNo;
    // The page is done; true when it saved at least once.
    std::function<void(bool saved)> onClose;
};

class InstDocumentEditor : public QWidget {
    Q_OBJECT
public:
    explicit InstDocumentEditor(InstDocumentEditorInputs inputs, QWidget* parent = nullptr);
    ~InstDocumentEditor() override;

    const InstDocumentForm& form() const { return form_; }
    bool isSimpleSale() const { return form_.isSimpleSale(); }
    // Done once the reference data (contracts, products, profile, lots, catalogues) are read.
    bool refsLoaded() const { return refsLoaded_; }

    QCoro::Task<> loadRefs();
    // Every check, then the write; false when it was refused (a message says why).
    QCoro::Task<bool> save();
    // The back arrow and Escape: closes at once when clean, else asks.
    QCoro::Task<> leave();
    // "print" or "share" of the stored document.
    QCoro::Task<> printSaved(QString action);
    // The print menu: print or share.
    QCoro::Task<> choosePrint();
    QCoro::Task<> addProducts();
    // The line sheet: a new service line (none) or the line at that index.
    QCoro::Task<> editLine(std::optional<std::size_t> index);
    // A line the line sheet (or the picker) made, appended.
    void addLine(InstDocLine line);
    void removeLine(std::size_t index);
    // The simple sale's one-tap add.
    void addProductLine(const InstProduct& product);

    // For the screen's tests.
    KavloField* field(const QString& name) const;
    QPlainTextEdit* notesField() const { return notes_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* searchResults() const { return results_; }
    QLineEdit* qtyField(std::size_t line) const;
    QString lineWarning(std::size_t line) const;
    QString totalText() const;
    KavloButton* saveButton() const { return save_; }
    KavloButton* printButton() const { return printMenu_; }
    QComboBox* contractBox() const { return contract_; }
    const std::vector<InstProduct>& products() const { return products_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString t(const char* key) const;
    void buildFormal(QVBoxLayout* column);
    void buildSimple(QVBoxLayout* column);
    KavloField* textField(const QString& name, const char* labelKey, kavlo::Icon icon, QString* bound, bool number = false);
    KavloButton* dateTile(const char* labelKey, bool due);
    QCoro::Task<> pickDate(bool due);
    void redraw();
    void refreshTotals();
    void refreshContracts();
    void showResults();
    QWidget* lineRow(std::size_t index);
    QWidget* posLineRow(std::size_t index);
    double available(const InstProduct& product) const;
    const InstProduct* productOf(const InstDocLine& line) const;
    void message(const QString& text, std::optional<QRgb> fill = std::nullopt);
    void refusal(const SaveRefusal& refusal);
    void close();

    InstDocumentEditorInputs in_;
    InstDocumentForm form_;
    std::vector<InstProduct> products_;
    std::vector<Json> contracts_;
    std::vector<Json> catalogs_;
    InstLots lots_;
    bool refsLoaded_ = false;
    bool saving_ = false;
    bool closed_ = false;

    std::map<QString, KavloField*> fields_;
    QPlainTextEdit* notes_ = nullptr;
    QComboBox* contract_ = nullptr;
    KavloButton* issueTile_ = nullptr;
    KavloButton* dueTile_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* results_ = nullptr;
    std::vector<const InstProduct*> resultProducts_;
    QWidget* linesHost_ = nullptr;
    QVBoxLayout* linesLayout_ = nullptr;
    std::vector<QLineEdit*> qtyFields_;
    std::vector<QLabel*> lineTotals_;
    std::vector<QLabel*> lineWarnings_;
    QLabel* subtotal_ = nullptr;
    QLabel* taxLabel_ = nullptr;
    QLabel* tax_ = nullptr;
    QLabel* total_ = nullptr;
    KavloButton* save_ = nullptr;
    KavloButton* printMenu_ = nullptr;
};

// The editor as a widget.
QWidget* makeInstitutionDocumentEditor(InstDocumentEditorInputs inputs);
// Pushes the editor on the page stack of `from` and pops it when it closes (then `onClose`).
// False when `from` has no page stack.
bool openInstitutionDocumentEditor(QWidget* from, InstDocumentEditorInputs inputs);
// The editor as a page over `from`, awaited: true when it saved (false too when `from` has no page
// stack). Its `onClose` is its own.
QCoro::Task<bool> editInstitutionDocument(QWidget* from, InstDocumentEditorInputs inputs);
// The inputs the institution's screens give: the books, clock, language and currency, the
// inventory and projects flags of the institution type and the actor, from the module's services.
InstDocumentEditorInputs institutionEditorInputs(const modules::ModuleServices& services, const QString& language,
                                                 const QString& currency, const QString& docType,
                                                 std::optional<InstDocument> existing);

}  // namespace kavlo::institution
