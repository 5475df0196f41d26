// Document numbers: series, parsing and matching, and numbering lists against the shared counters.
#include "await.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "refused_writes.h"
#include "store/row_sync.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <map>

using kavlo_test::parseJson;
using kavlo_test::rowsOf;
using kavlo_test::StoreTest;

namespace {

const DocSeries& si() { return DocSeriesRegistry::series("sales_invoice"); }

TEST(DocSeriesTest, RegistryHasTheTwentyFiveSeriesInOrder) {
    const auto& all = DocSeriesRegistry::all();
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.front().key, "sales_invoice");
    EXPECT_EQ(all.back().prefix, "SV");
    QSet<QString> prefixes;
    for (const auto& s : all) {
        prefixes.insert(s.prefix);
        EXPECT_EQ(s.width, 6);
    }
    EXPECT_EQ(prefixes.size(), 25);
    EXPECT_EQ(DocSeriesRegistry::byPrefix(" si ")->key, "sales_invoice");
    EXPECT_EQ(DocSeriesRegistry::byPrefix("emp")->key, "employee");
    EXPECT_EQ(DocSeriesRegistry::byPrefix("XY"), nullptr);
    EXPECT_EQ(si().toString(), QString::fromUtf8("DocSeries(sales_invoice → SI)"));
    EXPECT_EQ(DocSeriesRegistry::series("product").format(1), "P-000001");
    EXPECT_EQ(si().format(1234567), "SI-1234567");
}

TEST(DocNumberParseTest, AcceptsTypedFormsOnly) {
    struct Case {
        const char* text;
        std::optional<ParsedDocNo> expected;
    };
    for (const Case& c : {
             Case{"si-000012", ParsedDocNo{"SI", 12}}, Case{"SI12", ParsedDocNo{"SI", 12}},
             Case{"  si 12 ", ParsedDocNo{"SI", 12}}, Case{"si_12", ParsedDocNo{"SI", 12}},
             Case{"P-0", ParsedDocNo{"P", 0}}, Case{"emp-999999999999", ParsedDocNo{"EMP", 999999999999}},
             Case{"SI--12", std::nullopt}, Case{"SI - 12", std::nullopt}, Case{"ABCDEF-1", std::nullopt},
             Case{"XY-12", std::nullopt}, Case{"12", std::nullopt}, Case{"SI-1234567890123", std::nullopt},
             Case{"", std::nullopt}, Case{"\tsi\n12\r", ParsedDocNo{"SI", 12}}, Case{"si__ 12", ParsedDocNo{"SI", 12}},
             Case{"SI-12x", std::nullopt}, Case{"-SI-12", std::nullopt}, Case{"SI-\xd9\xa1\xd9\xa2", std::nullopt},
             Case{"\xc2\xa0SI-7\xc2\xa0", ParsedDocNo{"SI", 7}}, Case{"S\xc3\x8f-1", std::nullopt},
         }) {
        EXPECT_EQ(DocNumbering::parse(QString::fromUtf8(c.text)), c.expected) << c.text;
        // The stored-text reading (plain ASCII without a QString) reads every case the same way.
        EXPECT_EQ(DocNumbering::parseUtf8(c.text), c.expected) << c.text;
    }
}

TEST(DocNumberMatchTest, MatchesTextOrParsedNumber) {
    struct Case {
        const char* docNo;
        const char* query;
        bool expected;
    };
    for (const Case& c : {
             Case{"SI-000012", "12", true}, Case{"SI-000012", "000012", true}, Case{"SI-000012", "si-0000", true},
             Case{"SI-000012", "si12", true}, Case{"SI-000012", "SI 12", true}, Case{"SI-000012", "SI-0012", true},
             Case{"SI-000012", "si 12", true}, Case{"SI-000012", "PI-12", false}, Case{"SI-000012", "  ", false},
             Case{"", "SI", false}, Case{"SI-000012", "13", false},
         }) {
        EXPECT_EQ(DocNumbering::matches(c.docNo, c.query), c.expected) << c.docNo << " / " << c.query;
    }
    const Json r = parseJson(R"({"docNo":5})");
    EXPECT_EQ(DocNumbering::of(&r), "");
    EXPECT_EQ(DocNumbering::of(nullptr), "");
}

