/*
 * Filters a profile name one code point at a time into a queue curve name, so the length limit
 * never cuts a UTF-8 sequence in half.
 */
#include "printlayout/rip/qtr_curve_name.h"

#include <utf8proc.h>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

constexpr std::size_t maxCodePoints = 39;

// Letters of any script, decimal digits, the hyphen and the underscore.
bool kept(char32_t c) {
    return c == U'-' || c == U'_' || isLetter(c) ||
           utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
}

}  // namespace

std::string qtrCurveName(std::string_view profileName) {
    std::string name;
    std::size_t count = 0;
    for (char32_t c : codePoints(profileName)) {
        if (c == U' ') c = U'_';
        if (!kept(c)) continue;
        // Dropped characters do not use up the limit: of 45 code points with 5 dropped, the first
        // 39 kept ones are written and the 40th ends the loop.
        if (count++ == maxCodePoints) break;
        appendUtf8(name, c);
    }
    return name.empty() ? "VarnelChrome" : name;
}

}  // namespace palomir
