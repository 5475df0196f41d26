// The stores and rules behind sign-in and access: phone numbers, the PIN support reset, the staff
// accounts and the inventory password.

#include "await.h"
#include "books/books.h"
#include "books/books_change.h"
#include "log_capture.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "security/inventory_password.h"
#include "storage/local_db.h"
#include "account/phone_rules.h"
#include "security/pin_reset.h"
#include "account/seller_service.h"
#include "store/store_error.h"
#include "storage/backup_export.h"
#include "storage/local_store.h"
#include "../services/store_fixture.h"
#include "utils/app_config.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include "store/list_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace kavlo_test;

// ---- Phone rules -------------------------------------------------------------------------------

struct PhoneCase {
    // Country code in one of the forms a user may type: with a plus, with a leading 00, bare, or
    // empty. The row with an empty code shows that it then counts as 222.
    const char* code;
    const char* number;
    const char* expected;  // nullptr: refused
};

// Holds no state of its own. Each table row runs as a separate test, so one wrong number does not
// hide the result of the others.
class PhoneRulesTest : public ::testing::TestWithParam<PhoneCase> {};

// Checks one row both ways: a row with an expected text must normalize to exactly that text, and a
// row with nullptr must give no result at all.
TEST_P(PhoneRulesTest, Normalizes) {
    const PhoneCase c = GetParam();
    const auto result = phone_rules::normalize(QString::fromUtf8(c.code), QString::fromUtf8(c.number));
    if (c.expected) {
        // Has to stop the test here, because the next line dereferences the result.
        ASSERT_TRUE(result.has_value()) << c.code << " " << c.number;
        EXPECT_EQ(*result, QString::fromUtf8(c.expected));
    } else {
        EXPECT_FALSE(result.has_value()) << c.code << " " << c.number << " -> " << result.value_or(QString()).toStdString();
    }
}

// With 222, spaces and dashes are dropped and eight digits must remain: seven or nine are refused,
// and so is 12345678, while the accepted numbers start with 2, 3 or 4. A country code repeated in
// the number is dropped, so 22241234567 becomes 41234567. For 33 the leading 0 goes: 0612345678
// gives +33612345678. Elsewhere a number of 6 or 16 digits is refused, as is a code that starts
// with 0 or has four digits.
INSTANTIATE_TEST_SUITE_P(Table, PhoneRulesTest,
                         ::testing::Values(PhoneCase{"+222", "22123456", "+22222123456"},
                                           PhoneCase{"00222", "36 12 34 56", "+22236123456"},
                                           PhoneCase{"", "41234567", "+22241234567"},
                                           PhoneCase{"222", "46-12-34-56", "+22246123456"},
                                           PhoneCase{"+222", "22241234567", "+22241234567"},
                                           PhoneCase{"+222", "12345678", nullptr},
                                           PhoneCase{"+222", "2212345", nullptr},
                                           PhoneCase{"+222", "221234567", nullptr},
                                           PhoneCase{"+33", "0612345678", "+33612345678"},
                                           PhoneCase{"33", "612345678", "+33612345678"},
                                           PhoneCase{"+1", "555123", nullptr},
                                           PhoneCase{"+44", "1234567890123456", nullptr},
                                           PhoneCase{"+012", "612345678", nullptr},
                                           PhoneCase{"+1234", "612345678", nullptr}));

// ---- PIN reset ----------------------------------------------------------------------------------

namespace {
// 64 lower-case hex characters. The code is keyed with these characters as text, not with the 32
// bytes they would decode to, so the case of the letters matters.
const QString kTestKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
}

// The first eight hex digits are taken and other characters skipped, then zeros fill the
// right-hand side. From "zz1a-xq2b" the digits 1, a, 2 and b remain, which gives 1A2B0000; an
// empty id gives eight zeros rather than an error.
TEST(PinResetTest, MachineShortTakesHexDigitsPaddedAndUpperCased) {
    EXPECT_EQ(pin_reset::machineShort(QStringLiteral("3fa85f64-5717-4562-b3fc-2c963f66afa6")), QStringLiteral("3FA85F64"));
    EXPECT_EQ(pin_reset::machineShort(QStringLiteral("zz1a-xq2b")), QStringLiteral("1A2B0000"));
    EXPECT_EQ(pin_reset::machineShort(QString()), QStringLiteral("00000000"));
    EXPECT_EQ(pin_reset::requestNumber(QStringLiteral("3FA85F64"), QStringLiteral("7K2M9Q")), QStringLiteral("3FA85F64-7K2M9Q"));
}

