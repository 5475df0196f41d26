// A till's own text, once the server took it, is not another till's change. The stand-in's pull
// leaves it out; a pull that brings it back anyway (a server that answers every text, the stand-in
// from the first since) merges nothing, stores nothing and tells the pulled lists' hook nothing, even
// when the till has sold again since, and a restarted till still knows it. Another till's later text
// of the same list is merged as ever, and a key whose base was forgotten (its stored text could not
// be read) takes its own server copy back.

#include "store/list_store.h"
#include "sync_fixture.h"

#include <QByteArrayList>
#include <QScopeGuard>

#include <functional>
#include <utility>

namespace kavlo_test {
namespace own_text_back {

const QString kSales = QStringLiteral("kavlo_sales");
using Ids = std::set<std::string>;

// What brings a till's own text back in its pull: on the stand-in that checks bases, the full
// pull asked for after a wipe or an unreadable text; on a server that keeps the last write, any
// pull after the push.
struct ServerCase {
    const char* name;
    bool lastWriteWins;
    bool fullPull;
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

// What B's pulls move and apply: the pulls' notes at the stand-in, and the lists B's pulled-list
// hook (the one the document numbering uses) is told of.
class HeardPulls : public SyncTest {
public:
    void SetUp() override {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        standin->watchTraffic([this](const standin::Traffic& t) {
            if (t.path == QStringLiteral("/api/sync/pull")) pullNotes.append(t.note);
        });
        hearPulledLists(b);
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
    }

    void TearDown() override {
        standin->watchTraffic({});
        b.sync().setPulledListHook({});
        SyncTest::TearDown();
    }

    // The lists B's pulls apply (taken or merged), as the hook the document numbering uses hears them.
    void hearPulledLists(Device& d) {
        d.sync().setPulledListHook([this](QString, QString key, SyncOutbox::SharedText, std::shared_ptr<void>) -> QCoro::Task<> {
            told.push_back(key);
            co_return;
        });
    }

    // One pull of B (a full pull with `full`), and the texts it moved: "db/key=bytes", with ",own"
    // for a text B pushed.
    QByteArray pullOfB(bool full = false) {
        if (full) b.prefs.setString(QString::fromLatin1(ServerSyncService::fullPullKey), QStringLiteral("x"));
        settle();
        pullNotes.clear();
        told.clear();
        EXPECT_TRUE(pull(b));
        return pullNotes.join(' ');
    }

    // A sale made on B while its pushes wait: the sales list is pending again.
    void sellWithoutPushing(Device& d, const std::string& id) {
        d.sync().setPulledOnce(false);
        addRecord(d, kSales, id);
        d.sync().setPulledOnce(true);
        ASSERT_TRUE(isPending(d, kSales));
    }

    // B's services made again over its folder, as at the program's next start.
    void restartB() {
        restart(b);
        hearPulledLists(b);
    }

    // Both tills exchange everything, then hold the same text as the server.
    void expectConverged(const Ids& ids) {
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(pull(a));
            ASSERT_TRUE(pull(b));
        }
        EXPECT_TRUE(pendingOn(a).empty());
        EXPECT_TRUE(pendingOn(b).empty());
        EXPECT_EQ(idsOf(a, kSales), ids);
        EXPECT_EQ(idsOf(b, kSales), ids);
        EXPECT_EQ(textOn(a, kSales), textOn(b, kSales));
        EXPECT_EQ(onServer(kSales), textOn(b, kSales));
    }

    static bool names(const QByteArray& notes, const QString& key, bool own) {
        const QByteArray wanted = "kavlo/" + key.toUtf8() + '=';
        for (const QByteArray& text : notes.split(' '))
            if (text.startsWith(wanted) && text.endsWith(",own") == own) return true;
        return false;
    }

    QByteArrayList pullNotes;
    std::vector<QString> told;
};

class OwnTextBack : public HeardPulls, public ::testing::WithParamInterface<ServerCase> {
public:
    standin::SyncOptions serverOptions() const override { return {.lastWriteWins = GetParam().lastWriteWins}; }

