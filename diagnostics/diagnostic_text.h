#pragma once

#include <string>
#include <string_view>

namespace palomir {

// Diagnostics are read back as UTF-8 (crash reports, support archives): one stray byte,
// say from a Latin-1 file name, must not make a whole file unreadable, so texts go through
// repairedUtf8 (platform/foundation/unicode_text.h), which turns invalid sequences into U+FFFD.

// repairedUtf8, with each CR and LF replaced by one space, so one message stays one line.
std::string singleLineText(std::string_view text);

}  // namespace palomir
