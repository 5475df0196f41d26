// The private accounts: their records as stored maps, a deal's figures and status over its entries,
// and the store's writes, each one change of the books: numbering, stamps, the trash taking an
// account's deals with it, the entries, figures too large to keep, and stored records that cannot
// be read (carried on unchanged, never written over).

#include "institution/core/inst_private.h"
#include "institution/core/inst_private_store.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "storage/local_store.h"
#include "utils/result.h"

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

// Returns the keys in the map's own iteration order. The lists they are compared with are not
// alphabetical ("id", "docNo", "name", ...), so those checks hold only while Json keeps the order
// in which keys were written.
std::vector<std::string> privateKeysOf(const Json& map) {
    std::vector<std::string> out;
    for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
    return out;
}

// The id is built from the arguments, so ("pay", 0, 7) gives "pay07" followed by the date. Two
// entries made with the same four arguments share an id, and savePrivateEntry would then replace
// the first instead of adding a second. Vary the figure or the date when a deal needs separate
// entries.
DealEntry privateEntry(const char* type, double qty, double amount, const char* date = "2024-03-05T10:00:00.000") {
    DealEntry e;
    e.id = QString::fromLatin1(type) + QString::number(qty) + QString::number(amount) + QString::fromLatin1(date);
    e.type = QString::fromLatin1(type);
    e.qty = qty;
    e.amount = amount;
    e.date = QString::fromLatin1(date);
    return e;
}

// Every deal made here has the id "d1" and no account, which is enough for the figures. Deals that
// go into the store get their own id and account from newDeal.
PrivateDeal privateDeal(double requested, double price, std::vector<DealEntry> entries = {}, bool cancelled = false) {
    PrivateDeal d;
    d.id = QStringLiteral("d1");
    d.requestedQty = requested;
    d.unitPrice = price;
    d.entries = std::move(entries);
    d.cancelled = cancelled;
    return d;
}

TEST(PrivateDealFiguresTest, StatusProgressAndRemaindersFollowTheEntries) {
    struct Case {
        const char* what;
        PrivateDeal deal;
        const char* status;
        double progress;
        double remainingAmount;
        double remainingQty;
    };
    // The expected progress is the mean of the received share and the paid share, each held at
    // 100. With 4 of 10 received and 20 of 50 paid, both are 40. Free goods have nothing to pay,
    // so that share is 100 and half received gives (50 + 100) / 2 = 75. The cancelled deal has all
    // its goods and no payment: (100 + 0) / 2 = 50. Without entries the status is "new", even
    // where the progress is already 100.
    const std::vector<Case> cases{
        {"10 at 5, no entries", privateDeal(10, 5), "new", 0, 50, 10},
        {"nothing requested, no entries", privateDeal(0, 5), "new", 100, 0, 0},
        {"nothing requested, one privateEntry of any kind", privateDeal(0, 5, {privateEntry("pay", 0, 1)}), "completed", 100, 0, 0},
        {"a part received and paid", privateDeal(10, 5, {privateEntry("receive", 4, 0), privateEntry("pay", 0, 20)}), "in_progress", 40, 30, 6},
        {"free goods, half received", privateDeal(10, 0, {privateEntry("receive", 5, 0)}), "in_progress", 75, 0, 5},
        {"free goods, received within 0.0001", privateDeal(10, 0, {privateEntry("receive", 9.99995, 0)}), "completed", 99.99975, 0, 0.00005},
        {"over-received and over-paid", privateDeal(10, 5, {privateEntry("receive", 12, 0), privateEntry("pay", 0, 60)}), "completed", 100, 0, 0},
        {"cancelled: the figures still follow the entries", privateDeal(10, 5, {privateEntry("receive", 10, 0)}, true), "cancelled", 50, 50, 0},
        {"an entry of another type counts in no sum but leaves new", privateDeal(10, 5, {privateEntry("gift", 3, 3)}), "in_progress", 0, 50, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.deal.dealStatus(), c.status);
        // The figures are compared within 1e-9 because values such as 10 - 9.99995 have no exact
        // binary form.
        EXPECT_NEAR(c.deal.progressPercent(), c.progress, 1e-9);
        EXPECT_NEAR(c.deal.remainingAmount(), c.remainingAmount, 1e-9);
        EXPECT_NEAR(c.deal.remainingQty(), c.remainingQty, 1e-9);
    }
    // The two kinds alternate, so each sum has to pick out its own entries: 2 + 1.5 = 3.5 received
    // and 7 + 3 = 10 paid.
    const PrivateDeal mixed = privateDeal(10, 5, {privateEntry("receive", 2, 0), privateEntry("pay", 0, 7), privateEntry("receive", 1.5, 0), privateEntry("pay", 0, 3)});
    EXPECT_DOUBLE_EQ(mixed.receivedQty(), 3.5);
    EXPECT_DOUBLE_EQ(mixed.paidTotal(), 10);
}

