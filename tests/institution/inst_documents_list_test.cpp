// The quotes and invoices lists: which stored documents a list shows and in which order, the two
// figures, the state of each row's badge, the search (run away from the window), and the screen
// reading the list again when a document's page closes.

#include "institution/core/inst_documents.h"
#include "institution/core/inst_documents_list.h"
#include "institution/ui/inst_document_detail.h"
#include "institution/ui/inst_documents_list.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "navigation/navigator.h"
#include "storage/local_store.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_theme.h"
#include "wait.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <QLabel>
#include <QStackedLayout>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
namespace keys = kavlo::books::keys;

// Five invoices, two quotes, a trashed invoice and an unreadable one ("qty" stored as a text).
const char* const kStored = R"([
 {"id":"i1","docNo":"SI-000001","docType":"invoice","serial":"2025-0001","status":"sent","clientName":"Atlas","clientPhone":"","projectName":"P-7","issueDate":"2025-03-01T10:00:00","lines":[{"kind":"service","description":"Audit","qty":1,"unit":"","unitPrice":100}],"taxRate":10,"paymentMode":"full","payments":[{"id":"p1","label":"x","amount":110,"paidDate":"2025-03-02T00:00:00","note":""}],"notes":""},
 {"id":"i2","docNo":"SI-000002","docType":"invoice","serial":"","status":"draft","clientName":"Biruni","clientPhone":"","projectName":"","issueDate":"2025-05-01T10:00:00","lines":[{"kind":"service","description":"Audit","qty":1,"unit":"","unitPrice":100}],"taxRate":10,"paymentMode":"full","payments":[{"id":"p1","label":"x","amount":50,"paidDate":"2025-05-02T00:00:00","note":""}],"notes":""},
 {"id":"i3","docNo":"SI-000003","docType":"invoice","serial":"","status":"cancelled","clientName":"","clientPhone":"","projectName":"","issueDate":"2025-04-01T10:00:00","lines":[{"kind":"service","description":"Repair","qty":2,"unit":"h","unitPrice":20}],"taxRate":0,"paymentMode":"full","payments":[],"notes":""},
 {"id":"i4","docNo":"SI-000004","docType":"invoice","serial":"","status":"trashed","clientName":"Gone","clientPhone":"","projectName":"","issueDate":"2025-06-01T10:00:00","lines":[],"taxRate":0,"paymentMode":"full","payments":[],"notes":""},
 {"id":"i5","docNo":"SI-000005","docType":"invoice","clientName":"Broken","issueDate":"2025-07-01T10:00:00","lines":[{"kind":"service","qty":"2"}]},
 {"id":"q1","docNo":"QT-000001","docType":"quote","serial":"","status":"converted","clientName":"Atlas","clientPhone":"","projectName":"","issueDate":"2025-02-01T10:00:00","lines":[],"taxRate":0,"paymentMode":"full","payments":[],"notes":""},
 {"id":"q2","docNo":"QT-000002","docType":"quote","clientName":"Cordoba","issueDate":"2025-02-05T10:00:00","lines":[{"kind":"service","description":"Plan","qty":1,"unit":"","unitPrice":300}]}
])";

class InstDocumentsListTest : public kavlo_test::StoreTest {
protected:
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // Parses afresh at each call and keeps the stored order, invoices i1 to i5 first. The search
    // test finds a row's map by that position.
    std::vector<Json> storedRows() { return json::parse(std::string_view(kStored))->get<std::vector<Json>>(); }
    // Rows are passed around as indexes into listing.rows, so they mean something only together
    // with the listing they were made from.
    static QStringList ids(const DocumentListing& listing, const std::vector<std::size_t>& rows) {
        QStringList out;
        for (std::size_t i : rows) out << listing.rows[i].id;
        return out;
    }
};

