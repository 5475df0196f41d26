/*
 * Builds the widgets and dialogs with which a product list is filtered by catalog and catalogs are
 * named, filled and deleted. The bar, the header and the chip picker change no stored data: they
 * draw the inputs they were given, report a click through a callback, and show the outcome when
 * their owner passes new inputs. The dialogs are coroutines that wait for a modal page to close
 * and turn its value into an optional or a bool, where closing without a value means that nothing
 * was chosen.
 */
#include "stock/ui/catalog_controls.h"

#include "l10n/kavlo_localizations.h"
#include "stock/core/catalog_book.h"
#include "stock/ui/wrap_layout.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_keys.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "widgets/compact_options.h"
#include "ui/kavlo_guard.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace kavlo::stock {

namespace {

// Shared by the item picker's model and its row delegate: the line about the remaining stock
// travels under this role, beside the name under DisplayRole.
constexpr int CatalogItemPickerDetailRole = Qt::UserRole + 1;

QString txt(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

// The count badge: 12 px bold primary text on the primary colour at 10 %, corners 10. On the dark
// card the primary colour itself does not read; its readable shade does.
QLabel* countBadge(int count, QWidget* parent) {
    // The badge's fill is translucent, so the ink is chosen against the colour that results on the
    // card and not against the accent itself.
    const QColor ink = readableOn(color(Token::accent), blendOver(color(Token::accent, 0.10), color(Token::card)));
    auto* badge = label(QString::number(count), 12, 700, ink, parent);
    badge->setObjectName(QStringLiteral("catalogCount"));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 1px 8px; }")
                             .arg(ink.name(QColor::HexRgb), css(Token::accent, 0.10)));
    return badge;
}

// One row of the filter bar's menu: icon, name, count badge; a click, Enter or Space closes the menu
// with its value. The entry shown in the bar is the selected row.
KavloListRow* entryRow(const CatalogFilterEntry& entry, bool current, QWidget* parent) {
    auto* rowWidget = new KavloListRow(parent);
    rowWidget->setObjectName(QStringLiteral("catalogEntry:") + entry.value);
    rowWidget->setMinimumHeight(40);
    rowWidget->setSelected(current);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(10);
    row->addWidget(new IconView(entry.icon, 20, color(Token::accent), rowWidget));
    const bool isNew = entry.value == QLatin1String(kNewCatalogEntry);
    auto* name = label(entry.label, 13.5, isNew ? 700 : 600, color(Token::ink), rowWidget, {.align = kStartAligned});
    name->setObjectName(QStringLiteral("catalogEntryName"));
    // An explicit minimum takes the place of the label's own size hint in the layout, so a long
    // name can be squeezed down to 40 px instead of forcing the row wider.
    name->setMinimumWidth(40);
    row->addWidget(name, 1);
    if (entry.count) row->addWidget(countBadge(*entry.count, rowWidget));
    // Copied for the handler below, which runs long after the reference to the entry may have
    // ended.
    const QString value = entry.value;
    rowWidget->setOnTap([rowWidget, value] { closeKavloModal(rowWidget, value); });
    return rowWidget;
}

// The menu: rows in a scroll area, white with a hairline border and corners of 12.
class FilterMenu : public QWidget {
public:
    FilterMenu(const std::vector<CatalogFilterEntry>& entries, const QString& shown) {
        setObjectName(QStringLiteral("catalogFilterMenu"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(1, 6, 1, 6);
        // The keyboard goes from row to row; the area itself is no Tab stop.
        auto* scroll = kavlo::scrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const CatalogFilterEntry& e : entries) {
            auto* row = entryRow(e, e.value == shown, list);
            rows->addWidget(row);
            // Summed from the minimum heights because the menu has not been laid out yet when
            // openMenu() asks for its height.
            height_ += row->minimumHeight();
            if (e.value == shown) current_ = row;
        }
        rows->addStretch();
        scroll->setWidget(list);
        // Neither the viewport nor the list paints a background, so the rounded card drawn by
        // paintEvent() shows through.
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        v->addWidget(scroll);
    }
    // The 12 are the layout's top and bottom margins of 6 each: five rows of 40 give 212.
    int contentHeight() const { return height_ + 12; }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // Focus is given once the menu is shown, so the arrow or Tab keys start from the entry now
        // in use. When no entry matches, focus is left alone.
        if (current_) current_->setFocus(Qt::OtherFocusReason);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color(Token::hairline), 1));
        p.setBrush(color(Token::card));
        // The half pixel puts the 1 px outline on pixel centres, which keeps its straight edges
        // sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    int height_ = 0;
    QWidget* current_ = nullptr;
};

// The drop-down field: white, outlined, corners of 12, the label above the shown entry.
class FilterField : public QWidget {
public:
    FilterField(const QString& caption, const CatalogFilterEntry& shown, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("catalogFilterField"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(12, 4, 8, 4);
        v->setSpacing(0);
        auto* top = label(caption, 11.5, 500, color(Token::muted), this, {.align = kStartAligned});
        top->setObjectName(QStringLiteral("catalogFilterCaption"));
        v->addWidget(top);
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(new IconView(shown.icon, 20, color(Token::accent), this));
        shownName_ = label(shown.label, 13.5, 600, color(Token::ink), this, {.align = kStartAligned});
        shownName_->setObjectName(QStringLiteral("catalogFilterShown"));
        row->addWidget(shownName_, 1);
        if (shown.count) row->addWidget(countBadge(*shown.count, this));
        row->addWidget(new IconView(Icon::chevronDown, 18, color(Token::muted), this));
        v->addLayout(row);
    }
    QString shownText() const { return shownName_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color(hasFocus() ? Token::accent : Token::fieldBorder), hasFocus() ? 2 : 1));
        p.setBrush(color(Token::card));
        // Inset by a full pixel in both states, so the 2 px focus outline fits inside the widget
        // and the frame does not shift when focus changes.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release has to happen over the field, so a press that is dragged away and let go
        // outside opens nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (isActivationKey(e) && onTap_) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> onTap_;
    QLabel* shownName_;
};

