// A document's page: every action written over the stored document only while it is the one the
// page shows (a copy changed on another device since is refused, said, and shown again, never
// overwritten); the PDF made once at a time with the serial given inside the store; a failed making
// said in the user's language; the actions a quote offers; the payment schedule and its sheet.

#include "institution/core/inst_document_actions.h"
#include "institution/ui/inst_document_detail.h"
#include "institution/ui/inst_payment_schedule.h"
#include "institution/ui/inst_widgets.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "documents/core/document_error.h"
#include "documents/ui/document_actions.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_blocks.h"
#include "storage/local_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_snack.h"
#include "utils/time_text.h"
#include "wait.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
namespace keys = kavlo::books::keys;
using L = KavloLocalizations;

// One line of 2.5 × 100 makes 250, and 7.5 % tax adds 18.75, so the total is 268.75; the badge and
// progress cases below rely on that sum. The serial starts empty so an export has one to give, and
// the payment has no paidDate key, so the presence of that key shows that a write happened.
const char* const kQuote = R"([{"id":"q1","docNo":"QT-000001","docType":"quote","serial":"","status":"draft","clientName":"Atlas","clientPhone":"","projectName":"","issueDate":"2024-03-01T10:00:00","lines":[{"kind":"service","description":"Plan","qty":2.5,"unit":"h","unitPrice":100}],"taxRate":7.5,"paymentMode":"full","payments":[{"id":"p1","label":"Advance","amount":50,"dueDate":"2024-04-01T00:00:00","note":""}],"notes":""}])";

// The trash as the page writes it once its question is answered yes.
QCoro::Task<> trashAsThePageDoes(DocBooks in, InstDocument shown) {
    // The edit is built from the copy the page shows, and trashDocument compares it with the
    // stored document before writing. Both parameters are taken by value, so they live in the
    // coroutine's frame even if the page replaces its own document while this is suspended.
    const kavlo::Result<void, DocRefusal> done = co_await trashDocument(in, shown.id, QStringLiteral("owner"), asShownEdit(shown));
    // An ASSERT cannot stand here: it expands to a plain return, which a coroutine may not
    // contain.
    EXPECT_TRUE(done);
}

// Fixture for the tests of the detail page: a real store and books behind a real navigator, with
// only the making of the PDF replaced. A test writes the stored JSON directly, opens a page on it,
// runs one of the page's coroutines and reads the JSON back. Changing the JSON after open() plays
// the part of another device, because the page still holds the copy it loaded.
class InstDocumentDetailTest : public kavlo_test::StoreTest {
protected:
    InstDocumentDetailTest() {
        put(keys::instStockBaseline, "1");
        // The name must not be blank, or an export gives no serial. The counters are kept as text,
        // so tests compare them with "1" or "2" and not with numbers.
        put(keys::orgInfo, R"({"name":"Clinique Atlas","nextSerial":"1","nextQuoteSerial":"1"})");
        nav.resize(900, 800);
        nav.push(new QWidget);  // the list under the pages
        nav.show();
    }
    // Runs a page's action to its end; a page it opens on top (a converted quote's invoice) is closed.
    void run(InstDocumentDetail* page, QCoro::Task<> action) {
        // The flag is shared with the coroutine, which may outlive this call: a failed ASSERT
        // below returns early, and a flag on the stack would then be written after it was gone.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes the task and the flag as parameters. The closure
        // is a temporary that is gone after this statement, while parameters are moved into the
        // coroutine's frame and stay valid across its suspensions.
        auto wrapped = [](QCoro::Task<> task, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(task);
            *flag = true;
        }(std::move(action), done);
        // Two things can end this wait: the action finishes, or it opens another page and stays
        // suspended until that page closes. Waiting for the flag alone would hang on a conversion
        // that shows its invoice. A failed ASSERT leaves only this helper, and the test that
        // called it goes on.
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return *done || nav.top() != page; }));
        if (!*done) {
            // The page on top must be a document page that has finished loading before it is
            // popped, so that it is not taken away in the middle of its own read.
            ASSERT_TRUE(kavlo_test::waitUntil([&] {
                auto* top = qobject_cast<InstDocumentDetail*>(nav.top());
                return top && !top->loading();
            }));
            nav.pop();
        }
        // Closing the upper page lets the suspended action go on; callers read the store right
        // after run(), so it returns only once the action is over.
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return *done; }));
    }
    // The text goes straight to the store that the key belongs to, past the checks that the
    // document actions make. That is what lets a test set up any state, a conflicting one
    // included.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // An absent key reads as JSON null. The parsed value is dereferenced unchecked, so the stored
    // text has to be valid JSON.
    Json stored(kavlo::books::StorageKey key) { return *json::parse(context.store.of(key).getString(key.name()).value_or("null")); }
    Json storedDocument(const char* id) {
        for (const Json& d : stored(keys::instDocuments))
            if (d["id"] == id) return d;
        // A null value stands for "no such document"; a test that goes on to index the result
        // should check is_object() first.
        return Json();
    }
    // Another device's change of the stored document, as a pull writes it.
    void changedElsewhere(const char* id, const char* field, const char* value) {
        // The whole list is read, changed and written back, since the documents are stored as one
        // text under one key. An id that is not in the list changes nothing.
        Json docs = stored(keys::instDocuments);
        for (Json& d : docs)
            if (d["id"] == id) d[field] = value;
        put(keys::instDocuments, json::dump(docs));
    }

    // Pushes a page for the document and returns once it has loaded. The page works on the
    // fixture's own books and clock, so the times it writes can be compared exactly with
    // clock.nowLocal().
    InstDocumentDetail* open(const char* id, const QString& lang = QStringLiteral("en")) {
        InstDocumentDetailInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.documentId = QString::fromLatin1(id);
        in.language = lang;
        in.currency = QStringLiteral("MRU");
        in.actor = QStringLiteral("owner");
        // Stands in for the real PDF making. The bytes it returns carry the serial of the document
        // it was given, so a test can tell from lastPdf() that the serial was already in place
        // when the PDF was made.
        in.buildPdf = [this](InstDocument document, TextMap) -> QCoro::Task<QByteArray> {
            // Recorded before the failure below, so `built` counts attempts and not successes.
            built.push_back(document.serial);
            // An exception thrown in a coroutine is kept in its task and thrown again where the
            // page awaits it, so this reaches the page as a failure of the real making would.
            if (failBuild) throw kavlo::documents::DocumentError(kavlo::documents::DocumentErrorCode::badField, QStringLiteral("items"));
            co_return QByteArray("%PDF of ") + document.serial.toUtf8();
        };
        auto* page = new InstDocumentDetail(std::move(in));
        nav.push(page);
        // EXPECT and not ASSERT, because the function returns a pointer and ASSERT needs a
        // function returning void.
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return !page->loading(); }));
        kavlo_test::settle();  // widgets laid into a shown page show on the next turn
        return page;
    }
    // The text of the message showing now, or an empty string when there is none. One that still
    // waits its turn is not seen here; snacks() finds those.
    QString snackText() {
        KavloSnackBar* bar = currentAppSnack(&nav);
        return bar ? bar->snack().text : QString();
    }
    // Every message said in the window so far (one shows at a time; the others wait their turn).
    QStringList snacks() {
        QStringList out;
        for (KavloSnackBar* bar : nav.window()->findChildren<KavloSnackBar*>()) out << bar->snack().text;
        return out;
    }
    // A widget that was never created and one that exists but is hidden both count as not shown.
    // isVisibleTo asks about visibility relative to the page, so the state of the window above it
    // does not matter.
    bool shown(InstDocumentDetail* page, const char* name) {
        QWidget* w = page->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(page);
    }

    Navigator nav;
    // The serial of each document handed to buildPdf, in order. It is not cleared between the
    // pages a test opens.
    std::vector<QString> built;
    // Read at each call through the captured `this`, so a test may set it before or after opening
    // the page.
    bool failBuild = false;
};

