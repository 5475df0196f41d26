// The sync's big texts travel without the record type: the pull's answer is written straight from
// the stored rows and the push's body is read with simdjson. Both must read and write exactly what
// the record type reads and writes, awkward texts included.
#include "await.h"
#include "net/http_client.h"
#include "standin_account.h"
#include "standin_fixture.h"
#include "standin_google.h"
#include "standin_requests.h"
#include "standin_json_text.h"
#include "standin_push_body.h"
#include "standin_sync.h"

#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using kavlo_test::await;
using Json = nlohmann::ordered_json;
using namespace std::string_literals;

namespace {

// Texts whose escaping has something to get wrong.
std::vector<std::string> awkwardTexts() {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    std::string mixed;
    for (int i = 0; i < 3000; ++i) mixed += "a\"\\/\x7f\x01\n é ب 😀 \xef\xbf\xbf\xe2\x80\xa8"s.substr(static_cast<std::size_t>(i % 7));
    return {""s,
            "plain text"s,
            "\"quoted\" and \\back\\slashed\\"s,
            controls,
            "\0nul inside\0"s,
            "slash / and delete \x7f"s,
            "Épicerie Al-Nour — مخبز النور 😀"s,
            "edge code points \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"s,
            R"([{"id":"s1","note":"line\none \"two\""}])"s,
            mixed};
}

TEST(StandinJsonText, WritesEachTextAsTheRecordTypeEncodesIt) {
    for (const std::string& text : awkwardTexts()) {
        const std::string expected = Json(text).dump();
        EXPECT_EQ(standin::jsontext::quotedSize(text), expected.size());
        QByteArray out("prefix:");
        standin::jsontext::appendQuoted(out, text);
        EXPECT_EQ(out.toStdString(), "prefix:" + expected) << "text: " << text.substr(0, 60);
    }
}

// The text written through a QuotedWriter in chunks of `size` bytes.
QByteArray writtenInChunks(const std::string& text, std::size_t size) {
    QByteArray out;
    standin::jsontext::QuotedWriter writer(out);
    for (std::size_t at = 0; at < text.size(); at += size) writer.add(std::string_view(text).substr(at, size));
    writer.finish();
    return out;
}

const std::vector<std::string> kBroken{"\xff"s,          "a\xc3"s,          "\xc0\xaf overlong"s,
                                       "\xed\xa0\x80 surrogate"s, "\xf4\x90\x80\x80 beyond"s, "\x80 stray"s,
                                       "cut at the end \xe2\x82"s, "\xe2\x28\xa1"s, "two cut \xf0\x9f\x98 \xf0\x9f"s};

// The text written through a QuotedPipeline in chunks of `size` bytes, `ahead` escaped at once.
QByteArray pipedInChunks(const std::string& text, std::size_t size, std::size_t ahead) {
    QByteArray out;
    standin::jsontext::QuotedPipeline pipeline([&out](const QByteArray& piece) { out += piece; }, ahead);
    for (std::size_t at = 0; at < text.size(); at += size) pipeline.add(std::string_view(text).substr(at, size));
    pipeline.finish();
    return out;
}

// The length measured for a text given in chunks of `size` bytes.
std::size_t sizedInChunks(const std::string& text, std::size_t size) {
    standin::jsontext::QuotedSizer sizer;
    for (std::size_t at = 0; at < text.size(); at += size) sizer.add(std::string_view(text).substr(at, size));
    return sizer.finish();
}

// A text read in chunks may be cut anywhere, inside a character too; its length, measured the same
// way before it is written, is what is then written (by one thread or by several at once), and it
// is refused where the writing is.
TEST(StandinJsonText, WritesATextReadInChunksAsWhole) {
    for (const std::size_t size : {1u, 2u, 3u, 5u, 4096u}) {
        for (const std::string& text : awkwardTexts()) {
            EXPECT_EQ(writtenInChunks(text, size).toStdString(), Json(text).dump()) << size << ": " << text.substr(0, 60);
            // A thread a chunk: the long text only in chunks of a few bytes and more.
            if (size >= 5 || text.size() < 1000)
                EXPECT_EQ(pipedInChunks(text, size, 3).toStdString(), Json(text).dump()) << size << ": " << text.substr(0, 60);
            EXPECT_EQ(sizedInChunks(text, size), Json(text).dump().size()) << size << ": " << text.substr(0, 60);
        }
        for (const std::string& text : kBroken) {
            EXPECT_THROW(writtenInChunks(text, size), standin::jsontext::InvalidText) << size << ": " << text;
            EXPECT_THROW(pipedInChunks(text, size, 3), standin::jsontext::InvalidText) << size << ": " << text;
            EXPECT_THROW(sizedInChunks(text, size), standin::jsontext::InvalidText) << size << ": " << text;
        }
    }
}

