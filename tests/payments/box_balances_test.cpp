// The payment boxes: balances computed from every source in order, labels and looks, the data
// version that lets a second call reuse the first one's result, and the stored bank accounts.

#include "../services/store_fixture.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "store/store_error.h"
#include "store/list_store.h"
#include "payments/core/payment_boxes.h"

#include <gtest/gtest.h>

using namespace kavlo::payments;
using kavlo_test::rowsOf;

namespace {

// Holds one shop's books in memory. BoxSources gets only addresses of these lists, so a Shop must
// outlive the sources taken from it, and a row changed in place is what the next walk over them
// reads.
struct Shop {
    std::vector<Json> sales, customers, expenses, purchases, suppliers, movements, returns;
    std::vector<BankAccount> banks;
    // Each call hands out the same addresses for the same Shop. The cache tests rely on this when
    // they ask again after editing a row.
    BoxSources sources() const {
        BoxSources s;
        s.sales = &sales;
        s.banks = &banks;
        s.customers = &customers;
        s.expenses = &expenses;
        s.purchases = &purchases;
        s.suppliers = &suppliers;
        s.cashMovements = &movements;
        s.sellerReturns = &returns;
        return s;
    }
};

using Expected = std::vector<std::pair<QString, double>>;

// Exposes the ordered pairs so that EXPECT_EQ checks the position of each box as well as its
// amount. The comparison is exact, and the cases use whole amounts, which a double holds without
// rounding.
Expected entriesOf(const BoxBalances& b) { return b.entries; }

// The three fixed boxes come first, in this order, even at 0. The arguments follow the same order:
// base(-5, 0, 5) is 5 out of cash and 5 into sedad.
Expected base(double cash = 0, double bankily = 0, double sedad = 0) {
    return {{QStringLiteral("cash"), cash}, {QStringLiteral("bankily"), bankily}, {QStringLiteral("sedad"), sedad}};
}

}  // namespace

TEST(BoxBalancesTest, NothingGivesTheThreeFixedBoxesAtZero) {
    const Shop shop;
    const BoxBalances b = PaymentBoxes::balances(shop.sources());
    EXPECT_EQ(entriesOf(b), base());
    EXPECT_EQ(PaymentBoxes::total(b), 0);
    // Sources with no list set must read like empty lists, so a caller may fill in only the ones
    // it has.
    EXPECT_EQ(entriesOf(PaymentBoxes::balances(BoxSources{})), base());
}

