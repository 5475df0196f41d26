#include "books/doc_numbering.h"
#include "search/record_search.h"

#include <gtest/gtest.h>

namespace {

Json rec(const char* text) { return Json::parse(text); }

TEST(RecordSearch, Normalize) {
    EXPECT_EQ(RecordSearch::normalize(QStringLiteral("  \u0661\u0662\u0663 \u06F4\u06F5  ")), QStringLiteral("123 45"));
    EXPECT_EQ(RecordSearch::normalize(QStringLiteral("Sugar  WHITE")), QStringLiteral("sugar  white"));
    EXPECT_EQ(RecordSearch::normalize(QStringLiteral("\u0130")), QString::fromUtf8("i\u0307"));  // full lower case
    // Letter variants, tatweel and diacritics stay as typed.
    EXPECT_EQ(RecordSearch::normalize(QStringLiteral("\u0623\u062D\u0640\u0645\u062F")), QStringLiteral("\u0623\u062D\u0640\u0645\u062F"));
    // A character outside the basic plane is kept whole.
    EXPECT_EQ(RecordSearch::normalize(QStringLiteral("\U0001F600A")), QStringLiteral("\U0001F600a"));
}

TEST(RecordSearch, MatchesTable) {
    const Json phone = rec(R"({"name":"Ali","phone":"22123456"})");
    const Json invoice = rec(R"({"docNo":"SI-000012","name":"Mariem"})");
    const Json invoice120 = rec(R"({"docNo":"SI-000120","name":"Sidi"})");
    const Json rice = rec(R"({"name":"White rice","total":1500.0})");
    const Json riceInt = rec(R"({"name":"White rice","total":1500})");
    const Json arabic = rec(R"({"name":"احمد"})");
    const Json numericDoc = rec(R"({"docNo":12,"name":"x"})");
    const Json nested = rec(R"({"name":"Sale","items":[{"name":"Sugar"}],"payments":{"a":"cash"}})");
    const Json empty = rec(R"({})");
    struct Case {
        const char* name;
        const Json& record;
        const char* query;
        bool expected;
    };
    const Case cases[] = {
        {"blank query", empty, "   ", true},
        {"empty query", empty, "", true},
        {"Arabic-Indic digits", phone, "\u0661\u0662\u0663", true},
        {"Persian digits", phone, "\u06F1\u06F2\u06F3", true},
        {"SI 12", invoice, "SI 12", true},
        {"si-12", invoice, "si-12", true},
        {"SI12", invoice, "SI12", true},
        {"si_12", invoice, "si_12", true},
        {"12 in the number", invoice, "12", true},
        {"12 in SI-000120", invoice120, "12", true},
        {"another number", invoice, "SI-13", false},
        {"words in different fields", rice, "rice 50", true},
        {"1500.0 is searched as written", rice, "1500.0", true},
        {"1500 stored whole", riceInt, "1500.0", false},
        {"case-insensitive", rice, "WHITE RICE", true},
        {"part of a word", rice, "hit", true},
        {"every word must match", rice, "rice sugar", false},
        {"hamza does not find a bare alef", arabic, "أحمد", false},
        {"the word itself", arabic, "احمد", true},
        {"numeric docNo is searched as a field", numericDoc, "12", true},
        {"numeric docNo skips the number test", numericDoc, "SI-12", false},
        {"lists and maps are never searched", nested, "sugar", false},
        {"nor their values", nested, "cash", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordSearch::matches(c.record, QString::fromUtf8(c.query)), c.expected) << c.name;
    }
}

// The search runs the number test with cached parts; it must answer as DocNumbering::matches.
TEST(RecordSearch, NumberTestAgreesWithDocNumbering) {
    const char* numbers[] = {"SI-000012", "SI-000120", "PI-000012", "IA-000007", "SI-1234567", "si-12", "ZZ-000001", "   ", ""};
    const char* queries[] = {"12", "si 12", "SI12", "si_12", "SI-0012", "PI-12", "ia7", "SI-1234567", "000012",
                             "si-0000", " si12 ", "ZZ-1", "x", "١٢", "SI--12", "S I 12"};
    for (const char* n : numbers) {
        Json r = Json::object();
        r["docNo"] = n;
        for (const char* q : queries) {
            const QString query = QString::fromUtf8(q);
            const bool viaNumber = DocNumbering::matches(QString::fromUtf8(n), query);
            // Searched with fields that cannot match, only the number test can say yes.
            EXPECT_EQ(RecordSearch::matches(r, query, {QStringLiteral("none")}), viaNumber) << n << " / " << q;
        }
    }
}

TEST(RecordSearch, OwnFieldsAndExtraTexts) {
    const Json lot = rec(R"({"docNo":"IA-000007","lot":"L-77","ref":"PO 9","name":"Rice"})");
    const QStringList lotFields{QStringLiteral("lot"), QStringLiteral("ref"), QStringLiteral("date"), QStringLiteral("source")};
    EXPECT_TRUE(RecordSearch::matches(lot, QStringLiteral("l-77"), lotFields));
    EXPECT_FALSE(RecordSearch::matches(lot, QStringLiteral("rice"), lotFields));
    // The number test runs with the caller's own fields too.
    EXPECT_TRUE(RecordSearch::matches(lot, QStringLiteral("ia7"), lotFields));

    const Json party = rec(R"({"name":"Ahmed"})");
    EXPECT_TRUE(RecordSearch::matches(party, QStringLiteral("ahmed overdue"), RecordSearch::defaultFields(),
                                      {QString(), QStringLiteral("Overdue")}));
    EXPECT_FALSE(RecordSearch::matches(party, QStringLiteral("ahmed paid"), RecordSearch::defaultFields(),
                                       {QStringLiteral("Overdue")}));
    EXPECT_EQ(RecordSearch::haystack(party, RecordSearch::defaultFields(), {QStringLiteral(" X "), QString()}),
              QStringLiteral("ahmed x "));
}

TEST(RecordSearch, CachedTextFollowsChangesOfTheRecord) {
    RecordSearch::clearCache();
    std::vector<Json> rows{rec(R"({"name":"Sugar"})"), rec(R"({"name":"Tea"})")};
    EXPECT_TRUE(RecordSearch::matches(rows[0], QStringLiteral("sug")));
    EXPECT_EQ(RecordSearch::cacheSize(), 1u);

    rows[0]["name"] = "Flour";  // changed in place, same address
    EXPECT_FALSE(RecordSearch::matches(rows[0], QStringLiteral("sug")));
    EXPECT_TRUE(RecordSearch::matches(rows[0], QStringLiteral("flo")));
    rows[0]["phone"] = "4455";  // a new searched field
    EXPECT_TRUE(RecordSearch::matches(rows[0], QStringLiteral("flour 445")));
    rows[0]["total"] = 12;
    EXPECT_TRUE(RecordSearch::matches(rows[0], QStringLiteral("12")));
    rows[0]["total"] = 12.5;
    EXPECT_TRUE(RecordSearch::matches(rows[0], QStringLiteral("12.5")));
    rows[0].erase("total");
    EXPECT_FALSE(RecordSearch::matches(rows[0], QStringLiteral("12")));

    // Another record moved into the same place is read afresh.
    rows[0] = rows[1];
    EXPECT_TRUE(RecordSearch::matches(rows[0], QStringLiteral("tea")));
    EXPECT_FALSE(RecordSearch::matches(rows[0], QStringLiteral("flour")));

    // The same record with other fields is another text.
    EXPECT_FALSE(RecordSearch::matches(rows[0], QStringLiteral("tea"), {QStringLiteral("lot")}));
    EXPECT_TRUE(RecordSearch::matches(rows[0], QStringLiteral("tea")));
}

}  // namespace
