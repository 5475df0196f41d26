#pragma once
// The validator of every field that takes digits only (PINs, phone numbers, codes): Arabic-Indic
// and Eastern Arabic-Indic digits typed on an Arabic keyboard are taken as the digits they are and
// written into the field as 0-9, so what is stored and compared is always plain ASCII; anything
// else is refused.

#include <QValidator>

class QLineEdit;

namespace kavlo {

class DigitsValidator : public QValidator {
    Q_OBJECT
public:
    // `plus`: a "+" is taken too (a country code).
    explicit DigitsValidator(bool plus, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    bool plus_;
};

// Gives `edit` a DigitsValidator and the input hint for digits.
void acceptDigits(QLineEdit* edit, bool plus = false);

}  // namespace kavlo
