/*
 * Shows a list of options as a modal popup and suspends the caller until it closes. The host is
 * made first, since its over() widget gives the coordinates in which the anchor is measured and
 * the popup placed. A tapped row closes the host with its value, which comes back from the awaited
 * modal as a QVariant and leaves as an optional string.
 */
#include "shop/ui/merchant_menu.h"

#include "shop/core/merchant_tiles.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_scroll.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace kavlo;
using namespace kavlo::layout;

namespace kavlo::shop {

namespace {

// A null leading widget means the option's own icon is drawn, with the grid icon for an unknown
// name. The check label is created only for the chosen row and is null in the others.
QWidget* optionRow(const MerchantMenuOption& option, QWidget* leading, bool chosen, std::function<void()> onTap) {
    auto* row = new KavloListRow;
    row->setObjectName(QStringLiteral("menuOption_") + option.value);
    row->setFixedHeight(48);
    row->setOnTap(std::move(onTap));
    QWidget* icon = leading;
    if (!icon) {
        auto* glyph = new QLabel;
        glyph->setPixmap(kavlo::icon(kavlo::iconNamedOr(option.icon, kavlo::Icon::grid), kavlo::color(Token::accent)).pixmap(20, 20));
        icon = glyph;
    }
    auto* label = kavlo::label(option.label, kitFont(13.5, chosen ? 800 : 500), kavlo::color(Token::ink));
    label->setObjectName(QStringLiteral("menuLabel"));
    label->setWordWrap(true);
    label->setMaximumHeight(40);  // two lines at most
    QLabel* check = nullptr;
    if (chosen) {
        check = new QLabel;
        check->setObjectName(QStringLiteral("menuCheck"));
        check->setPixmap(kavlo::icon(kavlo::Icon::check, kavlo::color(Token::accent)).pixmap(18, 18));
    }
    Row{icon, grow(label), check}.margins(12, 0).attach(row);
    return row;
}

}  // namespace

QCoro::Task<std::optional<QString>> showMerchantMenu(QWidget* anchor, std::vector<MerchantMenuOption> options, QString title,
                                                     QHash<QString, QWidget*> leadingIcons, std::optional<QString> selected) {
    if (!anchor) co_return std::nullopt;
    auto* host = new KavloModalHost(anchor, KavloModalHost::Kind::popup, KavloModalHost::Layer::window);
    host->setObjectName(QStringLiteral("merchantMenu"));
    host->setAccessibleName(title);
    QWidget* over = host->over();
    // A table's row menu hangs from the row that was tapped.
    const auto* table = qobject_cast<const KavloTable*>(anchor);
    const std::optional<QRect> row = table && anchor->isVisible() ? table->tappedRowBox(over) : std::nullopt;
    // Three cases, in order: the tapped table row, the whole visible control, or, for a hidden
    // anchor, a 1x1 box at the centre, which is (600, 400) over a 1200x800 widget.
    const QRect box = row                   ? *row
                      : anchor->isVisible() ? QRect(anchor->mapTo(over, QPoint(0, 0)), anchor->size())
                                            : QRect(over->width() / 2, over->height() / 2, 1, 1);
    const MenuPlacement place =
        merchantMenuPlacement(over->size(), box, int(options.size()), anchor->layoutDirection() == Qt::RightToLeft);

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    // The rows' callbacks hold the host weakly, so a tap arriving after it is gone does nothing.
    QPointer<KavloModalHost> page(host);
    for (const MerchantMenuOption& option : options) {
        const QString value = option.value;
        // The value picks the leading widget, the check mark and the result, so values must be
        // distinct within one menu. value() gives null for an option without a widget of its own.
        column->addWidget(optionRow(option, leadingIcons.value(value), selected && *selected == value, [page, value] {
            if (page) page->closeWith(value);
        }));
    }
    // Takes up any spare height, so the rows stay at the top at their fixed height.
    column->addStretch();
    auto* scroll = kavlo::scrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    auto* card = new KavloCard(scroll);
    card->setRadius(16);
    card->setInset(0);
    card->setClipsContent(true);
    card->setElevation(KavloCard::Elevation::raised);
    host->setContent(card);
    host->setPopupGeometry(place.rect);
    // The anchor and the host may be gone when this resumes, so the lines after it use only the
    // returned value.
    const QVariant v = co_await kavlo::guarded(anchor, runKavloModal(host));
    // An invalid variant means no option was chosen. The test is not for empty text, so an option
    // whose value is empty still counts as a choice.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

}  // namespace kavlo::shop
