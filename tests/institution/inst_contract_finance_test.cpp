// The costs booked against contracts: each contract sees its own, latest first; every add and remove
// is merged with what another device or tab stored meanwhile (none lost when they overlap); rows
// that cannot be read are carried on; amounts that are not finite and above 0 are refused.

#include "institution/core/inst_contract_finance.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "storage/local_store.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kavlo::institution;
using kavlo_test::awaited;
using kavlo::Result;
namespace keys = kavlo::books::keys;

class InstContractFinanceTest : public kavlo_test::StoreTest {
protected:
    FinanceBooks in{*context.books, clock};

    void put(const std::string& text) { context.store.of(keys::instContractExpenses).setString(keys::instContractExpenses.name(), text); }
    std::optional<Json> stored() {
        const std::optional<std::string> text =
            context.store.of(keys::instContractExpenses).getString(keys::instContractExpenses.name());
        return text ? json::parse(*text) : std::nullopt;
    }
    QStringList descriptions(const QString& contractId) {
        QStringList out;
        for (const ContractExpense& e : expensesForContract(in, contractId)) out << e.description;
        return out;
    }
    static QDateTime day(int d) { return QDateTime(QDate(2024, 3, d), QTime(0, 0)); }
};

TEST_F(InstContractFinanceTest, EachContractSeesItsOwnExpensesLatestFirst) {
    EXPECT_TRUE(expensesForContract(in, QStringLiteral("c1")).empty());
    EXPECT_FALSE(stored());
    for (const auto& [contract, what, d] : std::vector<std::tuple<const char*, const char*, int>>{
             {"c1", "Paint", 1}, {"c2", "Cables", 4}, {"c1", "Transport", 5}, {"c1", "Tiles", 2}}) {
        ASSERT_TRUE(awaited(addContractExpense(in, QString::fromLatin1(contract), QStringLiteral("  %1 ").arg(QLatin1String(what)),
                                               day(d), 100)));
    }
    EXPECT_EQ(descriptions(QStringLiteral("c1")), (QStringList{"Transport", "Tiles", "Paint"}));
    EXPECT_EQ(descriptions(QStringLiteral("c2")), QStringList{"Cables"});
    EXPECT_TRUE(descriptions(QStringLiteral("C1")).isEmpty());
    // Stored in the order added, each with exactly its five keys.
    const Json rows = *stored();
    ASSERT_EQ(rows.size(), 4u);
    const Json& first = rows[0];
    EXPECT_EQ(first["contractId"], "c1");
    EXPECT_EQ(first["description"], "Paint");
    EXPECT_EQ(json::dump(first).substr(json::dump(first).find("\"contractId\"")),
              R"("contractId":"c1","description":"Paint","amount":100.0,"expenseDate":"2024-03-01T00:00:00.000"})");
    EXPECT_EQ(expensesTotal(expensesForContract(in, QStringLiteral("c1"))), 300);
}

TEST_F(InstContractFinanceTest, OverlappingWritesAndAnotherWritersRowsAreAllKept) {
    put(R"([{"id":"x1","contractId":"c1","description":"Older","amount":5.0,"expenseDate":"2024-01-01T00:00:00.000"}])");
    ASSERT_EQ(descriptions(QStringLiteral("c1")).size(), 1);  // this tab has read the list
    // Another device's row lands after the read, then three writes start together.
    put(R"([{"id":"x1","contractId":"c1","description":"Older","amount":5.0,"expenseDate":"2024-01-01T00:00:00.000"},{"id":"x2","contractId":"c1","description":"Theirs","amount":7.0,"expenseDate":"2024-01-02T00:00:00.000"}])");
    auto one = addContractExpense(in, QStringLiteral("c1"), QStringLiteral("Mine"), day(3), 10);
    auto two = addContractExpense(in, QStringLiteral("c1"), QStringLiteral("Also mine"), day(4), 20);
    auto three = removeContractExpense(in, QStringLiteral("x1"));
    ASSERT_TRUE(awaited(std::move(one)));
    ASSERT_TRUE(awaited(std::move(two)));
    ASSERT_TRUE(awaited(std::move(three)));
    EXPECT_EQ(descriptions(QStringLiteral("c1")), (QStringList{"Also mine", "Mine", "Theirs"}));
    EXPECT_EQ(stored()->size(), 3u);
}

TEST_F(InstContractFinanceTest, RowsThatCannotBeReadAreCarriedOnAndRowsWithoutIdGetOneForGood) {
    put(R"([{"contractId":"c1","description":"No id","amount":3,"expenseDate":"31/12/2025"},{"id":"bad","contractId":"c1","description":"Text amount","amount":"12"}])");
    std::vector<ContractExpense> read = expensesForContract(in, QStringLiteral("c1"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].amount, 3.0);
    EXPECT_EQ(read[0].expenseDate, clock.nowLocal());  // a day-first date reads as the time of reading
    // The id read is not stored: removing by it finds nothing, but the write gives the row its id.
    ASSERT_TRUE(awaited(removeContractExpense(in, read[0].id)));
    ASSERT_EQ(stored()->size(), 2u);
    EXPECT_EQ(json::dump((*stored())[1]), R"({"id":"bad","contractId":"c1","description":"Text amount","amount":"12"})");
    read = expensesForContract(in, QStringLiteral("c1"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(QString::fromStdString((*stored())[0]["id"].get<std::string>()), read[0].id);
    ASSERT_TRUE(awaited(removeContractExpense(in, read[0].id)));
    EXPECT_TRUE(expensesForContract(in, QStringLiteral("c1")).empty());
    EXPECT_EQ(stored()->size(), 1u);  // the unreadable row stays
}

TEST_F(InstContractFinanceTest, WhatIsNoCostIsRefusedAndNothingIsStored) {
    struct Case {
        const char* description;
        double amount;
        FinanceError refused;
    };
    const std::vector<Case> cases{
        {"Paint", 0, FinanceError::amountInvalid},
        {"Paint", -3, FinanceError::amountInvalid},
        {"Paint", std::numeric_limits<double>::infinity(), FinanceError::amountInvalid},
        {"Paint", std::nan(""), FinanceError::amountInvalid},
        {"   ", 10, FinanceError::descriptionMissing},
    };
    for (const Case& c : cases) {
        const Result<ContractExpense, FinanceError> r =
            awaited(addContractExpense(in, QStringLiteral("c1"), QString::fromLatin1(c.description), day(1), c.amount));
        ASSERT_FALSE(r) << c.description << " " << c.amount;
        EXPECT_EQ(r.error(), c.refused);
    }
    EXPECT_FALSE(stored());
}

}  // namespace
