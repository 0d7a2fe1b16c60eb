/*
 * Takes raw bytes to UTF-8 text, text to lines, and a first line or file name to a format token,
 * and words the message for a line no format matches. decodeText tries encodings from the most
 * certain sign to the least: byte-order mark, share of zero bytes, valid UTF-8, then the
 * single-byte sets. decodesAsItStands repeats its early tests so that a caller can skip the copy,
 * and the two must stay in step. The first-line checks are plain prefix tests, apart from the
 * number test.
 */
#include "measurements/measurement_text.h"

#include "measurements/readers/measurement_formats.h"
#include "measurements/text_fields.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using measurement_text::startsWith;

namespace RegularExpressionChecks {

bool cgats(std::string_view line) { return startsWith(line, "CGATS"); }
bool lgoRowLength(std::string_view line) { return startsWith(line, "LGOROWLENGTH"); }
bool beginDataFormat(std::string_view line) { return startsWith(line, "BEGIN_DATA_FORMAT"); }
bool cti3(std::string_view line) { return startsWith(line, "CTI3"); }
bool gray(std::string_view line) { return startsWith(line, "GRAY"); }
bool leadingNumber(std::string_view line) {
    if (startsWith(line, "1")) return true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Writing i + 2 < size avoids the unsigned wrap that size - 2 would give on a line shorter
    // than two characters. "D 21.5" matches at "21.", while "2.5" does not, having one digit
    // before the point.
    for (size_t i = 0; i + 2 < line.size(); ++i) {
        if (digit(line[i]) && digit(line[i + 1]) && (line[i + 2] == '.' || line[i + 2] == ',')) return true;
    }
    return false;
}
bool name(std::string_view line) { return startsWith(line, "Name"); }
bool qtrLinearizeData(std::string_view line) { return startsWith(line, "QTR-Linearize-Data"); }
bool qtrCreateICC(std::string_view line) { return startsWith(line, "QTR-Create-ICC"); }
bool lStar(std::string_view line) { return startsWith(line, "L*"); }
bool patch(std::string_view line) { return startsWith(line, "Patch"); }
bool density(std::string_view line) { return startsWithIgnoringAsciiCase(line, "density"); }
bool productHeader(std::string_view line) { return startsWith(line, "Palomir"); }

}  // namespace RegularExpressionChecks

namespace MeasurementText {

bool looksLikeUnmarkedUTF16(std::string_view bytes) {
    if (bytes.size() < 4) return false;
    size_t zeros = 0;
    for (char c : bytes)
        if (c == 0) ++zeros;
    // True when at least a fifth of the bytes are zero: "1.23" in UTF-16 is 8 bytes with 4 zeros,
    // and 20 >= 8. One stray NUL in a long single-byte text stays below that, so the text is not
    // taken for UTF-16.
    return zeros * 5 >= bytes.size();
}

namespace {
std::optional<std::string> decodeUtf16(std::string_view bytes, TextEncoding order) {
    // UTF-16 units are two bytes each, so an odd length cannot be whole text.
    if (bytes.size() % 2 != 0) return std::nullopt;
    return palomir::decodeText(bytes, order);
}
}  // namespace

bool decodesAsItStands(std::string_view bytes) {
    // A false answer means that decodeText must be asked, not that the bytes will change: five
    // bytes with one NUL fail here, yet their odd length rules out UTF-16 and decodeText goes on
    // to its UTF-8 test.
    return !bytes.empty() && !startsWith(bytes, "\xEF\xBB\xBF") && !startsWith(bytes, "\xFF\xFE") &&
           !startsWith(bytes, "\xFE\xFF") && !looksLikeUnmarkedUTF16(bytes) && isValidUtf8(bytes);
}

std::optional<std::string> decodeText(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        auto rest = bytes.substr(3);
        // A mark settles the encoding: if the rest does not fit it, the text is refused and no
        // other encoding is tried.
        if (!isValidUtf8(rest)) return std::nullopt;
        return std::string(rest);
    }
    if (startsWith(bytes, "\xFF\xFE")) return decodeUtf16(bytes.substr(2), TextEncoding::utf16LittleEndian);
    if (startsWith(bytes, "\xFE\xFF")) return decodeUtf16(bytes.substr(2), TextEncoding::utf16BigEndian);
    if (looksLikeUnmarkedUTF16(bytes)) {
        // ASCII characters have their zero byte first in big-endian order, at even offsets ("1" is
        // 00 31), and second in little-endian order. A tie is read as little-endian.
        size_t evenZeros = 0, oddZeros = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == 0) (i % 2 == 0 ? evenZeros : oddZeros) += 1;
        auto decoded =
            decodeUtf16(bytes, oddZeros < evenZeros ? TextEncoding::utf16BigEndian : TextEncoding::utf16LittleEndian);
        // Without a mark UTF-16 is only a guess, so a failed decoding falls through to the
        // encodings below.
        if (decoded) return decoded;
    }
    // Must come before the single-byte sets, which would read the two UTF-8 bytes of one accented
    // letter as two characters.
    if (isValidUtf8(bytes)) return std::string(bytes);
    if (auto text = palomir::decodeText(bytes, TextEncoding::windows1252)) return text;
    return palomir::decodeText(bytes, TextEncoding::isoLatin1);
}