// Takes a part out of a control being rebuilt. The part may be the one whose click made the screen
// rebuild the control, so it goes once its event is over.
void retire(QWidget* part) {
    if (!part) return;
    // Hidden at once because deleteLater() leaves the widget alive until control returns to the
    // event loop; a layout skips hidden widgets, so the replacement gets the room straight away.
    part->hide();
    part->deleteLater();
}

// A dialog page that a click outside closes without a value.
KavloModalHost* dismissibleHost(QWidget* context) {
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);
    host->setBarrierDismisses(true);
    return host;
}

}  // namespace

// ---- Filter bar ------------------------------------------------------------------------------

std::vector<CatalogFilterEntry> catalogFilterEntries(const CatalogFilterBarInputs& inputs) {
    const QSet<QString> liveIds = [&] {
        QSet<QString> ids;
        for (const Json& c : inputs.catalogs) ids.insert(json::textForm(c, "id"));
        return ids;
    }();
    // One walk over the products for every count: product lists reach tens of thousands.
    const CatalogCounts counts = CatalogBook::counts(inputs.items, liveIds);
    auto countOf = [&](const QString& value) { return counts.of(value); };
    std::vector<CatalogFilterEntry> out;
    // The entry for all products must stay first: rebuild() takes the front entry as its starting
    // choice. The "*" and "-" are the keys the counts are asked with, while the entry carries the
    // filter's own value.
    out.push_back({QString::fromLatin1(CatalogBook::kAll), txt(inputs.language, "cat_all"), Icon::grid, countOf(QStringLiteral("*"))});
    out.push_back(
        {QString::fromLatin1(CatalogBook::kGeneral), txt(inputs.language, "cat_general"), Icon::boxes, countOf(QStringLiteral("-"))});
    for (const Json& c : inputs.catalogs) {
        const QString id = json::textForm(c, "id");
        out.push_back({id, json::textForm(c, "name"), Icon::menuBook, countOf(id)});
    }
    // The entry for a new catalog is offered only when the owner can handle it. It has no count,
    // so no badge is drawn for it.
    if (inputs.onNew) out.push_back({QString::fromLatin1(kNewCatalogEntry), txt(inputs.language, "cat_new"), Icon::add, std::nullopt});
    return out;
}

// A selected id that is no longer among the catalogs is shown as the entry for all products: with
// catalogs "c1" and "c2", a selection of "c3" gives kAll. The inputs are not corrected and
// onChanged is not called.
QString catalogFilterShown(const CatalogFilterBarInputs& inputs) {
    const QString& s = inputs.selected;
    if (s == QLatin1String(CatalogBook::kAll) || s == QLatin1String(CatalogBook::kGeneral)) return s;
    for (const Json& c : inputs.catalogs)
        if (json::textForm(c, "id") == s) return s;
    return QString::fromLatin1(CatalogBook::kAll);
}

CatalogFilterBar::CatalogFilterBar(CatalogFilterBarInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("catalogFilterBar"));
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(0);
    rebuild();
}