// Dates are compared as texts. That gives the order in time because they share one ISO layout with
// fixed widths, and an empty text sorts before all of them.
TEST(PrivateDealFiguresTest, TheLastEntryIsTheOneOfTheGreatestDateText) {
    // The greatest date is in the second of four entries, so neither taking the first nor taking
    // the last would pass. Each entry has a different figure, and the 2 checked below identifies
    // the one found.
    PrivateDeal d = privateDeal(10, 5, {privateEntry("receive", 1, 0, "2024-03-07T09:00:00.000"), privateEntry("pay", 0, 2, "2024-03-09T09:00:00.000"),
                                 privateEntry("receive", 3, 0, ""), privateEntry("pay", 0, 4, "2024-03-08T09:00:00.000")});
    ASSERT_TRUE(d.lastEntry());
    EXPECT_EQ(d.lastEntry()->amount, 2);
    // The entries keep their order.
    EXPECT_EQ(d.entries[2].qty, 3);
    d.entries = {privateEntry("receive", 3, 0, "")};
    EXPECT_EQ(d.lastEntry()->qty, 3);  // an empty date is still a date text
    EXPECT_FALSE(privateDeal(1, 1).lastEntry());
}

// Sets the clock to a known moment, so that a date filled in while reading can be compared as an
// exact text.
class PrivateRecordsTest : public ::testing::Test {
protected:
    PrivateRecordsTest() { clock.set(*timetext::parseIso(QStringLiteral("2025-03-05T10:00:00.000"))); }
    FakeClock clock;
};

TEST_F(PrivateRecordsTest, StoredMapsReadByTheirKindsOrNotAtAll) {
    struct Case {
        const char* what;
        const char* stored;
        bool readable;
    };
    // One value of the wrong kind refuses the whole record, also when it sits inside an entry.
    // Null counts as a missing key and takes the default.
    const std::vector<Case> deals{
        {"every key of its kind", R"({"id":"d","requestedQty":5,"unitPrice":2.5,"cancelled":true,"entries":[{"id":"e","qty":1}]})", true},
        {"nulls take their defaults", R"({"id":null,"title":null,"requestedQty":null,"entries":null,"cancelled":null})", true},
        {"a quantity stored as a text", R"({"id":"d","requestedQty":"5"})", false},
        {"a price stored as a text", R"({"id":"d","unitPrice":"2"})", false},
        {"a title stored as a number", R"({"id":"d","title":7})", false},
        {"entries that are not a list", R"({"id":"d","entries":{}})", false},
        {"an entry that is not a map", R"({"id":"d","entries":[1]})", false},
        {"an entry whose amount is a text", R"({"id":"d","entries":[{"amount":"3"}]})", false},
        {"not a map", R"([1,2])", false},
    };
    // The parsed text is dereferenced without a check, so each stored text in the table must be
    // valid JSON, even the ones whose record cannot be read.
    for (const Case& c : deals) EXPECT_EQ(PrivateDeal::fromMap(*json::parse(std::string(c.stored)), clock).has_value(), c.readable) << c.what;
    // Accounts follow the same rule: a phone stored as a number refuses the record, while a
    // missing id and an empty status do not.
    EXPECT_FALSE(PrivateAccount::fromMap(*json::parse(std::string(R"({"id":"a","phone":22})")), clock));
    EXPECT_TRUE(PrivateAccount::fromMap(*json::parse(std::string(R"({"name":"Ali","status":""})")), clock));

    // "cancelled" is true only as the literal true.
    for (const auto& [stored, cancelled] : std::vector<std::pair<const char*, bool>>{
             {"true", true}, {"false", false}, {"1", false}, {R"("true")", false}}) {
        // The value is pasted in as raw JSON, so the last case is the text "true" and not the
        // boolean. Unlike a title or a price of the wrong kind, a wrong kind here leaves the deal
        // readable and reads as not cancelled.
        const std::string text = std::string(R"({"id":"d","cancelled":)") + stored + "}";
        const std::optional<PrivateDeal> d = PrivateDeal::fromMap(*json::parse(text), clock);
        ASSERT_TRUE(d) << stored;
        EXPECT_EQ(d->cancelled, cancelled) << stored;
    }
}