TEST(BoxBalancesTest, EachSourceMovesItsBox) {
    struct Case {
        const char* what;
        const char* list;  // "movements", "sales", "expenses", "purchases", "customers", "suppliers"
        const char* rows;
        Expected expected;
    };
    // A blank box is treated by source: an outgoing movement or a tracked expense falls back to
    // cash (-7, -10), while a sale, a transfer or a party payment with a blank box moves nothing.
    // Names are trimmed before they are compared, so "cash" to " cash" is a transfer to itself.
    // When a sale has payment entries, they replace its own paymentMethod: of 30, 20, 5 and 0 only
    // the 30 counts, since the 20 is a prior receipt and the 5 names no box. Party payments are
    // stored as -50, which is +50 for a customer and -50 for a supplier.
    const Case cases[] = {
        {"transfer of 0", "movements", R"([{"type":"transfer","amount":0,"fromBox":"cash","toBox":"sedad"}])", base()},
        {"transfer with a blank side", "movements", R"([{"type":"transfer","amount":5,"fromBox":" ","toBox":"sedad"}])", base()},
        {"transfer to itself", "movements", R"([{"type":"transfer","amount":5,"fromBox":"cash","toBox":" cash"}])", base()},
        {"transfer", "movements", R"([{"type":"transfer","amount":5,"fromBox":"cash","toBox":"sedad"}])", base(-5, 0, 5)},
        {"out with a blank box", "movements", R"([{"type":"out","amount":7,"box":"  "}])", base(-7)},
        {"in with a negative amount", "movements", R"([{"type":"in","amount":-3,"box":"bankily"}])", base(0, -3)},
        {"amount as text counts 0", "movements", R"([{"type":"in","amount":"30","box":"cash"}])", base()},
        {"paid sale without entries", "sales", R"([{"total":100,"paymentStatus":"paid","paymentMethod":"bankily"}])", base(0, 100)},
        {"missing status reads paid", "sales", R"([{"total":100,"paymentMethod":"sedad"}])", base(0, 0, 100)},
        {"blank sale box adds nothing", "sales", R"([{"total":100,"paymentStatus":"paid","paymentMethod":" "}])", base()},
        {"debt sale adds nothing", "sales", R"([{"total":100,"paymentStatus":"debt","paymentMethod":"cash"}])", base()},
        {"partial sale adds paidAmount", "sales", R"([{"total":100,"paymentStatus":"partial","paidAmount":40,"paymentMethod":"cash"}])", base(40)},
        {"entries win, prior receipts skipped", "sales",
         R"([{"total":100,"paymentStatus":"partial","paymentMethod":"sedad","payments":[
              {"amount":30,"method":"cash"},{"amount":20,"method":"bank:1","priorPartyReceipt":true},
              {"amount":5,"method":""},{"amount":0,"method":"bankily"},"junk"]}])", base(30)},
        {"untracked expense", "expenses", R"([{"amount":10,"paymentMethod":"cash"}])", base()},
        {"trashed expense", "expenses", R"([{"amount":10,"boxTracked":true,"status":"trashed"}])", base()},
        {"tracked expense, blank box", "expenses", R"([{"amount":10,"boxTracked":true}])", base(-10)},
        {"pending purchase", "purchases", R"([{"total":10,"boxTracked":true,"status":"pending"}])", base()},
        {"purchase on credit", "purchases", R"([{"total":10,"boxTracked":true,"status":"received","onCredit":true}])", base()},
        {"purchase of 0", "purchases", R"([{"total":0,"boxTracked":true,"status":"received"}])", base()},
        {"received purchase", "purchases", R"([{"total":10,"boxTracked":true,"status":"received","paymentMethod":"sedad"}])", base(0, 0, -10)},
        {"customer payment", "customers", R"([{"transactions":[{"amount":-50,"kind":"payment","box":"sedad"}]}])", base(0, 0, 50)},
        {"supplier payment", "suppliers", R"([{"transactions":[{"amount":-50,"kind":"payment","box":"sedad"}]}])", base(0, 0, -50)},
        {"manual entry is no payment", "customers", R"([{"transactions":[{"amount":-50,"box":"cash"},{"amount":-9,"kind":"payment","box":" "}]}])", base()},
        {"transactions that are not a list", "customers", R"([{"transactions":"[1,2]"},"junk",{"transactions":[7,null]}])", base()},
    };
    for (const Case& c : cases) {
        // A new Shop for each case keeps rows of an earlier case out of the balances.
        Shop shop;
        // Runs parallel to names below: the same index must mean the same source in both, and the
        // loop bound is their shared length. A new source needs an entry in each and a higher
        // bound.
        std::vector<Json>* lists[] = {&shop.movements, &shop.sales, &shop.expenses, &shop.purchases, &shop.customers, &shop.suppliers};
        const char* names[] = {"movements", "sales", "expenses", "purchases", "customers", "suppliers"};
        for (int i = 0; i < 6; ++i) {
            // The std::string makes this a comparison of text; two const char pointers would be
            // compared by address. A case must spell its list as in names, because with no match
            // the shop stays empty and an expected base() would hold without testing the row.
            if (std::string(names[i]) == c.list) *lists[i] = rowsOf(c.rows);
        }
        EXPECT_EQ(entriesOf(PaymentBoxes::balances(shop.sources())), c.expected) << c.what;
    }
}

