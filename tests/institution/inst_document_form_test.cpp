// The document editor's form without widgets: numbers as typed, the line sheet's checks, the dirty
// check and the default tax, and the save: its refusals (nothing lost, nothing stored), the stock
// check, the serial of a simple sale, the actor, an edit made on a copy that changed meanwhile, and
// what printing is given.

#include "institution/core/inst_document_actions.h"
#include "institution/core/inst_document_form.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"
#include "storage/record_list.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
using kavlo::Result;
namespace keys = kavlo::books::keys;

// Blanks around a number are dropped, and the digits on one side of the point may be missing. A
// sign, an exponent, a comma or a second point makes the text unreadable, so "1e3" is refused
// although 1000 would fit a double.
TEST(InstDocumentFormNumbers, OnlyDigitsWithOnePointRead) {
    struct Case {
        const char* typed;
        // An empty optional, written {} in the table, means the text must not read as a number.
        // Keeping that apart from 0 lets a caller choose what a blank stands for: lineOf takes a
        // blank price as 0 but refuses a blank quantity.
        std::optional<double> read;
    };
    const std::vector<Case> cases{
        {"3", 3.0},       {" 2.5 ", 2.5},  {"0.5", 0.5},     {".5", 0.5},     {"7.", 7.0},
        {"-1", {}},       {"1e999", {}},   {"1e3", {}},      {"12,5", {}},    {"", {}},
        {"   ", {}},      {"1.2.3", {}},   {"+4", {}},       {"abc", {}},     {"inf", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(readDecimal(QString::fromUtf8(c.typed)), c.read) << c.typed;
    // A run of digits too long for a double is not a number either.
    EXPECT_FALSE(readDecimal(QString(400, u'9')));
    // A whole quantity is written without a point, a fractional one with one decimal after
    // rounding, so 1.26 becomes 1.3. The stock refusals further down show their amounts in the
    // same shape, as in "Paper (5.5)".
    EXPECT_EQ(qtyText(3), "3");
    EXPECT_EQ(qtyText(1.26), "1.3");
    EXPECT_EQ(qtyText(2.5), "2.5");
}

// When a draft has more than one bad field, the first check to fail gives the error. The service
// with a blank description and quantity 0 pins this: it must report descriptionRequired, not
// qtyNotPositive.
TEST(InstDocumentFormLines, TheLineSheetChecksInItsOrder) {
    struct Case {
        const char* what;
        LineDraft draft;
        std::optional<LineError> error;
    };
    const auto product = [](const char* qty, const char* price) {
        return LineDraft{true, QStringLiteral("P1"), QStringLiteral("Paper"), QString::fromUtf8(qty), QString::fromUtf8(price), QStringLiteral("box")};
    };
    // The product id stays unset here, which must not matter outside product mode. The description
    // is a parameter because one case needs it blank.
    const auto service = [](const char* desc, const char* qty, const char* price) {
        return LineDraft{false, std::nullopt, QString::fromUtf8(desc), QString::fromUtf8(qty), QString::fromUtf8(price), QStringLiteral("hour")};
    };
    // Apart from the blank description with quantity 0, each refused draft has a single bad field,
    // so its expected error does not depend on the order of the checks. Keep it so when adding a
    // row, unless the order is what the row is about.
    const std::vector<Case> cases{
        {"product mode without a product", {true, std::nullopt, QStringLiteral("x"), "1", "1", {}}, LineError::pickProduct},
        {"blank description before the quantity", service("  ", "0", "1"), LineError::descriptionRequired},
        {"quantity 0", service("Audit", "0", "1"), LineError::qtyNotPositive},
        {"empty quantity", service("Audit", "", "1"), LineError::qtyNotPositive},
        {"quantity -1", service("Audit", "-1", "1"), LineError::qtyNotPositive},
        {"quantity 1e999", service("Audit", "1e999", "1"), LineError::qtyNotPositive},
        {"quantity 12,5", service("Audit", "12,5", "1"), LineError::qtyNotPositive},
        {"price -1", service("Audit", "1", "-1"), LineError::priceInvalid},
        {"price 1e999", service("Audit", "1", "1e999"), LineError::priceInvalid},
        {"price 12,5", service("Audit", "1", "12,5"), LineError::priceInvalid},
        {"quantity 0.5, price blank is 0", service("Audit", "0.5", ""), std::nullopt},
        {"a product line", product("2", "3.5"), std::nullopt},
    };
    for (const Case& c : cases) {
        const Result<InstDocLine, LineError> line = lineOf(c.draft);
        if (c.error) {
            ASSERT_FALSE(line) << c.what;
            EXPECT_EQ(line.error(), *c.error) << c.what;
            // A refused draft has no line to look into, so the field checks below are for accepted
            // drafts.
            continue;
        }
        ASSERT_TRUE(line) << c.what;
        EXPECT_EQ(line->kind, c.draft.productMode ? "product" : "service") << c.what;
        EXPECT_EQ(line->productId, c.draft.productMode ? c.draft.productId : std::nullopt) << c.what;
        // The quantity is dereferenced without a check because an accepted draft must have a
        // readable one, here "0.5" or "2".
        EXPECT_EQ(line->qty, *readDecimal(c.draft.qty)) << c.what;
        // A blank price reads as no number, and value_or(0) turns that into the 0 the line must
        // carry.
        EXPECT_EQ(line->unitPrice, readDecimal(c.draft.price).value_or(0)) << c.what;
        EXPECT_EQ(line->description, c.draft.description.trimmed()) << c.what;
    }
}

// Tests get at the store in two ways: through save(), which takes the path of form, request and
// stored document, and through put() and stored(), which write and read the raw text under a key.
// The raw way seeds data and checks results without relying on the code under test.
class InstDocumentFormTest : public kavlo_test::StoreTest {
protected:
    // Initialised while the fixture is constructed, so the base class must already have made
    // context.books and the clock in its own constructor; making them in SetUp() would be too
    // late.
    DocBooks in{*context.books, clock};

    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // A key that was never written reads as JSON null. The parse result is dereferenced unchecked,
    // so the stored text must be valid JSON.
    Json stored(kavlo::books::StorageKey key) {
        return *json::parse(context.store.of(key).getString(key.name()).value_or("null"));
    }
    // Gives JSON null both when no document was ever stored and when the id is not among them, so
    // callers can test "nothing was written" with is_null().
    Json storedDocument(const QString& id) {
        const Json all = stored(keys::instDocuments);
        if (all.is_array())
            for (const Json& d : all)
                if (d["id"] == id.toStdString()) return d;
        return Json();
    }
    // Returns -1 for a product that is not stored, which cannot be mistaken for the stock of 0
    // that several tests expect after a sale.
    double qtyOf(const char* productId) {
        for (const Json& p : stored(keys::instProducts))
            if (p["id"] == productId) return p["qty"].get<double>();
        return -1;
    }
    void products(const char* rows) { put(keys::instProducts, rows); }

    static InstProduct product(const char* id, const char* name, double qty, double price = 10) {
        InstProduct p;
        p.id = QString::fromLatin1(id);
        p.name = QString::fromLatin1(name);
        p.qty = qty;
        p.sellPrice = price;
        p.unit = QStringLiteral("box");
        return p;
    }
    // The line is built by lineOf, so it passes the same checks as a typed one. Use numbers that
    // print as plain digits: QString::number writes 1000000 as 1e+06, which readDecimal refuses,
    // and the dereference would then have no line.
    static InstDocLine service(double qty, double price) {
        return *lineOf(LineDraft{false, std::nullopt, QStringLiteral("Audit"), QString::number(qty), QString::number(price), {}});
    }
    // A formal invoice (an institution with projects) with a client and one line.
    InstDocumentForm formalInvoice(std::optional<InstDocument> existing = std::nullopt) {
        // Both flags are true for this form. The simple sale further down is opened with true,
        // false instead, and isSimpleSale() confirms it there.
        InstDocumentForm form(QStringLiteral("invoice"), existing, true, true, clock);
        // A form opened on a stored document keeps that document's client and lines. A new one
        // gets a line of 2 × 50, the net total of 100 that the tax check builds on.
        if (!existing) {
            form.texts.clientName = QStringLiteral("Client");
            form.addLine(service(2, 50));
        }
        return form;
    }
    // Plays the editor's part in a save: ask the form for a request, run it against the books,
    // then tell the form how it ended. Tests go through here rather than calling saveDocumentForm
    // alone, because the form's state after a save depends on that last step.
    Result<InstDocument, SaveRefusal> save(InstDocumentForm& form, std::optional<QString> actor = std::nullopt) {
        Result<SaveRequest, SaveRefusal> request = form.saveRequest(actor);
        // The form refused its own input, so nothing has been sent to the books and there is no
        // outcome to report back to it.
        if (!request) return kavlo::fail(request.error());
        Result<InstDocument, SaveRefusal> r = awaited(saveDocumentForm(in, std::move(*request)));
        // The form takes over the document as stored. After this it is clean, and its document()
        // can be opened in a second form or saved again.
        if (r) form.saved(*r);
        else form.refused(r.error());
        return r;
    }
    // The tests of this fixture that save a document call this before their first save.
    void baselineDone() { put(keys::instStockBaseline, "1"); }
};

TEST_F(InstDocumentFormTest, EveryEditMakesTheFormDirtyAndASaveCleansIt) {
    struct Edit {
        const char* what;
        std::function<void(InstDocumentForm&)> apply;
    };
    // Each edit must really differ from what formalInvoice() fills in, such as price 50 to 51 or
    // quantity 2 to 2.5. An edit to the same value would leave the form clean and fail its row.
    const std::vector<Edit> edits{
        {"client name", [](InstDocumentForm& f) { f.texts.clientName += u'x'; }},
        {"phone", [](InstDocumentForm& f) { f.texts.clientPhone = QStringLiteral("0600"); }},
        {"project", [](InstDocumentForm& f) { f.texts.projectName = QStringLiteral("P-7"); }},
        {"notes", [](InstDocumentForm& f) { f.texts.notes = QStringLiteral("n"); }},
        {"tax text", [](InstDocumentForm& f) { f.texts.taxRate = QStringLiteral("7"); }},
        {"contract", [](InstDocumentForm& f) { f.document().contractId = QStringLiteral("C1"); }},
        {"issue date", [](InstDocumentForm& f) { f.document().issueDate = QStringLiteral("2024-01-01T00:00:00.000"); }},
        {"due date", [](InstDocumentForm& f) { f.document().dueDate = QStringLiteral("2024-04-01T00:00:00.000"); }},
        {"a line's price", [](InstDocumentForm& f) { f.document().lines[0].unitPrice = 51; }},
        {"a line deleted", [](InstDocumentForm& f) { f.removeLine(0); }},
        {"a line added", [](InstDocumentForm& f) { f.addLine(service(1, 1)); }},
        {"a simple-sale quantity", [](InstDocumentForm& f) { f.setLineQty(0, QStringLiteral("2.5")); }},
    };
    for (const Edit& e : edits) {
        InstDocumentForm form = formalInvoice();
        // The client and the line were added after construction, and that alone counts as a
        // change. Taking the baseline again makes the filled form the clean starting point, so the
        // edit is the one thing that can make it dirty.
        form.takeBaseline();
        ASSERT_FALSE(form.dirty()) << e.what;
        e.apply(form);
        EXPECT_TRUE(form.dirty()) << e.what;
    }
    // Blanks around a text are not a change; a save makes the form clean.
    baselineDone();
    InstDocumentForm form = formalInvoice();
    form.takeBaseline();
    form.texts.clientName = QStringLiteral("  Client ");
    EXPECT_FALSE(form.dirty());
    // Gives the save a real change to write, so that the clean state afterwards comes from the
    // save and not from an untouched form.
    form.texts.notes = QStringLiteral("paid by cheque");
    ASSERT_TRUE(save(form));
    EXPECT_FALSE(form.dirty());
    EXPECT_TRUE(form.savedOnce());
}

TEST_F(InstDocumentFormTest, TheDefaultTaxFillsANewFormWithoutMakingItDirty) {
    TextMap profile;
    profile.set(QStringLiteral("taxEnabled"), QStringLiteral("1"));
    profile.set(QStringLiteral("defaultTaxRate"), QStringLiteral("19"));

    InstDocumentForm clean(QStringLiteral("invoice"), std::nullopt, false, true, clock);
    clean.applyDefaultTax(profile);
    // The profile holds "19" but the field gets one decimal. The form stays clean because the
    // filled rate counts as part of its starting state, so closing an untouched form loses
    // nothing.
    EXPECT_EQ(clean.texts.taxRate, "19.0");
    EXPECT_FALSE(clean.dirty());

    InstDocumentForm typed(QStringLiteral("invoice"), std::nullopt, false, true, clock);
    typed.texts.clientName = QStringLiteral("A");
    typed.applyDefaultTax(profile);
    EXPECT_EQ(typed.texts.taxRate, "19.0");
    // Filling the rate must not absorb what was typed before it: the client name still counts as
    // an unsaved change.
    EXPECT_TRUE(typed.dirty());

    // Off, missing, not a number, 0: nothing filled; an existing document keeps its own rate.
    for (const char* rate : {"", "x", "0", "-3"}) {
        // The copy keeps the tax switched on, so the bad rate is the only reason left for filling
        // nothing. The block below does the reverse: a good rate with the switch off.
        TextMap other = profile;
        other.set(QStringLiteral("defaultTaxRate"), QString::fromLatin1(rate));
        InstDocumentForm f(QStringLiteral("quote"), std::nullopt, false, true, clock);
        f.applyDefaultTax(other);
        EXPECT_EQ(f.texts.taxRate, "") << rate;
    }
    TextMap off = profile;
    off.set(QStringLiteral("taxEnabled"), QStringLiteral("0"));
    InstDocumentForm f(QStringLiteral("quote"), std::nullopt, false, true, clock);
    f.applyDefaultTax(off);
    EXPECT_EQ(f.texts.taxRate, "");
    InstDocument existing = InstDocument::make(QStringLiteral("invoice"), clock);
    InstDocumentForm opened(QStringLiteral("invoice"), existing, false, true, clock);
    opened.applyDefaultTax(profile);
    EXPECT_EQ(opened.texts.taxRate, "");

    // The totals follow the typed rate; the stored rate only changes on save.
    InstDocumentForm totals = formalInvoice();
    totals.texts.taxRate = QStringLiteral("10");
    // The line gives 2 × 50 = 100, and the typed 10 % makes it 110 while the document's own rate
    // is still 0.
    EXPECT_DOUBLE_EQ(totals.totals().total, 110);
    EXPECT_DOUBLE_EQ(totals.document().taxRate, 0);
}

TEST_F(InstDocumentFormTest, BadInputIsRefusedWithItsReasonAndNothingIsLostOrStored) {
    baselineDone();
    struct Case {
        const char* what;
        bool simpleSale;
        const char* client;
        const char* tax;
        bool withLines;
        std::optional<SaveError> error;
    };
    // Each refused row breaks one rule only, so the expected error does not depend on which check
    // runs first. The upper bound is inclusive: 100 is saved, 100.5 is refused.
    const std::vector<Case> cases{
        {"a client name of blanks", false, "   ", "", true, SaveError::clientRequired},
        {"no lines", false, "Client", "", false, SaveError::noLines},
        {"tax above 100", false, "Client", "100.5", true, SaveError::taxInvalid},
        {"tax not a number", false, "Client", "abc", true, SaveError::taxInvalid},
        {"tax -1", false, "Client", "-1", true, SaveError::taxInvalid},
        {"tax 1e999", false, "Client", "1e999", true, SaveError::taxInvalid},
        {"tax 12,5", false, "Client", "12,5", true, SaveError::taxInvalid},
        {"tax 100 is allowed", false, "Client", "100", true, std::nullopt},
        {"a simple sale needs no client", true, "  ", "", true, std::nullopt},
    };
    for (const Case& c : cases) {
        // The two flags are set against each other, so a row is either a simple sale or a form
        // that needs a client name.
        InstDocumentForm form(QStringLiteral("invoice"), std::nullopt, c.simpleSale, !c.simpleSale, clock);
        form.texts.clientName = QString::fromLatin1(c.client);
        form.texts.taxRate = QString::fromLatin1(c.tax);
        if (c.withLines) form.addLine(service(1, 20));
        // Taken just before the save, so that a refusal which changed any entry shows up as a
        // different fingerprint.
        const QString before = form.fingerprint();
        const Result<InstDocument, SaveRefusal> r = save(form);
        if (!c.error) {
            ASSERT_TRUE(r) << c.what;
            EXPECT_FALSE(storedDocument(form.document().id).is_null()) << c.what;
            continue;
        }
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().error, *c.error) << c.what;
        EXPECT_EQ(form.fingerprint(), before) << c.what << ": what was typed stays";
        EXPECT_EQ(form.texts.taxRate, QString::fromLatin1(c.tax)) << c.what;
        // The id exists before the first save, so the store can be searched for a document that
        // must not have arrived there.
        EXPECT_TRUE(storedDocument(form.document().id).is_null()) << c.what;
    }
}

// The sold amounts are held against the quantity in the store at the moment of the save. A refusal
// names the product with the amount that may still be sold, and leaves the stock as it was.
TEST_F(InstDocumentFormTest, AnInvoiceIsCheckedAgainstTheStockAsStoredNow) {
    baselineDone();
    struct Case {
        const char* what;
        double stock;
        std::vector<double> lines;  // of the one product
        std::optional<QString> refusal;
    };
    // The lines ask for 3 + 4 = 7. With a stock of 6 each line would fit alone, so the refusal
    // proves that they are added up. With 7 in stock the sale passes and leaves 0.
    const std::vector<Case> cases{
        {"two lines count together", 6, {3, 4}, QStringLiteral("Paper (6)")},
        {"a stock with a fraction", 5.5, {3, 4}, QStringLiteral("Paper (5.5)")},
        {"exactly the stock", 7, {3, 4}, std::nullopt},
    };
    for (const Case& c : cases) {
        products(("[{\"id\":\"P\",\"name\":\"Paper\",\"qty\":" + std::to_string(c.stock) + ",\"status\":\"active\"}]").c_str());
        InstDocumentForm form(QStringLiteral("invoice"), std::nullopt, true, false, clock);
        // addLine keeps two lines for the one product. addProductLine would merge them into one
        // line, as the simple-sale test shows, and the adding up would go untested.
        for (double q : c.lines) form.addLine(InstDocLine{QStringLiteral("product"), QStringLiteral("Paper"), QStringLiteral("P"), q, {}, 10});
        const Result<InstDocument, SaveRefusal> r = save(form);
        if (c.refusal) {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error().error, SaveError::stockChanged) << c.what;
            EXPECT_EQ(r.error().items, QStringList{*c.refusal}) << c.what;
            EXPECT_EQ(qtyOf("P"), c.stock) << c.what;
        } else {
            ASSERT_TRUE(r) << c.what;
            EXPECT_EQ(qtyOf("P"), 0) << c.what;
        }
    }

    // A product tracked by expiry: only its unexpired lots may be sold (the fixture's day is
    // 2024-03-05; OLD expired), the lots read as stored now.
    products(R"([{"id":"M","name":"Milk","qty":10.0,"status":"active"}])");
    // The product row says 10 while the lots hold 2 expired and 3 unexpired. The amount that may
    // be sold must therefore come from the lots: 3, not 5 or 10.
    put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[)"
                          R"({"id":"OLD","productId":"M","qty":2.0,"consumed":0.0,"expiry":"2024-03-01"},)"
                          R"({"id":"SOON","productId":"M","qty":3.0,"consumed":0.0,"expiry":"2024-04-01"}],"allocs":{}})");
    // The refused 4 goes first, because it must leave the 10 untouched for the accepted 3 to bring
    // down to 7.
    for (const double want : {4.0, 3.0}) {
        InstDocumentForm dated(QStringLiteral("invoice"), std::nullopt, true, false, clock);
        dated.addLine(InstDocLine{QStringLiteral("product"), QStringLiteral("Milk"), QStringLiteral("M"), want, {}, 10});
        const Result<InstDocument, SaveRefusal> r = save(dated);
        if (want > 3) {
            ASSERT_FALSE(r) << want;
            EXPECT_EQ(r.error().error, SaveError::stockChanged);
            EXPECT_EQ(r.error().items, QStringList{QStringLiteral("Milk (3)")});
            EXPECT_EQ(qtyOf("M"), 10);
        } else {
            ASSERT_TRUE(r) << want;
            EXPECT_EQ(qtyOf("M"), 7);
        }
    }

    // A saved invoice holding 5 of a product whose stock is now 0 may keep 5, not take 6.
    products(R"([{"id":"P","name":"Paper","qty":5.0,"status":"active"}])");
    InstDocumentForm form(QStringLiteral("invoice"), std::nullopt, true, false, clock);
    form.addLine(InstDocLine{QStringLiteral("product"), QStringLiteral("Paper"), QStringLiteral("P"), 5, {}, 10});
    ASSERT_TRUE(save(form));
    ASSERT_EQ(qtyOf("P"), 0);
    form.texts.notes = QStringLiteral("kept at 5");
    // The stock is 0 but this invoice already holds 5, so 0 + 5 may stay on it. Without counting
    // its own amount back in, editing just the notes of a saved invoice would be refused.
    EXPECT_TRUE(save(form));
    form.setLineQty(0, QStringLiteral("6"));
    const Result<InstDocument, SaveRefusal> r = save(form);
    ASSERT_FALSE(r);
    // The 5 in the message is again the stock of 0 plus the 5 that the stored invoice holds, not
    // the bare stock.
    EXPECT_EQ(r.error().items, QStringList{QStringLiteral("Paper (5)")});
    // A quote holds no stock and is not checked.
    InstDocumentForm quote(QStringLiteral("quote"), std::nullopt, true, false, clock);
    quote.texts.clientName = QStringLiteral("C");
    quote.addLine(InstDocLine{QStringLiteral("product"), QStringLiteral("Paper"), QStringLiteral("P"), 50, {}, 10});
    // 50 are quoted while the stock is 0, and the save still passes.
    EXPECT_TRUE(save(quote));
}

