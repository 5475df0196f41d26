#include "standin_push_body.h"

#include <simdjson.h>

#include "standin_json_text.h"
#include "utils/json_limits.h"

#include <algorithm>
#include <string>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

std::optional<std::string_view> textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return std::string_view(it->get_ref<const std::string&>());
}

PushedBlob blobOf(const Json& blob) {
    PushedBlob out;
    out.object = blob.is_object();
    out.dbNameValue = Json("");
    out.keyValue = Json("");
    if (!out.object) return out;
    out.dbName = textOf(blob, "db_name");
    out.key = textOf(blob, "key");
    out.data = textOf(blob, "data");
    out.updatedAt = textOf(blob, "updated_at");
    out.baseSha256 = textOf(blob, "base_sha256");
    if (const auto it = blob.find("db_name"); it != blob.end()) out.dbNameValue = *it;
    if (const auto it = blob.find("key"); it != blob.end()) out.keyValue = *it;
    return out;
}

struct FastStorage {
    simdjson::dom::parser parser;
};

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

// How deep lists and objects nest in a parsed value (the value itself counts when it is one).
std::size_t depthOf(Element value) {
    std::size_t inner = 0;
    if (value.type() == Type::ARRAY) {
        for (const Element item : simdjson::dom::array(value)) inner = std::max(inner, depthOf(item));
        return inner + 1;
    }
    if (value.type() == Type::OBJECT) {
        for (const auto field : simdjson::dom::object(value)) inner = std::max(inner, depthOf(field.value));
        return inner + 1;
    }
    return 0;
}

std::optional<std::string_view> textOf(const std::optional<Element>& value) {
    if (!value || value->type() != Type::STRING) return std::nullopt;
    return std::string_view(*value);
}

}  // namespace

std::optional<PushBody> readPushBodyAsRecords(const QByteArray& raw) {
    // Refused before parsing: a copy or an encoding of a deep value recurses once per level.
    if (json::nestedDeeperThan(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())))) {
        return std::nullopt;
    }
    auto parsed = std::make_shared<Json>(Json::parse(raw.constBegin(), raw.constEnd(), nullptr, false));
    if (parsed->is_discarded() || !parsed->is_object()) return std::nullopt;
    PushBody out;
    out.workspaceId = textOf(*parsed, "workspace_id");
    out.deviceId = textOf(*parsed, "device_id");
    if (const auto blobs = parsed->find("blobs"); blobs != parsed->end() && blobs->is_array()) {
        out.blobsListed = true;
        out.blobs.reserve(blobs->size());
        for (const Json& blob : *blobs) out.blobs.push_back(blobOf(blob));
    }
    out.storage = std::move(parsed);
    return out;
}

std::optional<PushBody> readPushBody(const QByteArray& raw) {
    auto storage = std::make_shared<FastStorage>();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw.constData());
    const auto size = static_cast<std::size_t>(raw.size());
    // simdjson reads a little past the end: the body's own spare room serves when it has enough,
    // which saves copying the whole body.
    const bool roomAfter = raw.capacity() - raw.size() >= static_cast<qsizetype>(simdjson::SIMDJSON_PADDING);
    // The parser unescapes the body's texts into a buffer of its own, as big as the body: made
    // first, so that it sits on huge pages (see jsontext::adviseHugePages).
    if (storage->parser.allocate(size) == simdjson::SUCCESS)
        jsontext::adviseHugePages(storage->parser.doc.string_buf.get(), 5 * size / 3);
    Element root;
    if (storage->parser.parse(bytes, size, !roomAfter).get(root) != simdjson::SUCCESS) {
        storage.reset();  // its buffers are as big as the body
        return readPushBodyAsRecords(raw);
    }
    if (root.type() != Type::OBJECT || depthOf(root) > json::kMaxNesting) return std::nullopt;

    // A repeated member reads as its last value, as the record type's parser reads it.
    std::optional<Element> workspace, device, blobs;
    for (const auto field : simdjson::dom::object(root)) {
        if (field.key == "workspace_id") workspace = field.value;
        else if (field.key == "device_id") device = field.value;
        else if (field.key == "blobs") blobs = field.value;
    }
    PushBody out;
    out.readFast = true;
    out.workspaceId = textOf(workspace);
    out.deviceId = textOf(device);
    if (blobs && blobs->type() == Type::ARRAY) {
        out.blobsListed = true;
        const simdjson::dom::array list(*blobs);
        out.blobs.reserve(list.size());
        for (const Element item : list) {
            PushedBlob blob;
            blob.object = item.type() == Type::OBJECT;
            blob.dbNameValue = Json("");
            blob.keyValue = Json("");
            if (blob.object) {
                std::optional<Element> dbName, key, data, updatedAt, base;
                for (const auto field : simdjson::dom::object(item)) {
                    if (field.key == "db_name") dbName = field.value;
                    else if (field.key == "key") key = field.value;
                    else if (field.key == "data") data = field.value;
                    else if (field.key == "updated_at") updatedAt = field.value;
                    else if (field.key == "base_sha256") base = field.value;
                }
                blob.dbName = textOf(dbName);
                blob.key = textOf(key);
                // A blob named by something else than a text is named back as it came: the
                // record type's reader keeps that value as it would write it.
                if ((dbName && !blob.dbName) || (key && !blob.key)) {
                    storage.reset();
                    return readPushBodyAsRecords(raw);
                }
                blob.data = textOf(data);
                blob.updatedAt = textOf(updatedAt);
                blob.baseSha256 = textOf(base);
                if (blob.dbName) blob.dbNameValue = Json(std::string(*blob.dbName));
                if (blob.key) blob.keyValue = Json(std::string(*blob.key));
            }
            out.blobs.push_back(std::move(blob));
        }
    }
    out.storage = std::move(storage);
    return out;
}

