#include "books/party_names.h"

#include "store/store_error.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace kavlo::books {

namespace {

bool isMarkToDrop(char16_t c) {
    return (c >= 0x0610 && c <= 0x061A) || c == 0x0640 || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

using Group = std::vector<std::pair<int, QString>>;  // (list, id) of each record with one name key

bool ambiguous(const Group& g) {
    if (g.size() < 2) return false;
    if (g.front().second.isEmpty()) return true;
    for (std::size_t i = 1; i < g.size(); ++i) {
        if (g[i].second != g.front().second) return true;
        for (std::size_t j = 0; j < i; ++j) {
            if (g[j].first == g[i].first) return true;
        }
    }
    return false;
}

const std::array<QString, 2>& partyListKeys() {
    static const std::array<QString, 2> names{keys::customers.name(), keys::suppliers.name()};
    return names;
}

// The groups of the names in `only` (every name when null).
QHash<QString, Group> groupNames(const ListsByKey& lists, const QSet<QString>* only = nullptr) {
    QHash<QString, Group> groups;
    for (int list = 0; list < 2; ++list) {
        const auto it = lists.find(partyListKeys()[list]);
        if (it == lists.end()) continue;
        if (!only) groups.reserve(groups.size() + static_cast<qsizetype>(it->second.size()));
        for (const Json& record : it->second) {
            if (!record.is_object() || !PartyNames::activeStored(record)) continue;
            QString key = PartyNames::keyOf(record);
            if (only && !only->contains(key)) continue;
            groups[std::move(key)].emplace_back(list, json::textForm(record, "id"));
        }
    }
    return groups;
}

// The name keys of the rows that differ between the lists before and after a save. Rows the save
// left alone are passed over pairwise from both ends, so a save that adds or changes a few of
// thousands of accounts names only those few; a name outside the result has the same group before
// and after.
QSet<QString> namesChanged(const ListsByKey& before, const ListsByKey& after) {
    static const std::vector<Json> none;
    QSet<QString> out;
    for (const QString& key : partyListKeys()) {
        const auto b = before.find(key);
        const auto a = after.find(key);
        const std::vector<Json>& was = b == before.end() ? none : b->second;
        const std::vector<Json>& is = a == after.end() ? none : a->second;
        const std::size_t shorter = std::min(was.size(), is.size());
        std::size_t from = 0;
        while (from < shorter && was[from] == is[from]) ++from;
        std::size_t tail = 0;
        while (tail < shorter - from && was[was.size() - 1 - tail] == is[is.size() - 1 - tail]) ++tail;
        for (const std::vector<Json>* rows : {&was, &is}) {
            for (std::size_t i = from; i + tail < rows->size(); ++i) {
                if ((*rows)[i].is_object()) out.insert(PartyNames::keyOf((*rows)[i]));
            }
        }
    }
    return out;
}

}  // namespace

QString PartyNames::key(const QString& name) {
    QString kept;
    kept.reserve(name.size());
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (isMarkToDrop(c)) continue;
        if (c == 0x0623 || c == 0x0625 || c == 0x0622 || c == 0x0671) {
            kept.append(QChar(0x0627));
        } else {
            kept.append(ch);
        }
    }
    return kept.simplified().toLower();
}

QString PartyNames::keyOf(const Json& record) {
    const Json* name = json::field(record, "name");
    if (!name || !name->is_string()) return key(QString());
    const std::string& text = name->get_ref<const std::string&>();
    static thread_local std::unordered_map<std::string, QString> known;
    if (const auto it = known.find(text); it != known.end()) return it->second;
    if (known.size() > 100000) known.clear();
    return known.emplace(text, key(json::qstr(text))).first->second;
}

bool PartyNames::activeStored(const Json& record) {
    const Json* status = json::field(record, "status");
    if (!status || !status->is_string()) return true;
    const std::string& text = status->get_ref<const std::string&>();
    return text != "deleted" && text != "trashed";
}

bool PartyNames::namesParties(StorageKey key) { return key == keys::customers || key == keys::suppliers; }

QStringList PartyNames::lists() { return {partyListKeys()[0], partyListKeys()[1]}; }

const std::vector<std::string>& PartyNames::fields() {
    static const std::vector<std::string> fields{"name", "id", "status"};
    return fields;
}

void PartyNames::validate(const ListsByKey& stored, const ListsByKey& written) {
    // Only a name whose group changed can be refused: an unchanged group reads the same before and
    // after, so the groups of the other names are not built.
    const QSet<QString> changed = namesChanged(stored, written);
    if (changed.isEmpty()) return;
    const QHash<QString, Group> before = groupNames(stored, &changed);
    const QHash<QString, Group> after = groupNames(written, &changed);
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const Group storedGroup = before.value(it.key());
        const Group& group = it.value();
        const bool grows = group.size() > storedGroup.size();
        if (ambiguous(group) && (grows || !ambiguous(storedGroup))) throw StateError(StateRefusal::accountNameInUse, "Account name already in use");
        if (it.key().isEmpty() && grows) throw StateError(StateRefusal::accountNameInUse, "Account name already in use");
    }
}

ListValidation PartyNames::checkOf(bool writesParties, ListValidation own) {
    if (!writesParties) return own;
    if (!own.check) return {&PartyNames::validate, lists(), fields()};
    ListValidation both;
    both.keys = lists();
    for (const QString& key : own.keys)
        if (!both.keys.contains(key)) both.keys << key;
    // A check that reads every member is handed every member.
    if (!own.fields.empty()) {
        both.fields = fields();
        for (const std::string& field : own.fields)
            if (std::find(both.fields.begin(), both.fields.end(), field) == both.fields.end()) both.fields.push_back(field);
    }
    both.check = [own = std::move(own.check)](const ListsByKey& stored, const ListsByKey& written) {
        validate(stored, written);
        own(stored, written);
    };
    return both;
}

}  // namespace kavlo::books
