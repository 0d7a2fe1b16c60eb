/*
 * Holds the parsers and formatters against the C library where it can serve as the reference, and
 * against literal texts elsewhere. The comparisons with plain strtod and snprintf need the process
 * to be in the C locale, so the one test that changes it puts it back before checking its results.
 * The inputs lean towards edges: signed zeros, values out of range, subnormals, rounding ties and
 * broken exponents.
 */
#include "platform/foundation/numbers.h"

#include <locale.h>
#include <cstdlib>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace palomir {
namespace {

// The test process runs in the C locale, so strtod is the reference.
TEST(Numbers, ParseDoubleAgreesWithStrtod) {
    for (const char* text : {"0", "-0", "+1.5", "1e-3", "-2.5E+2", "  7", "0x1p-2", "-0X1.8P3", ".5", "5.", "1e400",
                             "4.9e-324", "123456789012345678901234567890"}) {
        auto v = parseDouble(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(*v, std::strtod(text, nullptr)) << text;
        // Compared separately, because -0.0 equals 0.0 and a lost sign would pass the check above.
        EXPECT_EQ(std::signbit(*v), std::signbit(std::strtod(text, nullptr))) << text;
    }
}

TEST(Numbers, ParseOptions) {
    // These fail for different reasons: "abc" and "--1" hold no number at the start, "1.5x" and
    // "1,5" leave characters over, and "-nan" reads well but is refused for its spelling.
    for (const char* refused : {"", " ", "abc", "1.5x", "1,5", "--1", "e5", "inf", "-nan", "Infinity"})
        EXPECT_FALSE(parseDouble(refused)) << refused;
    NumberParseOptions loose;
    loose.requireWholeField = false;
    loose.allowInfNan = true;
    EXPECT_EQ(parseDouble("1.5x", loose), 1.5);
    EXPECT_EQ(parseDouble("-inf", loose), -INFINITY);
    // A NaN is unequal even to itself, so it cannot be checked with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*parseDouble("nan", loose)));
    NumberParseOptions noSpace;
    noSpace.skipLeadingSpace = false;
    // The default options accept leading blanks, as "  7" shows in the test above.
    EXPECT_FALSE(parseDouble(" 1", noSpace));
    size_t used = 0;
    EXPECT_EQ(parseDoublePrefix("12.5 mm", &used), 12.5);
    // Four bytes are "12.5"; the blank and the unit stay for the caller.
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(parseInteger("+42"), 42);
    EXPECT_EQ(parseInteger("-7"), -7);
    EXPECT_FALSE(parseInteger("4.2"));
    EXPECT_FALSE(parseInteger(""));
}

// Whichever way a prefix is read, it gives what strtod gives in the C locale and stops where
// strtod stops: plain decimals, their edges, and what only strtod reads.
TEST(Numbers, PrefixesReadAsStrtodReadsThem) {
    // Passed to strtod_l explicitly, so the reference here does not depend on the locale of the
    // process.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    for (const char* text : {"0",
                             "-0",
                             "12.5 mm",
                             "1.",
                             ".5",
                             "-.5",
                             "1e5",
                             "1E-3x",
                             "1e",
                             "1e+",
                             "-1.25e+2,",
                             "00x1",
                             "0x1p3",
                             "-0X10",
                             " 7",
                             "+7",
                             "inf",
                             "-nan",
                             "infinity",
                             "1e400",
                             "-1e400",
                             "1e-400",
                             "4.9e-324",
                             "2.2250738585072011e-308",
                             "0.1000000000000000055511151231257827",
                             "123456789012345678901234567890",
                             ".",
                             "-",
                             "e5",
                             "",
                             "95.00000 0.25"}) {
        SCOPED_TRACE(text);
        char* end = nullptr;
        const double expected = strtod_l(text, &end, c);
        // Longer than every text in the list, so a call that leaves the count untouched is
        // noticed, also where 0 is expected.
        size_t used = 99;
        const auto read = parseDoublePrefix(text, &used);
        EXPECT_EQ(used, static_cast<size_t>(end - text));
        // A number must be reported exactly when strtod moved past the start. "1e+" counts as one,
        // read as 1 with the exponent left over, while "." and "e5" do not.
        ASSERT_EQ(read.has_value(), end != text);
        if (!read) continue;
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(*read));
        } else {
            EXPECT_EQ(*read, expected);
            EXPECT_EQ(std::signbit(*read), std::signbit(expected));
        }
    }
    freelocale(c);
}

