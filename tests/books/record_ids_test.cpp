// Record ids are read one way (json::idOf, json::IdMatch): a text as it is, a number in its text
// form, nothing for the other kinds; and a record a screen saw is found again one way
// (books::locate), even when the list moved meanwhile.

#include "books/records.h"
#include "debt/core/debt_book_view.h"
#include "debtbook/core/debt_book.h"
#include "payments/core/payment_boxes.h"
#include "stock/core/stock_batches.h"
#include "utils/json_util.h"

#include <gtest/gtest.h>

namespace {

Json j(const char* text) { return Json::parse(text); }

}  // namespace

TEST(RecordIds, AnIdReadsTheSameWhateverItIsStoredAsAndWhoeverReadsIt) {
    struct Case {
        const char* record;
        const char* id;
    };
    const Case cases[] = {
        {R"({"id":"a_1"})", "a_1"},
        {R"({"id":"12"})", "12"},
        {R"({"id":12})", "12"},
        {R"({"id":0})", "0"},
        {R"({"id":-3})", "-3"},
        {R"({"id":12.5})", "12.5"},
        {R"({"id":"Ré_1"})", "Ré_1"},
        {R"({"id":true})", "true"},
        {R"({"id":""})", ""},
        {R"({"id":null})", ""},
        {R"({"id":[1]})", ""},
        {R"({"id":{"n":1}})", ""},
        {R"({"name":"no id"})", ""},
        {R"(["id"])", ""},
        {R"("id")", ""},
    };
    for (const Case& c : cases) {
        Json record = j(c.record);
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(json::idOf(record), id) << c.record;
        // The readers of records that hold ids read it the same way.
        EXPECT_EQ(kavlo::stock::StockBatchRecord(record).id(), id) << "lot: " << c.record;
        EXPECT_EQ(kavlo::payments::BankAccount::fromJson(record).id, id) << "bank account: " << c.record;
        if (record.is_object()) EXPECT_EQ(kavlo::books::StaffAccountRecord(record).id(), id) << "staff account: " << c.record;
        if (!id.isEmpty()) {
            EXPECT_EQ(kavlo::books::recordRefKey(record), id) << c.record;
            EXPECT_EQ(kavlo::debt::recordKey(record), id) << c.record;
        }
    }
}

TEST(RecordIds, AMatchComparesInTextFormAndNeverMatchesNoId) {
    struct Case {
        const char* record;
        const char* wanted;
        bool matches;
    };
    const Case cases[] = {
        {R"({"id":"a_1"})", "a_1", true},
        {R"({"id":"a_1"})", "a_2", false},
        {R"({"id":"a_1"})", "A_1", false},
        {R"({"id":12})", "12", true},
        {R"({"id":"12"})", "12", true},
        {R"({"id":12})", "13", false},
        // A whole number stored with a fraction reads as it is written.
        {R"({"id":12.0})", "12.0", true},
        {R"({"id":12.0})", "12", false},
        {R"({"id":"Ré_1"})", "Ré_1", true},
        {R"({"id":"Ré_1"})", "Re_1", false},
        // An empty id is no id: it finds nothing, not the records without one.
        {R"({"id":""})", "", false},
        {R"({"name":"x"})", "", false},
        {R"({"id":null})", "null", false},
        {R"({"id":[12]})", "[12]", false},
        {R"("a_1")", "a_1", false},
    };
    for (const Case& c : cases) {
        const Json record = j(c.record);
        const QString wanted = QString::fromUtf8(c.wanted);
        EXPECT_EQ(json::IdMatch(wanted)(record), c.matches) << c.record << " ~ " << c.wanted;
        EXPECT_EQ(json::hasId(record, wanted), c.matches) << c.record << " ~ " << c.wanted;
        EXPECT_EQ(json::IdMatch(wanted).empty(), wanted.isEmpty());
    }
    // A member that holds another record's id is matched the same way.
    const json::IdMatch onSale(QStringLiteral("12"), "invoiceId");
    EXPECT_TRUE(onSale(j(R"({"invoiceId":12,"id":"e1"})")));
    EXPECT_TRUE(onSale(j(R"({"invoiceId":"12"})")));
    EXPECT_FALSE(onSale(j(R"({"id":12})")));
}

