/*
 * Couples a line edit with a suggestion list under it. Each text change, typed or set by code,
 * goes through onText(), which drops a pick that no longer fits and rebuilds the list; a click or
 * Enter goes to pick(), which fills the fields and reports the record. The picking_ flag keeps the
 * two apart while pick() sets the text itself. Suggestions are pointers to the caller's records,
 * so those must stay in place while they are shown.
 */
#include "shop/ui/customer_name_field.h"

#include "l10n/kavlo_localizations.h"
#include "shop/core/customer_names.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cmath>

namespace kavlo::shop {

CustomerNameField::CustomerNameField(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    using namespace kavlo::layout;
    setObjectName(QStringLiteral("customerNameField"));
    const QString caption = in_.label.value_or(KavloLocalizations::t(in_.lang, "customer_name_label"));
    field_ = new KavloField(kavloInputDecoration(caption, kavlo::icon(kavlo::Icon::person)));
    // Keyboard focus stays in the line edit, so its keys are caught here to steer the list.
    field_->lineEdit()->installEventFilter(this);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("customerSuggestions"));
    list_->setVisible(false);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
    connect(field_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { onText(text); });
    Column{field_, list_}.spacing(gap::xs).attach(this);
}

QString CustomerNameField::text() const { return field_->text(); }
void CustomerNameField::setText(const QString& text) { field_->setText(text); }
QLineEdit* CustomerNameField::lineEdit() const { return field_->lineEdit(); }

// The balance is rounded to a whole number, so 1250.6 shows as 1251, and one that isn't finite
// shows as 0. Without a phone the line holds the balance alone.
QString CustomerNameField::detailOf(const Json& customer) const {
    QStringList parts;
    const QString phone = json::text(customer, "phone");
    if (!phone.isEmpty()) parts << phone;
    const double balance = json::number(customer, "balance");
    parts << KavloLocalizations::t(in_.lang, "balance") + QStringLiteral(": ") +
                 QString::number(std::isfinite(balance) ? balance : 0.0, 'f', 0);
    return parts.join(QStringLiteral("  \u2022  "));
}

void CustomerNameField::onText(const QString& text) {
    // Spaces at the ends don't lose the pick: after picking "Ann", typing "Ann " keeps it, while
    // "Anna" drops it and reports null once.
    if (picked_ && !picking_ && text.trimmed() != *picked_) {
        picked_.reset();
        if (in_.onSelected) in_.onSelected(nullptr);
    }
    // Static, so that the choice below yields a reference and the caller's list isn't copied;
    // pointers into a temporary copy would dangle.
    static const std::vector<Json> none;
    suggestions_ = picking_ ? std::vector<const Json*>{} : nameSuggestions(in_.customers ? *in_.customers : none, text);
    list_->clear();
    for (const Json* c : suggestions_) {
        auto* item = new QListWidgetItem(json::text(*c, "name") + u'\n' + detailOf(*c));
        item->setIcon(kavlo::icon(kavlo::Icon::person));
        list_->addItem(item);
    }
    if (!suggestions_.empty()) {
        // The first row is made current so that Enter picks it without an arrow key.
        list_->setCurrentRow(0);
        // As tall as its rows (up to its limit): a taller column around the field never stretches
        // the list into an empty box.
        const int rows = list_->sizeHintForRow(0) * list_->count() + 2 * list_->frameWidth();
        // Three rows of 40 with a frame of 1 give 122; eight give 322, cut to 260, or to 200 when
        // dense.
        list_->setFixedHeight(std::min(rows, in_.dense ? 200 : 260));
    }
    list_->setVisible(!suggestions_.empty());
}

void CustomerNameField::pick(int index) {
    if (index < 0 || index >= static_cast<int>(suggestions_.size())) return;
    const Json* customer = suggestions_[static_cast<std::size_t>(index)];
    const QString name = json::text(*customer, "name").trimmed();
    if (picked_ && in_.onSelected) in_.onSelected(nullptr);  // the earlier pick is lost first
    picked_ = name;
    // Setting the text calls onText() at once; the flag stops it from offering suggestions for the
    // name just picked.
    picking_ = true;
    field_->setText(name);
    field_->lineEdit()->setCursorPosition(static_cast<int>(name.size()));
    picking_ = false;
    // Cleared here as well, since a name already typed in full changes no text and so never
    // reaches onText().
    suggestions_.clear();
    list_->clear();
    list_->setVisible(false);
    const QString phone = json::text(*customer, "phone").trimmed();
    if (in_.phone && !phone.isEmpty()) in_.phone->setText(phone);
    // Comes last, so the caller finds the name and phone already filled in.
    if (in_.onSelected) in_.onSelected(customer);
}

// Takes Enter and the arrows only while there are suggestions; otherwise they reach the line edit
// as usual. The arrows stop at the first and last row and don't wrap.
bool CustomerNameField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->lineEdit() && event->type() == QEvent::KeyPress && !suggestions_.empty()) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pick(std::max(0, list_->currentRow()));
            return true;
        case Qt::Key_Down:
            list_->setCurrentRow(std::min(list_->currentRow() + 1, list_->count() - 1));
            return true;
        case Qt::Key_Up:
            list_->setCurrentRow(std::max(list_->currentRow() - 1, 0));
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kavlo::shop
