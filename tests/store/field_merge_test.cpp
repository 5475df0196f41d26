// A record both sides changed merges field by field; the counters of its key add both changes and
// its entry lists keep both sides' entries, with the figure they sum into following them.
#include "books/merge_counters.h"
#include "storage/blob_merge.h"
#include "store/field_merge.h"
#include "store/row_merge.h"
#include "store_rows.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Json parsed(const char* text) { return *json::parse(std::string_view(text)); }

std::string merged(const std::string& key, const char* base, const char* theirs, const char* mine) {
    return json::dump(store::mergeFields(parsed(base), parsed(theirs), parsed(mine), store::fieldRulesFor(key)));
}

// One case per counter of every key in the table: two tills move the same record from one base.
TEST(FieldMerge, EveryCounterOfTheTableAddsBothChanges) {
    struct Case {
        const char* key;
        const char* field;
        const char* base;
        const char* theirs;
        const char* mine;
        const char* expected;
    };
    const Case cases[] = {
        {"kavlo_inventory", "sold", R"({"id":"p","quantity":10,"sold":0})", R"({"id":"p","quantity":10,"sold":3})",
         R"({"id":"p","quantity":10,"sold":2})", R"({"id":"p","quantity":10,"sold":5})"},
        {"kavlo_inventory", "quantity", R"({"id":"p","quantity":10,"sold":1})", R"({"id":"p","quantity":14,"sold":1})",
         R"({"id":"p","quantity":16,"sold":1})", R"({"id":"p","quantity":20,"sold":1})"},
        {"kavlo_stock_batches", "consumed", R"({"id":"l","qty":10,"consumed":1})", R"({"id":"l","qty":10,"consumed":4})",
         R"({"id":"l","qty":10,"consumed":3})", R"({"id":"l","qty":10,"consumed":6})"},
        {"kavlo_customers", "balance",
         R"({"id":"c","balance":10.0,"transactions":[{"amount":10.0,"note":"a","date":"2024-03-01T10:00:00"}]})",
         R"({"id":"c","balance":15.5,"transactions":[{"amount":10.0,"note":"a","date":"2024-03-01T10:00:00"},{"amount":5.5,"note":"t","date":"2024-03-02T10:00:00"}]})",
         R"({"id":"c","balance":6.0,"transactions":[{"amount":10.0,"note":"a","date":"2024-03-01T10:00:00"},{"amount":-4.0,"note":"m","date":"2024-03-02T11:00:00","box":"cash","kind":"payment"}]})",
         R"({"id":"c","balance":11.5,"transactions":[{"amount":10.0,"note":"a","date":"2024-03-01T10:00:00"},{"amount":-4.0,"note":"m","date":"2024-03-02T11:00:00","box":"cash","kind":"payment"},{"amount":5.5,"note":"t","date":"2024-03-02T10:00:00"}]})"},
        {"kavlo_suppliers", "debt", R"({"id":"s","debt":100.0,"transactions":[]})",
         R"({"id":"s","debt":70.0,"transactions":[{"amount":-30.0,"note":"","date":"d1","box":"cash","kind":"payment"}]})",
         R"({"id":"s","debt":150.0,"transactions":[{"amount":50.0,"note":"","date":"d2","purchaseId":"o"}]})",
         R"({"id":"s","debt":120.0,"transactions":[{"amount":50.0,"note":"","date":"d2","purchaseId":"o"},{"amount":-30.0,"note":"","date":"d1","box":"cash","kind":"payment"}]})"},
        {"kavlo_sales", "paidAmount", R"({"id":"i","total":100,"paidAmount":0.0,"payments":[]})",
         R"({"id":"i","total":100,"paidAmount":30.0,"payments":[{"id":"x","amount":30.0}]})",
         R"({"id":"i","total":100,"paidAmount":20.0,"payments":[{"id":"y","amount":20.0}]})",
         R"({"id":"i","total":100,"paidAmount":50.0,"payments":[{"id":"y","amount":20.0},{"id":"x","amount":30.0}]})"},
        {"kavlo_purchases", "debtAllocated", R"({"id":"o","total":90,"debtAllocated":10.0})",
         R"({"id":"o","total":90,"debtAllocated":30.0})", R"({"id":"o","total":90,"debtAllocated":15.0})",
         R"({"id":"o","total":90,"debtAllocated":35.0})"},
        {"kavlo_book_accounts", "balance", R"({"id":"a","balance":0.0,"transactions":[]})",
         R"({"id":"a","balance":7.0,"transactions":[{"id":"e1","amount":7.0}]})",
         R"({"id":"a","balance":-2.0,"transactions":[{"id":"e2","amount":-2.0}]})",
         R"({"id":"a","balance":5.0,"transactions":[{"id":"e2","amount":-2.0},{"id":"e1","amount":7.0}]})"},
        {"kavlo_book_accounts", "balances", R"({"id":"a","balance":0.0,"balances":{"EUR":1.0},"transactions":[{"id":"e0","amount":1.0,"currency":"EUR"}]})",
         R"({"id":"a","balance":0.0,"balances":{"EUR":4.0},"transactions":[{"id":"e0","amount":1.0,"currency":"EUR"},{"id":"e1","amount":3.0,"currency":"EUR"}]})",
         R"({"id":"a","balance":0.0,"balances":{"EUR":1.0,"USD":2.0},"transactions":[{"id":"e0","amount":1.0,"currency":"EUR"},{"id":"e2","amount":2.0,"currency":"USD"}]})",
         R"({"id":"a","balance":0.0,"balances":{"EUR":4.0,"USD":2.0},"transactions":[{"id":"e0","amount":1.0,"currency":"EUR"},{"id":"e2","amount":2.0,"currency":"USD"},{"id":"e1","amount":3.0,"currency":"EUR"}]})"},
        // Two devices' invoices take a product's stock; an invoice both devices edited keeps what it
        // took on each.
        {"inst_products", "qty", R"({"id":"p","name":"Milk","qty":10.0})", R"({"id":"p","name":"Milk","qty":7.0})",
         R"({"id":"p","name":"Milk","qty":8.0})", R"({"id":"p","name":"Milk","qty":5.0})"},
        {"inst_documents", "stockApplied", R"({"id":"d","stockApplied":{"p":1.0}})", R"({"id":"d","stockApplied":{"p":3.0}})",
         R"({"id":"d","stockApplied":{"p":2.0,"q":1.0}})", R"({"id":"d","stockApplied":{"p":4.0,"q":1.0}})"},
        // A dated lot both devices used from.
        {"inst_expiry", "consumed", R"({"id":"l","productId":"p","qty":10.0,"consumed":1.0})",
         R"({"id":"l","productId":"p","qty":10.0,"consumed":3.0})", R"({"id":"l","productId":"p","qty":10.0,"consumed":2.0})",
         R"({"id":"l","productId":"p","qty":10.0,"consumed":4.0})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merged(c.key, c.base, c.theirs, c.mine), c.expected) << c.key << " " << c.field;
        const auto rules = store::fieldRulesFor(c.key);
        const bool named = std::find(rules.counters.begin(), rules.counters.end(), c.field) != rules.counters.end() ||
                           std::find(rules.counterMaps.begin(), rules.counterMaps.end(), c.field) != rules.counterMaps.end();
        EXPECT_TRUE(named) << c.key << " " << c.field << " is not in the table";
    }
    // Every key of the table has its case.
    for (const std::string_view key : kavlo::books::keysWithCounters()) {
        const auto rules = store::fieldRulesFor(key);
        for (const auto& field : rules.counters)
            EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                    [&](const Case& c) { return c.key == key && c.field == field; }))
                << key << " " << field << " has no case";
    }
}