TEST(BoxBalancesTest, CashDeskRefundsLeaveTheBoxTheyWereTakenFrom) {
    struct Case {
        const char* what;
        const char* sales;
        const char* returns;
        Expected expected;
    };
    const char* paidCash = R"([{"id":"s1","total":100,"paymentStatus":"paid","paymentMethod":"cash"}])";
    // Refunds are worked from the 100 paid in cash. A fixed refund of 30 leaves 70, and one of 80
    // is cut to the return's value of 30, so it leaves 70 too. In the older case r1 takes its
    // fixed 40, then r2, which has no fixed refund, takes the smaller of its value 90 and the 60
    // still left of what was paid: 100 - 40 - 60 = 0. The trashed sale still brings in its 100;
    // only the refund on it is ignored.
    const Case cases[] = {
        {"fixed refund from the sale's box", paidCash, R"([{"id":"r1","invoiceId":"s1","total":30,"cashRefund":30}])", base(70)},
        {"refund box named on the return", paidCash,
         R"([{"id":"r1","invoiceId":"s1","total":30,"cashRefund":30,"refundBox":"bankily"}])", base(100, -30)},
        {"refund never above the return's value", paidCash, R"([{"id":"r1","invoiceId":"s1","total":30,"cashRefund":80}])", base(70)},
        {"older return without a fixed refund: what was paid, less earlier refunds", paidCash,
         R"([{"id":"r2","invoiceId":"s1","total":90},{"id":"r1","invoiceId":"s1","total":40,"cashRefund":40}])", base(0)},
        {"debt sale refunds nothing", R"([{"id":"s1","total":100,"paymentStatus":"debt","paymentMethod":"cash"}])",
         R"([{"id":"r1","invoiceId":"s1","total":30}])", base()},
        {"a return on a trashed sale refunds nothing",
         R"([{"id":"s1","total":100,"paymentStatus":"paid","paymentMethod":"cash","status":"trashed"}])",
         R"([{"id":"r1","invoiceId":"s1","total":30,"cashRefund":30}])", base(100)},
        {"return of a sale not in the books", paidCash, R"([{"id":"r1","invoiceId":"s9","total":30,"cashRefund":30}])", base(100)},
    };
    for (const Case& c : cases) {
        Shop shop;
        shop.sales = rowsOf(c.sales);
        shop.returns = rowsOf(c.returns);
        EXPECT_EQ(entriesOf(PaymentBoxes::balances(shop.sources())), c.expected) << c.what;
    }
}

TEST(BoxBalancesTest, KeysOutsideTheStartingSetAreKeptInTheOrderMet) {
    Shop shop;
    // An account in this list gives its box a place in the starting set, right after the three
    // fixed ones, before any row is walked.
    shop.banks = {{QStringLiteral("11"), QStringLiteral("BMCI")}};
    shop.sales = rowsOf(R"([{"total":30,"paymentMethod":"bank:99"},{"total":4,"paymentMethod":"bank"},{"total":1,"paymentMethod":"bank:11"}])");
    shop.movements = rowsOf(R"([{"type":"in","amount":2,"box":"tips"}])");
    const BoxBalances b = PaymentBoxes::balances(shop.sources());
    Expected expected = base();
    // Stands ahead of "tips" although its sale is the last row, because account 11 is known
    // beforehand. "bank:99" has no account and is appended only when its sale is met.
    expected.emplace_back(QStringLiteral("bank:11"), 1);
    expected.emplace_back(QStringLiteral("tips"), 2);  // movements come before sales
    expected.emplace_back(QStringLiteral("bank:99"), 30);
    expected.emplace_back(QStringLiteral("bank"), 4);
    EXPECT_EQ(entriesOf(b), expected);
    // The total takes in the boxes without an account as well: 1 + 2 + 30 + 4.
    EXPECT_EQ(PaymentBoxes::total(b), 37);

    // Money under a key nobody knows must still be shown: a bank id without an account reads
    // "Deleted account", and any other unknown key gets the "pay_" prefix and the cash look.
    const struct {
        const char* key;
        const char* lang;
        const char* label;
        BoxLook look;
    } labels[] = {
        {"cash", "en", "Cash", BoxLook::cash},
        {"bank:11", "en", "BMCI", BoxLook::bank},
        {"bank:99", "en", "Deleted account", BoxLook::bank},
        {"bank", "en", "Bank", BoxLook::bank},
        {"sedad", "fr", "Sedad", BoxLook::sedad},
        {"bankily", "en", "Bankily", BoxLook::bankily},
        {"tips", "en", "pay_tips", BoxLook::cash},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(PaymentBoxes::label(QLatin1String(l.key), QLatin1String(l.lang), shop.banks), QString::fromUtf8(l.label)) << l.key;
        EXPECT_EQ(PaymentBoxes::look(QLatin1String(l.key)), l.look) << l.key;
    }
    // Plain "bank" has the look and label of a bank but carries no id, so it does not count as a
    // bank account's key.
    EXPECT_FALSE(PayMethod::isBank(QStringLiteral("bank")));
    // Qt treats a null and an empty QString as equal here, so this checks only that there is no id
    // text.
    EXPECT_EQ(PayMethod::bankIdOf(QStringLiteral("bank")), QString());
    EXPECT_EQ(PayMethod::bankIdOf(QStringLiteral("bank:11")), QStringLiteral("11"));
}