// Rebuilds the code from the raw HMAC by way of a string of bits, so that a change in the message
// layout, the key's encoding or the bit order in codeFor shows up here. Such a change would make
// codes worked out elsewhere by the old rule stop matching.
TEST(PinResetTest, CodeIsTheLeftmostFiftyBitsOfTheHmacInCrockfordGroups) {
    const QString code = pin_reset::codeFor(QStringLiteral("3FA85F64"), QStringLiteral("7K2M9Q"), kTestKey);
    // Worked out independently: HMAC-SHA256 over "pinreset|3FA85F64|7K2M9Q" keyed with the text.
    const QByteArray mac = QMessageAuthenticationCode::hash("pinreset|3FA85F64|7K2M9Q", kTestKey.toUtf8(),
                                                            QCryptographicHash::Sha256);
    QString bits;
    // Seven bytes give 56 bits, the fewest whole bytes that cover the 50 needed. Each byte is
    // padded to eight binary digits: without that, a byte of 5 would add "101" instead of
    // "00000101" and shift all the bits after it.
    for (int i = 0; i < 7; ++i) bits += QStringLiteral("%1").arg(quint8(mac[i]), 8, 2, QLatin1Char('0'));
    bits = bits.left(50);
    QString expected;
    // Five bits make a number from 0 to 31, which picks one character of the alphabet. The last
    // round, i = 9, reads bits 45 to 49 and so ends exactly at the fiftieth.
    for (int i = 0; i < 10; ++i) expected += QLatin1Char(pin_reset::alphabet[bits.mid(i * 5, 5).toInt(nullptr, 2)]);
    EXPECT_EQ(code, expected.left(5) + u'-' + expected.mid(5));
    // Ten characters and the dash between the two groups of five.
    ASSERT_EQ(code.size(), 11);
}

// A code is compared after normalizing, so case, spaces and the dash do not count, but it stays
// bound to one machine, one nonce and one key.
TEST(PinResetTest, VerifyAcceptsLooseTypingAndRefusesOtherRequests) {
    const QString machine = QStringLiteral("3FA85F64");
    const QString nonce = QStringLiteral("7K2M9Q");
    const QString code = pin_reset::codeFor(machine, nonce, kTestKey);
    QString loose = code.toLower();
    loose.replace(u'-', u' ');
    EXPECT_TRUE(pin_reset::verify(machine, nonce, code, kTestKey));
    EXPECT_TRUE(pin_reset::verify(machine, nonce, QStringLiteral("  ") + loose + QStringLiteral(" "), kTestKey));
    EXPECT_TRUE(pin_reset::verify(machine, nonce, QString(code).remove(u'-'), kTestKey));
    // Look-alike letters read as digits.
    QString lookAlike = code;
    // Puts the letters a person may read in place of the digits: O for 0 and L for 1. The
    // normalize check at the end of this test covers the same mapping with a fixed text.
    lookAlike.replace(u'0', u'O').replace(u'1', u'L');
    EXPECT_TRUE(pin_reset::verify(machine, nonce, lookAlike, kTestKey));
    // The nonce is part of the signed message, so a code issued for one request does not answer
    // another, even when a single character differs. The next line shows the same for the machine
    // part.
    EXPECT_FALSE(pin_reset::verify(machine, QStringLiteral("7K2M9R"), code, kTestKey));
    EXPECT_FALSE(pin_reset::verify(QStringLiteral("3FA85F65"), nonce, code, kTestKey));
    // A key that is not well formed makes verify answer false; the caller gets no separate error.
    EXPECT_FALSE(pin_reset::verify(machine, nonce, code, QStringLiteral("short-key")));
    // Dash and space are dropped, letters are upper-cased, o becomes 0, and both i and l become 1.
    // The u is kept as U.
    EXPECT_EQ(pin_reset::normalize(QStringLiteral("ab-cd uo il")), QStringLiteral("ABCDU011"));
}

