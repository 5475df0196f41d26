// The document editor's screen: which layout a document gets, the product picker's search,
// catalogue filter, steppers and over-stock warning, the simple sale's one-tap add and quantity
// fields, leaving with and without changes, and printing, which is only ever given the stored
// document: an edit not saved yet is saved first with every check, and nothing is printed when that
// save is refused.

#include "institution/core/inst_document_actions.h"
#include "institution/ui/inst_document_editor.h"
#include "institution/ui/inst_product_picker.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "storage/local_store.h"
#include "storage/record_list.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_snack.h"
#include "wait.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
namespace keys = kavlo::books::keys;

// Drives a real editor inside a host widget and checks two things outside it: the raw store, read
// by storedDocument(), and what the print and close callbacks leave in printed and closedWith.
// open() swaps the editor but leaves those two members alone, so a test that opens twice resets
// them itself.
class InstDocumentEditorTest : public kavlo_test::StoreTest {
protected:
    InstDocumentEditorTest() {
        host.resize(900, 760);
        host.show();
        put(keys::instStockBaseline, "1");
    }
    ~InstDocumentEditorTest() override {
        // The editor's callbacks reach into this fixture through this, so it is deleted while the
        // members still exist. Left to the host, it would die after printed and closedWith, which
        // are destroyed first.
        delete editor;
        kavlo_test::settle();
    }
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // Reads the persisted text instead of asking the editor, so a check cannot be satisfied by
    // form state that was never saved. Missing text, text that does not parse and an unknown id
    // all give a default Json.
    Json storedDocument(const QString& id) {
        const std::optional<std::string> text = context.store.of(keys::instDocuments).getString(keys::instDocuments.name());
        if (!text) return Json();
        const std::optional<Json> all = json::parse(*text);
        if (!all) return Json();
        for (const Json& d : *all)
            if (d["id"] == id.toStdString()) return d;
        return Json();
    }

