#pragma once

#include <string>
#include <string_view>

namespace palomir {

// Diagnostics are read back as UTF-8 (crash reports, support archives): one stray byte,
// say from a Latin-1 file name, must not make a whole file unreadable. Invalid sequences
// become U+FFFD.
std::string repairUtf8(std::string_view bytes);

// repairUtf8, with each CR and LF replaced by one space, so one message stays one line.
std::string singleLineText(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool isWellFormedUtf8(std::string_view bytes);

}  // namespace palomir