TEST(BoxBalancesTest, TheSameDataVersionReusesTheResult) {
    BoxBalanceCache cache;
    Shop shop;
    shop.sales = rowsOf(R"([{"id":"s1","total":100,"paymentStatus":"paid","paymentMethod":"cash"}])");
    EXPECT_EQ(cache.balances(shop.sources(), 7).valueOf(QStringLiteral("cash")), 100);

    shop.sales[0]["total"] = 60;  // changed in place, the version not yet raised
    // Still 100: the version is the caller's word that nothing changed, so whoever edits a row in
    // place has to raise it before the edit shows.
    EXPECT_EQ(cache.balances(shop.sources(), 7).valueOf(QStringLiteral("cash")), 100);
    EXPECT_EQ(PaymentBoxes::balances(shop.sources()).valueOf(QStringLiteral("cash")), 60);  // no cache: always walked
    // Raising the version to 8 is enough to have the same lists walked again.
    EXPECT_EQ(cache.balances(shop.sources(), 8).valueOf(QStringLiteral("cash")), 60);

    Shop other;  // other lists under the same version are not mistaken for the first ones
    other.sales = rowsOf(R"([{"total":5,"paymentMethod":"cash"}])");
    EXPECT_EQ(cache.balances(other.sources(), 8).valueOf(QStringLiteral("cash")), 5);

    shop.banks.push_back({QStringLiteral("3"), QStringLiteral("BNM")});
    // The new account shows up under the unchanged version 8, so an added bank does not depend on
    // the version being raised.
    EXPECT_TRUE(cache.balances(shop.sources(), 8).contains(QStringLiteral("bank:3")));
    // A list that grew is not the list of the kept result.
    shop.sales.push_back(kavlo_test::parseJson(R"({"total":1,"paymentMethod":"cash"})"));
    // 60 from the edited sale plus 1 from the added one, again without a new version.
    EXPECT_EQ(cache.balances(shop.sources(), 8).valueOf(QStringLiteral("cash")), 61);
}

TEST(BoxBalancesTest, EachHolderKeepsItsOwnResult) {
    // Two holders asking in turn over their own lists: each keeps its result (a change made in
    // place under the same version is not seen), neither pushes the other's out.
    BoxBalanceCache first;
    // The two caches are asked with the same version number on purpose: a result shared between
    // objects would show here as the wrong shop's amount.
    BoxBalanceCache second;
    Shop a;
    a.sales = rowsOf(R"([{"total":100,"paymentMethod":"cash"}])");
    Shop b;
    b.sales = rowsOf(R"([{"total":7,"paymentMethod":"cash"}])");
    EXPECT_EQ(first.balances(a.sources(), 1).valueOf(QStringLiteral("cash")), 100);
    EXPECT_EQ(second.balances(b.sources(), 1).valueOf(QStringLiteral("cash")), 7);
    a.sales[0]["total"] = 50;
    b.sales[0]["total"] = 3;
    EXPECT_EQ(first.balances(a.sources(), 1).valueOf(QStringLiteral("cash")), 100);
    EXPECT_EQ(second.balances(b.sources(), 1).valueOf(QStringLiteral("cash")), 7);
    // clear() drops the kept result, so the same lists under the same version are walked again and
    // the 50 is seen at last.
    first.clear();
    EXPECT_EQ(first.balances(a.sources(), 1).valueOf(QStringLiteral("cash")), 50);
}

