/*
 * Finds Code 128 symbols in the pixels of a picture and gives back their texts. Each row becomes a
 * list of dark and light run lengths, and each dark run is tried as the first bar of a symbol.
 * From there the runs are scaled to whole modules, looked up as values until the stop, checked
 * against the check value and turned into text. A start that fails at some step is dropped without
 * an error, so ordinary print on the same row does no harm. Texts gather in one set over the rows,
 * so a symbol crossed by many rows is answered once.
 */
#include "institution_pdf_fixture.h"

#include <array>
#include <cmath>
#include <set>

namespace inst_doc_test {

namespace {

// The bar and space widths of the Code 128 values 0 to 105 (103-105 the starts A, B, C), in modules.
constexpr std::array<const char*, 106> kPatterns{
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312", "231212",
    "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212", "223112", "312131",
    "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121",
    "313121", "211331", "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242", "121142", "121241", "114212",
    "124112", "124211", "411212", "421112", "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113",
    "114311", "411113", "411311", "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char* kStop = "2331112";

// The runs' widths in modules, when they are `count` whole widths adding up to `modules`.
std::optional<std::string> modulesOf(const std::vector<int>& runs, std::size_t at, std::size_t count, int modules) {
    // Near the end of a row there may be too few runs left, and reading on would leave the vector.
    if (at + count > runs.size()) return std::nullopt;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += runs[at + i];
    // The scale comes from these runs alone: 8 4 8 8 8 8 add up to 44 pixels, so over 11 modules
    // one module is 4 pixels and the widths read "212222", value 0.
    const double module = sum / modules;
    std::string out;
    int total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int m = int(std::lround(runs[at + i] / module));
        if (m < 1 || m > 4) return std::nullopt;
        out.push_back(char('0' + m));
        total += m;
    }
    // Each width is rounded by itself, so the rounded widths can miss the expected total even
    // though the pixels were scaled to it.
    if (total != modules) return std::nullopt;
    return out;
}

int valueOf(const std::string& pattern) {
    for (std::size_t v = 0; v < kPatterns.size(); ++v)
        if (pattern == kPatterns[v]) return int(v);
    // No value has this pattern; symbolAt then gives up on the start it is trying.
    return -1;
}

// The text of the symbol whose first bar is run `at` (runs alternate bar, space from there).
std::optional<std::string> symbolAt(const std::vector<int>& runs, std::size_t at) {
    std::vector<int> values;
    std::size_t i = at;
    for (;;) {
        // The stop is tried before a value because its first six widths, 233111, also add up to 11
        // modules but are in no table entry, so the symbol would be refused at its end.
        if (const std::optional<std::string> stop = modulesOf(runs, i, 7, 13); stop && *stop == kStop) break;
        const std::optional<std::string> pattern = modulesOf(runs, i, 6, 11);
        if (!pattern) return std::nullopt;
        const int v = valueOf(*pattern);
        if (v < 0) return std::nullopt;
        values.push_back(v);
        i += 6;
    }
    // A start and a check value are the least a symbol can have, and the first value must be one
    // of the three starts.
    if (values.size() < 2 || values.front() < 103) return std::nullopt;
    int sum = values.front();
    // The start counts once and each later value by its position, the check value itself left out.
    // Start B with "A" (value 33) gives 104 + 33 = 137, and 137 % 103 = 34 is the check value.
    for (std::size_t k = 1; k + 1 < values.size(); ++k) sum += int(k) * values[k];
    if (sum % 103 != values.back()) return std::nullopt;
    char set = char('A' + (values.front() - 103));
    std::string text;
    for (std::size_t k = 1; k + 1 < values.size(); ++k) {
        const int v = values[k];
        // In set C a value below 100 is two digits, so 7 gives "07". This comes before the
        // switches because 99 means "change to set C" only in the other sets.
        if (set == 'C' && v < 100) {
            text += char('0' + v / 10);
            text += char('0' + v % 10);
        } else if (v == 99) set = 'C';
        else if (v == 100 && set != 'B') set = 'B';
        else if (v == 101 && set != 'A') set = 'A';
        else if (v < 96) text += char(set == 'A' && v >= 64 ? v - 64 : v + 32);
        else return std::nullopt;  // shifts and function codes are not in a serial
    }
    return text;
}

}  // namespace

std::vector<std::string> code128InRows(const QImage& picture, int fromRow, int toRow) {
    std::set<std::string> found;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The range is cut to the picture, with toRow itself excluded.
    for (int y = std::max(0, fromRow); y < std::min(grey.height(), toRow); ++y) {
        const uchar* px = grey.constScanLine(y);
        // Runs from the first dark pixel: dark, light, dark ...; `starts` marks the dark ones.
        std::vector<int> runs;
        int x = 0;
        while (x < grey.width() && px[x] >= 128) ++x;
        while (x < grey.width()) {
            const bool dark = px[x] < 128;
            int n = 0;
            while (x < grey.width() && (px[x] < 128) == dark) ++x, ++n;
            runs.push_back(n);
        }
        // The list begins with a dark run and alternates, so even positions are bars; an odd start
        // would take a space for a bar.
        for (std::size_t at = 0; at < runs.size(); at += 2)
            if (std::optional<std::string> text = symbolAt(runs, at)) found.insert(*text);
    }
    return {found.begin(), found.end()};
}

}  // namespace inst_doc_test
