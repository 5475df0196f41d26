#include "import/ui/import_screen.h"

#include "import/ui/import_module.h"
#include "modules/module_registry.h"

#include "../services/store_fixture.h"
#include "await.h"
#include "books/storage_keys.h"
#include "import/core/import_template.h"
#include "import/core/table_reader.h"
#include "import_fixture.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "refused_writes.h"
#include "ui/kavlo_button.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLocale>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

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
    // The text with its numbers written in Arabic.
    QString text(const char* key, qint64 n, qint64 m = 0) const {
        const QLocale arabic(QLocale::Arabic);
        return text(key).replace(QStringLiteral("{n}"), arabic.toString(n)).replace(QStringLiteral("{m}"), arabic.toString(m));
    }
    // The page's pick button (the page's earlier widgets gone first) takes a tap.
    bool pickable() const {
        kavlo_test::settle();
        const auto* pick = screen->findChild<KavloButton*>(QStringLiteral("importPickButton"));
        return pick && pick->isActive();
    }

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

// The intro and the history are kept from one build of the page to the next while their texts stay;
// they still take no step while an import runs, show every batch once it is written, and follow a
// change of language.
TEST_F(ImportScreenTest, TheKeptIntroAndHistoryFollowTheScreensStateAndLanguage) {
    context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
    auto page = std::make_unique<ImportScreen>(kavlo_test::moduleServices(context), false);
    const auto all = [&](const char* name) { return page->findChildren<KavloButton*>(QString::fromLatin1(name)); };
    // Settled first unless asked not to (a settle would let a short import run to its end).
    const auto active = [&](const char* name, bool settled = true) {
        if (settled) kavlo_test::settle();
        QList<bool> out;
        for (const KavloButton* b : all(name)) out << b->isActive();
        return out;
    };
    ASSERT_TRUE(kavlo_test::awaitDone(page->loadFile(QStringLiteral("first.csv"), "Name;Price;Quantity\nTea;5;2\n")));
    ASSERT_TRUE(kavlo_test::awaitDone(page->runImport()));
    EXPECT_EQ(active("importHistoryUndo"), QList<bool>{true});
    QWidget* intro = page->findChild<QWidget*>(QStringLiteral("importIntro"));
    ASSERT_NE(intro, nullptr);

    ASSERT_TRUE(kavlo_test::awaitDone(page->loadFile(QStringLiteral("second.csv"), "Name;Price;Quantity\nCoffee;7;1\n")));
    bool done = false;
    auto running = [](ImportScreen* screen, bool* done) -> QCoro::Task<> {
        co_await screen->runImport();
        *done = true;
    }(page.get(), &done);
    ASSERT_TRUE(page->busy());
    EXPECT_EQ(active("importPickButton", false), QList<bool>{false});
    EXPECT_EQ(active("importHistoryUndo", false), QList<bool>{false});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return done; }));

    // The written batch stands in the one history card, each batch with its undo, and the intro is
    // the one built before.
    ASSERT_EQ(page->history().size(), 2u);
    EXPECT_EQ(active("importHistoryUndo"), (QList<bool>{true, true}));
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("importHistory")).size(), 1);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("importHistoryRow")).size(), 2);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("importIntro")), intro);
    EXPECT_EQ(active("importPickButton"), QList<bool>{true});

    // Another language: both are built again in it.
    context.appState->setLanguage(QStringLiteral("fr"));
    kavlo_test::settle();
    const auto shows = [&](const char* key) {
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->text() == KavloLocalizations::t(QStringLiteral("fr"), key)) return true;
        return false;
    };
    EXPECT_TRUE(shows("imp_title"));
    EXPECT_TRUE(shows("imp_history"));
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("importIntro")).size(), 1);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("importHistoryRow")).size(), 2);
    EXPECT_EQ(active("importHistoryUndo"), (QList<bool>{true, true}));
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

