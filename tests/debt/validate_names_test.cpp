// The account-name check of the atomic debt save: run inside the store's transaction, it refuses a
// save that creates or enlarges an ambiguous name, and the refusal rolls back every list.

#include "../services/store_fixture.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/party_names.h"
#include "books/storage_keys.h"
#include "debt/core/unified_debt.h"
#include "store/store_error.h"

#include <gtest/gtest.h>

#include <functional>

using kavlo::books::Books;
using kavlo::books::BooksChange;
using kavlo::books::PartyNames;
namespace keys = kavlo::books::keys;
using kavlo_test::parseJson;

namespace {

// Keeps the books next to the raw store, so a test can plant or read JSON text directly while its
// saves take one of two routes: a books change, or the store's own atomic save. Both routes use
// the same check on the same two account lists, and both turn a refusal into false.
class ValidateNamesTest : public kavlo_test::StoreTest {
protected:
    void store(kavlo::books::StorageKey key, const char* text) { db().setString(key.name(), text); }
    // A key that was never written reads as an empty string, which differs from a stored empty
    // list, "[]".
    std::string stored(kavlo::books::StorageKey key) { return db().getString(key.name()).value_or(std::string()); }

    // Adds the records to the two lists (and a sale) in one change validated by the engine; with
    // `projected`, through the store's save that hands the check only the members it reads.
    bool save(const char* newCustomers, const char* newSuppliers, bool projected = false) {
        if (projected) {
            RecordList customers = db().loadList(keys::customers.name());
            RecordList suppliers = db().loadList(keys::suppliers.name());
            RecordList sales = db().loadList(keys::sales.name());
            for (const Json& c : Json::parse(newCustomers)) customers.rows.push_back(c);
            for (const Json& s : Json::parse(newSuppliers)) suppliers.rows.push_back(s);
            // The sale has no say in the name check. It is there as a witness: a refused save must
            // drop it too, and an accepted one must leave it in the store.
            sales.rows.push_back(parseJson(R"({"id":"s9","total":10})"));
            try {
                // Three lists are written but two are named for the check. The field list narrows
                // what the check sees of a row, so a rule that reads a member left out of
                // PartyNames::fields() could work on whole rows and still go wrong here.
                db().saveListsAtomically({{keys::customers.name(), &customers},
                                          {keys::suppliers.name(), &suppliers},
                                          {keys::sales.name(), &sales}},
                                         &PartyNames::validate, {keys::customers.name(), keys::suppliers.name()},
                                         PartyNames::fields());
                return true;
            } catch (const StateError& e) {
                // Both the text and the refusal code are compared, so a StateError raised for
                // another reason fails the test instead of passing as a refused name.
                EXPECT_STREQ(e.what(), "Account name already in use");
                EXPECT_EQ(e.refusal(), StateRefusal::accountNameInUse);
                return false;
            }
        }
        BooksChange change(books);
        for (const Json& c : Json::parse(newCustomers)) change.list(keys::customers).rows.push_back(c);
        for (const Json& s : Json::parse(newSuppliers)) change.list(keys::suppliers).rows.push_back(s);
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s9","total":10})"));
        // Registering the check does not run it. A refusal comes out of commit(), which is why the
        // try block starts after this call.
        change.validateWith(&PartyNames::validate,
                            {QString::fromLatin1(keys::customers.key), QString::fromLatin1(keys::suppliers.key)});
        try {
            change.commit();
            return true;
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), "Account name already in use");
            EXPECT_EQ(e.refusal(), StateRefusal::accountNameInUse);
            return false;
        }
    }

    // The stored customers edited by `edit` and saved with the check, whole rows or projected.
    bool saveEdited(const std::function<void(TrackedRows&)>& edit, bool projected) {
        try {
            if (projected) {
                RecordList customers = db().loadList(keys::customers.name());
                RecordList suppliers = db().loadList(keys::suppliers.name());
                edit(customers.rows);
                db().saveListsAtomically({{keys::customers.name(), &customers}, {keys::suppliers.name(), &suppliers}},
                                         &PartyNames::validate, {keys::customers.name(), keys::suppliers.name()},
                                         PartyNames::fields());
                return true;
            }
            BooksChange change(books);
            edit(change.list(keys::customers).rows);
            change.validateWith(&PartyNames::validate,
                                {QString::fromLatin1(keys::customers.key), QString::fromLatin1(keys::suppliers.key)});
            change.commit();
            return true;
        } catch (const StateError& e) {
            EXPECT_EQ(e.refusal(), StateRefusal::accountNameInUse);
            return false;
        }
    }

    Books books{context.store};
};

}  // namespace

