#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace palomir {

using TimePoint = std::chrono::system_clock::time_point;

enum class DatePattern {
    logLine,       // "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ"  (offset "+01:00", "Z" at UTC)
    secondsZone,   // "yyyy-MM-dd HH:mm:ss ZZZZZ"
    fileStamp,     // "yyyy-MM-dd_HH-mm-ss"           (local time)
    isoMillisGMT,  // "yyyy-MM-dd'T'HH:mm:ss.SSSZ"   written in GMT as "+0000"
    iso8601,       // "yyyy-MM-ddTHH:mm:ssZ"         (UTC, internet date time)
    minutes,       // "yyyy-MM-dd HH:mm"             (local time)
};

// Formats in the given offset from UTC in seconds (nullopt: the machine's local zone).
// Milliseconds are truncated, never rounded.
std::string formatDate(TimePoint t, DatePattern pattern, std::optional<int> utcOffsetSeconds = std::nullopt);
// Strict: the whole text must match the pattern. Dates a TimePoint cannot hold
// (before 1678 or after 2261) are refused.
std::optional<TimePoint> parseDate(std::string_view text, DatePattern pattern);

}  // namespace palomir