TEST_F(InstDocumentFormTest, ASimpleSaleTakesItsSerialOnceAndTheActorFollowsHowTheEditorOpened) {
    baselineDone();
    // The counter is stored as text and holds the next number to give out: "7" becomes serial
    // 2024-0007, with the clock's year and four digits.
    put(keys::orgInfo, R"({"name":"Shop","nextSerial":"7"})");
    products(R"([{"id":"P","name":"Paper","qty":9.0,"status":"active"}])");
    InstDocumentForm sale(QStringLiteral("invoice"), std::nullopt, true, false, clock);
    ASSERT_TRUE(sale.isSimpleSale());
    sale.addProductLine(product("P", "Paper", 9));
    // Adding a product that already has a line raises that line's quantity by one instead of
    // opening a second line.
    sale.addProductLine(product("P", "Paper", 9));
    ASSERT_EQ(sale.document().lines.size(), 1u);
    EXPECT_EQ(sale.document().lines[0].qty, 2);
    ASSERT_TRUE(save(sale, QStringLiteral("owner")));
    EXPECT_EQ(storedDocument(sale.document().id)["serial"], "2024-0007");
    sale.setLineQty(0, QStringLiteral("3"));
    ASSERT_TRUE(save(sale, QStringLiteral("owner")));
    // Opened as new: no actor at any save; the serial is kept, the counter moved once.
    const Json written = storedDocument(sale.document().id);
    EXPECT_EQ(written["serial"], "2024-0007");
    EXPECT_FALSE(written.contains("modifiedBy"));
    EXPECT_EQ(stored(keys::orgInfo)["nextSerial"], "8");
    // The second save changes the quantity from 2 to 3 and takes only the difference: 9 - 2 - 1 =
    // 6. Taking the full 3 again would leave 4.
    EXPECT_EQ(qtyOf("P"), 6);

    // Opened on a stored document: the actor is stamped.
    InstDocumentForm edit = formalInvoice(sale.document());
    // The sale was stored without a client, which a simple sale may be. This form is a formal one
    // and would refuse the save without a name.
    edit.texts.clientName = QStringLiteral("Named later");
    ASSERT_TRUE(save(edit, QStringLiteral("Sara")));
    EXPECT_EQ(storedDocument(sale.document().id)["modifiedBy"], "Sara");
    EXPECT_EQ(storedDocument(sale.document().id)["clientName"], "Named later");
    // A formal invoice gets no serial at its save.
    InstDocumentForm formal = formalInvoice();
    ASSERT_TRUE(save(formal));
    EXPECT_EQ(storedDocument(formal.document().id)["serial"], "");
}

