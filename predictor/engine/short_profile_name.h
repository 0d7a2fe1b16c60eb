#pragma once

#include <string>
#include <string_view>

namespace palomir {

// A QuadToneRIP-safe name for a profile: a letter first, then letters, digits, "-" or "_",
// ending with the suffix and at most 40 characters long while the suffix has at most 39.
// Accents fold, separators become "_", known paper and ink words shorten, then vowels go
// and long words are cut, and last the whole is cut. Never fails.
std::string makeShortProfileName(std::string_view name, std::string_view suffix);

}  // namespace palomir
