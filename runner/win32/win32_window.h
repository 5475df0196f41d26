#pragma once
// A plain Win32 top-level window: registers its window class, is made at the DPI of its monitor,
// routes its messages to a virtual handler, keeps an embedded child window filling its client area,
// follows the user's light or dark theme in its frame and can end the message loop when destroyed.

#include <windows.h>

#include <string>

namespace runner {

class Win32Window {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Makes the window (hidden) with origin and size in 96-DPI units, scaled for the monitor nearest
    // the origin; replaces a window made before. False when no window came of it, or when
    // onCreated refused it.
    bool createWindow(const std::wstring& title, const Point& origin, const Size& size);
    // Shows the window in its normal state; true when it was visible before.
    bool reveal();
    // Destroys the window; the window class goes too when no window object is left.
    void destroyWindow();
    // When set, the window being destroyed posts the quit message that ends the message loop.
    void setQuitWhenClosed(bool quitWhenClosed);
    // Makes `content` the child window that fills the client area and has the focus.
    void embedChildView(HWND content);
    RECT clientRect();
    HWND windowHandle() const { return windowHandle_; }

    static LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

protected:
    // Every message of the window after WM_NCCREATE; the base handles destruction, DPI changes,
    // resizes, activation and theme changes and gives the rest the default handling.
    virtual LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // After the window was made and themed; false makes createWindow fail.
    virtual bool onCreated();
    // When the window is being destroyed.
    virtual void onDestroyed();

    // Sets the frame light or dark from the user's "AppsUseLightTheme" setting; leaves it as it is
    // when the setting cannot be read.
    void applySystemTheme(HWND hwnd);

private:
    bool quitWhenClosed_ = false;
    HWND windowHandle_ = nullptr;
    HWND childContent_ = nullptr;

    // Window objects alive; the window class stays registered while any is.
    static int liveWindowCount_;
};

}  // namespace runner
