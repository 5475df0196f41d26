/*
 * Fills the payment dialog's fields from the editor, keeps them in step while the user taps, and
 * hands them over as the answers the commit takes. start comes first, then the tap and pick
 * methods change single fields, and answers copies the result. The paid amount stays text
 * throughout and is not checked here. The dueTouched flag links the methods: once it is set,
 * picking a customer no longer moves the due date.
 */
#include "shop/core/sale_payment_form.h"

#include "debt/core/unified_debt.h"
#include "models/audit.h"
#include "stock/core/stock_batches.h"

namespace kavlo::shop {

using debt::UnifiedDebt;

// A customer selected in the editor wins as is; otherwise the edited sale's customer id is looked
// up among active customers, and without a match the form falls back to the name and phone stored
// in the sale.
std::optional<Json> SalePaymentForm::partyOf(const SaleEditorState& editor) {
    if (editor.selectedCustomer) return editor.selectedCustomer;
    if (!editor.editedSale) return std::nullopt;
    const QString id = json::text(*editor.editedSale, "customerId");
    if (id.isEmpty()) return std::nullopt;
    for (const Json& customer : editor.customers.rows)
        if (customer.is_object() && json::idOf(customer) == id && UnifiedDebt::active(customer)) return customer;
    return std::nullopt;
}

SalePaymentForm SalePaymentForm::start(SaleEditorState& editor, const Clock* clock) {
    SalePaymentForm form;
    form.clock_ = clock;
    const Json* sale = editor.editedSale ? &*editor.editedSale : nullptr;
    const std::optional<Json> party = partyOf(editor);
    form.edit = sale != nullptr;
    form.invoiceName = sale ? json::text(*sale, "invoiceName") : QString();
    form.customerName = party ? json::text(*party, "name") : (sale ? json::text(*sale, "customerName") : QString());
    form.phone = party ? json::text(*party, "phone") : (sale ? json::text(*sale, "customerPhone") : QString());
    const QString storedStatus = sale ? json::text(*sale, "paymentStatus") : QString();
    if (storedStatus == QLatin1String("paid") || storedStatus == QLatin1String("partial") ||
        storedStatus == QLatin1String("debt")) {
        form.status = storedStatus;
    } else {
        // Reached by a new sale and by a stored status outside the three known ones.
        form.status = editor.initialParty && party ? QStringLiteral("debt") : QStringLiteral("paid");
    }
    if (sale) {
        form.dueDate = json::text(*sale, "debtDueDate");
        // Set even when the stored date is empty, so another customer does not change an edited
        // sale's date.
        form.dueTouched = true;
        form.paidText = QString::number(json::number(*sale, "paidAmount"), 'f', 2);
        const QString method = json::text(*sale, "paymentMethod");
        if (!method.isEmpty()) form.box = method;
    } else {
        form.dueDate = UnifiedDebt::dueFor(party ? &*party : nullptr, clock);
    }
    if (party) {
        const QString id = json::idOf(*party);
        if (!id.isEmpty()) form.linkedCustomerId = id;
    }
    return form;
}

void SalePaymentForm::tapStatus(const QString& value, double total) {
    status = value;
    // Partial keeps the text already there: after "paid" on a total of 120 it still reads 120.00,
    // which the commit refuses until it is lowered.
    if (value == QLatin1String("paid")) paidText = QString::number(total, 'f', 2);
    if (value == QLatin1String("debt")) paidText = QStringLiteral("0");
}

void SalePaymentForm::pickCustomer(const Json* customer, const Clock* clock) {
    // Cleared first, so no customer, or one without an id, also drops the earlier link.
    linkedCustomerId.reset();
    if (customer) {
        const QString id = json::idOf(*customer);
        if (!id.isEmpty()) linkedCustomerId = id;
    }
    // The clock given to start is the fallback; only its pointer is kept, so it has to outlive the
    // form.
    if (!dueTouched) dueDate = UnifiedDebt::dueFor(customer, clock ? clock : clock_);
}

void SalePaymentForm::chooseDueDate(const QString& due) {
    dueDate = due;
    dueTouched = true;
}

SaleAnswers SalePaymentForm::answers() const {
    SaleAnswers a;
    a.invoiceName = invoiceName;
    a.customerName = customerName;
    a.phone = phone;
    a.status = status;
    a.paidText = paidText;
    a.box = box;
    a.dueDate = dueDate;
    a.linkedCustomerId = linkedCustomerId;
    return a;
}

}  // namespace kavlo::shop
