#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palomir {

// The one name rule for curves, profiles and RIP curve sets: an ASCII letter first,
// then ASCII letters, digits, "-" or "_", at most 40 characters.
//
// "Characters" are user-perceived characters (grapheme clusters, CR LF being one);
// "whitespace" is blank, tab and the other Unicode space separators, never a line break.
// Bytes that are not UTF-8 count as one character each.

// The channel label of a .quad marker line: "# K Curve" gives "K"; nothing when empty.
std::optional<std::string> curveLabel(std::string_view fromQuadComment);

// Any text made into a name that passes isValidProfileName. Never empty.
std::string sanitizedProfileName(std::string_view text);

bool isValidProfileName(std::string_view name);

}  // namespace palomir