// The inputs have to be complete on each call, products included, because rebuild() drops the
// product list after counting.
void CatalogFilterBar::setInputs(CatalogFilterBarInputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

QString CatalogFilterBar::shownValue() const { return catalogFilterShown(inputs_); }

// Discards the shown control and makes the one that suits the inputs: nothing, a single button, or
// the drop-down field. The pointers are cleared right after retire(), so no other method reaches a
// widget that is waiting to be deleted.
void CatalogFilterBar::rebuild() {
    layout_->setContentsMargins(inputs_.insets);
    retire(newButton_);
    newButton_ = nullptr;
    retire(field_);
    field_ = nullptr;
    // Has to come before the items are emptied, since the counts are taken from them. The entries
    // are kept for the menu, which therefore opens without counting again.
    entries_ = catalogFilterEntries(inputs_);
    inputs_.items = {};  // counted: the screen's list is not held
    // Without catalogs there is nothing to filter by. field_ stays null here, which also makes
    // openMenu() return at once.
    if (inputs_.catalogs.empty()) {
        if (!inputs_.onNew) return;  // nothing at all
        newButton_ = new KavloButton(txt(inputs_.language, "cat_new"), this);
        newButton_->setObjectName(QStringLiteral("catalogNewButton"));
        newButton_->setVariant(KavloButtonVariant::soft);
        newButton_->setIcon(Icon::add);
        newButton_->setOnPressed([this] {
            if (inputs_.onNew) inputs_.onNew();
        });
        layout_->addWidget(newButton_, 0, Qt::AlignLeading);
        return;
    }
    const QString shown = shownValue();
    // The front entry is the fallback, and it is copied so that the field has something to show
    // whatever the loop finds.
    CatalogFilterEntry current = entries_.front();
    for (const CatalogFilterEntry& e : entries_)
        if (e.value == shown) current = e;
    field_ = new FilterField(txt(inputs_.language, "cat_manage"), current, [this] { openMenu(); }, this);
    layout_->addWidget(field_);
}

// The entry for a new catalog is an action and not a filter, so it goes to onNew and the selection
// stays as it was. Any other value is only reported; the field shows it after the owner calls
// setInputs().
void CatalogFilterBar::choose(const QString& value) {
    if (value.isEmpty()) return;
    if (value == QLatin1String(kNewCatalogEntry)) {
        if (inputs_.onNew) inputs_.onNew();
        return;
    }
    if (inputs_.onChanged) inputs_.onChanged(value);
}

QCoro::Task<> CatalogFilterBar::openMenu() {
    // The flag stops a second menu from opening over the first, for instance by a key press on the
    // field while one is up.
    if (!field_ || menuOpen_) co_return;
    QWidget* over = KavloModalHost::targetFor(field_, true);
    if (!over) co_return;
    // Set after the early returns, because a call that opened nothing would otherwise leave the
    // bar locked.
    menuOpen_ = true;
    auto* host = new KavloModalHost(field_, KavloModalHost::Kind::popup, KavloModalHost::Layer::window);
    host->setObjectName(QStringLiteral("catalogFilterPopup"));
    auto* menu = new FilterMenu(entries_, shownValue());
    host->setContent(menu);
    // Under the field across its width, at most 420 high; above it when there is no room below.
    const QRect box(field_->mapTo(over, QPoint(0, 0)), field_->size());
    // The height follows the content up to 420 and leaves 16 px of the window free, but is not cut
    // below 120 by a low window. Five entries need 212; fifteen would need 612 and get 420, with
    // the rest reached by scrolling.
    const int h = std::min({menu->contentHeight(), 420, std::max(120, over->height() - 16)});
    int y = box.bottom() + 4;
    // For a field from 461 to 500 in a window 700 high, a menu of 212 would start at 504 and end
    // at 716, past the limit of 692. It is placed above instead, at 461 - 4 - 212 = 245. The 8
    // keeps it from leaving the window at the top.
    if (y + h > over->height() - 8) y = std::max(8, box.top() - 4 - h);
    host->setPopupGeometry(QRect(box.left(), y, box.width(), h));
    auto running = runKavloModal(host);
    const QVariant picked = co_await kavlo::guarded(this, std::move(running));
    // Cleared before choose(), whose callback may lead to a rebuild or to another opening of the
    // menu.
    menuOpen_ = false;
    // An invalid value means that the menu was closed without a choice.
    if (picked.isValid()) choose(picked.toString());
}

// ---- Header ----------------------------------------------------------------------------------

CatalogHeader::CatalogHeader(CatalogHeaderInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("catalogHeader"));
    const QString& lang = inputs_.language;
    auto* outer = new QHBoxLayout(this);
    // The margin outside the box, then the box's own insets: 12 at the start, 8 above and below, 4 at the end.
    const QMargins m = inputs_.margin;
    // Margins are named by physical side, so the start inset of 12 and the end inset of 4 trade
    // places in a right-to-left layout. With an outer margin of 0 that is 12 left and 4 right, or
    // 4 left and 12 right. The direction is read once, at construction.
    outer->setContentsMargins(m.left() + (layoutDirection() == Qt::RightToLeft ? 4 : 12), m.top() + 8,
                              m.right() + (layoutDirection() == Qt::RightToLeft ? 12 : 4), m.bottom() + 8);
    outer->setSpacing(10);
    outer->addWidget(new IconView(Icon::menuBook, 22, color(Token::accent), this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    name_ = label(json::textForm(inputs_.catalog, "name"), 15, 700, color(Token::ink), this, {.align = kStartAligned});
    name_->setObjectName(QStringLiteral("catalogHeaderName"));
    // Lets a long catalog name shrink in the row rather than push the two buttons out of it.
    name_->setMinimumWidth(40);
    count_ = label(QStringLiteral("%1 %2").arg(inputs_.itemCount).arg(txt(lang, "cat_items_count")), 11.5, 500,
                   color(Token::muted), this, {.align = kStartAligned});
    count_->setObjectName(QStringLiteral("catalogHeaderCount"));
    texts->addWidget(name_);
    texts->addWidget(count_);
    outer->addLayout(texts, 1);
    add_ = new KavloButton(txt(lang, "cat_add_n"), this);
    add_->setObjectName(QStringLiteral("catalogHeaderAdd"));
    add_->setVariant(KavloButtonVariant::soft);
    add_->setIcon(Icon::add);
    add_->setOnPressed([this] {
        if (inputs_.onAdd) inputs_.onAdd();
    });
    outer->addWidget(add_);
    more_ = new KavloIconButton(Icon::moreHoriz, this);
    more_->setObjectName(QStringLiteral("catalogHeaderMore"));
    more_->setOnPressed([this] { openActions(); });
    outer->addWidget(more_);
}

QString CatalogHeader::nameText() const { return name_->text(); }
QString CatalogHeader::countText() const { return count_->text(); }

void CatalogHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Removes the same outer margin that the constructor added to the layout, so the painted box
    // surrounds the content. The two must be changed together.
    const QRectF box = QRectF(rect()).marginsRemoved(inputs_.margin.toMarginsF()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(color(Token::accent, 0.20), 1));
    p.setBrush(color(Token::accent, 0.07));
    p.drawRoundedRect(box, 12, 12);
}

QCoro::Task<> CatalogHeader::openActions() {
    // A copy, so the coroutine does not depend on inputs_ for its texts.
    const QString lang = inputs_.language;
    QVector<CompactOption<QString>> options;
    options.push_back({QStringLiteral("rename"), txt(lang, "cat_rename"), {}, kavlo::icon(Icon::editNote), {}, std::nullopt});
    options.push_back({QStringLiteral("delete"), txt(lang, "cat_delete"), {}, kavlo::icon(Icon::deleteForever, color(Token::danger)), {},
                       color(Token::danger)});
    auto showing = showCompactOptions<QString>(more_, std::move(options));
    const std::optional<QString> picked = co_await kavlo::guarded(this, std::move(showing));
    // Closed without a pick. Otherwise the key, not the translated text, decides which callback
    // runs, so the labels can change freely.
    if (!picked) co_return;
    if (*picked == QLatin1String("rename") && inputs_.onRename) inputs_.onRename();
    if (*picked == QLatin1String("delete") && inputs_.onDelete) inputs_.onDelete();
}

// ---- Bar and header of a product list -------------------------------------------------------

CatalogBarPanel::CatalogBarPanel(QString barName, QString headerName, QWidget* parent)
    : QWidget(parent), barName_(std::move(barName)), headerName_(std::move(headerName)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kavlo::layout::gap::sm);
}