TEST(DocNumberOrderTest, CreationKeysCompare) {
    using O = std::optional<QString>;
    EXPECT_LT(DocNumbering::compareDates(O("2024-03-01T09:00:00"), O("2024-03-02T10:00:00")), 0);
    EXPECT_LT(DocNumbering::compareDates(O("2024-03-01"), O("2024-03-01T09:00:00")), 0);
    EXPECT_GT(DocNumbering::compareDates(O("1700000000000002_0"), O("1700000000000001_9")), 0);
    EXPECT_LT(DocNumbering::compareDates(O("x"), O()), 0);
    EXPECT_EQ(DocNumbering::compareDates(O(), O("")), 0);
    // An id next to a date compares character by character.
    EXPECT_LT(DocNumbering::compareDates(O("1700000000000000_0"), O("2024-03-01")), 0);

    EXPECT_EQ(DocNumbering::dateOf(parseJson(R"({"ts":"t","date":"d"})")), "d");
    EXPECT_EQ(DocNumbering::dateOf(parseJson(R"({"id":"17_0"})")), "17_0");
    EXPECT_EQ(DocNumbering::dateOf(parseJson(R"({"id":"17_0","docNo":null})")), "17_0");
    EXPECT_EQ(DocNumbering::dateOf(parseJson(R"({"id":"17_0","docNo":""})")), std::nullopt);
}

class DocNumberingTest : public StoreTest {
protected:
    int stamp(std::vector<Json>& rows, const DocSeries* series, DocNumbering::SeriesOf seriesOf = {}) {
        return kavlo_test::await(context.docNumbering->stampMaps(rows, series, std::move(seriesOf))).value_or(-1);
    }
    Json counters() { return parseJson(db().getString(DocNumbering::kCountersKey).value_or("{}")); }
    static std::vector<std::string> numbers(const std::vector<Json>& rows) {
        std::vector<std::string> out;
        for (const Json& r : rows) out.push_back(json::text(r, "docNo", "-").toStdString());
        return out;
    }
    // The own key of each row of a list's text as the store keeps it ("" for a row without one).
    static std::vector<std::string> ownKeys(const std::string& stored) {
        std::vector<std::string> out;
        for (const Json& r : rowsOf(stored)) out.push_back(store::rowSyncKey(r));
        return out;
    }
};

TEST_F(DocNumberingTest, RaisesPastNumbersInTheListThenNumbers) {
    db().setString(DocNumbering::kCountersKey, R"({"SI":5})");
    auto rows = rowsOf(R"([{"docNo":"SI-000009"},{"docNo":"SI-000003"},{"id":"n"}])");
    EXPECT_EQ(stamp(rows, &si()), 1);
    EXPECT_EQ(numbers(rows), (std::vector<std::string>{"SI-000009", "SI-000003", "SI-000010"}));
    EXPECT_EQ(counters()["SI"], 10);
    EXPECT_FALSE(context.outbox.pending().empty());  // the counters sync like any blob
}

TEST_F(DocNumberingTest, CountersNeverGoDown) {
    db().setString(DocNumbering::kCountersKey, R"({"SI":12})");
    auto rows = rowsOf(R"([{"docNo":"SI-000003"},{"id":"n"}])");
    stamp(rows, &si());
    EXPECT_EQ(json::text(rows[1], "docNo"), "SI-000013");
}

TEST_F(DocNumberingTest, OldestRowsGetTheLowerNumbers) {
    auto rows = rowsOf(R"([{"createdAt":"2024-03-02T10:00:00"},{"createdAt":"2024-03-01T09:00:00"},
                          {"docNo":""},{"docNo":""},{"id":"1700000000000000_1"}])");
    EXPECT_EQ(stamp(rows, &si()), 5);
    EXPECT_EQ(json::text(rows[0], "docNo"), "SI-000003");  // ids sort after the dates character-wise here
    EXPECT_EQ(json::text(rows[1], "docNo"), "SI-000002");
    EXPECT_EQ(json::text(rows[4], "docNo"), "SI-000001");
    // No key: numbered after every row that has one.
    EXPECT_GT(json::text(rows[2], "docNo"), "SI-000003");
    EXPECT_GT(json::text(rows[3], "docNo"), "SI-000003");
}