    // Each call destroys the editor before it, so widget pointers and form references taken
    // earlier dangle. Anything needed from the old editor must be copied out first.
    InstDocumentEditor* open(const QString& docType, bool canProducts, bool canServices, std::optional<InstDocument> existing = std::nullopt,
                             const QString& language = QStringLiteral("en")) {
        delete editor;
        InstDocumentEditorInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.language = language;
        in.currency = QStringLiteral("MRU");
        in.docType = docType;
        in.existing = std::move(existing);
        in.canProducts = canProducts;
        in.canServices = canServices;
        in.actor = QStringLiteral("owner");
        // The editor hands the id alone; the stored copy is read once where the PDF is made.
        in.print = [this](QWidget*, QString documentId, QString action) -> QCoro::Task<EditorPrinted> {
            std::vector<InstDocument> made;
            const kavlo::Result<DocumentPdf, ExportRefusal> pdf = co_await documentPdf(
                DocBooks{*context.books, clock}, documentId, [&made](InstDocument document, TextMap) -> QCoro::Task<QByteArray> {
                    made.push_back(document);
                    co_return QByteArray("%PDF");
                });
            // A refusal returns before anything is recorded, so an empty printed also covers a
            // print that was asked for and turned down.
            if (!pdf) co_return EditorPrinted{{}, QStringLiteral("refused")};
            EXPECT_EQ(made.size(), 1u);
            // Keeps the document that documentPdf returned, which the printing test later compares
            // with the store, serial included.
            printed.push_back({pdf->document, action});
            co_return EditorPrinted{pdf->document.serial, std::nullopt};
        };
        in.onClose = [this](bool saved) { closedWith = saved; };
        editor = new InstDocumentEditor(std::move(in), &host);
        editor->resize(host.size());
        editor->show();
        // Tests read products() and search straight after opening, so the reference data must have
        // arrived. EXPECT is used because the ASSERT macros need a function returning void.
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return editor->refsLoaded(); }));
        return editor;
    }
    static void click(QWidget* w) {
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on and
        // fails at its later checks.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    template <typename W = QWidget>
    W* shown(const char* name) {
        return kavlo_test::waitForShown<W>(&host, QString::fromLatin1(name));
    }
    // Waits for a message, copies its text, then dismisses it so that the next call cannot read
    // the same one again. Gives an empty string when none appears.
    QString snackText() {
        KavloSnackBar* snack = nullptr;
        kavlo_test::waitUntil([&] { return (snack = currentAppSnack(&host)) != nullptr; });
        const QString text = snack ? snack->snack().text : QString();
        if (snack) snack->dismiss();
        kavlo_test::settle();
        return text;
    }
    bool save() { return awaited(editor->save()); }
    // Does nothing unless the environment variable names a folder, so ordinary runs write no
    // images.
    void shoot(const QString& name) {
        const QString dir = qEnvironmentVariable("KAVLO_INST_EDITOR_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        kavlo_test::settle();
        host.grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }
    // Always the English text, so it matches only editors opened with the default language of
    // open().
    QString t(const char* key) { return KavloLocalizations::t(QStringLiteral("en"), key); }

    // Parent of every editor opened here, and the root under which shown() and snackText() search.
    QWidget host;
    // A child of host, yet deleted by hand in open() and the destructor. Qt removes a deleted
    // child from its parent, so host does not delete it again.
    InstDocumentEditor* editor = nullptr;
    std::vector<std::pair<InstDocument, QString>> printed;
    // Empty means the editor has not closed; a plain bool could not tell that from closing without
    // a save.
    std::optional<bool> closedWith;
};

TEST_F(InstDocumentEditorTest, TheLayoutAndTheAddButtonsFollowTheDocumentAndTheInstitution) {
    // Stored before open(), since the editor loads its products while opening. Both the name and
    // the code match the "pa" typed for the screenshots below.
    put(keys::instProducts, R"([{"id":"P","name":"Paper","code":"PA1","qty":4.0,"sellPrice":12.5,"status":"active"}])");
    struct Case {
        const char* docType;
        bool products;
        bool services;
        bool simple;
        std::vector<const char*> buttons;
    };
    // Only an invoice with products and without services gets the simple layout. Changing the type
    // to quote, or adding services, gives the formal one, and a document with neither right still
    // gets a plain add-line button.
    const std::vector<Case> cases{
        {"invoice", true, false, true, {}},
        {"quote", true, false, false, {"instEditor_add_products"}},
        {"invoice", true, true, false, {"instEditor_add_products", "instEditor_add_service"}},
        {"invoice", false, true, false, {"instEditor_add_service"}},
        {"quote", false, false, false, {"instEditor_add_line"}},
    };
    for (const Case& c : cases) {
        open(QString::fromLatin1(c.docType), c.products, c.services);
        EXPECT_EQ(editor->isSimpleSale(), c.simple) << c.docType << c.products << c.services;
        EXPECT_EQ(editor->searchField() != nullptr, c.simple);
        EXPECT_EQ(editor->field(QStringLiteral("taxRate")) != nullptr, !c.simple);
        for (const char* name : {"instEditor_add_products", "instEditor_add_service", "instEditor_add_line"}) {
            // The string_view makes find compare characters; two const char pointers would be
            // compared by address.
            const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), std::string_view(name)) != c.buttons.end();
            // All three names are looked up in every case, so a button that should be absent fails
            // the test as well as one that is missing.
            EXPECT_EQ(editor->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, wanted) << name << " " << c.docType;
        }
    }
    // Screenshots of both layouts in Arabic and French, with a line each.
    for (const char* lang : {"ar", "fr"}) {
        host.setLayoutDirection(QString::fromLatin1(lang) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        open(QStringLiteral("invoice"), true, false, std::nullopt, QString::fromLatin1(lang));
        editor->searchField()->setText(QStringLiteral("pa"));
        shoot(QStringLiteral("inst_editor_simple_search_") + QString::fromLatin1(lang));
        editor->addProductLine(editor->products().front());
        shoot(QStringLiteral("inst_editor_simple_") + QString::fromLatin1(lang));
        open(QStringLiteral("quote"), true, true, std::nullopt, QString::fromLatin1(lang));
        editor->field(QStringLiteral("clientName"))->setText(QStringLiteral("Clinique Atlas"));
        editor->field(QStringLiteral("taxRate"))->setText(QStringLiteral("19"));
        editor->addProductLine(editor->products().front());
        shoot(QStringLiteral("inst_editor_formal_") + QString::fromLatin1(lang));
    }
}

