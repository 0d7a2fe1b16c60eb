/*
 * Converts between time points and date text in a fixed set of patterns. Both directions take
 * separators and optional parts from the same PatternShape, so a change there affects writing and
 * reading alike. Formatting shifts the instant by the zone offset and splits the result into
 * calendar fields; parsing reads the fields strictly, checks their ranges and takes the offset off
 * again. The C library is asked only for the local zone.
 */
#include "platform/foundation/dates.h"

#include <time.h>

#include <cstdint>
#include <cstdio>

namespace palomir {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm), so that
// neither formatting nor parsing depends on the C library's zone or locale state.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division rounds toward zero, so negative years are
    // shifted first to round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 gives
    // 584388 and doe is 135080, which add up to 719468, so the result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second, millisecond;
};

// The inverse of daysFromCivil, with the time of day added. The caller adds any zone offset
// beforehand, since the fields come out as UTC.
Civil civilFromMillis(std::int64_t ms) {
    // Rounds down, so that the rest is never negative: -1 ms gives day -1 and rest 86399999, which
    // is 23:59:59.999 on 1969-12-31.
    std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    std::int64_t rest = ms - days * 86400000;
    Civil c{};
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
    // era, 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 306 of such a year gives mp 10 and day 1, which is January
    // 1.
    const unsigned mp = (5 * doy + 2) / 153;
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    c.year = static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2);
    c.hour = static_cast<unsigned>(rest / 3600000);
    c.minute = static_cast<unsigned>(rest / 60000 % 60);
    c.second = static_cast<unsigned>(rest / 1000 % 60);
    c.millisecond = static_cast<unsigned>(rest % 1000);
    return c;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be known to be 1 to 12, as it indexes the table.
unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Milliseconds since the epoch, floored so that times before 1970 truncate the same way.
std::int64_t floorMillis(TimePoint t) { return std::chrono::floor<milliseconds>(t.time_since_epoch()).count(); }

// Seconds east of UTC at that instant, so a summer date gets its summer offset whatever the season
// now. Zero when the C library cannot convert the time.
int localOffsetAt(TimePoint t) {
    time_t secs = static_cast<time_t>(std::chrono::floor<seconds>(t.time_since_epoch()).count());
    struct tm local {};
    if (!localtime_r(&secs, &local)) return 0;
    return static_cast<int>(local.tm_gmtoff);
}

// A system-clock time point counts nanoseconds, which spans the years 1678 to 2262;
// a date outside that span is refused rather than wrapped around.
std::optional<TimePoint> timePointFromMillis(std::int64_t ms) {
    constexpr std::int64_t kLimit = std::chrono::duration_cast<milliseconds>(TimePoint::duration::max()).count();
    // Both ends are excluded, so the conversion to the finer unit below cannot overflow.
    if (ms >= kLimit || ms <= -kLimit) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(milliseconds(ms)));
}

enum class ZoneStyle { colon, compact, zOrColon };

std::string zoneText(int offset, ZoneStyle style) {
    if (offset == 0 && style == ZoneStyle::zOrColon) return "Z";
    char sign = offset < 0 ? '-' : '+';
    // The sign is written separately, so hours and minutes come from the absolute value: -12600
    // gives "-03:30".
    int a = offset < 0 ? -offset : offset;
    char buf[16];
    if (style == ZoneStyle::compact)
        std::snprintf(buf, sizeof buf, "%c%02d%02d", sign, a / 3600, a / 60 % 60);
    else
        std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, a / 3600, a / 60 % 60);
    return buf;
}

// A strict reader over the text: every call consumes exactly what the pattern says.
struct Reader {
    std::string_view s;
    size_t i = 0;
    // Once false it stays false, so a caller can read several fields in a row and check once at
    // the end.
    bool ok = true;

    unsigned digits(size_t count) {
        unsigned v = 0;
        for (size_t k = 0; k < count; ++k) {
            if (i >= s.size() || s[i] < '0' || s[i] > '9') {
                ok = false;
                return 0;
            }
            v = v * 10 + static_cast<unsigned>(s[i++] - '0');
        }
        return v;
    }
    void literal(char c) {
        if (i >= s.size() || s[i] != c)
            ok = false;
        else
            ++i;
    }
    bool peek(char c) const { return i < s.size() && s[i] == c; }
    bool atEnd() const { return i == s.size(); }

    // "Z", "+hh:mm" (colon styles) or "+hhmm" (compact).
    std::optional<int> zone(ZoneStyle style) {
        if (style != ZoneStyle::compact && peek('Z')) {
            ++i;
            return 0;
        }
        // An offset must start with a sign. "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds.
        int sign;
        if (peek('+'))
            sign = 1;
        else if (peek('-'))
            sign = -1;
        else
            return std::nullopt;
        ++i;
        unsigned h = digits(2);
        if (style != ZoneStyle::compact) literal(':');
        unsigned m = digits(2);
        if (!ok || h > 23 || m > 59) return std::nullopt;
        return sign * static_cast<int>(h * 3600 + m * 60);
    }
};