TEST(StandinJsonText, RefusesTheTextsTheRecordTypeRefusesAndLeavesTheAnswerAsItWas) {
    for (const std::string& text : kBroken) {
        EXPECT_ANY_THROW((void)Json(text).dump()) << "the record type accepts " << text;
        QByteArray out("kept");
        EXPECT_THROW(standin::jsontext::appendQuoted(out, text), standin::jsontext::InvalidText);
        EXPECT_EQ(out, QByteArray("kept"));
    }
}

std::optional<std::string> copy(const std::optional<std::string_view>& view) {
    return view ? std::optional<std::string>(std::string(*view)) : std::nullopt;
}

// The two readers agree on everything the push uses.
void expectSameRead(const std::optional<standin::PushBody>& fast, const std::optional<standin::PushBody>& records,
                    const std::string& body) {
    ASSERT_EQ(fast.has_value(), records.has_value()) << body;
    if (!fast) return;
    EXPECT_EQ(copy(fast->workspaceId), copy(records->workspaceId)) << body;
    EXPECT_EQ(copy(fast->deviceId), copy(records->deviceId)) << body;
    EXPECT_EQ(fast->blobsListed, records->blobsListed) << body;
    ASSERT_EQ(fast->blobs.size(), records->blobs.size()) << body;
    for (std::size_t i = 0; i < fast->blobs.size(); ++i) {
        const standin::PushedBlob& a = fast->blobs[i];
        const standin::PushedBlob& b = records->blobs[i];
        EXPECT_EQ(a.object, b.object) << body;
        EXPECT_EQ(copy(a.dbName), copy(b.dbName)) << body;
        EXPECT_EQ(copy(a.key), copy(b.key)) << body;
        EXPECT_EQ(copy(a.data), copy(b.data)) << body;
        EXPECT_EQ(copy(a.updatedAt), copy(b.updatedAt)) << body;
        EXPECT_EQ(copy(a.baseSha256), copy(b.baseSha256)) << body;
        EXPECT_EQ(a.dbNameValue, b.dbNameValue) << body;
        EXPECT_EQ(a.keyValue, b.keyValue) << body;
    }
}