TEST_F(InstDocumentDetailTest, AnActionOnACopyChangedElsewhereIsRefusedSaidAndTheDocumentShownAgain) {
    struct Case {
        const char* name;
        // The action gets the page as its argument because each case opens a new one, and because
        // the same action is run twice on that page.
        std::function<QCoro::Task<>(InstDocumentDetail*)> act;
    };
    const Case cases[] = {
        {"approve", [](InstDocumentDetail* p) { return p->setStatus(QStringLiteral("approved")); }},
        {"reject", [](InstDocumentDetail* p) { return p->setStatus(QStringLiteral("rejected")); }},
        {"convert", [](InstDocumentDetail* p) { return p->convert(); }},
        {"payment", [](InstDocumentDetail* p) {
             // Copied from the page's document with its id kept, so storing it changes payment p1
             // and does not add a second one.
             InstPayment paid = p->document()->payments.front();
             paid.paidDate = QStringLiteral("2024-03-05T00:00:00.000");
             return p->storePayment(paid);
         }},
    };
    for (const Case& c : cases) {
        put(keys::instDocuments, kQuote);
        InstDocumentDetail* page = open("q1");
        ASSERT_TRUE(page->document()) << c.name;
        // The client's name is part of what these actions rest on, so a change to it refuses them.
        // A payment added elsewhere or a serial given elsewhere does not, as a later test checks.
        changedElsewhere("q1", "clientName", "Atlas SARL");
        run(page, c.act(page));
        const Json after = storedDocument("q1");
        EXPECT_EQ(after["clientName"], "Atlas SARL") << c.name;
        EXPECT_EQ(after["status"], "draft") << c.name;
        EXPECT_FALSE(after["payments"][0].contains("paidDate")) << c.name;
        EXPECT_EQ(stored(keys::instDocuments).size(), 1u) << c.name << ": no invoice made";
        EXPECT_EQ(snackText(), L::t(QStringLiteral("en"), "inst_docs_changed_elsewhere")) << c.name;
        // The reload runs after the refusal, so it is waited for; until it is done the page still
        // holds the old copy, and the second run would be refused as well.
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return page->document() && page->document()->clientName == QStringLiteral("Atlas SARL"); })) << c.name;
        // Shown again as stored now, the same action goes through and keeps the other change.
        run(page, c.act(page));
        EXPECT_EQ(storedDocument("q1")["clientName"], "Atlas SARL") << c.name;
        // Compared with the whole document as it was after the refusal: whichever field the action
        // writes, a status or a paidDate, makes the two differ.
        EXPECT_NE(storedDocument("q1"), after) << c.name;
        nav.pop();
    }
}