TEST_F(InstDocumentEditorTest, TheSimpleSaleAddsByTapAndTakesQuantitiesAsTyped) {
    std::string rows = "[";
    for (int i = 0; i < 20; ++i)
        rows += (i ? "," : "") + std::string(R"({"id":"P)") + std::to_string(i) + R"(","name":"Pen )" + std::to_string(i) +
                R"(","qty":3.0,"sellPrice":10.0,"status":"active"})";
    rows += R"(,{"id":"C","name":"Cable","code":"AB-7","qty":0.0,"sellPrice":4.0,"status":"active"}])";
    put(keys::instProducts, rows);
    open(QStringLiteral("invoice"), true, false);
    editor->searchField()->setText(QStringLiteral("pen"));
    EXPECT_EQ(editor->searchResults()->count(), 8);  // 20 match, the first 8 are listed
    // Blanks count as no query and hide the list, instead of matching all 21 products.
    editor->searchField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(editor->searchResults()->isVisible());
    editor->searchField()->setText(QStringLiteral("ab"));  // by code; a product without stock can be added
    ASSERT_EQ(editor->searchResults()->count(), 1);
    for (int tap = 0; tap < 2; ++tap) {
        // Typed again on each pass because a pick empties the field.
        editor->searchField()->setText(QStringLiteral("cable"));
        QListWidgetItem* item = editor->searchResults()->item(0);
        // Without a result nothing is emitted, "cable" stays in the field and the assertion below
        // stops the test.
        if (item) emit editor->searchResults()->itemClicked(item);
        ASSERT_TRUE(editor->searchField()->text().isEmpty());
    }
    // The second tap raises the quantity of the existing line to 2 instead of adding another.
    // Stock is 0, so the line carries a warning but is not refused.
    ASSERT_EQ(editor->form().document().lines.size(), 1u);
    EXPECT_EQ(editor->qtyField(0)->text(), "2");
    EXPECT_TRUE(editor->lineWarning(0).contains(t("exceeds_stock")));
    // Selected so that typing replaces the 2; otherwise the new characters would join it.
    editor->qtyField(0)->selectAll();
    QTest::keyClicks(editor->qtyField(0), QStringLiteral("2.5x,-"));  // letters, commas and signs cannot be typed
    EXPECT_EQ(editor->qtyField(0)->text(), "2.5");
    EXPECT_EQ(editor->form().document().lines[0].qty, 2.5);
    // 2.5 at a price of 4 makes 10, so the total follows the typed quantity without a save.
    EXPECT_TRUE(editor->totalText().contains(QStringLiteral("10 MRU"))) << editor->totalText().toStdString();
}