// Updates the bar and shows a header for the open catalog, or none when `open` is null. The bar is
// made on the first call and reused after that, whereas the header is replaced each time.
void CatalogBarPanel::setCatalogs(CatalogFilterBarInputs bar, const Json* open, const QSet<QString>& liveIds, std::function<void()> onAdd,
                           std::function<void()> onRename, std::function<void()> onDelete) {
    std::optional<CatalogHeaderInputs> header;
    if (open) {
        header.emplace();
        header->language = bar.language;
        // The catalog is copied into the header's inputs, so `open` needs to be valid only during
        // this call.
        header->catalog = *open;
        const QString id = json::textForm(*open, "id");
        // Counted here because the items belong to `bar`, which is moved away further down. An
        // item counts when the open catalog's id is among its live ids, so one that is in two
        // catalogs is counted under either of them.
        for (const Json& item : bar.items)
            if (CatalogBook::liveIdsOf(item, liveIds).contains(id)) ++header->itemCount;
        header->onAdd = std::move(onAdd);
        header->onRename = std::move(onRename);
        header->onDelete = std::move(onDelete);
    }
    if (!bar_) {
        bar_ = new CatalogFilterBar(std::move(bar));
        bar_->setObjectName(barName_);
        layout_->addWidget(bar_);
    } else {
        bar_->setInputs(std::move(bar));
    }
    if (header_) {
        // This call may come from one of the header's own callbacks, so the old header is deleted
        // later, once control is back in the event loop.
        header_->deleteLater();
        header_ = nullptr;
    }
    if (header) {
        header_ = new CatalogHeader(std::move(*header));
        header_->setObjectName(headerName_);
        layout_->addWidget(header_);
    }
}

// ---- Multi picker ----------------------------------------------------------------------------

