/*
 * Keeps payment numbers as one text record: each known wallet under its own key, and all further
 * accounts together as a JSON list under "_extra". PaymentNumbersForm turns a record into editable
 * switches and numbers and back again. PaymentNumbers loads and saves the record through the
 * books, under separate keys for the institution and otherwise. For printing, entriesOf() flattens
 * the record into labelled entries and bar() lays those out as cells.
 */
#include "documents/core/payment_numbers.h"
#include "documents/core/pdf_palette.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "utils/json_util.h"

namespace kavlo::documents {

namespace {
const QString kExtra = QStringLiteral("_extra");

books::StorageKey keyOf(bool institution) {
    return institution ? books::keys::instPaymentNumbers : books::keys::paymentNumbers;
}

// Accepts values that are not strings, so a number stored as 1234 reads as the text "1234". Null
// becomes empty, which makes extrasOf() drop the entry.
QString textOf(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    return QString::fromStdString(json::dump(value));
}
}  // namespace

// A wallet's switch is not stored: it is on exactly when the record holds a number that is not
// blank.
PaymentNumbersForm PaymentNumbersForm::of(const TextMap& record) {
    PaymentNumbersForm form;
    for (std::size_t i = 0; i < kPaymentWallets.size(); ++i) {
        form.numbers[i] = record.valueOr(QString::fromLatin1(kPaymentWallets[i].key)).trimmed();
        form.on[i] = !form.numbers[i].isEmpty();
    }
    form.others = PaymentNumbers::extrasOf(record);
    return form;
}

// Gives the index of the first wallet switched on without a number, or -1. Worth asking before
// record(), which would write that wallet as empty text and so have it read back as switched off.
int PaymentNumbersForm::missingNumber() const {
    for (std::size_t i = 0; i < kPaymentWallets.size(); ++i) {
        if (on[i] && numbers[i].trimmed().isEmpty()) return int(i);
    }
    return -1;
}

TextMap PaymentNumbersForm::record() const {
    TextMap out;
    // Every wallet key is set, also for wallets switched off; their empty value is what of() reads
    // as off, and a number still typed in the form is not kept.
    for (std::size_t i = 0; i < kPaymentWallets.size(); ++i)
        out.set(QString::fromLatin1(kPaymentWallets[i].key), on[i] ? numbers[i].trimmed() : QString());
    Json list = Json::array();
    for (const PaymentAccount& account : others) {
        const QString name = account.name.trimmed();
        const QString number = account.number.trimmed();
        // An account needs both parts. extrasOf() applies the same rule on reading, so half-filled
        // rows never reach an entry.
        if (name.isEmpty() || number.isEmpty()) continue;
        Json entry = Json::object();
        entry["name"] = name.toStdString();
        entry["number"] = number.toStdString();
        list.push_back(std::move(entry));
    }
    out.set(kExtra, QString::fromStdString(json::dump(list)));
    return out;
}

TextMap PaymentNumbers::load(books::Books& books, bool institution) { return books.map(keyOf(institution)).load(); }

// The record replaces what the change holds for this key, and nothing is written before commit().
void PaymentNumbers::save(books::Books& books, TextMap record, bool institution) {
    books::BooksChange change(books);
    change.map(keyOf(institution), record);
    change.commit();
}

std::vector<PaymentAccount> PaymentNumbers::extrasOf(const TextMap& record) {
    // A record without the key counts as an empty list. Text that does not parse, or is not an
    // array, gives no accounts instead of an error, and a bad element is skipped without losing
    // its neighbours.
    const std::optional<Json> parsed = json::parse(record.valueOr(kExtra, QStringLiteral("[]")));
    if (!parsed || !parsed->is_array()) return {};
    std::vector<PaymentAccount> out;
    for (const Json& element : *parsed) {
        if (!element.is_object()) continue;
        const Json* name = json::field(element, "name");
        const Json* number = json::field(element, "number");
        PaymentAccount account{name ? textOf(*name).trimmed() : QString(), number ? textOf(*number).trimmed() : QString()};
        if (!account.name.isEmpty() && !account.number.isEmpty()) out.push_back(std::move(account));
    }
    return out;
}

// Wallets come first in table order, then the extra accounts in stored order. An empty key marks
// an entry as an extra account.
std::vector<PaymentNumberEntry> PaymentNumbers::entriesOf(const TextMap& record) {
    std::vector<PaymentNumberEntry> out;
    for (const PaymentWallet& wallet : kPaymentWallets) {
        const QString number = record.valueOr(QString::fromLatin1(wallet.key)).trimmed();
        if (!number.isEmpty()) out.push_back({QString::fromLatin1(wallet.label), number, QString::fromLatin1(wallet.key)});
    }
    for (PaymentAccount& account : extrasOf(record)) out.push_back({account.name, account.number, QString()});
    return out;
}

// Returns null when there is nothing to show, so the caller has to test the block before using it.
pdf::BlockPtr PaymentNumbers::bar(const std::vector<PaymentNumberEntry>& entries) {
    if (entries.empty()) return nullptr;
    std::vector<pdf::BlockPtr> cells;
    for (const PaymentNumberEntry& entry : entries) {
        // The wallets' logos are not among the program's images: every cell shows its label.
        pdf::BlockPtr label = pdf::text(entry.label, pdf::Style{10, true}, pdf::Align::center, false, 1);
        pdf::BlockPtr area = pdf::row({pdf::flex(label)}, 0, pdf::VAlign::center);
        pdf::BlockPtr labelArea = pdf::column({pdf::space(0), area});
        pdf::BlockPtr number = pdf::text(entry.number, pdf::Style{11, true}, pdf::Align::center, false, 1);
        pdf::BlockPtr content = pdf::column({pdf::box(labelArea, pdf::BoxSpec{QMarginsF(0, 2, 0, 2)}), pdf::space(4), number});
        pdf::BoxSpec cell;
        cell.padding = QMarginsF(6, 6, 6, 6);
        cell.fill = palette::kCellFill;
        cell.border = palette::kFrame;
        cell.borderWidth = 0.8;
        cell.radius = 6;
        // One fixed width for all cells, whatever their text, so that wrapped rows look even.
        cell.width = 118;
        cells.push_back(pdf::box(content, cell));
    }
    return pdf::column({pdf::space(10), pdf::wrapCentred(std::move(cells), 8, 8)});
}

// Only ASCII letters and digits, space, plus and minus pass; digits of other scripts are dropped.
// "(12) 34/5" becomes "12 345". Dropped characters do not count towards the length limit, since
// the check looks at the output.
QString PaymentNumbers::filterNumber(const QString& typed) {
    QString out;
    for (QChar c : typed) {
        const bool kept = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u' ' ||
                          c == u'+' || c == u'-';
        if (kept) out.append(c);
        if (out.size() == kMaxNumberLength) break;
    }
    return out;
}

}  // namespace kavlo::documents