TEST_F(DocNumberingTest, SpacesCountAsANumberForMapsButNotForObjects) {
    auto rows = rowsOf(R"([{"docNo":"   "}])");
    EXPECT_EQ(stamp(rows, &si()), 0);
    EXPECT_EQ(json::text(rows[0], "docNo"), "   ");

    struct Doc {
        QString number;
        QString createdAt;
        bool quote = false;
    };
    std::vector<Doc> docs = {{"   ", "2024-01-02", false}, {"", "2024-01-01", true}, {"SI-000007", "", false}};
    const int n = kavlo_test::await(context.docNumbering->stampObjects<Doc>(
                                        docs, [](const Doc& d) { return std::optional<QString>(d.createdAt); },
                                        [](const Doc& d) { return d.number; },
                                        [](const Doc& d) {
                                            return &DocSeriesRegistry::series(d.quote ? "quotation" : "sales_invoice");
                                        },
                                        [](Doc& d, const QString& number) { d.number = number; }))
                      .value_or(-1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(docs[0].number, "SI-000008");
    EXPECT_EQ(docs[1].number, "QT-000001");
}

TEST_F(DocNumberingTest, ANumberWhereATextBelongsCountsAsNoNumber) {
    auto rows = rowsOf(R"([{"docNo":5,"createdAt":"2024-01-02"},{"docNo":"SI-000002","createdAt":"2024-01-01"}])");
    EXPECT_EQ(stamp(rows, &si()), 1);
    EXPECT_EQ(numbers(rows), (std::vector<std::string>{"SI-000003", "SI-000002"}));
}

TEST_F(DocNumberingTest, ThePrefixFoundRaisesItsOwnCounter) {
    auto rows = rowsOf(R"([{"docNo":"PI-000050"},{"id":"a"}])");
    stamp(rows, &si());
    EXPECT_EQ(counters()["PI"], 50);
    EXPECT_EQ(json::text(rows[1], "docNo"), "SI-000001");
}

TEST_F(DocNumberingTest, SeriesChooserAndCallerErrors) {
    auto rows = rowsOf(R"([{"type":"quote"},{"type":"other"},{"type":"skip"}])");
    const int n = stamp(rows, nullptr, [](const Json& r) -> const DocSeries* {
        const QString type = json::text(r, "type");
        if (type == "skip") return nullptr;
        return &DocSeriesRegistry::series(type == "quote" ? "quotation" : "sales_invoice");
    });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(numbers(rows), (std::vector<std::string>{"QT-000001", "SI-000001", "-"}));

    auto unnumbered = rowsOf(R"([{"id":"a"}])");
    auto task = context.docNumbering->stampMaps(unnumbered, nullptr);
    auto failed = [](QCoro::Task<int> t) -> QCoro::Task<bool> {
        try {
            co_await std::move(t);
            co_return false;
        } catch (const std::invalid_argument&) {
            co_return true;
        }
    };
    EXPECT_EQ(kavlo_test::await(failed(std::move(task))), true);
    // The queue goes on after a failed job.
    auto more = rowsOf(R"([{"id":"b"}])");
    EXPECT_EQ(stamp(more, &si()), 1);
}

TEST_F(DocNumberingTest, TwoCallsWithoutWaitingNumberEachRowOnce) {
    auto rows = rowsOf(R"([{"id":"a"},{"id":"b"}])");
    auto first = context.docNumbering->stampMaps(rows, &si());
    auto second = context.docNumbering->stampMaps(rows, &si());
    EXPECT_EQ(kavlo_test::await(std::move(first)), 2);
    EXPECT_EQ(kavlo_test::await(std::move(second)), 0);
    EXPECT_EQ(numbers(rows), (std::vector<std::string>{"SI-000001", "SI-000002"}));
}

TEST_F(DocNumberingTest, CountersAreReadLeniently) {
    db().setString(DocNumbering::kCountersKey, R"({"SI":"17","P":3.0,"X":null,"C":"abc"})");
    auto rows = rowsOf(R"([{"id":"a"}])");
    stamp(rows, &si());
    EXPECT_EQ(json::text(rows[0], "docNo"), "SI-000018");
    EXPECT_EQ(json::dump(counters()), R"({"SI":18,"P":3})");

    db().setString(DocNumbering::kCountersKey, "corrupt{");
    auto more = rowsOf(R"([{"docNo":"SI-000040"},{"id":"b"}])");
    stamp(more, &si());
    EXPECT_EQ(json::text(more[1], "docNo"), "SI-000041");
}

TEST_F(DocNumberingTest, NothingToDoReadsAndWritesNothing) {
    std::vector<Json> empty;
    EXPECT_EQ(stamp(empty, &si()), 0);
    auto numbered = rowsOf(R"([{"docNo":"SI-000001"}])");
    db().setString(DocNumbering::kCountersKey, R"({"SI":4})");
    context.outbox.clear();
    EXPECT_EQ(stamp(numbered, &si()), 0);
    EXPECT_TRUE(context.outbox.pending().empty());
}

// How the pulled text reaches the settling: read there, read ahead (while the pull merged it, as
// the program does), or with a reading of another text ahead, which must be left aside.
enum class Ahead { none, same, other };

std::optional<int> settled(DocNumbering& numbering, const QString& db, const QString& key, std::shared_ptr<const std::string> pulled, Ahead ahead) {
    std::shared_ptr<DocNumbering::PulledRead> read;
    if (ahead == Ahead::same) read = DocNumbering::readPulledAhead(db, key, pulled);
    if (ahead == Ahead::other)
        read = DocNumbering::readPulledAhead(db, key, std::make_shared<const std::string>(R"([{"id":"o","docNo":"SI-000900"}])"));
    return kavlo_test::await(numbering.settlePulled(db, key, std::move(pulled), std::move(read)));
}

// After a pull: the counters pass every pulled number, and a local record whose number a pulled
// record of another identity holds gets a new one. Pulled rows written loosely (spaces, members in any
// order) and a number that only appears inside a text are read as they should be.
TEST_F(DocNumberingTest, APulledListRaisesTheCountersAndMovesClashingLocalNumbers) {
    for (const Ahead ahead : {Ahead::none, Ahead::same, Ahead::other}) {
        SCOPED_TRACE(static_cast<int>(ahead));
        const QString sales = kavlo::books::keys::sales.name();
        const QString main = kavlo::books::keys::sales.databaseName();
        db().setString(sales, "[]");
        RecordList local(rowsOf(R"json([
            {"id":"a","docNo":"SI-000001","date":"2024-03-01"},
            {"id":"b","docNo":"SI-000002","date":"2024-03-02"},
            {"docNo":"SI-000003","date":"2024-03-03"},
            {"id":"c","date":"2024-03-04"},
            {"id":"d","docNo":"PI-000004","date":"2024-03-05"},
            {"id":"e","docNo":"SI-000009","date":"2024-03-06"},
            {"id":"f","docNo":"SI-000007","date":"2024-03-07"},
            {"id":"q\"},{\"id\":\"b","docNo":"SI-000006","date":"2024-03-08"}])json"));
        db().saveList(sales, local);
        const auto pulled = std::make_shared<const std::string>(R"json([
            {"id":"a","docNo":"SI-000001"},
            { "docNo" : "SI-000002" , "id" : "x" },
            {"id":"y","docNo":"SI-000003"},
            {"id":"z","docNo":"PI-000004"},
            {"id":"e","docNo":"SI-000009"},
            {"docNo":"SI-000007"},
            {"id":5,"docNo":"SI-000008"},
            {"id":"w","note":"{\"docNo\":\"SI-000050\"}","docNo":"SI-000020"},
            {"id":"v","docNo":7},
            {"id":"q\"},{\"id\":\"b","docNo":"SI-000006"}])json");
        db().setString(DocNumbering::kCountersKey, R"({"SI":4})");

        EXPECT_EQ(settled(*context.docNumbering, main, sales, pulled, ahead), 4);

        // b and f hold numbers pulled rows of other ids (or of none) hold; d the same in its own
        // series. The row without an id is a record of its own too (the merge's own key its save
        // gave it), and y holds its number. The one without a number and the ones the pull also
        // holds keep theirs.
        EXPECT_EQ(numbers(db().loadList(sales).rows.view()),
                  (std::vector<std::string>{"SI-000001", "SI-000021", "SI-000022", "-", "PI-000005", "SI-000009",
                                            "SI-000023", "SI-000006"}));
        EXPECT_EQ(json::dump(counters()), R"({"SI":23,"PI":5})");

        // Settled again, nothing clashes any more; a list that carries no numbers is left alone.
        EXPECT_EQ(settled(*context.docNumbering, main, sales, pulled, ahead), 0);
        EXPECT_EQ(settled(*context.docNumbering, main, QStringLiteral("kavlo_settings"), pulled, ahead), 0);
        EXPECT_EQ(json::dump(counters()), R"({"SI":23,"PI":5})");
    }
}

