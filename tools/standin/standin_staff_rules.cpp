#include "standin_staff_rules.h"

#include "standin_push_body.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include "books/merge_counters.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kRemovals = "~gone";

// How a list's records may change beyond the fields a seller changes.
enum class Extra {
    none,
    ledger,     // a customer: the balance moves as its entries do, entries are only added
    emptyLots,  // lots: a new one holds no units (the desk sells what is not in a lot from one)
    cappedLog,  // the stock moves: the oldest are cut once the log holds its cap
    closing,    // a cash session: changed only while it is not closed
};

struct ListRule {
    std::string_view db;
    std::string_view key;
    bool adds;
    std::vector<std::string_view> changes;
    Extra extra = Extra::none;
};

const std::vector<ListRule>& rules() {
    static const std::vector<std::string_view> closing{"closedAt", "cashTotal", "cardTotal", "debtTotal", "note"};
    static const std::vector<ListRule> table{
        {"kavlo", "kavlo_sales", true, {}},
        {"kavlo", "kavlo_inventory", false, {"sold"}},
        {"kavlo", "kavlo_customers", true, {"balance", "transactions", "phone"}, Extra::ledger},
        {"kavlo", "kavlo_stock_batches", true, {"consumed"}, Extra::emptyLots},
        {"kavlo", "kavlo_stock_moves", true, {}, Extra::cappedLog},
        {"kavlo", "seller_returns", true, {}},
        {"kavlo", "seller_cash_sessions", true, closing, Extra::closing},
        {"institution", "inst_documents", true, {}},
        {"institution", "seller_returns", true, {}},
        {"institution", "seller_cash_sessions", true, closing, Extra::closing},
    };
    return table;
}

const ListRule* ruleOf(std::string_view db, std::string_view key) {
    for (const ListRule& rule : rules())
        if (rule.db == db && rule.key == key) return &rule;
    return nullptr;
}

// What a seller's return credits are written as in a customer's entries (rebuilt whole by each
// return, so the desk removes and adds them).
constexpr std::string_view kReturnCredit = "seller_return_credit";
// Money is compared to this.
constexpr double kMoneyTolerance = 0.004;