namespace {

// A selectable chip: the name at 12.5, filled with the primary colour at alpha 38 of 255 and a
// check mark when selected.
class CatalogChip : public QWidget {
public:
    // The selected state is fixed for the chip's life. A click calls onToggle, and a changed state
    // appears as a new chip when the picker is rebuilt.
    CatalogChip(const QString& name, bool selected, std::function<void()> onToggle, QWidget* parent)
        : QWidget(parent), selected_(selected), onToggle_(std::move(onToggle)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(4);
        if (selected) row->addWidget(new IconView(Icon::check, 16, color(Token::accent), this));
        row->addWidget(label(name, 12.5, 600, color(Token::ink), this));
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color(Token::accent);
        fill.setAlpha(38);
        // Reached with Tab, the outline turns into the accent ring of the kit's fields.
        const bool focused = hasFocus();
        p.setPen(QPen(selected_ || focused ? color(Token::accent) : color(Token::fieldBorder), focused ? 2 : 1));
        p.setBrush(selected_ ? fill : color(Token::card));
        // Half the pen's width, 1 for the 2 px focus ring and 0.5 for the 1 px outline, which
        // keeps either line wholly inside the chip.
        const qreal in = focused ? 1 : 0.5;
        const QRectF r = QRectF(rect()).adjusted(in, in, -in, -in);
        // A radius of half the height makes the ends full half circles whatever the font's height.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onToggle_) onToggle_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (isActivationKey(e) && onToggle_) {
            onToggle_();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    bool selected_;
    std::function<void()> onToggle_;
};

}  // namespace

CatalogMultiPicker::CatalogMultiPicker(CatalogMultiPickerInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("catalogMultiPicker"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Replaces the chips as a whole, which is also how a new selection becomes visible after toggle().
void CatalogMultiPicker::setInputs(CatalogMultiPickerInputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

void CatalogMultiPicker::rebuild() {
    // body_ is the parent of the heading, the hint and the chips, so retiring it takes all of them
    // out. hint_ and chips_ point into it and have to be reset together with it.
    retire(body_);
    body_ = nullptr;
    hint_ = nullptr;
    chips_.clear();
    if (inputs_.catalogs.empty()) {
        // Without margins and without a body the picker takes no room of its own, and paintEvent()
        // leaves out the frame for the same case.
        layout_->setContentsMargins(0, 0, 0, 0);
        return;  // nothing
    }
    layout_->setContentsMargins(12, 8, 12, 10);
    body_ = new QWidget(this);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    head->addWidget(new IconView(Icon::menuBook, 18, color(Token::accent), body_));
    head->addWidget(label(txt(inputs_.language, "cat_field"), 13.5, 600, color(Token::ink), body_));
    head->addStretch(1);
    // The hint shows just while no catalog is selected; showsHint() reads this from hint_ being
    // set.
    if (inputs_.selected.isEmpty()) {
        hint_ = label(txt(inputs_.language, "cat_field_hint"), 11, 500, color(Token::muted), body_);
        hint_->setObjectName(QStringLiteral("catalogFieldHint"));
        head->addWidget(hint_);
    }
    v->addLayout(head);
    auto* chipsBox = new QWidget(body_);
    auto* wrap = new WrapLayout(chipsBox, 6, 4);
    for (const Json& c : inputs_.catalogs) {
        const QString id = json::textForm(c, "id");
        // The id is captured by value because the loop's variable is gone by the time the chip is
        // clicked.
        auto* chip = new CatalogChip(json::textForm(c, "name"), inputs_.selected.contains(id), [this, id] { toggle(id); }, chipsBox);
        chip->setObjectName(QStringLiteral("catalogChip:") + id);
        wrap->addWidget(chip);
        chips_.emplace_back(id, chip);
    }
    v->addWidget(chipsBox);
    layout_->addWidget(body_);
}

void CatalogMultiPicker::paintEvent(QPaintEvent*) {
    if (inputs_.catalogs.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(Token::fieldBorder), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QWidget* CatalogMultiPicker::chip(const QString& catalogId) const {
    for (const auto& [id, w] : chips_)
        if (id == catalogId) return w;
    return nullptr;
}

bool CatalogMultiPicker::chipSelected(const QString& catalogId) const {
    // The cast is valid because rebuild() puts nothing but CatalogChip objects into chips_. For an
    // unknown id the pointer stays null and the answer is false.
    const auto* c = static_cast<const CatalogChip*>(chip(catalogId));
    return c && c->selected();
}

void CatalogMultiPicker::toggle(const QString& catalogId) {
    // Works on a copy and leaves inputs_ untouched: with {a} selected, a click on b reports {a,
    // b}, and b is drawn as selected when the owner passes that set back through setInputs(). An
    // owner that refuses the change simply does not.
    QSet<QString> next = inputs_.selected;
    if (next.contains(catalogId)) next.remove(catalogId);
    else next.insert(catalogId);
    if (inputs_.onChanged) inputs_.onChanged(next);
}

bool CatalogMultiPicker::showsHint() const { return hint_ != nullptr; }
int CatalogMultiPicker::chipCount() const { return static_cast<int>(chips_.size()); }

// ---- Delete confirmation ---------------------------------------------------------------------

QCoro::Task<bool> confirmCatalogDelete(QWidget* context, QString language, QString catalogName) {
    KavloConfirm question(txt(language, "cat_delete") + QStringLiteral(": ") + catalogName, txt(language, "cat_delete_msg"),
                          txt(language, "delete"), txt(language, "cancel"));
    question.danger = true;
    question.dismissible = true;
    question.objectName = QStringLiteral("catalogDeleteConfirm");
    const std::optional<bool> answer = co_await kavlo::guarded(context, showKavloConfirm(context, std::move(question)));
    // A question closed without an answer counts as no, so only an explicit confirmation gives
    // true.
    co_return answer.value_or(false);
}

// ---- Name dialog -----------------------------------------------------------------------------

CatalogNameForm::CatalogNameForm(QString language, std::function<bool(const QString&)> exists, std::optional<QString> initial,
                                 QWidget* parent)
    : QWidget(parent), language_(std::move(language)), exists_(std::move(exists)), initial_(std::move(initial)) {
    setObjectName(QStringLiteral("catalogNameForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    if (!initial_) {
        intro_ = label(txt(language_, "cat_intro"), 12.5, 500, color(Token::muted), this, {.align = kStartAligned, .wordWrap = true});
        intro_->setObjectName(QStringLiteral("catalogIntro"));
        v->addWidget(intro_);
    }
    field_ = new KavloField(kavloInputDecoration(txt(language_, "cat_name"), kavlo::icon(Icon::menuBook)), this);
    field_->setObjectName(QStringLiteral("catalogNameField"));
    field_->setText(initial_.value_or(QString()));
    v->addWidget(field_);
    // textEdited is sent for the user's typing and not for setText(), so an error goes away as
    // soon as the name is being corrected.
    connect(field_->lineEdit(), &QLineEdit::textEdited, this, [this] { field_->setErrorText({}); });
    connect(field_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Enter takes the same path as the save button, so a name that submit() refuses cannot be
        // accepted from the keyboard either.
        if (const auto name = submit()) emit accepted(*name);
    });
    // Both buttons are made without a parent because a dialog takes them into its action bar. Used
    // without a dialog, they remain this form's to delete.
    cancel_ = new KavloButton(txt(language_, "cancel"));
    cancel_->setObjectName(QStringLiteral("catalogNameCancel"));
    cancel_->setVariant(KavloButtonVariant::outline);
    cancel_->setTone(KavloTone::neutral);
    cancel_->setOnPressed([this] { emit cancelled(); });
    save_ = new KavloButton(txt(language_, "save"));
    save_->setObjectName(QStringLiteral("catalogNameSave"));
    save_->setIcon(Icon::check);
    save_->setOnPressed([this] {
        if (const auto name = submit()) emit accepted(*name);
    });
}

CatalogNameForm::~CatalogNameForm() {
    // A button with a parent is deleted by that parent; deleting it here as well would take it
    // from its owner. What is still parentless goes now.
    if (save_ && !save_->parent()) delete save_.data();
    if (cancel_ && !cancel_->parent()) delete cancel_.data();
}

QString CatalogNameForm::title() const { return txt(language_, initial_ ? "cat_rename" : "cat_new"); }
QLineEdit* CatalogNameForm::edit() const { return field_->lineEdit(); }
QString CatalogNameForm::errorText() const { return field_->errorText(); }

std::optional<QString> CatalogNameForm::submit() {
    const QString name = field_->text().trimmed();
    // An empty name, or one of blanks only, is refused without an error text.
    if (name.isEmpty()) return std::nullopt;
    // On a rename the old name is already taken, by this very catalog, so an unchanged name must
    // skip the check. With "Tools" as the initial name, " Tools " is trimmed and returned, while
    // "Tools 2" is looked up with exists_.
    const bool changed = !initial_ || name != initial_->trimmed();
    if (changed && exists_ && exists_(name)) {
        field_->setErrorText(txt(language_, "cat_exists"));
        return std::nullopt;
    }
    return name;
}

// Gives the accepted name, trimmed and not empty, or nothing. The parameters are taken by value
// because the coroutine goes on after the caller's arguments may be gone.
QCoro::Task<std::optional<QString>> showCatalogNameDialog(QWidget* context, QString language,
                                                          std::function<bool(const QString&)> exists,
                                                          std::optional<QString> initial) {
    // Tested before anything is built, so without a place to show the dialog no form or host is
    // created.
    if (!KavloModalHost::targetFor(context, false)) co_return std::optional<QString>{};
    auto* host = dismissibleHost(context);
    host->setObjectName(QStringLiteral("catalogNameDialog"));
    auto* form = new CatalogNameForm(language, std::move(exists), std::move(initial));
    KavloDialog::Options o;
    o.title = form->title();
    o.body = form;
    // Hands the form's parentless buttons to the dialog, beside the body that holds the form.
    o.actions = {form->cancelButton(), form->saveButton()};
    auto* dialog = new KavloDialog(o);
    // The dialog is the connection's context object, so the handler is dropped with it and cannot
    // run on a deleted pointer.
    QObject::connect(form, &CatalogNameForm::accepted, dialog, [dialog](const QString& name) { closeKavloModal(dialog, name); });
    QObject::connect(form, &CatalogNameForm::cancelled, dialog, [dialog] { closeKavloModal(dialog); });
    host->setContent(dialog);
    const QVariant v = co_await kavlo::guarded(context, runKavloModal(host));
    if (!v.isValid()) co_return std::optional<QString>{};
    co_return std::optional<QString>(v.toString());
}

// ---- Add choice ------------------------------------------------------------------------------

namespace {

// One choice of the add dialog: a click, Enter or Space closes the dialog with its value.
class ChoiceRow : public KavloListRow {
public:
    ChoiceRow(const QString& value, Icon glyph, const QString& title, const QString& subtitle, QWidget* parent)
        : KavloListRow(parent) {
        setObjectName(QStringLiteral("catalogChoice:") + value);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(12);
        auto* disc = new IconView(glyph, 22, color(Token::accent), this);
        disc->setTile(color(Token::accent, 0.10), 40, 20);
        row->addWidget(disc);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        texts->addWidget(label(title, 14, 700, color(Token::ink), this, {.align = kStartAligned}));
        texts->addWidget(label(subtitle, 12, 500, color(Token::muted), this, {.align = kStartAligned, .wordWrap = true}));
        row->addLayout(texts, 1);
        // The row is captured as the widget whose modal is to be closed, and the value becomes the
        // dialog's result.
        setOnTap([this, value] { closeKavloModal(this, value); });
    }
};

}  // namespace

// Gives "new", "existing" or nothing. The caller compares these strings, so they must stay the
// same as the values of the two rows below.
QCoro::Task<std::optional<QString>> showCatalogAddChoice(QWidget* context, QString language, QString catalogName) {
    if (!KavloModalHost::targetFor(context, false)) co_return std::optional<QString>{};
    auto* host = dismissibleHost(context);
    host->setObjectName(QStringLiteral("catalogAddChoice"));
    auto* body = new QWidget();
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(new ChoiceRow(QStringLiteral("new"), Icon::add, txt(language, "cat_add_new_item"), txt(language, "cat_add_new_item_sub"), body));
    v->addWidget(new ChoiceRow(QStringLiteral("existing"), Icon::list, txt(language, "cat_add_existing"),
                               txt(language, "cat_add_existing_sub"), body));
    KavloDialog::Options o;
    o.title = catalogName;
    o.icon = kavlo::icon(Icon::menuBook);
    o.body = body;
    o.showClose = true;
    host->setContent(new KavloDialog(o));
    const QVariant v2 = co_await kavlo::guarded(context, runKavloModal(host));
    if (!v2.isValid()) co_return std::optional<QString>{};
    co_return std::optional<QString>(v2.toString());
}

// ---- Item picker -----------------------------------------------------------------------------

// The shown products: their indexes into the picker's items, with the tick of each.
class CatalogItemPicker::Model : public QAbstractListModel {
public:
    static constexpr int kDetailRole = CatalogItemPickerDetailRole;

    Model(const std::vector<Json>& items, QString remaining, QObject* parent)
        : QAbstractListModel(parent), items_(items), remaining_(std::move(remaining)), ticked_(items.size(), false) {
        names_.reserve(static_cast<qsizetype>(items.size()));
        // Names are read once, so painting a row while scrolling does not go back to the JSON.
        for (const Json& item : items) names_ << json::textForm(item, "name");
    }

    // Rebuilds the shown list inside a model reset, which tells the view to forget its old rows.
    // If the text matches items 1 and 3 of four, shown_ becomes {1, 3} and row 1 stands for item
    // 3. ticked_ is not touched.
    void setFilter(const QString& typed) {
        beginResetModel();
        shown_.clear();
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (pickerShows(items_[i], typed)) shown_.push_back(static_cast<int>(i));
        endResetModel();
    }
    const std::vector<int>& shown() const { return shown_; }
    // Gives -1 for a row that does not exist, including the row -1 of an invalid model index,
    // which data() then answers with an empty value.
    int itemAt(int row) const { return row >= 0 && row < static_cast<int>(shown_.size()) ? shown_[static_cast<std::size_t>(row)] : -1; }
    int rowOf(int index) const {
        const auto it = std::find(shown_.begin(), shown_.end(), index);
        return it == shown_.end() ? -1 : static_cast<int>(it - shown_.begin());
    }
    bool ticked(int index) const { return index >= 0 && index < static_cast<int>(ticked_.size()) && ticked_[static_cast<std::size_t>(index)]; }
    void setTicked(int index, bool on) {
        // Expects an index within the items; CatalogItemPicker::setTicked() checks the range
        // before it calls.
        ticked_[static_cast<std::size_t>(index)] = on;
        const int row = rowOf(index);
        // A product hidden by the filter has no row to repaint, yet its tick has been stored
        // above.
        if (row >= 0) emit dataChanged(this->index(row), this->index(row), {Qt::CheckStateRole});
    }
    // value() returns an empty string for an index out of range, whereas detail() needs a valid
    // one.
    QString name(int index) const { return names_.value(index); }
    QString detail(int index) const {
        return QStringLiteral("%1: %2").arg(remaining_).arg(pickerRemaining(items_[static_cast<std::size_t>(index)]));
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(shown_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        const int item = itemAt(index.row());
        if (item < 0) return {};
        if (role == Qt::DisplayRole) return name(item);
        if (role == kDetailRole) return detail(item);
        if (role == Qt::CheckStateRole) return ticked(item) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // The model does not override setData(), so the view's built-in check handling has no
        // effect and a click flips the tick once, in the picker's clicked handler.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    }

private:
    const std::vector<Json>& items_;
    QString remaining_;
    QStringList names_;
    std::vector<bool> ticked_;
    std::vector<int> shown_;
};

namespace {

// A dense row: the tick box at the start, the name semi-bold over the remaining stock at 11 px.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One fixed height for the rows, as setUniformItemSizes(true) on the list requires.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 44}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, color(Token::hoverFill));
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The box is 18 px wide and 8 px from the row's start, and the text begins 10 px behind
        // it. For a row starting at 0 the box covers 8 to 26 and the text starts at 36;
        // right-to-left mirrors this by hand.
        const QRectF box(rtl ? r.right() - 8 - 18 : r.left() + 8, r.center().y() - 9, 18, 18);
        p->setPen(QPen(on ? color(Token::accent) : color(Token::fieldBorder), 1.5));
        p->setBrush(on ? color(Token::accent) : color(Token::card));
        p->drawRoundedRect(box, 4, 4);
        if (on) paintIcon(*p, box.adjusted(2, 2, -2, -2), Icon::check, color(Token::onAccent));
        const QRect text = rtl ? r.adjusted(8, 2, -(8 + 18 + 10), -2) : r.adjusted(8 + 18 + 10, 2, -8, -2);
        // Physical sides: the painter mirrors a plain left or right in right-to-left.
        const Qt::Alignment align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        const QFont nameFont = kitFont(13.5, 600);
        p->setFont(nameFont);
        p->setPen(color(Token::ink));
        // The name gets slightly more than the upper half: a row of 44 leaves 40 for the text and
        // 22 of them for the name. It is shortened with an ellipsis to the width available.
        p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2 + 2), align,
                    QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(kitFont(11, 500));
        p->setPen(color(Token::muted));
        p->drawText(QRect(text.left(), text.center().y() + 1, text.width(), text.height() / 2), align,
                    index.data(CatalogItemPickerDetailRole).toString());
        p->restore();
    }
};

}  // namespace

CatalogItemPicker::CatalogItemPicker(QString language, std::vector<Json> items, QWidget* parent)
    : QWidget(parent), language_(std::move(language)), items_(std::move(items)) {
    setObjectName(QStringLiteral("catalogItemPicker"));
    setMinimumWidth(420);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("catalogPickerSearch"));
    search_->setPlaceholderText(txt(language_, "search_inventory"));
    search_->addAction(kavlo::icon(Icon::search), QLineEdit::LeadingPosition);
    v->addWidget(search_);
    // Must be given the member items_, as the model keeps a reference and the parameter has been
    // moved from.
    model_ = new Model(items_, txt(language_, "remaining"), this);
    // The model starts with no shown rows; filtering with an empty text gives the list its first
    // content.
    model_->setFilter(QString());
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("catalogPickerList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    // The ticks are the selection, so the view's own highlighting is off and clicks are handled
    // below.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new PickerRowDelegate(list_));
    list_->setModel(model_);
    v->addWidget(list_, 1);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const int item = model_->itemAt(index.row());
        if (item >= 0) setTicked(item, !model_->ticked(item));
    });
    cancel_ = new KavloButton(txt(language_, "cancel"));
    cancel_->setObjectName(QStringLiteral("catalogPickerCancel"));
    cancel_->setVariant(KavloButtonVariant::outline);
    cancel_->setTone(KavloTone::neutral);
    cancel_->setOnPressed([this] { emit cancelled(); });
    add_ = new KavloButton();
    add_->setObjectName(QStringLiteral("catalogPickerAdd"));
    add_->setVariant(KavloButtonVariant::soft);
    add_->setIcon(Icon::add);
    // The selection survives the filter: hidden items stay ticked.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& typed) { model_->setFilter(typed); });
    // Gives the add button its first label and handler, so it has to follow the button's creation.
    refreshAdd();
}

CatalogItemPicker::~CatalogItemPicker() {
    // The buttons live in the dialog's action bar when the picker is shown in one.
    if (add_ && !add_->parent()) delete add_.data();
    if (cancel_ && !cancel_->parent()) delete cancel_.data();
}

void CatalogItemPicker::setTicked(int index, bool on) {
    // Ignoring a call that changes nothing keeps an item from entering order_ twice.
    if (index < 0 || index >= static_cast<int>(items_.size()) || model_->ticked(index) == on) return;
    model_->setTicked(index, on);
    // order_ holds the ticked items in the order they were ticked. Ticking 4 and 1, then clearing
    // 4 and ticking it again, leaves {1, 4}.
    std::erase(order_, index);
    if (on) order_.push_back(index);
    refreshAdd();
}

void CatalogItemPicker::refreshAdd() {
    add_->setLabel(QStringLiteral("%1 (%2)").arg(txt(language_, "cat_add_n")).arg(order_.size()));
    if (order_.empty()) {
        // With nothing ticked the button has no handler, so accepted is not emitted for an empty
        // choice.
        add_->setOnPressed({});
    } else {
        add_->setOnPressed([this] { emit accepted(); });
    }
}

// These are item indexes in display order, the same numbers that setTicked() and rowName() take.
std::vector<int> CatalogItemPicker::shownRows() const { return model_->shown(); }

QRect CatalogItemPicker::rowRect(int index) const {
    const int row = model_->rowOf(index);
    // An item hidden by the filter has no row and gives an empty rectangle.
    return row < 0 ? QRect() : list_->visualRect(model_->index(row));
}

bool CatalogItemPicker::isTicked(int index) const { return model_->ticked(index); }
QString CatalogItemPicker::rowName(int index) const { return model_->name(index); }
QString CatalogItemPicker::rowDetail(int index) const {
    return index >= 0 && index < static_cast<int>(items_.size()) ? model_->detail(index) : QString();
}

void CatalogItemPicker::setPreferredHeight(int height) {
    preferredHeight_ = height;
    // The fixed height and the height in sizeHint() come from the same number, so a surrounding
    // layout is told the size it will get.
    setFixedHeight(height);
    updateGeometry();
}

QSize CatalogItemPicker::sizeHint() const { return {420, preferredHeight_}; }

// Copies the ticked items in the order of ticking, including those the current filter hides.
std::vector<Json> CatalogItemPicker::picked() const {
    std::vector<Json> out;
    for (int i : order_) out.push_back(items_[static_cast<std::size_t>(i)]);
    return out;
}

QCoro::Task<std::optional<std::vector<Json>>> pickItemsForCatalog(QWidget* context, QString language, std::vector<Json> items) {
    using Picked = std::optional<std::vector<Json>>;
    // With nothing to choose from, a short message takes the place of an empty dialog, and the
    // result is the same as for a cancelled one.
    if (items.empty()) {
        if (context) {
            KavloSnack snack;
            snack.text = txt(language, "cat_none_to_add");
            showAppSnack(context, snack);
        }
        co_return Picked{};
    }
    QWidget* over = KavloModalHost::targetFor(context, false);
    if (!over) co_return Picked{};
    auto* host = dismissibleHost(context);
    host->setObjectName(QStringLiteral("catalogItemPickerDialog"));
    auto* picker = new CatalogItemPicker(language, std::move(items));
    // 55 % of the height of the widget the dialog is shown over, but at least 200: a height of 800
    // gives 440, one of 300 would give 165 and gets 200.
    picker->setPreferredHeight(std::max(200, static_cast<int>(over->height() * 0.55)));
    KavloDialog::Options o;
    o.title = txt(language, "cat_add_existing");
    o.body = picker;
    // Leaves the picker its minimum width of 420 with 48 px to spare around it.
    o.maxWidth = 420 + 48;
    o.actions = {picker->cancelButton(), picker->addButton()};
    auto* dialog = new KavloDialog(o);
    // The picked maps are read before the page (and the picker with it) goes.
    auto chosen = std::make_shared<std::vector<Json>>();
    // Connected before the handler that closes the dialog, because slots run in the order of
    // connection and the ticks have to be read first.
    QObject::connect(picker, &CatalogItemPicker::accepted, picker, [chosen, picker] { *chosen = picker->picked(); });
    QObject::connect(picker, &CatalogItemPicker::cancelled, dialog, [dialog] { closeKavloModal(dialog); });
    // The value true only marks the page as accepted; the items themselves travel in `chosen`.
    QObject::connect(picker, &CatalogItemPicker::accepted, dialog, [dialog] { closeKavloModal(dialog, true); });
    host->setContent(dialog);
    const QVariant v = co_await kavlo::guarded(context, runKavloModal(host));
    if (!v.isValid()) co_return Picked{};
    co_return Picked(std::move(*chosen));
}

}  // namespace kavlo::stock
