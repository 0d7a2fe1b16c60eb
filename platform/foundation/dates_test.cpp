/*
 * Checks that formatDate and parseDate undo each other for fixed instants, and that the text
 * follows the chosen zone but never the locale. Instants are built by at() from milliseconds since
 * 1970. The kFormats table drives both the round trip and the locale comparison, so both see the
 * same rows. Zone and locale belong to the whole process: ScopedZone restores the zone on leaving
 * its test, and the locale test sets "C" again at its end.
 */
#include "platform/foundation/dates.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <time.h>

#include "platform/foundation/numbers.h"
#include "platform/foundation/process_runner.h"

namespace palomir {
namespace {

using namespace std::chrono;

// The clock's tick need not be a millisecond, so the count is cast to the TimePoint's own duration
// first.
TimePoint at(std::int64_t millis) { return TimePoint(duration_cast<TimePoint::duration>(milliseconds(millis))); }

// 2024-03-05 14:07:09.987 UTC
constexpr std::int64_t kInstant = 1709647629987;

// Sets a zone for the test (POSIX rule, so no zone database is needed) and restores the old one.
class ScopedZone {
public:
    // Copies the old value before setenv, which may invalidate the pointer getenv returned. tzset
    // then makes the C library take up the new rule.
    explicit ScopedZone(const char* tz) {
        if (const char* old = getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedZone() {
        // An unset TZ and an empty one mean different zones to the C library, so a variable that
        // was absent is removed again rather than set to "".
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

struct FormatCase {
    DatePattern pattern;
    // Seconds east of UTC, negative to the west; nullopt passes no offset.
    std::optional<int> offset;
    const char* text;
};

// Each row is kInstant in another form. An offset of -(5 * 3600 + 30 * 60) is -19800 seconds,
// which takes 14:07:09 back to 08:37:09. The local-time patterns fileStamp and minutes are checked
// under a ScopedZone further down. The locale test joins these rows in order into one literal, so
// a row added, removed or moved here changes that literal too.
const FormatCase kFormats[] = {
    {DatePattern::logLine, 3600, "2024-03-05 15:07:09.987 +01:00"},
    {DatePattern::logLine, 0, "2024-03-05 14:07:09.987 Z"},
    {DatePattern::logLine, -(5 * 3600 + 30 * 60), "2024-03-05 08:37:09.987 -05:30"},
    {DatePattern::secondsZone, 3600, "2024-03-05 15:07:09 +01:00"},
    {DatePattern::secondsZone, 0, "2024-03-05 14:07:09 Z"},
    {DatePattern::isoMillisGMT, std::nullopt, "2024-03-05T14:07:09.987+0000"},
    {DatePattern::iso8601, std::nullopt, "2024-03-05T14:07:09Z"},
    {DatePattern::iso8601, 7200, "2024-03-05T16:07:09+02:00"},
};

TEST(Dates, FormatsAndParsesBackEveryPattern) {
    for (const auto& c : kFormats) {
        EXPECT_EQ(formatDate(at(kInstant), c.pattern, c.offset), c.text);
        auto back = parseDate(c.text, c.pattern);
        // Stops the test here on a refusal, because the optional is dereferenced below.
        ASSERT_TRUE(back) << c.text;
        // Patterns without milliseconds lose the .987, so their text reads back as kInstant - 987,
        // the start of that second.
        const bool hasMillis = c.pattern == DatePattern::logLine || c.pattern == DatePattern::isoMillisGMT;
        EXPECT_EQ(*back, at(hasMillis ? kInstant : kInstant - 987)) << c.text;
    }
}

TEST(Dates, MillisecondsAreTruncatedNeverRounded) {
    const TimePoint almost = at(kInstant) + microseconds(999);  // .987999
    EXPECT_EQ(formatDate(almost, DatePattern::logLine, 0), "2024-03-05 14:07:09.987 Z");
    // The last tenth of a millisecond of the day: rounding up would carry through every field and
    // give 2024-03-06T00:00:00.
    const TimePoint lastMoment = at(1709683199999) + microseconds(900);  // 23:59:59.999900
    EXPECT_EQ(formatDate(lastMoment, DatePattern::isoMillisGMT), "2024-03-05T23:59:59.999+0000");
    EXPECT_EQ(formatDate(lastMoment, DatePattern::iso8601), "2024-03-05T23:59:59Z");
    // Before 1970 too: -0.5 ms is 23:59:59.999 of the day before.
    EXPECT_EQ(formatDate(at(0) - microseconds(500), DatePattern::logLine, 0), "1969-12-31 23:59:59.999 Z");
}

TEST(Dates, AgreesWithTheDateToolAcrossTheCalendar) {
    // Dates where calendar arithmetic tends to slip: 2000-02-29 (951782400) and the day after, the
    // last second of February 2100, which is no leap year (4107542399), the day before 1970
    // (-86400) and 1900-01-01 (-2208988800).
    for (std::int64_t secs : {0LL, 951782400LL, 951868800LL, 4107542399LL, -86400LL, -2208988800LL, 1709647629LL}) {
        auto result = ProcessRunner{"date", {"-u", "-d", "@" + std::to_string(secs), "+%Y-%m-%dT%H:%M:%SZ"}}.run();
        ASSERT_EQ(result.exitStatus, 0);
        // Cuts the newline that date writes after its output.
        std::string expected = result.standardOutput.substr(0, result.standardOutput.size() - 1);
        EXPECT_EQ(formatDate(at(secs * 1000), DatePattern::iso8601), expected);
        // The optional is compared directly with the instant, so a refused text fails here as
        // well.
        EXPECT_EQ(parseDate(expected, DatePattern::iso8601), at(secs * 1000));
    }
}

TEST(Dates, StrictParsingRefusesAnythingElse) {
    const std::pair<const char*, DatePattern> bad[] = {
        {"2024-02-30 10:00:00 Z", DatePattern::secondsZone},  // no such day
        {"2023-02-29 10:00:00 Z", DatePattern::secondsZone},  // not a leap year
        {"2024-03-05 24:00:00 Z", DatePattern::secondsZone},
        {"2024-03-05 10:00:00 Z ", DatePattern::secondsZone},  // trailing blank
        {"2024-03-05 10:00:00", DatePattern::secondsZone},     // zone missing
        {"2024-03-05 10:00:00 +1:00", DatePattern::secondsZone},
        {"2024-03-05 10:00:00 +0100", DatePattern::secondsZone},  // colon required
        {"2024-03-05 10:00:00.12 Z", DatePattern::logLine},
        {"2024-3-05 10:00:00.123 Z", DatePattern::logLine},
        {"2024-03-05T10:00:00.123Z", DatePattern::isoMillisGMT},  // "+0000" form only
        {"2024-03-05 10:00:00Z", DatePattern::iso8601},
        {"2024-03-05T10:00:00", DatePattern::iso8601},
        {"2024-03-05 10-00-00", DatePattern::fileStamp},
        {"", DatePattern::fileStamp},
        {"0224-03-05T14:07:09Z", DatePattern::iso8601},  // beyond what a TimePoint holds
        {"9999-12-31 23:59:59.999 Z", DatePattern::logLine},
        {"1600-01-01_00-00-00", DatePattern::fileStamp},
        {"2024-03-05 15:07:09", DatePattern::minutes},  // no seconds in this one
        {"2024-03-05T15:07", DatePattern::minutes},
    };
    for (const auto& [text, pattern] : bad) EXPECT_FALSE(parseDate(text, pattern)) << text;
    // The counterpart of the refused 29 February above: 2024 is a leap year.
    EXPECT_EQ(parseDate("2024-02-29 10:00:00 Z", DatePattern::secondsZone), at(1709200800000));
    // This pattern reads other offsets than the "+0000" it writes. 14:07 at one hour behind UTC is
    // 15:07 UTC, hence 3600000 ms later.
    EXPECT_EQ(parseDate("2024-03-05T14:07:09.987-0100", DatePattern::isoMillisGMT), at(kInstant + 3600000));
}

TEST(Dates, LocalZoneIsUsedWhenNoOffsetIsGiven) {
    // POSIX offsets count westward, so CET-1 is one hour ahead of UTC. Summer time runs from the
    // last Sunday of March to the last Sunday of October at 03:00, which puts the March instant at
    // +01:00 and the July one at +02:00.
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(formatDate(at(kInstant), DatePattern::logLine), "2024-03-05 15:07:09.987 +01:00");
    EXPECT_EQ(formatDate(at(kInstant), DatePattern::fileStamp), "2024-03-05_15-07-09");
    const TimePoint summer = at(1719835200000);  // 2024-07-01 12:00:00 UTC
    EXPECT_EQ(formatDate(summer, DatePattern::secondsZone), "2024-07-01 14:00:00 +02:00");
    // The text carries no zone, so the rule in force on that date decides: 14:00 in July is 12:00
    // UTC.
    EXPECT_EQ(parseDate("2024-07-01_14-00-00", DatePattern::fileStamp), summer);
    EXPECT_EQ(parseDate("2024-03-05_15-07-09", DatePattern::fileStamp), at(kInstant - 987));
    EXPECT_EQ(formatDate(at(kInstant), DatePattern::minutes), "2024-03-05 15:07");
    // The 59 seconds are dropped, not rounded up to 14:01.
    EXPECT_EQ(formatDate(summer + seconds(59), DatePattern::minutes), "2024-07-01 14:00");
    EXPECT_EQ(parseDate("2024-07-01 14:00", DatePattern::minutes), summer);
    EXPECT_EQ(formatDate(at(kInstant), DatePattern::iso8601), "2024-03-05T14:07:09Z");  // always UTC
}

// Numbers and dates in files must not follow the user's locale.
TEST(Dates, NumbersAndDatesIgnoreTheLocale) {
    // Joins every result with "|" so that two locales can be compared as single strings. The
    // dereferenced parseDouble results must hold a value, while "1,5" must be refused in both
    // locales.
    auto sample = [] {
        std::string s;
        for (const auto& c : kFormats) s += formatDate(at(kInstant), c.pattern, c.offset) + "|";
        s += formatFixed(1234.5678, 2) + "|" + formatShortest(0.1) + "|" + formatShortest(-1e-7) + "|" +
             formatGeneral(1234567.0, 3) + "|" + formatFixed(-0.5, 0) + "|";
        // The second text is hexadecimal with a plus sign: 1.5 times 2 to the power 1, which
        // prints as 3.
        s += formatShortest(*parseDouble("1.5e3")) + "|" + formatShortest(*parseDouble("+0x1.8p1")) + "|";
        s += parseDouble("1,5") ? "comma" : "nocomma";
        return s;
    };
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    const std::string inC = sample();
    EXPECT_EQ(inC,
              "2024-03-05 15:07:09.987 +01:00|2024-03-05 14:07:09.987 Z|2024-03-05 08:37:09.987 -05:30|"
              "2024-03-05 15:07:09 +01:00|2024-03-05 14:07:09 Z|2024-03-05T14:07:09.987+0000|"
              "2024-03-05T14:07:09Z|2024-03-05T16:07:09+02:00|1234.57|0.1|-1e-07|1.23e+06|-0|1500|3|nocomma");
    // This locale writes the decimal sign as a comma, so any step that consulted it would alter
    // the sample. When it is missing, setlocale changes nothing and the "C" half has already been
    // checked.
    const char* german = setlocale(LC_ALL, "de_DE.UTF-8");
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(sample(), inC);
    EXPECT_EQ(parseDouble("2.25"), 2.25);
    setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace palomir