TEST_F(InstDocumentFormTest, AnEditOfACopyThatChangedElsewhereIsRefusedAndOnlyTheEditIsWritten) {
    baselineDone();
    struct Case {
        const char* what;
        // Runs after the editor has opened its copy and before the editor saves, in place of
        // another user or a sync.
        std::function<void(const InstDocument&)> meanwhile;
        bool refused;
    };
    const std::vector<Case> cases{
        {"its client renamed", [&](const InstDocument& d) {
             InstDocument other = d;
             other.clientName = QStringLiteral("Renamed elsewhere");
             ASSERT_TRUE(awaited(upsertDocument(in, other, QStringLiteral("Omar"))));
         }, true},
        {"its lines changed", [&](const InstDocument& d) {
             InstDocument other = d;
             other.lines.push_back(service(9, 9));
             ASSERT_TRUE(awaited(upsertDocument(in, other)));
         }, true},
        {"moved to the trash", [&](const InstDocument& d) { ASSERT_TRUE(awaited(trashDocument(in, d.id, QStringLiteral("owner")))); }, true},
        {"its stored text replaced by a pull", [&](const InstDocument& d) {
             // Writes the raw text and changes nothing but the status, so the clash must be found
             // from the document's content; no other field of the row gives it away.
             Json all = stored(keys::instDocuments);
             for (Json& row : all)
                 if (row["id"] == d.id.toStdString()) row["status"] = "approved";
             put(keys::instDocuments, json::dump(all));
         }, true},
        {"a payment recorded", [&](const InstDocument& d) {
             // A payment is not one of the editor's entries, so it must not block the save, and
             // the save must not drop it.
             InstPayment paid;
             paid.id = QStringLiteral("pay1");
             paid.amount = 40;
             paid.paidDate = QStringLiteral("2024-03-05");
             ASSERT_TRUE(awaited(savePayment(in, d.id, paid)));
         }, false},
        {"nothing", [](const InstDocument&) {}, false},
    };
    for (const Case& c : cases) {
        InstDocumentForm first = formalInvoice();
        ASSERT_TRUE(save(first)) << c.what;
        // Opened on the copy as first saved. It has to come before the change below, otherwise the
        // editor would already know about it.
        InstDocumentForm editor = formalInvoice(first.document());
        editor.texts.notes = QStringLiteral("the editor's note");
        editor.document().lines[0].qty = 3;
        c.meanwhile(first.document());
        // Read after the change in between, so the comparisons show what the editor's own save did
        // to the store.
        const Json before = storedDocument(first.document().id);
        const Result<InstDocument, SaveRefusal> r = save(editor, QStringLiteral("owner"));
        if (c.refused) {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error().error, SaveError::changedElsewhere) << c.what;
            EXPECT_EQ(storedDocument(first.document().id), before) << c.what << ": nothing written";
            EXPECT_TRUE(editor.dirty()) << c.what << ": the editor keeps its entries";
            continue;
        }
        ASSERT_TRUE(r) << c.what;
        const Json after = storedDocument(first.document().id);
        EXPECT_EQ(after["notes"], "the editor's note") << c.what;
        EXPECT_EQ(after["lines"][0]["qty"], 3.0) << c.what;
        // What was recorded meanwhile stays.
        EXPECT_EQ(after["payments"], before["payments"]) << c.what;
    }
}

