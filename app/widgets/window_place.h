#pragma once
// Where the program's window opens: at the size and place it had when it was last closed, or the
// first time at the runner's size (1280 x 720 on a 96-DPI screen; Qt's logical pixels already
// carry the screen's scale), always inside the screen's available area (the task bar left out) so
// no edge of the window is cut off, however small the screen.

#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

class Preferences;
class QWidget;

namespace window_place {

// The size the window opens at the first time, before any screen is taken into account.
inline constexpr int kFirstWidth = 1280;
inline constexpr int kFirstHeight = 720;

// The window's own area (without the frame `frame`) for a screen whose available area is
// `available`: `remembered` kept as far as it fits, else the first size centred; never larger than
// the available area less the frame, and with the frame inside it.
QRect placeFor(const QRect& available, const QMargins& frame, const std::optional<QRect>& remembered);

// The remembered area as stored ("x,y,width,height"), or none when absent or unreadable.
std::optional<QRect> rememberedIn(const Preferences& preferences);
void remember(Preferences& preferences, const QRect& area);

// Places `window` on its screen, shows it, brings it forward and, once the window system has given
// it a frame, fits it again with that frame; from then on its size and place are written to
// `preferences` whenever the window is closed (without preferences it opens at the first size).
void placeAndShow(QWidget* window, Preferences* preferences);

inline const QString kPreferenceKey = QStringLiteral("windowGeometry");

}  // namespace window_place
