/*
 * Orders names in three passes, each used only when the one before finds no difference: without
 * case and marks, without case, then the raw bytes.
 */
#include "platform/foundation/standard_compare.h"

#include <utf8proc.h>

#include <string>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Walks both texts together. Where both have a digit, the whole runs are compared; elsewhere
// single bytes decide.
std::strong_ordering numericAware(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            std::string_view x = a.substr(i, ie - i), y = b.substr(j, je - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            // Without leading zeros the longer run is the larger number, so 900 comes before 1000.
            // No run is converted to an integer, so none can overflow.
            if (x.size() != y.size()) return x.size() <=> y.size();
            if (auto c = x.compare(y); c != 0) return c <=> 0;
            i = ie;
            j = je;
            continue;
        }
        // UTF-8 byte order is code-point order.
        auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca <=> cb;
        ++i;
        ++j;
    }
    // One text has run out, so the one with bytes left is greater: "a" comes before "a1".
    return (a.size() - i) <=> (b.size() - j);
}

}  // namespace

std::strong_ordering standardCompare(std::string_view a, std::string_view b) {
    constexpr int folded = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    constexpr int stripped = folded | UTF8PROC_STRIPMARK;
    if (auto c = numericAware(utf8procMapped(a, stripped), utf8procMapped(b, stripped)); c != 0) return c;
    if (auto c = numericAware(utf8procMapped(a, folded), utf8procMapped(b, folded)); c != 0) return c;
    if (auto c = a.compare(b); c != 0) return c <=> 0;
    return std::strong_ordering::equal;
}

}  // namespace palomir
