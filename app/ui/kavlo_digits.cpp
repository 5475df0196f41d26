/*
 * Maps typed digits to western ones first and tests the mapped text, refusing it at the first
 * character that is neither 0-9 nor an allowed plus sign.
 */
#include "ui/kavlo_digits.h"

#include "utils/typed_number.h"

#include <QLineEdit>

namespace kavlo {

DigitsValidator::DigitsValidator(bool plus, QObject* parent) : QValidator(parent), plus_(plus) {}

QValidator::State DigitsValidator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);  // the mapping keeps the length, so the cursor stays where it was
    input = typed::westernDigits(input);
    for (const QChar c : input) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && !(plus_ && c == QLatin1Char('+'))) return Invalid;
    }
    // An empty text passes the loop untouched, so a field can be cleared.
    return Acceptable;
}

void DigitsValidator::fixup(QString& input) const { input = typed::westernDigits(input); }

void acceptDigits(QLineEdit* edit, bool plus) {
    edit->setValidator(new DigitsValidator(plus, edit));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhDigitsOnly);
}

}  // namespace kavlo