TEST(RecordIds, AnIdStoredAsANumberIsFoundAndWrittenBackAsItWas) {
    // The debt book finds an entry by the id its statement read; a number id is found and kept.
    Json account = j(R"({"name":"Sara","balances":{"MRU":10},
                         "transactions":[{"id":7,"amount":10,"note":"old","date":"2024-03-01T10:00:00","kind":"book"}]})");
    const QString read = json::idOf(account["transactions"][0]);
    ASSERT_EQ(read, QStringLiteral("7"));
    const QDateTime when(QDate(2024, 3, 2), QTime(9, 0));
    EXPECT_EQ(kavlo::debtbook::DebtBook::editEntry(account, read, when, QStringLiteral("new"), true, 15), std::nullopt);
    const Json& entry = account["transactions"][0];
    EXPECT_EQ(json::text(entry, "note"), QStringLiteral("new"));
    EXPECT_TRUE(entry["id"].is_number_integer());
    EXPECT_EQ(json::dump(entry["id"]), "7");
    // No id, or one that is not there: nothing is changed.
    EXPECT_EQ(kavlo::debtbook::DebtBook::editEntry(account, QString(), when, QStringLiteral("x"), true, 1),
              kavlo::debtbook::EntryRefusal::notFound);
    EXPECT_EQ(kavlo::debtbook::DebtBook::deleteEntry(account, QStringLiteral("8")), kavlo::debtbook::EntryRefusal::notFound);
    EXPECT_EQ(json::text(account["transactions"][0], "note"), QStringLiteral("new"));
}

TEST(LocateRecord, FindsTheRecordTheScreenSawWhereverItIsNow) {
    using kavlo::books::locate;
    using kavlo::books::RecordRef;
    const std::vector<Json> seen{j(R"({"id":"s1","docNo":"S-1"})"), j(R"({"docNo":"S-2"})"), j(R"({"id":12})"),
                                 j(R"({"name":"no key"})")};
    // The same list read again after another device added a sale in front and removed "S-2".
    const std::vector<Json> now{j(R"({"id":"s0"})"), j(R"({"id":"s1","docNo":"S-1"})"), j(R"({"id":"12"})"),
                                j(R"({"name":"no key"})"), "junk"};
    struct Case {
        const char* what;
        const std::vector<Json>* rows;
        RecordRef ref;
        std::optional<std::size_t> at;
    };
    const Case cases[] = {
        {"unmoved", &seen, RecordRef::at(seen, 0), 0},
        {"named by its docNo when it has no id", &seen, RecordRef::at(seen, 1), 1},
        {"moved one down", &now, RecordRef::at(seen, 0), 1},
        {"gone", &now, RecordRef::at(seen, 1), std::nullopt},
        {"a number id found as its text", &now, RecordRef::at(seen, 2), 2},
        {"a key that is not there", &now, RecordRef{0, QStringLiteral("s9")}, std::nullopt},
        {"a position past the end is searched by key", &seen, RecordRef{9, QStringLiteral("s1")}, 0},
        {"a position holding no record is searched by key", &now, RecordRef{4, QStringLiteral("12")}, 2},
        // Without a key only the position names the record.
        {"no key: the record at the position", &now, RecordRef::at(seen, 3), 3},
        {"no key, past the end", &seen, RecordRef{9, QString()}, std::nullopt},
        {"no key, no record at the position", &now, RecordRef{4, QString()}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(locate(*c.rows, c.ref), c.at) << c.what;
    EXPECT_EQ(RecordRef::at(seen, 9).key, QString());
    EXPECT_EQ(RecordRef::at(seen, 3).key, QString());
}
