#pragma once
// The runner's portable logic: the same on Windows and Linux, and tested on both.

#include <string>
#include <string_view>
#include <vector>

namespace runner {

// UTF-16 to UTF-8. A text that cannot be converted (an unpaired surrogate) gives the empty text.
std::string toUtf8(std::u16string_view text);

// The arguments after the program path, each converted with toUtf8; the list keeps its length.
std::vector<std::string> commandLineArgs(const std::vector<std::u16string>& argumentsWithProgram);

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// Origin and size given for a 96-DPI screen, scaled to `dpi`; each product truncated toward zero.
WindowRect scaledWindowRect(int x, int y, int width, int height, unsigned dpi);

// The main window's place and size for a 96-DPI screen, and its title.
inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
inline constexpr const char* kWindowTitle = "Kavlo";

// Where the engine finds its files, relative to the runner's folder: the folder "data" and the
// application library inside it.
struct EngineProject {
    std::string folder;
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::vector<std::string> entrypointArguments;
};
EngineProject engineProject(const std::string& folder, char separator);

}  // namespace runner