TEST_F(InstDocumentEditorTest, ThePickerFiltersWarnsAndAddsInTheOrderChosen) {
    InstProductPickerInputs in;
    in.language = QStringLiteral("en");
    in.currency = QStringLiteral("MRU");
    const auto product = [](const char* id, const char* name, const char* code, double qty) {
        InstProduct p;
        p.id = QString::fromLatin1(id);
        p.name = QString::fromLatin1(name);
        p.code = QString::fromLatin1(code);
        p.qty = qty;
        return p;
    };
    in.products = {product("A", "Cable", "", 4), product("B", "Drill", "AB-9", 10), product("C", "Glue", "", 2.5)};
    // The maps run parallel to products by index, and the catalogue ids are added only to them.
    in.productMaps = {in.products[0].toMap(), in.products[1].toMap(), in.products[2].toMap()};
    in.productMaps[1]["catalogs"] = Json::array({"cat1"});
    // No catalogue has this id, so Glue is expected among the products without a catalogue.
    in.productMaps[2]["catalogs"] = Json::array({"gone"});
    in.catalogs = {Json{{"name", "Tools"}, {"id", "cat1"}}};
    // The document holds 2 of Cable already: 4 + 2 may be taken.
    in.available = [](const InstProduct& p) { return p.qty + (p.id == QLatin1String("A") ? 2 : 0); };
    InstProductPicker picker(in);
    struct Filter {
        const char* query;
        const char* filter;
        std::vector<std::size_t> shown;
    };
    // The numbers are positions in products. " ab " is trimmed and finds Cable by its name and
    // Drill by its code AB-9. "-" keeps Cable, which has no catalogue, and Glue, whose catalogue
    // is unknown. "glue" under cat1 finds nothing, because query and filter must both match.
    const std::vector<Filter> filters{
        {"", "*", {0, 1, 2}}, {" ab ", "*", {0, 1}}, {"", "-", {0, 2}}, {"", "cat1", {1}}, {"glue", "cat1", {}},
    };
    for (const Filter& f : filters) {
        picker.setQuery(QString::fromLatin1(f.query));
        picker.setFilter(QString::fromLatin1(f.filter));
        EXPECT_EQ(picker.shown(), f.shown) << f.query << " " << f.filter;
    }
    picker.setQuery({});
    picker.setFilter(QStringLiteral("*"));
    KavloButton* add = picker.makeAddButton([] {});
    EXPECT_FALSE(add->isEnabled());
    picker.check(2, true);
    picker.check(0, true);
    // Checking starts at 1, so five steps reach 6, exactly the 4 + 2 available, which is not yet
    // over.
    for (int i = 0; i < 5; ++i) picker.step(0, +1);
    EXPECT_EQ(picker.chosen(0), 6);
    EXPECT_FALSE(picker.overStock(0));
    // The seventh unit only raises the warning; the quantity is not capped, and picked() still
    // returns 7 below.
    picker.step(0, +1);
    EXPECT_TRUE(picker.overStock(0));
    EXPECT_NE(picker.findChild<QWidget*>(QStringLiteral("instPickerWarning")), nullptr);
    // Counts the products chosen, not their units, which would be 8.
    EXPECT_EQ(add->label(), "Add (2)");
    picker.step(2, -1);  // at 1: out of the selection
    EXPECT_EQ(picker.chosen(2), 0);
    // Glue was checked first but lost its place when it dropped to 0. Checked again it goes to the
    // end, so Cable now comes before it.
    picker.check(2, true);
    const PickedProducts picked = picker.picked();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].first.id, "A");
    EXPECT_EQ(picked[0].second, 7);
    EXPECT_EQ(picked[1].first.id, "C");
}

TEST_F(InstDocumentEditorTest, LeavingAsksOnlyWhenSomethingChanged) {
    open(QStringLiteral("quote"), false, true);
    ASSERT_TRUE(kavlo_test::awaitDone(editor->leave()));
    EXPECT_EQ(closedWith, false);  // never saved, clean: closed at once

    closedWith.reset();
    open(QStringLiteral("quote"), false, true);
    editor->field(QStringLiteral("clientName"))->setText(QStringLiteral("Client"));
    // Not awaited, because leave() cannot finish until its dialog is answered by the click below.
    editor->leave();
    click(shown("instLeaveSave"));  // no lines: refused, the editor stays
    EXPECT_EQ(snackText(), t("no_lines"));
    EXPECT_FALSE(closedWith);

    InstDocLine line;
    line.description = QStringLiteral("Audit");
    line.unitPrice = 100;
    editor->addLine(line);
    ASSERT_TRUE(save());
    EXPECT_FALSE(editor->form().dirty());
    EXPECT_TRUE(editor->printButton()->isEnabled());
    ASSERT_TRUE(kavlo_test::awaitDone(editor->leave()));
    // Nothing is left to save at this point; true reports that this editor saved the document
    // earlier.
    EXPECT_EQ(closedWith, true);

    // A document opened for editing, changed, then discarded: nothing stored changes.
    closedWith.reset();
    // Built from the store, and before open() deletes the editor whose form supplies the id.
    const InstDocument stored = *InstDocument::fromMap(storedDocument(editor->form().document().id), clock);
    open(QStringLiteral("quote"), false, true, stored);
    EXPECT_FALSE(editor->printButton()->isEnabled());  // not saved in this editor yet
    editor->removeLine(0);
    editor->leave();
    click(shown("instLeaveDiscard"));
    // The close arrives some time after the click, so the test waits for the callback before
    // reading its value.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return closedWith.has_value(); }));
    EXPECT_EQ(closedWith, false);
    EXPECT_EQ(storedDocument(stored.id)["lines"].size(), 1u);
}