std::vector<std::string> lines(std::string_view text, bool removingSpaces) {
    const LineSplitting how{
        .breaks = LineBreaks::newlines, .carriageReturns = CarriageReturns::keep, .keepEmptyLastLine = true};
    // The text is copied only when it has spaces to lose.
    if (!removingSpaces || text.find(' ') == std::string_view::npos) return splitLines(text, how);
    std::string kept(text);
    // Only the space character goes; tabs stay, so "a b\tc" becomes "ab\tc". Line breaks are
    // untouched, so line n is the same line with or without its spaces.
    std::erase(kept, ' ');
    return splitLines(kept, how);
}

std::optional<std::string> formatToken(const std::optional<std::string>& firstLine,
                                       const std::optional<std::string>& fileName) {
    // The pointer is null when no format matches, which becomes an empty optional.
    if (const MeasurementFormat* format = recognisedMeasurementFormat(firstLine, fileName)) return format->token;
    return std::nullopt;
}

std::string unrecognizedFirstLineSentence(std::string_view firstLine) {
    auto trimmed = trimWhiteSpaceAndNewlines(firstLine);
    std::string description;
    if (trimmed.empty()) {
        description = "an empty line";
    } else {
        constexpr size_t limit = 60;
        const auto clusters = graphemes(trimmed);
        const bool more = clusters.size() > limit;
        // Cuts where the 61st cluster starts, so a letter and its combining marks are not parted.
        // A line of exactly 60 clusters is quoted whole, without an ellipsis. The pointer
        // difference relies on the clusters being views into trimmed.
        const auto head = more ? trimmed.substr(0, size_t(clusters[limit].data() - trimmed.data())) : trimmed;
        description = "\u201C" + std::string(head) + (more ? "\u2026" : "") + "\u201D";
    }
    return "The first line of the file is " + description +
           ", which is not the start of any measurement format the app reads.";
}

std::string unrecognizedFirstLineMessage(std::string_view firstLine) {
    return unrecognizedFirstLineSentence(firstLine) +
           "\n\nFiles from i1Profiler, Argyll, "
           "SpyderPrint, ColorMunki, the Scanned Target Reader and the QTR tools are recognized by their own "
           "headers. A hand-typed list of densitometer readings must begin with the word Density on a line of its "
           "own, followed by one reading per line from lightest to darkest.\n\nIf this file came from measuring "
           "software, choose Help \u25B8 Report a Problem\u2026 and attach it.";
}

}  // namespace MeasurementText

}  // namespace palomir
