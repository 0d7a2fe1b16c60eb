#include "platform/foundation/case_insensitive_compare.h"

#include <utf8proc.h>
#include <cstdlib>
#include <string>

namespace palomir {

namespace {

std::string mapped(std::string_view text, int options) {
    utf8proc_uint8_t* out = nullptr;
    auto length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &out, static_cast<utf8proc_option_t>(options));
    if (length < 0) return std::string(text);
    std::string result(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
    std::free(out);
    return result;
}

std::weak_ordering byCodePoint(const std::string& a, const std::string& b) {
    // UTF-8 byte order is code-point order.
    int c = a.compare(b);
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b) {
    constexpr int folded = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    constexpr int stripped = folded | UTF8PROC_STRIPMARK;
    auto primary = byCodePoint(mapped(a, stripped), mapped(b, stripped));
    if (primary != std::weak_ordering::equivalent) return primary;
    return byCodePoint(mapped(a, folded), mapped(b, folded));
}

}  // namespace palomir