TEST(FieldMerge, FieldsChangedOnOneSideComeFromThatSideAndOtherClashesAreMine) {
    // No rules for this key: "note" both changed is mine, each side's own field is kept.
    EXPECT_EQ(merged("kavlo_quotes", R"({"id":"q","note":"b","title":"t","x":1})", R"({"id":"q","note":"T","title":"t2","x":1})",
                     R"({"id":"q","note":"M","title":"t","x":1,"y":2})"),
              R"({"id":"q","note":"M","title":"t2","x":1,"y":2})");
    // A field removed on one side and untouched on the other stays removed; a counter that is not
    // a number on one side follows today's rule.
    EXPECT_EQ(merged("kavlo_inventory", R"({"id":"p","sold":1,"tag":"a","n":1})", R"({"id":"p","sold":"2","n":2})",
                     R"({"id":"p","sold":3,"tag":"a","n":1})"),
              R"({"id":"p","sold":3,"n":2})");
}

TEST(FieldMerge, EntriesBothRewroteKeepTheFigureAtTheirSum) {
    // Both tills edited the same credit sale: its debt entry (one per sale) was rewritten on each.
    // The entry is mine, and the balance follows it instead of adding both rewrites.
    const std::string out = merged("kavlo_customers",
                                   R"({"id":"c","balance":100.0,"transactions":[{"amount":100.0,"invoiceId":"i"}]})",
                                   R"({"id":"c","balance":70.0,"transactions":[{"amount":70.0,"invoiceId":"i"}]})",
                                   R"({"id":"c","balance":80.0,"transactions":[{"amount":80.0,"invoiceId":"i"}]})");
    EXPECT_EQ(out, R"({"id":"c","balance":80.0,"transactions":[{"amount":80.0,"invoiceId":"i"}]})");
}

