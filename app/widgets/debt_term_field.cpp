#include "widgets/debt_term_field.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/time_text.h"
#include "widgets/kavlo_date_picker.h"

#include <QLabel>

namespace kavlo {

namespace {

QString words(const QString& language, const char* key) {
    return KavloLocalizations::t(KavloLocalizations::languageOr(language, QStringLiteral("en")), key);
}

std::optional<QDate> dateOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const std::optional<timetext::Instant> at = timetext::parseIso(text);
    if (!at) return std::nullopt;
    return at->toLocal().date();
}

QDate today(const Clock* clock) { return (clock ? clock->now() : SystemClock().now()).toLocal().date(); }

}  // namespace

QString DebtTermField::label(const QString& language, const QString& due) {
    if (due.isEmpty()) return words(language, "debt_term_none");
    if (due == QLatin1String("month")) return words(language, "debt_term_month");
    const std::optional<QDate> date = dateOf(due);
    return date ? iso(*date) : due;
}

QString DebtTermField::iso(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

DebtTermField::PickerDays DebtTermField::pickerDays(const QString& due, const Clock* clock) {
    QDate initial;
    if (const std::optional<QDate> date = dateOf(due)) {
        initial = *date;
    } else if (due == QLatin1String("month")) {
        const QDate now = today(clock);
        initial = QDate(now.year(), now.month(), now.daysInMonth());
    } else {
        initial = today(clock);
    }
    return {QDate(std::min(initial.year(), 1900), 1, 1), initial, QDate(std::max(initial.year(), 2200), 12, 31)};
}

DebtTermField::DebtTermField(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    using namespace kavlo::layout;
    choose_ = new KavloButton(words(in_.lang, "debt_term_choose"));
    choose_->setObjectName(QStringLiteral("debt-choose-date"));
    choose_->setVariant(KavloButtonVariant::outline);
    choose_->setIcon(kavlo::Icon::calendar);
    // A button without a press action is inert (its clicked signal never fires): the action is its own.
    choose_->setOnPressed([this] { chooseDate(); });

    const QString& due = in_.debtDueDate;
    if (!due.isEmpty() && due != QLatin1String("month")) {
        dateLabel_ = kavlo::label(label(in_.lang, due), 14, QFont::Bold, kavlo::color(kavlo::Token::ink));
        dateLabel_->setObjectName(QStringLiteral("debtDueLabel"));
        dateLabel_->setLayoutDirection(Qt::LeftToRight);
        dateLabel_->setTextFormat(Qt::PlainText);
    }
    const auto chip = [this, &due](const char* key, const QString& value, const char* name) {
        auto* c = new KavloChoiceChip(words(in_.lang, key), kavlo::color(kavlo::Token::accent));
        c->setObjectName(QLatin1String(name));
        c->setCompact(true);
        c->setChosen(due == value);
        connect(c, &KavloChoiceChip::tapped, this, [this, value] {
            if (in_.onChanged) in_.onChanged(value);
        });
        return c;
    };
    none_ = chip("debt_term_none", QString(), "debtTermNone");
    if (in_.allowMonth) month_ = chip("debt_term_month", QStringLiteral("month"), "debtTermMonth");

    Column{Row{choose_, Stretch{}},
           Row{dateLabel_, none_, month_, Stretch{}}.spacing(8)}
        .spacing(4)
        .attach(this);
}

QCoro::Task<> DebtTermField::chooseDate() {
    const PickerDays days = pickerDays(in_.debtDueDate, in_.clock);
    const std::optional<QDate> picked =
        co_await kavlo::guarded(this, showKavloDatePicker(this, days.first, days.initial, days.last));
    if (!picked || !isVisible()) co_return;
    if (in_.onChanged) in_.onChanged(iso(*picked));
}

}  // namespace kavlo
