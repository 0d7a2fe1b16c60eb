/*
 * Holds the table of ink codes with their words, and the two steps that lead from a curve comment
 * to a word: channelName takes the code out of the comment, and inkWord looks that code up. The
 * lookup map is filled from the table on first use, so a new ink is added in the table alone.
 */
#include "core/quad/ink_code_words.h"

#include <map>

#include "platform/foundation/unicode_text.h"

namespace palomir {

const std::vector<std::pair<std::string, std::string>>& inkCodeWords() {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"K", "Black"},
        {"PK", "Black"},
        {"MK", "MatteBlack"},
        {"C", "Cyan"},
        {"LC", "LightCyan"},
        {"M", "Magenta"},
        {"LM", "LightMagenta"},
        {"Y", "Yellow"},
        {"DY", "DarkYellow"},
        {"LK", "LightBlack"},
        {"LLK", "LightLightBlack"},
        {"OR", "Orange"},
        {"GR", "Green"},
        {"V", "Violet"},
        {"R", "Red"},
        {"B", "Blue"},
        {"GL", "Gloss"},
    };
    return pairs;
}

std::optional<std::string> inkWord(std::string_view code) {
    // The transparent comparator lets find take a string_view without making a string. If a code
    // were listed twice, its first pair would win.
    static const std::map<std::string, std::string, std::less<>> words(inkCodeWords().begin(), inkCodeWords().end());
    auto it = words.find(code);
    if (it == words.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> channelName(std::string_view comment) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    comment = trimAsciiStart(comment, " \t#");
    if (comment.empty()) return std::nullopt;
    std::vector<std::string_view> words;
    size_t pos = 0;
    // Two words decide the result, so the rest of the comment is not read.
    while (pos < comment.size() && words.size() < 2) {
        while (pos < comment.size() && isBlank(comment[pos])) ++pos;
        size_t start = pos;
        while (pos < comment.size() && !isBlank(comment[pos])) ++pos;
        // Trailing blanks leave an empty piece at the end, which must not count as a word.
        if (pos > start) words.push_back(comment.substr(start, pos - start));
    }
    if (words.size() < 2 || lowerCased(words[1]) != "curve") return std::nullopt;
    return std::string(words[0]);
}

}  // namespace palomir