// The row-text merges give exactly the decoded merge when rows change on both sides, counters
// included, and only rows both sides changed are merged field by field.
TEST(FieldMerge, RowTextMergesGiveTheDecodedMerge) {
    std::mt19937 rng(7);
    const std::string key = "kavlo_inventory";
    const auto& rules = store::fieldRulesFor(key);
    for (int round = 0; round < 30; ++round) {
        std::vector<Json> base;
        for (int i = 0; i < 60; ++i) base.push_back(Json{{"id", "p" + std::to_string(i)}, {"name", "n"}, {"quantity", 10}, {"sold", i % 4}});
        auto change = [&](std::vector<Json> rows, const std::string& tag) {
            std::uniform_int_distribution<std::size_t> at(0, rows.size() - 1);
            for (int k = 0; k < 25; ++k) {
                Json& row = rows[at(rng)];
                switch (rng() % 3) {
                case 0: row["sold"] = row["sold"].get<qint64>() + static_cast<qint64>(rng() % 3 + 1); break;
                case 1: row["name"] = tag + std::to_string(k); break;
                default: row["quantity"] = row["quantity"].get<qint64>() + 5;
                }
            }
            return rows;
        };
        const auto theirs = change(base, "t");
        const auto mine = change(base, "m");
        std::vector<std::string> expected;
        for (const Json& row : BlobMerge::mergeList(base, theirs, mine, &rules)) expected.push_back(json::dump(row));
        std::vector<std::string> b, t, m;
        for (const Json& row : base) b.push_back(json::dump(row));
        for (const Json& row : theirs) t.push_back(json::dump(row));
        for (const Json& row : mine) m.push_back(json::dump(row));
        const std::vector<std::string_view> bv(b.begin(), b.end()), tv(t.begin(), t.end()), mv(m.begin(), m.end());
        store::MadeRows made, madeAligned;
        const auto full = store::mergeRows({&bv, nullptr}, {&tv, nullptr}, {&mv, nullptr}, nullptr, &rules, &made);
        EXPECT_EQ(std::vector<std::string>(full.begin(), full.end()), expected) << "round " << round;
        const auto aligned = store::mergeAligned(bv, tv, mv, &rules, &madeAligned);
        ASSERT_TRUE(aligned);
        EXPECT_EQ(std::vector<std::string>(aligned->rows.begin(), aligned->rows.end()), expected) << "round " << round;
        std::size_t both = 0;
        for (std::size_t i = 0; i < b.size(); ++i) both += (t[i] != b[i] && m[i] != b[i]) ? 1 : 0;
        EXPECT_EQ(made.size(), both);
        EXPECT_EQ(madeAligned.size(), both);
        // Each product's sold is the base plus both sides' sales.
        for (std::size_t i = 0; i < base.size(); ++i) {
            const qint64 sold = json::parse(std::string_view(expected[i]))->at("sold").get<qint64>();
            EXPECT_EQ(sold, theirs[i]["sold"].get<qint64>() + mine[i]["sold"].get<qint64>() - base[i]["sold"].get<qint64>());
        }
    }
}

}  // namespace
