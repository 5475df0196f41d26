#include "search/record_search.h"

#include "books/doc_numbering.h"

#include <QRegularExpression>

#include <cstring>
#include <memory>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::string_view docNoKey = "docNo";

// One field list prepared for lookups: the keys as UTF-8 and a set for membership tests.
struct FieldSet {
    QStringList fields;
    std::vector<std::string> keys;
    std::unordered_set<std::string_view> members;
    std::size_t id = 0;

    explicit FieldSet(const QStringList& list) : fields(list) {
        keys.reserve(list.size());
        for (const auto& f : list) keys.push_back(f.toStdString());
        // "docNo" always counts for the fingerprint: the number test reads it whatever the fields.
        members.insert(docNoKey);
        for (const auto& k : keys) {
            members.insert(k);
            id = id * 1099511628211ULL ^ std::hash<std::string_view>{}(k);
        }
    }
};

const FieldSet& fieldSetFor(const QStringList& fields) {
    // Screens pass the same list every keystroke (mostly the default one); keep the last two.
    static FieldSet defaults(RecordSearch::defaultFields());
    if (fields == defaults.fields) return defaults;
    static std::unique_ptr<FieldSet> last;
    if (!last || last->fields != fields) last = std::make_unique<FieldSet>(fields);
    return *last;
}

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// A hash of the searched values as stored; equal values give equal texts.
std::uint64_t fingerprint(const Json& record, const FieldSet& set) {
    std::uint64_t h = set.id;
    if (!record.is_object()) return h;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& key = it.key();
        if (!set.members.contains(key)) continue;
        const Json& v = it.value();
        std::uint64_t value = 0;
        switch (v.type()) {
        case Json::value_t::string:
            value = std::hash<std::string_view>{}(v.get_ref<const std::string&>());
            break;
        case Json::value_t::number_integer:
            value = static_cast<std::uint64_t>(v.get<std::int64_t>()) * 3 + 1;
            break;
        case Json::value_t::number_unsigned:
            value = v.get<std::uint64_t>() * 3 + 1;
            break;
        case Json::value_t::number_float: {
            const double d = v.get<double>();
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            value = bits * 5 + 2;
            break;
        }
        case Json::value_t::boolean:
            value = v.get<bool>() ? 7 : 11;
            break;
        default:
            continue;  // null, lists and maps are never searched
        }
        h = mix(mix(h, std::hash<std::string_view>{}(key)), value);
    }
    return h;
}

// A value as the search reads it: a text as it is, a number in its plain JSON form (1500 and
// 1500.0 stay different), a boolean as "true"/"false"; nothing for null, lists and maps.
bool valueText(const Json& v, QString& out) {
    switch (v.type()) {
    case Json::value_t::string:
        out = QString::fromStdString(v.get_ref<const std::string&>());
        return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
    case Json::value_t::boolean:
        out = QString::fromStdString(v.dump());
        return true;
    default:
        return false;
    }
}

QString buildFieldsText(const Json& record, const FieldSet& set) {
    QString text;
    if (!record.is_object()) return text;
    QString value;
    for (const auto& key : set.keys) {
        const auto it = record.find(key);
        if (it == record.end() || !valueText(*it, value)) continue;
        text += RecordSearch::normalize(value);
        text += u' ';
    }
    return text;
}

// What the search reads of one record: the normalised text of its fields and its document
// number, upper-cased and parsed once.
struct CacheEntry {
    std::uint64_t fingerprint = 0;
    QString text;
    bool hasDocNo = false;  // "docNo" is a non-empty text
    QString docNoUpper;
    std::optional<ParsedDocNo> docNoParsed;
};

CacheEntry buildEntry(const Json& record, const FieldSet& set, std::uint64_t fp) {
    CacheEntry e;
    e.fingerprint = fp;
    e.text = buildFieldsText(record, set);
    if (record.is_object()) {
        const auto it = record.find(docNoKey);
        if (it != record.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            const QString docNo = QString::fromStdString(it->get_ref<const std::string&>());
            e.hasDocNo = true;
            e.docNoUpper = docNo.toUpper();
            e.docNoParsed = DocNumbering::parse(docNo);
        }
    }
    return e;
}

// Records are identified by their address; the fingerprint tells a changed (or different)
// record at the same address. The UI thread is the only caller.
std::unordered_map<const Json*, CacheEntry>& cache() {
    static std::unordered_map<const Json*, CacheEntry> entries;
    return entries;
}
constexpr std::size_t kCacheLimit = 400000;

const CacheEntry& cachedEntry(const Json& record, const FieldSet& set) {
    auto& entries = cache();
    const std::uint64_t fp = fingerprint(record, set);
    auto it = entries.find(&record);
    if (it != entries.end()) {
        if (it->second.fingerprint != fp) it->second = buildEntry(record, set, fp);
        return it->second;
    }
    // Lists that were copied or reloaded leave old addresses behind; start over when too many.
    if (entries.size() >= kCacheLimit) entries.clear();
    return entries.emplace(&record, buildEntry(record, set, fp)).first->second;
}