TEST_F(PrivateRecordsTest, ReadingGivesTheDefaultsAndEntriesWithoutADateTakeNow) {
    // An empty text is not handled alike in every field. An empty status becomes "active" and an
    // empty type becomes "receive", but an empty date is kept. Only the first entry, which has no
    // date key at all, takes the clock's time.
    const PrivateDeal d = *PrivateDeal::fromMap(
        *json::parse(std::string(R"({"requestedQty":4,"status":"","entries":[{"type":""},{"date":"","type":"pay","amount":3}]})")), clock);
    EXPECT_FALSE(d.id.isEmpty());
    EXPECT_EQ(d.status, "active");
    EXPECT_DOUBLE_EQ(d.requestedQty, 4);
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[0].type, "receive");
    EXPECT_EQ(d.entries[0].date, "2025-03-05T10:00:00.000");
    EXPECT_FALSE(d.entries[0].id.isEmpty());
    EXPECT_EQ(d.entries[1].date, "");  // an empty date stays empty
    // A record without an id takes another one at each read until it is written.
    const Json bare = *json::parse(std::string(R"({"name":"Ali"})"));
    // The same map read twice gives two different ids. An id taken from a record stored without
    // one therefore cannot be used to find that record again in a later read.
    const QString first = PrivateAccount::fromMap(bare, clock)->id;
    EXPECT_NE(first, PrivateAccount::fromMap(bare, clock)->id);
}

TEST_F(PrivateRecordsTest, WritingGivesTheKeysInOrderAndOptionalOnesOnlyWhenSet) {
    PrivateAccount a;
    a.id = QStringLiteral("a1");
    // These six keys are written even when their values are empty. The document number, the stamps
    // and the actor names appear only once they are set.
    EXPECT_EQ(privateKeysOf(a.toMap()), (std::vector<std::string>{"id", "name", "phone", "notes", "photo", "status"}));
    // A number set after the id still has to come out right behind it, before the name: the order
    // follows the writer and not the order of assignment.
    a.docNo = QStringLiteral("PA-000001");
    a.createdAt = QStringLiteral("2025-03-05T10:00:00.000");
    a.deletedBy = QStringLiteral("owner");
    EXPECT_EQ(privateKeysOf(a.toMap()), (std::vector<std::string>{"id", "docNo", "name", "phone", "notes", "photo", "status", "createdAt", "deletedBy"}));

    PrivateDeal d = privateDeal(2, 3, {privateEntry("pay", 0, 6)});
    // This sets the optional to an empty name, which is not the same as leaving it unset. The key
    // must be written, because an empty name stands for the owner.
    d.modifiedBy = QString();
    d.modifiedAt = QStringLiteral("2025-03-05T10:00:00.000");
    const Json map = d.toMap();
    EXPECT_EQ(privateKeysOf(map), (std::vector<std::string>{"id", "accountId", "title", "productName", "unit", "requestedQty", "unitPrice",
                                                     "notes", "cancelled", "entries", "status", "modifiedBy", "modifiedAt"}));
    // The quantity is the whole number 2 and must still be stored as a float, 2.0. The entry's
    // quantity of 0 is held to the same rule below.
    EXPECT_TRUE(map["requestedQty"].is_number_float());
    EXPECT_TRUE(map["cancelled"].is_boolean());
    EXPECT_EQ(privateKeysOf(map["entries"][0]), (std::vector<std::string>{"id", "type", "date", "qty", "amount", "method", "notes", "photo"}));
    EXPECT_TRUE(map["entries"][0]["qty"].is_number_float());
    // What was written reads back the same.
    EXPECT_EQ(PrivateDeal::fromMap(map, clock)->toMap(), map);
}