// Pulled rows the same as stored rows at their places, counted from the start or from the end
// (new rows at either end), are read as the stored rows: the clash is found whichever way.
TEST_F(DocNumberingTest, APulledListBesideTheStoredRowsFindsTheClash) {
    const QString sales = kavlo::books::keys::sales.name();
    const QString main = kavlo::books::keys::sales.databaseName();
    const std::string shared = R"({"id":"b1","docNo":"SI-000001"},{"id":"b2","docNo":"SI-000002"},{"id":"b3","docNo":"SI-000003"})";
    struct Case {
        std::string stored;
        std::string pulled;
        std::vector<std::string> numbers;
    };
    for (const Case& c : {
             Case{R"([{"id":"m","docNo":"SI-000005"},)" + shared + "]",
                  R"([{"id":"t","docNo":"SI-000005"},)" + shared + R"(,{"id":"t2","docNo":"SI-000004"}])",
                  {"SI-000006", "SI-000001", "SI-000002", "SI-000003"}},
             Case{R"([{"id":"m","docNo":"SI-000005"},{"id":"x","docNo":"SI-000009"},)" + shared + "]",
                  R"([{"id":"t","docNo":"SI-000005"},)" + shared + "]",
                  {"SI-000010", "SI-000009", "SI-000001", "SI-000002", "SI-000003"}},
         }) {
        for (const Ahead ahead : {Ahead::none, Ahead::same, Ahead::other}) {
            db().setString(DocNumbering::kCountersKey, "{}");
            db().setString(sales, "[]");
            RecordList stored(rowsOf(c.stored));
            db().saveList(sales, stored);
            EXPECT_EQ(settled(*context.docNumbering, main, sales, std::make_shared<const std::string>(c.pulled), ahead), 1)
                << c.pulled << " " << static_cast<int>(ahead);
            EXPECT_EQ(numbers(db().loadList(sales).rows.view()), c.numbers) << c.pulled << " " << static_cast<int>(ahead);
        }
    }
}