TEST_F(InstDocumentDetailTest, ATrashOnACopyChangedElsewhereIsRefusedAndTheDocumentStays) {
    put(keys::instDocuments, kQuote);
    InstDocumentDetail* page = open("q1");
    // A copy, not a reference: it must keep the state from before the change below, since the edit
    // is built from it.
    const InstDocument shown = *page->document();
    changedElsewhere("q1", "notes", "signed");
    // The store action is called without the page, so its error code can be checked directly and
    // not only through a message.
    const auto refused = awaited(trashDocument(DocBooks{*context.books, clock}, QStringLiteral("q1"), QStringLiteral("owner"), asShownEdit(shown)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, DocError::changedElsewhere);
    EXPECT_EQ(storedDocument("q1")["status"], "draft");
    EXPECT_EQ(storedDocument("q1")["notes"], "signed");
}

// What another device recorded that the action does not rest on (a payment, a serial) stays; only
// the action's own change is written over it.
TEST_F(InstDocumentDetailTest, AnActionWritesOnlyItsOwnChangeOverWhatWasRecordedElsewhere) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(InstDocumentDetail*)> act;
        // Checks only the field that the case's own action writes; what must survive from the
        // other device is the same for each case and is checked in the loop.
        std::function<void(const Json& quote)> check;
    };
    const Case cases[] = {
        {"approve", [](InstDocumentDetail* p) { return p->setStatus(QStringLiteral("approved")); },
         [](const Json& q) { EXPECT_EQ(q["status"], "approved"); }},
        {"reject", [](InstDocumentDetail* p) { return p->setStatus(QStringLiteral("rejected")); },
         [](const Json& q) { EXPECT_EQ(q["status"], "rejected"); }},
        {"convert", [](InstDocumentDetail* p) { return p->convert(); },
         [](const Json& q) { EXPECT_EQ(q["status"], "converted"); }},
        {"mark paid", [](InstDocumentDetail* p) {
             InstPayment paid = p->document()->payments.front();
             paid.paidDate = QStringLiteral("2024-03-05T00:00:00.000");
             return p->storePayment(paid);
         },
         [](const Json& q) { EXPECT_EQ(q["payments"][0]["paidDate"], "2024-03-05T00:00:00.000"); }},
        {"trash", [this](InstDocumentDetail* p) { return trashAsThePageDoes(DocBooks{*context.books, clock}, *p->document()); },
         [](const Json& q) { EXPECT_EQ(q["status"], "trashed"); }},
    };
    for (const Case& c : cases) {
        put(keys::instDocuments, kQuote);
        InstDocumentDetail* page = open("q1");
        ASSERT_TRUE(page->document()) << c.name;
        // The other device adds a received payment p2 and gives a serial, in one write. The page
        // knows of neither, so writing its whole copy back would lose both.
        Json docs = stored(keys::instDocuments);
        docs[0]["payments"].push_back(*json::parse(std::string_view(R"({"id":"p2","label":"Cash","amount":30,"paidDate":"2024-03-02T00:00:00","note":""})")));
        docs[0]["serial"] = "DEV-2024-0007";
        put(keys::instDocuments, json::dump(docs));
        run(page, c.act(page));
        const Json after = storedDocument("q1");
        // A missing document would come back as null, and the checks that follow index into it.
        ASSERT_TRUE(after.is_object()) << c.name;
        c.check(after);
        EXPECT_EQ(after["serial"], "DEV-2024-0007") << c.name;
        ASSERT_EQ(after["payments"].size(), 2u) << c.name;
        // For "mark paid" this also shows that the payment is matched and replaced inside the
        // stored list, not that the page's list of one is written over it.
        EXPECT_EQ(after["payments"][1]["id"], "p2") << c.name;
        EXPECT_NE(snackText(), L::t(QStringLiteral("en"), "inst_docs_changed_elsewhere")) << c.name;
        // Pops the page only if it is still on top, so that a page the action already took away
        // does not cost the list below it.
        if (nav.top() == page) nav.pop();
    }
}

// A document moved to the trash elsewhere while its page was open: every action is refused, said,
// and the page shows it again; nothing is written, no invoice made, no serial taken.
TEST_F(InstDocumentDetailTest, EveryActionOnADocumentTrashedElsewhereIsRefused) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(InstDocumentDetail*)> act;
    };
    // The new payment matters here: it touches nothing already stored, so only the document's
    // being in the trash can refuse it. Printing is included because it would otherwise write a
    // serial.
    const Case cases[] = {
        {"approve", [](InstDocumentDetail* p) { return p->setStatus(QStringLiteral("approved")); }},
        {"convert", [](InstDocumentDetail* p) { return p->convert(); }},
        {"new payment", [](InstDocumentDetail* p) {
             InstPayment added;
             added.id = QStringLiteral("p9");
             added.label = QStringLiteral("Late");
             added.amount = 10;
             return p->storePayment(added);
         }},
        {"print", [](InstDocumentDetail* p) { return p->exportPdf(QStringLiteral("print")); }},
    };
    for (const Case& c : cases) {
        put(keys::instDocuments, kQuote);
        InstDocumentDetail* page = open("q1");
        ASSERT_TRUE(page->document()) << c.name;
        changedElsewhere("q1", "status", "trashed");
        // Taken after the change, so comparing the whole document later shows that no field at all
        // was written, not just that the status stayed.
        const Json trashed = storedDocument("q1");
        run(page, c.act(page));
        EXPECT_EQ(storedDocument("q1"), trashed) << c.name;
        EXPECT_EQ(stored(keys::instDocuments).size(), 1u) << c.name << ": no invoice made";
        EXPECT_EQ(stored(keys::orgInfo)["nextQuoteSerial"], "1") << c.name;
        EXPECT_TRUE(built.empty()) << c.name;
        EXPECT_EQ(snackText(), L::t(QStringLiteral("en"), "inst_docs_changed_elsewhere")) << c.name;
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return page->document() && page->document()->isTrashed(); })) << c.name;
        nav.pop();
    }
}