// ---- The store ----------------------------------------------------------------------------------------

class PrivateStoreTest : public kavlo_test::StoreTest {
protected:
    // Works on the books and the clock of the base fixture. These exist before this member is
    // initialised, so moving the clock in a test also moves the stamps the store writes.
    PrivateBooks in{*context.books, clock};

    // Writes the raw text straight into the store, past the books. No number or stamp is added,
    // which lets a test plant counters and records that cannot be read.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // Empty when nothing was ever written under the key. The tests rely on telling that apart from
    // a stored empty list.
    std::optional<std::string> storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()); }
    Json stored(kavlo::books::StorageKey key) { return *json::parse(storedText(key).value_or("[]")); }
    // Gives a null value when no record has the id. It searches the stored rows themselves, so it
    // also finds trashed records and records the store cannot read.
    Json storedRecord(kavlo::books::StorageKey key, const QString& id) {
        for (const Json& r : stored(key))
            if (r.value("id", std::string()) == id.toStdString()) return r;
        return Json();
    }

    PrivateAccount newAccount(const char* name) {
        PrivateAccount a;
        a.id = Audit::newId(&clock);
        a.name = QString::fromUtf8(name);
        return a;
    }
    // Returns the record as the store saved it, with its number and stamps. Tests that save again
    // should go on from this copy, since the one passed in has neither. A refusal is reported with
    // EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value, and an
    // empty record comes back.
    PrivateAccount saveAccount(PrivateAccount a, std::optional<QString> actor = std::nullopt) {
        Result<PrivateAccount, PrivateError> r = awaited(upsertPrivateAccount(in, std::move(a), std::move(actor)));
        EXPECT_TRUE(r);
        return r ? *r : PrivateAccount{};
    }
    PrivateDeal saveDeal(PrivateDeal d, std::optional<QString> actor = std::nullopt) {
        Result<PrivateDeal, PrivateError> r = awaited(upsertPrivateDeal(in, std::move(d), std::move(actor)));
        EXPECT_TRUE(r);
        return r ? *r : PrivateDeal{};
    }
    // Replaces the fixed id of privateDeal with a new one, so that several deals can be stored
    // next to each other without overwriting one another.
    PrivateDeal newDeal(const QString& accountId, double requested, double price) {
        PrivateDeal d = privateDeal(requested, price);
        d.id = Audit::newId(&clock);
        d.accountId = accountId;
        d.title = QStringLiteral("Ciment");
        return d;
    }
};

// Reading must not create the lists. Both keys are checked after the three reads to show that they
// are still absent, not merely empty.
TEST_F(PrivateStoreTest, FirstUseListsNothingAndWritesNothing) {
    EXPECT_TRUE(privateAccounts(in).empty());
    EXPECT_TRUE(privateDealsFor(in, QStringLiteral("a")).empty());
    EXPECT_EQ(privateAccountTotals(in, QStringLiteral("a")).deals, 0);
    EXPECT_FALSE(storedText(keys::privateAccounts));
    EXPECT_FALSE(storedText(keys::privateDeals));
}

