#pragma once
// The import wizard: the owner picks a spreadsheet or text table, sees every sheet with the kind of
// data recognised and the column feeding each field, corrects them by hand, previews the import (a
// dry run), imports, and undoes earlier imports from the history. Opened from the settings in the
// module popup. Every failure is shown in the user's language and keeps the screen as it was.

#include "import/core/import_engine.h"
#include "import/core/inst_import_engine.h"
#include "import/core/sheet_plan.h"
#include "modules/module_registry.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class KavloButton;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kavlo::import {

class ImportScreen : public QWidget {
    Q_OBJECT
public:
    // `services` must hold the program's.
    ImportScreen(modules::ModuleServices services, bool institution, QWidget* parent = nullptr);

    // The steps the buttons run (tests call them directly).
    QCoro::Task<> pick();
    // A file from the disk, read on a worker; a file that cannot be opened or read is said so.
    QCoro::Task<> openFile(QString path);
    QCoro::Task<> loadFile(QString name, QByteArray bytes);
    QCoro::Task<> runPreview();
    QCoro::Task<> runImport();
    QCoro::Task<> undoBatch(QString batchId, bool ask = true);
    QCoro::Task<> saveTemplate();
    QCoro::Task<> importBackup();
    // The history read again (on a worker) and the page built with it.
    QCoro::Task<> loadHistory();

    // The state the page shows.
    const std::vector<SheetPlan>& plans() const { return plans_; }
    std::vector<SheetPlan>& plans() { return plans_; }
    const std::optional<ImportResult>& previewResult() const { return preview_; }
    const std::optional<ImportResult>& importResult() const { return imported_; }
    const std::vector<Json>& history() const { return history_; }
    QString errorText() const { return error_; }
    bool busy() const { return busy_; }
    // A plan was changed by hand: the preview goes.
    void planChanged();
    void setExistingProducts(ExistingMode mode);
    void setExistingParties(ExistingMode mode);

private:
    QString t(const QString& key, const QList<std::pair<QString, QString>>& params = {}) const;
    QString lang() const;
    // A whole number written the user's way.
    QString count(qint64 n) const;
    // What a failed read says, with the cap it reached.
    QString readErrorText(ReadError error) const;
    // Reads the bytes `source` gives (on a worker) as the file `name`, and shows its sheets or why not.
    QCoro::Task<> load(QString name, std::function<Result<QByteArray, ReadError>()> source);
    // The kinds offered: the institution's for its type in institution mode.
    std::vector<ImportKind> kinds() const;
    std::optional<QString> institutionType() const;
    // A preview (dry run) or an import through the engine of the screen's mode.
    QCoro::Task<Result<ImportResult, ImportError>> startRun(bool dryRun, std::shared_ptr<ImportProgress> progress);
    QString failureText(ImportError error) const;
    std::vector<SheetPlan> active() const;
    ImportServices services() const;
    ImportTexts texts() const;
    void setBusy(bool busy);
    // The bar follows a run on the worker: its rows handled out of all, with the count beside it.
    void follow(std::shared_ptr<ImportProgress> progress);
    void showProgress();
    void rebuild();

    QWidget* introCard();
    QWidget* errorBox();
    QWidget* countsTable(const ImportResult& result);
    QWidget* resultCard();
    QWidget* sheetCard(std::size_t index);
    QWidget* optionsCard();
    QWidget* previewCard();
    // Brings the card of that name into view once the page is laid out (the preview lands below the
    // sheets, out of sight).
    void bringIntoView(const QString& name);
    QWidget* historyCard();
    // The buttons of the kept intro and history take their steps, or none while the screen is busy.
    void armIntro();
    void armHistory();
    QCoro::Task<std::vector<Json>> readHistory();
    // The history to show: its card is built again at the next build of the page.
    void showHistory(std::vector<Json> history);

    modules::ModuleServices services_;
    bool institution_;
    std::optional<QString> fileName_;
    std::vector<SheetPlan> plans_;
    QString error_;
    bool busy_ = false;
    ExistingMode existingProducts_ = ExistingMode::skip;
    ExistingMode existingParties_ = ExistingMode::skip;
    std::optional<ImportResult> preview_;
    std::optional<ImportResult> imported_;
    std::vector<Json> history_;

    QProgressBar* progress_ = nullptr;
    QLabel* progressCount_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    std::shared_ptr<ImportProgress> running_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> intro_;
    QPointer<KavloButton> pickButton_;
    QPointer<KavloButton> templateButton_;
    QPointer<KavloButton> backupButton_;
    QPointer<QWidget> historyCard_;
    // The history card shows `history_` as it stands.
    bool historyShown_ = false;
    std::vector<std::pair<QPointer<KavloButton>, QString>> historyUndo_;
};

}  // namespace kavlo::import