// A payment changed on another device is not overwritten by the page's older copy of it.
TEST_F(InstDocumentDetailTest, APaymentChangedElsewhereIsNotOverwritten) {
    put(keys::instDocuments, kQuote);
    InstDocumentDetail* page = open("q1");
    Json docs = stored(keys::instDocuments);
    // The page still holds 50 for this payment. The payment being stored is compared with its
    // stored version, which is why this refuses while a payment p2 added elsewhere does not.
    docs[0]["payments"][0]["amount"] = 80;
    put(keys::instDocuments, json::dump(docs));
    InstPayment paid = page->document()->payments.front();
    paid.paidDate = QStringLiteral("2024-03-05T00:00:00.000");
    run(page, page->storePayment(paid));
    // Neither half of the page's copy gets through: the amount stays 80 and not 50, and no paid
    // date is added to it.
    EXPECT_EQ(storedDocument("q1")["payments"][0]["amount"], 80);
    EXPECT_FALSE(storedDocument("q1")["payments"][0].contains("paidDate"));
    EXPECT_EQ(snackText(), L::t(QStringLiteral("en"), "inst_docs_changed_elsewhere"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return page->document() && page->document()->payments.front().amount == 80; }));
}

// Convert pressed twice before the first is written: one invoice, the quote converted once; the
// second press finds the quote converted and is refused with the message.
TEST_F(InstDocumentDetailTest, AQuoteConvertedTwiceQuicklyMakesOneInvoice) {
    put(keys::instDocuments, kQuote);
    InstDocumentDetail* page = open("q1");
    // A QCoro task starts when it is created and runs to its first suspension, so both conversions
    // are under way before either is awaited. Awaiting the first before creating the second would
    // test two presses in turn instead.
    QCoro::Task<> first = page->convert();
    QCoro::Task<> second = page->convert();
    // Goes through run() because the conversion that succeeds opens the invoice on top, and that
    // page has to be closed for it to finish.
    run(page, std::move(first));
    kavlo_test::awaitDone(std::move(second));
    const Json docs = stored(keys::instDocuments);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(storedDocument("q1")["status"], "converted");
    EXPECT_EQ(docs[1]["docType"], "invoice");
    // The link has to name the one invoice in the list; a second conversion that got through would
    // have made another or changed this id.
    EXPECT_EQ(storedDocument("q1")["convertedToId"], docs[1]["id"]);
    // Looks through every message and not just the one showing, since the refusal may be waiting
    // behind another.
    EXPECT_TRUE(snacks().contains(L::t(QStringLiteral("en"), "inst_docs_changed_elsewhere"))) << snacks().join(u'|').toStdString();
}

TEST_F(InstDocumentDetailTest, TwoQuickExportsGiveOneSerialAndALaterExportKeepsIt) {
    put(keys::instDocuments, kQuote);
    InstDocumentDetail* page = open("q1");
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("instDetailSerial")), nullptr);
    // A QPointer turns null when its widget is deleted, so it can tell later whether the schedule
    // survived the export or was built anew.
    const QPointer<InstPaymentSchedule> schedule = page->schedule();
    // Both exports are started before either is awaited, so the second comes in while the first is
    // still going.
    QCoro::Task<> first = page->exportPdf(QStringLiteral("print"));
    QCoro::Task<> second = page->exportPdf(QStringLiteral("share"));
    kavlo_test::awaitDone(std::move(first));
    kavlo_test::awaitDone(std::move(second));
    // Made of the clock's year and the counter padded to four digits: with nextQuoteSerial at "1"
    // the number is 0001, and the counter then moves to "2".
    const QString serial = QStringLiteral("DEV-%1-0001").arg(clock.nowLocal().date().year());
    // One entry for two calls: the export that came in while the other was running built nothing
    // of its own.
    ASSERT_EQ(built, std::vector<QString>{serial});
    EXPECT_EQ(storedDocument("q1")["serial"], serial.toStdString());
    EXPECT_EQ(stored(keys::orgInfo)["nextQuoteSerial"], "2");
    EXPECT_EQ(page->lastPdf(), QByteArray("%PDF of ") + serial.toUtf8());
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return page->document() && page->document()->serial == serial; }));
    // The serial shows in the header; the rest of the page is the one shown before.
    kavlo_test::settle();
    const QWidget* shown = page->findChild<QWidget*>(QStringLiteral("instDetailSerial"));
    ASSERT_NE(shown, nullptr);
    QStringList texts;
    for (const QLabel* l : shown->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.join(u' ').contains(serial)) << texts.join(u'|').toStdString();
    // The header is refreshed when the serial arrives, and must replace its serial widget or fill
    // it, not leave two behind.
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("instDetailSerial")).size(), 1);
    // The same schedule object is still there, so the refresh touched the header without
    // rebuilding the page. Comparing page->schedule() alone with an old raw pointer would not
    // prove that, as a new widget can get a freed address.
    EXPECT_TRUE(schedule && page->schedule() == schedule.data());

    // Once the other export is over, a new one does build again. It finds the serial already
    // stored, so the counter is not moved a second time.
    kavlo_test::awaitDone(page->exportPdf(QStringLiteral("print")));
    EXPECT_EQ(built, (std::vector<QString>{serial, serial}));
    EXPECT_EQ(stored(keys::orgInfo)["nextQuoteSerial"], "2");
}