TEST_F(PrivateStoreTest, RecordsAreNumberedAtTheirFirstSaveAndStampedByTheirActor) {
    // The counter holds the last number given, so 4 makes the next account number 5, padded to six
    // digits: PA-000005.
    put(keys::docCounters, R"({"PA":4})");
    PrivateAccount ali = saveAccount(newAccount("Ali"));
    EXPECT_EQ(ali.docNo, "PA-000005");
    EXPECT_EQ(ali.createdAt, "2024-03-05T14:07:09.120");
    EXPECT_FALSE(ali.modifiedBy);
    // Sara is created a minute later, which gives the newest-first listing two different times to
    // sort by.
    clock.advanceMs(60000);
    const PrivateAccount sara = saveAccount(newAccount("Sara"));
    EXPECT_EQ(sara.docNo, "PA-000006");
    // Newest first.
    const std::vector<PrivateAccount> listed = privateAccounts(in);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Sara");

    // An edit by a staff member and one by the owner (an empty name) are both stamped; the number stays.
    clock.advanceMs(60000);
    ali.phone = QStringLiteral("22 33 44 55");
    ali = saveAccount(ali, QStringLiteral("Moussa"));
    EXPECT_EQ(ali.docNo, "PA-000005");
    EXPECT_EQ(storedRecord(keys::privateAccounts, ali.id)["modifiedBy"], "Moussa");
    // Two steps of 60000 ms after 14:07:09.120 give 14:09:09.120, so the stamp shows the time of
    // the edit and not of the creation.
    EXPECT_EQ(storedRecord(keys::privateAccounts, ali.id)["modifiedAt"], "2024-03-05T14:09:09.120");
    // QString() is an actor with an empty name, while leaving the argument out means no actor.
    // Only the first of these stamps the record.
    ali = saveAccount(ali, QString());
    EXPECT_EQ(storedRecord(keys::privateAccounts, ali.id)["modifiedBy"], "");

    // A deal saved without an actor: numbered, no audit stamp at a later save either.
    PrivateDeal d = saveDeal(newDeal(ali.id, 10, 5));
    // Deals count on their own series. The accounts' counter was planted at 4, and the first deal
    // still gets 1.
    EXPECT_EQ(d.docNo, "PD-000001");
    d.notes = QStringLiteral("urgent");
    d = saveDeal(d);
    EXPECT_FALSE(storedRecord(keys::privateDeals, d.id).contains("modifiedAt"));
    // The changed note shows that the second save did reach the store, so the missing stamp above
    // is not the result of a write that never happened.
    EXPECT_EQ(storedRecord(keys::privateDeals, d.id)["notes"], "urgent");
}