    // One pull of B that brings B's own texts back on the case's server.
    QByteArray pullBringingOwn() { return pullOfB(GetParam().fullPull); }
};

TEST_P(OwnTextBack, IsNotMergedWhileAnotherTillsLaterTextIs) {
    addRecord(b, kSales, "b1");  // pushed and taken
    ASSERT_FALSE(isPending(b, kSales));
    const std::optional<std::string> pushed = textOn(b, kSales);

    QByteArray notes = pullBringingOwn();
    EXPECT_TRUE(names(notes, kSales, true)) << notes.toStdString();
    EXPECT_TRUE(told.empty()) << "B's own text was applied as another till's";
    EXPECT_EQ(textOn(b, kSales), pushed);
    EXPECT_FALSE(isPending(b, kSales));

    // Sold again, not pushed yet: the text B pushed comes back while the list has changed since.
    sellWithoutPushing(b, "b2");
    const std::optional<std::string> changed = textOn(b, kSales);
    notes = pullBringingOwn();
    EXPECT_TRUE(names(notes, kSales, true)) << notes.toStdString();
    EXPECT_TRUE(told.empty()) << "B's own older text was merged into its newer list";
    EXPECT_EQ(textOn(b, kSales), changed);
    EXPECT_EQ(idsOf(b, kSales), (Ids{"b1", "b2"}));
    settle();
    EXPECT_FALSE(isPending(b, kSales)) << "the pull's flush sent the second sale";

    // The other till sells after both: its text is merged, whatever B pushed before.
    addRecord(a, kSales, "a1");
    notes = pullBringingOwn();
    EXPECT_TRUE(names(notes, kSales, false)) << notes.toStdString();
    EXPECT_EQ(told, std::vector<QString>{kSales});
    EXPECT_EQ(idsOf(b, kSales), (Ids{"b1", "b2", "a1"}));
    expectConverged({"b1", "b2", "a1"});
}

TEST_P(OwnTextBack, IsKnownAfterARestart) {
    addRecord(b, kSales, "b1");
    sellWithoutPushing(b, "b2");
    restartB();
    const QByteArray notes = pullBringingOwn();
    EXPECT_TRUE(names(notes, kSales, true)) << notes.toStdString();
    EXPECT_TRUE(told.empty()) << "the restarted till merged its own text";
    addRecord(a, kSales, "a1");
    expectConverged({"b1", "b2", "a1"});
}

// The stored list turned unreadable and was emptied: its base is forgotten, and the server's copy,
// though this till pushed it, comes back and is merged with the sale made meanwhile.
TEST_P(OwnTextBack, ComesBackWhenTheKeysStoredTextWasLost) {
    for (const char* id : {"b1", "b2"}) addRecord(b, kSales, id);
    b.db().setStringFromServer(kSales, "[{\"id\":\"b1\"},{", QStringLiteral("2024-03-05T14:07:59.000"));
    ASSERT_TRUE(b.db().loadList(kSales).empty());
    addRecord(b, kSales, "b3");
    const QByteArray notes = pullBringingOwn();
    EXPECT_TRUE(names(notes, kSales, true)) << notes.toStdString();
    EXPECT_EQ(idsOf(b, kSales), (Ids{"b1", "b2", "b3"}));
    expectConverged({"b1", "b2", "b3"});
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnTextBack,
                         ::testing::Values(ServerCase{"checking_server_full_pull", false, true},
                                           ServerCase{"last_write_server", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What tells a pulled text to be the one B pushed and the server took: the same instant (however the
// server writes it), the same length and the same bytes. A text that differs in any of them is
// another till's and is merged (on a server that keeps the last write, where no push is refused).
class OwnTextRule : public HeardPulls {
public:
    standin::SyncOptions serverOptions() const override { return {.lastWriteWins = true}; }
};

TEST_F(OwnTextRule, OnlyTheVeryTextAndInstantPushedAreTakenForOurOwn) {
    using Variant = std::function<std::pair<std::string, QString>(const std::string& text, timetext::Instant stamp)>;
    struct Case {
        const char* what;
        Variant pulled;  // what the pull brings, from the text B pushed and its stamp
        bool ours;
    };
    const std::vector<Case> cases{
        {"the text and stamp pushed", [](const std::string& t, timetext::Instant at) { return std::pair{t, timetext::localIso(at)}; }, true},
        {"the same instant written in UTC", [](const std::string& t, timetext::Instant at) { return std::pair{t, timetext::utcIso(at)}; },
         true},
        {"the same length and stamp, other bytes",
         [](std::string t, timetext::Instant at) {
             const auto id = t.rfind(R"("id":"s)");
             if (id != std::string::npos) t[id + 6] = 't';
             return std::pair{t, timetext::localIso(at)};
         },
         false},
        {"the same text a millisecond later",
         [](const std::string& t, timetext::Instant at) {
             return std::pair{t, timetext::localIso(timetext::Instant{at.microsSinceEpoch + 1000})};
         },
         false},
        {"the text with a row more",
         [](const std::string& t, timetext::Instant at) {
             return std::pair{t.substr(0, t.rfind(']')) + R"(,{"id":"x1"}])", timetext::localIso(at)};
         },
         false},
    };
    int sale = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "s" + std::to_string(++sale);
        addRecord(b, kSales, id);  // pushed and taken
        ASSERT_FALSE(isPending(b, kSales));
        const std::string pushed = textOn(b, kSales).value_or("");
        ASSERT_EQ(onServer(kSales), pushed);
        const auto stamp = timetext::parseIso(b.db().getUpdatedAt(kSales).value_or(QString()));
        ASSERT_TRUE(stamp);
        const auto [data, time] = c.pulled(pushed, *stamp);
        sellWithoutPushing(b, "p" + std::to_string(sale));  // the list has changed since the push
        const Json blob{{"db_name", "kavlo"}, {"key", kSales.toStdString()}, {"data", data}, {"updated_at", time.toStdString()}};
        scriptReply(200, QByteArray::fromStdString(Json{{"success", true}, {"blobs", Json::array({blob})}}.dump()), 1,
                    QStringLiteral("/api/sync/pull"));
        pullOfB();
        EXPECT_EQ(told.empty(), c.ours) << "told of " << told.size() << " lists";
        EXPECT_TRUE(idsOf(b, kSales).count(id));
    }
}

// On the stand-in that checks bases, a till's pull leaves out the texts it pushed itself and
// brings the other till's.
TEST_F(SyncTest, TheStandInsPullLeavesOutTheTillsOwnTexts) {
    if (serverOptions().lastWriteWins) GTEST_SKIP() << "a server that keeps the last write answers every text";
    QByteArrayList notes;
    standin->watchTraffic([&notes](const standin::Traffic& t) {
        if (t.path == QStringLiteral("/api/sync/pull")) notes.append(t.note);
    });
    const auto unwatch = qScopeGuard([this] { standin->watchTraffic({}); });
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    addRecord(b, kSales, "b1");
    addRecord(b, QStringLiteral("kavlo_customers"), "c1");
    settle();
    notes.clear();
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(notes, QByteArrayList{QByteArray()}) << "one pull, no text";

    addRecord(a, kSales, "a1");  // A's push pulls B's texts first, then sends A's merged list
    settle();
    notes.clear();
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith("kavlo/kavlo_sales=")) << notes[0].toStdString();
    EXPECT_FALSE(notes[0].contains(' ')) << "only A's text: " << notes[0].toStdString();
    EXPECT_FALSE(notes[0].contains(",own")) << notes[0].toStdString();
    EXPECT_EQ(idsOf(b, kSales), (Ids{"b1", "a1"}));
}

}  // namespace own_text_back
}  // namespace kavlo_test
