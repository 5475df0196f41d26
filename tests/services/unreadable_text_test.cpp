// Texts no reader understands are kept aside, never lost, and the book they stood in stays usable:
// the table of unreadable texts, the books that empty a key whose stored text cannot be read, the
// listeners told once, and the backup export that hands the texts to the user.
#include "storage/backup_export.h"
#include "storage/local_store.h"
#include "store/list_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

using kavlo_test::parseJson;
using kavlo_test::StoreTest;

namespace {

struct Told {
    QString db;
    QString key;
    QString source;
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& t, std::ostream* os) {
    *os << t.db.toStdString() << "/" << t.key.toStdString() << " (" << t.source.toStdString() << ")";
}

class UnreadableTest : public StoreTest {
protected:
    UnreadableTest() {
        context.store.addSetAsideListener(
            [this](const SetAsideText& text) { told.push_back(Told{text.db, text.key, text.source}); });
    }
    store::ListStore& engine() { return db().lists(); }
    std::vector<std::string> keptTexts() { return kavlo_test::keptAsideTexts(db()); }

    std::vector<Told> told;
};

TEST_F(UnreadableTest, EachTextOfAKeyIsKeptOnceInTheOrderItCame) {
    EXPECT_TRUE(engine().setAside("kavlo_sales", "{oops", "pull", "2024-03-05T14:07:09.120"));
    EXPECT_FALSE(engine().setAside("kavlo_sales", "{oops", "pull", "2024-03-05T14:08:00.000"));
    EXPECT_TRUE(engine().setAside("kavlo_customers", "{oops", "pull", "2024-03-05T14:09:00.000"));
    EXPECT_TRUE(engine().setAside("kavlo_sales", std::string("\xff\x00x", 3), "stored", "2024-03-05T14:10:00.000"));
    const auto kept = engine().unreadable();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].key, "kavlo_sales");
    EXPECT_EQ(kept[0].at, "2024-03-05T14:07:09.120");
    EXPECT_EQ(kept[0].source, "pull");
    EXPECT_EQ(kept[1].key, "kavlo_customers");
    EXPECT_EQ(kept[2].text, std::string("\xff\x00x", 3));  // bytes kept as they came, NUL included

    engine().clearUnreadable(kept[1].id);
    ASSERT_EQ(engine().unreadable().size(), 1u);
    EXPECT_EQ(engine().unreadable()[0].id, kept[2].id);
}

TEST_F(UnreadableTest, AResetKeepsTheTextAndEveryJournalEntryAndEmptiesTheKey) {
    db().setString("kavlo_sales", R"([{"id":"a"}])");
    RecordList list = db().loadList("kavlo_sales");
    list.rows.push_back(parseJson(R"({"id":"b"})"));
    db().saveList("kavlo_sales", list);  // one journal entry on top of the whole text
    ASSERT_EQ(engine().journalLength("kavlo_sales"), 1);
    ASSERT_TRUE(engine().pendingTime("kavlo_sales"));

    EXPECT_TRUE(engine().setAsideAndReset("kavlo_sales", "2024-03-05T14:07:09.120"));
    const auto kept = engine().unreadable();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].text, R"([{"id":"a"}])");
    EXPECT_EQ(kept[0].source, "stored");
    EXPECT_EQ(kept[1].source, "stored journal");
    EXPECT_NE(kept[1].text.find(R"({"id":"b")"), std::string::npos);  // as it lies: with the engine's bookkeeping
    EXPECT_FALSE(db().getString("kavlo_sales"));
    EXPECT_FALSE(engine().pendingTime("kavlo_sales"));
}

struct StoredCase {
    const char* name;
    const char* key;
    std::string text;
};

class UnreadableStored : public UnreadableTest, public ::testing::WithParamInterface<StoredCase> {};

// The book reads as empty, the text is kept, the user is told once, and a save writes again.
TEST_P(UnreadableStored, IsKeptAsideAndTheBookWorksOn) {
    const StoredCase& c = GetParam();
    const QString key = QString::fromLatin1(c.key);
    db().setString(key, c.text);
    const bool isList = key != QLatin1String("kavlo_shopinfo");
    if (isList) {
        RecordList list = db().loadList(key);
        EXPECT_TRUE(list.empty());
        (void)db().loadList(key);  // read again: nothing new to keep, nobody told twice
        list.rows.push_back(parseJson(R"({"id":"new"})"));
        db().saveList(key, list);
        EXPECT_EQ(db().getString(key), std::optional<std::string>(R"([{"id":"new"}])"));
    } else {
        TextMap map = db().loadMap(key);
        EXPECT_EQ(map.size(), 0u);
        map.entries["name"] = "Atlas";
        db().saveMap(key, map);
        EXPECT_EQ(db().getString(key), std::optional<std::string>(R"({"name":"Atlas"})"));
    }
    EXPECT_EQ(keptTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(told, (std::vector<Told>{{"kavlo", key, "stored"}}));
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableStored,
                         ::testing::Values(StoredCase{"not_json", "kavlo_sales", "{oops"},
                                           StoredCase{"an_object_for_a_list", "kavlo_sales", R"({"id":"a"})"},
                                           StoredCase{"a_number_for_a_list", "kavlo_customers", "12"},
                                           StoredCase{"a_list_for_a_map", "kavlo_shopinfo", R"([{"id":"a"}])"},
                                           StoredCase{"not_json_for_a_map", "kavlo_shopinfo", "{\"name\":"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnreadableTest, ASaveOverAnUnreadableTextItNeverReadKeepsItAsideAndWrites) {
    db().setString("kavlo_sales", "{oops");
    RecordList list;
    list.rows.push_back(parseJson(R"({"id":"mine"})"));
    db().saveListsAtomically({{"kavlo_sales", &list}});
    EXPECT_EQ(db().getString("kavlo_sales"), std::optional<std::string>(R"([{"id":"mine"}])"));
    EXPECT_EQ(keptTexts(), std::vector<std::string>{"{oops"});
    EXPECT_EQ(told, (std::vector<Told>{{"kavlo", "kavlo_sales", "stored"}}));
}

TEST_F(UnreadableTest, TheBackupExportCarriesTheKeptTextsAndTheyAreDroppedOnceWritten) {
    context.store.setAsidePulled("kavlo", "kavlo_sales", "{oops");
    context.store.setAsidePulled("institution", "inst_documents", std::string("\xff\xfe", 2));
    EXPECT_EQ(told, (std::vector<Told>{{"kavlo", "kavlo_sales", "pull"}, {"institution", "inst_documents", "pull"}}));

    const Json backup = backup_export::build(context.store, clock);
    ASSERT_TRUE(backup.contains("unreadable"));
    const Json& main = backup["unreadable"]["kavlo"];
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0]["key"], "kavlo_sales");
    EXPECT_EQ(main[0]["source"], "pull");
    EXPECT_EQ(main[0]["text"], "{oops");
    EXPECT_EQ(backup["unreadable"]["institution"][0]["base64"], "//4=");  // not UTF-8: as base64
    EXPECT_FALSE(backup["unreadable"].contains("personal"));

    const QString path = backup_export::write(context.store, *context.platform.folders, clock);
    EXPECT_FALSE(path.isEmpty());
    EXPECT_TRUE(engine().unreadable().empty());
    EXPECT_TRUE(context.store.named("institution").lists().unreadable().empty());
    EXPECT_FALSE(backup_export::build(context.store, clock).contains("unreadable"));
}

}  // namespace
