#pragma once

#include <string>
#include <string_view>

namespace palomir {

// Removes Unicode space separators (category Zs) and tabs at both ends; never line breaks.
std::string trimSpacesAndTabs(std::string_view text);
// Removes white space and line breaks at both ends (Zs, Zl, Zp, U+0009 to U+000D, U+0085).
std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace palomir
