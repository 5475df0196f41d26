#pragma once
// The quote editor, a full page over the quotes list: a product search whose results open the add
// sheet, free lines, the retail/wholesale switch, one row per line (name, unit, over-stock warning,
// the price chip, minus / quantity / plus, total, remove), the title, customer, phone and
// valid-until day, the running total and Save. Leaving with unsaved changes asks first. The
// stored quote is untouched until Save; the save itself is the caller's (QuoteSaver).

#include "shop/core/quote_actions.h"
#include "shop/core/quote_lines.h"
#include "stock/ui/free_line_dialog.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class KavloButton;
class KavloField;
class KavloSegmented;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace kavlo::shop {

class CustomerNameField;

struct QuoteEditorInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    std::function<const std::vector<Json>&()> products;
    std::function<const std::vector<Json>&()> customers;
    std::optional<Json> quote;  // the quote edited; none: a new one
    QDate today;
    std::function<QCoro::Task<Result<QString, QuoteRefusal>>(QuoteDraft)> save;
    std::function<stock::FreeLineDialogInputs()> freeLine;       // none: no free lines
    std::function<void(const std::vector<Json>&)> rememberLines;  // the free lines' names, after a save
    // The page is done (saved or left); true after a save.
    std::function<void(bool saved)> onClose;
};

class QuoteEditor : public QWidget {
    Q_OBJECT
public:
    explicit QuoteEditor(QuoteEditorInputs inputs, QWidget* parent = nullptr);

    const std::vector<Json>& lines() const { return lines_; }
    QuoteDraft draft() const;
    QString fingerprint() const;
    bool changed() const { return fingerprint() != start_; }

    // The add sheet of a product of the list (by position); closes with the line added.
    QCoro::Task<> showAddSheet(std::size_t product);
    QCoro::Task<> editPrice(std::size_t line);
    void applyQty(std::size_t line, qint64 unitQty);
    void removeLine(std::size_t line);
    void setWholesale(bool wholesale);
    void setValidUntil(std::optional<QDate> day);
    QCoro::Task<> pickValidUntil();
    QCoro::Task<> addFreeLine();
    // Checks the quantity fields and the lines, then saves and closes; false when it stayed.
    QCoro::Task<bool> save();
    // The back button and Escape: closes at once without changes, else asks.
    QCoro::Task<> leave();

    QLineEdit* searchField() const { return search_; }
    QListWidget* resultsList() const { return results_; }
    QLineEdit* qtyField(std::size_t line) const { return line < qtyFields_.size() ? qtyFields_[line] : nullptr; }
    QString lineWarning(std::size_t line) const;
    QString totalText() const;
    KavloButton* saveButton() const { return save_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString t(const char* key) const;
    void showResults();
    void redraw();
    void refreshTotals();
    QWidget* lineRow(std::size_t index);
    void failure(const QString& text);
    void close(bool saved);

    QuoteEditorInputs in_;
    std::vector<Json> lines_;
    bool wholesale_ = false;
    std::optional<QDate> validUntil_;
    std::optional<QString> customerId_;
    QString start_;
    bool saving_ = false;
    bool closed_ = false;

    QLineEdit* search_ = nullptr;
    QListWidget* results_ = nullptr;
    std::vector<std::size_t> resultRows_;
    KavloSegmented* mode_ = nullptr;
    QWidget* linesHost_ = nullptr;
    QVBoxLayout* linesLayout_ = nullptr;
    std::vector<QLineEdit*> qtyFields_;
    std::vector<QLabel*> lineTotals_;
    std::vector<QLabel*> lineWarnings_;
    KavloField* title_ = nullptr;
    CustomerNameField* customer_ = nullptr;
    KavloField* phone_ = nullptr;
    KavloButton* validUntilButton_ = nullptr;
    QWidget* validUntilClear_ = nullptr;
    QLabel* total_ = nullptr;
    KavloButton* save_ = nullptr;
};

}  // namespace kavlo::shop