// ---- RecordRows ----------------------------------------------------------------------------------

struct RecordRows::Fast {
    simdjson::padded_string text;
    simdjson::dom::parser parser;
    std::vector<Element> rows;
};

namespace {

// Two parsed values alike: the same kind, members in the same order, the same values (the lists
// were checked against the nesting limit, so this recursion is bounded).
bool sameValue(Element a, Element b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Type::ARRAY: {
        const simdjson::dom::array x(a), y(b);
        if (x.size() != y.size()) return false;
        auto i = x.begin(), j = y.begin();
        for (; i != x.end(); ++i, ++j)
            if (!sameValue(*i, *j)) return false;
        return true;
    }
    case Type::OBJECT: {
        const simdjson::dom::object x(a), y(b);
        if (x.size() != y.size()) return false;
        auto i = x.begin(), j = y.begin();
        for (; i != x.end(); ++i, ++j)
            if (i.key() != j.key() || !sameValue(i.value(), j.value())) return false;
        return true;
    }
    case Type::STRING: return std::string_view(a) == std::string_view(b);
    case Type::INT64: return std::int64_t(a) == std::int64_t(b);
    case Type::UINT64: return std::uint64_t(a) == std::uint64_t(b);
    case Type::DOUBLE: return double(a) == double(b);
    case Type::BOOL: return bool(a) == bool(b);
    case Type::NULL_VALUE: return true;
    }
    return false;
}

std::optional<Element> memberOf(Element object, std::string_view name) {
    if (object.type() != Type::OBJECT) return std::nullopt;
    std::optional<Element> out;  // a repeated member counts as its last value
    for (const auto field : simdjson::dom::object(object))
        if (field.key == name) out = field.value;
    return out;
}

std::string digitsOf(Element value) {
    if (value.type() == Type::STRING) return std::string(std::string_view(value));
    if (value.type() == Type::INT64) return std::to_string(std::int64_t(value));
    if (value.type() == Type::UINT64) return std::to_string(std::uint64_t(value));
    return {};
}

std::string textOrDigits(const Json& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return {};
}

}  // namespace

std::optional<RecordRows> RecordRows::readAsRecords(std::string_view text) {
    if (json::nestedDeeperThan(text)) return std::nullopt;
    auto parsed = std::make_shared<Json>(Json::parse(text.begin(), text.end(), nullptr, false));
    if (parsed->is_discarded() || !parsed->is_array()) return std::nullopt;
    for (const Json& row : *parsed)
        if (!row.is_object()) return std::nullopt;
    RecordRows out;
    out.slow_ = std::move(parsed);
    return out;
}