// Each refusal names the cap it reached, in the user's language, and leaves the screen ready for the
// next file: not busy, its buttons back, no sheet.
TEST_F(ImportScreenTest, HostileFilesAreRefusedWithTheCapTheyReached) {
    const ReadLimits caps;
    constexpr qint64 mb = 1024 * 1024;
    const auto manyParts = [&] {
        std::vector<std::pair<QString, QByteArray>> entries;
        for (int i = 0; i <= caps.maxEntries; ++i) entries.emplace_back(QStringLiteral("part%1.xml").arg(i), QByteArray("<x/>"));
        return import_test::zipBytes(entries);
    };
    const struct {
        const char* name;
        std::function<QByteArray()> bytes;
        QString message;
    } cases[] = {
        {"columns.xlsx", [] { return import_test::bareWorkbook("<row><c r=\"XFE1\"><v>1</v></c></row>"); }, text("imp_cap_columns", caps.maxColumns)},
        {"long.xlsx",
         [] { return import_test::bareWorkbook("<row><c t=\"inlineStr\"><is><t>" + QByteArray(2 * 1024 * 1024, 'a') + "</t></is></c></row>"); },
         text("imp_cap_element")},
        // Rows of thirteen one-letter cells: the kept cells pass the cap before the rows do.
        {"cells.csv", [&] { return import_test::repeated("a;b;c;d;e;f;g;h;i;j;k;l;m\n", int(caps.maxRows)); }, text("imp_cap_data", caps.maxKeptBytes / mb)},
        {"parts.xlsx", manyParts, text("imp_cap_parts", caps.maxEntries)},
        {"big.csv", [&] { return QByteArray(caps.maxTextFileBytes + 1, 'a'); }, text("imp_cap_file", caps.maxFileBytes / mb, caps.maxTextFileBytes / mb)},
        {"rows.csv", [&] { return import_test::repeated("a\n", int(caps.maxRows) + 1); }, text("imp_cap_rows", caps.maxRows)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QString::fromLatin1(c.name), c.bytes())));
        EXPECT_EQ(screen->errorText(), c.message) << c.name;
        EXPECT_FALSE(screen->busy()) << c.name;
        EXPECT_TRUE(pickable()) << c.name;
        EXPECT_TRUE(screen->plans().empty()) << c.name;
    }
}

// A file from the disk is read on the worker; one that cannot be opened or read, or is past the
// file cap, is said so and nothing of it is read.
TEST_F(ImportScreenTest, FilesFromTheDiskAndTheirFailures) {
    const QString csv = tempDir.filePath(QStringLiteral("stock.csv"));
    QFile good(csv);
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("Name;Price\nTea;5\n");
    good.close();
    ASSERT_TRUE(kavlo_test::awaitDone(screen->openFile(csv)));
    ASSERT_EQ(screen->plans().size(), 1u);
    EXPECT_EQ(screen->plans()[0].kind, ImportKind::products);
    EXPECT_TRUE(screen->errorText().isEmpty());

    // A file past the cap: its size refuses it before its bytes are read (a sparse file, nothing written).
    const ReadLimits caps;
    const QString huge = tempDir.filePath(QStringLiteral("huge.xlsx"));
    QFile big(huge);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(caps.maxFileBytes + 1));
    big.close();
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {tempDir.filePath(QStringLiteral("gone.xlsx")), text("imp_io_error")},
        {tempDir.path(), text("imp_io_error")},
        {huge, text("imp_cap_file", caps.maxFileBytes / (1024 * 1024), caps.maxTextFileBytes / (1024 * 1024))},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kavlo_test::awaitDone(screen->openFile(c.path)));
        EXPECT_EQ(screen->errorText(), c.message) << c.path.toStdString();
        EXPECT_FALSE(screen->busy());
        EXPECT_TRUE(pickable());
        EXPECT_TRUE(screen->plans().empty());
    }
}

// A sheet whose prices stand in the last column (XFD) is read, mapped there and previewed.
TEST_F(ImportScreenTest, ASheetReachingTheLastColumnIsReadAndPreviewed) {
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"XFD1\" t=\"inlineStr\"><is><t>Price</t></is></c></row>";
    for (int r = 2; r <= 2001; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Item " + n + "</t></is></c><c r=\"XFD" + n + "\"><v>5</v></c></row>";
    }
    ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QStringLiteral("stock.xlsx"), import_test::bareWorkbook(rows))));
    ASSERT_EQ(screen->plans().size(), 1u);
    const SheetPlan& plan = screen->plans()[0];
    EXPECT_EQ(plan.kind, ImportKind::products);
    EXPECT_EQ(plan.colOf(QStringLiteral("sellPrice")), 16383);
    EXPECT_EQ(plan.dataCount(), 2000u);
    ASSERT_TRUE(kavlo_test::awaitDone(screen->runPreview()));
    ASSERT_TRUE(screen->previewResult());
    EXPECT_EQ(screen->previewResult()->of(ImportKind::products).added, 2000);
}

// The preview says the formulas the file holds without a value, first among its warnings, and the
// import leaves their rows out.
TEST_F(ImportScreenTest, FormulasWithoutAValueAreSaidInThePreview) {
    const QByteArray cell = "<c t=\"inlineStr\"><is><t>%</t></is></c>";
    const auto text = [&](const char* t) { return QByteArray(cell).replace("%", t); };
    const QByteArray rows = "<row>" + text("Name") + text("Price") + text("Quantity") + "</row>" +
                            "<row>" + text("Tea") + "<c><f>C2*2</f></c><c><v>3</v></c></row>" +
                            "<row>" + text("Rice") + "<c><v>12.345</v></c><c><v>4</v></c></row>";
    ASSERT_TRUE(kavlo_test::awaitDone(screen->loadFile(QStringLiteral("stock.xlsx"), import_test::bareWorkbook(rows))));
    ASSERT_EQ(screen->plans().size(), 1u);
    ASSERT_TRUE(kavlo_test::awaitDone(screen->runPreview()));
    ASSERT_TRUE(screen->previewResult());
    EXPECT_EQ(screen->previewResult()->of(ImportKind::products), (KindCount{1, 0, 1}));
    kavlo_test::settle();
    const auto* warnings = screen->findChild<QLabel*>(QStringLiteral("importWarnings"));
    ASSERT_NE(warnings, nullptr);
    const QString said = KavloLocalizations::fill(this->text("imp_w_unsaved_formulas"), {{"name", QStringLiteral("Data")}, {"n", QStringLiteral("1")},
                                                                                         {"fields", QStringLiteral("Price")}, {"count", QStringLiteral("1")}});
    EXPECT_TRUE(warnings->text().startsWith(QStringLiteral(u"• ") + said)) << warnings->text().toStdString();
    ASSERT_TRUE(kavlo_test::awaitDone(screen->runImport()));
    const std::vector<Json> stock = this->rows(bk::inventory);
    ASSERT_EQ(stock.size(), 1u);
    EXPECT_EQ(stock[0]["name"], "Rice");
    EXPECT_EQ(stock[0]["sellPrice"], 12.345);
}