TEST_F(InstDocumentsListTest, AListHoldsItsTypeNewestFirstWithoutTrashedOrUnreadableDocuments) {
    struct Case {
        const char* type;
        QStringList ids;
        QStringList badges;  // the badge's state word, row by row
        double total;
    };
    // The trashed i4 and the unreadable i5 carry the latest dates, so a leak would put them at the
    // top. The invoice total adds 100 + 10 % for i1 and for i2, and 2 × 20 for the cancelled i3:
    // 260. The quote q2 has no stored status and shows as a draft.
    const Case cases[] = {
        // Paid with tax 10 % on 100 and 110 received; partly paid with 50; a cancelled invoice
        // still shows its payment state.
        {"invoice", {"i2", "i3", "i1"}, {"partial", "unpaid", "paid"}, 110 + 110 + 40},
        {"quote", {"q2", "q1"}, {"draft", "converted"}, 300},
    };
    const std::vector<Json> stored = storedRows();
    for (const Case& c : cases) {
        const DocumentListing listing = documentListing(stored, QString::fromLatin1(c.type), clock);
        QStringList shown, badges;
        for (const DocumentListRow& row : listing.rows) {
            shown << row.id;
            // The flag picks what the badge speaks of: a quote shows its status, an invoice its
            // payment state. So the cancelled i3 reads "unpaid".
            badges << documentBadgeState(row, listing.docType == QLatin1String("quote"));
        }
        EXPECT_EQ(shown, c.ids) << c.type;
        EXPECT_EQ(badges, c.badges) << c.type;
        EXPECT_DOUBLE_EQ(listing.total, c.total) << c.type;
    }
}

TEST_F(InstDocumentsListTest, TheSearchReadsTheMapSerialClientProjectAndPaymentState) {
    // The stored rows are a temporary that is gone after this statement, so whatever the listing
    // needs for the searches below it must hold itself.
    const DocumentListing listing = documentListing(storedRows(), QStringLiteral("invoice"), clock);
    struct Case {
        const char* query;
        QStringList ids;
    };
    // All words of a query must be found in the same document. "biruni paid" finds nothing because
    // Biruni's invoice is only partly paid, while "biruni partial" finds it.
    const Case cases[] = {
        {"", {"i2", "i3", "i1"}},
        {"   ", {"i2", "i3", "i1"}},
        {"unpaid", {"i3"}},
        // "paid" is inside "unpaid" too.
        {"paid", {"i3", "i1"}},
        {"partial", {"i2"}},
        {"2025-0001", {"i1"}},
        {"p-7", {"i1"}},
        {"atlas", {"i1"}},
        {"biruni partial", {"i2"}},
        {"biruni paid", {}},
        // A number in another form, and Arabic-Indic digits in the query.
        {"SI2", {"i2"}},
        {"si 3", {"i3", "i1"}},  // "si" and "3" are words of both
        {"SI-000003", {"i3"}},
        {"٢٠٢٥-٠٠٠١", {"i1"}},
        {"cancelled", {"i3"}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(listing, matchingDocumentRows(listing, QString::fromUtf8(c.query))), c.ids) << c.query;
        // The same rule as every other list's search of a record.
        for (const DocumentListRow& row : listing.rows) {
            // Turns an id into its position in the stored text: "i3" gives 3, and 3 - 1 = 2 is the
            // third object. This works only while the invoices stand first in kStored and in the
            // order of their numbers.
            const Json map = storedRows()[std::size_t(row.id.mid(1).toInt() - 1)];
            // The listing prepares each row's search data once, while the other way searches the
            // full map at every call. Both must agree for every query and row here, the ones that
            // do not match included.
            EXPECT_EQ(RecordSearch::matches(row.search, RecordSearch::query(QString::fromUtf8(c.query))),
                      RecordSearch::matches(map, QString::fromUtf8(c.query), RecordSearch::defaultFields(),
                                            {row.serial, row.clientName, row.projectName, row.paymentState, row.status}))
                << c.query << " " << row.id.toStdString();
        }
    }
}

// A list of three parts and a bit: the stored rows above again and again, under fresh ids and
// dates that go round (so equal dates meet across parts), with the trashed and the unreadable ones
// among them.
std::vector<Json> longStoredList(const std::vector<Json>& templates, int count) {
    std::vector<Json> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        Json d = templates[std::size_t(i) % templates.size()];
        d["id"] = "d" + std::to_string(i);
        // The month runs from 01 to 12 and starts over: row 0 gets 01, row 13 gets 02. With seven
        // templates against twelve months each template meets every month, so many rows share a
        // date and their order among themselves is tested too.
        d["issueDate"] = QStringLiteral("2025-%1-01T10:00:00").arg(1 + i % 12, 2, 10, QLatin1Char('0')).toStdString();
        out.push_back(std::move(d));
    }
    return out;
}