TEST_F(InstDocumentDetailTest, WithoutTheOrganisationsNameNoSerialIsGivenAndNothingBuilt) {
    put(keys::instDocuments, kQuote);
    // The name holds only spaces, so this also checks that a blank name counts as none. The
    // counter starts at 4 so that leaving it alone can be told from setting it back to 1.
    put(keys::orgInfo, R"({"name":"  ","nextQuoteSerial":"4"})");
    InstDocumentDetail* page = open("q1");
    // The task is held but not awaited, so the test does not depend on the export ending by
    // itself; only what was built and stored once the event loop has settled is checked.
    QCoro::Task<> exporting = page->exportPdf(QStringLiteral("print"));
    kavlo_test::settle();
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(storedDocument("q1")["serial"], "");
    EXPECT_EQ(stored(keys::orgInfo)["nextQuoteSerial"], "4");
}

TEST_F(InstDocumentDetailTest, AFailedMakingOfThePdfIsSaidInTheUsersLanguage) {
    failBuild = true;
    for (const char* lang : {"fr", "ar", "en"}) {
        put(keys::instDocuments, kQuote);
        InstDocumentDetail* page = open("q1", QString::fromLatin1(lang));
        kavlo_test::awaitDone(page->exportPdf(QStringLiteral("print")));
        // The same code and field as the fixture's buildPdf throws. The two must be kept alike, or
        // the expected text no longer fits the failure.
        const kavlo::documents::DocumentError error(kavlo::documents::DocumentErrorCode::badField, QStringLiteral("items"));
        const QString expected = L::t(QString::fromLatin1(lang), kavlo::documents::documentErrorKey(error.code()), {{"field", QStringLiteral("items")}});
        // Guards the next check: an empty expected text would say nothing about the message the
        // user reads.
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_TRUE(snacks().contains(expected)) << lang << ": " << snacks().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(page->lastPdf().isEmpty()) << lang;
        nav.pop();
    }
}

TEST_F(InstDocumentDetailTest, AQuoteOffersTheActionsOfItsStatusAndABadgeOfIt) {
    // The `approve` flag also stands for the reject button, since the two are offered together.
    struct Case {
        const char* type;
        const char* status;
        const char* payments;
        bool approve;
        bool convert;
        const char* badge;
    };
    const Case cases[] = {
        {"quote", "draft", "[]", true, true, "st_draft"},
        {"quote", "sent", "[]", true, true, "st_sent"},
        {"quote", "approved", "[]", false, true, "st_approved"},
        {"quote", "rejected", "[]", false, true, "st_rejected"},
        {"quote", "converted", "[]", false, false, "st_converted"},
        // An invoice's badge is its payment state, whatever its status.
        {"invoice", "draft", "[]", false, false, "st_unpaid"},
        {"invoice", "draft", R"([{"id":"a","label":"x","amount":268.75,"paidDate":"2024-03-02","note":""}])", false, false, "st_paid"},
        {"invoice", "sent", R"([{"id":"a","label":"x","amount":400,"paidDate":"2024-03-02","note":""}])", false, false, "st_paid"},
        {"invoice", "sent", R"([{"id":"a","label":"x","amount":100,"paidDate":"2024-03-02","note":""}])", false, false, "st_partial"},
    };
    // The total is 268.75, so an invoice with 268.75 received is paid, one with 400 is still just
    // paid, and one with 100 is partial. Only payments with a paidDate are used here, and the
    // invoice's status is varied to show that it does not decide the badge.
    for (const Case& c : cases) {
        Json docs = *json::parse(std::string_view(kQuote));
        docs[0]["docType"] = c.type;
        docs[0]["status"] = c.status;
        docs[0]["payments"] = *json::parse(std::string_view(c.payments));
        put(keys::instDocuments, json::dump(docs));
        InstDocumentDetail* page = open("q1");
        const std::string what = std::string(c.type) + " " + c.status + " " + c.payments;
        EXPECT_EQ(shown(page, "instDetailApprove"), c.approve) << what;
        EXPECT_EQ(shown(page, "instDetailReject"), c.approve) << what;
        EXPECT_EQ(shown(page, "instDetailConvert"), c.convert) << what;
        EXPECT_TRUE(shown(page, "instDetailPrint")) << what;
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("instDetailBadge"))->text(), L::t(QStringLiteral("en"), c.badge)) << what;
        // Only an invoice shows its collected share; a quote has no such bar, whatever its status.
        EXPECT_EQ(shown(page, "instDetailProgress"), std::string(c.type) == "invoice") << what;
        nav.pop();
    }
}

