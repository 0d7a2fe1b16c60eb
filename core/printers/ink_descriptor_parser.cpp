/*
 * Turns an ink descriptor into a dictionary of settings and reads the list of gray inks out of it.
 * The constructor reads the bytes, decodes them to text and passes that to parseSettings, which
 * strips comments and blanks and keeps lines of the form key = value. InkDescriptorSettings takes
 * such a dictionary and looks the inks up by numbered keys. The lookups use lower-case keys, so
 * they rely on the lower-casing done while parsing.
 */
#include "core/printers/ink_descriptor_parser.h"

#include <algorithm>

#include "core/quad/quad_data_file.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// A byte-order mark decides; otherwise UTF-8 when valid, then Windows-1252, then Latin 1.
std::string decodeDescriptorText(std::string_view bytes) {
    // substr clamps to the length, so input shorter than the mark compares unequal instead of
    // reading past the end.
    auto startsWith = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
    std::optional<std::string> text;
    if (startsWith("\xEF\xBB\xBF"))
        text = decodeText(bytes.substr(3), TextEncoding::utf8);
    else if (startsWith("\xFF\xFE"))
        text = decodeText(bytes, TextEncoding::utf16LittleEndian);
    else if (startsWith("\xFE\xFF"))
        text = decodeText(bytes, TextEncoding::utf16BigEndian);
    else if (isValidUtf8(bytes))
        text = std::string(bytes);
    // Also reached when a mark was found but the text after it did not decode; the fallbacks then
    // take the bytes whole, mark included.
    if (!text) text = decodeText(bytes, TextEncoding::windows1252);
    if (!text) text = decodeText(bytes, TextEncoding::isoLatin1);
    return text.value_or(std::string());
}

// Splits once at "=", leaving out empty parts the way a split that omits empty
// pieces does: a leading "=" is no split at all.
std::vector<std::string_view> splitAtFirstEquals(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The loop ends once a part is stored, so "note = a=b" keeps "a=b" as its second part. "a="
    // and "=a" both give one part, which the caller rejects. The parts are views into s and live
    // no longer than its text.
    for (size_t i = 0; i < s.size() && parts.empty(); ++i) {
        if (s[i] != '=') continue;
        if (i > start) parts.push_back(s.substr(start, i - start));
        start = i + 1;
    }
    if (start < s.size()) parts.push_back(s.substr(start));
    return parts;
}

double parsedOrZero(const std::string& text) { return parseQuadValue(text).value_or(0.0); }

}  // namespace

// On failure the settings are present but empty, not absent, so a failed read shows in
// rawFileContents alone. The name is set before the try block and survives the error.
InkDescriptorParser::InkDescriptorParser(const std::filesystem::path& url) {
    fileName = url.filename().string();
    try {
        rawFileContents = decodeDescriptorText(readFile(url, inkDescriptorSizeLimit));
        settings = parseSettings(rawFileContents);
    } catch (const std::exception& error) {
        rawFileContents = std::string("Error reading file: ") + error.what();
        // The error text names the path, which may hold "="; it is no descriptor.
        settings = Settings();
    }
}

// Gives no dictionary for absent text and an empty one for text without a usable line. When a key
// appears twice, in whatever case, the later line wins.
std::optional<InkDescriptorParser::Settings> InkDescriptorParser::parseSettings(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    Settings result;
    for (std::string_view piece :
         splitLines(*text, {.carriageReturns = CarriageReturns::dropAtLineEnd, .dropEmptyLines = true})) {
        piece = trimWhiteSpaceAndNewlines(piece);
        // The comment is cut before the split, so an "=" behind "#" cannot make a setting. Without
        // a "#", find gives npos and substr keeps the whole piece.
        piece = piece.substr(0, piece.find('#'));
        piece = trimAscii(piece, kAsciiBlanks);
        if (piece.empty()) continue;
        auto parts = splitAtFirstEquals(piece);
        if (parts.size() != 2) continue;
        std::string key = lowerCased(trimAscii(parts[0], kAsciiBlanks));
        std::string value(trimAscii(parts[1], kAsciiBlanks));
        // Accepts a decimal comma: "45,5" is stored as "45.5". The replacement covers text values
        // too, the printer name included.
        std::replace(value.begin(), value.end(), ',', '.');
        // Ink names must be lower-cased like the keys, because readGrayInks joins them into keys:
        // "K" becomes "k" and finds "limit_k".
        if (key != "printer") value = lowerCased(value);
        if (!value.empty()) result[key] = std::move(value);
    }
    return result;
}

InkDescriptorSettings::InkDescriptorSettings(InkDescriptorParser::Settings settings_) : settings(std::move(settings_)) {
    // Has to follow the move into the member, since readGrayInks reads the member. The toner and
    // curve fields stay empty here.
    grayInks = readGrayInks();
}

std::vector<InkSetting> InkDescriptorSettings::readGrayInks() const {
    // Returns a pointer into the map, or null when the key is missing, which lets callers tell a
    // missing setting from one that does not parse.
    auto setting = [&](const std::string& key) -> const std::string* {
        auto it = settings.find(key);
        return it == settings.end() ? nullptr : &it->second;
    };
    // Stays 0, giving no inks, when the count is missing or is not an integer.
    long long count = 0;
    if (const auto* text = setting("n_of_gray_parts")) count = parseInteger(*text).value_or(0);
    // Each listed ink needs a setting of its own, so more inks than settings cannot be real.
    count = std::clamp<long long>(count, 0, static_cast<long long>(settings.size()));
    const std::string* defaultLimitText = setting("default_ink_limit");
    std::string defaultLimit = defaultLimitText ? *defaultLimitText : "0";

    std::vector<InkSetting> inks;
    for (long long i = 1; i <= count; ++i) {
        const std::string* ink = setting("gray_ink_" + std::to_string(i));
        // A gap does not shift the numbering: ink 3 still takes gray_val_3 when ink 2 is missing.
        if (!ink) continue;
        // The default applies only when the ink has no limit of its own; a limit that is there but
        // does not parse becomes 0, not the default.
        const std::string* limitText = setting("limit_" + *ink);
        const std::string* valueText = setting("gray_val_" + std::to_string(i));
        inks.push_back(
            {*ink, parsedOrZero(limitText ? *limitText : defaultLimit), parsedOrZero(valueText ? *valueText : "0")});
    }
    return inks;
}

}  // namespace palomir
