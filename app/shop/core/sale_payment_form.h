#pragma once
// What the sale payment dialog holds between its opening and its save: the invoice name, the
// payment status with its paid amount and box, the customer's name and phone, the link to a
// picked customer and the due date of the unpaid part. It starts from the editor's chosen
// customer (or the edited sale's customer) and from the edited sale; the dialog's controls change
// it and the commit reads it as its answers.

#include "shop/core/sale_commit.h"
#include "shop/core/sale_state.h"
#include "utils/json_util.h"

#include <QString>

#include <optional>

class Clock;

namespace kavlo::shop {

class SalePaymentForm {
public:
    // The dialog's state as it opens for the editor.
    static SalePaymentForm start(SaleEditorState& editor, const Clock* clock = nullptr);

    QString invoiceName;
    QString customerName;
    QString phone;
    QString status = QStringLiteral("paid");
    QString dueDate;
    bool dueTouched = false;
    QString paidText = QStringLiteral("0.00");
    QString box = QStringLiteral("cash");
    std::optional<QString> linkedCustomerId;
    bool edit = false;

    // The party the dialog starts from: the editor's chosen customer, else the active customer the
    // edited sale names by "customerId".
    static std::optional<Json> partyOf(const SaleEditorState& editor);

    // A status chip tapped: "paid" writes the total, "debt" writes 0, "partial" keeps the amount.
    void tapStatus(const QString& value, double total);
    // A customer picked in the name field (none: the typed name left the picked one): the link,
    // and the party's due date unless the user chose one.
    void pickCustomer(const Json* customer, const Clock* clock = nullptr);
    void chooseDueDate(const QString& due);

    SaleAnswers answers() const;

private:
    const Clock* clock_ = nullptr;
};

}  // namespace kavlo::shop