TEST(Numbers, FormattingMatchesPrintfInTheCLocale) {
    // The last three are exact ties at no decimals and round to even, giving "0", "2" and "2".
    // 2.675 is stored slightly below its decimal form, so two decimals give "2.67", and -0.0004
    // keeps its sign as "-0.00".
    for (double v : {0.0, 1.0, -1.5, 0.125, 2.675, 1e21, 123456.789, -0.0004, 0.5, 1.5, 2.5}) {
        for (int decimals : {0, 1, 2, 4, 6}) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
            EXPECT_EQ(formatFixed(v, decimals), buf) << v << " " << decimals;
        }
        char g[64];
        std::snprintf(g, sizeof g, "%g", v);
        // Relies on the default of six significant digits, which is also what "%g" uses:
        // 123456.789 becomes "123457".
        EXPECT_EQ(formatGeneral(v), g) << v;
    }
}

TEST(Numbers, ShortestReadsBackExactly) {
    // The last two are the smallest subnormal and the largest finite double, the ends of the range
    // that has to survive the round trip.
    for (double v : {0.1, 1.0 / 3.0, 1e-300, 12345.0, -2.5, 5e-324, 1.7976931348623157e308}) {
        const std::string text = formatShortest(v);
        EXPECT_EQ(parseDouble(text), v) << text;
    }
    EXPECT_EQ(formatShortest(12345.0), "12345");
    EXPECT_EQ(formatShortest(0.1), "0.1");
}

TEST(Numbers, ShortestDecimalKeepsAFraction) {
    EXPECT_EQ(formatShortestDecimal(1.0), "1.0");
    EXPECT_EQ(formatShortestDecimal(2.9), "2.9");
    EXPECT_EQ(formatShortestDecimal(5), "5.0");
    EXPECT_EQ(formatShortestDecimal(0.1), "0.1");
    // No ".0" is added after an exponent, where it would no longer read as part of the number.
    EXPECT_EQ(formatShortestDecimal(1e21), "1e+21");
}

TEST(Numbers, CFormatIgnoresTheProcessLocale) {
    // Longer than the 512-byte buffer in cFormat, so the second formatting pass is covered as
    // well.
    const std::string longText(600, 'x');
    // Copied into a string, because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const std::string keyed = cFormat("%+.2f_%.4f %s", 1.5, 0.33331, "K");
    const std::string grown = cFormat("%s %.1f", longText.c_str(), 2.25);
    char local[32];
    // A plain snprintf under the same locale is the control: without its decimal comma, the points
    // in the other two texts would prove nothing.
    std::snprintf(local, sizeof local, "%.1f", 2.25);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(local, std::string("2,2"));  // the locale really is in force
    EXPECT_EQ(keyed, "+1.50_0.3333 K");
    // 2.25 is an exact tie and rounds to the even digit, hence 2.2.
    EXPECT_EQ(grown, longText + " 2.2");
}

TEST(Numbers, GroupedIntegers) {
    // The cases lie on both sides of the first comma, include a negative value with a full leading
    // group of two digits, and end with the smallest long long, whose magnitude has no positive
    // counterpart in that type.
    const std::pair<long long, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1204, "1,204"},
        {-12000, "-12,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<long long>::min(), "-9,223,372,036,854,775,808"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(formatGroupedInteger(value), text);
}

}  // namespace
}  // namespace palomir