TEST(StandinPushBody, ReadsEveryBodyAsTheRecordTypeReadsIt) {
    const std::string nested256 = R"({"blobs":[],"deep":)" + std::string(255, '[') + std::string(255, ']') + "}";
    const std::string nested257 = R"({"blobs":[],"deep":)" + std::string(256, '[') + std::string(256, ']') + "}";
    struct Case {
        std::string body;
        bool readFast;  // simdjson reads it (so the agreement below says something)
    };
    const std::vector<Case> cases{
        {R"({"workspace_id":"W","device_id":"D","blobs":[{"db_name":"kavlo","key":"kavlo_sales",)"
         R"("data":"[{\"id\":\"s1\"}]","updated_at":"2024-03-05T14:07:09.120","base_sha256":"ab12"}]})",
         true},
        // A repeated member counts as its last value, at the top and in a blob.
        {R"({"workspace_id":"X","workspace_id":"W","blobs":[],"blobs":[{"key":"a","key":"b","data":1,"data":"d",)"
         R"("db_name":"kavlo","updated_at":7}]})",
         true},
        {R"({"blobs":[{"data":"\u0000\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 \u2028","key":"\u006b"}]})", true},
        {"{\"blobs\":[{\"data\":\"é ب 😀\",\"db_name\":\"kavlo\"}]}", true},
        {" \r\n\t{\"blobs\":{}} \n", true},
        {R"({"blobs":[1,"x",null,[],{}],"device_id":5})", true},
        {R"({"blobs":[],"n":[-0,1.5e3,18446744073709551615,-9223372036854775808]})", true},
        {nested256, true},
        // Named by something else than a text: named back as it came, by the record type.
        {R"({"blobs":[{"db_name":5,"key":{"a":[1,2.50]}}]})", false},
        {R"({"blobs":[{"db_name":"kavlo","key":null}]})", false},
        {R"({"blobs":[],"n":123456789012345678901234567890})", false},
        {"\xef\xbb\xbf{\"blobs\":[]}", false},
        // Refused by both.
        {nested257, false},
        {R"({"blobs":[{"data":"\ud800"}]})", false},
        {R"({"blobs":[{"data":"\udc00"}]})", false},
        {R"({"blobs":[{"data":"\ud800\u0041"}]})", false},
        {"{\"blobs\":[{\"data\":\"a\x01z\"}]}", false},
        {"{\"blobs\":[{\"data\":\"\xff\"}]}", false},
        {"{\"blobs\":[{\"data\":\"\xc0\xaf\"}]}", false},
        {R"({"blobs":[]} x)", false},
        {R"({"blobs":[]}{})", false},
        {"{\"blobs\":[]}\0"s, false},
        {R"({"blobs":[],"n":1e400})", false},
        {R"({"blobs":[],"n":01})", false},
        {R"({"blobs":[],})", false},
        {R"([{"blobs":[]}])", true},
        {"", false},
    };
    for (const Case& c : cases) {
        const QByteArray body = QByteArray::fromStdString(c.body);
        const auto fast = standin::readPushBody(body);
        expectSameRead(fast, standin::readPushBodyAsRecords(body), c.body);
        if (fast) EXPECT_EQ(fast->readFast, c.readFast) << c.body;
    }
    // The body with no spare room after it (read from a copy) and with room enough (read in place).
    QByteArray tight = QByteArray::fromStdString(cases[0].body);
    tight.squeeze();
    QByteArray roomy = tight;
    roomy.reserve(tight.size() + 4096);
    expectSameRead(standin::readPushBody(tight), standin::readPushBodyAsRecords(tight), cases[0].body);
    expectSameRead(standin::readPushBody(roomy), standin::readPushBodyAsRecords(roomy), cases[0].body);
}

// A staff push may not drop a record the server holds: the ids of both lists, read as the record
// type reads them.
TEST(StandinPushBody, ReadsTheIdsOfAListAsTheRecordTypeReadsThem) {
    const std::string deep = R"([{"id":"a","x":)" + std::string(254, '[') + std::string(254, ']') + "}]";
    const std::string tooDeep = R"([{"id":"a","x":)" + std::string(255, '[') + std::string(255, ']') + "}]";
    const std::vector<std::string> texts{
        R"([{"id":"s2","total":1},{"id":"s1"},{"id":"s\u00e9 \"q\""},{"id":"ب"}])",
        R"([{"id":7},{"id":-3},{"id":18446744073709551615},{"id":-9223372036854775808}])",
        R"([{"id":"first","id":"last"},{"id":1,"id":"one"}])",
        R"([])",
        R"( [ {"id" : "spaced"} ] )",
        deep,
        // Named otherwise: counted under the whole record, by the record type.
        R"([{"id":"s1"},{"total":2.50,"note":"no id"}])",
        R"([{"id":1.5},{"id":1e2},{"id":-0}])",
        R"([{"id":null},{"id":true},{"id":["x"]},{"id":{"a":1}}])",
        R"([{"id":"a"},{"id":123456789012345678901234567890}])",
        "\xef\xbb\xbf[{\"id\":\"bom\"}]",
        // Not a list of records.
        tooDeep,
        R"({"id":"s1"})",
        R"([{"id":"s1"},7])",
        R"([{"id":"s1"})",
        "not json",
        "",
        R"([{"id":"\ud800"}])",
        "[{\"id\":\"a\x01\"}]",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(standin::recordIds(text), standin::recordIdsAsRecords(text)) << text.substr(0, 80);
    }
    const auto ids = standin::recordIds(texts[0]);
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(*ids, (std::vector<std::string>{"id:s1", "id:s2", "id:s\xc3\xa9 \"q\"", "id:\xd8\xa8"}));
    EXPECT_EQ(standin::recordIds(texts[6]),
              (std::optional<std::vector<std::string>>{{"id:s1", R"(row:{"total":2.5,"note":"no id"})"}}));
}

const QString kWorkspace = QStringLiteral("KVL-1A2B-3C4D");
const QString kDevice = QStringLiteral("device-A");
const QString kEmail = QStringLiteral("owner@example.com");