// The setting is taken as it stands or not at all. An upper-case key is refused rather than
// lowered, since the key is used as text and another case would give other codes.
TEST(PinResetTest, KeyComesFromTheSettingsOnlyWhenWellFormed) {
    AppConfig config;
    EXPECT_FALSE(pin_reset::resetKey(config).has_value());
    config.set(QString::fromLatin1(pin_reset::keySetting), kTestKey.toUpper());
    EXPECT_FALSE(pin_reset::resetKey(config).has_value());
    config.set(QString::fromLatin1(pin_reset::keySetting), kTestKey);
    EXPECT_EQ(pin_reset::resetKey(config), kTestKey);
}

// Repeated fifty times because a single nonce would seldom reveal a stray character. The length is
// asserted first, as an empty nonce would pass the character loop without checking anything.
TEST(PinResetTest, NonceIsSixCharactersOfTheAlphabet) {
    for (int i = 0; i < 50; ++i) {
        const QString nonce = pin_reset::newNonce();
        ASSERT_EQ(nonce.size(), 6);
        for (const QChar c : nonce) EXPECT_TRUE(QString::fromLatin1(pin_reset::alphabet).contains(c));
    }
}

// ---- Staff accounts ------------------------------------------------------------------------------

class SellerServiceTest : public StoreTest {};

using kavlo_test::logged;

TEST_F(SellerServiceTest, AnUnreadableStoreGivesNoAccountsAndLogsItUnderTheStore) {
    // One account must really be stored first, so that the empty list further down comes from the
    // failed read and not from an empty store.
    ASSERT_TRUE(context.sellers->add(false, QStringLiteral("Ali"), QStringLiteral("pw 1"), QStringLiteral("seller")));
    LocalDb::Environment broken = LocalDb::Environment::of(context, &clock);
    // Points the store at a folder that does not exist, so reading from it fails.
    broken.supportDir = tempDir.path() + QStringLiteral("/missing/folder");
    context.store.setUp(broken);
    std::vector<SellerAccount> accounts;
    // The list is carried out through the captured variable, because logged hands back the log
    // lines and not the result of the call.
    const QStringList lines = logged([&] { accounts = context.sellers->all(); });
    EXPECT_TRUE(accounts.empty());
    // Exactly one line: a failed read is reported once, and the caller sees just an empty list.
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("kavlo.store: reading the seller accounts failed: "))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("pw 1")));
}

// Both accounts ask for the cash box with the first argument, but it is granted to the supervisor
// alone: Ali, a seller, is stored with false. Names are trimmed before they are stored.
TEST_F(SellerServiceTest, AddStoresTheDigestTrimmedNameAndSupervisorGrantOnly) {
    const SellerAccount ali = context.sellers->add(true, QStringLiteral("  Ali "), QStringLiteral("pw 1"), QStringLiteral("seller")).value();
    const SellerAccount sara = context.sellers->add(true, QStringLiteral("Sara"), QStringLiteral("pw2"), QStringLiteral("supervisor")).value();
    const auto all = context.sellers->all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, QStringLiteral("Ali"));
    EXPECT_FALSE(all[0].cashBox);
    EXPECT_TRUE(all[1].cashBox);
    EXPECT_NE(ali.id, sara.id);
    // The stored password is the hex SHA-256 of the text exactly as typed, with its inner space.
    EXPECT_EQ(all[0].password, QString::fromLatin1(QCryptographicHash::hash("pw 1", QCryptographicHash::Sha256).toHex()));
    const Json stored = parseJson(*db().getString(QStringLiteral("kavlo_app_users")));
    std::vector<std::string> keys;
    for (auto it = stored[0].begin(); it != stored[0].end(); ++it) keys.push_back(it.key());
    // Compared as a sequence, so the order in which the fields are written is fixed here along
    // with their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "password", "createdAt", "role", "cashBox"}));
}