TEST_F(InstDocumentFormTest, PrintingIsGivenTheStoredCopyWithItsSerialNeverTheEditorsCopy) {
    baselineDone();
    put(keys::orgInfo, R"({"name":"Clinic","nextQuoteSerial":"3"})");
    InstDocumentForm form(QStringLiteral("quote"), std::nullopt, false, true, clock);
    form.texts.clientName = QStringLiteral("Stored name");
    form.addLine(service(1, 100));
    ASSERT_TRUE(save(form));
    // An edit not saved yet.
    form.texts.clientName = QStringLiteral("Typed, not saved");
    form.addLine(service(5, 5));
    ASSERT_TRUE(form.dirty());

    // What the page's and the editor's print is given: the stored copy, read once, with its serial.
    std::vector<InstDocument> built;
    // The builder only notes what it is given. A coroutine lambda keeps its captures in the lambda
    // object, so record must live until the task ends; it is a named local here, and each
    // awaited() call finishes the task within it.
    const DocumentPdfBuilder record = [&built](InstDocument document, TextMap) -> QCoro::Task<QByteArray> {
        built.push_back(document);
        co_return QByteArray("%PDF");
    };
    // Printing is asked for by id and never sees the form, so the typed name and the second line
    // cannot reach it.
    const Result<DocumentPdf, ExportRefusal> printed = awaited(documentPdf(in, form.document().id, record));
    ASSERT_TRUE(printed);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].toMap(), printed->document.toMap());
    EXPECT_EQ(printed->document.clientName, "Stored name");
    EXPECT_EQ(printed->document.lines.size(), 1u);
    EXPECT_EQ(printed->document.serial, "DEV-2024-0003");
    const Json stored = storedDocument(form.document().id);
    // The serial given at print time is written back to the stored document, which keeps the next
    // print from taking another number.
    EXPECT_EQ(stored["serial"], "DEV-2024-0003");
    EXPECT_EQ(stored["clientName"], "Stored name");
    EXPECT_EQ(stored["lines"].size(), 1u);
    // A second print keeps the serial; the editor learns it without becoming clean or dirty by it.
    const QString fingerprint = form.fingerprint();
    form.serialGiven(printed->document.serial);
    EXPECT_EQ(form.fingerprint(), fingerprint);
    // Still 0003: a document that has a serial does not draw on the counter again.
    EXPECT_EQ(awaited(documentPdf(in, form.document().id, record))->document.serial, "DEV-2024-0003");
    // A save after the print writes the edit and keeps the stored serial.
    ASSERT_TRUE(save(form));
    EXPECT_EQ(storedDocument(form.document().id)["serial"], "DEV-2024-0003");
    EXPECT_EQ(storedDocument(form.document().id)["lines"].size(), 2u);
    // A document never stored, or moved to the trash, has nothing to print and takes no serial.
    InstDocumentForm unsaved(QStringLiteral("quote"), std::nullopt, false, true, clock);
    const Result<DocumentPdf, ExportRefusal> none = awaited(documentPdf(in, unsaved.document().id, record));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().error, ExportError::gone);
    InstDocumentForm trashed(QStringLiteral("quote"), std::nullopt, false, true, clock);
    trashed.texts.clientName = QStringLiteral("Gone");
    trashed.addLine(service(1, 100));
    ASSERT_TRUE(save(trashed));
    ASSERT_TRUE(awaited(trashDocument(in, trashed.document().id, QStringLiteral("owner"))));
    const Result<DocumentPdf, ExportRefusal> inTrash = awaited(documentPdf(in, trashed.document().id, record));
    ASSERT_FALSE(inTrash);
    EXPECT_EQ(inTrash.error().error, ExportError::gone);
    EXPECT_EQ(storedDocument(trashed.document().id)["serial"], "");
    // The two successful prints account for both entries, so neither of the refused ones got as
    // far as the builder.
    EXPECT_EQ(built.size(), 2u);
}

}  // namespace