// Products as the sheet stores them carry no id: the settling takes a record for its id, else for
// the merge's own key of it (the "k" of its bookkeeping), as the merge does. A local product whose
// number a pulled product of another key (or of none) holds takes the next number and keeps its
// key; one the pull holds under its own key keeps its number, however it was changed; a row with
// neither id nor key is left alone; an id is never taken for a key of the same text.
TEST_F(DocNumberingTest, ProductsWithoutAnIdAreToldApartByTheirOwnKeys) {
    const QString products = kavlo::books::keys::inventory.name();
    const QString main = kavlo::books::keys::inventory.databaseName();
    // A product row as the store keeps it; `key` empty: one without bookkeeping.
    const auto product = [](const std::string& name, int price, const std::string& key) {
        std::string row = R"({"name":")" + name + R"(","sellPrice":)" + std::to_string(price) + R"(,"docNo":"P-000001")";
        if (!key.empty()) row += R"(,"_sync":{"v":{"a1b2c3d4":1},"k":")" + key + R"("})";
        return row + "}";
    };
    const std::string rice = product("Rice", 5, "ka");  // the other till's, pushed first
    const std::string tea = product("Tea", 4, "kb");    // made here meanwhile
    // As a peer that drops the bookkeeping writes them.
    const std::string bareRice = product("Rice", 5, ""), bareTea = product("Tea", 4, "");
    const std::string riceWithId = R"({"id":"kb","name":"Rice","docNo":"P-000001"})";
    const auto list = [](std::initializer_list<std::string> rows) {
        std::string out;
        for (const std::string& row : rows) out += (out.empty() ? "[" : ",") + row;
        return out + "]";
    };
    struct Case {
        const char* what;
        std::string stored;
        std::string pulled;
        int renumbered;
        std::vector<std::string> numbers;
    };
    for (const Case& c : {
             Case{"made apart, one number", list({rice, tea}), list({rice}), 1, {"P-000001", "P-000002"}},
             Case{"the pull holds our own product", list({product("Tea", 6, "kb")}), list({tea}), 0, {"P-000001"}},
             Case{"neither id nor key", list({rice, bareTea}), list({rice}), 0, {"P-000001", "P-000001"}},
             Case{"a pulled product without bookkeeping", list({bareRice, tea}), list({bareRice}), 1, {"P-000001", "P-000002"}},
             Case{"an id of the key's text", list({riceWithId, tea}), list({riceWithId}), 1, {"P-000001", "P-000002"}},
         }) {
        for (const Ahead ahead : {Ahead::none, Ahead::same}) {
            SCOPED_TRACE(std::string(c.what) + (ahead == Ahead::same ? ", read ahead" : ""));
            db().setString(DocNumbering::kCountersKey, R"({"P":1})");
            db().setString(products, c.stored);
            const std::vector<std::string> keysBefore = ownKeys(db().lists().text(products).value_or("[]"));
            EXPECT_EQ(settled(*context.docNumbering, main, products, std::make_shared<const std::string>(c.pulled), ahead),
                      c.renumbered);
            EXPECT_EQ(numbers(db().loadList(products).rows.view()), c.numbers);
            // A renumbered product is the same record: it keeps its own key.
            EXPECT_EQ(ownKeys(db().lists().text(products).value_or("[]")), keysBefore);
            EXPECT_EQ(json::dump(counters()), c.renumbered ? R"({"P":2})" : R"({"P":1})");
        }
    }
}

}  // namespace

