#pragma once
// The engine view's own native window on Windows: a plain child window that the host window adopts
// (embedChildView) and that keeps the engine's window inside it filling its client area and
// holding the focus. The engine's window is made a child of it when the engine starts, so the
// toolkit knows from the start that its window lives inside a foreign one.

#include <windows.h>

namespace runner {

// A hidden child-style window of the given size in pixels, without a parent until the host adopts it.
HWND createViewContainer(int width, int height);
// Puts `content` inside the container, sized to its client area.
void setViewContainerContent(HWND container, HWND content);
// Shows the container once it has a parent (the host window).
void showViewContainerIfAdopted(HWND container);
void destroyViewContainer(HWND container);

}  // namespace runner
