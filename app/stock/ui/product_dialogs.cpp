/*
 * Provides shared pieces for the stock dialogs: a cancel and save button pair, a button that picks
 * a shelf, and a dialog that offers a list of actions. The button pair is created without parents
 * and belongs to its holder until a sheet takes the buttons over. The two pickers are coroutines
 * that suspend while their popup is open and then turn its result into a new shelf or a returned
 * id.
 */
#include "stock/ui/product_dialogs.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "widgets/compact_options.h"

#include <QVBoxLayout>

namespace kavlo::stock {

// The cancel button keeps the plain sheet pointer, so the sheet must exist as long as that button
// can be pressed. Saving only runs the given callback; closing the sheet afterwards is up to that
// callback.
SheetActions::SheetActions(QWidget* sheet, const QString& language, const QString& saveName, std::function<void()> save) {
    auto* cancel = new KavloButton(KavloLocalizations::t(language, "cancel"), [sheet] { closeKavloModal(sheet); });
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* saveButton = new KavloButton(KavloLocalizations::t(language, "save"), std::move(save));
    saveButton->setObjectName(saveName);
    saveButton->setIcon(kavlo::Icon::check);
    buttons_ = {cancel, saveButton};
}

// A button with a parent is deleted by it, so only those never placed in a sheet are deleted here.
SheetActions::~SheetActions() {
    for (const QPointer<QWidget>& w : buttons_)
        if (w && !w->parent()) delete w;
}

// Gives the buttons that still exist, cancel before save.
QList<QWidget*> SheetActions::widgets() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : buttons_)
        if (w) out << w;
    return out;
}

ShelfField::ShelfField(QString language, std::function<std::vector<Json>()> shelves, std::optional<QString> shelfId, QString emptyNotice,
                       QWidget* parent)
    : KavloButton(QString(), parent), language_(std::move(language)), shelves_(std::move(shelves)), shelfId_(std::move(shelfId)),
      emptyNotice_(std::move(emptyNotice)) {
    setVariant(KavloButtonVariant::outline);
    setIcon(kavlo::Icon::inventory);
    setLabel(shownName());
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    setOnPressed([this] { pick(); });
}

// Looks the name up in a fresh shelf list on each call. An id that is no longer in the list shows
// the "none" text, but shelfId_ keeps it.
QString ShelfField::shownName() const {
    if (shelfId_ && shelves_)
        for (const Json& shelf : shelves_())
            if (json::textForm(shelf, "id") == *shelfId_) return json::textForm(shelf, "name");
    return KavloLocalizations::t(language_, "shelf_none");
}

void ShelfField::choose(std::optional<QString> shelfId) {
    shelfId_ = std::move(shelfId);
    setLabel(shownName());
}

QCoro::Task<> ShelfField::pick() {
    const std::vector<Json> shelves = shelves_ ? shelves_() : std::vector<Json>{};
    // With no shelves and a notice, the notice replaces the picker. Without a notice the picker
    // still opens, offering only the "none" entry.
    if (shelves.empty() && !emptyNotice_.isEmpty()) {
        showAppSnack(this, KavloSnack{emptyNotice_, {}, 4000, {}, {}});
        co_return;
    }
    // Option values are plain strings, so "no shelf" needs a value of its own, which no shelf id
    // may equal.
    static const QString kNone = QStringLiteral("__none__");
    QVector<CompactOption<QString>> options;
    options.push_back({kNone, KavloLocalizations::t(language_, "shelf_none"), {}, kavlo::icon(kavlo::Icon::close), {}, std::nullopt});
    for (const Json& shelf : shelves)
        options.push_back({json::textForm(shelf, "id"), json::textForm(shelf, "name"), {}, kavlo::icon(kavlo::Icon::inventory), {}, std::nullopt});
    auto showing = showCompactOptions<QString>(this, std::move(options), shelfId_.value_or(kNone));
    const std::optional<QString> picked = co_await kavlo::guarded(this, std::move(showing));
    // Two kinds of nothing are kept apart: closing the picker gives no value and leaves the shelf
    // as it is, while picking kNone clears it.
    if (picked) choose(*picked == kNone ? std::nullopt : std::optional<QString>(*picked));
}

QCoro::Task<QString> showActionChoices(QWidget* context, QString title, std::vector<ActionChoice> choices) {
    const QVariant picked = co_await kavlo::guarded(context, showKavloDialogValue(context, [title, choices = std::move(choices)]() -> QWidget* {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kavlo::layout::gap::sm);
        for (const ActionChoice& c : choices) {
            // The id is captured by value because c refers to the loop's element. The press closes
            // the modal with that id as its result.
            auto* button = new KavloButton(c.label, [body, id = c.id] { closeKavloModal(body, id); });
            if (!c.objectName.isEmpty()) button->setObjectName(c.objectName);
            if (c.look == ActionChoice::Look::soft) button->setVariant(KavloButtonVariant::soft);
            if (c.look == ActionChoice::Look::danger) button->setTone(KavloTone::danger);
            column->addWidget(button);
        }
        KavloDialog::Options o;
        o.title = title;
        o.body = body;
        o.showClose = true;
        o.maxWidth = 320;
        return new KavloDialog(o);
    }));
    // Closing without a choice gives an invalid QVariant, which reads as an empty string, so each
    // choice needs a non-empty id to be told apart from that.
    co_return picked.toString();
}

}  // namespace kavlo::stock