TEST_F(InstDocumentEditorTest, PrintingGetsTheStoredDocumentNeverAnUnsavedEdit) {
    put(keys::orgInfo, R"({"name":"Clinic","nextQuoteSerial":"4"})");
    open(QStringLiteral("quote"), false, true);
    editor->field(QStringLiteral("clientName"))->setText(QStringLiteral("Saved name"));
    InstDocLine line;
    line.description = QStringLiteral("Audit");
    line.unitPrice = 100;
    editor->addLine(line);
    ASSERT_TRUE(save());
    // Clears away the message of this save, so that the first step below reads its own.
    snackText();
    const QString id = editor->form().document().id;

    struct Step {
        const char* what;
        const char* client;
        const char* tax;
        bool printed;
        const char* message;
    };
    // The order matters. The refused edits come first, while the store still holds "Saved name"
    // and no serial. The third step saves and takes serial 4; the fourth repeats the same values
    // and must print again under that serial, with no save message.
    const std::vector<Step> steps{
        {"an edit whose save is refused (tax not a number)", "Typed only", "abc", false, "inst_doc_tax_invalid"},
        {"an edit whose save is refused (blank client)", "   ", "", false, "inst_doc_client_required"},
        {"an edit that saves", "Edited name", "10", true, "saved"},
        {"nothing changed", "Edited name", "10", true, nullptr},
    };
    for (const Step& s : steps) {
        // Emptied for each step, so that a size of 1 means this step printed once.
        printed.clear();
        editor->field(QStringLiteral("clientName"))->setText(QString::fromLatin1(s.client));
        editor->field(QStringLiteral("taxRate"))->setText(QString::fromLatin1(s.tax));
        // Finishes for refused edits too; the outcome is read from the message, printed and the
        // store.
        ASSERT_TRUE(kavlo_test::awaitDone(editor->printSaved(QStringLiteral("share"))));
        if (s.message) EXPECT_EQ(snackText(), t(s.message)) << s.what;
        const Json stored = storedDocument(id);
        if (!s.printed) {
            EXPECT_TRUE(printed.empty()) << s.what;
            EXPECT_EQ(stored["clientName"], "Saved name") << s.what << ": nothing stored";
            // The first save left the serial empty: a number is taken on the way to a print, not
            // by saving.
            EXPECT_EQ(stored["serial"], "") << s.what << ": no serial taken";
            continue;
        }
        // Stops the test here on failure, since the checks below index printed[0].
        ASSERT_EQ(printed.size(), 1u) << s.what;
        EXPECT_EQ(printed[0].second, "share");
        // What was printed is what is stored, serial included.
        EXPECT_EQ(printed[0].first.toMap(), stored) << s.what;
        EXPECT_EQ(stored["clientName"], "Edited name") << s.what;
        EXPECT_EQ(stored["serial"], "DEV-2024-0004") << s.what;
    }

    // Without an organisation name: the header dialog, nothing printed, no serial.
    put(keys::orgInfo, R"({"name":"  ","nextQuoteSerial":"9"})");
    open(QStringLiteral("quote"), false, true);
    editor->field(QStringLiteral("clientName"))->setText(QStringLiteral("B"));
    editor->addLine(line);
    ASSERT_TRUE(save());
    printed.clear();
    // Not awaited, as the header dialog is left open; waiting for it to appear also ensures the
    // print attempt has got that far before printed is checked.
    editor->printSaved(QStringLiteral("print"));
    EXPECT_NE(shown("instHeaderIncomplete"), nullptr);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(storedDocument(editor->form().document().id)["serial"], "");
}

}  // namespace
