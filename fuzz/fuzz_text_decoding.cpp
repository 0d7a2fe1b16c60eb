// The text decoders, the line splitter and the locale-free date and number readers take
// bytes straight from files. The first byte picks the encoding; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/dates.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"

using namespace palomir;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr TextEncoding kEncodings[] = {
    TextEncoding::utf8,        TextEncoding::utf16,     TextEncoding::utf16LittleEndian, TextEncoding::utf16BigEndian,
    TextEncoding::windows1252, TextEncoding::isoLatin1, TextEncoding::macRoman};

constexpr DatePattern kPatterns[] = {DatePattern::logLine, DatePattern::secondsZone, DatePattern::fileStamp,
                                     DatePattern::isoMillisGMT, DatePattern::iso8601};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const TextEncoding encoding = kEncodings[data[0] % std::size(kEncodings)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto text = decodeText(bytes, encoding);
    if (encoding == TextEncoding::isoLatin1) require(text.has_value());
    if (text) {
        require(isValidUtf8(*text));
        // Single-byte encodings and explicit UTF-16 without a mark read back byte for byte.
        if (encoding == TextEncoding::windows1252 || encoding == TextEncoding::isoLatin1 ||
            encoding == TextEncoding::macRoman || encoding == TextEncoding::utf8)
            require(encodeText(*text, encoding) == std::string(bytes));
        for (const auto& line : splitLines(*text)) {
            require(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
            for (DatePattern p : kPatterns) {
                auto t = parseDate(line, p);
                if (!t || p == DatePattern::fileStamp) continue;
                // Written again in UTC, a parsed date reads back as the same instant (unless
                // the zone moved it out of the four-digit years).
                const std::string again = formatDate(*t, p, 0);
                if (again.size() > 4 && again[4] == '-' && again[0] != '-') require(parseDate(again, p) == t);
            }
            NumberParseOptions loose;
            loose.allowInfNan = true;
            (void)parseDouble(line, loose);
        }
    }
    return 0;
}
