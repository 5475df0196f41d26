#pragma once
// Reading a push request's body. A push carries whole lists as JSON strings (a busy shop's sales
// list is over 100 MB), so the body is read with simdjson and its texts stay where the parser
// unescaped them; only what that parser would read differently from the record type's own (a
// repeated member, a member named with an odd value, an integer beyond 64 bits, anything it
// refuses) is read by the record type's parser as before, which decides.

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct PushedBlob {
    bool object = false;
    // The members that are texts (a repeated member counts as its last value).
    std::optional<std::string_view> dbName, key, data, updatedAt, baseSha256;
    // "db_name" and "key" as they came ("" when missing), to name the blob in a refusal.
    nlohmann::ordered_json dbNameValue, keyValue;
};

struct PushBody {
    std::optional<std::string_view> workspaceId, deviceId;
    bool blobsListed = false;  // "blobs" is a list
    std::vector<PushedBlob> blobs;
    bool readFast = false;     // read by simdjson (the views point into its buffers)
    std::shared_ptr<const void> storage;  // holds what the views point into
};

// The body read, or nothing when it is not a JSON object (or nests deeper than a body may).
std::optional<PushBody> readPushBody(const QByteArray& body);
// The same read by the record type's parser alone (the slow reader the fast one falls back on).
std::optional<PushBody> readPushBodyAsRecords(const QByteArray& body);

// The ids of a pushed or held list of records, sorted ("id:" and the id; a record without a text or
// number "id" counts under its whole text, "row:" and the record as the record type writes it), or
// nothing when the text is not a list of records. Read with simdjson; what it cannot tell as the
// record type would (a record without such an id, a number with a point) the record type reads.
std::optional<std::vector<std::string>> recordIds(std::string_view text);
// The same read by the record type's parser alone.
std::optional<std::vector<std::string>> recordIdsAsRecords(std::string_view text);

// A pushed or held list of records read once, for comparing two lists record by record: simdjson
// reads it (the record type's parser reads a list it would read differently, as recordIds does),
// and a record is made as the record type holds it only where a rule reads its members.
class RecordRows {
public:
    // Nothing when the text is not a list of records (or nests deeper than a text may).
    static std::optional<RecordRows> read(std::string_view text);
    // The same read by the record type's parser alone.
    static std::optional<RecordRows> readAsRecords(std::string_view text);

    std::size_t size() const;
    // The record as the record type reads it.
    nlohmann::ordered_json record(std::size_t i) const;
    // Row i holds what `other`'s row j holds: the same members in the same order, the same values.
    bool same(std::size_t i, const RecordRows& other, std::size_t j) const;
    // What the record names itself by, each "" when it has none: its "id" (a text, or an integer as
    // its digits), the "k" its bookkeeping ("_sync") carries, its "docNo".
    struct Names {
        std::string id, k, docNo;
    };
    Names names(std::size_t i) const;
    // The replica tags of the record's bookkeeping versions ("_sync" "v") with their counts.
    std::vector<std::pair<std::string, std::uint64_t>> versions(std::size_t i) const;

private:
    struct Fast;
    std::shared_ptr<Fast> fast_;
    std::shared_ptr<nlohmann::ordered_json> slow_;  // the list, when the record type read it
};

}  // namespace standin
