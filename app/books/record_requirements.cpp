/*
 * Decides whether another device's copy of a record has lost something the copy held here still
 * has. A constant table ties list keys to the members their records need; one function looks a key
 * up, one tests a single member, and the comparison runs both copies through these before a last
 * rule that needs no table entry.
 */
#include "books/record_requirements.h"

#include "books/storage_keys.h"

#include <array>

namespace kavlo::books {

namespace {

using Kind = RequiredField::Kind;

constexpr RequiredField kSale[] = {{"items", Kind::list},
                                   {"total", Kind::number},
                                   {"date", Kind::text},
                                   {"paymentStatus", Kind::text},
                                   {"paidAmount", Kind::number}};
constexpr RequiredField kCustomer[] = {{"name", Kind::text}, {"balance", Kind::number}, {"transactions", Kind::list}};
constexpr RequiredField kSupplier[] = {{"name", Kind::text}, {"debt", Kind::number}};
constexpr RequiredField kProduct[] = {{"name", Kind::text}, {"quantity", Kind::number}, {"sold", Kind::number}};
constexpr RequiredField kLot[] = {{"item", Kind::text}, {"qty", Kind::number}, {"consumed", Kind::number}};
constexpr RequiredField kMove[] = {{"name", Kind::text}, {"type", Kind::text}, {"delta", Kind::number}};
// Kind::any lets "invoiceId" be a number or a text, but null or absent still fails, since
// holdsField tests that before the kind.
constexpr RequiredField kSellerReturn[] = {{"invoiceId", Kind::any}, {"items", Kind::list}, {"total", Kind::number}};
constexpr RequiredField kCashSession[] = {
    {"sellerId", Kind::text}, {"openedAt", Kind::text}, {"openingFloat", Kind::number}};

// `fields` only points at an array above; those have static storage, so the spans requiredFields
// hands out stay valid.
struct Entry {
    const char* key;
    std::span<const RequiredField> fields;
};

// The cash desk's lists have the same names in the main and the institution database.
const std::array<Entry, 8> kTable{{{keys::sales.key, kSale},
                                   {keys::customers.key, kCustomer},
                                   {keys::suppliers.key, kSupplier},
                                   {keys::inventory.key, kProduct},
                                   {keys::stockBatches.key, kLot},
                                   {keys::stockMoves.key, kMove},
                                   {keys::sellerReturns.key, kSellerReturn},
                                   {keys::sellerCashSessions.key, kCashSession}}};

// Holds a member other than its id.
bool holdsMoreThanItsId(const Json& record) {
    if (!record.is_object()) return false;
    // Names alone count here: {"id":"1","note":null} holds more than its id.
    for (const auto& [name, value] : record.items())
        if (name != "id") return true;
    return false;
}

}  // namespace

std::span<const RequiredField> requiredFields(std::string_view key) {
    // string_view against const char* compares characters, not addresses.
    for (const Entry& entry : kTable)
        if (key == entry.key) return entry.fields;
    return {};
}

// An empty text or list still counts as held, so "items": [] passes as a list.
bool holdsField(const Json& record, const RequiredField& field) {
    const Json* value = json::field(record, field.name);
    if (!value || value->is_null()) return false;
    switch (field.kind) {
    case Kind::text: return value->is_string();
    case Kind::number: return value->is_number();
    case Kind::list: return value->is_array();
    case Kind::any: return true;
    }
    return false;
}

bool lostWhatItsKindRequires(std::string_view key, const Json& local, const Json& pulled) {
    if (!pulled.is_object()) return holdsMoreThanItsId(local);
    // A member missing here too is no loss. A local "balance" of 5 pulled as the text "5" is one,
    // because its kind changed.
    for (const RequiredField& field : requiredFields(key))
        if (holdsField(local, field) && !holdsField(pulled, field)) return true;
    // For a list with no required members the loop above does nothing and this alone decides.
    return holdsMoreThanItsId(local) && !holdsMoreThanItsId(pulled);
}

}  // namespace kavlo::books