// What distinguishes one pattern from another. An absent zone means that the text names none and
// is read back as local time.
struct PatternShape {
    char dateTimeSeparator;
    char timeSeparator;
    bool millis;
    bool zoneBlank;  // a blank before the zone
    std::optional<ZoneStyle> zone;
    bool seconds = true;
};

PatternShape shapeOf(DatePattern p) {
    switch (p) {
    case DatePattern::logLine: return {' ', ':', true, true, ZoneStyle::zOrColon};
    case DatePattern::secondsZone: return {' ', ':', false, true, ZoneStyle::zOrColon};
    case DatePattern::fileStamp: return {'_', '-', false, false, std::nullopt};
    case DatePattern::isoMillisGMT: return {'T', ':', true, false, ZoneStyle::compact};
    case DatePattern::iso8601: return {'T', ':', false, false, ZoneStyle::zOrColon};
    // The last value turns off the seconds, which the other patterns leave on.
    case DatePattern::minutes: return {' ', ':', false, false, std::nullopt, false};
    }
    // A pattern without a case above has seconds but no zone, as in "2024-01-02 03:04:05".
    return {' ', ':', false, false, std::nullopt};
}

}  // namespace

// An explicit offset wins over the pattern's own choice, which is UTC for the two ISO patterns and
// the local zone for the rest.
std::string formatDate(TimePoint t, DatePattern pattern, std::optional<int> utcOffsetSeconds) {
    const PatternShape shape = shapeOf(pattern);
    int offset;
    if (utcOffsetSeconds)
        offset = *utcOffsetSeconds;
    else if (pattern == DatePattern::isoMillisGMT || pattern == DatePattern::iso8601)
        offset = 0;
    else
        offset = localOffsetAt(t);

    // Adding the offset to the instant makes the UTC split yield the wall-clock fields of that
    // zone.
    const Civil c = civilFromMillis(floorMillis(t) + std::int64_t{offset} * 1000);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u%c%02u%c%02u", static_cast<long long>(c.year), c.month,
                          c.day, shape.dateTimeSeparator, c.hour, shape.timeSeparator, c.minute);
    std::string out(buf, static_cast<size_t>(n));
    if (shape.seconds) {
        std::snprintf(buf, sizeof buf, "%c%02u", shape.timeSeparator, c.second);
        out += buf;
    }
    if (shape.millis) {
        std::snprintf(buf, sizeof buf, ".%03u", c.millisecond);
        out += buf;
    }
    if (shape.zone) {
        if (shape.zoneBlank) out += ' ';
        out += zoneText(offset, *shape.zone);
    }
    return out;
}

// Gives nothing unless the entire text fits the pattern; blanks or other characters after the date
// are refused too.
std::optional<TimePoint> parseDate(std::string_view text, DatePattern pattern) {
    const PatternShape shape = shapeOf(pattern);
    Reader r{text};
    const unsigned year = r.digits(4);
    r.literal('-');
    const unsigned month = r.digits(2);
    r.literal('-');
    const unsigned day = r.digits(2);
    r.literal(shape.dateTimeSeparator);
    const unsigned hour = r.digits(2);
    r.literal(shape.timeSeparator);
    const unsigned minute = r.digits(2);
    unsigned second = 0;
    if (shape.seconds) {
        r.literal(shape.timeSeparator);
        second = r.digits(2);
    }
    unsigned millis = 0;
    if (shape.millis) {
        r.literal('.');
        millis = r.digits(3);
    }
    std::optional<int> offset;
    if (shape.zone) {
        if (shape.zoneBlank) r.literal(' ');
        if (!r.ok) return std::nullopt;
        offset = r.zone(*shape.zone);
        if (!offset) return std::nullopt;
    }
    if (!r.ok || !r.atEnd()) return std::nullopt;
    // The month is tested before daysInMonth uses it. February 29 passes only in a leap year, and
    // a leap second written as 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    if (!offset) {
        // File stamps and minute dates are in the machine's local zone.
        struct tm local {};
        local.tm_year = static_cast<int>(year) - 1900;
        local.tm_mon = static_cast<int>(month) - 1;
        local.tm_mday = static_cast<int>(day);
        local.tm_hour = static_cast<int>(hour);
        local.tm_min = static_cast<int>(minute);
        local.tm_sec = static_cast<int>(second);
        // A negative value lets mktime decide whether daylight saving time applies on that date.
        local.tm_isdst = -1;
        const time_t secs = mktime(&local);
        return timePointFromMillis(static_cast<std::int64_t>(secs) * 1000);
    }
    const std::int64_t days = daysFromCivil(year, month, day);
    // The fields are wall-clock time, so the offset is subtracted to reach UTC: 01:00 at +01:00 on
    // 1970-01-01 gives 3600 - 3600 = 0.
    const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - *offset;
    return timePointFromMillis(secs * 1000 + millis);
}

}  // namespace palomir
