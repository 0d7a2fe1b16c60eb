/*
 * Flattens text to a single line of valid UTF-8; a CRLF pair becomes two spaces.
 */
#include "diagnostics/diagnostic_text.h"

#include "platform/foundation/unicode_text.h"

namespace palomir {

std::string singleLineText(std::string_view text) {
    std::string out = repairedUtf8(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

}  // namespace palomir