class StandinSyncTexts : public ::testing::Test {
protected:
    StandinSyncTexts() {
        standin::registerAccountRoutes(*standin);
        standin::registerGoogleRoutes(*standin);
        standin::registerSyncRoutes(*standin);
        const Json body{{"email", kEmail.toStdString()},
                        {"device_id", kDevice.toStdString()},
                        {"user_handle", kWorkspace.toStdString()},
                        {"id_token", standin::google::issueIdToken(*standin, kEmail).toStdString()}};
        const auto reply = send("POST", QStringLiteral("/api/auth/google-link"), QByteArray::fromStdString(body.dump()))
                               .jsonObject();
        grant = reply ? QString::fromStdString(reply->value("link_grant", "")) : QString();
        EXPECT_FALSE(grant.isEmpty());
    }

    HttpResponse send(const QByteArray& method, const QString& path, const QByteArray& body,
                      QList<std::pair<QString, QString>> query = {}) {
        return kavlo_test::standinRequest(client, method, path, grant, body, std::move(query));
    }

    HttpResponse pull() {
        return send("GET", QStringLiteral("/api/sync/pull"), {},
                    {{QStringLiteral("workspace_id"), kWorkspace},
                     {QStringLiteral("device_id"), kDevice},
                     {QStringLiteral("since"), QStringLiteral("2000-01-01T00:00:00.000Z")}});
    }

    kavlo_test::InProcessStandin standin;
    HttpClient client{standin.baseUrl()};
    QString grant;
};

TEST_F(StandinSyncTexts, PushedTextsComeBackInThePullExactlyAsTheRecordTypeWritesThem) {
    const std::vector<std::string> texts = awkwardTexts();
    Json push{{"workspace_id", kWorkspace.toStdString()}, {"device_id", kDevice.toStdString()}, {"blobs", Json::array()}};
    Json expected{{"success", true}, {"blobs", Json::array()}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Json blob{{"db_name", "kavlo"}, {"key", "list_" + std::to_string(i) + " «é\"»"}, {"data", texts[i]},
                  {"updated_at", "2024-03-05T14:07:09.120"}};
        push["blobs"].push_back(blob);
        expected["blobs"].push_back(blob);
    }
    const HttpResponse pushed = send("POST", QStringLiteral("/api/sync/push"), QByteArray::fromStdString(push.dump()));
    ASSERT_EQ(pushed.status, 200);
    EXPECT_EQ(pushed.body.toStdString(), R"({"success":true,"rejected":[],"base_checked":true})");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(standin::sync::blobData(*standin, kWorkspace, QStringLiteral("kavlo"),
                                          QString::fromStdString("list_" + std::to_string(i) + " «é\"»")),
                  texts[i]);
    }

    const HttpResponse pulled = pull();
    ASSERT_EQ(pulled.status, 200);
    EXPECT_EQ(pulled.body.toStdString(), expected.dump());

    // Nothing stored: the empty list.
    standin->db().exec("DELETE FROM sync_blobs");
    EXPECT_EQ(pull().body.toStdString(), R"({"success":true,"blobs":[]})");
}

// Values only a tool writing the table beside the server can store (a push body must be UTF-8 and
// its texts texts): answered as the record type answered them.
TEST_F(StandinSyncTexts, ValuesWrittenBesideTheServerAreAnsweredAsBefore) {
    const auto store = [&](const std::function<void(SQLite::Statement&)>& bindData) {
        standin->db().exec("DELETE FROM sync_blobs");
        SQLite::Statement put(standin->db(), "INSERT INTO sync_blobs (workspace_id, db_name, key, data, updated_at,"
                                             " received_us, device_id) VALUES (?, 'kavlo', 'kavlo_sales', ?,"
                                             " '2024-03-05T14:07:09', 4102444800000000, 'x')");
        put.bind(1, kWorkspace.toStdString());
        bindData(put);
        put.exec();
    };
    const auto answerWith = [](const std::string& data) {
        return Json{{"success", true},
                    {"blobs", Json::array({Json{{"db_name", "kavlo"}, {"key", "kavlo_sales"}, {"data", data},
                                                {"updated_at", "2024-03-05T14:07:09"}}})}}
            .dump();
    };

    store([](SQLite::Statement& put) { put.bind(2, "[\"caf\xe9\"]"s); });
    HttpResponse pulled = pull();
    EXPECT_EQ(pulled.status, 500);
    EXPECT_EQ(pulled.body, QByteArray(R"({"success":false,"code":"server_error"})"));

    store([](SQLite::Statement& put) { put.bind(2, 42); });
    pulled = pull();
    EXPECT_EQ(pulled.status, 200);
    EXPECT_EQ(pulled.body.toStdString(), answerWith("42"));

    const std::string bytes = "[\"bytes \\\" \xd8\xa8\"]";
    store([&](SQLite::Statement& put) { put.bind(2, bytes.data(), static_cast<int>(bytes.size())); });
    pulled = pull();
    EXPECT_EQ(pulled.status, 200);
    EXPECT_EQ(pulled.body.toStdString(), answerWith(bytes));
}

