#include "import/ui/import_screen.h"

#include "import/ui/import_module.h"
#include "modules/module_registry.h"

#include "../services/store_fixture.h"
#include "await.h"
#include "books/storage_keys.h"
#include "import/core/import_template.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "refused_writes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWheelEvent>

using namespace kavlo::import;
namespace bk = kavlo::books::keys;

namespace {

class ImportScreenTest : public kavlo_test::StoreTest {
protected:
    ImportScreenTest() {
        screen = std::make_unique<ImportScreen>(kavlo_test::moduleServices(context), false);
        screen->resize(900, 800);
    }
    ~ImportScreenTest() override { screen.reset(); }
    std::vector<Json> rows(kavlo::books::StorageKey key) { return kavlo_test::rowsOf(db().getString(key.name()).value_or("[]")); }
    // No app state in this fixture: the screen speaks Arabic.
    QString text(const char* key) const { return KavloLocalizations::t(QStringLiteral("ar"), key); }

    std::unique_ptr<ImportScreen> screen;
};

}  // namespace

TEST_F(ImportScreenTest, TheTemplateIsSavedReadImportedAndUndone) {
    // Saved through the save dialog.
    const QString path = tempDir.filePath(QStringLiteral("kavlo-import-template.xlsx"));
    fileDialogs().answers = {path};
    ASSERT_TRUE(kavlo_test::awaitDone(screen->saveTemplate()));
    ASSERT_EQ(fileDialogs().asked.size(), 1);
    EXPECT_EQ(fileDialogs().asked[0].suggestedName, QStringLiteral("kavlo-import-template.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // Read: six sheets of their kinds, every one ready.
    ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QStringLiteral("kavlo-import-template.xlsx"), bytes)));
    ASSERT_EQ(screen->plans().size(), 6u);
    EXPECT_TRUE(screen->errorText().isEmpty());
    EXPECT_EQ(screen->findChildren<QComboBox*>(QStringLiteral("importKind")).size(), 6);
    // The wheel over the mapping is the page's: it changes no kind and no column.
    screen->show();
    const auto mapping = screen->plans()[0].mapping;
    const QList<QComboBox*> choices = screen->findChildren<QComboBox*>();
    ASSERT_GT(choices.size(), 6);
    for (QComboBox* box : choices) {
        const int before = box->currentIndex();
        const QPointF at(5, 5);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box, &wheel);
        EXPECT_EQ(box->currentIndex(), before) << box->objectName().toStdString();
    }
    kavlo_test::settle();
    EXPECT_EQ(screen->plans()[0].mapping, mapping);

    ASSERT_TRUE(kavlo_test::awaitDone(screen->runPreview()));
    ASSERT_TRUE(screen->previewResult());
    EXPECT_EQ(screen->previewResult()->of(ImportKind::products).added, 1);
    // The preview lands below the six sheets: the page brings it into sight.
    kavlo_test::settle();
    QWidget* preview = screen->findChild<QWidget*>(QStringLiteral("importPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->visibleRegion().isEmpty());
    EXPECT_TRUE(rows(bk::inventory).empty());  // the preview stores nothing

    ASSERT_TRUE(kavlo_test::awaitDone(screen->runImport()));
    ASSERT_TRUE(screen->importResult());
    EXPECT_TRUE(screen->plans().empty());
    const ImportResult done = *screen->importResult();
    EXPECT_EQ(done.of(ImportKind::products), (KindCount{1, 0, 0}));
    EXPECT_EQ(done.of(ImportKind::customers).added, 1);
    EXPECT_EQ(done.of(ImportKind::suppliers).added, 1);
    EXPECT_EQ(done.of(ImportKind::sales).added, 1);
    EXPECT_EQ(done.of(ImportKind::purchases).added, 1);
    EXPECT_EQ(done.of(ImportKind::expenses).added, 1);
    EXPECT_EQ(rows(bk::inventory).size(), 1u);
    EXPECT_EQ(rows(bk::sales).size(), 1u);
    EXPECT_EQ(rows(bk::expenses).at(0)["category"], "rent");
    ASSERT_EQ(screen->history().size(), 1u);

    // The same header rows open with the kinds and columns chosen for the first file.
    ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QStringLiteral("again.xlsx"), bytes)));
    EXPECT_EQ(screen->plans().size(), 6u);

    ASSERT_TRUE(kavlo_test::awaitDone(screen->undoBatch(done.batchId, false)));
    EXPECT_FALSE(screen->importResult());
    EXPECT_TRUE(rows(bk::inventory).empty());
    EXPECT_TRUE(rows(bk::sales).empty());
    EXPECT_TRUE(rows(bk::customers).empty());
    ASSERT_EQ(screen->history().size(), 1u);
    EXPECT_EQ(screen->history()[0]["undone"], true);
}

