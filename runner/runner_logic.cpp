#include "runner_logic.h"

namespace runner {

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= text.size()) return {};
            const char32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return {};
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return {};
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::vector<std::string> commandLineArgs(const std::vector<std::u16string>& argumentsWithProgram) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < argumentsWithProgram.size(); ++i) out.push_back(toUtf8(argumentsWithProgram[i]));
    return out;
}

WindowRect scaledWindowRect(int x, int y, int width, int height, unsigned dpi) {
    const double scale = static_cast<double>(dpi) / 96.0;
    return {static_cast<int>(x * scale), static_cast<int>(y * scale), static_cast<int>(width * scale),
            static_cast<int>(height * scale)};
}

std::optional<bool> darkFrameForThemeValue(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

EngineProject engineProject(const std::string& folder, char separator, const std::string& appLibraryFileName) {
    EngineProject p;
    p.folder = folder;
    p.assetsPath = folder + separator + kAssetsFolderName;
    p.icuDataPath = folder + separator + kIcuDataFileName;
    p.appLibraryPath = folder + separator + appLibraryFileName;
    return p;
}

}  // namespace runner