TEST_F(InstDocumentsListTest, ALongListLoadedInPartsIsTheListBuiltWhole) {
    const std::vector<Json> stored = longStoredList(storedRows(), 13001);
    put(keys::instDocuments, Json(stored).dump());
    for (const char* type : {"invoice", "quote"}) {
        const QString docType = QString::fromLatin1(type);
        // Built in one go from the same rows, as the measure for the list that is read in parts.
        const DocumentListing expected = documentListing(stored, docType, clock);
        // The newest thousand stored alone, as they are handed over first.
        const DocumentListing newest = documentListing(std::span<const Json>(stored).subspan(stored.size() - 1000), docType, clock);
        std::vector<std::shared_ptr<const DocumentListing>> handed;
        const std::shared_ptr<const DocumentListing> loaded =
            awaited(loadDocumentListing(*context.books, docType, clock, [&](std::shared_ptr<const DocumentListing> part) {
                handed.push_back(std::move(part));
            }));
        ASSERT_TRUE(loaded) << type;
        EXPECT_TRUE(loaded->whole) << type;
        // An empty query matches all rows in list order, so this compares the full order,
        // including that of rows with equal dates.
        EXPECT_EQ(ids(*loaded, matchingDocumentRows(*loaded, {})), ids(expected, matchingDocumentRows(expected, {}))) << type;
        EXPECT_DOUBLE_EQ(loaded->total, expected.total) << type;
        // "broken" is the client of the unreadable invoice, so it must find nothing in either
        // listing.
        for (const char* query : {"atlas", "partial", "2025-0001", "SI-000002", "broken"})
            EXPECT_EQ(ids(*loaded, matchingDocumentRows(*loaded, QString::fromLatin1(query))),
                      ids(expected, matchingDocumentRows(expected, QString::fromLatin1(query))))
                << type << " " << query;
        // The list is read in several parts, but the callback gets a listing just once, early on.
        // The finished one comes as the result.
        ASSERT_EQ(handed.size(), 1u) << type;
        EXPECT_FALSE(handed[0]->whole) << type;
        EXPECT_EQ(ids(*handed[0], matchingDocumentRows(*handed[0], {})), ids(newest, matchingDocumentRows(newest, {}))) << type;
        // The early listing's total covers its own rows alone, so it must not be shown as the
        // figure of the whole list; whole is false to tell the two apart.
        EXPECT_DOUBLE_EQ(handed[0]->total, newest.total) << type;
    }
    // The unreadable and trashed rows are left out of every part.
    const std::shared_ptr<const DocumentListing> invoices = awaited(loadDocumentListing(*context.books, QStringLiteral("invoice"), clock));
    // 1857 rounds of seven give three invoices each; the last two rows begin a round (i1, i2).
    EXPECT_EQ(invoices->rows.size(), 1857u * 3 + 2);
}

TEST_F(InstDocumentsListTest, AListOfOnePartIsHandedOverWholeOnly) {
    put(keys::instDocuments, kStored);
    int handed = 0;
    const auto loaded = awaited(loadDocumentListing(*context.books, QStringLiteral("invoice"), clock,
                                                    [&](std::shared_ptr<const DocumentListing>) { ++handed; }));
    // The result itself follows at once for a short list, so an early listing would only be the
    // same rows twice.
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(ids(*loaded, matchingDocumentRows(*loaded, {})), (QStringList{"i2", "i3", "i1"}));
}