// Names are compared trimmed and without regard to case, so " ALI " collides with "ali". The first
// case breaks both rules and must report the name, which shows that the name is checked before the
// password.
TEST_F(SellerServiceTest, DuplicatesAreRefusedNameFirst) {
    ASSERT_TRUE(context.sellers->add(false, QStringLiteral("ali"), QStringLiteral("secret"), QStringLiteral("seller")));
    struct Case {
        const char* name;
        const char* password;
        SellerError error;
    };
    for (const Case& c : {Case{" ALI ", "secret", SellerError::duplicateName}, Case{" ALI ", "other", SellerError::duplicateName},
                          Case{"Omar", "secret", SellerError::duplicatePassword}}) {
        SCOPED_TRACE(c.name);
        const auto r = context.sellers->add(false, QString::fromLatin1(c.name), QString::fromLatin1(c.password),
                                          QStringLiteral("seller"));
        // Has to stop on an unexpected success, because error() may be read only when there is no
        // value.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(context.sellers->all().size(), 1u);
}

// An update leaves a field alone when its argument is nullopt, and a password of nothing but
// spaces also means no change. Uniqueness is checked against the other accounts, not the one being
// edited.
TEST_F(SellerServiceTest, UpdateKeepsOrChangesFieldsByTheRules) {
    const SellerAccount sup = context.sellers->add(true, QStringLiteral("Sara"), QStringLiteral("one"), QStringLiteral("supervisor")).value();
    context.sellers->add(false, QStringLiteral("Ali"), QStringLiteral("two"), QStringLiteral("seller"));
    // The three spaces stand for a password field left blank: "one" must still verify afterwards,
    // and the cash box stays granted because its argument is nullopt.
    context.sellers->update(sup.id, std::nullopt, QStringLiteral("Sara B"), QStringLiteral("   "), std::nullopt);
    auto all = context.sellers->all();
    EXPECT_EQ(all[0].name, QStringLiteral("Sara B"));
    EXPECT_TRUE(all[0].verify(QStringLiteral("one")));
    EXPECT_TRUE(all[0].cashBox);
    EXPECT_TRUE(context.sellers->update(sup.id, std::nullopt, QStringLiteral("Sara B"), QStringLiteral("one"), std::nullopt));  // own password
    EXPECT_EQ(context.sellers->update(sup.id, true, QStringLiteral("Sara"), QStringLiteral("two"), std::nullopt).errorIfAny(),
              SellerError::duplicatePassword);
    // The leading space and the lower case do not get around the check: " ali" is still the name
    // of the other account.
    EXPECT_EQ(context.sellers->update(sup.id, true, QStringLiteral(" ali"), std::nullopt, std::nullopt).errorIfAny(),
              SellerError::duplicateName);
    EXPECT_EQ(context.sellers->all()[0].name, QStringLiteral("Sara B"));  // a refused update stores nothing
    // Asks for the cash box and the seller role together. The role wins, so a supervisor turned
    // seller loses the grant even with true passed.
    context.sellers->update(sup.id, true, QStringLiteral("Sara"), std::nullopt, QStringLiteral("seller"));
    all = context.sellers->all();
    EXPECT_EQ(all[0].role, QStringLiteral("seller"));
    EXPECT_FALSE(all[0].cashBox);
    EXPECT_EQ(all[0].id, sup.id);
    const std::string before = *db().getString(QStringLiteral("kavlo_app_users"));
    // An unknown id changes nothing, and the stored text stays the same to the byte.
    context.sellers->update(QStringLiteral("nope"), true, QStringLiteral("X"), QStringLiteral("y"), std::nullopt);
    EXPECT_EQ(*db().getString(QStringLiteral("kavlo_app_users")), before);
}

// Stored accounts may lack fields or hold values of another type. Here the missing role reads as
// seller, and the text "true" does not give the cash box.
TEST_F(SellerServiceTest, ReadingIsForgivingAndKeepsUnknownFields) {
    db().setString(QStringLiteral("kavlo_app_users"),
                   R"([{"id":"7","name":"Old","password":"x","cashBox":"true","note":"kept"}])");
    auto all = context.sellers->all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].role, QStringLiteral("seller"));
    EXPECT_FALSE(all[0].cashBox);
    // Saves the account under its old name just to force a rewrite; the note, which the service
    // does not know, must come through it.
    context.sellers->update(QStringLiteral("7"), std::nullopt, QStringLiteral("Old"), std::nullopt, std::nullopt);
    EXPECT_EQ(json::text(parseJson(*db().getString(QStringLiteral("kavlo_app_users")))[0], "note"), QStringLiteral("kept"));
    db().setString(QStringLiteral("kavlo_app_users"), "not json");
    // Text that is not JSON counts as no accounts: nobody is listed and no password matches.
    EXPECT_TRUE(context.sellers->all().empty());
    EXPECT_FALSE(context.sellers->hasAny());
    EXPECT_FALSE(context.sellers->verifyByPassword(QStringLiteral("x")).has_value());
}

