#pragma once
// The runner's portable logic: the same on Windows and Linux, and tested on both.

#include <cstdint>
#include <optional>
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

// The program's exit codes: the message loop ran and ended, or the main window (or the engine
// inside it) could not be made.
inline constexpr int kExitLoopEnded = 0;
inline constexpr int kExitNoWindow = 1;

// The window frame follows the user's light or dark setting ("AppsUseLightTheme"): the value 0
// asks for the dark frame, any other value for the light one, and no value (it could not be read)
// leaves the frame as the system made it (nullopt).
std::optional<bool> darkFrameForThemeValue(std::optional<std::uint32_t> appsUseLightTheme);

// What the engine is started with: paths relative to the runner's folder (handed over as they are)
// and the arguments for the application's entry point. The asset folder and the ICU data file are
// part of the engine's contract; the Qt engine reads only the application library.
struct EngineProject {
    std::string folder;
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::vector<std::string> entrypointArguments;
};

inline constexpr const char* kEngineFolder = "data";
inline constexpr const char* kAssetsFolderName = "kavlo_assets";
inline constexpr const char* kIcuDataFileName = "icudtl.dat";
#ifdef _WIN32
inline constexpr const char* kAppLibraryFileName = "app.dll";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr const char* kAppLibraryFileName = "app.so";
inline constexpr char kPathSeparator = '/';
#endif

EngineProject engineProject(const std::string& folder, char separator, const std::string& appLibraryFileName);

}  // namespace runner