TEST_F(ImportScreenTest, EachSectionsImportEntryBuildsTheScreenForTheOwnerOnly) {
    for (const char* section : {"merchant", "institution"}) {
        const kavlo::modules::ModuleEntry* entry = context.modules.find(QString::fromLatin1(section), QStringLiteral("import"));
        ASSERT_NE(entry, nullptr) << section;
        EXPECT_EQ(entry->group, -1);  // not in the sidebar: the settings open it
        EXPECT_TRUE(entry->access.allows(UserRole::owner, false));
        EXPECT_FALSE(entry->access.allows(UserRole::employee, true));
        EXPECT_FALSE(entry->access.allows(UserRole::supervisor, true));
        const kavlo::modules::ModuleServices services = kavlo_test::moduleServices(context);
        kavlo::modules::ModuleRequest request;
        request.id = entry->id;
        std::unique_ptr<QWidget> root(entry->build(kavlo::modules::ModuleRootContext{services, entry->section, request, nullptr, nullptr}));
        EXPECT_NE(qobject_cast<ImportScreen*>(root.get()), nullptr) << section;
    }
}

TEST_F(ImportScreenTest, InTheInstitutionTheScreenOffersItsKindsAndRunsItsEngine) {
    context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
    context.appState->setInstitutionType(QStringLiteral("services"));
    auto institution = std::make_unique<ImportScreen>(kavlo_test::moduleServices(context), true);
    const QByteArray workbook = import_test::textWorkbook({
        {QStringLiteral("Products"), {{"Name", "Cost", "Price", "Quantity"}, {"Tea", "4", "6", "3"}}},
        {QStringLiteral("Expenses"), {{"Title", "Amount", "Category", "Date"}, {"Shop rent", "300", "loyer", "2024-02-01"}}},
    });
    // A services institution keeps no products: that sheet is offered nothing and skipped.
    ASSERT_TRUE(kavlo_test::awaitDone(institution->loadFile(QStringLiteral("books.xlsx"), workbook)));
    ASSERT_EQ(institution->plans().size(), 2u);
    EXPECT_EQ(institution->plans()[0].kind, ImportKind::skip);
    EXPECT_EQ(institution->plans()[1].kind, ImportKind::expenses);
    for (QComboBox* kind : institution->findChildren<QComboBox*>(QStringLiteral("importKind"))) {
        QList<int> offered;
        for (int i = 0; i < kind->count(); ++i) offered << kind->itemData(i).toInt();
        EXPECT_FALSE(offered.contains(int(ImportKind::products)));
        EXPECT_FALSE(offered.contains(int(ImportKind::suppliers)));
        EXPECT_TRUE(offered.contains(int(ImportKind::customerPayments)));
    }

    ASSERT_TRUE(kavlo_test::awaitDone(institution->runImport()));
    ASSERT_TRUE(institution->importResult());
    EXPECT_EQ(institution->importResult()->of(ImportKind::expenses).added, 1);
    // Into the institution's own list and history; the shop's are untouched.
    const std::vector<Json> expenses = kavlo_test::rowsOf(context.store.of(bk::instExpenses).getString(bk::instExpenses.name()).value_or("[]"));
    ASSERT_EQ(expenses.size(), 1u);
    EXPECT_EQ(json::text(expenses[0], "category"), "rent");
    EXPECT_TRUE(rows(bk::expenses).empty());
    EXPECT_TRUE(rows(bk::importBatches).empty());
    ASSERT_EQ(institution->history().size(), 1u);

    const QString batch = json::text(institution->history()[0], "id");
    ASSERT_TRUE(kavlo_test::awaitDone(institution->undoBatch(batch, false)));
    EXPECT_TRUE(kavlo_test::rowsOf(context.store.of(bk::instExpenses).getString(bk::instExpenses.name()).value_or("[]")).empty());
    ASSERT_EQ(institution->history().size(), 1u);
    EXPECT_TRUE(json::boolean(institution->history()[0], "undone"));
}
