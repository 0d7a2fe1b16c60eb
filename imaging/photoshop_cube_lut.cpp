/*
 * Composes 1-D .cube tables and reads .cube text back as a curve. The constructors build the whole
 * text into outputCube from a header and one row per entry, and saveWithPanel only writes that
 * text, so fields changed later do not alter it. Reading collects sizes and rows in one pass, then
 * picks the 1-D or 3-D path once all lines are known. Curves run 0 to 100 in memory and 0 to 1 in
 * the file, so both directions scale by 100.
 */
#include "imaging/photoshop_cube_lut.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/colour/colour_conversions.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

std::string titleLine(const std::string& text) { return "TITLE \"" + text + "\"\n"; }

// The same range that checkDomainLine accepts when a table is read.
const char* const kDomainLines = "DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";

std::string row(double r, double g, double b) {
    return formatCubeNumber(r) + " " + formatCubeNumber(g) + " " + formatCubeNumber(b) + "\n";
}

// The words are views into the line, so its text must outlive them.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // After trailing blanks start equals i, and no empty word is added.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// An optional sign, then decimal digits only.
std::optional<long long> sizeWord(std::string_view word) {
    std::string_view digits = word;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Eighteen digits reach at most 10^18 - 1, so the sum below cannot overflow. The count
    // includes leading zeros.
    if (digits.empty() || digits.size() > 18) return std::nullopt;  // beyond a 64-bit integer
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::string formatCubeNumber(double value) {
    // Negative zero also equals 0.0, so no "-0" is written.
    if (value == 0.0 || std::isnan(value)) return "0.0";
    char buffer[64];
    bool tiny = std::fabs(value) < 1e-4;
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                tiny ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Fixed form writes 1 as "1", which becomes "1.0". Exponent form is left alone, as "1e-05.0"
    // would not be a number.
    if (!tiny && text.find('.') == std::string::npos && std::isfinite(value)) text += ".0";
    return text;
}

PhotoshopCubeLUT::PhotoshopCubeLUT(std::vector<double> curve_, std::optional<int> resolution_,
                                   std::optional<CorrectionDomain> correctionDomain_)
    : curve(std::move(curve_)), resolution(resolution_), correctionDomain(correctionDomain_) {
    // Runs after the members are set, because correctionCube reads resolution and
    // correctionDomain. An empty curve gives no header and so no table.
    outputCube = correctionCube(curve);
}

PhotoshopCubeLUT::PhotoshopCubeLUT(std::vector<CIELab> labArray_) : labArray(std::move(labArray_)) {
    // Reads the member, since the parameter has been moved from; softProofHeader also takes its
    // size from labArray.
    outputCube = softProofCube(labArray);
}

std::optional<std::string> PhotoshopCubeLUT::softProofHeader() const {
    if (labArray.empty()) return std::nullopt;
    return "#Color Lookup Table\n" + titleLine("Palomir Color Lookup Table for 256-step Soft Proof") + "LUT_1D_SIZE " +
           std::to_string(labArray.size()) + "\n" + kDomainLines;
}

std::optional<std::string> PhotoshopCubeLUT::correctionHeader(int size) const {
    if (size < 1) return std::nullopt;
    std::string text = "#Color Lookup Table\n";
    if (correctionDomain) text += CorrectionDomainMarker::line(*correctionDomain);
    text += titleLine("Palomir Color Lookup Table for " + std::to_string(size) + "-step Linearity Correction");
    text += "LUT_1D_SIZE " + std::to_string(size) + "\n";
    return text + kDomainLines;
}

// The header counts labArray while the rows come from ramp, so both need the same length for
// LUT_1D_SIZE to match.
std::optional<std::string> PhotoshopCubeLUT::softProofCube(const std::vector<CIELab>& ramp) const {
    auto header = softProofHeader();
    if (!header || ramp.empty()) return std::nullopt;
    std::string text = *header;
    // Goes from the last step to the first: a ramp from light to dark puts its darkest colour at
    // input 0.
    for (auto it = ramp.rbegin(); it != ramp.rend(); ++it) {
        CIEXYZ xyz = labToXYZ(it->L, it->a, it->b);
        auto rgb = xyzToSRGB(xyz.x, xyz.y, xyz.z);
        text += row(rgb[0], rgb[1], rgb[2]);
    }
    return text;
}

std::optional<std::string> PhotoshopCubeLUT::correctionCube(const std::vector<double>& values) const {
    std::vector<double> rows = values;
    int count = static_cast<int>(values.size());
    // Only shortens a curve. A missing resolution, one below 2 (n - 1 divides below) or one not
    // smaller than the curve keeps the values as they are.
    if (resolution && *resolution >= 2 && *resolution < count) {
        int n = *resolution;
        rows.clear();
        for (int i = 0; i < n; ++i) {
            // Linear interpolation with both ends kept. For 256 values and n = 33, i = 1 gives x =
            // 255 / 32 = 7.96875, so the row lies 0.96875 of the way from values[7] to values[8].
            // At i = 32, x is 255 and k1 is held at 255, inside the list.
            double x = static_cast<double>(i) / (n - 1) * (count - 1);
            int k = static_cast<int>(std::floor(x));
            int k1 = std::min(k + 1, count - 1);
            rows.push_back(values[k] + (x - k) * (values[k1] - values[k]));
        }
    }
    auto header = correctionHeader(static_cast<int>(rows.size()));
    if (!header) return std::nullopt;
    std::string text = *header;
    for (double v : rows) {
        // NaN is tested first because clamp does not remove it. 50 becomes 0.5 and 104 becomes 1;
        // the same number in all three columns keeps greys neutral.
        double w = std::isnan(v) ? 0.0 : std::clamp(v / 100.0, 0.0, 1.0);
        text += row(w, w, w);
    }
    return text;
}

void PhotoshopCubeLUT::saveWithPanel(FilePanelService& panels, AlertService& alerts) const {
    // Without a table the user is not even asked for a file.
    if (!outputCube) return;
    SavePanelRequest request;
    request.allowedExtensions = {"cube"};
    request.canCreateDirectories = true;
    auto chosen = panels.runSavePanel(request);
    if (!chosen) return;
    try {
        writeFileAtomically(*chosen, *outputCube);
    } catch (const FileWriteError&) {
        alerts.runModal(Alert{AlertStyle::critical,
                              "Could Not Save Lookup Table",
                              "The file could not be written to " + chosen->string() + ".",
                              {}});
    }
}

namespace {

std::string lineName(std::size_t line) { return "Line " + formatGroupedInteger(static_cast<long long>(line)); }

struct SizeLine {
    long long size = 0;
    std::size_t line = 0;
};

// A DOMAIN_MIN, DOMAIN_MAX or LUT_nD_INPUT_RANGE line: the reader takes tables over 0...1 only.
void checkDomainLine(std::string_view line, std::size_t lineNumber, const std::string& head) {
    const auto parts = words(line);
    const bool isMin = head.rfind("DOMAIN_MIN", 0) == 0;
    const bool isMax = head.rfind("DOMAIN_MAX", 0) == 0;
    // A keyword with no value after it is refused.
    bool usable = parts.size() >= 2;
    for (std::size_t k = 1; usable && k < parts.size(); ++k) {
        const auto value = parseDouble(parts[k], NumberParseOptions{true, false, false});
        // parts[0] is the keyword, so values start at k = 1. DOMAIN_MIN wants only zeros and
        // DOMAIN_MAX only ones; a range line such as "LUT_3D_INPUT_RANGE 0.0 1.0" wants 0, then 1.
        const double wanted = isMin ? 0.0 : isMax ? 1.0 : (k == 1 ? 0.0 : 1.0);
        usable = value && *value == wanted;
    }
    if (!usable)
        throw CubeLUTReadError(lineName(lineNumber) + " sets the input range to \u201c" + std::string(line) +
                               "\u201d; only tables over 0 to 1 can be read as a correction curve.");
}

}  // namespace

std::vector<double> readCubeLUTCurve(std::string_view text) {
    // The two kinds are kept apart so that a file with both can be refused; size holds the latest
    // of either, with its line for the messages.
    std::optional<SizeLine> oneD, threeD, size;
    struct Row {
        double red;
        std::size_t line;
    };
    std::vector<Row> rows;
    std::size_t lineNumber = 0;
    for (std::string_view line : splitLines(text, {.breaks = LineBreaks::newlines})) {
        // Counted before blank and comment lines are skipped, so messages give the line's place in
        // the whole text.
        ++lineNumber;
        line = trimAscii(line, kAsciiBlanks);
        if (line.empty() || line.front() == '#') continue;
        // Eighteen characters are just enough for LUT_1D_INPUT_RANGE, the longest keyword
        // compared. Upper-casing makes the keywords match in either case.
        std::string head = asciiUpperCased(line.substr(0, 18));
        const bool is1D = head.rfind("LUT_1D_SIZE", 0) == 0, is3D = head.rfind("LUT_3D_SIZE", 0) == 0;
        if (is1D || is3D) {
            auto parts = words(line);
            // The last word is the size. If it is not an integer the line is passed over, and an
            // earlier size stays in force.
            if (auto parsed = sizeWord(parts.back())) {
                size = SizeLine{*parsed, lineNumber};
                (is1D ? oneD : threeD) = size;
            }
            continue;
        }
        if (head.rfind("TITLE", 0) == 0) continue;
        if (head.rfind("DOMAIN", 0) == 0 || head.rfind("LUT_1D_INPUT_RANGE", 0) == 0 ||
            head.rfind("LUT_3D_INPUT_RANGE", 0) == 0) {
            checkDomainLine(line, lineNumber, head);
            continue;
        }
        // Other keywords (upper-case words of other tools) carry nothing a curve needs.
        if (std::isalpha(static_cast<unsigned char>(line.front()))) continue;
        const auto parts = words(line);
        std::optional<double> red;
        // Each column is checked, though only the first is kept.
        for (std::string_view part : parts) {
            const auto value = parseDouble(part, NumberParseOptions{true, false, false});
            if (!value || !std::isfinite(*value))
                throw CubeLUTReadError(lineName(lineNumber) + " is not a row of numbers.");
            if (*value < 0 || *value > 1)
                throw CubeLUTReadError(lineName(lineNumber) + " holds the value " + std::string(part) +
                                       ", outside the 0 to 1 that a table\u2019s rows hold.");
            if (!red) red = value;
        }
        rows.push_back({*red, lineNumber});
    }
    // These checks wait for the end of the text, so rows may stand before or after the size line.
    if (oneD && threeD)
        throw CubeLUTReadError("The file holds a shaper table (" + lineName(oneD->line) + ") before a 3-D table (" +
                               lineName(threeD->line) + "); a correction curve cannot be read from the two together.");
    if (!size) throw CubeLUTReadError("The file has no LUT_1D_SIZE or LUT_3D_SIZE line, so it is not a lookup table.");
    const long long n = size->size;
    // Also stops zero and negative sizes, which sizeWord lets through, before the cast to unsigned
    // below.
    if (n < (threeD ? 2 : 1))
        throw CubeLUTReadError(lineName(size->line) + " gives the table size " + std::to_string(n) +
                               ", too small for a table.");
    const auto count = static_cast<unsigned long long>(n);
    std::vector<double> curve;
    if (threeD) {
        // Rows run red fastest, then green, then blue: grey entry i is row i·(1 + N + N²).
        constexpr unsigned long long kLargestSide = 2097151;  // whose cube still fits
        // Tested before count is cubed, so the product cannot overflow; for a larger side the
        // message leaves out the number of rows.
        const bool countable = count <= kLargestSide;
        if (!countable || rows.size() < count * count * count) {
            const std::string side = std::to_string(n);
            throw CubeLUTReadError(
                lineName(size->line) + " asks for a " + side + " \u00d7 " + side + " \u00d7 " + side + " table" +
                (countable ? " (" + formatGroupedInteger(static_cast<long long>(count * count * count)) + " rows)"
                           : "") +
                ", but the file holds only " + formatGroupedInteger(static_cast<long long>(rows.size())) + ".");
        }
        // For N = 2 the step is 7, giving rows 0 and 7. For N = 33 it is 1123, and the last entry
        // is row 32 · 1123 = 35936, which is N³ - 1, so the row count checked above covers each
        // index.
        for (unsigned long long i = 0; i < count; ++i)
            curve.push_back(rows[i * (1 + count + count * count)].red * 100.0);
        return curve;
    }
    // Surplus rows are no error; the loop below stops at the stated size.
    if (rows.size() < count)
        throw CubeLUTReadError(lineName(size->line) + " asks for " + formatGroupedInteger(n) +
                               " rows, but the file holds only " +
                               formatGroupedInteger(static_cast<long long>(rows.size())) + ".");
    for (unsigned long long i = 0; i < count; ++i) curve.push_back(rows[i].red * 100.0);
    return curve;
}

// Only read errors turn into nothing; other exceptions, such as running out of memory, still reach
// the caller.
std::optional<std::vector<double>> parseCubeLUTCurve(std::string_view text) {
    try {
        return readCubeLUTCurve(text);
    } catch (const CubeLUTReadError&) {
        return std::nullopt;
    }
}

}  // namespace palomir
