/*
 * Builds a profile name of limited length from a free-form name and a suffix that is appended
 * unchanged. The name is reduced to ASCII letters, digits and separators, known words are
 * abbreviated, and only if it is still too long are vowels dropped, then words cut to three
 * letters, then the whole text truncated. Each stage runs only as far as needed to fit.
 */
#include "predictor/engine/short_profile_name.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// Grapheme clusters; an invalid byte counts as one character.
std::size_t characterCount(std::string_view text) { return graphemes(text).size(); }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr std::string_view kSeparators = "-_";
bool isSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }
bool isVowel(char c) {
    switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U': return true;
    default: return false;
    }
}
// Resumes after the inserted text, so one pass can leave new matches behind: "___" becomes "__".
// Callers collapsing runs therefore repeat it until none remain.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// ASCII-only, case-insensitive.
void replaceAllIgnoringCase(std::string& text, std::string_view from, std::string_view to) {
    const std::string needle = asciiLowerCased(from);
    std::size_t pos = 0;
    for (;;) {
        // Lowering ASCII letters keeps every byte in place, so a position found in the lowered
        // copy is valid in the text itself. The copy is remade each round because the text has
        // changed.
        pos = asciiLowerCased(text).find(needle, pos);
        if (pos == std::string::npos) return;
        text.replace(pos, needle.size(), to);
        pos += to.size();
    }
}

// Holds one more word than separators, keeping empty words, so joined() restores the text exactly:
// "a-b_c" gives three words with '-' and '_' between them.
struct Words {
    std::vector<std::string> words;
    std::vector<char> separators;

    explicit Words(const std::string& text) {
        std::string current;
        for (char c : text) {
            if (isSeparator(c)) {
                words.push_back(current);
                separators.push_back(c);
                current.clear();
            } else {
                current.push_back(c);
            }
        }
        words.push_back(current);
    }
    std::string joined() const {
        std::string text = words.front();
        for (std::size_t i = 0; i < separators.size(); ++i) {
            text.push_back(separators[i]);
            text += words[i + 1];
        }
        return text;
    }
};

// The first letter is ignored because shortening always keeps it; counting it would make the vowel
// loop below pick the same word forever.
bool hasVowelAfterFirst(const std::string& word) {
    return word.size() > 1 && std::any_of(word.begin() + 1, word.end(), isVowel);
}

// The longest candidate, the earliest of equally long ones; -1 when none.
template <class Predicate>
int longest(const std::vector<std::string>& words, Predicate candidate) {
    int best = -1;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (candidate(words[i]) && (best < 0 || words[i].size() > words[static_cast<std::size_t>(best)].size()))
            best = static_cast<int>(i);
    return best;
}

}  // namespace

std::string makeShortProfileName(std::string_view name, std::string_view suffix) {
    const std::size_t suffixLength = characterCount(suffix);
    // A 7-character suffix leaves 33 for the name. From 39 characters on the budget is 1, which
    // also keeps the unsigned subtraction from wrapping.
    const std::size_t budget = suffixLength + 2 > 40 ? 1 : 40 - suffixLength;

    std::string text;
    for (char c : foldedDiacritics(name)) {
        if (isAsciiLetter(c) || isAsciiDigit(c) || isSeparator(c))
            text.push_back(c);
        else if (c == ' ' || c == '.')
            text.push_back('_');
    }
    while (text.find("__") != std::string::npos) replaceAll(text, "__", "_");
    while (text.find("--") != std::string::npos) replaceAll(text, "--", "-");
    text = std::string(trimAscii(text, kSeparators));
    // Guarantees a first character for the front() call below.
    if (text.empty()) text = "Profile";
    // Runs before the split into words, because two of these spellings contain a separator. A
    // space has already become '_', so "Umbra Pro" matches as well.
    replaceAllIgnoringCase(text, "umbra_pro", "UBP");
    replaceAllIgnoringCase(text, "umbra-pro", "UBP");
    replaceAllIgnoringCase(text, "umbrapro", "UBP");
    replaceAllIgnoringCase(text, "hahnemuhle", "Hahn");
    // After trimming, only a digit can fail this test: "42 Rag" has become "42_Rag" and ends as
    // "Q42_Rag".
    if (!isAsciiLetter(text.front())) text.insert(text.begin(), 'Q');

    Words words(text);
    for (auto& word : words.words) {
        const auto l = asciiLowerCased(word);
        if (l == "matte")
            word = "MK";
        else if (l == "gloss" || l == "glossy")
            word = "PK";
    }

    auto fits = [&] { return words.joined().size() <= budget; };
    if (!fits()) {
        for (;;) {
            // Strips one word per round, longest first, so shorter words stay readable if that is
            // enough: "Luster" becomes "Lstr". A stripped word no longer qualifies, so the loop
            // ends.
            const int i =
                longest(words.words, [](const std::string& w) { return w.size() >= 4 && hasVowelAfterFirst(w); });
            if (i < 0) break;
            auto& word = words.words[static_cast<std::size_t>(i)];
            std::string shortened(1, word.front());
            for (std::size_t k = 1; k < word.size(); ++k)
                if (!isVowel(word[k])) shortened.push_back(word[k]);
            word = shortened;
            if (fits()) break;
        }
        while (!fits()) {
            // Words containing digits are cut only once no digit-free word of four or more letters
            // is left, so "Brshd" shrinks to "Brs" before "Smth300" is touched.
            const bool digitFree = std::any_of(words.words.begin(), words.words.end(), [](const std::string& w) {
                return w.size() >= 4 && std::none_of(w.begin(), w.end(), isAsciiDigit);
            });
            const int i = longest(words.words, [&](const std::string& w) {
                return w.size() >= 4 && (!digitFree || std::none_of(w.begin(), w.end(), isAsciiDigit));
            });
            if (i < 0) break;
            words.words[static_cast<std::size_t>(i)].resize(3);
        }
    }
    text = words.joined();
    // Many short words can still exceed the budget. With a budget of 4, "Abc_Def" is cut to
    // "Abc_", and the trim below removes the dangling separator.
    if (text.size() > budget) text.resize(budget);
    return std::string(trimAscii(text, kSeparators)) + std::string(suffix);
}

}  // namespace palomir