// An answer holding big texts goes out as they are read, its length said first: the same bytes
// as the record type's encoding, characters and escapes cut across the reading's chunks, big and
// small texts side by side; a big text that is not UTF-8 fails the request before anything is sent;
// an answer sent late holds what was stored when it was asked for.
TEST_F(StandinSyncTexts, AnAnswerWithBigTextsGoesOutAsItIsReadAndReadsTheSame) {
    // Big texts (a chunk is 1 MB) whose awkward bytes fall on the chunks' edges.
    const std::string awkward = awkwardTexts().back();
    std::string edges(std::size_t{1} << 20, 'x');
    edges.replace(edges.size() - 1, 1, "\xc3\xa9");  // a character across the first chunk's end
    edges += "\"\\\x01\n";
    edges += std::string((std::size_t{1} << 20) - 3, 'y') + "\xf0\x9f\x98\x80 end";
    std::string list = "[";
    for (int i = 0; list.size() < (std::size_t{3} << 20); ++i)
        list += (i ? "," : "") + Json{{"id", "s" + std::to_string(i)}, {"note", awkward.substr(0, 200)}}.dump();
    list += "]";
    const std::vector<std::pair<std::string, std::string>> stored = {
        {"kavlo_sales", list}, {"small", "[\"a\"]"}, {"edges", edges}, {"empty", ""}};
    const auto storeAll = [&](const std::vector<std::pair<std::string, std::string>>& blobs) {
        standin->db().exec("DELETE FROM sync_blobs");
        std::int64_t received = 4102444800000000;
        for (const auto& [key, data] : blobs) {
            SQLite::Statement put(standin->db(), "INSERT INTO sync_blobs (workspace_id, db_name, key, data, updated_at,"
                                                 " received_us, device_id) VALUES (?, 'kavlo', ?, ?, '2024-03-05T14:07:09',"
                                                 " ?, 'x')");
            put.bind(1, kWorkspace.toStdString());
            put.bind(2, key);
            put.bind(3, data);
            put.bind(4, static_cast<int64_t>(received++));
            put.exec();
        }
    };
    const auto answerOf = [](const std::vector<std::pair<std::string, std::string>>& blobs) {
        Json answer{{"success", true}, {"blobs", Json::array()}};
        for (const auto& [key, data] : blobs)
            answer["blobs"].push_back(Json{{"db_name", "kavlo"}, {"key", key}, {"data", data}, {"updated_at", "2024-03-05T14:07:09"}});
        return answer.dump();
    };
    storeAll(stored);
    HttpResponse pulled = pull();
    ASSERT_EQ(pulled.status, 200);
    {
        const std::string got = pulled.body.toStdString(), want = answerOf(stored);
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        EXPECT_TRUE(got == want) << "the streamed answer differs at " << at << " of " << got.size() << "/" << want.size() << ": "
                                 << got.substr(at > 20 ? at - 20 : 0, 60) << " vs " << want.substr(at > 20 ? at - 20 : 0, 60);
    }
    // Its length was said up front (so the client could write it where it lands).
    bool lengthSaid = false;
    for (const auto& [name, value] : pulled.headers)
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) lengthSaid = value.toLongLong() == pulled.body.size();
    EXPECT_TRUE(lengthSaid);

    // Sent late: made whole when asked for, so a text stored meanwhile is not in it.
    standin->scriptFault({QStringLiteral("/api/sync/pull"), 1, 0, {}, 300, false});
    HttpRequest late;
    late.path = QStringLiteral("/api/sync/pull");
    late.query = {{QStringLiteral("workspace_id"), kWorkspace},
                  {QStringLiteral("device_id"), kDevice},
                  {QStringLiteral("since"), QStringLiteral("2000-01-01T00:00:00.000Z")}};
    late.setHeader("Authorization", "Bearer " + grant.toUtf8());
    auto answering = client.send(std::move(late));
    QTimer::singleShot(50, [&] { standin->db().exec("UPDATE sync_blobs SET data = '[]' WHERE key = 'kavlo_sales'"); });
    pulled = *await(std::move(answering));
    ASSERT_EQ(pulled.status, 200);
    EXPECT_TRUE(pulled.body.toStdString() == answerOf(stored)) << "the late answer differs";

    // A big text that is not UTF-8: the request fails whole, as before.
    std::vector<std::pair<std::string, std::string>> broken = stored;
    broken[2].second += "\xff";
    storeAll(broken);
    pulled = pull();
    EXPECT_EQ(pulled.status, 500);
    EXPECT_EQ(pulled.body, QByteArray(R"({"success":false,"code":"server_error"})"));
}