// Puts Books over the store of the base fixture, so that what PaymentBoxes saves can be compared
// with the text that reaches the database.
class BankAccountsTest : public kavlo_test::StoreTest {
protected:
    // Built from the inherited context, which is ready because a base class is constructed before
    // the members of the derived one.
    kavlo::books::Books books{context.store};
    // Reads the raw text past PaymentBoxes, which lets the tests see fields and key order that a
    // loaded BankAccount would not show. A key never written reads as an empty string.
    std::string stored() { return db().getString(QStringLiteral("kavlo_bank_accounts")).value_or(std::string()); }
};

TEST_F(BankAccountsTest, LoadDropsEntriesWithoutIdOrNameAndSaveKeepsOtherFields) {
    // Written straight to the database, since the entries without an id or with a blank name are
    // the point of the test.
    db().setString(QStringLiteral("kavlo_bank_accounts"),
                   R"([{"id":"1","name":"BMCI","iban":"MR13"},{"id":"","name":"No id"},{"id":"2","name":"   "},{"id":"3","name":"BNM"}])");
    const std::vector<BankAccount> banks = PaymentBoxes::loadBanks(books);
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0], (BankAccount{QStringLiteral("1"), QStringLiteral("BMCI")}));
    EXPECT_EQ(banks[1], (BankAccount{QStringLiteral("3"), QStringLiteral("BNM")}));

    std::vector<BankAccount> renamed = banks;
    renamed[1].name = QStringLiteral("BNM Nouakchott");
    // Saving matches accounts to the stored entries by id: the iban of account 1 survives and
    // account 3 takes its new name. The two entries dropped on loading are not in the list handed
    // over, so they leave the stored text.
    PaymentBoxes::saveBanks(books, renamed);
    EXPECT_EQ(stored(), R"([{"id":"1","name":"BMCI","iban":"MR13"},{"id":"3","name":"BNM Nouakchott"}])");
}

TEST_F(BankAccountsTest, AnUnreadableStoredListReadsAsNoAccountsAndIsKeptAside) {
    // Valid JSON, but an object where a list is expected, which counts as unreadable just the
    // same.
    db().setString(QStringLiteral("kavlo_bank_accounts"), R"({"id":"1","name":"not a list"})");
    EXPECT_TRUE(PaymentBoxes::loadBanks(books).empty());
    // This save overwrites the key, so from here on the earlier text exists only in the copy kept
    // aside.
    PaymentBoxes::saveBanks(books, {{QStringLiteral("5"), QStringLiteral("New")}});
    EXPECT_EQ(stored(), R"([{"id":"5","name":"New"}])");
    bool kept = false;
    for (const auto& text : db().lists().unreadable()) {
        // Both the key and the exact text must match, and a match once found is held while the
        // loop goes on, whatever other entries there are.
        kept = kept || (text.key == QStringLiteral("kavlo_bank_accounts") && text.text == R"({"id":"1","name":"not a list"})");
    }
    EXPECT_TRUE(kept);
}

TEST_F(BankAccountsTest, NewIdsAreTheClocksMicroseconds) {
    // Holds only while the clock stands still between the two readings. The id is the bare number
    // as decimal text, with no prefix.
    EXPECT_EQ(PaymentBoxes::newBankId(&clock), QString::number(clock.now().microsSinceEpoch));
}