TEST_F(ValidateNamesTest, AmbiguousNamesAreRefusedAndEveryListRollsBack) {
    struct Case {
        const char* what;
        const char* storedCustomers;
        const char* storedSuppliers;
        const char* newCustomers;
        const char* newSuppliers;
        bool saved;
    };
    // Names are compared without case or outer blanks, so " atlas " meets "Atlas". The size of a
    // name's group decides: a stored pair stays at two when Other is added and passes, while ATLAS
    // makes it three and is refused. One id on both sides passes as one party; the same id twice
    // among the customers does not. A deleted row leaves its name free. A direction mark and a
    // blank count as an empty name, and a row with no name is refused even when it is the first.
    const Case cases[] = {
        {"a second Atlas", R"([{"id":"c1","name":"Atlas"}])", "[]", R"([{"id":"c2","name":" atlas "}])", "[]", false},
        {"a stored pair, nothing added", R"([{"id":"c1","name":"Atlas"},{"id":"c2","name":"Atlas"}])", "[]",
         R"([{"id":"c3","name":"Other"}])", "[]", true},
        {"a third to a stored pair", R"([{"id":"c1","name":"Atlas"},{"id":"c2","name":"Atlas"}])", "[]",
         R"([{"id":"c3","name":"ATLAS"}])", "[]", false},
        {"customer and supplier, other ids", R"([{"id":"c1","name":"Atlas"}])", "[]", "[]", R"([{"id":"u1","name":"Atlas"}])", false},
        {"customer and supplier, one id", R"([{"id":"c1","name":"Atlas"}])", "[]", "[]", R"([{"id":"c1","name":"Atlas"}])", true},
        {"one id twice on one side", R"([{"id":"c1","name":"Atlas"}])", "[]", R"([{"id":"c1","name":"Atlas"}])", "[]", false},
        {"an empty name enlarges the empty group", R"([{"id":"c1","name":""}])", "[]", R"([{"id":"c2","name":"\u200F "}])", "[]", false},
        {"a first empty name", "[]", "[]", R"([{"id":"c2"}])", "[]", false},
        {"a deleted namesake", R"([{"id":"c1","name":"Atlas","status":"deleted"}])", "[]", R"([{"id":"c2","name":"Atlas"}])", "[]", true},
        {"a distinct name", R"([{"id":"c1","name":"Atlas"}])", R"([{"id":"u1","name":"Bis"}])", R"([{"id":"c2","name":"Atlas Trading"}])",
         R"([{"id":"u2","name":"Bis 2"}])", true},
    };
    for (const bool projected : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(projected ? "members the check reads" : "whole rows");
        store(keys::customers, c.storedCustomers);
        store(keys::suppliers, c.storedSuppliers);
        store(keys::sales, "[]");
        // The text was stored behind the books, so their lists are read again. Without this a case
        // could start from the rows the previous one left.
        books.list(keys::customers).reload();
        books.list(keys::suppliers).reload();
        books.list(keys::sales).reload();
        const std::string customers = stored(keys::customers);
        const std::string suppliers = stored(keys::suppliers);
        EXPECT_EQ(save(c.newCustomers, c.newSuppliers, projected), c.saved) << c.what;
        if (!c.saved) {
            EXPECT_EQ(stored(keys::customers), customers) << c.what;
            EXPECT_EQ(stored(keys::suppliers), suppliers) << c.what;
            // The check never read the sales, so finding this list still empty shows that the
            // refusal undid the whole save and not just the account lists.
            EXPECT_EQ(stored(keys::sales), "[]") << c.what;
        } else {
            EXPECT_NE(stored(keys::sales), "[]") << c.what;
        }
    }
}