bool isText(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

// An entry as its readers get it: without its dot ("_d").
Json plainEntry(Json entry) {
    if (entry.is_object()) entry.erase("_d");
    return entry;
}

// A value as its readers get it: the objects of its lists without their entry dots.
Json plain(Json value) {
    if (value.is_array())
        for (Json& item : value) item = plainEntry(std::move(item));
    return value;
}

double amountsOf(const Json* entries) {
    double sum = 0;
    if (entries && entries->is_array())
        for (const Json& entry : *entries)
            if (entry.is_object())
                if (const auto a = entry.find("amount"); a != entry.end() && a->is_number()) sum += a->get<double>();
    return sum;
}

double numberOf(const Json& record, const char* name) {
    const auto it = record.find(name);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

const Json* member(const Json& record, const char* name) {
    const auto it = record.find(name);
    return it == record.end() ? nullptr : &*it;
}

// The entries a customer held that the desk never takes away: all but the return credits.
const char* ledgerRefusal(const Json& pushed, const Json& held) {
    std::vector<Json> left;
    if (const Json* entries = member(pushed, "transactions"); entries && entries->is_array())
        for (const Json& entry : *entries) left.push_back(plainEntry(entry));
    if (const Json* entries = member(held, "transactions"); entries && entries->is_array()) {
        for (const Json& entry : *entries) {
            if (entry.is_object() && entry.value("kind", std::string()) == kReturnCredit) continue;
            const Json wanted = plainEntry(entry);
            const auto found = std::find(left.begin(), left.end(), wanted);
            if (found == left.end()) return "removes_entries";
            left.erase(found);
        }
    }
    const double moved = numberOf(pushed, "balance") - numberOf(held, "balance");
    const double entries = amountsOf(member(pushed, "transactions")) - amountsOf(member(held, "transactions"));
    if (!(std::abs(moved - entries) <= kMoneyTolerance)) return "moves_balance";
    return nullptr;
}

// The members a seller may change in this held record.
bool mayChange(const ListRule& rule, const Json& held, const std::string& name) {
    if ((name == "docNo" || name == "id") && !member(held, name.c_str())) return true;
    if (std::find(rule.changes.begin(), rule.changes.end(), name) == rule.changes.end()) return false;
    if (rule.extra == Extra::closing && member(held, "closedAt")) return false;
    if (name == "phone") return !member(held, "phone") || !isText(*member(held, "phone"));
    return true;
}

struct Verdict {
    const char* refusal = nullptr;
    ReplicaClaims claimed;
};

// The replica tags a push raises, each claimed once (see the header).
class Claims {
public:
    Claims(const ReplicaClaims& held, const std::string& device, const std::set<std::string>& known)
        : held_(held), device_(device), known_(known) {}

    bool raise(const std::string& tag) {
        if (const auto it = held_.find(tag); it != held_.end()) return it->second == device_;
        if (claimed_.count(tag)) return true;
        if (known_.count(tag)) return false;
        claimed_[tag] = device_;
        return true;
    }
    ReplicaClaims take() { return std::move(claimed_); }

private:
    const ReplicaClaims& held_;
    const std::string& device_;
    const std::set<std::string>& known_;
    ReplicaClaims claimed_;
};

std::map<std::string, std::uint64_t> versionMap(const Json* sync) {
    std::map<std::string, std::uint64_t> out;
    if (!sync || !sync->is_object()) return out;
    const Json* v = member(*sync, "v");
    if (!v || !v->is_object()) return out;
    for (const auto& [tag, n] : v->items())
        if (n.is_number_unsigned() || (n.is_number_integer() && n.get<std::int64_t>() > 0)) out[tag] = n.get<std::uint64_t>();
    return out;
}

// The bookkeeping of a held record the seller changed (its version has seen the held one, checked
// first): the same identity, a version raised only under the device's own tag, counters and dots
// moved only for the fields it may change.
const char* bookkeepingRefusal(const ListRule& rule, const Json& held, const Json* pushedSync, const Json* heldSync,
                               Claims& claims) {
    if (!pushedSync) return nullptr;  // a row without bookkeeping merges as rows did before it
    if (!pushedSync->is_object()) return "rewrites_bookkeeping";
    const auto pushedV = versionMap(pushedSync);
    const auto heldV = versionMap(heldSync);
    if (heldSync && heldSync->is_object()) {
        const Json* heldK = member(*heldSync, "k");
        const Json* pushedK = member(*pushedSync, "k");
        if (heldK && (!pushedK || *pushedK != *heldK)) return "rewrites_bookkeeping";
    }
    for (const char* part : {"c", "f"}) {
        static const Json kNone = Json::object();
        const Json* mine = member(*pushedSync, part);
        const Json* theirs = heldSync && heldSync->is_object() ? member(*heldSync, part) : nullptr;
        const Json& a = mine && mine->is_object() ? *mine : kNone;
        const Json& b = theirs && theirs->is_object() ? *theirs : kNone;
        std::set<std::string> fields;
        for (const auto& [name, value] : a.items()) fields.insert(name);
        for (const auto& [name, value] : b.items()) fields.insert(name);
        for (const std::string& name : fields) {
            const Json* x = member(a, name.c_str());
            const Json* y = member(b, name.c_str());
            const bool same = x && y ? *x == *y : x == y;
            if (!same && !mayChange(rule, held, name)) return "rewrites_bookkeeping";
        }
    }
    for (const auto& [tag, n] : pushedV) {
        const auto it = heldV.find(tag);
        if ((it == heldV.end() || n > it->second) && !claims.raise(tag)) return "foreign_version";
    }
    return nullptr;
}

// A held record the seller's text changed.
const char* changedRefusal(const ListRule& rule, Json pushed, Json held, Claims& claims) {
    const Json* pushedSyncValue = member(pushed, "_sync");
    const Json* heldSyncValue = member(held, "_sync");
    const std::optional<Json> pushedSync = pushedSyncValue ? std::optional<Json>(*pushedSyncValue) : std::nullopt;
    const std::optional<Json> heldSync = heldSyncValue ? std::optional<Json>(*heldSyncValue) : std::nullopt;
    pushed.erase("_sync");
    held.erase("_sync");
    // A row merged from an older text than the server's says so first: the device pulls, merges
    // and sends it again, whatever else differs.
    if (pushedSync && heldSync) {
        const auto pushedV = versionMap(&*pushedSync);
        for (const auto& [tag, n] : versionMap(&*heldSync))
            if (const auto it = pushedV.find(tag); it == pushedV.end() || it->second < n) return "stale_row";
    }
    bool ledgerMoved = false;
    for (const auto& [name, value] : held.items()) {
        const Json* now = member(pushed, name.c_str());
        if (now && plain(*now) == plain(value)) continue;
        if (!now || !mayChange(rule, held, name)) return "changes_field";
        ledgerMoved = true;
    }
    for (const auto& [name, value] : pushed.items()) {
        if (member(held, name.c_str())) continue;
        if (!mayChange(rule, held, name)) return "changes_field";
        ledgerMoved = true;
    }
    if (rule.extra == Extra::ledger && ledgerMoved)
        if (const char* why = ledgerRefusal(pushed, held)) return why;
    return bookkeepingRefusal(rule, held, pushedSync ? &*pushedSync : nullptr, heldSync ? &*heldSync : nullptr, claims);
}

// A record the seller's text adds.
const char* addedRefusal(const ListRule& rule, const Json& record, Claims& claims) {
    if (!rule.adds) return "adds_rows";
    if (rule.extra == Extra::emptyLots) {
        const Json* qty = member(record, "qty");
        if (!qty || !qty->is_number() || qty->get<double>() != 0) return "adds_stock";
    }
    if (rule.extra == Extra::ledger) {
        if (!(std::abs(numberOf(record, "balance") - amountsOf(member(record, "transactions"))) <= kMoneyTolerance))
            return "moves_balance";
    }
    for (const auto& [tag, n] : versionMap(member(record, "_sync")))
        if (!claims.raise(tag)) return "foreign_version";
    return nullptr;
}

// Where the held records are found by what they name themselves by (as the client's merge pairs
// rows): an id; for a record without one, its bookkeeping's key, its number, or its whole content.
class HeldIndex {
public:
    explicit HeldIndex(const RecordRows& rows) : rows_(rows) {
        for (std::size_t j = 0; j < rows.size(); ++j) {
            const RecordRows::Names names = rows.names(j);
            if (!names.id.empty()) {
                byId_.try_emplace(names.id, j);
                continue;
            }
            bare_.push_back(j);
            if (!names.k.empty()) byK_.try_emplace(names.k, j);
            if (!names.docNo.empty()) byDoc_.try_emplace(names.docNo, j);
        }
    }

    std::optional<std::size_t> find(const RecordRows& pushed, std::size_t i) {
        const RecordRows::Names names = pushed.names(i);
        if (!names.id.empty())
            if (const auto it = byId_.find(names.id); it != byId_.end()) return it->second;
        // A record given an id it had no (a customer numbered by the desk) is found as before.
        if (!names.k.empty())
            if (const auto it = byK_.find(names.k); it != byK_.end()) return it->second;
        if (!names.docNo.empty())
            if (const auto it = byDoc_.find(names.docNo); it != byDoc_.end()) return it->second;
        if (!names.id.empty() || !names.k.empty()) return std::nullopt;
        if (!contentBuilt_) {
            for (const std::size_t j : bare_) byContent_.try_emplace(contentOf(rows_, j), j);
            contentBuilt_ = true;
        }
        const auto it = byContent_.find(contentOf(pushed, i));
        return it == byContent_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }

private:
    static std::string contentOf(const RecordRows& rows, std::size_t i) {
        Json record = rows.record(i);
        record.erase("_sync");
        return record.dump();
    }

    const RecordRows& rows_;
    std::unordered_map<std::string, std::size_t> byId_, byK_, byDoc_, byContent_;
    std::vector<std::size_t> bare_;
    bool contentBuilt_ = false;
};

Verdict listVerdict(const ListRule& rule, const RecordRows& pushed, const std::optional<RecordRows>& held,
                    const ReplicaClaims& heldClaims, const std::string& device) {
    std::set<std::string> known;  // every tag the held records' versions carry
    if (held)
        for (std::size_t j = 0; j < held->size(); ++j)
            for (const auto& [tag, n] : held->versions(j)) known.insert(tag);
    Claims claims(heldClaims, device, known);
    if (!held) {
        for (std::size_t i = 0; i < pushed.size(); ++i)
            if (const char* why = addedRefusal(rule, pushed.record(i), claims)) return {why, {}};
        return {nullptr, claims.take()};
    }
    HeldIndex index(*held);
    std::vector<bool> matched(held->size(), false);
    for (std::size_t i = 0; i < pushed.size(); ++i) {
        const std::optional<std::size_t> j = index.find(pushed, i);
        if (!j) {
            if (const char* why = addedRefusal(rule, pushed.record(i), claims)) return {why, {}};
            continue;
        }
        if (matched[*j]) return {"repeats", {}};
        matched[*j] = true;
        if (pushed.same(i, *held, *j)) continue;
        if (const char* why = changedRefusal(rule, pushed.record(i), held->record(*j), claims)) return {why, {}};
    }
    // A seller removes nothing; the move log only cuts its oldest once it holds its cap.
    const auto firstKept = std::find(matched.begin(), matched.end(), true);
    const bool cut = rule.extra == Extra::cappedLog && pushed.size() >= kavlo::books::kStockMovesKept &&
                     std::find(firstKept, matched.end(), false) == matched.end();
    if (!cut && std::find(matched.begin(), matched.end(), false) != matched.end()) return {"drops_rows", {}};
    return {nullptr, claims.take()};
}

// A list of removed rows: only the removals the server holds already.
const char* removalsRefusal(const RecordRows& pushed, const std::optional<RecordRows>& held) {
    std::set<std::string> heldRows;
    if (held)
        for (std::size_t j = 0; j < held->size(); ++j) heldRows.insert(held->record(j).dump());
    for (std::size_t i = 0; i < pushed.size(); ++i)
        if (!heldRows.count(pushed.record(i).dump())) return "adds_removals";
    return nullptr;
}

}  // namespace

bool staffMayWrite(const QString& dbName, const QString& keyOrRemovals) {
    const QString removals = QString::fromLatin1(kRemovals.data(), static_cast<qsizetype>(kRemovals.size()));
    const QString key = keyOrRemovals.endsWith(removals) ? keyOrRemovals.chopped(removals.size()) : keyOrRemovals;
    return ruleOf(dbName.toStdString(), key.toStdString()) != nullptr;
}

StaffVerdict staffTextVerdict(std::string_view dbName, std::string_view key, std::string_view pushed,
                              std::optional<std::string_view> held, const ReplicaClaims& claims, const std::string& device) {
    const bool removals = key.ends_with(kRemovals);
    const std::string_view listKey = removals ? key.substr(0, key.size() - kRemovals.size()) : key;
    const ListRule* rule = ruleOf(dbName, listKey);
    if (!rule) return {"forbidden_key", {}};
    const std::optional<RecordRows> mine = RecordRows::read(pushed);
    if (!mine) return {"not_a_list", {}};
    // A held text that is not a list of records holds no record a push could lose.
    const std::optional<RecordRows> theirs = held ? RecordRows::read(*held) : std::nullopt;
    if (removals) return {removalsRefusal(*mine, theirs), {}};
    Verdict verdict = listVerdict(*rule, *mine, theirs, claims, device);
    return {verdict.refusal, std::move(verdict.claimed)};
}

}  // namespace standin
