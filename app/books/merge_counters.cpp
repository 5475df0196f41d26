#include "books/merge_counters.h"

#include "books/storage_keys.h"

#include <unordered_map>

namespace kavlo::books {

namespace {

using store::FieldRules;
using store::LedgerRule;

struct Table {
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, FieldRules> rules;

    void add(const StorageKey& key, FieldRules r) {
        order.emplace_back(key.key);
        rules.emplace(key.key, std::move(r));
    }
};

const Table& table() {
    static const Table t = [] {
        Table out;
        // Stock brought in and stock taken out; on hand is their difference, so a sale on each
        // till raises "sold" by its own quantity and a purchase on each raises "quantity".
        out.add(keys::inventory, {{"sold", "quantity"}, {}, {}, {}});
        // The units each sale took from a lot.
        out.add(keys::stockBatches, {{"consumed"}, {}, {}, {}});
        // What the customer owes and what the shop owes the supplier: moved by every debt entry,
        // payment and return, each an entry of "transactions".
        out.add(keys::customers, {{"balance"}, {}, {"transactions"}, {LedgerRule{"transactions", "balance"}}});
        out.add(keys::suppliers, {{"debt"}, {}, {"transactions"}, {LedgerRule{"transactions", "debt"}}});
        // A sale's payments, and the sum they add up to.
        out.add(keys::sales, {{"paidAmount"}, {}, {"payments"}, {LedgerRule{"payments", "paidAmount"}}});
        // What supplier payments have settled of a credit purchase.
        out.add(keys::purchases, {{"debtAllocated"}, {}, {}, {}});
        // A debt-book account: a balance in the base currency and one per other currency, each
        // the sum of that currency's entries.
        out.add(keys::bookAccounts,
                {{"balance"},
                 {"balances"},
                 {"transactions"},
                 {LedgerRule{"transactions", "balance", "amount", LedgerRule::Currency::baseOnly},
                  LedgerRule{"transactions", "balances", "amount", LedgerRule::Currency::perMember}}});
        // Deposits and withdrawals of a payment box's account (its balance is computed, never stored).
        out.add(keys::bankAccounts, {{}, {}, {"transactions"}, {}});
        // ---- The institution ----
        // A product's stock on hand, moved by every invoice saved, trashed or edited on either device.
        out.add(keys::instProducts, {{"qty"}, {}, {}, {}});
        // What an invoice took from each product (moved by the same differences as the products'
        // "qty", so the two stay in step), and its payments, merged by payment id.
        out.add(keys::instDocuments, {{}, {"stockApplied"}, {"payments"}, {}});
        // An employee's pays, advances, bonuses and deductions, an account's movements, a
        // contract's instalments and a private deal's receipts and payments: entries added on
        // either device are all kept (what they add up to is worked out from them, never stored).
        out.add(keys::instEmployees, {{}, {}, {"transactions"}, {}});
        out.add(keys::banks, {{}, {}, {"transactions"}, {}});
        out.add(keys::contracts, {{}, {}, {"invoices"}, {}});
        out.add(keys::privateDeals, {{}, {}, {"entries"}, {}});
        // The dated lots: one object whose "lots" are merged lot by lot, what each device used of a
        // lot added up; its tracking switches and each document's allocations merged by key. Each
        // lot and each key records what it has seen (store/object_rows.h), so no base is needed.
        FieldRules lots;
        lots.counters = {"consumed"};
        lots.recordLists = {"lots"};
        out.add(keys::instExpiry, std::move(lots));
        // The organisation profile's counters of official serials: never taken back by a merge.
        FieldRules profile;
        profile.highest = {"nextSerial", "nextQuoteSerial"};
        out.add(keys::orgInfo, std::move(profile));
        // The log of stock moves keeps its newest moves.
        FieldRules moves;
        moves.keepNewest = kStockMovesKept;
        out.add(keys::stockMoves, std::move(moves));
        return out;
    }();
    return t;
}

}  // namespace

std::vector<std::string_view> keysWithCounters() { return table().order; }

}  // namespace kavlo::books

namespace store {

const FieldRules& fieldRulesFor(std::string_view key) {
    static const FieldRules kNone;
    const auto& rules = kavlo::books::table().rules;
    const auto it = rules.find(key);
    return it == rules.end() ? kNone : it->second;
}

}  // namespace store
