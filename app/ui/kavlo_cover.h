#pragma once
// Covers: the locks of a window (the app lock screen, the user lock). While a cover is up it lies
// over every modal page of its window (KavloModalHost), whatever the page is parented to, and holds
// the keyboard focus. The pages under it are disabled, so they get no pointer, key or Tab focus,
// and the ones beside the cover's branch of the window are stacked under that branch. Pages opened
// from inside the cover (or from a page opened from inside it) stay over it.
//
// When the last cover of a window is lifted (or destroyed), the pages are given back as they were:
// enabled again, in their order, and the focus returns to where it was before the first cover.

class KavloModalHost;
class QWidget;

namespace KavloCover {

// Puts `cover` over the pages of its window and moves the focus into it. Call it when the cover
// shows (again when its window changed); raising a cover that is up re-applies it.
void raise(QWidget* cover);
// Takes `cover` away; the pages come back when no other cover of the window is up.
void lift(QWidget* cover);
bool isUp(const QWidget* cover);
// The cover raised last among those up in `window`, or null.
QWidget* topOf(const QWidget* window);

// A page calls it as it shows: under the window's cover unless it was opened from inside it.
void placePage(KavloModalHost* page);

}  // namespace KavloCover