// A benchmark sums the sync's bytes per text: each push and pull names the texts it moved with
// their sizes, the pushed texts the server refused and the pulled ones the pulling device pushed
// itself; the bytes are the bodies as received and written, a big answer sent as it is read too.
TEST_F(StandinSyncTexts, TheTrafficWatcherHearsWhichTextsEachPushAndPullMoved) {
    std::vector<standin::Traffic> seen;
    standin->watchTraffic([&seen](const standin::Traffic& t) { seen.push_back(t); });
    standin::sync::rejectBlob(*standin, kWorkspace, QStringLiteral("kavlo"), QStringLiteral("refused"));
    const std::string big = std::string(std::size_t{1} << 21, 'x') + "\"\\";  // escaped longer than stored
    const Json push{{"workspace_id", kWorkspace.toStdString()},
                    {"device_id", kDevice.toStdString()},
                    {"blobs",
                     {Json{{"db_name", "kavlo"}, {"key", "sales"}, {"data", big}, {"updated_at", "2024-03-05T14:07:09.120"}},
                      Json{{"db_name", "kavlo"}, {"key", "refused"}, {"data", "xy"}, {"updated_at", "2024-03-05T14:07:09.120"}}}}};
    const QByteArray pushBody = QByteArray::fromStdString(push.dump());
    const HttpResponse pushed = send("POST", QStringLiteral("/api/sync/push"), pushBody);
    ASSERT_EQ(pushed.status, 200);
    SQLite::Statement other(standin->db(), "INSERT INTO sync_blobs (workspace_id, db_name, key, data, updated_at, received_us,"
                                           " device_id) VALUES (?, 'kavlo', 'other one', 'hello', '2024-03-05T14:07:09',"
                                           " 4102444800000000, 'device-B')");
    other.bind(1, kWorkspace.toStdString());
    other.exec();
    const HttpResponse pulled = pull();
    ASSERT_EQ(pulled.status, 200);

    ASSERT_EQ(seen.size(), 2u);
    const QByteArray size = QByteArray::number(static_cast<qulonglong>(big.size()));
    EXPECT_EQ(seen[0].path, QStringLiteral("/api/sync/push"));
    EXPECT_EQ(seen[0].requestBytes, pushBody.size());
    EXPECT_EQ(seen[0].answerBytes, pushed.body.size());
    EXPECT_EQ(seen[0].note, "kavlo/sales=" + size + " kavlo/refused=2,refused");
    EXPECT_EQ(seen[1].path, QStringLiteral("/api/sync/pull"));
    EXPECT_EQ(seen[1].requestBytes, 0);
    EXPECT_GT(pulled.body.size(), static_cast<qsizetype>(big.size()));
    EXPECT_EQ(seen[1].answerBytes, pulled.body.size());
    EXPECT_EQ(seen[1].note, "kavlo/sales=" + size + ",own kavlo/other%20one=5");
}