// The query prepared once per text: its words, and whether it can name a document number.
struct PreparedQuery {
    QString raw;
    RecordSearch::Query query;
};

const RecordSearch::Query& prepare(const QString& query) {
    static PreparedQuery last;
    static bool ready = false;
    if (ready && last.raw == query) return last.query;
    last.raw = query;
    last.query = RecordSearch::query(query);
    ready = true;
    return last.query;
}

// DocNumbering::matches(docNo, query) with both sides upper-cased and parsed once: the query once
// per keystroke, the number once per record (a test keeps the two in step).
bool numberMatches(bool hasDocNo, const QString& docNoUpper, const std::optional<ParsedDocNo>& docNo,
                   const RecordSearch::Query& q) {
    return hasDocNo && (docNoUpper.contains(q.upperTrimmed) || (q.parsed && docNo && *q.parsed == *docNo));
}

}  // namespace

const QStringList& RecordSearch::defaultFields() {
    static const QStringList fields{
        QStringLiteral("docNo"),         QStringLiteral("name"),          QStringLiteral("invoiceName"),
        QStringLiteral("customerName"),  QStringLiteral("clientName"),    QStringLiteral("supplier"),
        QStringLiteral("supplierName"),  QStringLiteral("seller"),        QStringLiteral("title"),
        QStringLiteral("description"),   QStringLiteral("desc"),          QStringLiteral("note"),
        QStringLiteral("notes"),         QStringLiteral("category"),      QStringLiteral("type"),
        QStringLiteral("status"),        QStringLiteral("phone"),         QStringLiteral("customerPhone"),
        QStringLiteral("clientPhone"),   QStringLiteral("whatsapp"),      QStringLiteral("code"),
        QStringLiteral("barcode"),       QStringLiteral("serial"),        QStringLiteral("projectName"),
        QStringLiteral("unit"),          QStringLiteral("position"),      QStringLiteral("jobTitle"),
        QStringLiteral("date"),          QStringLiteral("issueDate"),     QStringLiteral("createdAt"),
        QStringLiteral("startDate"),     QStringLiteral("endDate"),       QStringLiteral("paymentStatus"),
        QStringLiteral("payMethod"),     QStringLiteral("amount"),        QStringLiteral("total"),
        QStringLiteral("price"),         QStringLiteral("sellPrice"),
    };
    return fields;
}

QString RecordSearch::normalize(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
    }
    return folded.toLower().trimmed();
}

QString RecordSearch::haystack(const Json& record, const QStringList& fields, const QStringList& extra) {
    QString text = buildFieldsText(record, fieldSetFor(fields));
    for (const auto& e : extra) {
        if (e.isEmpty()) continue;
        text += normalize(e);
        text += u' ';
    }
    return text;
}

bool RecordSearch::matches(const Json& record, const QString& query, const QStringList& fields,
                           const QStringList& extra) {
    const Query& q = prepare(query);
    if (q.empty) return true;

    const CacheEntry& entry = cachedEntry(record, fieldSetFor(fields));
    if (numberMatches(entry.hasDocNo, entry.docNoUpper, entry.docNoParsed, q)) return true;

    const QString& fieldsText = entry.text;
    QString extraText;
    for (const auto& e : extra) {
        if (e.isEmpty()) continue;
        extraText += normalize(e);
        extraText += u' ';
    }
    for (const auto& word : q.words) {
        // The haystack is the fields' text followed by the extras' text; a word may also span
        // the seam between them.
        if (fieldsText.contains(word)) continue;
        if (extraText.isEmpty()) return false;
        if (!(fieldsText + extraText).contains(word)) return false;
    }
    return true;
}

RecordSearch::Indexed RecordSearch::indexed(const Json& record, const QStringList& extra) {
    static const FieldSet& defaults = fieldSetFor(defaultFields());
    const CacheEntry entry = buildEntry(record, defaults, 0);
    Indexed out;
    out.text = entry.text;
    for (const auto& e : extra) {
        if (e.isEmpty()) continue;
        out.text += normalize(e);
        out.text += u' ';
    }
    if (entry.hasDocNo) out.docNoUpper = entry.docNoUpper;
    out.docNo = entry.docNoParsed;
    return out;
}

RecordSearch::Query RecordSearch::query(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    Query q;
    const QString normalized = normalize(text);
    q.empty = normalized.isEmpty();
    q.words = normalized.split(spaces, Qt::SkipEmptyParts);
    const QString trimmed = text.trimmed();
    q.upperTrimmed = trimmed.toUpper();
    q.parsed = trimmed.isEmpty() ? std::nullopt : DocNumbering::parse(trimmed);
    return q;
}

bool RecordSearch::matches(const Indexed& record, const Query& query) {
    if (query.empty) return true;
    if (numberMatches(!record.docNoUpper.isEmpty(), record.docNoUpper, record.docNo, query)) return true;
    for (const auto& word : query.words)
        if (!record.text.contains(word)) return false;
    return true;
}

void RecordSearch::clearCache() {
    cache().clear();
}

std::size_t RecordSearch::cacheSize() {
    return cache().size();
}
