// A new sale's invoice serial is read before the checks and written with the sale. When the
// counter reached it in between (a pull raised it past the other till's sale that holds it, or a
// quote conversion here took it), the serial may be another sale's: the write is refused, nothing is
// stored, and the next save takes a serial past it.

#include "sale_commit_fixture.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::shop::SaleCommitOutcome;
using kavlo::shop::SaleMessage;

namespace {

class SaleSerialTest : public SaleBookTest {
protected:
    void SetUp() override {
        put(bk::inventory, R"([{"id":"p1","name":"Tea","quantity":10,"sold":0,"buyPrice":1.0,"sellPrice":2.0}])");
        put(bk::invoiceSerial, "4.0");
        loadBook();
    }
};

TEST_F(SaleSerialTest, ASerialTheCounterReachedMeanwhileIsRefusedAndTheNextSaveTakesANewOne) {
    struct Case {
        const char* what;
        const char* counterMeanwhile;  // nullptr: nothing moved it
        qint64 stored;                  // the serial of the sale stored by the first save, 0: refused
    };
    for (const Case& c : {Case{"nothing moved it", nullptr, 5}, Case{"raised to it", "5.0", 0}, Case{"raised past it", "9.0", 0}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        put(bk::sales, "[]");
        loadBook();
        openEditor();
        editor->lines = {line("Tea", 1, 2.0)};
        beforeWrite = [this, &c] {
            if (c.counterMeanwhile) put(bk::invoiceSerial, c.counterMeanwhile);
            beforeWrite = nullptr;
        };
        const auto first = save(paid());
        if (c.stored) {
            ASSERT_EQ(first.outcome, SaleCommitOutcome::saved);
            EXPECT_EQ(storedRows(bk::sales)[0]["invoiceSerial"], c.stored);
            continue;
        }
        ASSERT_EQ(first.outcome, SaleCommitOutcome::refusedByData);
        EXPECT_EQ(first.messages, (std::vector<SaleMessage>{{"sale_changed_elsewhere", {}}}));
        EXPECT_EQ(stored(bk::sales), "[]");
        EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 0);
        // The lines stay; the next press takes the serial after the one the counter holds.
        ASSERT_EQ(save(paid()).outcome, SaleCommitOutcome::saved);
        ASSERT_EQ(storedRows(bk::sales).size(), 1u);
        EXPECT_EQ(storedRows(bk::sales)[0]["invoiceSerial"], db().loadDouble(bk::invoiceSerial.name()));
        EXPECT_GT(storedRows(bk::sales)[0]["invoiceSerial"].get<qint64>(), 5);
    }
}

// A counter that gave its last number refuses the sale with its own message (saving again would
// not help), whether the serial or the sale's document number is the one used up.
TEST_F(SaleSerialTest, AUsedUpCounterRefusesTheSaleAndSaysWhy) {
    struct Case {
        const char* what;
        kavlo::books::StorageKey counter;
        const char* stored;
        std::vector<std::string> steps;
    };
    for (const Case& c : {Case{"serial", bk::invoiceSerial, "999999999.0", {"serial"}},
                          Case{"document number", bk::docCounters, R"({"SI":999999999})", {"serial", "products", "write"}}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        put(bk::sales, "[]");
        put(c.counter, c.stored);
        loadBook();
        openEditor();
        steps.clear();
        editor->lines = {line("Tea", 1, 2.0)};
        const auto result = save(paid());
        EXPECT_EQ(result.outcome, SaleCommitOutcome::refused);
        EXPECT_EQ(result.messages, (std::vector<SaleMessage>{{"sale_numbers_used_up", {}}}));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(stored(bk::sales), "[]");
        EXPECT_EQ(stored(c.counter), c.stored);
        EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 0);
    }
}

}  // namespace
