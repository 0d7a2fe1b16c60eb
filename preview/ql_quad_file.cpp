/*
 * Reads QuadToneRIP curve text into channel names and values. parse normalises the line ends,
 * checks the first line and takes the ink names from it, then searches for the first K or MK line
 * and reads blocks of one name line and 256 value lines from there. The number of header names
 * caps the number of channels. A block that is cut short or holds an unreadable value ends the
 * reading but keeps the channels before it; if none was read, parse throws.
 */
#include "preview/ql_quad_file.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

#include "preview/ql_document_error.h"
#include "preview/ql_text.h"

namespace palomir {

namespace {

constexpr std::string_view headerMagic = "## QuadToneRIP";
constexpr std::size_t valuesPerChannel = 256;

// Plain strtod follows the process locale, where the decimal separator may be a comma. The locale
// is created once, on first use, and kept for the life of the process.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Lines after CR LF and lone CR became LF; a final LF gives a last, empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

// CR LF must become one LF, not two: an extra empty line would upset the fixed count of 256 lines
// per channel.
std::string normaliseLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The line must start with the magic, which parse checks before the call. Emptiness is tested
// before trimming, so "K,,C" gives two names but "K, ,C" gives three, the middle one empty.
std::vector<std::string> headerNames(std::string_view headerLine) {
    const std::string_view rest = trimmed(headerLine.substr(headerMagic.size()), isPreviewSpace);
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = rest.find(',', start);
        const std::string_view piece =
            rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!piece.empty()) names.emplace_back(trimmed(piece, isPreviewSpace));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return names;
}

}  // namespace

bool readQuadValue(std::string_view line, double& value) {
    // For empty text strtod_l stops at the start, which is also the end, so the test below would
    // accept it as 0.
    if (line.empty()) return false;
    const std::string text(line);
    char* end = nullptr;
    const double v = strtod_l(text.c_str(), &end, cLocale());
    // The end test also catches a NUL inside the line, where strtod_l stops early. The finite test
    // drops nan, inf and overflow such as 1e999. `value` is untouched on failure.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

QLQuadFile QLQuadFile::parse(std::string_view utf8) {
    const std::string text = normaliseLineEnds(utf8);
    // The lines are views into `text`, so it must stay alive and unchanged while they are used.
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.front().substr(0, headerMagic.size()) != headerMagic) throw QLDocumentError::notAQuadFile();
    const std::vector<std::string> names = headerNames(lines.front());
    if (names.empty()) throw QLDocumentError::notAQuadFile();

    std::size_t nameLine = 0;
    for (; nameLine < lines.size(); ++nameLine) {
        // "# K curve" gives "k", so comment lines before the first channel are passed over.
        const std::string key = channelKey(lines[nameLine]);
        if (key == "k" || key == "mk") break;
    }
    if (nameLine == lines.size()) throw QLDocumentError::notAQuadFile();

    QLQuadFile file;
    for (std::size_t channel = 0; channel < names.size(); ++channel, nameLine += valuesPerChannel + 1) {
        if (nameLine >= lines.size()) break;
        const std::string_view name = trimmed(lines[nameLine], isPreviewSpace);
        // The test above keeps nameLine below the size, so this unsigned subtraction cannot wrap.
        if (lines.size() - nameLine - 1 < valuesPerChannel) break;
        std::vector<double> values;
        values.reserve(valuesPerChannel);
        for (std::size_t i = 1; i <= valuesPerChannel; ++i) {
            double v = 0;
            // An unreadable line adds nothing, which leaves the channel short and ends the loop
            // below.
            if (readQuadValue(trimmed(lines[nameLine + i], isPreviewSpaceOrNewline), v)) values.push_back(v);
        }
        if (values.size() < valuesPerChannel) break;
        std::string inkName = uppercased(channelKey(name));
        // A lone "#" or "# curve" has an empty key and takes the header name at the same index.
        if (inkName.empty()) inkName = names[channel];
        file.inkNames.push_back(std::move(inkName));
        file.curves.push_back(std::move(values));
    }
    if (file.curves.empty()) throw QLDocumentError::notAQuadFile();
    file.headerLine = std::string(lines.front());
    return file;
}

}  // namespace palomir