// Passwords are hashed without trimming, unlike names, so "pass " is a different password from
// "pass". An empty one matches no account.
TEST_F(SellerServiceTest, VerifyByPasswordHashesExactlyAndRemoveDrops) {
    const SellerAccount a = context.sellers->add(false, QStringLiteral("Ali"), QStringLiteral("pass"), QStringLiteral("seller")).value();
    EXPECT_EQ(context.sellers->verifyByPassword(QStringLiteral("pass"))->id, a.id);
    EXPECT_FALSE(context.sellers->verifyByPassword(QStringLiteral("pass ")).has_value());
    EXPECT_FALSE(context.sellers->verifyByPassword(QString()).has_value());
    context.sellers->remove(a.id);
    EXPECT_TRUE(context.sellers->all().empty());
}

// Another account's stored text, in an order and form this version would not write itself.
constexpr const char* kTwoAccounts =
    R"([{"id":"1","name":"Ali","password":"x","createdAt":"2024-01-02T08:00:00.000","role":"seller","cashBox":false},)"
    R"({"id":"2","note":"kept","name":"Bea","password":"y","createdAt":"2024-01-02T08:00:00Z","cashBox":false,"shift":4.0}])";

TEST_F(SellerServiceTest, AnEditChangesOnlyItsOwnAccountInPlace) {
    db().setString(QStringLiteral("kavlo_app_users"), kTwoAccounts);
    context.sellers->update(QStringLiteral("1"), std::nullopt, QStringLiteral("Ali B"), std::nullopt, std::nullopt);
    // Compared as whole text, because the untouched second account would be altered by reading it
    // into fields and writing it back: its note stands before the name, it has no role, its time
    // ends in Z and its shift is 4.0.
    EXPECT_EQ(*db().getString(QStringLiteral("kavlo_app_users")),
              R"([{"id":"1","name":"Ali B","password":"x","createdAt":"2024-01-02T08:00:00.000","role":"seller","cashBox":false},)"
              R"({"id":"2","note":"kept","name":"Bea","password":"y","createdAt":"2024-01-02T08:00:00Z","cashBox":false,"shift":4.0}])");
    context.sellers->remove(QStringLiteral("1"));
    EXPECT_EQ(*db().getString(QStringLiteral("kavlo_app_users")),
              R"([{"id":"2","note":"kept","name":"Bea","password":"y","createdAt":"2024-01-02T08:00:00Z","cashBox":false,"shift":4.0}])");
}

TEST_F(SellerServiceTest, AConcurrentChangeToAnotherAccountIsNotLost) {
    // A change of the books takes the staff list, the service edits another account meanwhile,
    // and the change commits after it: both edits are stored.
    db().setString(QStringLiteral("kavlo_app_users"), kTwoAccounts);
    kavlo::books::Books books{context.store};
    kavlo::books::BooksChange change(books);
    // The change now works on a list in which the first account is still called Ali. Writing that
    // list back whole at commit would undo the rename made on the next line, so the commit has to
    // merge account by account.
    change.list(kavlo::books::keys::staffAccounts)[1]["cashBox"] = true;
    context.sellers->update(QStringLiteral("1"), std::nullopt, QStringLiteral("Ali B"), std::nullopt, std::nullopt);
    ASSERT_NO_THROW(change.commit());
    const auto all = context.sellers->all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, QStringLiteral("Ali B"));
    EXPECT_TRUE(all[1].cashBox);
}