// A big text's length in an answer is kept when a push stores it, and a pull sends the text with it
// instead of measuring it first: the same bytes as measured. A file without it (an older one) is
// measured as before; a text written beside the server loses it; a kept length that is not the
// text's never gives the client a cut answer it would take for whole.
TEST_F(StandinSyncTexts, ABigPushedTextIsAnsweredWithTheLengthItsPushKept) {
    const std::vector<std::string> awkward = awkwardTexts();
    const std::string note = awkward[2] + awkward[3] + awkward[6] + awkward[7];
    const auto listOf = [&](std::size_t size, const char* prefix) {
        std::string list = "[";
        for (int i = 0; list.size() < size; ++i)
            list += (i ? "," : "") + Json{{"id", prefix + std::to_string(i)}, {"note", note}}.dump();
        return list + "]";
    };
    const std::string sales = listOf(std::size_t{3} << 19, "s"), other = listOf(std::size_t{5} << 19, "t");
    const auto blobOf = [](const std::string& key, const std::string& data) {
        return Json{{"db_name", "kavlo"}, {"key", key}, {"data", data}, {"updated_at", "2024-03-05T14:07:09.120"}};
    };
    const auto pushAll = [&] {
        const Json body{{"workspace_id", kWorkspace.toStdString()}, {"device_id", kDevice.toStdString()},
                        {"blobs", Json::array({blobOf("kavlo_sales", sales), blobOf("small", "[]")})}};
        const HttpResponse pushed = send("POST", QStringLiteral("/api/sync/push"), QByteArray::fromStdString(body.dump()));
        ASSERT_EQ(pushed.status, 200);
        EXPECT_EQ(pushed.body.toStdString(), R"({"success":true,"rejected":[],"base_checked":true})");
    };
    const auto kept = [&](const char* key) -> std::optional<std::int64_t> {
        SQLite::Statement q(standin->db(), "SELECT quoted FROM sync_blob_quoted_size WHERE key = ?");
        q.bind(1, key);
        return q.executeStep() ? std::optional<std::int64_t>(q.getColumn(0).getInt64()) : std::nullopt;
    };
    const auto answerWith = [&](const std::string& data) {
        return Json{{"success", true}, {"blobs", Json::array({blobOf("kavlo_sales", data), blobOf("small", "[]")})}}.dump();
    };

    pushAll();
    EXPECT_EQ(kept("kavlo_sales"), static_cast<std::int64_t>(Json(sales).dump().size()));
    EXPECT_EQ(kept("small"), std::nullopt);  // a small text's answer is made whole
    HttpResponse pulled = pull();
    ASSERT_EQ(pulled.status, 200);
    EXPECT_TRUE(pulled.body.toStdString() == answerWith(sales));

    standin->db().exec("DELETE FROM sync_blob_quoted_size");
    pulled = pull();
    ASSERT_EQ(pulled.status, 200);
    EXPECT_TRUE(pulled.body.toStdString() == answerWith(sales));

    pushAll();
    ASSERT_TRUE(kept("kavlo_sales").has_value());
    SQLite::Statement beside(standin->db(), "UPDATE sync_blobs SET data = ? WHERE key = 'kavlo_sales'");
    beside.bind(1, other);
    beside.exec();
    EXPECT_EQ(kept("kavlo_sales"), std::nullopt);
    pulled = pull();
    ASSERT_EQ(pulled.status, 200);
    EXPECT_TRUE(pulled.body.toStdString() == answerWith(other));

    for (const std::int64_t off : {-1, 1}) {
        SCOPED_TRACE(off);
        SQLite::Statement wrong(standin->db(), "INSERT OR REPLACE INTO sync_blob_quoted_size (workspace_id, db_name, key,"
                                               " quoted) VALUES (?, 'kavlo', 'kavlo_sales', ?)");
        wrong.bind(1, kWorkspace.toStdString());
        wrong.bind(2, static_cast<int64_t>(Json(other).dump().size()) + off);
        wrong.exec();
        pulled = pull();
        EXPECT_FALSE(pulled.ok());
    }
}

TEST_F(StandinSyncTexts, ABodyTheRecordTypeRefusesIsRefusedBeforeAnythingIsStored) {
    const std::string body = "{\"workspace_id\":\"" + kWorkspace.toStdString() + "\",\"device_id\":\"" +
                             kDevice.toStdString() +
                             "\",\"blobs\":[{\"db_name\":\"kavlo\",\"key\":\"k\",\"data\":\"\\ud800\","
                             "\"updated_at\":\"2024-03-05T14:07:09.120\"}]}";
    const HttpResponse pushed = send("POST", QStringLiteral("/api/sync/push"), QByteArray::fromStdString(body));
    EXPECT_EQ(pushed.status, 400);
    EXPECT_EQ(pushed.body, QByteArray(R"({"success":false,"code":"invalid_request"})"));
    EXPECT_EQ(standin::sync::blobCount(*standin, kWorkspace), 0);
}

}  // namespace