class InstDocumentsScreenTest : public InstDocumentsListTest {
protected:
    InstDocumentsScreenTest() {
        nav.resize(900, 700);
        nav.push(new QWidget);  // the module's root under the list
        // isVisible() is true for a child only when its ancestors are shown as well, so the
        // visibility checks in the tests need this window on screen.
        nav.show();
    }
    // Returns once the list has loaded and filtered. A test that wants to see the states before
    // that has to build the list itself.
    InstDocumentsList* open(const char* type) {
        InstDocumentsListInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.docType = QString::fromLatin1(type);
        in.language = QStringLiteral("en");
        in.currency = QStringLiteral("MRU");
        // Called when a row is opened, after open() has returned. It captures the fixture and not
        // the locals of this function, which are gone by then.
        in.detailPage = [this](const QString& id) -> QWidget* {
            InstDocumentDetailInputs d;
            d.books = context.books.get();
            d.clock = &clock;
            d.documentId = id;
            d.language = QStringLiteral("en");
            d.currency = QStringLiteral("MRU");
            d.actor = QStringLiteral("owner");
            return new InstDocumentDetail(std::move(d));
        };
        auto* list = new InstDocumentsList(std::move(in));
        nav.push(list);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a pointer.
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return !list->loading() && !list->filtering(); }));
        return list;
    }
    // The pages of the stack are known by position: 1 is the empty state, 2 the list with its
    // search.
    static int shownPane(InstDocumentsList* list) { return list->findChild<QStackedLayout*>()->currentIndex(); }
    // The pages point at the books and the clock of the base fixture. As a member of the derived
    // class, nav is destroyed before both.
    Navigator nav;
};

TEST_F(InstDocumentsScreenTest, ATypeWithOnlyTrashedDocumentsShowsItsEmptyState) {
    // The store is not empty, but its one invoice is in the trash, so the empty state must depend
    // on the rows shown and not on the rows stored.
    put(keys::instDocuments, R"([{"id":"x","docType":"invoice","status":"trashed","issueDate":"2025-01-01"}])");
    InstDocumentsList* list = open("invoice");
    EXPECT_EQ(shownPane(list), 1);
    EXPECT_TRUE(list->findChild<KavloEmptyState*>(QStringLiteral("instDocumentsEmpty"))->isVisible());
}

TEST_F(InstDocumentsScreenTest, TypingFiltersTheRowsAndTheFiguresStayOverEveryDocument) {
    put(keys::instDocuments, kStored);
    InstDocumentsList* list = open("invoice");
    ASSERT_EQ(shownPane(list), 2);
    EXPECT_EQ(ids(*list->listing(), list->shownRows()), (QStringList{"i2", "i3", "i1"}));
    list->setQuery(QStringLiteral("atl"));
    // Follows the first query without a wait in between, as in fast typing. The rows must end up
    // being those of the last query.
    list->setQuery(QStringLiteral("atlas"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !list->filtering(); }));
    EXPECT_EQ(ids(*list->listing(), list->shownRows()), (QStringList{"i1"}));
    // The filter narrows only the shown rows. The listing keeps all three invoices, and the
    // figures are taken from it.
    EXPECT_EQ(list->listing()->rows.size(), 3u);
    list->setQuery(QStringLiteral("zzz"));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !list->filtering(); }));
    EXPECT_TRUE(list->shownRows().empty());
    EXPECT_EQ(shownPane(list), 2);  // the search with its hint, not the list's empty state
}

TEST_F(InstDocumentsScreenTest, ALongListShowsItsNewestRowsFirstAndItsFiguresOnceWhole) {
    const std::vector<Json> stored = longStoredList(storedRows(), 13001);
    put(keys::instDocuments, Json(stored).dump());
    // Built here and not through open(), which waits for the full load and would miss the early
    // rows.
    InstDocumentsListInputs in;
    in.books = context.books.get();
    in.clock = &clock;
    in.docType = QStringLiteral("invoice");
    in.language = QStringLiteral("en");
    in.currency = QStringLiteral("MRU");
    auto* list = new InstDocumentsList(std::move(in));
    nav.push(list);
    std::size_t shownEarly = 0;
    bool figuresEarly = false;
    // The condition is asked again and again while the list loads, so it also serves to note what
    // shows in between. If the early rows were never met, shownEarly would stay 0 and the check
    // below would fail.
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        if (list->loading() && !list->filtering() && !list->shownRows().empty()) {
            shownEarly = list->shownRows().size();
            // The figures may not exist yet, hence the null check. |= keeps a single sighting,
            // even if a later look finds them hidden.
            if (QWidget* figures = list->findChild<QWidget*>(QStringLiteral("instDocumentsFigures"))) figuresEarly |= figures->isVisible();
        }
        return !list->loading() && !list->filtering();
    }));
    // The rows of the newest thousand stored, shown while the rest were read, without the figures.
    EXPECT_EQ(shownEarly, documentListing(std::span<const Json>(stored).subspan(stored.size() - 1000), QStringLiteral("invoice"), clock).rows.size());
    EXPECT_FALSE(figuresEarly);
    EXPECT_EQ(list->shownRows().size(), 1857u * 3 + 2);
    EXPECT_TRUE(list->findChild<QWidget*>(QStringLiteral("instDocumentsFigures"))->isVisible());
}