std::optional<RecordRows> RecordRows::read(std::string_view text) {
    auto fast = std::make_shared<Fast>();
    // As recordIds reads a list: the copy and the parser's buffers on huge pages.
    fast->text = simdjson::padded_string(text.size());
    jsontext::adviseHugePages(fast->text.data(), text.size());
    std::copy(text.begin(), text.end(), fast->text.data());
    if (fast->parser.allocate(text.size()) == simdjson::SUCCESS) {
        jsontext::adviseHugePages(fast->parser.doc.tape.get(), (text.size() + 3) * sizeof(std::uint64_t));
        jsontext::adviseHugePages(fast->parser.doc.string_buf.get(), 5 * text.size() / 3);
    }
    Element root;
    if (fast->parser.parse(fast->text).get(root) != simdjson::SUCCESS) return readAsRecords(text);
    if (root.type() != Type::ARRAY || depthOf(root) > json::kMaxNesting) return std::nullopt;
    for (const Element row : simdjson::dom::array(root)) {
        if (row.type() != Type::OBJECT) return std::nullopt;
        // An id the record type writes otherwise (a number with a point): the record type reads it.
        const std::optional<Element> id = memberOf(row, "id");
        if (id && id->type() != Type::STRING && id->type() != Type::INT64 && id->type() != Type::UINT64) {
            return readAsRecords(text);
        }
        fast->rows.push_back(row);
    }
    RecordRows out;
    out.fast_ = std::move(fast);
    return out;
}

std::size_t RecordRows::size() const { return fast_ ? fast_->rows.size() : slow_->size(); }

Json RecordRows::record(std::size_t i) const {
    if (!fast_) return (*slow_)[i];
    const std::string text = simdjson::minify(fast_->rows[i]);
    return Json::parse(text, nullptr, false);
}

bool RecordRows::same(std::size_t i, const RecordRows& other, std::size_t j) const {
    if (fast_ && other.fast_) return sameValue(fast_->rows[i], other.fast_->rows[j]);
    return record(i) == other.record(j);
}

RecordRows::Names RecordRows::names(std::size_t i) const {
    Names out;
    if (fast_) {
        const Element row = fast_->rows[i];
        if (const auto id = memberOf(row, "id")) out.id = digitsOf(*id);
        if (const auto doc = memberOf(row, "docNo")) out.docNo = digitsOf(*doc);
        if (const auto sync = memberOf(row, "_sync"))
            if (const auto k = memberOf(*sync, "k"); k && k->type() == Type::STRING) out.k = std::string(std::string_view(*k));
        return out;
    }
    const Json& row = (*slow_)[i];
    if (const auto id = row.find("id"); id != row.end() && id->is_string()) out.id = id->get<std::string>();
    else if (id != row.end() && id->is_number()) out.id = id->dump();
    out.docNo = textOrDigits(row, "docNo");
    if (const auto sync = row.find("_sync"); sync != row.end() && sync->is_object()) out.k = textOrDigits(*sync, "k");
    return out;
}

std::vector<std::pair<std::string, std::uint64_t>> RecordRows::versions(std::size_t i) const {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    if (fast_) {
        const auto sync = memberOf(fast_->rows[i], "_sync");
        const auto v = sync ? memberOf(*sync, "v") : std::nullopt;
        if (!v || v->type() != Type::OBJECT) return out;
        for (const auto field : simdjson::dom::object(*v)) {
            if (field.value.type() == Type::UINT64) out.emplace_back(std::string(field.key), std::uint64_t(field.value));
            else if (field.value.type() == Type::INT64 && std::int64_t(field.value) > 0)
                out.emplace_back(std::string(field.key), static_cast<std::uint64_t>(std::int64_t(field.value)));
        }
        return out;
    }
    const Json& row = (*slow_)[i];
    const auto sync = row.find("_sync");
    if (sync == row.end() || !sync->is_object()) return out;
    const auto v = sync->find("v");
    if (v == sync->end() || !v->is_object()) return out;
    for (const auto& [tag, n] : v->items())
        if (n.is_number_unsigned() || (n.is_number_integer() && n.get<std::int64_t>() > 0)) out.emplace_back(tag, n.get<std::uint64_t>());
    return out;
}

namespace {

std::vector<std::string> idsOf(const RecordRows& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RecordRows::Names names = rows.names(i);
        ids.push_back(!names.id.empty() ? "id:" + names.id : "row:" + rows.record(i).dump());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::optional<std::vector<std::string>> recordIdsAsRecords(std::string_view text) {
    const auto rows = RecordRows::readAsRecords(text);
    return rows ? std::optional(idsOf(*rows)) : std::nullopt;
}

std::optional<std::vector<std::string>> recordIds(std::string_view text) {
    const auto rows = RecordRows::read(text);
    return rows ? std::optional(idsOf(*rows)) : std::nullopt;
}

}  // namespace standin