namespace {

// Whether settling the pulled list threw (the store refused its write).
QCoro::Task<bool> settlingFails(DocNumbering& numbering, QString db, QString key, std::shared_ptr<const std::string> pulled) {
    try {
        co_await numbering.settlePulled(std::move(db), std::move(key), std::move(pulled));
    } catch (const std::exception&) {
        co_return true;
    }
    co_return false;
}

}  // namespace

// The renumbered records and the counters are written in one transaction: a store failing at
// either write, as a run killed between them would, leaves both as they were, and the settling
// done again (the next pull) gives each number once, with the counters at the highest number
// given. Written one after the other, the counters kept a number no record holds.
TEST_F(DocNumberingTest, ARenumberingKilledBetweenItsWritesLeavesNeitherAndIsDoneAgainWhole) {
    const QString sales = kavlo::books::keys::sales.name();
    const QString main = kavlo::books::keys::sales.databaseName();
    // The other till numbered x and y and pushed first; b, numbered here, holds x's number.
    const auto pulled = std::make_shared<const std::string>(
        R"([{"id":"a","docNo":"SI-000001"},{"id":"x","docNo":"SI-000002"},{"id":"y","docNo":"SI-000003"}])");
    for (const QString& refused : {sales, DocNumbering::kCountersKey}) {
        SCOPED_TRACE(refused.toStdString());
        db().setString(DocNumbering::kCountersKey, R"({"SI":2})");
        db().setString(sales, "[]");
        RecordList local(rowsOf(R"([{"id":"a","docNo":"SI-000001"},{"id":"b","docNo":"SI-000002"}])"));
        db().saveList(sales, local);
        const auto listBefore = db().getString(sales);
        const auto countersBefore = db().getString(DocNumbering::kCountersKey);

        kavlo_test::refuseWritesOf(db(), refused.toStdString());
        EXPECT_EQ(kavlo_test::await(settlingFails(*context.docNumbering, main, sales, pulled)), std::optional<bool>(true));
        kavlo_test::acceptWrites(db());
        EXPECT_EQ(db().getString(sales), listBefore);
        EXPECT_EQ(db().getString(DocNumbering::kCountersKey), countersBefore);

        EXPECT_EQ(settled(*context.docNumbering, main, sales, pulled, Ahead::none), 1);
        EXPECT_EQ(numbers(db().loadList(sales).rows.view()), (std::vector<std::string>{"SI-000001", "SI-000004"}));
        EXPECT_EQ(json::dump(counters()), R"({"SI":4})");
    }
}