TEST_F(InstDocumentDetailTest, TheTaxRateAndQuantitiesPrintWholeOrWithOneDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{19, "19"}, Case{7.5, "7.5"}, Case{2.5, "2.5"}, Case{3, "3"}, Case{0, "0"}})
        EXPECT_EQ(documentQuantityText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST_F(InstDocumentDetailTest, TheSheetStoresAPaymentFromItsFields) {
    // Read once and passed on to paymentFromSheet, so the text expected for a payment marked paid
    // without a date is exactly equal.
    const QDateTime now = clock.nowLocal();
    const QString nowText = timetext::localIso(now);
    const QDateTime picked(QDate(2024, 6, 1), QTime(0, 0));
    struct Case {
        const char* lang;
        const char* label;
        const char* amount;
        bool paid;
        // The planned date is stored as dueDate whether or not the payment is paid.
        std::optional<QDateTime> planned;
        // The date picked in the sheet, used only while `paid` is on: with none picked the payment
        // gets `now`, and with `paid` off a picked date is dropped.
        std::optional<QDateTime> paidAt;
        std::optional<QString> expectLabel;  // none: nothing stored
        double expectAmount;
        std::optional<QString> expectPaid;
        std::optional<QString> expectDue;
    };
    const Case cases[] = {
        {"en", "  ", "1500", false, std::nullopt, std::nullopt, QStringLiteral("Amount"), 1500, std::nullopt, std::nullopt},
        {"fr", "", "12.5", false, std::nullopt, std::nullopt, QStringLiteral("Montant"), 12.5, std::nullopt, std::nullopt},
        {"en", " Advance ", "100", true, std::nullopt, std::nullopt, QStringLiteral("Advance"), 100, nowText, std::nullopt},
        {"en", "x", "100", true, picked, picked, QStringLiteral("x"), 100, timetext::localIso(picked), timetext::localIso(picked)},
        // Switched off: the paid date goes, the planned date stays.
        {"en", "x", "100", false, picked, now, QStringLiteral("x"), 100, std::nullopt, timetext::localIso(picked)},
        {"en", "x", "0", true, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt},
        {"en", "x", "", true, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt},
        {"en", "x", "1.2.3", true, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt},
        {"en", "x", "1e999", true, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt},
        {"en", "x", "-1", true, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        InstPayment base;
        // The id and the note are not among the sheet's fields, so they must come through from the
        // base payment unchanged; losing the id would turn an edit into a new payment.
        base.id = QStringLiteral("p9");
        base.note = QStringLiteral("kept");
        PaymentSheetFields fields{QString::fromLatin1(c.label), QString::fromLatin1(c.amount), c.paid, c.planned, c.paidAt};
        // The label is trimmed, so " Advance " is stored as "Advance", and one that is blank after
        // trimming becomes the word passed here.
        const std::optional<InstPayment> p = paymentFromSheet(base, fields, L::t(QString::fromLatin1(c.lang), "amount"), now);
        const std::string what = std::string(c.lang) + " '" + c.label + "' '" + c.amount + "'";
        // Nothing at all is returned for an amount that is not a finite number above 0. "1e999"
        // looks like a number but is beyond the range of a double, and "1.2.3" does not parse as
        // one.
        ASSERT_EQ(p.has_value(), c.expectLabel.has_value()) << what;
        if (!p) continue;
        EXPECT_EQ(p->label, *c.expectLabel) << what;
        EXPECT_DOUBLE_EQ(p->amount, c.expectAmount) << what;
        EXPECT_EQ(p->paidDate, c.expectPaid) << what;
        EXPECT_EQ(p->dueDate, c.expectDue) << what;
        EXPECT_EQ(p->id, QStringLiteral("p9")) << what;
        EXPECT_EQ(p->note, QStringLiteral("kept")) << what;
    }
    // Unlike documentQuantityText, which prints 3 as "3", the amount keeps one decimal even when
    // it is whole, and 0 gives an empty text.
    EXPECT_EQ(paymentAmountText(1500), QStringLiteral("1500.0"));
    EXPECT_EQ(paymentAmountText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(paymentAmountText(0), QString());
}

TEST_F(InstDocumentDetailTest, ANewPaymentWithAnEmptyLabelIsStoredAsTheAmountWordOfTheLanguage) {
    for (const char* lang : {"fr", "en"}) {
        put(keys::instDocuments, kQuote);
        InstDocumentDetail* page = open("q1", QString::fromLatin1(lang));
        // Without a payment to edit, the sheet makes a new one, so storing it adds to the list and
        // does not replace p1.
        InstPaymentSheet sheet(std::nullopt, QString::fromLatin1(lang), QStringLiteral("MRU"), clock);
        std::optional<InstPayment> saved;
        sheet.onSaved([&](InstPayment p) { saved = std::move(p); });
        sheet.amountField()->setText(QStringLiteral("200"));
        sheet.save();
        ASSERT_TRUE(saved) << lang;
        kavlo_test::awaitDone(page->storePayment(*saved));
        // The new payment goes to the end of the list, which is why it is looked for at index 1.
        const Json payments = storedDocument("q1")["payments"];
        ASSERT_EQ(payments.size(), 2u) << lang;
        EXPECT_EQ(QString::fromStdString(payments[1]["label"].get<std::string>()), L::t(QString::fromLatin1(lang), "amount")) << lang;
        EXPECT_EQ(payments[1]["amount"], 200.0) << lang;
        nav.pop();
    }
    // The loop compares the label with the same lookup the sheet uses; this fixed word makes sure
    // the lookup really gives French.
    EXPECT_EQ(L::t(QStringLiteral("fr"), "amount"), QStringLiteral("Montant"));
}

TEST_F(InstDocumentDetailTest, TheRowsMarkTogglesPaidNowAndBackKeepingThePlannedDate) {
    put(keys::instDocuments, kQuote);
    InstDocumentDetail* page = open("q1");
    const QString now = timetext::localIso(clock.nowLocal());
    // The index is the row's place in the list of payments. The schedule is asked for again at
    // each call, since storing the payment may have given the page a new one.
    kavlo_test::awaitDone(page->schedule()->toggle(0));
    // The page has to show the stored payment before it is toggled back: an older copy would still
    // be unpaid, and would be refused as changed.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return page->schedule() != nullptr && !page->loading(); }));
    EXPECT_EQ(storedDocument("q1")["payments"][0]["paidDate"], now.toStdString());
    EXPECT_EQ(storedDocument("q1")["payments"][0]["dueDate"], "2024-04-01T00:00:00");
    kavlo_test::awaitDone(page->schedule()->toggle(0));
    // The key itself is gone, not set to null or to an empty text, which matches how an unpaid
    // payment is stored at the start.
    EXPECT_FALSE(storedDocument("q1")["payments"][0].contains("paidDate"));
    EXPECT_EQ(storedDocument("q1")["payments"][0]["dueDate"], "2024-04-01T00:00:00");
    kavlo_test::settle();
    const QLabel* under = page->findChild<QLabel*>(QStringLiteral("instPaymentUnder"));
    ASSERT_NE(under, nullptr);
    // With no paid date the row falls back to the planned one, shown day first: 2024-04-01 becomes
    // 01/04/2024.
    EXPECT_EQ(under->text(), L::t(QStringLiteral("en"), "planned_date") + QStringLiteral(": 01/04/2024"));
}

// Whether a picture holds a pixel of the colour (anti-aliased edges aside).
bool holds(const QImage& picture, const QColor& colour) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor at = rgb.pixelColor(x, y);
            // The differences of the three channels are added up, so a pixel off by 3 in each (9)
            // still matches and one off by 4 in each (12) does not. This allows for rounding in
            // the drawing without taking a blended edge for the colour.
            if (std::abs(at.red() - colour.red()) + std::abs(at.green() - colour.green()) + std::abs(at.blue() - colour.blue()) < 12) return true;
        }
    return false;
}

// A received payment's mark is drawn in the success colour, an open one in none of it; a click on the
// mark turns the payment, and the row's menu opens its sheet.
TEST_F(InstDocumentDetailTest, APaymentsMarkShowsItsStateAndAClickTurnsIt) {
    Json docs = *json::parse(std::string_view(kQuote));
    docs[0]["payments"].push_back(*json::parse(std::string_view(R"({"id":"p2","label":"Cash","amount":30,"paidDate":"2024-03-02T00:00:00","note":""})")));
    put(keys::instDocuments, json::dump(docs));
    InstDocumentDetail* page = open("q1");
    const QList<KavloPressable*> marks = page->findChildren<KavloPressable*>(QStringLiteral("instPaymentMark"));
    ASSERT_EQ(marks.size(), 2);
    const QColor success = kavlo::color(kavlo::Token::success);
    EXPECT_FALSE(holds(marks[0]->grab().toImage(), success)) << "an open payment";
    EXPECT_TRUE(holds(marks[1]->grab().toImage(), success)) << "a received payment";

    QTest::mouseClick(marks[0], Qt::LeftButton, {}, marks[0]->rect().center());
    // The store is written before the page shows the change, so the two are waited for one after
    // the other; the picture is taken only once both are done.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return storedDocument("q1")["payments"][0].contains("paidDate"); }));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !page->loading() && page->document() && page->document()->payments[0].isPaid(); }));
    kavlo_test::settle();
    // Looked up again and not reused: the page may have rebuilt its rows after the write, and the
    // old pointers could then be dangling.
    const QList<KavloPressable*> again = page->findChildren<KavloPressable*>(QStringLiteral("instPaymentMark"));
    ASSERT_EQ(again.size(), 2);
    EXPECT_TRUE(holds(again[0]->grab().toImage(), success));

    auto* more = page->findChild<KavloPressable*>(QStringLiteral("instPaymentEdit"));
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    EXPECT_NE(kavlo_test::waitForShown<QWidget>(nav.window(), QStringLiteral("instPaymentSheet")), nullptr);
}

// The collected share of an invoice: the success colour from the reading's start on the hairline
// track (from the right in Arabic).
TEST_F(InstDocumentDetailTest, TheCollectedBarFillsFromTheReadingsStartInTheSuccessColour) {
    Json docs = *json::parse(std::string_view(kQuote));
    docs[0]["docType"] = "invoice";
    // 100 received of 268.75 is about 37 %, so the bar is filled at its start and bare at its end,
    // and one pixel near each edge is enough to tell the direction.
    docs[0]["payments"] = *json::parse(std::string_view(R"([{"id":"a","label":"x","amount":100,"paidDate":"2024-03-02","note":""}])"));
    put(keys::instDocuments, json::dump(docs));
    for (const char* lang : {"en", "ar"}) {
        const bool rtl = std::string(lang) == "ar";
        nav.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        InstDocumentDetail* page = open("q1", QString::fromLatin1(lang));
        QWidget* bar = page->findChild<QWidget*>(QStringLiteral("instDetailProgress"));
        ASSERT_NE(bar, nullptr);
        const QImage picture = bar->grab().toImage();
        const int y = picture.height() / 2;
        // Pixels run from 0 to width - 1, so width - 6 is as far from the right edge as 5 is from
        // the left. Arabic simply swaps the two samples.
        const QColor start = picture.pixelColor(rtl ? picture.width() - 6 : 5, y);
        const QColor end = picture.pixelColor(rtl ? 5 : picture.width() - 6, y);
        EXPECT_EQ(start.rgb(), kavlo::color(kavlo::Token::success).rgb()) << lang;
        EXPECT_EQ(end.rgb(), kavlo::color(kavlo::Token::hairline).rgb()) << lang;
        nav.pop();
    }
    nav.setLayoutDirection(Qt::LeftToRight);
}

// An amount that is not a number above 0 is said under the field in the user's language; the sheet
// keeps what was typed and stores nothing until the amount reads.
TEST_F(InstDocumentDetailTest, ThePaymentSheetRefusesABadAmountSayingWhy) {
    for (const char* lang : {"fr", "ar"}) {
        // A list and not one optional, so that a save reported twice would be noticed.
        std::vector<InstPayment> saved;
        InstPaymentSheet sheet(std::nullopt, QString::fromLatin1(lang), QStringLiteral("MRU"), clock);
        sheet.onSaved([&saved](InstPayment p) { saved.push_back(std::move(p)); });
        sheet.labelField()->setText(QStringLiteral("Avance"));
        // "." is made only of characters that an amount may hold, yet it is no number; "0" is a
        // number but not above 0.
        for (const char* bad : {"", "1.2.3", "0", "."}) {
            sheet.amountField()->setText(QString::fromLatin1(bad));
            sheet.save();
            EXPECT_TRUE(saved.empty()) << lang << " '" << bad << "'";
            EXPECT_EQ(sheet.amountField()->errorText(), L::t(QString::fromLatin1(lang), "amount_positive")) << lang << " '" << bad << "'";
            EXPECT_EQ(sheet.labelField()->text(), QStringLiteral("Avance"));
        }
        sheet.amountField()->setText(QStringLiteral("12.5"));
        sheet.save();
        ASSERT_EQ(saved.size(), 1u) << lang;
        EXPECT_DOUBLE_EQ(saved[0].amount, 12.5);
        EXPECT_EQ(saved[0].label, QStringLiteral("Avance"));
    }
}

// The action buttons are as wide as their whole label in every language (a label measured in whole
// pixels was cut short by a fraction: "Imprim…").
TEST_F(InstDocumentDetailTest, TheActionsShowTheirWholeLabels) {
    put(keys::instDocuments, kQuote);
    // Has to be the font the buttons paint their labels with, or the widths below measure
    // something else. The metrics are fractional because rounding the advance to whole pixels is
    // what lost the last letter.
    const QFontMetricsF metrics(kavlo::kitFont(12, 700));
    for (const char* lang : {"fr", "ar", "en"}) {
        InstDocumentDetail* page = open("q1", QString::fromLatin1(lang));
        const QList<InstActionButton*> buttons = page->findChildren<InstActionButton*>();
        ASSERT_EQ(buttons.size(), 5) << lang;  // approve, reject, convert, print, share
        for (const InstActionButton* b : buttons) {
            // 16 + 18 + 8 before the text and 16 after it, as the button paints.
            EXPECT_GE(b->width() - 58, metrics.horizontalAdvance(b->accessibleName())) << lang << " " << b->accessibleName().toStdString();
        }
        nav.pop();
    }
}

// On an Arabic page a text in another script (a payment's label, a line's description) still starts
// at the right, beside its mark or icon, never at the far end of its row.
TEST_F(InstDocumentDetailTest, ALatinTextOnAnArabicPageStartsAtTheRight) {
    put(keys::instDocuments, kQuote);
    nav.setLayoutDirection(Qt::RightToLeft);
    InstDocumentDetail* page = open("q1", QStringLiteral("ar"));
    for (const char* name : {"instPaymentLabel", "instDetailLine"}) {
        QLabel* text = page->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(text, nullptr) << name;
        // The label has to be much wider than its text, otherwise left and right alignment would
        // look nearly alike and the check below would prove nothing.
        ASSERT_GT(text->width(), 3 * text->sizeHint().width()) << name << ": as wide as its row";
        const QImage picture = text->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The corner pixel stands for the background, and each pixel that differs from it counts
        // as text.
        const QRgb background = picture.pixel(0, 0);
        int leftmost = picture.width();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != background) leftmost = std::min(leftmost, x);
        // The text takes less than a third of the label, so drawn from the right it begins beyond
        // two thirds of the width, and drawn from the left it would begin near 0.
        EXPECT_GT(leftmost, picture.width() / 2) << name << ": drawn from the right";
    }
    nav.setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