// A staff list that cannot be read is kept aside and never written over: a list of one new
// account would take every other account's place on every device at the next sync. Adding and
// editing are refused until something readable is stored under the key again (the server's copy)
// or the kept text has gone out with a backup export; a pulled text that did not fit left the local
// list readable and refuses nothing.
TEST_F(SellerServiceTest, AListItCannotReadIsKeptAsideAndNeverWrittenOver) {
    const QString key = QStringLiteral("kavlo_app_users");
    // The first entry is a proper account, but the 5 after it is not an object, and that one entry
    // makes the whole list unreadable. Reading just the good part would lose the rest at the next
    // write.
    const std::string unreadable = R"([{"id":"1","name":"Ali","password":"x"},5])";
    struct Case {
        const char* what;
        std::function<void()> then;  // what happens after the refusals
        std::size_t accountsAfter;   // once Omar was added
    };
    // After the server's copy there are two accounts and Omar makes three. After the export
    // nothing is stored under the key, so Omar is the only one.
    const Case cases[] = {
        {"the server's copy comes back",
         [&] { db().setStringFromServer(key, kTwoAccounts, QStringLiteral("2024-03-05T15:00:00.000")); }, 3},
        {"a backup export takes the kept text",
         [&] { EXPECT_FALSE(backup_export::write(context.store, *context.platform.folders, clock).isEmpty()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each round afresh: the largest possible bound clears all texts kept aside by the
        // round before, since the check below expects exactly one.
        db().lists().clearUnreadable(std::numeric_limits<std::int64_t>::max());
        db().remove(key);
        std::vector<QString> told;
        // Registered before the unreadable text is stored, so that no notice is missed. It must be
        // removed before the round ends, because it writes into told, which lives only that long.
        const int listener = context.store.addSetAsideListener([&](const SetAsideText& t) { told.push_back(t.key); });
        db().setString(key, unreadable);
        // Storing the text may itself queue something to send; clearing here means the later check
        // sees just what the refused calls queue.
        context.outbox.clear();

        EXPECT_TRUE(context.sellers->all().empty());
        const std::optional<SellerError> refused = SellerError::unreadableList;
        EXPECT_EQ(context.sellers->add(false, QStringLiteral("Omar"), QStringLiteral("pw 123"), QStringLiteral("seller")).errorIfAny(),
                  refused);
        EXPECT_EQ(context.sellers->update(QStringLiteral("1"), std::nullopt, QStringLiteral("Ali B"), QStringLiteral("pw 456"),
                                          std::nullopt)
                      .errorIfAny(),
                  refused);
        // Reports no refusal that is checked here; its effect is judged by the lines below, which
        // show that nothing was stored or queued.
        context.sellers->remove(QStringLiteral("1"));
        // The text has been moved away from the key, so the key reads as having no value rather
        // than as an empty list.
        EXPECT_FALSE(db().getString(key)) << "nothing is stored over the unreadable list";
        EXPECT_TRUE(context.outbox.pending().empty()) << "nothing is sent to replace the server's list";
        EXPECT_EQ(kavlo_test::keptAsideTexts(db()), std::vector<std::string>{unreadable});
        EXPECT_EQ(told, std::vector<QString>{key});  // the owner is told once, by the store's notice
        context.store.removeListener(listener);

        c.then();
        ASSERT_TRUE(context.sellers->add(false, QStringLiteral("Omar"), QStringLiteral("pw 123"), QStringLiteral("seller")));
        const auto all = context.sellers->all();
        ASSERT_EQ(all.size(), c.accountsAfter);
        EXPECT_EQ(all.back().name, QStringLiteral("Omar"));
    }

    // A pulled list that did not fit was kept aside while the local one stayed: nothing to refuse.
    db().setString(key, kTwoAccounts);
    // The broken text comes from the server side and is set aside on its own, so the two local
    // accounts stay in place and Sara becomes the third.
    context.store.setAsidePulled(QStringLiteral("kavlo"), key, "{oops");
    ASSERT_TRUE(context.sellers->add(false, QStringLiteral("Sara"), QStringLiteral("pw 789"), QStringLiteral("seller")));
    EXPECT_EQ(context.sellers->all().size(), 3u);
}

// The records are handed out without being rebuilt, so the dump equals the stored text, unknown
// fields and field order included. Unreadable text gives an empty list, not a missing one.
TEST_F(SellerServiceTest, StoredRecordsAreTheListAsStored) {
    db().setString(QStringLiteral("kavlo_app_users"), kTwoAccounts);
    EXPECT_EQ(json::dump(*context.sellers->storedRecords()), kTwoAccounts);
    db().setString(QStringLiteral("kavlo_app_users"), "not json");
    EXPECT_EQ(json::dump(*context.sellers->storedRecords()), "[]");
}

// ---- Inventory password ----------------------------------------------------------------------------

class InventoryPasswordTest : public StoreTest {
protected:
    // Members are built before this body runs, so the service already has its books here and
    // receives the two stores it reads the flag and the legacy entries from.
    InventoryPasswordTest() { service.configure(&preferences(), &secureStorage()); }
    InventoryPasswordService& store() { return service; }
    // Reads the record straight from the database, past the service. A record that was never
    // stored reads as an empty object, so the field checks need no special case.
    Json record() { return parseJson(db().getString(QStringLiteral("kavlo_inv_lock")).value_or("{}")); }
    // Waits until the entry is written, so a read through the service right after it finds the
    // entry.
    void legacy(const char* key, const QString& value) { await(secureStorage().write(QString::fromLatin1(key), value)); }

    // Built on the context's books by reference, so it must not outlive them; as a member of the
    // derived class it is destroyed before the base fixture.
    InventoryPasswordService service{*context.books};
};

// The password is used with its spaces: " pw " verifies and "pw" does not. Setting a new one
// replaces the old at once.
TEST_F(InventoryPasswordTest, SetVerifyChangeAndClear) {
    EXPECT_EQ(await(store().setPassword(QStringLiteral(" pw "))), true);
    EXPECT_EQ(await(store().setEnabled(true)), true);
    EXPECT_EQ(await(store().verify(QStringLiteral(" pw "))), true);
    EXPECT_EQ(await(store().verify(QStringLiteral("pw"))), false);
    // The hash covers a fixed prefix joined to the password. Changing the prefix would make the
    // passwords already stored stop verifying.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash("mendal_stk_gate_w7: pw ", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(json::text(record(), "pwdHash"), expected);
    await(store().setPassword(QStringLiteral("new")));
    EXPECT_EQ(await(store().verify(QStringLiteral(" pw "))), false);
    EXPECT_EQ(await(store().verify(QStringLiteral("new"))), true);
    await(store().clearPassword());
    // Clearing removes the password but leaves the lock switched on, and from then on no password
    // verifies.
    EXPECT_EQ(await(store().isEnabled()), true);
    EXPECT_EQ(await(store().verify(QStringLiteral("new"))), false);
}

TEST_F(InventoryPasswordTest, ChangesAskedInARowBothSurviveAndUnknownFieldsStay) {
    db().setString(QStringLiteral("kavlo_inv_lock"), R"({"enabled":true,"extra":1})");
    // Both changes are started before either is awaited. Each rewrites the same record, so if the
    // second worked from a copy read before the first was stored, the phone would be lost.
    auto phone = store().setPhone(QStringLiteral("22123456"));
    auto code = store().setPhoneCode(QStringLiteral("+222"));
    EXPECT_EQ(await(std::move(phone)), true);
    EXPECT_EQ(await(std::move(code)), true);
    const Json r = record();
    EXPECT_EQ(json::text(r, "phone"), QStringLiteral("22123456"));
    EXPECT_EQ(json::text(r, "phoneCode"), QStringLiteral("+222"));
    EXPECT_EQ(json::integer(r, "extra"), 1);
}

// Both recoveries (the settings' and the inventory's) start on Saudi Arabia's code when none is stored.
TEST_F(InventoryPasswordTest, RecoveryCodeWithoutAStoredOneIsSaudiArabias) {
    await(store().setPhone(QStringLiteral("22123456")));
    // The getter still reports that no code is stored: the default is supplied by
    // recoveryCountryCode and is not written to the record. The arrow opens the outer result, and
    // has_value asks the optional inside it.
    EXPECT_FALSE(await(store().getPhoneCode())->has_value());
    EXPECT_EQ(await(store().recoveryCountryCode()), QStringLiteral("+966"));
    await(store().setPhoneCode(QStringLiteral("+33")));
    EXPECT_EQ(await(store().recoveryCountryCode()), QStringLiteral("+33"));
}

// With no legacy entries the flag is set all the same, so later reads do not look for them again,
// and no empty record is created.
TEST_F(InventoryPasswordTest, FirstReadWithoutAnythingMarksTheMigrationAndWritesNothing) {
    EXPECT_EQ(await(store().isEnabled()), false);
    EXPECT_EQ(await(store().verify(QStringLiteral("x"))), false);
    EXPECT_FALSE(await(store().getPhone())->has_value());
    EXPECT_TRUE(preferences().getBool(QStringLiteral("inv_lock_migrated")).value_or(false));
    EXPECT_FALSE(db().getString(QStringLiteral("kavlo_inv_lock")).has_value());
}

struct LegacyCase {
    // The four legacy entries of one case. nullopt means the entry does not exist, while an empty
    // text means that it exists and is empty; the move treats the two differently for the phone.
    std::optional<QString> enabled, value, phone, code;
    const char* expected;
};

TEST_F(InventoryPasswordTest, AStoreThatCannotBeWrittenAnswersFalseAndIsLogged) {
    // Marks the move of the legacy entries as done, so the failure seen below belongs to storing
    // the record.
    preferences().setBool(QStringLiteral("inv_lock_migrated"), true);
    LocalDb::Environment broken = LocalDb::Environment::of(context, &clock);
    broken.supportDir = tempDir.path() + QStringLiteral("/missing/folder");
    context.store.setUp(broken);
    // Starts without a value, so false at the end proves that the call finished and answered
    // instead of throwing.
    std::optional<bool> stored;
    const QStringList lines = logged([&] { stored = await(store().setPassword(QStringLiteral("secret pw"))); });
    EXPECT_EQ(stored, false);
    ASSERT_FALSE(lines.isEmpty());
    // Looks at the last line because other failures on the way may be logged before it.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("kavlo.store: storing the inventory password record failed: ")))
        << lines.join(u'\n').toStdString();
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("secret pw")));
}

// Only the exact text "true" switches the lock on; "True" and "1" give false. In the last case the
// empty password adds no pwdHash, while the empty phone is carried over as an empty text.
TEST_F(InventoryPasswordTest, LegacyEntriesMoveIntoTheRecordOnceAndAreDeleted) {
    const std::vector<LegacyCase> cases = {
        {QStringLiteral("true"), QStringLiteral("pw"), {}, {}, R"({"enabled":true,"pwdHash":"H"})"},
        {{}, {}, QStringLiteral("22123456"), {}, R"({"enabled":false,"phone":"22123456"})"},
        {QStringLiteral("True"), {}, {}, QStringLiteral("+222"), R"({"enabled":false,"phoneCode":"+222"})"},
        {QStringLiteral("1"), QString(), QString(), {}, R"({"enabled":false,"phone":""})"},
    };
    for (const LegacyCase& c : cases) {
        // The flag and the record are both taken away so that the move runs again for this case.
        preferences().remove(QStringLiteral("inv_lock_migrated"));
        db().remove(QStringLiteral("kavlo_inv_lock"));
        if (c.enabled) legacy(InventoryPasswordService::legacyEnabled, *c.enabled);
        if (c.value) legacy(InventoryPasswordService::legacyValue, *c.value);
        if (c.phone) legacy(InventoryPasswordService::legacyPhone, *c.phone);
        if (c.code) legacy(InventoryPasswordService::legacyPhoneCode, *c.code);
        // The answer is not used: the first read through the service is what sets off the move.
        await(store().isEnabled());
        std::string expected = c.expected;
        const auto at = expected.find("\"H\"");
        // The hash is worked out at run time, so the three characters "H", quotes included, are
        // swapped for it here.
        if (at != std::string::npos) expected.replace(at, 3, "\"" + InventoryPasswordService::hash(QStringLiteral("pw")).toStdString() + "\"");
        EXPECT_EQ(json::dump(record()), expected);
        // Entries that added nothing to the record, such as the empty password, must be deleted as
        // well.
        EXPECT_TRUE(secureStorage().values().isEmpty());
        EXPECT_TRUE(preferences().getBool(QStringLiteral("inv_lock_migrated")).value_or(false));
    }
    // Once marked, a later unreadable record reads as empty and the legacy entries are left alone.
    legacy(InventoryPasswordService::legacyEnabled, QStringLiteral("true"));
    // Valid JSON, but a list and not an object, so the record counts as empty and the lock as off.
    // The legacy entry saying "true" must not be brought in to replace it.
    db().setString(QStringLiteral("kavlo_inv_lock"), "[]");
    EXPECT_EQ(await(store().isEnabled()), false);
    // The one entry written after the flag was set is still there, which shows that the move did
    // not run again.
    EXPECT_EQ(secureStorage().values().size(), 1);
}
