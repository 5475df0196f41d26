// The institution's documents kept as their stored texts until reached: a write finds the document
// it changes by its stored id and parses it alone, an official serial reads the serials from the
// texts, the read started at the module's open serves the invoices list, and a list or a write after
// a pull sees what the pull brought.

#include "institution/core/inst_documents.h"
#include "institution/core/inst_documents_list.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"

#include "../services/store_fixture.h"
#include "awaited.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kavlo::institution;
using kavlo::Result;
using kavlo_test::awaited;
namespace keys = kavlo::books::keys;

class InstDocumentsReadTest : public kavlo_test::StoreTest {
protected:
    DocBooks in{*context.books, clock};

    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    std::vector<Json> storedRows() {
        return json::parse(context.store.of(keys::instDocuments).getString(keys::instDocuments.name()).value_or("[]"))
            ->get<std::vector<Json>>();
    }
    std::size_t unread() { return context.books->list(keys::instDocuments).list().rows.unreadCount(); }
    // The documents read on workers into the books, as a screen's first use reads them.
    void readDocuments() {
        ASSERT_TRUE(awaited([](kavlo::books::Books& books) -> QCoro::Task<bool> {
            co_await loadDocuments(books);
            co_return true;
        }(*context.books)));
    }

    // `count` invoices of one service line, numbered in order, every third with a serial.
    static std::vector<Json> invoices(int count) {
        std::vector<Json> rows;
        for (int i = 1; i <= count; ++i) {
            InstDocument d;
            d.id = QStringLiteral("doc-%1").arg(i);
            d.docNo = QStringLiteral("SI-%1").arg(i, 6, 10, QLatin1Char('0'));
            d.docType = QStringLiteral("invoice");
            d.serial = i % 3 == 0 ? QStringLiteral("2024-%1").arg(i, 4, 10, QLatin1Char('0')) : QString();
            d.clientName = QStringLiteral("Client %1").arg(i);
            d.issueDate = QStringLiteral("2024-02-%1T10:00:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            InstDocLine line;
            line.description = QStringLiteral("Audit");
            line.unitPrice = 10 * i;
            d.lines.push_back(line);
            rows.push_back(d.toMap());
        }
        return rows;
    }
    void storeInvoices(int count) {
        put(keys::instDocuments, RecordList::encodeRows(invoices(count)));
        put(keys::instStockBaseline, "1");
    }

    static QStringList idsOf(const DocumentListing& listing) {
        QStringList out;
        for (const DocumentListRow& row : listing.rows) out << row.id;
        return out;
    }
    // The invoices as a device reading the store afresh lists them.
    DocumentListing freshListing() {
        kavlo::books::Books fresh(context.store);
        return *awaited(loadDocumentListing(fresh, QStringLiteral("invoice"), clock));
    }
};

TEST_F(InstDocumentsReadTest, AWriteParsesOnlyTheDocumentItChanges) {
    storeInvoices(30);
    readDocuments();
    ASSERT_EQ(unread(), 30u);
    const std::vector<Json> before = storedRows();

    // An edit of one stored invoice, then a new invoice: numbered after the highest stored number.
    const Result<InstDocument, DocRefusal> edited = awaited(saveDocumentEdit(
        in, QStringLiteral("doc-7"),
        [](const std::optional<InstDocument>& stored) -> Result<InstDocument, DocRefusal> {
            InstDocument d = *stored;
            d.notes = QStringLiteral("checked");
            return d;
        },
        QStringLiteral("owner")));
    ASSERT_TRUE(edited);
    InstDocument fresh = InstDocument::make(QStringLiteral("invoice"), clock);
    fresh.clientName = QStringLiteral("Walk-in");
    const Result<InstDocument, DocRefusal> added = awaited(upsertDocument(in, fresh));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->docNo, QStringLiteral("SI-000031"));

    // Only the edited row was parsed; the others are still their stored texts.
    EXPECT_EQ(unread(), 29u);
    const std::vector<Json> after = storedRows();
    ASSERT_EQ(after.size(), 31u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i == 6) continue;
        EXPECT_EQ(after[i], before[i]) << i;
    }
    EXPECT_EQ(after[6]["notes"], "checked");
    EXPECT_EQ(after[6]["modifiedBy"], "owner");
    EXPECT_EQ(after[6]["docNo"], "SI-000007");
    EXPECT_EQ(after[30]["id"], fresh.id.toStdString());
}