TEST_F(PrivateStoreTest, TrashingAnAccountTakesItsDealsNotInTheTrashYet) {
    const PrivateAccount ali = saveAccount(newAccount("Ali"));
    const PrivateAccount sara = saveAccount(newAccount("Sara"));
    const PrivateDeal first = saveDeal(newDeal(ali.id, 1, 1));
    const PrivateDeal second = saveDeal(newDeal(ali.id, 2, 1));
    const PrivateDeal earlier = saveDeal(newDeal(ali.id, 3, 1));
    const PrivateDeal saras = saveDeal(newDeal(sara.id, 4, 1));
    // This deal goes to the trash first, by another person and an hour before its account. Its
    // whole record is kept for comparison, because trashing the account must not replace who
    // deleted it and when.
    ASSERT_TRUE(awaited(trashPrivateDeal(in, earlier.id, QStringLiteral("Moussa"))));
    const Json earlierStamps = storedRecord(keys::privateDeals, earlier.id);

    // Without this hour the old and the new deletion times would be equal, and a stamp written
    // over would be harder to notice. 14:07:09.120 becomes 15:07:09.120.
    clock.advanceMs(3600000);
    ASSERT_TRUE(awaited(trashPrivateAccount(in, ali.id, QStringLiteral("owner"))));
    const Json account = storedRecord(keys::privateAccounts, ali.id);
    EXPECT_EQ(account["status"], "trashed");
    EXPECT_EQ(account["deletedBy"], "owner");
    EXPECT_EQ(account["deletedAt"], "2024-03-05T15:07:09.120");
    for (const PrivateDeal& d : {first, second}) {
        const Json stored = storedRecord(keys::privateDeals, d.id);
        EXPECT_EQ(stored["status"], "trashed");
        EXPECT_EQ(stored["deletedBy"], "owner");
        EXPECT_EQ(stored["deletedAt"], "2024-03-05T15:07:09.120");
        EXPECT_EQ(stored["docNo"], d.docNo.toStdString());  // trashed records keep their numbers
    }
    EXPECT_EQ(storedRecord(keys::privateDeals, earlier.id), earlierStamps);
    EXPECT_EQ(storedRecord(keys::privateDeals, saras.id)["status"], "active");
    EXPECT_EQ(privateAccounts(in).size(), 1u);
    EXPECT_TRUE(privateDealsFor(in, ali.id).empty());
    // Still found by id, trashed.
    ASSERT_TRUE(privateDealById(in, first.id));
    EXPECT_TRUE(privateDealById(in, first.id)->isTrashed());
    // Unknown ids change nothing.
    const std::optional<std::string> before = storedText(keys::privateDeals);
    // An unknown id is a success and not an error. The stored text is compared as a whole, so even
    // a rewrite with other formatting would show.
    EXPECT_TRUE(awaited(trashPrivateAccount(in, QStringLiteral("nobody"), QStringLiteral("owner"))));
    EXPECT_EQ(storedText(keys::privateDeals), before);
}

TEST_F(PrivateStoreTest, TotalsLeaveCancelledDealsOutOfTheSums) {
    const PrivateAccount ali = saveAccount(newAccount("Ali"));
    PrivateDeal cancelled = newDeal(ali.id, 10, 10);
    cancelled.cancelled = true;
    saveDeal(cancelled);
    PrivateDeal open = newDeal(ali.id, 10, 5);
    open.entries = {privateEntry("pay", 0, 20)};
    open = saveDeal(open);
    PrivateTotals t = privateAccountTotals(in, ali.id);
    // The count includes the cancelled deal, but its value of 10 × 10 = 100 is in no sum. The open
    // deal alone gives 10 × 5 = 50, less 20 paid, leaves 30.
    EXPECT_EQ(t.deals, 2);
    EXPECT_DOUBLE_EQ(t.total, 50);
    EXPECT_DOUBLE_EQ(t.paid, 20);
    EXPECT_DOUBLE_EQ(t.remaining, 30);
    // Paid beyond the value: nothing remains.
    ASSERT_TRUE(awaited(savePrivateEntry(in, open.id, privateEntry("pay", 0, 45))));
    t = privateAccountTotals(in, ali.id);
    EXPECT_DOUBLE_EQ(t.paid, 65);
    EXPECT_DOUBLE_EQ(t.remaining, 0);
}