// Once every row is handled the bar stops counting and says the import is being written, until
// the import is done; then the done text, and the bar goes.
TEST_F(ImportScreenTest, TheBarSaysTheImportIsBeingWrittenUntilItIsDone) {
    QByteArray csv = "Name;Price;Quantity\n";
    for (int i = 0; i < 2000; ++i) csv += "Item " + QByteArray::number(i) + ";5;" + QByteArray::number(1 + i % 7) + "\n";
    ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QStringLiteral("stock.csv"), csv)));
    ASSERT_EQ(screen->plans().size(), 1u);
    screen->show();
    // The bar follows at every turn of the event loop, not every 100 ms, so no stage is missed.
    auto* follow = screen->findChild<QTimer*>(QStringLiteral("importProgressTimer"));
    ASSERT_NE(follow, nullptr);
    follow->setInterval(0);
    auto* count = screen->findChild<QLabel*>(QStringLiteral("importProgressCount"));
    ASSERT_NE(count, nullptr);
    QStringList seen;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString shown = count->isVisible() ? count->text() : QString();
        if (!shown.isEmpty() && (seen.isEmpty() || seen.back() != shown)) seen << shown;
    });
    watch.start();
    ASSERT_TRUE(kavlo_test::awaitDone(screen->runImport()));
    watch.stop();
    ASSERT_TRUE(screen->importResult());
    ASSERT_FALSE(seen.isEmpty());
    // Counting, then writing, and nothing after it.
    EXPECT_EQ(seen.back(), text("imp_writing"));
    EXPECT_EQ(seen.count(text("imp_writing")), 1);
    EXPECT_FALSE(count->isVisible());
    EXPECT_EQ(rows(bk::inventory).size(), 2000u);
    QStringList labels;
    for (const QLabel* label : screen->findChildren<QLabel*>())
        if (!label->isHidden()) labels << label->text();
    EXPECT_TRUE(labels.contains(text("imp_done")));
    EXPECT_FALSE(labels.contains(text("imp_writing")));
}

TEST_F(ImportScreenTest, RefusedFilesAndFailuresAreShownAndChangeNothing) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"Report.XLS", QByteArray("anything"), "imp_old_xls"},
        {"empty.csv", QByteArray(), "imp_unreadable"},
        {"stock.xlsx", QByteArray("Name,Price\nTea,5\n"), "imp_unreadable"},
        {"notes.csv", QByteArray("just one column\nof words\n"), "imp_no_sheets"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QString::fromLatin1(c.name), c.bytes)));
        EXPECT_EQ(screen->errorText(), text(c.message)) << c.name;
        EXPECT_FALSE(screen->busy());
    }
    // A kind chosen by hand on the unknown sheet: the preview follows the choice.
    ASSERT_EQ(screen->plans().size(), 1u);
    SheetPlan& plan = screen->plans()[0];
    plan.setKind(ImportKind::products);
    EXPECT_EQ(plan.missingRequired(), (QStringList{"name", "sellPrice"}));

    // An import whose write fails keeps the plans and the preview, says so, and stores nothing.
    ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QStringLiteral("p.csv"), QByteArray("Name;Price\nTea;5\n"))));
    ASSERT_TRUE(kavlo_test::awaitDone(screen->runPreview()));
    ASSERT_TRUE(screen->previewResult());
    db().setString(bk::shopInfo.name(), "{}");
    kavlo_test::refuseWrites(db());
    ASSERT_TRUE(kavlo_test::awaitDone(screen->runImport()));
    kavlo_test::acceptWrites(db());
    EXPECT_EQ(screen->errorText(), text("imp_failed"));
    EXPECT_EQ(screen->plans().size(), 1u);
    EXPECT_TRUE(screen->previewResult());
    EXPECT_TRUE(rows(bk::inventory).empty());
    EXPECT_TRUE(rows(bk::importBatches).empty());
}

TEST_F(ImportScreenTest, TheShopsImportEntryBuildsTheScreen) {
    const kavlo::modules::ModuleEntry* entry = context.modules.find(QStringLiteral("merchant"), QStringLiteral("import"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->group, -1);  // not in the sidebar: the settings open it
    EXPECT_FALSE(entry->access.allows(UserRole::employee, true));
    const kavlo::modules::ModuleServices services = kavlo_test::moduleServices(context);
    kavlo::modules::ModuleRequest request;
    request.id = entry->id;
    std::unique_ptr<QWidget> root(entry->build(kavlo::modules::ModuleRootContext{services, entry->section, request, nullptr, nullptr}));
    EXPECT_NE(qobject_cast<ImportScreen*>(root.get()), nullptr);
    // The institution's import comes with its own engine: no entry yet, its tile keeps the placeholder.
    EXPECT_EQ(context.modules.find(QStringLiteral("institution"), QStringLiteral("import")), nullptr);
}
