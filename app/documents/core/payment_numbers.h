#pragma once
// The wallet and account numbers customers can pay to, printed at the foot of the documents: one
// record for the shop ("kavlo_payment_numbers") and one for the institution ("inst_payment_numbers"),
// each a map of texts: "bankily", "sedad", "masrvi", "amanty" (a blank number is a wallet switched
// off) and "_extra", the JSON text of a list of {"name", "number"} (the other accounts, in order).

#include "documents/core/pdf_kit.h"
#include "storage/record_list.h"

#include <QString>

#include <array>
#include <vector>

namespace kavlo::books {
class Books;
}

namespace kavlo::documents {

struct PaymentWallet {
    const char* key;
    const char* label;  // printed when the wallet's logo is not drawn
};
inline constexpr std::array<PaymentWallet, 4> kPaymentWallets{{
    {"bankily", "Bankily"}, {"sedad", "Sedad"}, {"masrvi", "Masrvi"}, {"amanty", "Amanty"}}};

struct PaymentAccount {
    QString name;
    QString number;
    friend bool operator==(const PaymentAccount&, const PaymentAccount&) = default;
};

struct PaymentNumberEntry {
    QString label;
    QString number;
    QString wallet;  // the wallet's key; empty for another account
    friend bool operator==(const PaymentNumberEntry&, const PaymentNumberEntry&) = default;
};

// What the editor holds: each wallet's switch and number (kept while switched off) and the rows
// of other accounts as typed.
struct PaymentNumbersForm {
    std::array<bool, 4> on{};
    std::array<QString, 4> numbers;
    std::vector<PaymentAccount> others;

    static PaymentNumbersForm of(const TextMap& record);
    // The first switched-on wallet without a number, or -1.
    int missingNumber() const;
    // Exactly the five keys: each wallet's trimmed number when on (else ""), then "_extra" with
    // the complete rows, trimmed ("[]" when none).
    TextMap record() const;
};

class PaymentNumbers {
public:
    // The stored record; empty when absent or unreadable.
    static TextMap load(books::Books& books, bool institution = false);
    // Stores the record (merged key by key with a change stored meanwhile); throws on a failed write.
    static void save(books::Books& books, TextMap record, bool institution = false);

    // The complete accounts of "_extra", trimmed, in order; empty when it is not a JSON list.
    static std::vector<PaymentAccount> extrasOf(const TextMap& record);
    // The wallets with a number, in their fixed order, then the other accounts.
    static std::vector<PaymentNumberEntry> entriesOf(const TextMap& record);

    // The bar of cells printed at the foot of the A4 documents; null when there is nothing to print.
    static pdf::BlockPtr bar(const std::vector<PaymentNumberEntry>& entries);

    // What a number field lets through: [0-9A-Za-z +-], at most 40 characters.
    static QString filterNumber(const QString& typed);
    static constexpr int kMaxNumberLength = 40;
};

}  // namespace kavlo::documents