TEST_F(InstDocumentsReadTest, ADocumentIsFoundByItsStoredIdWithoutParsingTheOthers) {
    // The first document's payment holds the id of the last: only a document's own id names it.
    put(keys::instDocuments, R"([{"id":"p-1","docType":"invoice","clientName":"Decoy","payments":[{"id":"x-9","label":"","amount":1,"note":""}]},)"
                             R"({"id":42,"docType":"invoice","clientName":"Number"},)"
                             R"({"id":"é-7","docType":"invoice","clientName":"Accent"},)"
                             R"({"id":"a\"b","docType":"invoice","clientName":"Quoted"},)"
                             R"({"id":"x-9","docType":"invoice","clientName":"Real"}])");
    readDocuments();
    struct Case {
        QString id;
        const char* client;  // nullptr: no document
        std::size_t parsed;  // rows parsed by the look-up
    };
    const Case cases[] = {
        {QStringLiteral("x-9"), "Real", 1},
        // An id stored as a number is found as the text it reads as; such a document cannot be read.
        {QStringLiteral("42"), nullptr, 1},
        {QStringLiteral("é-7"), "Accent", 1},
        {QStringLiteral("a\"b"), "Quoted", 1},
        {QStringLiteral("nope"), nullptr, 0},
        {QString(), nullptr, 0},
        {QStringLiteral("x-9"), "Real", 0},  // parsed already
    };
    for (const Case& c : cases) {
        const std::size_t before = unread();
        const std::optional<InstDocument> found = documentById(in, c.id);
        EXPECT_EQ(found.has_value(), c.client != nullptr) << c.id.toStdString();
        if (found) EXPECT_EQ(found->clientName, QString::fromUtf8(c.client)) << c.id.toStdString();
        EXPECT_EQ(before - unread(), c.parsed) << c.id.toStdString();
    }
    EXPECT_EQ(unread(), 1u);  // the decoy was never parsed
}

TEST_F(InstDocumentsReadTest, AnOfficialSerialPassesOverTheSerialsOfDocumentsNotParsed) {
    // Numbered, as stored documents are: a write numbers those that are not (and so parses them).
    put(keys::instDocuments, R"([{"id":"a","docNo":"SI-000001","docType":"invoice","serial":"2024-0001"},)"
                             R"({"id":"b","docNo":"SI-000002","docType":"invoice","serial":"2024-0002"},)"
                             R"({"id":"c","docNo":"QT-000001","docType":"quote","serial":"DEV-2024-0001"},)"
                             R"({"id":"d","docNo":"SI-000003","docType":"invoice"}])");
    put(keys::orgInfo, R"({"name":"Atlas","nextSerial":"1","nextQuoteSerial":"1"})");
    readDocuments();
    struct Case {
        const char* type;
        const char* serial;
    };
    const Case cases[] = {{"invoice", "2024-0003"}, {"quote", "DEV-2024-0002"}, {"invoice", "2024-0004"}};
    for (const Case& c : cases) {
        InstDocument d = InstDocument::make(QString::fromLatin1(c.type), clock);
        const Result<QString, DocRefusal> serial = awaited(assignSerial(in, d));
        ASSERT_TRUE(serial) << c.serial;
        EXPECT_EQ(*serial, QString::fromLatin1(c.serial));
    }
    // The serials were read from the texts: no stored document was parsed for them.
    EXPECT_EQ(unread(), 4u);
    // A stored document without a serial takes its own, written into its row.
    InstDocument stored = *documentById(in, QStringLiteral("d"));
    ASSERT_TRUE(awaited(assignSerial(in, stored)));
    EXPECT_EQ(stored.serial, QStringLiteral("2024-0005"));
    EXPECT_EQ(storedRows()[3]["serial"], "2024-0005");
}

TEST_F(InstDocumentsReadTest, TheListAndAWriteAfterAPullSeeWhatThePullBrought) {
    storeInvoices(12);
    // Read from the module's open; the list asked at once waits for that read and lists every invoice.
    readDocumentsAhead(*context.books);
    const std::shared_ptr<const DocumentListing> first = awaited(loadDocumentListing(*context.books, QStringLiteral("invoice"), clock));
    EXPECT_EQ(first->rows.size(), 12u);
    EXPECT_EQ(idsOf(*first), idsOf(freshListing()));

    // A save kept in the books, then a pull that brings another device's invoice beside it.
    InstDocument mine = InstDocument::make(QStringLiteral("invoice"), clock);
    mine.clientName = QStringLiteral("Mine");
    mine.issueDate = QStringLiteral("2024-03-05T14:07:09.120");
    ASSERT_TRUE(awaited(upsertDocument(in, mine)));
    std::vector<Json> pulled = storedRows();
    InstDocument theirs = InstDocument::make(QStringLiteral("invoice"), clock);
    theirs.clientName = QStringLiteral("Theirs");
    theirs.docNo = QStringLiteral("SI-000014");
    theirs.issueDate = QStringLiteral("2024-03-06T09:00:00.000");
    pulled.push_back(theirs.toMap());
    context.store.of(keys::instDocuments)
        .setStringFromServer(keys::instDocuments.name(), RecordList::encodeRows(pulled), QStringLiteral("2024-03-05T14:07:10.000"));
    kavlo_test::settle();

    const std::shared_ptr<const DocumentListing> afterPull =
        awaited(loadDocumentListing(*context.books, QStringLiteral("invoice"), clock));
    const DocumentListing fresh = freshListing();
    EXPECT_EQ(idsOf(*afterPull), idsOf(fresh));
    EXPECT_DOUBLE_EQ(afterPull->total, fresh.total);
    ASSERT_EQ(afterPull->rows.size(), 14u);
    EXPECT_EQ(afterPull->rows.front().id, theirs.id);

    // The next write keeps the pulled invoice and numbers past it.
    InstDocument next = InstDocument::make(QStringLiteral("invoice"), clock);
    next.clientName = QStringLiteral("Next");
    const Result<InstDocument, DocRefusal> written = awaited(upsertDocument(in, next));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->docNo, QStringLiteral("SI-000015"));
    const std::vector<Json> rows = storedRows();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[13]["id"], theirs.id.toStdString());
    EXPECT_EQ(rows[12]["id"], mine.id.toStdString());
}

}  // namespace
