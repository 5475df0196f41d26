#pragma once
// A page pushed over a workspace tab's root: a bar with the way back above it, so a module screen
// opened from another returns to it with a click (the arrow turns with the reading direction).

#include <QString>

class Navigator;
class QWidget;

namespace kavlo {

// The page under a bar with the way back, which pops `navigator`'s top page.
QWidget* withWayBack(QWidget* page, Navigator* navigator, const QString& language);

// Pushes the page, with its way back, on the navigator of the workspace tab that holds `from`
// (`from` itself or one of its parents); false, and the page deleted, outside a tab.
bool pushOverTab(QWidget* from, QWidget* page, const QString& language);

}  // namespace kavlo