// The rival row arrives after the change is built and the check registered, so the clash shows
// only to a check that runs at commit on what the store then holds.
TEST_F(ValidateNamesTest, ARowAnotherDeviceStoredMeanwhileCounts) {
    store(keys::customers, R"([{"id":"c1","name":"Atlas"}])");
    store(keys::suppliers, "[]");
    store(keys::sales, "[]");
    BooksChange change(books);
    change.list(keys::customers).rows.push_back(parseJson(R"({"id":"c2","name":"Zed"})"));
    change.validateWith(&PartyNames::validate,
                        {QString::fromLatin1(keys::customers.key), QString::fromLatin1(keys::suppliers.key)});
    // Another writer adds a supplier Zed before the commit: the merged lists are judged.
    store(keys::suppliers, R"([{"id":"u5","name":"zed"}])");
    // "Zed" with id c2 now meets "zed" with id u5: two parties, one name. Neither list has a
    // duplicate by itself.
    EXPECT_THROW(change.commit(), StateError);
    EXPECT_EQ(stored(keys::customers), R"([{"id":"c1","name":"Atlas"}])");
}

TEST_F(ValidateNamesTest, RowsChangedAnywhereInTheListAreJudged) {
    // Rows left alone at either end are passed over; what changed in between is judged against
    // every account of its name, wherever that account stands.
    const char* before = R"([{"id":"c1","name":"Atlas"},{"id":"c2","name":"Atlas"},{"id":"c3","name":"Bis","phone":"1"},
                            {"id":"c4","name":"Cap"},{"id":"c5","name":"Dune"}])";
    struct Case {
        const char* what;
        std::function<void(TrackedRows&)> edit;
        bool saved;
    };
    // The starting rows already hold an Atlas pair, so the table also shows that an old clash does
    // not block other edits. Renaming Bis to dune makes two of that name and renaming Cap to ATLAS
    // makes three, so both are refused. Changing a phone adds to no group, and renaming one Atlas
    // away shrinks its group.
    const Case cases[] = {
        {"a middle row renamed to a name the last row bears", [](TrackedRows& r) { r[2]["name"] = "dune"; }, false},
        {"a middle row renamed to the first row's name", [](TrackedRows& r) { r[3]["name"] = "ATLAS"; }, false},
        {"a middle row's phone changed beside a stored pair", [](TrackedRows& r) { r[2]["phone"] = "2"; }, true},
        {"one of the stored pair renamed away", [](TrackedRows& r) { r[1]["name"] = "Atlas Two"; }, true},
        {"a middle row removed, its name given to a new last row",
         [](TrackedRows& r) {
             // Position 3 is Cap. Bis at position 2 stays, so the new c6 is a second Bis. The list
             // still has five rows, so comparing lengths would miss the change.
             r.erase(3);
             r.push_back(parseJson(R"({"id":"c6","name":"Bis"})"));
         },
         false},
        {"a middle row removed and a new name added", [](TrackedRows& r) {
             // Position 2 is Bis. Putting Eden first shifts the Atlas pair from positions 0 and 1
             // to 1 and 2, yet the pair must not count as newly added.
             r.erase(2);
             r.insert(0, parseJson(R"({"id":"c7","name":"Eden"})"));
         },
         true},
        {"rows moved, no name changed", [](TrackedRows& r) {
             // Copied before the erase takes the row away. Moving c1 to the end changes positions
             // but leaves two Atlas rows, as before.
             Json first = r[0];
             r.erase(0);
             r.push_back(std::move(first));
         },
         true},
        {"a row deleted", [](TrackedRows& r) { r[4]["status"] = "deleted"; }, true},
    };
    for (const bool projected : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(projected ? "members the check reads" : "whole rows");
        store(keys::customers, before);
        store(keys::suppliers, "[]");
        books.list(keys::customers).reload();
        books.list(keys::suppliers).reload();
        EXPECT_EQ(saveEdited(c.edit, projected), c.saved) << c.what;
        // The starting text has a line break and blanks between rows, so even writing the same
        // rows back in compact form would fail this comparison.
        if (!c.saved) EXPECT_EQ(stored(keys::customers), std::string(before)) << c.what;
    }
}