TEST_F(PrivateStoreTest, EntriesAreReplacedInPlaceAppendedOrRemoved) {
    const PrivateAccount ali = saveAccount(newAccount("Ali"));
    PrivateDeal d = newDeal(ali.id, 10, 5);
    d.entries = {privateEntry("receive", 1, 0), privateEntry("pay", 0, 5)};
    // Saved with an actor, yet a first save leaves no modifiedAt. An entry write that stamped the
    // deal would therefore be seen in the check further down.
    d = saveDeal(d, QStringLiteral("Moussa"));
    const Json audit = storedRecord(keys::privateDeals, d.id);

    // The copy keeps its id and so replaces the entry at its place. The entry made next has an id
    // the deal does not hold yet and goes to the end.
    DealEntry changed = d.entries[0];
    changed.qty = 4;
    DealEntry added = privateEntry("pay", 0, 7, "2024-03-06T10:00:00.000");
    ASSERT_TRUE(awaited(savePrivateEntry(in, d.id, changed)));
    ASSERT_TRUE(awaited(savePrivateEntry(in, d.id, added)));
    PrivateDeal read = *privateDealById(in, d.id);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].qty, 4);
    EXPECT_EQ(read.entries[2].amount, 7);
    // The deal's own stamps are left alone.
    EXPECT_EQ(storedRecord(keys::privateDeals, d.id).value("createdAt", ""), audit.value("createdAt", ""));
    EXPECT_FALSE(storedRecord(keys::privateDeals, d.id).contains("modifiedAt"));

    // The id comes from the copy saved before the two entry writes, and it still finds the entry
    // because those writes keep the ids. What remains is the changed receipt and the payment of 7,
    // now at index 1.
    ASSERT_TRUE(awaited(removePrivateEntry(in, d.id, d.entries[1].id)));
    read = *privateDealById(in, d.id);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].amount, 7);
}

TEST_F(PrivateStoreTest, FiguresTooLargeToKeepAreRefusedAndNothingIsStored) {
    struct Case {
        const char* typed;
        double read;
    };
    // Blanks around the figure are dropped, and a point may lead or trail. A comma, a sign, an
    // exponent or a second point makes the whole text 0; no leading part of it is used.
    const std::vector<Case> typed{{"12.5", 12.5}, {" 3 ", 3}, {".5", 0.5}, {"7.", 7}, {"12,5", 0}, {"-1", 0},
                                  {".", 0},       {"", 0},    {"1.2.3", 0}, {"1e5", 0}};
    for (const Case& c : typed) EXPECT_EQ(readDealFigure(QString::fromLatin1(c.typed)), c.read) << c.typed;
    // 400 nines exceed the largest double, about 1.8e308, and read as infinity. The reader does
    // not limit its result, so a caller has to pass the figure through dealFigureAllowed.
    const double overflow = readDealFigure(QString(400, u'9'));
    EXPECT_TRUE(std::isinf(overflow));
    // Infinity, a figure above the limit, a negative one and NaN are all refused. The limit itself
    // and 0 are allowed, as the two checks after the loop show.
    for (const double figure : {overflow, kDealFigureLimit * 10, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(dealFigureAllowed(figure)) << figure;
    EXPECT_TRUE(dealFigureAllowed(kDealFigureLimit));
    EXPECT_TRUE(dealFigureAllowed(0));

    const PrivateAccount ali = saveAccount(newAccount("Ali"));
    PrivateDeal huge = newDeal(ali.id, 10, kDealFigureLimit * 10);
    Result<PrivateDeal, PrivateError> refused = awaited(upsertPrivateDeal(in, huge));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), PrivateError::tooLarge);
    EXPECT_FALSE(storedText(keys::privateDeals));

    const PrivateDeal d = saveDeal(newDeal(ali.id, 10, 5));
    const std::optional<std::string> before = storedText(keys::privateDeals);
    // The deal is valid and already stored, so here it is the new entry's amount that refuses the
    // write. The text stored before must stay exactly as it was.
    Result<void, PrivateError> entryRefused = awaited(savePrivateEntry(in, d.id, privateEntry("pay", 0, overflow)));
    ASSERT_FALSE(entryRefused);
    EXPECT_EQ(entryRefused.error(), PrivateError::tooLarge);
    EXPECT_EQ(storedText(keys::privateDeals), before);
}

