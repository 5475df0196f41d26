// Every write of the books goes through a change: the maps (alone or beside lists), a profile with
// its logo, the staff accounts, the inventory lock, the avatar and the document counters. Each is
// the books' own change (told at once, never heard back from the store a turn later), marked to
// push, and a store that refuses it leaves every text it touched as it was.

#include "account/profile_picture.h"
#include "account/seller_service.h"
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/map_repository.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "documents/core/payment_numbers.h"
#include "models/app_state.h"
#include "security/inventory_password.h"
#include "stock/core/stock_expiry.h"
#include "storage/local_store.h"
#include "await.h"
#include "refused_writes.h"
#include "wait.h"
#include "../services/store_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace kavlo_test;
using namespace kavlo::books;

namespace {

class BooksWritesTest : public StoreTest {
protected:
    BooksWritesTest() { kavlo_test::settle(); }

    Books& books() { return *context.books; }
    std::string stored(StorageKey key) { return context.store.of(key).getString(key.name()).value_or(std::string()); }
    void store(StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    bool pending(StorageKey key) {
        for (const auto& p : context.outbox.pending())
            if (p.db == key.databaseName() && p.key == key.name()) return true;
        return false;
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(context.store.environment().documentsDir).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// What the books told: each announcement's keys, and whether it was told as their own change.
struct Told {
    explicit Told(Books& books) {
        QObject::connect(&books, &Books::changed, &context, [this, &books](const QStringList& keys) {
            seen.push_back({keys, books.tellingOwnChange()});
        });
    }
    struct One {
        QStringList keys;
        bool own;
    };
    std::vector<One> seen;
    QObject context;
};

}  // namespace

// Each writer's write is one change of the books: told once, at once, as their own, with the key it
// wrote, and marked to push. A write around the books is heard from the store and told a turn later,
// not as theirs.
TEST_F(BooksWritesTest, EveryWriterWritesThroughTheBooks) {
    AppState state(preferences(), context.config, clock);
    const QString picture = file(QStringLiteral("me.png"), QByteArray("\x89PNG face", 9));
    const QString logo = file(QStringLiteral("logo.png"), QByteArray("\x89PNG logo", 9));
    struct Case {
        const char* what;
        StorageKey key;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a staff account", keys::staffAccounts,
         [&] { ASSERT_TRUE(context.sellers->add(false, QStringLiteral("Awa"), QStringLiteral("sun-421"), QStringLiteral("seller"))); }},
        {"the inventory lock", keys::inventoryLock,
         [&] { EXPECT_EQ(await(context.inventoryPassword->setPassword(QStringLiteral("pw"))), true); }},
        {"the avatar", keys::profileAvatar, [&] { profile_picture::setAvatarPath(books(), state, picture); }},
        {"the payment numbers", keys::paymentNumbers,
         [&] {
             TextMap record;
             record.set(QStringLiteral("wallet"), QStringLiteral("22 33"));
             kavlo::documents::PaymentNumbers::save(books(), record);
         }},
        {"the expiry alerts", keys::expiryAlerts, [&] { kavlo::stock::ExpiryAlerts::save(books(), {30, 7}); }},
        {"the shop's profile and logo", keys::shopInfo,
         [&] {
             TextMap info;
             info.set(QStringLiteral("name"), QStringLiteral("Nour"));
             info.set(QStringLiteral("logo"), logo);
             books().map(keys::shopInfo).saveWithLogo(kShopLogo, info);
         }},
        {"the document counters", keys::docCounters,
         [&] {
             std::vector<Json> rows = rowsOf(R"([{"id":"a"}])");
             EXPECT_EQ(await(context.docNumbering->stampMaps(rows, &DocSeriesRegistry::series(QStringLiteral("sales_invoice")))), 1);
         }},
    };
    for (const Case& c : cases) {
        context.outbox.clear();
        Told told(books());
        c.write();
        kavlo_test::settle();
        ASSERT_EQ(told.seen.size(), 1u) << c.what;
        EXPECT_TRUE(told.seen[0].own) << c.what;
        EXPECT_TRUE(told.seen[0].keys.contains(c.key.name())) << c.what << ": " << told.seen[0].keys.join(u',').toStdString();
        EXPECT_FALSE(stored(c.key).empty()) << c.what;
        EXPECT_TRUE(pending(c.key)) << c.what;
    }
    // The logo's image went with its profile, in the same change.
    EXPECT_EQ(stored(keys::shopLogo), QByteArray("\x89PNG logo", 9).toBase64().toStdString());
}

// A map beside lists is written in their transaction: all or nothing, told once.
TEST_F(BooksWritesTest, AMapInAChangeIsWrittenWithItsListsOrNotAtAll) {
    store(keys::sales, R"([{"id":"s1","total":3}])");
    store(keys::shopInfo, R"({"name":"Nour"})");
    kavlo_test::settle();

    {  // The store refuses the map: the list written before it in the transaction is not kept.
        TextMap info = books().map(keys::shopInfo).load();
        const std::optional<std::string> base = info.base();
        info.set(QStringLiteral("phone"), QStringLiteral("22 33"));
        refuseWritesOf(db(), keys::shopInfo.name().toStdString());
        BooksChange change(books());
        change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
        change.map(keys::shopInfo, info);
        EXPECT_ANY_THROW(change.commit());
        acceptWrites(db());
        EXPECT_EQ(stored(keys::sales), R"([{"id":"s1","total":3}])");
        EXPECT_EQ(stored(keys::shopInfo), R"({"name":"Nour"})");
        EXPECT_EQ(info.base(), base);  // not re-based on a text never written
        EXPECT_EQ(books().list(keys::sales).list().size(), 1u);
    }

    TextMap info = books().map(keys::shopInfo).load();
    info.set(QStringLiteral("phone"), QStringLiteral("22 33"));
    Told told(books());
    BooksChange change(books());
    change.list(keys::sales).rows.push_back(parseJson(R"({"id":"s2","total":4})"));
    change.map(keys::shopInfo, info);
    change.commit();
    // The sales are a numbered list: the change numbers them and stores the counters with them.
    EXPECT_EQ(stored(keys::sales),
              R"([{"id":"s1","total":3,"docNo":"SI-000001"},{"id":"s2","total":4,"docNo":"SI-000002"}])");
    EXPECT_EQ(stored(keys::shopInfo), R"({"name":"Nour","phone":"22 33"})");
    EXPECT_EQ(info.base(), std::optional<std::string>(stored(keys::shopInfo)));
    ASSERT_EQ(told.seen.size(), 1u);
    EXPECT_EQ(told.seen[0].keys, (QStringList{keys::sales.name(), keys::docCounters.name(), keys::shopInfo.name()}));
}

// A map read before another writer stored it is merged with that writer's entries, as every save
// of a map is: each side's own edits kept, the map handed back holding the merged entries.
TEST_F(BooksWritesTest, AMapMergesWithWhatWasStoredSinceItWasRead) {
    struct Case {
        const char* what;
        const char* before;
        const char* theirs;  // stored by another writer after the read ("" for none)
        std::function<void(TextMap&)> edit;
        const char* after;
    };
    const Case cases[] = {
        {"nobody else wrote", R"({"days":"90"})", "", [](TextMap& m) { m.set(QStringLiteral("days"), QStringLiteral("30")); },
         R"({"days":"30"})"},
        {"another entry changed meanwhile", R"({"days":"90","mode":"a"})", R"({"days":"90","mode":"b"})",
         [](TextMap& m) { m.set(QStringLiteral("days"), QStringLiteral("30")); }, R"({"days":"30","mode":"b"})"},
        {"an entry added meanwhile", R"({"days":"90"})", R"({"days":"90","extra":"x"})",
         [](TextMap& m) { m.remove(QStringLiteral("days")); }, R"({"extra":"x"})"},
    };
    for (const Case& c : cases) {
        store(keys::expiryAlerts, c.before);
        TextMap map = books().map(keys::expiryAlerts).load();
        if (*c.theirs) store(keys::expiryAlerts, c.theirs);
        c.edit(map);
        BooksChange change(books());
        change.map(keys::expiryAlerts, map);
        change.commit();
        EXPECT_EQ(stored(keys::expiryAlerts), c.after) << c.what;
        EXPECT_EQ(map.encode(), c.after) << c.what;
    }
}

// The logo's image and its profile are one change: the profile refused, the image written before it
// is not kept either, nor taken for pushed (the next save still writes it).
TEST_F(BooksWritesTest, AProfileAndItsLogoAreStoredTogether) {
    const QByteArray bytes("\x89PNG logo", 9);
    TextMap info;
    info.set(QStringLiteral("name"), QStringLiteral("Nour"));
    info.set(QStringLiteral("logo"), file(QStringLiteral("logo.png"), bytes));
    const MapRepository shop = books().map(keys::shopInfo);
    store(keys::sales, "[]");  // the book's file is made

    refuseWritesOf(db(), keys::shopInfo.name().toStdString());
    MapRepository refused = shop;
    EXPECT_ANY_THROW(refused.saveWithLogo(kShopLogo, info));
    acceptWrites(db());
    EXPECT_EQ(stored(keys::shopLogo), "");
    EXPECT_EQ(stored(keys::shopInfo), "");

    MapRepository accepted = shop;
    accepted.saveWithLogo(kShopLogo, info);
    EXPECT_EQ(stored(keys::shopLogo), bytes.toBase64().toStdString());
    EXPECT_EQ(ProfileView(shop.load()).name(), QStringLiteral("Nour"));
}