// A long list a pull brought is settled away from the window: the stored rows are compared as
// their texts, and only the rows given a new number or serial are parsed and written. The books'
// kept list ends as the stored list, every row the settling left alone still its text, so nothing
// reads the list again after it.
TEST_F(DocNumberingTest, ALongPulledListIsSettledParsingOnlyTheRowsItRenumbers) {
    constexpr int kShared = 3000;
    const auto sale = [](const std::string& id, int number, int serial, const std::string& date) {
        Json row = Json::object();
        row["id"] = id;
        row["docNo"] = si().format(number).toStdString();
        row["invoiceSerial"] = serial;
        row["date"] = date;
        return row;
    };
    std::vector<Json> shared;
    for (int i = 1; i <= kShared; ++i) shared.push_back(sale("s" + std::to_string(i), i, i, "2024-03-01"));
    // The other till pushed o1 and o2 first; l1 and l2, made here meanwhile, hold their numbers
    // and serials. The stored list is the pull's merge of both.
    const std::vector<Json> theirs{sale("o1", kShared + 1, kShared + 1, "2024-03-04"), sale("o2", kShared + 2, kShared + 2, "2024-03-04")};
    const std::vector<Json> mine{sale("l1", kShared + 1, kShared + 1, "2024-03-02"), sale("l2", kShared + 2, kShared + 2, "2024-03-03")};
    std::vector<Json> pulledRows = shared;
    pulledRows.insert(pulledRows.end(), theirs.begin(), theirs.end());
    std::vector<Json> storedRows = pulledRows;
    storedRows.insert(storedRows.end(), mine.begin(), mine.end());
    const QString sales = kavlo::books::keys::sales.name();
    RecordList stored(storedRows);
    db().saveList(sales, stored);
    db().setString(DocNumbering::kCountersKey, R"({"SI":3002})");
    db().setString(kavlo::books::keys::invoiceSerial.name(), "3002.0");
    kavlo::books::ListRepository& kept = context.books->list(kavlo::books::keys::sales);
    ASSERT_TRUE(kavlo_test::awaitDone(kept.load()));
    ASSERT_EQ(kept.current().rows.unreadCount(), storedRows.size());

    const auto pulled = std::make_shared<const std::string>(kavlo_test::textOf(pulledRows));
    EXPECT_EQ(kavlo_test::await(context.docNumbering->settlePulled(kavlo::books::keys::sales.databaseName(), sales, pulled)), 2);

    // l1 and l2 take the numbers and serials after the pulled ones, oldest first; every other
    // sale is as it was.
    std::map<std::string, std::pair<std::string, qint64>> expected;
    for (const Json& row : pulledRows)
        expected[json::text(row, "id").toStdString()] = {json::text(row, "docNo").toStdString(), row.at("invoiceSerial").get<qint64>()};
    expected["l1"] = {"SI-003003", 3003};
    expected["l2"] = {"SI-003004", 3004};
    std::map<std::string, std::pair<std::string, qint64>> held;
    const RecordList after = db().loadList(sales);
    for (const Json& row : after.rows.view())
        held[json::text(row, "id").toStdString()] = {json::text(row, "docNo").toStdString(), row.at("invoiceSerial").get<qint64>()};
    EXPECT_EQ(held, expected);
    EXPECT_EQ(json::dump(counters()), R"({"SI":3004})");
    EXPECT_EQ(db().getString(kavlo::books::keys::invoiceSerial.name()), std::optional<std::string>("3004.0"));

    // The kept list is the one written: the two rows parsed, no other.
    EXPECT_FALSE(kept.stale());
    EXPECT_EQ(kept.current().rows.size(), storedRows.size());
    EXPECT_EQ(kept.current().rows.unreadCount(), storedRows.size() - 2);
    EXPECT_EQ(json::text(kept.current().rows[storedRows.size() - 1], "docNo"), "SI-003004");
}