TEST_F(InstDocumentsScreenTest, ADocumentTrashedOnItsPageIsGoneWhenTheListShowsAgain) {
    put(keys::instDocuments, kStored);
    put(keys::instStockBaseline, "1");
    InstDocumentsList* list = open("invoice");
    // The argument is a position in the shown rows, and the newest invoice i2 stands first.
    list->openRow(0);  // i2
    InstDocumentDetail* page = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        // The cast gives null while the list is still on top, so the condition also waits for the
        // page to be pushed.
        page = qobject_cast<InstDocumentDetail*>(nav.top());
        return page && !page->loading();
    }));
    ASSERT_TRUE(page->document());
    EXPECT_EQ(page->document()->id, QStringLiteral("i2"));
    // The trash as the page does it, its question answered.
    const auto done = awaited(trashDocument(DocBooks{*context.books, clock}, QStringLiteral("i2"), QStringLiteral("owner"), asShownEdit(*page->document())));
    ASSERT_TRUE(done);
    nav.pop(QVariant(true));
    // Waiting for two rows and not just for the end of loading, because the list may not have
    // started to read again when pop() returns.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return nav.top() == list && list->listing()->rows.size() == 2 && !list->filtering(); }));
    EXPECT_EQ(ids(*list->listing(), list->shownRows()), (QStringList{"i3", "i1"}));
}

}  // namespace

namespace {

// The list and a document's page in Arabic (right to left) and French; with KAVLO_INST_DOC_SHOTS set,
// their pictures are kept there.
TEST_F(InstDocumentsScreenTest, TheListAndAPageSpeakTheirLanguage) {
    put(keys::instDocuments, kStored);
    const QString shots = qEnvironmentVariable("KAVLO_INST_DOC_SHOTS");
    // Pictures to look at show the program's own look: its theme's scroll bars and controls.
    if (!shots.isEmpty()) applyKavloTheme(KavloTheme::desktop());
    for (const char* code : {"ar", "fr"}) {
        const QString lang = QString::fromLatin1(code);
        // Set on the navigator before the pages are pushed, so that they take their direction from
        // it.
        nav.setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        InstDocumentsListInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.docType = QStringLiteral("invoice");
        in.language = lang;
        in.currency = QStringLiteral("MRU");
        auto* list = new InstDocumentsList(std::move(in));
        nav.push(list);
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !list->loading() && !list->filtering(); }));
        QLabel* title = nullptr;
        // The title is found by its translated text, so a missing title and one in the wrong
        // language both fail here.
        for (QLabel* l : list->findChildren<QLabel*>())
            if (l->text() == KavloLocalizations::t(lang, "inst_invoices")) title = l;
        EXPECT_NE(title, nullptr) << code;
        EXPECT_EQ(list->shownRows().size(), 3u) << code;

        InstDocumentDetailInputs d;
        d.books = context.books.get();
        d.clock = &clock;
        d.documentId = QStringLiteral("i2");
        d.language = lang;
        d.currency = QStringLiteral("MRU");
        auto* page = new InstDocumentDetail(std::move(d));
        nav.push(page);
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return !page->loading(); }));
        // i2 has 50 paid of 110, so its badge must show the translated word for partly paid.
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("instDetailBadge"))->text(), KavloLocalizations::t(lang, "st_partial")) << code;
        if (!shots.isEmpty()) {
            // The page covers the list, so the list is brought to the front for its picture.
            // settle() comes before each grab() to let the switch take effect.
            nav.setCurrentWidget(list);
            kavlo_test::settle();
            list->grab().save(shots + QStringLiteral("/inst_invoices_%1.png").arg(lang));
            nav.setCurrentWidget(page);
            kavlo_test::settle();
            page->grab().save(shots + QStringLiteral("/inst_invoice_page_%1.png").arg(lang));
        }
        // The first pop removes the page and the second the list, which leaves the root alone for
        // the next language.
        nav.pop();
        nav.pop();
    }
}

}  // namespace
