/*
 * Orders two names by up to two comparisons of mapped text, the second run only to break a tie in
 * the first.
 */
#include "platform/foundation/case_insensitive_compare.h"

#include <utf8proc.h>
#include <string>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// The bytes compare as unsigned values, so non-ASCII text sorts after ASCII.
std::weak_ordering byCodePoint(const std::string& a, const std::string& b) {
    // UTF-8 byte order is code-point order.
    int c = a.compare(b);
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b) {
    // Composing makes decomposed and precomposed forms of a letter equal.
    constexpr int folded = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    constexpr int stripped = folded | UTF8PROC_STRIPMARK;
    auto primary = byCodePoint(utf8procMapped(a, stripped), utf8procMapped(b, stripped));
    // "e" and "é" tie here as "e"; the next comparison puts "e" first.
    if (primary != std::weak_ordering::equivalent) return primary;
    return byCodePoint(utf8procMapped(a, folded), utf8procMapped(b, folded));
}

}  // namespace palomir