// A pull may bring another device's counters below the numbers and serials this device gave (a
// server that keeps the last write it was sent holds whichever counters came last). The settling
// raises the counters, the serial counter too, past every number and serial the stored rows hold,
// as it does past the pulled ones, so no number or serial is given twice here afterwards.
TEST_F(DocNumberingTest, CountersAPullLeftBelowTheStoredRowsAreRaisedPastThem) {
    const QString sales = kavlo::books::keys::sales.name();
    const QString serialKey = kavlo::books::keys::invoiceSerial.name();
    // b1 and b2 were made here; a1, made on the other till and pulled, holds b1's number and serial.
    const std::string b1 = R"({"id":"b1","docNo":"SI-000001","invoiceSerial":1,"date":"2024-03-01"})";
    const std::string b2 = R"({"id":"b2","docNo":"SI-000002","invoiceSerial":2,"date":"2024-03-02"})";
    const std::string a1 = R"({"id":"a1","docNo":"SI-000001","invoiceSerial":1,"date":"2024-03-03"})";
    struct Case {
        const char* what;
        std::string stored;
        std::string pulled;
        int renumbered;
        std::vector<std::string> numbers;
        std::vector<qint64> serials;
        const char* counters;
        const char* serial;
    };
    for (const Case& c : {
             Case{"b1 clashes", "[" + b1 + "," + b2 + "," + a1 + "]", "[" + a1 + "]", 1,
                  {"SI-000003", "SI-000002", "SI-000001"}, {3, 2, 1}, R"({"SI":3})", "3.0"},
             Case{"nothing clashes", "[" + b1 + "," + b2 + "]", "[" + b1 + "]", 0, {"SI-000001", "SI-000002"}, {1, 2},
                  R"({"SI":2})", "2.0"},
         }) {
        SCOPED_TRACE(c.what);
        db().setString(sales, "[]");
        RecordList stored(rowsOf(c.stored));
        db().saveList(sales, stored);
        db().setString(DocNumbering::kCountersKey, R"({"SI":1})");
        db().setString(serialKey, "1.0");
        EXPECT_EQ(settled(*context.docNumbering, kavlo::books::keys::sales.databaseName(), sales,
                          std::make_shared<const std::string>(c.pulled), Ahead::none),
                  c.renumbered);
        const RecordList after = db().loadList(sales);
        EXPECT_EQ(numbers(after.rows.view()), c.numbers);
        std::vector<qint64> serials;
        for (const Json& row : after.rows.view()) serials.push_back(json::whole(row, "invoiceSerial"));
        EXPECT_EQ(serials, c.serials);
        EXPECT_EQ(json::dump(counters()), c.counters);
        EXPECT_EQ(db().getString(serialKey), std::optional<std::string>(c.serial));
    }
}