TEST_F(PrivateStoreTest, AStoredRecordThatCannotBeReadIsCarriedOnAndNeverWrittenOver) {
    // The price is a text, which makes the deal unreadable. The same string is planted in the list
    // and later used as the expected value, so the two cannot drift apart.
    const std::string unreadable = R"({"id":"bad","accountId":"a1","title":"Old","unitPrice":"12"})";
    put(keys::privateDeals, "[" + unreadable + R"(,{"id":"good","accountId":"a1","title":"Sable","requestedQty":3.0,"unitPrice":2.0}])");
    put(keys::privateAccounts, R"([{"id":"a1","name":"Ali"},{"id":"a2","name":7}])");

    // The readable records are listed, the others are not.
    ASSERT_EQ(privateAccounts(in).size(), 1u);
    const std::vector<PrivateDeal> listed = privateDealsFor(in, QStringLiteral("a1"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "good");

    // A write of the readable deal keeps the other one as stored, with the number the books give
    // every row of a numbered list.
    ASSERT_TRUE(awaited(savePrivateEntry(in, QStringLiteral("good"), privateEntry("receive", 1, 0))));
    // The number is taken out before comparing because a write of the list adds it to this row
    // too. Everything else must equal the planted record.
    const auto keptAsStored = [&] {
        Json kept = storedRecord(keys::privateDeals, QStringLiteral("bad"));
        kept.erase("docNo");
        return kept;
    };
    EXPECT_EQ(keptAsStored(), *json::parse(unreadable));
    EXPECT_EQ(storedRecord(keys::privateDeals, QStringLiteral("good"))["entries"].size(), 1u);

    // Every write aimed at a record that cannot be read is refused and changes nothing.
    const std::optional<std::string> deals = storedText(keys::privateDeals);
    const std::optional<std::string> accounts = storedText(keys::privateAccounts);
    PrivateDeal over = newDeal(QStringLiteral("a1"), 1, 1);
    over.id = QStringLiteral("bad");
    PrivateAccount overAccount = newAccount("Sara");
    overAccount.id = QStringLiteral("a2");
    // The four writes run in the listed order while the table is being built, and their results
    // are checked afterwards. The two upserts follow separately because their results carry a
    // record instead of void.
    const std::vector<std::pair<const char*, Result<void, PrivateError>>> writes{
        {"privateEntry", awaited(savePrivateEntry(in, QStringLiteral("bad"), privateEntry("pay", 0, 1)))},
        {"entry removed", awaited(removePrivateEntry(in, QStringLiteral("bad"), QStringLiteral("x")))},
        {"deal trashed", awaited(trashPrivateDeal(in, QStringLiteral("bad"), QStringLiteral("owner")))},
        {"account trashed", awaited(trashPrivateAccount(in, QStringLiteral("a2"), QStringLiteral("owner")))},
    };
    for (const auto& [what, result] : writes) {
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(result.error(), PrivateError::unreadableStored) << what;
    }
    // The new deal is valid in itself and only has the id of the unreadable one. The store must
    // refuse it, instead of replacing that row or adding a second row with the same id.
    const Result<PrivateDeal, PrivateError> replaced = awaited(upsertPrivateDeal(in, over, QStringLiteral("owner")));
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), PrivateError::unreadableStored);
    const Result<PrivateAccount, PrivateError> replacedAccount = awaited(upsertPrivateAccount(in, overAccount));
    ASSERT_FALSE(replacedAccount);
    EXPECT_EQ(replacedAccount.error(), PrivateError::unreadableStored);
    EXPECT_EQ(storedText(keys::privateDeals), deals);
    EXPECT_EQ(storedText(keys::privateAccounts), accounts);

    // Trashing the readable account leaves its unreadable deal as stored.
    ASSERT_TRUE(awaited(trashPrivateAccount(in, QStringLiteral("a1"), QStringLiteral("owner"))));
    EXPECT_EQ(keptAsStored(), *json::parse(unreadable));
    EXPECT_EQ(storedRecord(keys::privateDeals, QStringLiteral("good"))["status"], "trashed");
}

}  // namespace
