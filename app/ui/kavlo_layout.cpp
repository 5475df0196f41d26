/*
 * Turns a tree of items into nested QBoxLayouts. Building or attaching makes the top layout, then
 * one recursive walk adds the items in order and descends into inner boxes. The tree is only read,
 * so the layouts keep no link to it afterwards.
 */
#include "ui/kavlo_layout.h"

namespace kavlo::layout {

// Holds a shared copy, so a temporary Row or Column may be passed and later changes to the
// original do not show here.
Item::Item(const Box& box) : kind_(Kind::box), box_(std::make_shared<const Box>(box)) {}

Item grow(QWidget* widget, int factor) {
    Item item(widget);
    item.amount_ = factor;
    return item;
}

Item grow(const Box& box, int factor) {
    Item item(box);
    item.amount_ = factor;
    return item;
}

Item aligned(QWidget* widget, Qt::Alignment alignment) {
    Item item(widget);
    item.align_ = alignment;
    return item;
}

QBoxLayout* Box::build() const {
    auto* layout = new QBoxLayout(orientation_ == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    fill(layout);
    return layout;
}

QBoxLayout* Box::attach(QWidget* host) const {
    // A widget takes a new layout only once its old one is gone. Deleting the layout leaves its
    // widgets alive, and deleting null does nothing.
    delete host->layout();
    auto* layout = new QBoxLayout(orientation_ == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, host);
    fill(layout);
    return layout;
}

void Box::fill(QBoxLayout* layout) const {
    layout->setSpacing(spacing_);
    layout->setContentsMargins(margins_);
    for (const Item& item : items_) {
        switch (item.kind_) {
        case Item::Kind::widget:
            if (item.widget_) layout->addWidget(item.widget_, item.amount_, item.align_);
            break;
        case Item::Kind::stretch:
            layout->addStretch(item.amount_);
            break;
        case Item::Kind::space:
            layout->addSpacing(item.amount_);
            break;
        case Item::Kind::box: {
            auto* inner = new QBoxLayout(item.box_->orientation_ == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            // Added first, so the widgets of the inner box go straight to the host.
            layout->addLayout(inner, item.amount_);
            item.box_->fill(inner);
            break;
        }
        }
    }
}

}  // namespace kavlo::layout
