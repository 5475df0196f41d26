#pragma once
// A small declarative layout: a screen writes its layout as the tree it is, and attaches it.
//
//     using namespace kavlo::layout;
//     Column{title, Space{gap::sm}, grow(list), Row{cancel, Stretch{}, save}.spacing(gap::sm)}
//         .margins(gap::xl)
//         .attach(this);
//
// - Row / Column: a box of items laid out left to right (mirrored in right-to-left) or top to
//   bottom; `spacing` between neighbours (gap::md unless set), `margins` inside the box (none
//   unless set). A Row or Column is itself an item.
// - Items: a widget; `grow(widget or box, n)`: a share n of the free room; `aligned(widget, a)`:
//   the widget at its size, placed by `a` in its cell; Stretch{n}: free room (n = 0 unless given,
//   as addStretch); Space{px}: a fixed gap.
// - attach(host) installs the tree as the host's layout (the widgets become the host's children)
//   and returns the top box; build() gives the layout to place elsewhere. A null widget is skipped,
//   so an optional part reads `flag ? part : nullptr`.
// The spacing tokens are the kit's steps of 4.

#include <QBoxLayout>
#include <QMargins>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <vector>

namespace kavlo::layout {

namespace gap {
constexpr int xs = 4;
constexpr int sm = 8;
constexpr int md = 12;
constexpr int lg = 16;
constexpr int xl = 24;
}  // namespace gap

// Free room, like QBoxLayout::addStretch: factor 0 shares the room left over by the grown items.
struct Stretch {
    int factor = 0;
};
struct Space {
    int size = gap::md;
};

class Box;

class Item {
public:
    Item(QWidget* widget) : widget_(widget) {}  // NOLINT: a widget is an item
    Item(Stretch stretch) : kind_(Kind::stretch), amount_(stretch.factor) {}  // NOLINT
    Item(Space space) : kind_(Kind::space), amount_(space.size) {}  // NOLINT
    Item(const Box& box);  // NOLINT: a row or column is an item

private:
    friend class Box;
    friend Item grow(QWidget*, int);
    friend Item grow(const Box&, int);
    friend Item aligned(QWidget*, Qt::Alignment);
    enum class Kind { widget, stretch, space, box };
    Kind kind_ = Kind::widget;
    QWidget* widget_ = nullptr;
    int amount_ = 0;  // stretch factor, or the space's size
    Qt::Alignment align_;
    std::shared_ptr<const Box> box_;
};

Item grow(QWidget* widget, int factor = 1);
Item grow(const Box& box, int factor = 1);
Item aligned(QWidget* widget, Qt::Alignment alignment);

class Box {
public:
    Box(Qt::Orientation orientation, std::vector<Item> items) : orientation_(orientation), items_(std::move(items)) {}

    Box& spacing(int px) {
        spacing_ = px;
        return *this;
    }
    Box& margins(int all) { return margins(QMargins(all, all, all, all)); }
    Box& margins(int horizontal, int vertical) { return margins(QMargins(horizontal, vertical, horizontal, vertical)); }
    Box& margins(const QMargins& m) {
        margins_ = m;
        return *this;
    }

    // The layout of the tree, not yet installed anywhere.
    QBoxLayout* build() const;
    // Installs the tree as `host`'s layout.
    QBoxLayout* attach(QWidget* host) const;

private:
    void fill(QBoxLayout* layout) const;

    Qt::Orientation orientation_;
    std::vector<Item> items_;
    int spacing_ = gap::md;
    QMargins margins_;
};

class Row : public Box {
public:
    Row(std::initializer_list<Item> items) : Box(Qt::Horizontal, std::vector<Item>(items)) {}
    explicit Row(std::vector<Item> items) : Box(Qt::Horizontal, std::move(items)) {}
};

class Column : public Box {
public:
    Column(std::initializer_list<Item> items) : Box(Qt::Vertical, std::vector<Item>(items)) {}
    explicit Column(std::vector<Item> items) : Box(Qt::Vertical, std::move(items)) {}
};

}  // namespace kavlo::layout
