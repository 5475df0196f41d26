#include "widgets/stock_count_fields.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QLineEdit* numberField(const QString& text, bool decimal, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setInputMethodHints(decimal ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 12px; padding: 8px 10px; }").arg(kavlo::css(kavlo::Token::fieldBorder)));
    // No sign; a decimal point only in the loose field of a fractional count.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    static const QRegularExpression decimals(QStringLiteral("[0-9]*\\.?[0-9]*"));
    field->setValidator(new QRegularExpressionValidator(decimal ? decimals : digits, field));
    return field;
}

}  // namespace

StockCountFields::StockCountFields(StockCountDraft& draft, QList<StockCountUnit> units, Options options, QWidget* parent)
    : QWidget(parent), draft_(draft), units_(std::move(units)), options_(std::move(options)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuild();
}

void StockCountFields::update(QList<StockCountUnit> units, Options options) {
    units_ = std::move(units);
    options_ = std::move(options);
    rebuild();
}

void StockCountFields::rebuild() {
    // Take everything out of the layout; fields for units still shown are reused.
    while (layout_->count() > 0) delete layout_->takeAt(0);
    QHash<QString, QPointer<QLineEdit>> keptFields;
    QHash<QString, QPointer<QLabel>> keptLabels;
    for (const auto& unit : units_) {
        QLineEdit* field = packFields_.value(unit.key);
        QLabel* label = packLabels_.value(unit.key);
        if (!field) {
            field = numberField(draft_.packText(unit.key).value_or(QString()), false, this);
            const QString key = unit.key;
            connect(field, &QLineEdit::textEdited, this, [this, key](const QString& text) {
                draft_.setPackText(key, text);
                draft_.setEdited(true);
                if (options_.onChanged) options_.onChanged();
            });
            label = new QLabel(this);
        }
        label->setText(KavloLocalizations::t(options_.language, "stock_full_packs", {{"unit", unit.label}}));
        layout_->addWidget(label);
        layout_->addWidget(field);
        layout_->addSpacing(8);
        keptFields.insert(unit.key, field);
        keptLabels.insert(unit.key, label);
    }
    for (auto it = packFields_.begin(); it != packFields_.end(); ++it) {
        if (!keptFields.contains(it.key())) {
            delete it.value();
            delete packLabels_.value(it.key());
        }
    }
    packFields_ = keptFields;
    packLabels_ = keptLabels;

    if (!loose_ || looseRevision_ != draft_.revision()) {
        delete loose_;
        loose_ = numberField(draft_.looseText(), draft_.fractional(), this);
        looseRevision_ = draft_.revision();
        connect(loose_, &QLineEdit::textEdited, this, [this](const QString& text) {
            draft_.setLooseText(text);
            draft_.setEdited(true);
            if (options_.onChanged) options_.onChanged();
        });
    }
    if (!looseLabel_) looseLabel_ = new QLabel(this);
    looseLabel_->setText(units_.isEmpty()
                             ? options_.looseLabel
                             : KavloLocalizations::t(options_.language, "stock_loose_pieces", {{"unit", options_.unitLabel}}));
    layout_->addWidget(looseLabel_);
    layout_->addWidget(loose_);
    if (!error_) {
        error_ = new QLabel(this);
        error_->setStyleSheet(QStringLiteral("color: %1;").arg(kavlo::css(kavlo::Token::fieldError)));
    }
    error_->setText(options_.errorText);
    error_->setVisible(!options_.errorText.isEmpty());
    layout_->addWidget(error_);
}

QString StockCountFields::looseLabelText() const {
    return looseLabel_ ? looseLabel_->text() : QString();
}

QString StockCountFields::errorText() const {
    return error_ && !error_->isHidden() ? error_->text() : QString();
}

StockCountTotal::StockCountTotal(const QString& language, const QString& unitLabel, QWidget* parent)
    : QWidget(parent), unitLabel_(unitLabel) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::accentTint));
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    auto* title = new QLabel(KavloLocalizations::t(language, "stock_count_total"), this);
    value_ = new QLabel(QStringLiteral("—"), this);
    QFont bold = value_->font();
    bold.setWeight(QFont::ExtraBold);
    value_->setFont(bold);
    value_->setStyleSheet(QStringLiteral("color: %1;").arg(kavlo::css(kavlo::Token::accentDeep)));
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(value_);
}

void StockCountTotal::setTotal(const std::optional<StockQuantity>& total) {
    value_->setText(total ? StockCountDraft::format(*total) + u' ' + unitLabel_ : QStringLiteral("—"));
}

QString StockCountTotal::totalText() const {
    return value_->text();
}
