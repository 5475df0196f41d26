#include "platform/doubles/fake_clock.h"
#include "storage/local_db.h"
#include "utils/clock.h"
#include "search/doc_locator.h"

#include "await.h"
#include "kavlo_test.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

namespace {

// Lists by database and key; a missing entry reads as an empty list, a "broken" one fails.
struct FakeLists {
    std::map<std::pair<QString, QString>, std::vector<Json>> lists;
    std::set<std::pair<QString, QString>> broken;
    QList<QString> loaded;

    void put(const char* db, const char* key, const char* json) {
        const Json array = Json::parse(json);
        lists[{QString::fromLatin1(db), QString::fromLatin1(key)}] = std::vector<Json>(array.begin(), array.end());
    }
    DocLocator::ListLoader loader() {
        return [this](kavlo::books::StorageKey list) -> std::optional<std::vector<Json>> {
            const QString db = list.databaseName();
            const QString key = list.name();
            loaded << key;
            if (broken.contains({db, key})) return std::nullopt;
            const auto it = lists.find({db, key});
            return it == lists.end() ? std::vector<Json>{} : it->second;
        };
    }
};

TEST(DocLocator, FirstListOfTheTableWins) {
    FakeLists f;
    f.put("kavlo", "kavlo_sales", R"([{"docNo":"SI-000011"},{"docNo":"SI-000012","customerName":"  Aicha ","total":1500.0,"date":"2024-03-05T10:00:00.000"}])");
    f.put("institution", "inst_documents", R"([{"docNo":"SI-000012","clientName":"Ministry"}])");
    for (const char* typed : {"si 12", "SI12", "SI-12", "SI-000012", " si_12 "}) {
        const auto hit = DocLocator::find(QString::fromLatin1(typed), f.loader());
        ASSERT_TRUE(hit) << typed;
        EXPECT_EQ(hit->docNo, QStringLiteral("SI-000012"));
        EXPECT_EQ(hit->section, QStringLiteral("merchant"));
        EXPECT_EQ(hit->label(), QStringLiteral("Aicha"));
        EXPECT_EQ(hit->date(), QStringLiteral("2024-03-05T10:00:00.000"));
        EXPECT_EQ(hit->amount(), 1500.0);
    }
    EXPECT_EQ(f.loaded.first(), QStringLiteral("kavlo_sales"));
    EXPECT_EQ(f.loaded.size(), 5);  // stopped at the first list each time
}

TEST(DocLocator, WalksEveryListInOrderAndSkipsUnreadableOnes) {
    FakeLists f;
    f.broken.insert({QStringLiteral("kavlo"), QStringLiteral("kavlo_sales")});
    f.put("institution", "private_deals", R"([{"docNo":"PD-000003","title":"Land","amount":7}])");
    const auto hit = DocLocator::find(QStringLiteral("pd3"), f.loader());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->section, QStringLiteral("institution"));
    QStringList expected;
    for (const auto& l : DocLocator::lists()) expected << l.name();
    EXPECT_EQ(f.loaded, expected);
    EXPECT_EQ(hit->label(), QStringLiteral("Land"));
    EXPECT_FALSE(hit->date());
    EXPECT_EQ(hit->amount(), 7.0);
}

TEST(DocLocator, NoHitCases) {
    FakeLists f;
    f.put("kavlo", "kavlo_sales", R"([{"docNo":"si-000012"},{"docNo":12},{"docNo":"SI-1234567","name":"big"}])");
    // Exact, case-sensitive comparison with the canonical number; numbers that are not texts never match.
    EXPECT_FALSE(DocLocator::find(QStringLiteral("SI-12"), f.loader()));
    EXPECT_FALSE(DocLocator::find(QStringLiteral("ia7"), f.loader()));      // stock moves are not searched
    EXPECT_FALSE(DocLocator::find(QStringLiteral("ZZ-12"), f.loader()));    // unregistered prefix
    EXPECT_FALSE(DocLocator::find(QStringLiteral("hello"), f.loader()));
    EXPECT_EQ(DocLocator::canonical(QStringLiteral("ia7")), QStringLiteral("IA-000007"));
    // Counters beyond six digits are not cut.
    const auto big = DocLocator::find(QStringLiteral("SI-1234567"), f.loader());
    ASSERT_TRUE(big);
    EXPECT_EQ(big->label(), QStringLiteral("big"));
}

TEST(DocHit, LabelFallsBackToTheNumber) {
    const DocHit hit{Json::parse(R"({"docNo":"C-000001","name":"   ","amount":"12"})"), QStringLiteral("C-000001"),
                     QStringLiteral("merchant")};
    EXPECT_EQ(hit.label(), QStringLiteral("C-000001"));
    EXPECT_FALSE(hit.amount());  // a text is not an amount
}

TEST(DocLookupState, OnlyTheNewestRequestCounts) {
    DocLookupState s;
    EXPECT_FALSE(s.begin(QStringLiteral("hello")));
    EXPECT_FALSE(s.busy);
    const auto first = s.begin(QStringLiteral("SI-1"));
    const auto second = s.begin(QStringLiteral("SI-12"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(s.busy);
    const DocHit twelve{Json::object(), QStringLiteral("SI-000012"), QStringLiteral("merchant")};
    const DocHit one{Json::object(), QStringLiteral("SI-000001"), QStringLiteral("merchant")};
    EXPECT_TRUE(s.finish(*second, twelve));
    EXPECT_FALSE(s.finish(*first, one));  // the older lookup ends last and is dropped
    ASSERT_TRUE(s.hit);
    EXPECT_EQ(s.hit->docNo, QStringLiteral("SI-000012"));
    EXPECT_FALSE(s.busy);
    // A text that is not a number clears the hit at once.
    s.begin(QStringLiteral("SI-"));
    EXPECT_FALSE(s.hit);
}

class DocLocatorDbTest : public kavlo_test::KavloTest {
protected:
    DocLocatorDbTest() { context.store.setUp(LocalDb::Environment::of(context, &clock)); }
    FakeClock clock;
};

TEST_F(DocLocatorDbTest, FindsRecordsInTheLocalDatabases) {
    context.store.mainDb().setString(QStringLiteral("kavlo_customers"), R"([{"docNo":"C-000004","name":"Brahim","status":"deleted"}])");
    context.store.named(QStringLiteral("institution")).setString(QStringLiteral("contracts"), R"([{"docNo":"CTR-000002","title":"Cleaning"}])");
    context.store.mainDb().setString(QStringLiteral("kavlo_sales"), "not json");

    const auto customer = kavlo_test::await(DocLocator::findAsync(QStringLiteral("c 4"), DocLocator::booksLoader(context.store)));
    ASSERT_TRUE(customer && *customer);
    EXPECT_EQ((*customer)->label(), QStringLiteral("Brahim"));  // found whatever its status
    const auto contract = DocLocator::find(QStringLiteral("ctr2"), DocLocator::booksLoader(context.store));
    ASSERT_TRUE(contract);
    EXPECT_EQ(contract->section, QStringLiteral("institution"));
    EXPECT_FALSE(DocLocator::find(QStringLiteral("SI-9"), DocLocator::booksLoader(context.store)));
}

}  // namespace
